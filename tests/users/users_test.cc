// The people of a dossier: their passwords, and a connection that may only read.
#include "users/users.h"

#include <gtest/gtest.h>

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
  users::changePassword(base(), "claire", "un autre mot de passe");
  EXPECT_FALSE(users::authenticate(base(), "claire", "mot de passe de claire"));
  users::disable(base(), "claire");
  EXPECT_FALSE(users::authenticate(base(), "claire", "un autre mot de passe"));
}

// Whatever a connection that may only read is asked, nothing of the dossier changes,
// a statement compiled before included; its work tables stay its own to write.
TEST_F(UsersTest, AReadOnlyConnectionWritesItsWorkTablesAndNothingOfTheDossier) {
  auto write = [&] { base().prepare("UPDATE PARAM SET PDFEX = PDFEX").step(); };
  write();
  session().tableDeTravail("MIRVAL_M01");
  base().lectureSeule("consultation seulement");
  for (const char* sql : {"UPDATE PARAM SET PDFEX = PDFEX", "DELETE FROM USERS", "INSERT INTO USERS (NAME) VALUES ('x')",
                          "CREATE TABLE T (A)", "ATTACH 'autre.db' AS autre", "PRAGMA writable_schema = 1"}) {
    try {
      base().exec(sql);
      ADD_FAILURE() << sql;
    } catch (const host::HostError& e) {
      EXPECT_STREQ(e.what(), "consultation seulement") << sql;
    }
  }
  EXPECT_THROW(write(), host::HostError);
  EXPECT_NO_THROW(base().exec("DELETE FROM temp.MIRVAL_M01"));
}

}  // namespace
