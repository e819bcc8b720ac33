/*
 * Helpers shared by the tests: unique temporary paths, shell commands with their output, the
 * message of a thrown HostError, counts of SQLite virtual-machine steps, ordered text checks,
 * overlapping words in a PDF, and a check of the books' consistency. ModuleStandIn swaps a
 * registry entry for as long as it lives. DossierTest fixes the clock, creates a demo dossier (a
 * SQLite file, or a PostgreSQL schema when serveur_ is set) and opens a session on it. TearDown
 * undoes that setup.
 */
#include "tests/support/fixture.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <sstream>

#include "app/script.h"
#include "host/account_totals.h"
#include "host/error.h"
#include "tests/support/postgres_cluster.h"

namespace testing_support {

std::string cheminTemporaire(const std::string& stem) {
  // Process numbers come round again: a name left by an earlier run is skipped, since
  // a dossier is never made over an existing file.
  static std::atomic<int> counter{0};
  for (;;) {
    std::string path = (std::filesystem::temp_directory_path() /
                        (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".db"))
                           .string();
    // The -wal check also skips a name whose database was removed but whose write-ahead log was
    // left behind.
    if (!std::filesystem::exists(path) && !std::filesystem::exists(path + "-wal")) return path;
  }
}

CommandResult runCommand(const std::string& command_line) {
  // Standard error is redirected into the pipe, so out holds both streams.
  std::string command = command_line + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen"};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  int status = ::pclose(pipe);
  // A command killed by a signal gives status -1.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string errorOf(const std::function<void()>& body) {
  try {
    body();
    return "";
  } catch (const host::HostError& e) {
    // Only HostError is caught, and any other exception reaches the caller; a HostError with an
    // empty message also gives "".
    return e.what();
  }
}

// The step counters of the prepared statements are zeroed first. A profile trace then adds each
// matching statement's steps as it finishes, and the statements still unfinished are added at the
// end.
long long sqliteSteps(host::Database& db, const std::string& part, const std::function<void()>& body) {
  struct Count {
    const std::string& part;
    long long steps = 0;
    void add(sqlite3_stmt* s) {
      if (std::string(sqlite3_sql(s)).find(part) != std::string::npos)
        steps += sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
    }
  } count{part};
  // Resetting each statement's counter keeps steps taken before body out of the total, whether the
  // statement matches part or not.
  for (sqlite3_stmt* s = nullptr; (s = sqlite3_next_stmt(db.brut(), s));)
    sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 1);
  // SQLITE_TRACE_PROFILE fires when a statement finishes. add reads and resets its counter, so a
  // statement run three times is counted three times and never twice for the same run.
  auto finished = [](unsigned, void* count, void* statement, void*) {
    static_cast<Count*>(count)->add(static_cast<sqlite3_stmt*>(statement));
    return 0;
  };
  sqlite3_trace_v2(db.brut(), SQLITE_TRACE_PROFILE, finished, &count);
  body();
  sqlite3_trace_v2(db.brut(), 0, nullptr, nullptr);
  for (sqlite3_stmt* s = nullptr; (s = sqlite3_next_stmt(db.brut(), s));) count.add(s);  // those left unfinished
  return count.steps;
}

