// List scaling: the client-invoice browser "MIRVAE-ACCES1" listing one month of a
// dossier of 10,000 operations and of one of 1,000,000.
//
// Both dossiers hold about the same number of client invoices in the month listed
// (MIRVAE_BENCH_LIST_MONTH, 100 by default): the operations of the six kinds are
// spread back in time from March 2024, month after month, so the large dossier only
// reaches further into the past. The request goes through the index MIRVAE_INDX1
// (TYPE, DTOPE, ...), so listing the month must cost about the same in both: the
// ratio large / small is the figure, and the target is at most 1.5.
//
// The dossiers are made with raw SQL in one transaction, not through the screens; the
// browser reads only the headers, their pieces and their accounts, so no lines or
// movements are made. The plan SQLite chose for each request on MIRVAE is printed once.
//
//   MIRVAE_BENCH_LIST_SMALL (10000)  MIRVAE_BENCH_LIST_LARGE (1000000)
//   MIRVAE_BENCH_LIST_MONTH (100)    MIRVAE_BENCH_LISTINGS (50 listings per repetition)
//   MIRVAE_BENCH_REPETITIONS (5)
#include <sqlite3.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "bench/bench_support.h"
#include "model/acces.h"
#include "model/mains.h"

namespace {

const long long kSmall = bench::size("MIRVAE_BENCH_LIST_SMALL", 10000);
const long long kLarge = bench::size("MIRVAE_BENCH_LIST_LARGE", 1000000);
const long long kPerMonth = bench::size("MIRVAE_BENCH_LIST_MONTH", 100);
const long long kListings = bench::size("MIRVAE_BENCH_LISTINGS", 50);
const long long kRepetitions = bench::size("MIRVAE_BENCH_REPETITIONS", 5);

// The month listed: the last one of the generated operations, inside the demo
// dossier's exercise.
const char kMonth[] = "03/2024";

// The filters a user types on the browsers, in turn (a browser skips those it has
// not): the month, the posting state, a piece number, a direction, a client. The
// operations not posted on no period are the last ones in the list's order: a filter
// checked row by row reads the whole kind before its first row, as one matching nothing.
const std::pair<const char*, const char*> kFilters[] = {
    {"VMOIAN", kMonth}, {"VIMPUT", "N"}, {"VIMPUT", "O"}, {"VMOIAN", ""},  {"VIMPUT", "N"},
    {"VIMPUT", "O"},    {"VNPIEC", "VT000002"}, {"VNPIEC", ""}, {"VIMPUT", ""}, {"VTYPE_DR", "D"},
    {"VLIBCP1", "Brasserie Lissandre"},
};

// A dossier of `count` operations, made once per process and kept until its end.
const std::string& dossierOf(long long count) {
  static std::map<long long, std::unique_ptr<bench::Dossier>> dossiers;
  auto& slot = dossiers[count];
  if (!slot) {
    auto start = std::chrono::steady_clock::now();
    slot = std::make_unique<bench::Dossier>("mirvae-list");
    bench::fillWithOperations(slot->open().base(), count, kPerMonth);
    slot->close();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << "dossier of " << count << " operations made in " << took.count() << " s\n" << std::flush;
  }
  return slot->path();
}

// A session on the dossier with the browser open on every period.
struct OpenBrowser {
  explicit OpenBrowser(const std::string& path)
      : session(dossier::ouvrirDossier(path), user, "banc") {
    if (!model::ouvrir(session, "MIRVAE-ACCES1"))
      throw host::HostError("l'écran MIRVAE-ACCES1 ne s'ouvre pas : " + session.transcript().rendu());
  }
  // One user action: the month typed into the period; the list is filled again.
  std::size_t listMonth() {
    if (!model::saisir(session, "VMOIAN", kMonth))
      throw host::HostError("période refusée : " + session.transcript().rendu());
    session.transcript().vider();
    return model::nombreLignes(session);
  }
  bench::ValidatingUser user;
  host::Session session;
};

// The browser open on a dossier of `count` operations. Only one session is open at a
// time, and opening the browser lists the whole dossier, so the last one is kept and
// the repetitions of one size run one after the other.
OpenBrowser& browserOn(long long count) {
  static std::unique_ptr<OpenBrowser> browser;
  static long long opened = 0;
  if (!browser || opened != count) {
    browser.reset();
    browser = std::make_unique<OpenBrowser>(dossierOf(count));
    opened = count;
  }
  return *browser;
}

void BM_ListOneMonth(benchmark::State& state) {
  OpenBrowser& browser = browserOn(state.range(0));
  std::size_t rows = browser.listMonth();  // warms the page cache and the statements
  for (auto _ : state) {
    for (long long i = 0; i < kListings; ++i) rows = browser.listMonth();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(state.iterations() * kListings);
}
BENCHMARK(BM_ListOneMonth)
    ->Arg(kLarge)
    ->Arg(kSmall)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The statements run on MIRVAE and MOUVE through a connection while it is watched.
class WatchedStatements {
 public:
  explicit WatchedStatements(sqlite3* db) : db_(db) {
    sqlite3_trace_v2(
        db_, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
          const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
          std::string text = sql ? sql : "";
          bool watched = false;
          for (const char* from : {"FROM \"MIRVAE\"", "FROM MIRVAE ", "FROM \"MOUVE\"", "FROM MOUVE "})
            watched = watched || text.find(from) != std::string::npos;
          if (watched)
            static_cast<WatchedStatements*>(context)->seen_.insert(text);
          return 0;
        },
        this);
  }
  ~WatchedStatements() { sqlite3_trace_v2(db_, 0, nullptr, nullptr); }
  WatchedStatements(const WatchedStatements&) = delete;
  WatchedStatements& operator=(const WatchedStatements&) = delete;

  // Prints each statement with the plan SQLite chose for it; false when one of them
  // scans a table or a whole index.
  bool printPlans() const {
    bool scans = false;
    for (const std::string& sql : seen_) {
      std::cout << "  " << sql << "\n";
      sqlite3_stmt* plan = nullptr;
      std::string explain = "EXPLAIN QUERY PLAN " + sql;
      if (sqlite3_prepare_v2(db_, explain.c_str(), -1, &plan, nullptr) != SQLITE_OK)
        throw host::HostError(sqlite3_errmsg(db_));
      while (sqlite3_step(plan) == SQLITE_ROW) {
        std::string detail = reinterpret_cast<const char*>(sqlite3_column_text(plan, 3));
        scans = scans || detail.rfind("SCAN", 0) == 0;
        std::cout << "    -> " << detail << "\n";
      }
      sqlite3_finalize(plan);
    }
    std::cout << std::flush;
    return !scans;
  }

 private:
  sqlite3* db_;
  std::set<std::string> seen_;
};

}  // namespace

