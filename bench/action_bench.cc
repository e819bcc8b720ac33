// Per-action latency: every user action of the road of each kind (open the entry
// screen, type the header and the lines, validate each line, save and post, open the
// operation again, remove it) timed one by one on a dossier of 10,000 operations and
// on one of 1,000,000. The figures are each action's p50 and p99; the targets are a
// p99 ratio large/small of at most 1.2 for every action, and no action above 20 ms at
// p99 on the large dossier. Saving waits for the disk (one forced write an operation
// saved) and removing too: their times are reported (marked *), not held to the
// targets.
//
// The dossiers are generated company years (bench_support.h, companyYearDossier), each
// road runs on a copy through the screens, as a user types. The bank and cash roads
// pay tiers of their own, with no open due date: a line on a tiers that has some
// opens the justification screen, a road of another shape.
//
// The two dossiers are played in turns, a round of every kind's road on one, then on
// the other, each on a thread of its own: the machine's load at any moment falls on
// both alike. Played one after the other, the first dossier's p99 took what the
// machine did then; a dossier of 10,000 against itself gave ratios from 0.3 to 1.5.
//
//   MIRVAE_BENCH_ACTION_SMALL (10000)  MIRVAE_BENCH_ACTION_LARGE (1000000)
//   MIRVAE_BENCH_ACTION_ROADS (1000 roads of each kind and size: of 200, the p99 is the
//   second slowest, and one pause of the machine moved a ratio from 1.0 to 2.2)
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "bench/bench_support.h"
#include "model/mains.h"
#include "model/traitmnt.h"

namespace {

const long long kSmall = bench::size("MIRVAE_BENCH_ACTION_SMALL", 10000);
const long long kLarge = bench::size("MIRVAE_BENCH_ACTION_LARGE", 1000000);
const long long kRoads = bench::size("MIRVAE_BENCH_ACTION_ROADS", 1000);

// What a user types for one operation of a kind: the header's account (by its label,
// none for bank, cash and miscellaneous) or the direction, then each line's account,
// side and amount.
struct Line {
  const char *account, *side, *amount;
};
struct Road {
  int kind;
  const char* header;
  std::vector<Line> lines;
  const char* direction = "";  // bank and cash: "D" a payment
};
// The first client, supplier and staff member of the generated chart.
const Road kRoadsByKind[] = {
    {1, "Boulangerie Aubert", {{"706300", "", "1500"}, {"708500", "", "80"}}},
    {2, "Scierie Aubert", {{"601000", "", "2400"}, {"624100", "", "150"}}},
    {3, "Aubert Marc", {{"625100", "", "85"}, {"625700", "", "40"}}},
    {4, "", {{"41199001", "", "1464"}, {"41199002", "", "20"}}},
    {5, "", {{"40199001", "", "42.80"}, {"40199002", "", "8"}}, "D"},
    {6, "", {{"530000", "D", "200"}, {"512000", "C", "200"}}},
};
const char kRoadTiers[] = R"(
  INSERT INTO COMPT (NUMCP, LIBCP, NATUC, CTYPR, JLTRT, CTYEC, RGPAY) VALUES
    ('41199001', 'Client comptant un', 'C', '30J', 'BQ', 'FACT', 'VIR'),
    ('41199002', 'Client comptant deux', 'C', '30J', 'BQ', 'FACT', 'VIR'),
    ('40199001', 'Fournisseur comptant un', 'F', '30J', 'BQ', 'FACT', 'VIR'),
    ('40199002', 'Fournisseur comptant deux', 'F', '30J', 'BQ', 'FACT', 'VIR'))";

// Times of each action, in milliseconds, by action name.
using Times = std::map<std::string, std::vector<double>>;

// Opens operation `ident` of kind `kind` for modification, as its browser does.
bool openOperation(host::Session& session, int kind, const std::string& ident) {
  struct Launcher : model::Traitmnt {
    explicit Launcher(host::Evt* e) : Traitmnt(e) {}
  } launcher(nullptr);
  return session.action([&] {
    launcher.lancerModule("", "MIRVAE", ("GESTION" + std::to_string(kind)).c_str(),
                          new host::EvtParamVal(2, ident, std::string("VMCAv")));
    session.executerFile();
  });
}

