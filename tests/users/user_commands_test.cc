// `mirvae user` and the commands that act as a named user, run as a person runs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "tests/support/fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

// On a file, and on a server's dossier when the machine has PostgreSQL.
class UserCommandsTest : public ::testing::TestWithParam<const char*> {};

// Each case runs the binary once, in order, on one shared dossier, so each case depends on what
// the cases above it left behind. For example, claire is refused as the first user, anne is then
// accepted as the first administrator, and only after that can anne add claire.
TEST_P(UserCommandsTest, ADossierWithUsersIsChangedOnlyByThoseWhoseRoleAllows) {
  std::string why;
  std::optional<std::string> url =
      GetParam() == std::string("postgresql") ? testing_support::dossierPostgres(&why) : std::nullopt;
  // With the postgresql parameter, dossierPostgres returns a URL or fills `why`, and without a URL
  // the test is skipped rather than failed. The sqlite parameter never asks for a URL.
  if (GetParam() == std::string("postgresql") && !url) GTEST_SKIP() << why;
  // When no URL was found, the dossier falls back to a temporary file path, so the same cases run
  // against a file.
  const std::string dossier = url.value_or(testing_support::cheminTemporaire("utilisateurs")),
                    script = testing_support::cheminTemporaire("script") + ".txt";
  // The script opens MIRVAE-ACCES1 and saves one invoice line of 100 on account 706300. The import
  // and run cases reuse it to show who may enter operations.
  std::ofstream(script) << "open MIRVAE-ACCES1\npress CREER\ntype VLIBCP1 \"Brasserie Lissandre\"\nline new\n"
                           "type LST_MIRVAL.NUMCP 706300\ntype LST_V_HT 100\nline validate\nanswer dialog 1\n"
                           "press B_VALID_DOC\nexpect no error\n";
  // The single quotes keep a path with spaces as one shell word, and the trailing space lets the
  // next argument follow directly.
  const std::string d = "'" + dossier + "' ";
  const struct { std::string args, password; int status; const char* said; } cases[] = {  // password: on stdin
      {"init --demo " + d, "", 0, "Dossier créé"},
      {"user add " + d + "claire --role consultation", "mot de passe de claire", 1, "premier utilisateur"},
      {"user add " + d + "anne --role administrateur", "mot de passe pour anne", 0, "« anne » ajouté"},
      {"user add " + d + "claire --role consultation --user anne", "mot de passe de claire", 0, "ajouté"},
      {"user add " + d + "bruno --role saisie --user claire", "mot de passe de bruno", 1,
       "« claire » (consultation) n'a pas le droit de gérer les utilisateurs"},
      {"user add " + d + "bruno --role saisie", "mot de passe de bruno", 1, "n'est pas un utilisateur du dossier"},
      {"user passwd " + d + "claire --user claire", "nouveau mot de passe", 0, "changé"},
      {"set " + d + "company_siren 732829320 --user claire", "", 1, "changer les options"},
      {"import " + d + "tiers '" + script + "' --user claire", "", 1, "n'a pas le droit d'importer"},
      {"import " + d + "facture '" + script + "' --user claire", "", 1, "saisir, modifier ou supprimer"},
      {"run " + d + "'" + script + "' --user claire", "", 1, "saisir, modifier ou supprimer"},
      {"received " + d + "--accept 1 --user claire", "", 1, "saisir, modifier ou supprimer"},
      {"received " + d + "--set-aside 1 --reason non --user inconnu", "", 1, "« inconnu » n'est pas un utilisateur"},
      {"received " + d + "--user claire", "", 0, "Aucune facture reçue à revoir"},
      {"cloturer " + d + "--user claire", "", 1, "n'a pas le droit de valider les écritures, clôturer"},
      {"run " + d + "'" + script + "' --user anne", "", 0, "enregistr"},
      {"valider " + d + "--jusqu-au 01/01/2000 --user claire", "", 1, "n'a pas le droit de valider"},
      {"valider " + d + "--jusqu-au 01/01/2000 --user anne", "", 0, "Aucune pièce à valider jusqu'au 01/01/2000 : aucune pièce n'est datée"},
      {"user disable " + d + "anne --user anne", "", 1, "dernier administrateur actif"},
      {"user disable " + d + "claire --user anne", "", 0, "désactivé"},
      {"user list " + d, "", 0, "anne : administrateur, actif\nclaire : consultation, désactivé\n"},
      // A name is one in either Unicode form (« É », or « E » and its combining accent).
      {"user add " + d + "Élodie --role administrateur --user anne", "mot de passe Élodie", 0, "ajouté"},
      {"user add " + d + "E\u0301lodie --role saisie --user E\u0301lodie", "mot de passe", 1, "« Élodie » est déjà un"},
  };
  for (const auto& c : cases) {
    // The password reaches stdin as one line through printf, single-quoted so its spaces do not
    // split it. Cases with an empty password still send a blank line.
    auto result = testing_support::runCommand("printf '%s\\n' '" + c.password + "' | '" + MIRVAE_BINARY + "' " + c.args);
    EXPECT_EQ(result.status, c.status) << c.args << "\n" << result.out;
    // `said` only has to appear somewhere in the output, so fragments such as "ajouté" or
    // "enregistr" are enough.
    EXPECT_NE(result.out.find(c.said), std::string::npos) << c.args << "\n" << result.out;
    // No output, whether the command succeeds or fails, may show a stored Argon2 hash.
    EXPECT_EQ(result.out.find("$argon2"), std::string::npos) << c.args;
  }
  // The dossier and script files are removed along with any -wal and -shm files beside them.
  for (const auto& path : {dossier, script})
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// The lambda names each instance after its engine, for example Engines/UserCommandsTest.….
INSTANTIATE_TEST_SUITE_P(Engines, UserCommandsTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
