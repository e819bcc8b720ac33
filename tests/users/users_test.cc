// The people of a dossier: their passwords, a connection that may only read, and
// the name every road of entry saves an operation in.
#include "users/users.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/error.h"
#include "tests/support/fixture.h"

namespace {

using users::Role;

class UsersTest : public testing_support::DossierTest {};

TEST_F(UsersTest, PasswordsAreCountedInCharactersAndKeptOnlyAsTheirHash) {
  // Twelve characters are enough, eleven are not, however many bytes they take.
  EXPECT_THROW(users::add(base(), "anne", Role::administrateur, "ééééééééééé"), host::HostError);
  users::add(base(), "anne", Role::administrateur, "éééééééééééé");
  users::add(base(), "claire", Role::consultation, "mot de passe de claire");
  std::string hash = sql("SELECT PASSWORD_HASH FROM USERS WHERE NAME = 'claire'");
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_TRUE(users::authenticate(base(), "claire", "mot de passe de claire"));
  // A new password ends the sign-ins made with the old one.
  base().exec("INSERT INTO SIGNIN (TOKEN_HASH, USERNAME) VALUES ('1', 'claire'), ('2', 'anne'), ('3', 'claire')");
  users::changePassword(base(), "claire", "un autre mot de passe");
  EXPECT_EQ(sql("SELECT group_concat(USERNAME) FROM SIGNIN"), "anne");
  EXPECT_FALSE(users::authenticate(base(), "claire", "mot de passe de claire"));
  users::disable(base(), "claire");
  EXPECT_FALSE(users::authenticate(base(), "claire", "un autre mot de passe"));
}

// Whoever enters an operation, by a script or as a copy of another, it carries their
// name and its own time of creation, never the source's last change.
TEST_F(UsersTest, EveryRoadSavesInTheNameOfItsUser) {
  const std::string invoice = "press CREER\ntype VLIBCP1 \"Brasserie Lissandre\"\nline new\ntype LST_MIRVAL.NUMCP 706300\n"
                              "type LST_V_HT 100\nline validate\nanswer dialog 1\npress B_VALID_DOC\nexpect no error\n";
  // The page's road is the server's table of roles (tests/web/signin_test.cc).
  const std::pair<const char*, std::string> roads[] = {
      {"script", invoice}, {"copie", "select 1\npress GERER\npress CREAT2\nanswer dialog 1\npress B_VALID_DOC\nexpect no error\n"}};
  const std::string script = testing_support::cheminTemporaire("route") + ".txt";
  for (const auto& [user, text] : roads) {
    sql("UPDATE MIRVAE SET DATEM = '2024-03-01', HEUREM = '09:00:00', USERM = 'autre'");
    std::ofstream(script) << "today 15/03/2024 10:30\nopen MIRVAE-ACCES1\n" << text;
    auto run = testing_support::runCommand("'" MIRVAE_BINARY "' run '" + path_ + "' '" + script + "' --user " + user);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(sql("SELECT DATEC || ' ' || HEUREC || ' ' || DATEM || ' ' || HEUREM || ' ' || USERM FROM MIRVAE "
                  "WHERE USERM <> 'autre'"), std::string("2024-03-15 10:30:00   ") + user);
  }
  std::filesystem::remove(script);
}

}  // namespace