// Plays one road of `road`'s kind, timing every action into `times`.
void play(host::Session& session, const Road& road, Times& times) {
  auto timed = [&](const std::string& action, const std::function<bool()>& act) {
    auto start = std::chrono::steady_clock::now();
    bool accepted = act();
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!accepted)
      throw host::HostError("action refusée : " + action + "\n" + session.transcript().rendu());
    times[action].push_back(took.count());
  };
  const std::string screen = "MIRVAE-GESTION" + std::to_string(road.kind);
  timed("open", [&] { return model::ouvrir(session, screen); });
  if (*road.header) timed("type header", [&] { return model::saisir(session, "VLIBCP1", road.header); });
  if (*road.direction) timed("type direction", [&] { return model::saisir(session, "MIRVAE.TYPE_DR", road.direction); });
  for (const Line& line : road.lines) {
    timed("new line", [&] { return model::nouvelleLigne(session); });
    timed("type account", [&] { return model::saisir(session, "LST_MIRVAL.NUMCP", line.account); });
    if (*line.side) timed("type side", [&] { return model::saisir(session, "LST_VLIBSENS_DC", line.side); });
    timed("type amount", [&] { return model::saisir(session, "LST_V_HT", line.amount); });
    timed("validate line", [&] { return model::validerLigne(session); });
  }
  timed("save and post*", [&] { return model::appuyer(session, "B_VALID_DOC"); });
  model::fermer(session);
  std::string ident;
  host::Statement newest = session.base().prepare("SELECT IDENT FROM MIRVAE ORDER BY IDENT DESC LIMIT 1");
  if (newest.step()) ident = newest.text(0);
  timed("open again", [&] { return openOperation(session, road.kind, ident); });
  timed("remove*", [&] { return model::appuyer(session, "SUPPRESSION"); });
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// Whose turn it is: one dossier's thread works while the other waits.
class Turns {
 public:
  void take(int side) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return turn_ == side; });
  }
  void pass(int side) {
    {
      std::lock_guard lock(mutex_);
      turn_ = 1 - side;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int turn_ = 0;
};

// Runs every kind's road kRoads times on a dossier of `count` operations, as side
// `side` of `turns`: the copy and its opening, then each round of roads, then closing,
// one turn each.
std::map<int, Times> measure(long long count, int side, Turns& turns) {
  std::map<int, Times> byKind;
  try {
    turns.take(side);
    auto dossier = std::make_unique<bench::Dossier>("mirvae-actions", static_cast<long>(count));
    host::Session& session = dossier->open();
    session.base().exec(kRoadTiers);
    // A first road of each kind warms the statements and the page cache.
    Times warming;
    for (const Road& road : kRoadsByKind) play(session, road, warming);
    turns.pass(side);
    for (long long n = 0; n < kRoads; ++n) {
      turns.take(side);
      for (const Road& road : kRoadsByKind) play(session, road, byKind[road.kind]);
      turns.pass(side);
    }
    turns.take(side);
    dossier.reset();
    turns.pass(side);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dossier of %lld operations: %s\n", count, e.what());
    std::exit(1);
  }
  return byKind;
}

}  // namespace

int main() {
  bench::prepareProcess();
  Turns turns;
  std::map<int, Times> small, large;
  std::thread other([&] { large = measure(kLarge, 1, turns); });
  small = measure(kSmall, 0, turns);
  other.join();
  double worstRatio = 0, worstP99 = 0;
  std::string worstRatioAt, worstP99At;
  std::printf("%-4s %-16s %9s %9s %9s %9s %7s\n", "kind", "action", "p50 small", "p99 small", "p50 large",
              "p99 large", "ratio");
  for (const auto& [kind, actions] : large)
    for (const auto& [action, times] : actions) {
      double p50s = percentile(small[kind][action], 0.5), p99s = percentile(small[kind][action], 0.99);
      double p50l = percentile(times, 0.5), p99l = percentile(times, 0.99);
      double ratio = p99s > 0 ? p99l / p99s : 0;
      std::printf("%-4d %-16s %9.2f %9.2f %9.2f %9.2f %7.2f\n", kind, action.c_str(), p50s, p99s, p50l, p99l, ratio);
      // The actions that wait for the disk (marked *) are reported, not held to the
      // targets: their time is the disk's.
      if (action.back() == '*') continue;
      std::string at = std::to_string(kind) + " " + action;
      if (ratio > worstRatio) worstRatio = ratio, worstRatioAt = at;
      if (p99l > worstP99) worstP99 = p99l, worstP99At = at;
    }
  std::printf("slowest action at p99 on %lld operations (forced writes apart): %.2f ms, %s (target <= 20: %s)\n",
              kLarge, worstP99, worstP99At.c_str(), worstP99 <= 20 ? "met" : "MISSED");
  std::printf("worst p99 ratio large/small (forced writes apart): %.2f, %s (target <= 1.2: %s)\n", worstRatio, worstRatioAt.c_str(),
              worstRatio <= 1.2 ? "met" : "MISSED");
  return 0;
}