::testing::AssertionResult inOrder(const std::string& text, const std::vector<std::string>& wanted) {
  // at moves past the end of each match, so matches cannot overlap: in "ab", {"a","b"} succeeds,
  // while {"b","a"} and {"a","a"} fail.
  std::size_t at = 0;
  for (const std::string& w : wanted) {
    std::size_t found = text.find(w, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "« " << w << " » missing or out of order in:\n" << text;
    at = found + w.size();
  }
  return ::testing::AssertionSuccess();
}

// Words are grouped by page and exact top, then ordered by left edge. A word whose right edge
// passes the next word's left edge by more than 0.01 is returned with it, e.g. right 100.5 against
// left 100.0 gives "first / second".
std::string overlappingWords(const std::string& pdf) {
  std::map<std::pair<int, double>, std::map<double, std::pair<double, std::string>>> lines;  // by page and top, left
  std::istringstream in(runCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null").out);
  int page = 0;
  double left, top, right;
  char word[256];
  // The page count grows on each "<page " line, so the first page is 1. A line counts only when
  // all four fields parse, and the word stops at the next "<" or after 255 characters.
  for (std::string l; std::getline(in, l); page += l.find("<page ") != std::string::npos)
    if (std::sscanf(l.c_str(), " <word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%*f\">%255[^<]", &left, &top, &right,
                    word) == 4)
      lines[{page, top}][left] = {right, word};
  for (const auto& [at, words] : lines)
    for (auto w = words.begin(), next = std::next(w); next != words.end(); w = next++)
      if (w->second.first > next->first + 0.01) return w->second.second + " / " + next->second.second;
  return "";
}

ModuleStandIn::ModuleStandIn(const std::string& name, host::Fabrique factory) : name_(name) {
  app::chargerModules();  // the library's own modules first, or they would come after the stand-in
  if (host::Registre::instance().module(name))
    kept_ = host::Registre::instance().substituer(name, factory);
  else
    host::Module("", name_.c_str(), factory, false, "");
}

ModuleStandIn::~ModuleStandIn() {
  if (kept_) host::Registre::instance().substituer(name_, kept_);
}

std::vector<std::string> incoherences(host::Database& db) {
  // The header-versus-lines check takes the MIRVAL rows whose NUMERO lies between IDENT "|" and
  // IDENT "}", that is, those beginning with the header's ident and "|": header A12 sums A12|1 and
  // A12|2. Every amount check allows 0.0001.
  static const std::pair<const char*, const char*> checks[] = {
      {"opération sans sa pièce",
       "SELECT IDENT FROM MIRVAE e WHERE NPIES <> '' AND NOT EXISTS (SELECT 1 FROM PIECE p WHERE p.NPIES = e.NPIES)"},
      {"pièce sans son opération",
       "SELECT NPIES FROM PIECE p WHERE NOT EXISTS (SELECT 1 FROM MIRVAE e WHERE e.NPIES = p.NPIES)"},
      {"pièce de deux opérations", "SELECT NPIES FROM MIRVAE WHERE NPIES <> '' GROUP BY NPIES HAVING count(*) > 1"},
      {"en-tête différent de la somme de ses lignes",
       "SELECT IDENT FROM MIRVAE e WHERE abs(CAST(HT AS DOUBLE PRECISION) - (SELECT coalesce(sum(CAST(HT AS DOUBLE "
       "PRECISION)), 0) FROM MIRVAL l WHERE l.NUMERO >= e.IDENT || '|' AND l.NUMERO < e.IDENT || '}')) > 0.0001 OR "
       "abs(CAST(TTC AS DOUBLE PRECISION) - (SELECT coalesce(sum(CAST(TTC AS DOUBLE PRECISION)), 0) FROM MIRVAL l "
       "WHERE l.NUMERO >= e.IDENT || '|' AND l.NUMERO < e.IDENT || '}')) > 0.0001"},
      {"pièce déséquilibrée",
       "SELECT NPIES FROM MOUVE GROUP BY NPIES HAVING abs(sum(CAST(MTDEB AS DOUBLE PRECISION)) - sum(CAST(MTCRE AS "
       "DOUBLE PRECISION))) > 0.0001"},
      {"ventilation analytique différente de son mouvement",
       "SELECT m.UNIQ FROM MOUVE m JOIN (SELECT MOUVE_UNIQ, sum(CAST(MTADE AS DOUBLE PRECISION)) d, sum(CAST(MTACR "
       "AS DOUBLE PRECISION)) c FROM VTSEC GROUP BY MOUVE_UNIQ) v ON v.MOUVE_UNIQ = m.UNIQ WHERE abs(v.d - "
       "CAST(m.MTDEBS AS DOUBLE PRECISION)) > 0.0001 OR abs(v.c - CAST(m.MTCRES AS DOUBLE PRECISION)) > 0.0001"},
      {"mouvement sans pièce", "SELECT UNIQ FROM MOUVE m WHERE NOT EXISTS (SELECT 1 FROM PIECE p WHERE p.NPIES = m.NPIES)"},
      {"instance d'import ouverte", "SELECT NINST FROM IMPORT_INSTANCE WHERE ETAT = 'O'"},
      {"ligne de transfert laissée",
       "SELECT NINST FROM PIECE_IMM UNION ALL SELECT NINST FROM MOUVE_IMM UNION ALL SELECT NINST FROM ECHEA_IMM "
       "UNION ALL SELECT NINST FROM VTSEC_IMM"},
  };
  std::vector<std::string> found;
  // Each row a query returns adds one text, its label then the first column.
  for (const auto& [what, query] : checks) {
    host::Statement s = db.prepare(query);
    while (s.step()) found.push_back(std::string(what) + " : " + s.text(0));
  }
  if (auto difference = host::accountTotalsDifference(db)) found.push_back("totaux des comptes : " + *difference);
  return found;
}

void DossierTest::SetUp() {
  app::chargerModules();
  // A fixed day and time of 10:30, so every date and time rule is repeatable.
  host::clock::setToday(jourDeTest());
  host::clock::setTimeOfDay("10:30:00");
  std::string why;
  std::optional<std::string> url = serveur_ ? dossierPostgres(&why) : cheminTemporaire("mirvae-test");
  // When no PostgreSQL server can be had, the test is skipped with the reason dossierPostgres
  // gave.
  if (!url) GTEST_SKIP() << why;
  path_ = *url;
  dossier::creerDossier(path_, demo_, jourDeTest());
  session_ = std::make_unique<host::Session>(dossier::ouvrirDossier(path_), user_, "testeur");
}

void DossierTest::TearDown() {
  session_.reset();
  host::clock::setToday(std::nullopt);
  host::clock::setTimeOfDay(std::nullopt);
  // Only a file dossier leaves files to delete, the database and SQLite's -wal and -shm
  // companions.
  if (!serveur_)
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
}

void DossierTest::rouvrir() {
  // The old session is closed before the new one opens; assigning alone would open the new one
  // while the old was still open.
  session_.reset();
  session_ = std::make_unique<host::Session>(dossier::ouvrirDossier(path_), user_, "testeur");
}

std::string DossierTest::sql(const std::string& query) {
  host::Statement s = base().prepare(query);
  // Only the first row is read; a query with no rows gives "".
  std::string value = s.step() ? s.text(0) : std::string();
  return value;
}

}  // namespace testing_support
