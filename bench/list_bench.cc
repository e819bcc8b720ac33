// List scaling: the client-invoice browser "MIRVAE-ACCES1" listing one month of a
// company's year of 10,000 operations and of one of 1,000,000.
//
// Both dossiers are generated company years (bench_support.h, companyYearDossier): the
// six kinds with their lines, movements, due dates and settlements over one exercise,
// 2024, and a chart of tiers that grows with the year (50 clients at 10,000
// operations, 5,000 at 1,000,000). So one client's invoices of a month are about as
// many in both (six or seven): the browser is limited to the first client, and the
// month typed, March 2024; the ratio large / small is the figure, and the target is at
// most 1.5. Every request the browsers run is explained by the host's plan check; each
// one that reads a whole dossier table is printed.
//
//   MIRVAE_BENCH_LIST_SMALL (10000)  MIRVAE_BENCH_LIST_LARGE (1000000)
//   MIRVAE_BENCH_LISTINGS (50 listings per repetition)  MIRVAE_BENCH_REPETITIONS (5)
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iostream>

#include "bench/bench_support.h"
#include "host/plan_check.h"
#include "model/acces.h"
#include "model/mains.h"

namespace {

const long long kSmall = bench::size("MIRVAE_BENCH_LIST_SMALL", 10000);
const long long kLarge = bench::size("MIRVAE_BENCH_LIST_LARGE", 1000000);
const long long kListings = bench::size("MIRVAE_BENCH_LISTINGS", 50);
const long long kRepetitions = bench::size("MIRVAE_BENCH_REPETITIONS", 5);

// The month listed, inside the generated exercise, and the client it is limited to.
const char kMonth[] = "03/2024";
const char kClient[] = "Boulangerie Aubert";

// The filters a user types on the browsers, in turn (a browser skips those it has
// not): the month, the posting state, a piece number, a direction, a client. The
// operations not posted on no period are the last ones in the list's order: a filter
// checked row by row reads the whole kind before its first row, as one matching nothing.
const std::pair<const char*, const char*> kFilters[] = {
    {"VMOIAN", kMonth}, {"VIMPUT", "N"}, {"VIMPUT", "O"}, {"VMOIAN", ""},      {"VIMPUT", "N"},
    {"VIMPUT", "O"},    {"VNPIEC", "VT2"}, {"VNPIEC", ""}, {"VIMPUT", ""}, {"VTYPE_DR", "D"},
    {"VLIBCP1", kClient},
};

// A user action's time from the gesture to its first rows, and the processor time this
// thread spent on it: on a loaded machine the first waits for the others, the second
// does not.
struct Took {
  double elapsed = 0, processor = 0;  // milliseconds
};
template <class F>
Took timed(F&& action) {
  auto thread = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
  };
  double processor = thread();
  auto start = std::chrono::steady_clock::now();
  action();
  std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), thread() - processor};
}

// A copy of the company's year of `count` operations, made once per process and kept
// until its end.
const std::string& dossierOf(long long count) {
  static std::map<long long, std::unique_ptr<bench::Dossier>> dossiers;
  auto& slot = dossiers[count];
  if (!slot) slot = std::make_unique<bench::Dossier>("mirvae-list", static_cast<long>(count));
  return slot->path();
}

// A session on the dossier with the browser open on every period.
struct OpenBrowser {
  explicit OpenBrowser(const std::string& path)
      : session(dossier::ouvrirDossier(path), user, "banc") {
    if (!model::ouvrir(session, "MIRVAE-ACCES1") || !model::saisir(session, "VLIBCP1", kClient))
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

}  // namespace

int main(int argc, char** argv) {
  bench::prepareProcess();
  dossierOf(kSmall);
  dossierOf(kLarge);
  // Every browser opens on no period: its first rows must be there at once, however
  // many operations the dossier holds (target: 50 ms on the large one).
  // Then every browser's filters are typed in turn, each timed to its first rows; none
  // of the requests they run may read a whole dossier table.
  double slowestOpening = 0;
  Took slowestTyped;
  host::PlanCheck plans(dossier::kSmallTables);
  for (int kind = 1; kind <= 6; ++kind) {
    bench::ValidatingUser user;
    host::Session session(dossier::ouvrirDossier(dossierOf(kLarge)), user, "banc");
    const std::string screen = "MIRVAE-ACCES" + std::to_string(kind);
    Took took = timed([&] {
      if (!model::ouvrir(session, screen)) throw host::HostError(screen + " ne s'ouvre pas");
    });
    slowestOpening = std::max(slowestOpening, took.elapsed);
    std::cout << screen << " opened on no period over " << kLarge << " operations in " << took.elapsed
              << " ms (processor " << took.processor
              << " ms), first rows: " << dynamic_cast<model::Scritere&>(model::ecranDevant(session)).rowCount()
              << "\n";
    Took slowest;
    std::string slowestFilter;
    for (auto [object, value] : kFilters) {
      if (!model::ecranDevant(session).variable(object)) continue;
      took = timed([&] { model::saisir(session, object, value); });
      if (took.elapsed >= slowest.elapsed) {
        slowest = took;
        slowestFilter = std::string(object) + " = \"" + value + "\"";
      }
      model::nombreLignes(session);
    }
    std::cout << screen << "'s slowest filter to its first rows: " << slowestFilter << " in " << slowest.elapsed
              << " ms (processor " << slowest.processor << " ms)\n";
    if (slowest.elapsed > slowestTyped.elapsed) slowestTyped = slowest;
  }
  std::cout << plans.statements().size() << " requests explained\n";
  // The first bank or cash account is found by a letter of its nature, through the
  // chart's index of its banks (or cash accounts): a read of those, never of the year.
  bool indexed = true;
  for (const host::PlanCheck::Scan& scan : plans.scans()) {
    bool chart = scan.table == "COMPT" && scan.sql.find("instr(\"NATUC\", ") != std::string::npos;
    std::cout << "  " << scan.sql << "\n    -> " << scan.detail << (chart ? " (the chart, by nature)" : "") << "\n";
    indexed = indexed && chart;
  }
  auto opening = [](long long count) { return browserOn(count).listMonth(); };
  std::size_t smallRows = opening(kSmall), largeRows = opening(kLarge);
  std::cout << kClient << "'s invoices of " << kMonth << ": " << smallRows << " (small dossier), " << largeRows
            << " (large dossier)\n";
  if (!indexed) std::cout << "a browser's request reads a whole dossier table (target: none does): MISSED\n";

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
  std::printf("first rows of the slowest filter typed: %.1f ms, processor %.1f ms (target <= 50: %s)\n",
              slowestTyped.elapsed, slowestTyped.processor, slowestTyped.elapsed <= 50 ? "met" : "MISSED");
  std::printf("ratio large/small: %.2f (target <= 1.5: %s%s)\n", ratio, ratio <= 1.5 ? "met" : "MISSED",
              indexed ? "" : ", a request reads a whole table");
  return indexed ? 0 : 1;
}
