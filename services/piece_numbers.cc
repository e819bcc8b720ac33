#include "services/piece_numbers.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <mutex>
#include <sstream>

#include "host/audit.h"
#include "host/automate.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/session.h"
#include "model/piece_counter.h"
#include "services/common.h"
#include "services/sql.h"

namespace services {

using host::Database;

namespace {

constexpr const char* kInterrupted = "programme interrompu";

std::string hostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "?";
  return name;
}

// The state and start time (in clock ticks since boot) of process `pid`; nothing
// when there is no such process.
std::optional<std::pair<char, std::string>> processState(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "pid (name) state ppid ...": the name may hold anything, so fields are counted
  // from its closing parenthesis; the start time is the 22nd field.
  std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(name_end + 1));
  std::string field, start;
  char state = 0;
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    if (n == 3) state = field.front();
    if (n == 22) start = field;
  }
  if (start.empty()) return std::nullopt;
  return std::pair{state, start};
}

struct Counter {
  std::string journal, key;
  long long number;
};

// Whether a saved operation or ledger piece of the counter's journal and period
// carries `npiec`.
bool carried(Database& db, const Counter& c, const std::string& npiec) {
  host::Jour start, end;
  {
    host::Statement exercise = bound(db, "SELECT \"PDDEX\", \"PDFEX\" FROM \"PARAM\" WHERE \"PNUME\" = 1");
    if (exercise.step()) {
      if (auto day = host::lireJour(exercise.text(0))) start = *day;
      if (auto day = host::lireJour(exercise.text(1))) end = *day;
    }
  }
  std::optional<model::CounterPeriod> period = model::periodOfKey(c.key, start, end);
  // No period is known for a key that is none: any day is taken as the period's.
  std::string from = period && period->from ? host::jourIso(period->from) : "";
  std::string to = period && period->to ? host::jourIso(period->to) : "9999-12-31";
  for (const char* table : {"MIRVAE", "PIECE"})
    if (scalar(db,
               std::string("SELECT 1 FROM \"") + table +
                   "\" WHERE \"NUMJL\" = ? AND \"NPIEC\" = ? AND \"DTOPE\" >= ? AND \"DTOPE\" <= ?",
               c.journal, npiec, from, to))
      return true;
  return false;
}

// Cancels the held number `c` (see the header); true when it went back to the counter.
bool cancel(Database& db, const Counter& c, const std::string& reason) {
  std::string npiec, dtope, user;
  {
    host::Statement held = bound(db,
                                 "SELECT \"NPIEC\", \"DTOPE\", \"USERNAME\" FROM \"NUMPI_HELD\" WHERE \"NUMJL\" = ? "
                                 "AND \"CLE\" = ? AND \"NUMERO\" = ?",
                                 c.journal, c.key, c.number);
    if (!held.step()) return false;  // not held (any more): nothing of it to undo
    npiec = held.text(0), dtope = held.text(1), user = held.text(2);
  }
  execute(db, "DELETE FROM \"NUMPI_HELD\" WHERE \"NUMJL\" = ? AND \"CLE\" = ? AND \"NUMERO\" = ?", c.journal, c.key,
          c.number);
  if (carried(db, c, npiec)) return false;
  const std::string held = host::audit::json(
      {{"NUMERO", std::to_string(c.number)}, {"DTOPE", dtope}, {"USERNAME", user}, {"REASON", reason}});
  if (scalar(db, "SELECT 1 FROM \"NUMPI\" WHERE \"NUMJL\" = ? AND \"CLE\" = ? AND \"NUMERO\" = ?", c.journal, c.key,
             c.number)) {
    execute(db, "UPDATE \"NUMPI\" SET \"NUMERO\" = \"NUMERO\" - 1 WHERE \"NUMJL\" = ? AND \"CLE\" = ?", c.journal,
            c.key);
    host::audit::record(db, {host::audit::kNumberGivenBack, c.journal, c.key, npiec, held, ""});
    return true;
  }
  const std::string day = host::jourIso(host::clock::today()), time = host::clock::timeOfDay();
  host::audit::record(db, {host::audit::kNumberCancelled, c.journal, c.key, npiec, held,
                           host::audit::json({{"CANCELLED_ON", day}, {"CANCELLED_AT", time}})});
  execute(db,
          "INSERT INTO \"NUMPI_CANCELLED\" (\"NUMJL\", \"CLE\", \"NUMERO\", \"NPIEC\", \"DTOPE\", \"CANCELLED_ON\", "
          "\"CANCELLED_AT\", \"USERNAME\", \"REASON\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          c.journal, c.key, c.number, npiec, dtope, day, time, user, reason);
  return false;
}

Counter counterOf(host::Evt* e) {
  return {e->parametre(0).chaine(), e->parametre(1).chaine(), e->parametre(2).entier()};
}

}  // namespace