int main(int argc, char** argv) {
  bench::prepareProcess();
  dossierOf(kSmall);
  dossierOf(kLarge);
  // Every browser opens on no period: its first rows must be there at once, however
  // many operations the dossier holds (target: 50 ms on the large one).
  // Then every browser's filters are typed in turn, and the plan of each statement
  // they ran on MIRVAE or MOUVE is printed: none may scan.
  double slowestOpening = 0, slowestFilterMs = 0;
  bool indexed = true;
  for (int kind = 1; kind <= 6; ++kind) {
    bench::ValidatingUser user;
    host::Session session(dossier::ouvrirDossier(dossierOf(kLarge)), user, "banc");
    WatchedStatements watched(session.base().brut());
    const std::string screen = "MIRVAE-ACCES" + std::to_string(kind);
    auto start = std::chrono::steady_clock::now();
    if (!model::ouvrir(session, screen)) throw host::HostError(screen + " ne s'ouvre pas");
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    slowestOpening = std::max(slowestOpening, took.count());
    std::cout << screen << " opened on no period over " << kLarge << " operations in " << took.count()
              << " ms, first rows: " << dynamic_cast<model::Scritere&>(model::ecranDevant(session)).rowCount()
              << "\n";
    double slowest = 0;
    std::string slowestFilter;
    for (auto [object, value] : kFilters) {
      if (!model::ecranDevant(session).variable(object)) continue;
      start = std::chrono::steady_clock::now();
      model::saisir(session, object, value);
      took = std::chrono::steady_clock::now() - start;
      if (took.count() >= slowest) {
        slowest = took.count();
        slowestFilter = std::string(object) + " = \"" + value + "\"";
      }
      model::nombreLignes(session);
    }
    std::cout << screen << "'s slowest filter to its first rows: " << slowestFilter << " in " << slowest << " ms\n";
    slowestFilterMs = std::max(slowestFilterMs, slowest);
    std::cout << "Plans of " << screen << "'s requests:\n";
    indexed = watched.printPlans() && indexed;
  }
  auto opening = [](long long count) { return browserOn(count).listMonth(); };
  std::size_t smallRows = opening(kSmall), largeRows = opening(kLarge);
  std::cout << "client invoices of " << kMonth << ": " << smallRows << " (small dossier), " << largeRows
            << " (large dossier)\n";
  if (!indexed) std::cout << "a browser's request scans MIRVAE or MOUVE (target: none does): MISSED\n";

  bench::Figures figures;
  if (!bench::run(argc, argv, figures, false)) return 1;
  const std::string smallName = "BM_ListOneMonth/" + std::to_string(kSmall);
  const std::string largeName = "BM_ListOneMonth/" + std::to_string(kLarge);
  if (!figures.has(smallName) || !figures.has(largeName)) {
    std::cout << "ratio: not measured (both sizes must run)\n";
    return 1;
  }
  double small_ms = figures.seconds(smallName) * 1000 / static_cast<double>(kListings);
  double large_ms = figures.seconds(largeName) * 1000 / static_cast<double>(kListings);
  std::printf("one month listed: %.2f ms with %lld operations (%zu rows), %.2f ms with %lld operations (%zu rows); "
              "spread of the repetitions %.0f %% / %.0f %%\n",
              small_ms, kSmall, smallRows, large_ms, kLarge, largeRows, figures.spread(smallName) * 100,
              figures.spread(largeName) * 100);
  double ratio = large_ms / small_ms;
  std::printf("first rows of the slowest browser opened on no period: %.1f ms (target <= 50: %s)\n", slowestOpening,
              slowestOpening <= 50 ? "met" : "MISSED");
  std::printf("first rows of the slowest filter typed: %.1f ms (target <= 50: %s)\n", slowestFilterMs,
              slowestFilterMs <= 50 ? "met" : "MISSED");
  std::printf("ratio large/small: %.2f (target <= 1.5: %s%s)\n", ratio, ratio <= 1.5 ? "met" : "MISSED",
              indexed ? "" : ", a request scans MIRVAE");
  return indexed ? 0 : 1;
}
