// The program killed between any two of its writes, as kill -9 would, while it
// creates, changes and deletes a client invoice: every time, the dossier opens again
// with its books whole.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/database.h"
#include "dossier/dossier.h"
#include "tests/support/fixture.h"

namespace {

constexpr const char* kRoad = R"(today 15/03/2024 10:30
open MIRVAE-ACCES1
press CREER
type VLIBCP1 "Brasserie Lissandre"
line new
type LST_MIRVAL.NUMCP 708500
type LST_V_HT 100
line validate
line new
type LST_MIRVAL.NUMCP 758000
type LST_V_HT 50
line validate
answer dialog 1
press B_VALID_DOC
close
select 1
press MODIFIER
line 1
type LST_V_HT 120
line validate
press B_VALID_DOC
close
select 1
press MODIFIER
press SUPPRESSION
expect sql "SELECT count(*) FROM MIRVAE" = 0
expect sql "SELECT count(*) FROM PIECE" = 0
)";

int statusOf(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(KillTest, KilledBetweenAnyTwoWritesTheBooksStayWhole) {
  std::string model = testing_support::cheminTemporaire("mirvae-kill-model");
  std::string dossier = testing_support::cheminTemporaire("mirvae-kill");
  std::string script = testing_support::cheminTemporaire("mirvae-kill-road") + ".txt";
  std::ofstream(script) << kRoad;
  std::string binary = std::string("'") + MIRVAE_BINARY + "'";
  dossier::creerDossier(model, true, testing_support::jourDeTest());

  int kills = 0;
  for (int at = 1;; ++at) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dossier + suffix);
    std::filesystem::copy_file(model, dossier);
    int status = statusOf("MIRVAE_FAULT_KILL_AT_WRITE=" + std::to_string(at) + " " + binary + " run '" + dossier +
                          "' '" + script + "' > /dev/null 2>&1");
    if (status == 0) break;  // the road ended before its at-th write
    ASSERT_EQ(status, 137) << "write " << at;
    ++kills;
    auto db = host::Database::ouvrir(dossier);
    EXPECT_EQ(testing_support::incoherences(*db), std::vector<std::string>{}) << "killed before write " << at;
    ASSERT_LT(at, 5000) << "the road never ends";
  }
  EXPECT_GT(kills, 50);
  for (const auto& path : {model, dossier})
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  std::filesystem::remove(script);
}

}  // namespace

namespace {

constexpr const char* kDraw = R"(today 15/03/2024 10:30
open MIRVAE-ACCES1
press CREER
type VLIBCP1 "Brasserie Lissandre"
line new
)";

}  // namespace

// The program killed once it drew a client invoice's number, before it could give it
// back: the next draw on that counter, by another program, finds it held by nobody
// alive. It gives it back while it is the last drawn, and records it as cancelled once
// another number was drawn after it.
TEST(KillTest, ANumberHeldByAKilledProgramIsGivenBackOrRecordedByTheNextDraw) {
  std::string killed = testing_support::cheminTemporaire("mirvae-kill-draw");
  std::string dossier = testing_support::cheminTemporaire("mirvae-kill-next");
  std::string script = testing_support::cheminTemporaire("mirvae-kill-draw") + ".txt";
  std::ofstream(script) << kDraw;
  std::string binary = std::string("'") + MIRVAE_BINARY + "'";
  auto query = [](const std::string& path, const std::string& sql) {
    auto db = host::Database::ouvrir(path);
    host::Statement s = db->prepare(sql);
    return s.step() ? s.text(0) : std::string();
  };
  auto draw = [&](const std::string& path, const std::string& env) {
    return statusOf(env + binary + " run '" + path + "' '" + script + "' > /dev/null 2>&1");
  };
  // The first write the program dies before with the number drawn and held.
  for (int at = 1;; ++at) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(killed + suffix);
    dossier::creerDossier(killed, true, testing_support::jourDeTest());
    ASSERT_EQ(draw(killed, "MIRVAE_FAULT_KILL_AT_WRITE=" + std::to_string(at) + " "), 137) << "write " << at;
    if (query(killed, "SELECT count(*) FROM NUMPI_HELD") == "1") break;
  }
  const struct {
    const char* drawnSince;  // what the counter drew after the killed program's number
    const char* cancelled;
  } cases[] = {
      {"", ""},
      {"UPDATE NUMPI SET NUMERO = 2", "VT1 programme interrompu"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cancelled);
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dossier + suffix);
    std::filesystem::copy_file(killed, dossier);
    if (*c.drawnSince) host::Database::ouvrir(dossier)->exec(c.drawnSince);
    ASSERT_EQ(draw(dossier, ""), 0);
    EXPECT_EQ(query(dossier, "SELECT group_concat(NPIEC || ' ' || REASON) FROM NUMPI_CANCELLED"), c.cancelled);
    // The second program drew the number given back, or the next; it gave its own back at its end.
    EXPECT_EQ(query(dossier, "SELECT NUMERO FROM NUMPI"), *c.drawnSince ? "2" : "0");
    EXPECT_EQ(query(dossier, "SELECT count(*) FROM NUMPI_HELD"), "0");
  }
  for (const auto& path : {killed, dossier})
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  std::filesystem::remove(script);
}
