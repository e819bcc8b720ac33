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
#include "tests/support/postgres_cluster.h"

namespace {

// Created with two lines, its first line changed, then deleted.
constexpr const char* kRoad =
    "today 15/03/2024 10:30\nopen MIRVAE-ACCES1\npress CREER\ntype VLIBCP1 \"Brasserie Lissandre\"\n"
    "line new\ntype LST_MIRVAL.NUMCP 708500\ntype LST_V_HT 100\nline validate\n"
    "line new\ntype LST_MIRVAL.NUMCP 758000\ntype LST_V_HT 50\nline validate\n"
    "answer dialog 1\npress B_VALID_DOC\nclose\n"
    "select 1\npress MODIFIER\nline 1\ntype LST_V_HT 120\nline validate\npress B_VALID_DOC\nclose\n"
    "select 1\npress MODIFIER\npress SUPPRESSION\n"
    "expect sql \"SELECT count(*) FROM MIRVAE\" = 0\nexpect sql \"SELECT count(*) FROM PIECE\" = 0\n";

int statusOf(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// On a file, killed before each write in turn; on a server's dossier, whose server
// drops what a lost connection left unfinished, before one write in 23, each time
// on a dossier of its own. Under the sanitizers, which are there for the memory and
// not for the kills, a file's run is killed before one write in 7.
class KillTest : public ::testing::TestWithParam<bool> {};

TEST_P(KillTest, KilledBetweenAnyTwoWritesTheBooksStayWhole) {
  const bool server = GetParam();
  std::string why;
  if (server && !testing_support::dossierPostgres(&why)) GTEST_SKIP() << why;
  std::string model = testing_support::cheminTemporaire("mirvae-kill-model");
  std::string script = testing_support::cheminTemporaire("mirvae-kill-road") + ".txt";
  std::ofstream(script) << kRoad;
  std::string binary = std::string("'") + MIRVAE_BINARY + "'";
  if (!server) dossier::creerDossier(model, true, testing_support::jourDeTest());
  auto fresh = [&]() -> std::string {
    if (server) {
      std::string url = *testing_support::dossierPostgres(&why);
      dossier::creerDossier(url, true, testing_support::jourDeTest());
      return url;
    }
    std::string path = testing_support::cheminTemporaire("mirvae-kill");
    std::filesystem::copy_file(model, path);
    return path;
  };

#ifdef __SANITIZE_ADDRESS__
  const int stride = server ? 23 : 7;
#else
  const int stride = server ? 23 : 1;
#endif
  int kills = 0;
  for (int at = 1;; at += stride) {
    std::string dossier = fresh();
    int status = statusOf("MIRVAE_FAULT_KILL_AT_WRITE=" + std::to_string(at) + " " + binary + " run '" + dossier +
                          "' '" + script + "' > /dev/null 2>&1");
    if (status != 0) {
      ASSERT_EQ(status, 137) << "write " << at;
      ++kills;
      auto db = host::Database::ouvrir(dossier);
      EXPECT_EQ(testing_support::incoherences(*db), std::vector<std::string>{}) << "killed before write " << at;
    }
    if (!server)
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(dossier + suffix);
    if (status == 0) break;  // the road ended before its at-th write
    ASSERT_LT(at, 5000) << "the road never ends";
  }
  EXPECT_GT(kills * stride, server ? 200 : 50);
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(model + suffix);
  std::filesystem::remove(script);
}

INSTANTIATE_TEST_SUITE_P(Engines, KillTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "postgresql" : "sqlite"; });

}  // namespace