std::string processName() {
  // Read once per process rather than at every number held: a child made by fork()
  // has a pid of its own, and is named anew.
  static std::mutex mutex;
  static pid_t named = 0;
  static std::string name;
  std::lock_guard lock(mutex);
  if (pid_t self = ::getpid(); self != named) {
    std::string pid = std::to_string(self);
    auto state = processState(pid);
    name = hostName() + ":" + pid + ":" + (state ? state->second : "?");
    named = self;
  }
  return name;
}

bool processGone(const std::string& name) {
  std::size_t first = name.find(':'), last = name.rfind(':');
  if (first == std::string::npos || first == last || name.substr(0, first) != hostName()) return false;
  auto state = processState(name.substr(first + 1, last - first - 1));
  // A zombie has ended; a start time of its own is another process under a reused pid.
  return !state || state->first == 'Z' || state->first == 'X' || state->second != name.substr(last + 1);
}

void cancelAbandonedNumbers(Database& db, const std::string& journal, const std::string& key) {
  std::vector<std::pair<long long, std::string>> held;
  {
    host::Statement s = bound(db,
                              "SELECT \"NUMERO\", \"PROCESS\" FROM \"NUMPI_HELD\" WHERE \"NUMJL\" = ? AND \"CLE\" = ? "
                              "ORDER BY \"NUMERO\" DESC",
                              journal, key);
    while (s.step()) held.emplace_back(s.integer(0), s.text(1));
  }
  for (const auto& [number, process] : held)
    if (processGone(process)) cancel(db, {journal, key, number}, kInterrupted);
}

void addPieceNumberProcedures(host::Automate& library) {
  host::Automate* self = &library;
  library.addBranch("HOLD_PIECE_NUMBER", [self](host::Evt* e) {
    exigerParametres(e, 5);
    Counter c = counterOf(e);
    Database& db = self->session().base();
    std::string user = self->session().utilisateur(), process = processName();
    dansUnite(db, [&] {
      execute(
          db,
          "INSERT INTO NUMPI_HELD (NUMJL, CLE, NUMERO, NPIEC, DTOPE, PROCESS, USERNAME) VALUES (?, ?, ?, ?, ?, ?, ?) "
          "ON CONFLICT (NUMJL, CLE, NUMERO) DO UPDATE SET NPIEC = excluded.NPIEC, DTOPE = excluded.DTOPE, "
          "PROCESS = excluded.PROCESS, USERNAME = excluded.USERNAME",
          c.journal, c.key, c.number, e->parametre(3).chaine(), host::jourIso(e->parametre(4).jour()), process, user);
    });
  });
  library.addBranch("RELEASE_PIECE_NUMBER", [self](host::Evt* e) {
    exigerParametres(e, 3);
    Counter c = counterOf(e);
    Database& db = self->session().base();
    dansUnite(db, [&] {
      execute(db, "DELETE FROM \"NUMPI_HELD\" WHERE \"NUMJL\" = ? AND \"CLE\" = ? AND \"NUMERO\" = ?", c.journal, c.key,
              c.number);
    });
  });
  library.addBranch("CANCEL_PIECE_NUMBER", [self](host::Evt* e) {
    exigerParametres(e, 5);
    Counter c = counterOf(e);
    Database& db = self->session().base();
    bool givenBack = false;
    dansUnite(db, [&] { givenBack = cancel(db, c, e->parametre(3).chaine()); });
    e->parametre(4) = givenBack ? 1 : 0;
  });
}

}  // namespace services
