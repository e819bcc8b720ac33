// Exports and listings of a company's year: `mirvae ledger`, the hledger journal, the
// FEC and a year-long list print (the client invoices of the exercise), each against a
// raw read of the same rows: the same queries' rows stepped through SQLite's C API,
// every column read as text, in the same run. Each road runs in a child process of its
// own on the generated dossier, so that its peak memory is its own; both sizes run, so
// that memory is seen not to grow with the books.
//
// Last line: per road, its time over the raw read's at the large size (target <= 2)
// and its peak memory at the large size over the small one (target <= 1.2). When
// hledger is installed, `hledger balance` on the exported journal at the small size
// is timed beside `mirvae ledger` (target: the ledger faster).
//
//   MIRVAE_BENCH_EXPORT_SMALL (100000)  MIRVAE_BENCH_EXPORT_LARGE (1000000) operations
//   MIRVAE_BENCH_EXPORT_ROADS (ledger,hledger,fec,list; also grand-livre: `mirvae etat` as PDF)
//   MIRVAE_BENCH_DIR (where the company years are generated and the files written)
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "app/exports.h"
#include "app/fec_export.h"
#include "app/output_file.h"
#include "app/print.h"
#include "app/reports/report.h"
#include "bench/bench_support.h"

namespace {

const long long kSmall = bench::size("MIRVAE_BENCH_EXPORT_SMALL", 100000);
const long long kLarge = bench::size("MIRVAE_BENCH_EXPORT_LARGE", 1000000);

std::vector<std::string> roads() {
  const char* chosen = std::getenv("MIRVAE_BENCH_EXPORT_ROADS");
  std::stringstream list(chosen && *chosen ? chosen : "ledger,hledger,fec,list");
  std::vector<std::string> out;
  for (std::string road; std::getline(list, road, ',');) {
    if (road != "ledger" && road != "hledger" && road != "fec" && road != "list" && road != "grand-livre") {
      std::fprintf(stderr, "MIRVAE_BENCH_EXPORT_ROADS: %s is not ledger, hledger, fec, list or grand-livre\n",
                   road.c_str());
      std::exit(2);
    }
    out.push_back(road);
  }
  return out;
}

// The queries each road reads, as it reads them.
std::vector<std::string> queriesOf(const std::string& road) {
  if (road == "ledger")
    return {"SELECT NPIES, NPIEC, NUMJL, DTOPE, LIBPI, INPIE FROM PIECE ORDER BY NPIES",
            "SELECT m.UNIQ AS UNIQ, m.NPIES AS NPIES, m.NLIGS AS NLIGS, m.NUMCP AS NUMCP, m.LIBEC AS LIBEC, "
            "m.MTDEB AS MTDEB, m.MTCRE AS MTCRE, v.CSECT AS CSECT, v.MTADE AS MTADE, v.MTACR AS MTACR "
            "FROM MOUVE m LEFT JOIN VTSEC v ON v.MOUVE_UNIQ = m.UNIQ ORDER BY m.NPIES, m.NLIGS, m.UNIQ, v.UNIQ",
            "SELECT NUSYS, NPIES, DTECH, MTECH, UNIQR, MTPAY, MTRES, RELET, "
            "coalesce((SELECT NPIES FROM MOUVE WHERE MOUVE.UNIQ = ECHEA.UNIQR), '') FROM ECHEA "
            "ORDER BY NPIES, NUSYS"};
  if (road == "hledger")
    return {"SELECT NPIES, NPIEC, NUMJL, DTOPE, LIBPI, INPIE FROM PIECE ORDER BY NPIES",
            "SELECT UNIQ, NPIES, NUMCP, MTDEB, MTCRE FROM MOUVE ORDER BY NPIES, NLIGS, UNIQ"};
  if (road == "fec")
    return {"SELECT p.NPIES, p.NUMJL, coalesce(j.LIBELLE, ''), p.DTOPE, m.NUMCP, coalesce(c.LIBCP, ''), "
            "  CASE WHEN p.NPIEC <> '' THEN p.NPIEC ELSE p.NPIES END, CASE WHEN p.DTPIE <> '' THEN p.DTPIE ELSE "
            "p.DTOPE END, CASE WHEN m.LIBEC <> '' THEN m.LIBEC WHEN p.LIBPI <> '' THEN p.LIBPI ELSE p.INPIE END, "
            "  m.MTDEB, m.MTCRE, m.RELET, m.DTLET, p.DTCRE, m.MTDEBS, m.MTCRES, m.MONNAIE_IDENT, m.DTOPE "
            "FROM PIECE p JOIN MOUVE m ON m.NPIES = p.NPIES "
            "LEFT JOIN JONAL j ON j.NUMJL = p.NUMJL LEFT JOIN COMPT c ON c.NUMCP = m.NUMCP "
            "WHERE p.DTOPE BETWEEN '2024-01-01' AND '2024-12-31' ORDER BY p.NPIES, m.NLIGS, m.UNIQ"};
  if (road == "grand-livre")
    return {"SELECT m.DTOPE, m.NUMJL, p.NPIEC, m.LIBEC, m.MTDEB, m.MTCRE, m.RELET FROM MOUVE m "
            "LEFT JOIN PIECE p ON p.NPIES = m.NPIES ORDER BY m.INDX2, m.UNIQ"};
  // The list's request as the print command writes it, then each invoice's account.
  return {"SELECT * FROM MIRVAE WHERE TYPE = 'FC' AND DTOPE >= '2024-01-01' AND DTOPE <= '2024-12-31' "
          "ORDER BY DTOPE, NPIEC_TRI, IDENT",
          "SELECT c.* FROM MIRVAE m JOIN COMPT c ON c.NUMCP = m.NUMCP WHERE m.TYPE = 'FC' "
          "AND m.DTOPE >= '2024-01-01' AND m.DTOPE <= '2024-12-31'"};
}

// Steps every row of `sql` and reads each column as text; returns the rows.
long long rawRead(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sqlite3_errmsg(db), sql.c_str());
    std::exit(1);
  }
  long long rows = 0, bytes = 0;
  int columns = sqlite3_column_count(s);
  while (sqlite3_step(s) == SQLITE_ROW) {
    ++rows;
    for (int c = 0; c < columns; ++c) {
      sqlite3_column_text(s, c);
      bytes += sqlite3_column_bytes(s, c);
    }
  }
  sqlite3_finalize(s);
  benchmark::DoNotOptimize(bytes);
  return rows;
}

const char kChildFlag[] = "--export-child=";

// The child: one road ("raw-" before it for its raw read) on the company year of
// `operations`. Prints "<seconds> <processor seconds> <peak kB> <rows or bytes>".
int child(const std::string& road, long long operations) {
  std::string dossier = bench::companyYearDossier(operations);
  std::string output = bench::dossierPath("mirvae-export");
  auto start = std::chrono::steady_clock::now();
  long long count = 0;
  if (road.rfind("raw-", 0) == 0) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dossier.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (const std::string& sql : queriesOf(road.substr(4))) count += rawRead(db, sql);
    sqlite3_close(db);
  } else if (road == "grand-livre") {
    reports::writeReport({dossier, road, {}, false, output});
    count = static_cast<long long>(std::filesystem::file_size(output));
  } else if (road == "list") {
    std::ostringstream warnings;
    app::imprimer({.dossier = dossier, .print = "liste1", .ident = "", .from = "01/01/2024", .to = "31/12/2024",
                   .account = "", .direction = "", .output = output},
                  warnings);
    count = static_cast<long long>(std::filesystem::file_size(output));
  } else {
    auto db = dossier::ouvrirDossier(dossier);
    app::OutputFile file(output);
    if (road == "ledger") {
      app::imprimerGrandLivre(*db, file.stream());
    } else if (road == "hledger") {
      app::exporterHledger(*db, file.stream());
    } else {
      count = app::exporterFec(*db, {}, file.stream());
    }
    file.commit();
    if (!count) count = static_cast<long long>(std::filesystem::file_size(output));
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  std::printf("%.3f %.3f %lld %lld\n", took.count(), cpu, bench::peakMemoryKb(), count);
  // The journal is kept for hledger at the small size.
  if (road == "hledger" && operations == kSmall)
    std::filesystem::rename(output, bench::companyYearDossier(operations) + ".journal");
  std::filesystem::remove(output);
  return 0;
}

struct ChildResult {
  double seconds = 0, cpu = 0;
  long long peakKb = 0, count = 0;
};

std::optional<ChildResult> runChild(const std::string& road, long long operations) {
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string command = "'" + self + "' " + kChildFlag + road + ":" + std::to_string(operations);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  ChildResult r;
  char line[1024];
  bool read = false;
  // The child may first say that it generated the company year.
  while (!read && std::fgets(line, sizeof line, pipe))
    read = std::sscanf(line, "%lf %lf %lld %lld", &r.seconds, &r.cpu, &r.peakKb, &r.count) == 4;
  if (pclose(pipe) != 0 || !read) return std::nullopt;
  return r;
}

std::map<std::string, ChildResult> results;  // by "road/operations", last repetition

void BM_Road(benchmark::State& state, const std::string& road, long long operations) {
  for (auto _ : state) {
    std::optional<ChildResult> r = runChild(road, operations);
    if (!r) {
      state.SkipWithError("the child process failed");
      return;
    }
    state.SetIterationTime(r->seconds);
    results[road + "/" + std::to_string(operations)] = *r;
  }
  const ChildResult& r = results[road + "/" + std::to_string(operations)];
  state.counters["cpu_s"] = r.cpu;
  state.counters["peak_MB"] = static_cast<double>(r.peakKb) / 1024;
  state.counters["rows_or_bytes"] = static_cast<double>(r.count);
}

// `hledger balance` on the journal the small size's hledger road left: seconds and
// peak kB of the hledger process, nothing when it cannot run.
std::optional<ChildResult> hledgerBalance() {
  std::string journal = bench::companyYearDossier(kSmall) + ".journal";
  if (std::system("command -v hledger >/dev/null 2>&1") != 0 || !std::filesystem::exists(journal)) return std::nullopt;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    ::execlp("hledger", "hledger", "-f", journal.c_str(), "balance", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::filesystem::remove(journal);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ChildResult{.seconds = took.count(), .cpu = 0, .peakKb = usage.ru_maxrss, .count = 0};
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], kChildFlag, std::strlen(kChildFlag)) == 0) {
      std::string what = argv[i] + std::strlen(kChildFlag);
      std::size_t colon = what.find(':');
      return child(what.substr(0, colon), std::atoll(what.c_str() + colon + 1));
    }
  // Generated before any timing, once per size.
  for (long long operations : {kSmall, kLarge}) bench::companyYearDossier(operations);
  for (const std::string& road : roads())
    for (long long operations : {kSmall, kLarge})
      for (const std::string& side : {"raw-" + road, road})
        benchmark::RegisterBenchmark((side + "/" + std::to_string(operations)).c_str(), BM_Road, side, operations)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);

  bench::Figures figures;
  if (!bench::run(argc, argv, figures, false)) return 1;
  std::optional<ChildResult> balance = hledgerBalance();
  std::string last;
  bool met = true;
  for (const std::string& road : roads()) {
    std::string small = road + "/" + std::to_string(kSmall), large = road + "/" + std::to_string(kLarge);
    if (!figures.has(large) || !figures.has("raw-" + large) || !results.count(small)) {
      last += road + " not measured; ";
      met = false;
      continue;
    }
    double time = figures.seconds(large) / figures.seconds("raw-" + large);
    double memory = static_cast<double>(results[large].peakKb) / static_cast<double>(results[small].peakKb);
    std::printf("%s at %lld: %.2f s (raw read %.2f s), peak %.1f MB (%.1f MB at %lld)\n", road.c_str(), kLarge,
                figures.seconds(large), figures.seconds("raw-" + large), results[large].peakKb / 1024.0,
                results[small].peakKb / 1024.0, kSmall);
    char part[160];
    std::snprintf(part, sizeof part, "%s time/raw %.2f memory large/small %.2f; ", road.c_str(), time, memory);
    last += part;
    met = met && time <= 2 && memory <= 1.2;
  }
  std::string ledgerAtSmall = "ledger/" + std::to_string(kSmall);
  if (balance && figures.has(ledgerAtSmall)) {
    std::printf("hledger balance at %lld: %.2f s, peak %.1f MB; mirvae ledger %.2f s\n", kSmall, balance->seconds,
                balance->peakKb / 1024.0, figures.seconds(ledgerAtSmall));
    char part[120];
    std::snprintf(part, sizeof part, "ledger/hledger balance %.2f; ", figures.seconds(ledgerAtSmall) / balance->seconds);
    last += part;
    met = met && figures.seconds(ledgerAtSmall) < balance->seconds;
  } else {
    last += "hledger balance not measured; ";
    met = false;
  }
  std::printf("ratios: %s(targets time <= 2, memory <= 1.2, ledger < hledger: %s)\n", last.c_str(),
              met ? "met" : "MISSED or not all measured");
  return 0;
}
