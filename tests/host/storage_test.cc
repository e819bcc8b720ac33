// The promises of Database and Statement, on each engine: the same test, once on a
// SQLite file and once on a schema of a throw-away PostgreSQL server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <thread>

#include "host/database.h"
#include "host/error.h"
#include "host/plan_check.h"
#include "host/session.h"
#include "host/storage.h"
#include "host/table.h"
#include "tests/support/fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

using host::Database;
using host::HostError;
using host::Statement;
using testing_support::errorOf;

class StorageTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (server()) {
      MIRVAE_POSTGRES_OR_SKIP(url);
      name_ = *url;
    } else {
      name_ = testing_support::cheminTemporaire("mirvae-stockage");
    }
    db_ = Database::creer(name_);
    // As a dossier is kept, so that a forced commit has a log to put on the disk.
    if (!server()) db_->exec("PRAGMA journal_mode = WAL");
    db_->creerTables(create("T", R"("K" TEXT PRIMARY KEY, "N" INTEGER, "M" MONEY, "D" DATE)"));
    db_->exec("INSERT INTO T (K, N, M, D) VALUES ('a', 1, '1.10', '2024-03-01'), ('b', 2, NULL, '')");
  }
  void TearDown() override {
    session_.reset();
    other_.reset();
    db_.reset();
    if (!server())
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(name_ + suffix);
  }

  bool server() const { return std::string(GetParam()) == "postgresql"; }
  // CREATE TABLE in the dossier's declared types, as the dictionary makes it on each engine.
  static std::string create(const std::string& table, const std::string& columns) {
    return "CREATE TABLE \"" + table + "\" (" + columns + ");";
  }
  Database& other() {
    if (!other_) other_ = Database::creer(name_);
    return *other_;
  }
  // A session on the test's connection, which it takes over: the cursors' world.
  host::Session& session() {
    if (!session_) session_ = std::make_unique<host::Session>(std::move(db_), user_, "essai");
    return *session_;
  }
  std::string one(Database& db, const std::string& query) {
    Statement s = db.prepare(query);
    return s.step() ? s.text(0) : "";
  }
  std::string keys(Database& db, const std::string& table = "T") {
    std::string out;
    Statement s = db.prepare("SELECT K FROM " + table + " ORDER BY K");
    while (s.step()) out += s.text(0);
    return out;
  }

  std::string name_;
  std::unique_ptr<Database> db_, other_;
  host::ReponsesPreparees user_;
  std::unique_ptr<host::Session> session_;
};

INSTANTIATE_TEST_SUITE_P(Engines, StorageTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(StorageTest, AUnitIsKeptWholeOrNotAtAllAndOnlyTheOutermostEndsIt) {
  db_->begin();
  db_->prepare("INSERT INTO T (K) VALUES ('c')").step();
  db_->begin();
  db_->prepare("INSERT INTO T (K) VALUES ('d')").step();
  db_->commit();  // the inner one: nothing is kept yet
  EXPECT_EQ(db_->profondeur(), 1);
  EXPECT_EQ(keys(other()), "ab");
  db_->rollback();
  EXPECT_EQ(keys(*db_), "ab");

  // A statement that fails takes its own rows with it, and the unit rolled back the rest.
  db_->begin();
  db_->prepare("INSERT INTO T (K) VALUES ('e')").step();
  EXPECT_NE(errorOf([&] { db_->exec("INSERT INTO T (K) VALUES ('f'), ('a')"); }), "");
  db_->rollback();
  EXPECT_EQ(keys(other()), "ab");

  {
    host::Transaction unit(*db_);
    db_->prepare("INSERT INTO T (K) VALUES ('g')").step();
    unit.commit();
  }
  EXPECT_EQ(keys(other()), "abg");
}

TEST_P(StorageTest, EachFailureIsSaidAndWritesNothing) {
  // SQLite says what failed in its own words; the server's are put in French.
  const std::pair<const char*, const char*> cases[] = {  // the request, what the server says of it
      {"INSERT INTO T (K) VALUES ('z'), ('a')", "base de données : une ligne de même clé existe déjà dans « T »"},
      {"INSERT INTO T (K) VALUES ('z'); INSERT INTO CHILD (K, P) VALUES ('c', 'nowhere')",
       "base de données : une ligne en désigne une autre qui n'existe pas dans « CHILD »"},
      {"INSERT INTO NOWHERE (K) VALUES ('z')", "base de données : table « NOWHERE » inconnue"},
      {"UPDATE T SET NOTHERE = 1", "base de données : colonne « NOTHERE » inconnue"},
      {"SET LOCAL statement_timeout = '1ms'; SELECT pg_sleep(0.05)",
       "le serveur PostgreSQL a interrompu la requête : elle a dépassé la durée qu'il permet (statement_timeout) ; "
       "rien n'est enregistré"},
  };
  db_->creerTables(create("CHILD", R"("K" TEXT PRIMARY KEY, "P" TEXT REFERENCES "T" ("K"))"));
  for (const auto& [sql, saidByServer] : cases) {
    SCOPED_TRACE(sql);
    db_->begin();
    std::string said = errorOf([&] { db_->exec(sql); });
    EXPECT_NE(said, "");
    if (server()) {
      EXPECT_EQ(said, saidByServer);
    }
    db_->rollback();
    EXPECT_EQ(keys(*db_), "ab");
  }
  if (server()) {
    // A limit the base puts on its users' statements is not the program's: a year's
    // report may take longer.
    auto limited = Database::creer(name_ + "&options=-c%20statement_timeout%3D1ms");
    EXPECT_EQ(errorOf([&] { limited->exec("SELECT pg_sleep(0.05)"); }), "");
    // The server ends this connection, and no other test's on the shared server: the
    // next statement says so.
    db_->creerCopiePrivee("T", "WORK");
    const std::string terminate = "SELECT pg_terminate_backend(" + one(*db_, "SELECT pg_backend_pid()") + ")";
    other().exec(terminate);
    EXPECT_EQ(errorOf([&] { keys(*db_); }), "la connexion au serveur PostgreSQL est perdue");
    // The next unit opens it again (ended unknown to it the second time), with its
    // settings, its private copy empty, the statements prepared before.
    for (int time = 0; time < 2; ++time) {
      db_->begin();
      EXPECT_EQ(keys(*db_) + keys(*db_, "WORK") + one(*db_, "SHOW jit"), "aboff");
      db_->exec("INSERT INTO WORK (K) VALUES ('w')");
      db_->rollback();
      other().exec("SELECT pg_terminate_backend(" + one(*db_, "SELECT pg_backend_pid()") + ")");
    }
  }
}

// The server closes the connection (it restarts) while a private copy holds what a
// screen shows: the copy comes back on the new one as the last unit ended it, each row
// with its number, and the unit under way is rolled back as a whole.
TEST_P(StorageTest, APrivateCopyComesBackAsTheLastUnitLeftItOnceTheConnectionIsLost) {
  if (!server()) GTEST_SKIP() << "la connexion à un fichier SQLite ne se perd pas";
  db_->creerTables(create("MODEL", R"("K" TEXT PRIMARY KEY, "M" MONEY)"));
  db_->creerCopiePrivee("MODEL", "WORK");
  auto rows = [&] {
    std::string out;
    Statement s = db_->prepare("SELECT K, coalesce(M, 'rien'), rowid FROM WORK ORDER BY K");
    while (s.step()) out += s.text(0) + "=" + s.text(1) + "#" + s.text(2) + " ";
    return out;
  };
  auto lose = [&] { other().exec("SELECT pg_terminate_backend(" + one(*db_, "SELECT pg_backend_pid()") + ")"); };
  db_->begin();
  db_->exec("INSERT INTO WORK (K, M) VALUES ('a', '200.00'), ('b', NULL), ('c', '50')");
  db_->exec("DELETE FROM WORK WHERE K = 'a'");
  db_->commit();
  EXPECT_EQ(rows(), "b=rien#2 c=50#3 ");
  db_->begin();
  db_->exec("UPDATE WORK SET M = '1' WHERE K = 'c'");
  lose();
  EXPECT_EQ(errorOf([&] { rows(); }),
            "la connexion au serveur PostgreSQL est perdue ; rien de l'action en cours n'est enregistré");
  db_->rollback();
  EXPECT_EQ(rows(), "b=rien#2 c=50#3 ");
  // Lost between two units, it is found so at the next statement, and opened again at
  // the one after, whichever it is.
  lose();
  EXPECT_NE(errorOf([&] { rows(); }), "");
  EXPECT_EQ(rows(), "b=rien#2 c=50#3 ");
  db_->exec("INSERT INTO WORK (K) VALUES ('d')");
  EXPECT_EQ(one(*db_, "SELECT rowid FROM WORK WHERE K = 'd'"), "4");
}

// The server refuses every statement of a unit after one it refused: what they say
// follows from the first failure, the only one the action says.
TEST_P(StorageTest, OnlyTheFirstFailureOfAnActionIsSaid) {
  host::Session& s = session();
  Database& db = s.base();
  keys(db);  // compiled before the action
  std::string compiledAfter;
  s.action([&] {
    try {
      db.exec("INSERT INTO T (K) VALUES ('c'), ('a')");
    } catch (const HostError& e) {
      s.signalerErreur("ECRIRE", e.what());  // a handler's trap, after which the screen goes on
    }
    try {
      db.prepare("SELECT N FROM T WHERE K = ?");
    } catch (const HostError& e) {
      compiledAfter = e.what();
      s.signalerErreur("LIRE", e.what());
    }
    keys(db);
  });
  ASSERT_EQ(s.transcript().textes("erreur").size(), 1u);
  EXPECT_TRUE(s.transcript().textes("erreur")[0].starts_with("ECRIRE : "));
  EXPECT_EQ(compiledAfter, server() ? "requête « SELECT N FROM T WHERE K = ? » : une instruction précédente de "
                                      "l'unité a échoué ; rien n'en sera enregistré"
                                    : "");
  EXPECT_EQ(keys(db), "ab");
}

// A counter drawn outside an action must not keep its user waiting behind another's.
TEST_P(StorageTest, AUnitTriedWithoutWaitingBeginsOnlyWhileTheWriterIsFree) {
  ASSERT_TRUE(db_->essayer());
  EXPECT_THROW(db_->essayer(), HostError);
  EXPECT_FALSE(other().essayer());
  EXPECT_EQ(other().profondeur(), 0);
  db_->exec("UPDATE T SET N = 5 WHERE K = 'a'");
  db_->commit();
  ASSERT_TRUE(other().essayer());
  EXPECT_EQ(one(other(), "SELECT N FROM T WHERE K = 'a'"), "5");
  other().rollback();
}

// Two programs opening a dossier of the version before at once both open it. Once a
// newer one has brought it to its version, one still running begins no unit and holds
// nothing (a change of the tables alone is no upgrade).
TEST_P(StorageTest, ProgramsOfTwoVersionsOnOneDossier) {
  other().creerTables(create("DOSSIER_INFO", R"("CLE" TEXT PRIMARY KEY, "VALEUR" TEXT)"));
  other().exec("INSERT INTO DOSSIER_INFO (CLE, VALEUR) VALUES ('schema_version', '15')");
  other().begin();  // holds the writer until both have read the version
  const std::vector<Database::MiseANiveau> steps = {{"15", "16", create("V", R"("K" TEXT)"), nullptr, true}};
  std::unique_ptr<Database> opened[2];
  std::string said[2];
  auto open = [&](int i) { said[i] = errorOf([&] { opened[i] = Database::ouvrir(name_, steps); }); };
  std::thread first(open, 0), second(open, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  other().rollback();
  first.join(), second.join();
  ASSERT_EQ(said[0] + said[1], "");
  for (std::string version : {"16", "17"}) {
    other().exec("CREATE TABLE U" + version + " (K TEXT); UPDATE DOSSIER_INFO SET VALEUR = '" + version + "'");
    const std::string refused = version == "16" ? "" : "Le dossier a été mis à la version 17 du schéma par un "
        "programme plus récent : ce programme (version 16) ne peut plus y écrire ; fermez-le et utilisez le nouveau.";
    EXPECT_EQ(errorOf([&] { host::Transaction(*opened[0]).commit(); }), refused);
    EXPECT_EQ(errorOf([&] { opened[1]->essayer() ? opened[1]->commit() : ADD_FAILURE(); }), refused);
    host::Transaction(other()).commit();  // at once: nothing left held
  }
}

// A request a person wrote is told apart before it runs.
TEST_P(StorageTest, ARequestIsJudgedUnrun) {
  using F = Database::Forme;
  const std::pair<const char*, F> requests[] = {
      {"SELECT K FROM T", F::lecture},   {"SELECT K FROM T; -- fin", F::lecture}, {"SELECT ';' FROM T", F::lecture},
      {"DELETE FROM T", F::ecriture}, {"SELECT K FROM T; DELETE FROM T", F::plusieurs}};
  for (const auto& [sql, forme] : requests) EXPECT_EQ(db_->forme(sql), forme) << sql;
  EXPECT_EQ(keys(*db_), "ab");
}

// A binding writes back a row only if its fingerprint is still the one read: the SQL
// function and the statement must agree, and tell rows apart that differ anywhere.
TEST_P(StorageTest, TheRowFingerprintIsTheSameInSqlAndInTheProgram) {
  // Values that run together alike, an empty text against none, a number against text.
  db_->exec("INSERT INTO T (K, N, M, D) VALUES ('pq', NULL, 'r', ''), ('p', NULL, 'qr', ''), ('', 0, '', NULL), "
            "('0', NULL, NULL, NULL)");
  const std::vector<std::string> columns = {"K", "N", "M", "D"};
  std::vector<long long> seen;
  {
    Statement s = db_->prepare("SELECT K, N, M, D, " + db_->appelEmpreinte(columns) + " FROM T ORDER BY K");
    while (s.step()) {
      EXPECT_EQ(s.empreinte({0, 1, 2, 3}), s.integer(4)) << s.text(0);
      seen.push_back(s.integer(4));
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());

  long long read;
  {
    Statement s = db_->prepare("SELECT K, N, M, D FROM T WHERE K = 'pq'");
    ASSERT_TRUE(s.step());
    read = s.empreinte({0, 1, 2, 3});
  }
  const std::string write = "UPDATE T SET N = 9 WHERE K = 'pq' AND " + db_->appelEmpreinte(columns) + " = ?";
  other().exec("UPDATE T SET M = 'changé' WHERE K = 'pq'");
  db_->prepare(write).bind(1, read).step();
  EXPECT_EQ(db_->changements(), 0);
  other().exec("UPDATE T SET M = 'r' WHERE K = 'pq'");
  db_->prepare(write).bind(1, read).step();
  EXPECT_EQ(db_->changements(), 1);
}

TEST_P(StorageTest, TheDictionaryReadsTheDeclaredTypesAlikeOnEachEngine) {
  db_->creerTables(create("KINDS", R"("K" TEXT PRIMARY KEY, "N" INTEGER, "M" MONEY, "D" DATE, "R" RATE, "F" REAL, )"
                                    R"("S" MONEY KEPT, "U" TEXT GENERATED ALWAYS AS (upper("K")) STORED)"));
  db_->exec("CREATE INDEX KINDS_BYDATE ON KINDS (D, K)");
  std::string seen;
  for (const host::Colonne& c : db_->colonnes("KINDS", true))
    seen += c.name + ":" + std::to_string(static_cast<int>(c.genre)) + (c.key ? "k" : "") + (c.generated ? "g" : "") +
            " ";
  using host::Genre;
  auto genre = [](Genre g) { return std::to_string(static_cast<int>(g)); };
  EXPECT_EQ(seen, "K:" + genre(Genre::Texte) + "k N:" + genre(Genre::Entier) + " M:" + genre(Genre::Monnaie) +
                      " D:" + genre(Genre::Date) + " R:" + genre(Genre::Double) + " F:" + genre(Genre::Double) +
                      " S:" + genre(Genre::Monnaie) + "g U:" + genre(Genre::Texte) + "g ");
  EXPECT_EQ(db_->colonnes("KINDS").size(), 6u);
  EXPECT_EQ(db_->colonnesIndex("KINDS", "BYDATE"), (std::vector<std::string>{"D", "K"}));
  EXPECT_TRUE(db_->existe("KINDS"));
  EXPECT_FALSE(db_->existe("NOWHERE"));
  EXPECT_NE(errorOf([&] { db_->colonnes("NOWHERE"); }), "");
}

// A `?` in a literal, a quoted name or a comment is text, not a parameter. A file kept
// as received: bytes that are no text, a NUL, a backslash as the server would read an
// escape, stored, found and read back as they were.
TEST_P(StorageTest, OnlyThePlaceholdersOutsideTextAreBoundAndABlobKeepsItsBytes) {
  db_->creerTables(create("B", R"("K" TEXT PRIMARY KEY, "C" BLOB)"));
  const std::string bytes("\\x41\0\xff\xe9'", 8);
  db_->prepare("INSERT INTO B (K, C) VALUES ('a', ?)").bind(1, bytes).step();
  Statement found = db_->prepare("SELECT C FROM B WHERE C = ?");
  ASSERT_TRUE(found.bind(1, bytes).step());
  EXPECT_EQ(found.text(0), bytes);
  Statement s = db_->prepare(
      "SELECT '?', ?, 'l''?' || ?, \"K\" /* ? */ FROM T -- ?\n WHERE \"K\" = ?");
  s.bind(1, "un").bind(2, 2LL).bind(3, "b");
  ASSERT_TRUE(s.step());
  EXPECT_EQ(s.text(0) + "|" + s.text(1) + "|" + s.text(2) + "|" + s.text(3) + "|" + s.columnName(3), "?|un|l'?2|b|K");
  // A numbered one, and a bare one after it, numbered as SQLite numbers them.
  Statement numbered = db_->prepare("SELECT ?2 || ?1, ?");
  numbered.bind(1, "x").bind(2, "y").bind(3, "z");
  ASSERT_TRUE(numbered.step());
  EXPECT_EQ(numbered.text(0) + numbered.text(1), "yxz");
  // A number left out: SQLite lets it be, the server could not type it.
  if (server()) {
    EXPECT_NE(errorOf([&] { db_->prepare("SELECT ?2"); }).find("son paramètre ?1 n'y figure pas"), std::string::npos);
  }
}

// A read nested in a read of the same request, or of another, disturbs neither; a
// read left unfinished holds nothing once its statement is gone.
TEST_P(StorageTest, NestedReadsStayApart) {
  std::string seen;
  {
    Statement outer = db_->prepare("SELECT K FROM T ORDER BY K");
    while (outer.step()) {
      seen += outer.text(0) + "(" + keys(*db_) + ")";
      Statement again = db_->prepare("SELECT K FROM T ORDER BY K");
      ASSERT_TRUE(again.step());
      seen += again.text(0);
    }
  }
  EXPECT_EQ(seen, "a(ab)ab(ab)a");
  {
    Statement left = db_->prepare("SELECT K FROM T ORDER BY K");
    ASSERT_TRUE(left.step());
  }
  other().exec("INSERT INTO T (K) VALUES ('c')");
  EXPECT_EQ(keys(*db_), "abc");
}

TEST_P(StorageTest, WritesAndForcedCommitsAreCounted) {
  db_->creerTables(create("MODEL", R"("K" TEXT PRIMARY KEY, "N" INTEGER)"));
  db_->creerCopiePrivee("MODEL", "WORK");
  const struct { const char* name; Database::Sync sync; const char* sql; bool writing; int forced; } cases[] = {
      {"a read", Database::Sync::forced, "SELECT count(*) FROM T", false, 0},
      {"a work row", Database::Sync::forced, "INSERT INTO WORK (K) VALUES ('w')", false, 0},
      {"a row not asked to be kept", Database::Sync::whenAsked, "INSERT INTO T (K) VALUES ('x')", true, 0},
      {"a row kept", Database::Sync::forced, "INSERT INTO T (K) VALUES ('y')", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    long long before = db_->ecrituresForcees();
    db_->begin(Database::Verrou::differe, c.sync);
    EXPECT_FALSE(db_->ecritureEnCours());
    db_->prepare(c.sql).step();
    EXPECT_EQ(db_->ecritureEnCours(), c.writing);
    db_->commit();
    EXPECT_FALSE(db_->ecritureEnCours());
    EXPECT_EQ(db_->ecrituresForcees() - before, c.forced);
  }
  db_->exec("UPDATE T SET N = 5");
  EXPECT_EQ(db_->changements(), 4);
}

// Work tables are this connection's own; one made in a unit rolled back comes back
// empty, one given back comes back empty, and each has the model's columns and keys.
TEST_P(StorageTest, PrivateCopiesAreOwnAndSurviveARollbackEmpty) {
  db_->creerTables(create("MODEL", R"("K" TEXT PRIMARY KEY, "M" MONEY)"));
  db_->begin();
  db_->creerCopiePrivee("MODEL", "WORK");
  db_->exec("INSERT INTO WORK (K, M) VALUES ('w', '1.00')");
  EXPECT_NE(errorOf([&] { db_->exec("INSERT INTO WORK (K) VALUES ('w')"); }), "");
  db_->rollback();
  ASSERT_TRUE(db_->existe("WORK"));
  EXPECT_EQ(keys(*db_, "WORK"), "");
  EXPECT_FALSE(other().existe("WORK"));
  const auto& copied = db_->colonnes("WORK");
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_TRUE(copied[0].key);
  EXPECT_EQ(copied[1].genre, host::Genre::Monnaie);

  db_->exec("INSERT INTO WORK (K) VALUES ('v')");
  db_->begin();
  db_->libererCopiePrivee("WORK");
  db_->rollback();
  EXPECT_EQ(db_->reprendreCopiePrivee("MODEL"), std::optional<std::string>("WORK"));
  EXPECT_EQ(keys(*db_, "WORK"), "");
  db_->supprimerCopiePrivee("WORK");
  EXPECT_FALSE(db_->existe("WORK"));
  EXPECT_EQ(errorOf([&] { db_->creerCopiePrivee("NOWHERE", "W"); }), "table « NOWHERE » inconnue du dictionnaire");
}

// Whatever a connection that may only read is asked, nothing of the dossier changes, a
// statement compiled before included; its work tables stay writable (the server's table
// of roles has such a user type into an entry screen).
TEST_P(StorageTest, AReadOnlyConnectionWritesOnlyItsWorkTables) {
  db_->creerTables(create("MODEL", R"("K" TEXT PRIMARY KEY)"));
  db_->creerCopiePrivee("MODEL", "WORK");
  db_->prepare("DELETE FROM T");  // compiled, and kept, while the connection could write
  db_->lectureSeule("consultation seulement");
  std::vector<const char*> refused = {
      "INSERT INTO T (K) VALUES ('z')",
      "UPDATE T SET N = 0",
      "DELETE FROM T",
      "CREATE TABLE NEW (K TEXT)",
      "DROP TABLE T",
      "ALTER TABLE T ADD COLUMN X TEXT",
      "WITH new AS (SELECT 'z' AS K) INSERT INTO T (K) SELECT K FROM new",
  };
  if (!server()) refused.insert(refused.end(), {"ATTACH 'autre.db' AS autre", "PRAGMA writable_schema = 1"});
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(errorOf([&] { db_->prepare(sql).step(); }), "consultation seulement");
    EXPECT_EQ(errorOf([&] { db_->exec(sql); }), "consultation seulement");
  }
  EXPECT_EQ(keys(*db_), "ab");
  db_->begin();
  db_->exec("INSERT INTO WORK (K) VALUES ('w')");
  db_->prepare("UPDATE WORK SET K = 'v'").step();
  db_->commit();
  EXPECT_EQ(keys(*db_, "WORK"), "v");
  db_->supprimerCopiePrivee("WORK");
  db_->creerCopiePrivee("MODEL", "WORK");
}

// A binding walks its request in key order, and writes back or removes a row only if
// it is still as the binding read or wrote it.
TEST_P(StorageTest, ATableWritesBackOnlyARowAsItWasRead) {
  session();
  host::Table t(nullptr, "", "T", "");
  host::Champ k("K", &t), n("N", &t), m("M", &t);
  const std::string changed = "Cette fiche a été modifiée ou supprimée par un autre utilisateur";
  auto walk = [&] {
    std::string seen;
    t.initRequete();
    t.ajouteFiltre(k, '#', "zz");
    t.activeRequete();
    for (int rc = t.suivant(3); rc == 0; rc = t.suivant(1)) seen += k.chaine() + "=" + std::to_string(n.entier()) + " ";
    return seen;
  };
  t.raz();
  k = "c";
  n = 3;
  m = "2.50";
  t.ecrit();
  EXPECT_EQ(walk(), "a=1 b=2 c=3 ");

  ASSERT_EQ(t.lit(3, k, '=', "a"), 0);
  other().exec("UPDATE T SET M = '9.99' WHERE K = 'a'");
  n = 5;
  EXPECT_TRUE(errorOf([&] { t.ecrit(); }).starts_with(changed));
  EXPECT_EQ(one(other(), "SELECT N FROM T WHERE K = 'a'"), "1");
  ASSERT_EQ(t.lit(3, k, '=', "a"), 0);
  n = 5;
  t.ecrit();
  n = 6;
  t.ecrit();  // the row as this binding wrote it
  EXPECT_EQ(one(other(), "SELECT N FROM T WHERE K = 'a'"), "6");

  ASSERT_EQ(t.lit(3, k, '=', "b"), 0);
  other().exec("DELETE FROM T WHERE K = 'b'");
  other().exec("INSERT INTO T (K, N) VALUES ('b', 2)");
  EXPECT_TRUE(errorOf([&] { t.supprime(); }).starts_with(changed));
  ASSERT_EQ(t.lit(3, k, '=', "b"), 0);
  t.supprime();
  EXPECT_EQ(walk(), "a=6 c=3 ");
}

// Inside a unit, where each read is a round trip, a walk reads rows ahead and lit()
// keeps the rows it read; once the connection writes, or the binding stands elsewhere,
// they are read again: a walk gives what a walk a row at a time gives.
TEST_P(StorageTest, RowsReadAheadOrKeptAreReadAgainOnceTheUnitWrites) {
  std::string rows;
  for (int i = 10; i < 90; ++i) rows += std::string(rows.empty() ? "" : ", ") + "('c" + std::to_string(i) + "', 0)";
  db_->exec("INSERT INTO T (K, N) VALUES " + rows);
  Database& db = session().base();
  host::Table t(nullptr, "", "T", ""), u(nullptr, "", "T", "U");
  host::Champ k("K", &t), n("N", &t), uk("K", &u);
  db.begin(Database::Verrou::differe, Database::Sync::whenAsked);
  t.initRequete();
  t.ajouteFiltre(n, '-', "50");
  t.activeRequete();
  std::string seen;
  host::Table::Position third;
  for (int rc = t.suivant(3); rc == 0; rc = t.suivant(1)) {
    seen += k.chaine() + " ";
    if (k.chaine() == "c12") third = t.position();
    if (k.chaine() == "c14") {
      ASSERT_EQ(u.lit(3, uk, '=', "c15"), 0);
      u.supprime();
      db.exec("UPDATE T SET N = 99 WHERE K = 'c16'");
    }
    if (k.chaine() == "c20") db.prepare("INSERT INTO T (K, N) VALUES ('c205', 1)").step();
    if (k.chaine() == "c22") break;
  }
  EXPECT_EQ(seen, "a b c10 c11 c12 c13 c14 c17 c18 c19 c20 c205 c21 c22 ");
  t.replacer(third);
  ASSERT_EQ(t.suivant(1), 0);
  EXPECT_EQ(k.chaine(), "c13");
  ASSERT_EQ(t.lit(3, k, '=', "c30"), 0);
  EXPECT_EQ(t.suivant(1), 0);
  EXPECT_EQ(k.chaine(), "c31");

  ASSERT_EQ(t.lit(3, k, '=', "c40"), 0);
  EXPECT_EQ(n.entier(), 0);
  db.exec("UPDATE T SET N = 7 WHERE K = 'c40'");
  ASSERT_EQ(t.lit(3, k, '=', "c40"), 0);
  EXPECT_EQ(n.entier(), 7);
  EXPECT_NE(t.lit(3, k, '=', "zz"), 0);
  db.prepare("INSERT INTO T (K, N) VALUES ('zz', 3)").step();
  ASSERT_EQ(t.lit(3, k, '=', "zz"), 0);
  EXPECT_EQ(n.entier(), 3);
  db.rollback();
}

// A walk gives each row once, whole and in the request's order, however many rows
// share the first columns of that order, and as rows come and go under it. Each step
// seeks its row, in a dossier table as in a work table (the session's copy, with the
// model's indexes): past 2,000 rows of one key it costs what it costs past 200.
TEST_P(StorageTest, AWalkSeeksEachRowHoweverManyShareItsKey) {
  Database& db = session().base();
  for (std::string t : {"W", "W_M01"})
    db.creerTables(create(t, R"("ID" INTEGER PRIMARY KEY, "G" TEXT, "H" DATE)") + "CREATE INDEX " + t + "_GH ON " + t +
                   " (G, H); CREATE INDEX " + t + "_GID ON " + t + " (G, ID);");
  auto fill = [&](const std::string& t, int rows, int otherKey) {
    std::string values;
    for (int i = 1; i <= rows; ++i)
      values += (i > 1 ? ", (" : "(") + std::to_string(i) + (i % otherKey ? ", 'g', '2024-01-0" : ", 'f', '2024-01-0") +
                (i % 3 ? "1')" : "2')");
    db.exec("DELETE FROM " + t + "; INSERT INTO " + t + " (ID, G, H) VALUES " + values);
  };
  host::Table w(nullptr, "", "W", ""), work(nullptr, "", "W_M01", "");
  auto walk = [&](host::Table& t, const char* index, const char* field = nullptr, char op = 0, const char* value = "",
                  bool changing = false) {
    host::Champ filtered(field ? field : "ID", &t);
    t.initRequete();
    if (field) t.ajouteFiltre(filtered, op, value);
    t.choisitIndex(index);
    t.activeRequete();
    std::string seen;
    for (int rc = t.suivant(3); rc == 0; rc = t.suivant(1)) {
      seen += t.valeur("ID").stockage() + t.valeur("G").stockage() + t.valeur("H").stockage() + " ";
      // At row 31, one after it is removed, one of its key and one before it are added.
      if (changing && t.valeur("ID").entier() == 31)
        db.exec("DELETE FROM W WHERE ID = 34; "
                "INSERT INTO W (ID, G, H) VALUES (1000, 'g', '2024-01-01'), (1001, 'f', '2024-01-02')");
    }
    return seen;
  };
  auto rows = [&](const std::string& where, const std::string& order) {
    std::string out;
    Statement s = db.prepare("SELECT ID, G, H FROM W WHERE " + where + " ORDER BY " + order + ", ID");
    while (s.step()) out += s.text(0) + s.text(1) + s.text(2) + " ";
    return out;
  };
  fill("W", 60, 10);
  EXPECT_EQ(walk(w, "GH"), rows("1 = 1", "G, H"));
  EXPECT_EQ(walk(w, "GID"), rows("1 = 1", "G, ID"));
  EXPECT_EQ(walk(w, "GH", "G", '=', "g"), rows("G = 'g'", "G, H"));
  EXPECT_EQ(walk(w, "GID", "H", '+', "02/01/2024"), rows("H >= '2024-01-02'", "G, ID"));
  const std::string changed = walk(w, "GH", nullptr, 0, "", true);
  EXPECT_EQ(changed, rows("ID <> 1001", "G, H"));

  if (server()) return;  // the steps are SQLite's
  work.colonnes();       // the session's copy is made
  auto heaviestStep = [&](int count) {
    for (const char* t : {"W", "W_M01"}) fill(t, count, count + 1);
    host::PlanCheck check;
    for (host::Table* t : {&w, &work})
      for (const char* index : {"GH", "GID"}) walk(*t, index);
    long long most = 0;
    for (const auto& [sql, steps] : check.heaviestRuns()) most = std::max(most, sql.starts_with("SELECT") ? steps : 0);
    return most;
  };
  const long long few = heaviestStep(200), many = heaviestStep(2000);
  EXPECT_LT(many, 2 * few) << few << " pas de SQLite pour 200 lignes d'une clé, " << many << " pour 2 000";
}

// A private copy, which only its own connection writes, is read from its first row in
// a batch and kept from one unit to the next; each write of the connection, and a
// rollback that gives its rows back, is seen at the next read.
TEST_P(StorageTest, APrivateCopyIsReadAgainOnceItsConnectionWrites) {
  Database& db = session().base();
  host::Table t(nullptr, "", "MEM:T", "M");
  host::Champ k("K", &t), n("N", &t);
  auto add = [&](const char* key) {
    t.raz();
    t.affecter("K", host::Valeur::texte(key));
    t.ecrit();
  };
  auto walk = [&] {
    std::string seen;
    t.initRequete();
    t.activeRequete();
    for (int rc = t.suivant(3); rc == 0; rc = t.suivant(1)) seen += k.chaine() + n.chaine() + " ";
    return seen;
  };
  add("b"), add("d");
  EXPECT_EQ(walk(), "b0 d0 ");
  EXPECT_EQ(walk(), "b0 d0 ");
  add("a");
  EXPECT_EQ(walk(), "a0 b0 d0 ");
  ASSERT_EQ(t.suivant(3), 0);
  t.affecter("N", host::Valeur::entier(5));
  t.ecrit();
  EXPECT_EQ(walk(), "a5 b0 d0 ");
  db.begin(Database::Verrou::differe, Database::Sync::whenAsked);
  add("c");
  EXPECT_EQ(walk(), "a5 b0 c0 d0 ");
  db.rollback();
  EXPECT_EQ(walk(), "a5 b0 d0 ");
  ASSERT_EQ(t.suivant(3), 0);
  t.supprime();
  EXPECT_EQ(walk(), "b0 d0 ");
  t.vide();
  EXPECT_EQ(walk(), "");
}

// A reply drawn after an action reads the same rows many times over. While its reading
// is held, a server's rows read once are kept until this connection writes; a new hold
// reads them again. Read ahead in one request (a list's accounts), the row kept for each
// value is the one lit() reads: the first in the table's order, or none; the buffer
// stays where it was.
TEST_P(StorageTest, AHeldReadingKeepsWhatItReadOrReadAheadUntilTheConnectionWrites) {
  if (!server()) GTEST_SKIP() << "SQLite lit sans aller-retour : rien n'est gardé";
  db_->exec("INSERT INTO T (K, N) VALUES ('d', 5), ('c', 5), ('e', 6)");
  Database& db = session().base();
  host::Table t(nullptr, "", "T", "");
  host::Champ k("K", &t), n("N", &t);
  auto read = [&] { return t.lit(3, k, '=', "a") == 0 ? n.entier() : -1; };
  auto heldReads = [&](const std::function<void()>& between) {
    Database::LectureTenue held(db);
    long long first = read();
    other().exec("UPDATE T SET N = N + 1 WHERE K = 'a'");
    between();
    return std::pair(first, read());
  };
  EXPECT_EQ(heldReads([] {}), std::pair(1LL, 1LL));
  EXPECT_EQ(heldReads([&] { db.exec("UPDATE T SET N = 0 WHERE K = 'b'"); }), std::pair(2LL, 3LL));
  EXPECT_EQ(read(), 3);

  Database::LectureTenue held(db);
  ASSERT_EQ(t.lit(3, k, '=', "a"), 0);
  using host::Valeur;
  t.prelit(n, {Valeur::entier(6), Valeur::entier(5), Valeur::entier(7), Valeur::entier(5), Valeur::entier(0)});
  EXPECT_EQ(k.chaine() + n.chaine(), "a3");
  other().exec("UPDATE T SET N = 7 WHERE K <> 'a'");  // kept: not read again
  std::string seen;
  for (int v : {5, 6, 7, 0}) seen += (t.lit(3, n, '=', Valeur::entier(v)) == 0 ? k.chaine() : "-") + " ";
  EXPECT_EQ(seen, "c e - b ");
}

// The rows whose date is no date are few, which a server cannot guess: asked for them
// again and again, it plans with the values each time, and keeps to their index.
TEST_P(StorageTest, RowsWhoseDateIsNoDateAreSoughtWithTheValuesAsked) {
  if (!server()) GTEST_SKIP() << "SQLite planifie une fois pour toutes";
  db_->exec("INSERT INTO T (K, N, D) SELECT lpad(i::text, 5, '0'), i % 3, '2024-03-01' FROM generate_series(1, 3000) i;"
            "UPDATE T SET D = '2024-3-1' WHERE K = '00007';"
            "CREATE INDEX T_NO_DATE ON T (N, K) WHERE date(D, '+0 days') IS DISTINCT FROM D; ANALYZE T");
  session();
  host::Table t(nullptr, "", "T", "");
  host::Champ n("N", &t), d("D", &t);
  t.initRequete();
  t.ajouteFiltre(n, '=', "1");
  t.activeRequete();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(t.unreadableDates(d, 5).count, 1);
  EXPECT_EQ(one(session().base(), "SELECT count(*) FROM pg_prepared_statements WHERE generic_plans > 0 AND "
                                "statement LIKE '%IS DISTINCT FROM%' AND statement NOT LIKE '%pg_prepared%'"),
            "0");
}

// A server guesses a test of a function's result rarely true: written as one most rows
// meet, it leaves the server walking the index in the order asked.
TEST_P(StorageTest, OnAServerAConditionMostRowsMeetKeepsTheIndexOrder) {
  if (!server()) GTEST_SKIP() << "SQLite ne devine pas ainsi";
  db_->exec("INSERT INTO T (K) SELECT lpad(i::text, 5, '0') FROM generate_series(1, 3000) i; ANALYZE T");
  std::string plan;
  Statement explained = db_->prepare("EXPLAIN SELECT K FROM T WHERE K >= '00001' AND " +
                                     host::mostRowsMeet("length(K) = 5 AND rtrim(K, '0123456789') = ''") +
                                     " ORDER BY T.K LIMIT 32");
  while (explained.step()) plan += explained.text(0) + "\n";
  EXPECT_EQ(plan.find("Sort"), std::string::npos) << plan;
  // Nor does it compile a plan it guesses costly: a read of no row would wait for it.
  EXPECT_EQ(one(*db_, "SHOW jit"), "off");
  // Nor share a read among processes, which a dossier's date() made before could not
  // run in.
  db_->exec("ALTER FUNCTION date(text, text) PARALLEL SAFE; SET parallel_setup_cost = 0; "
            "SET parallel_tuple_cost = 0; SET min_parallel_table_scan_size = 0");
  EXPECT_EQ(one(*db_, "SELECT count(*) FROM T WHERE date(K, '+0 days') IS NULL"), "3002");
}

// Two units that each read what the other writes cannot both stand: the second to
// write plays its action again, on what the other kept. Writers take turns, readers
// never wait: while a unit that wrote runs, no other begins to write, and any reads.
TEST_P(StorageTest, AnActionThatReadWhatAnotherWroteMeanwhileIsPlayedAgain) {
  db_->exec("INSERT INTO T (K, N) VALUES ('x', 0), ('y', 0)");
  int attempts = 0;
  EXPECT_TRUE(session().action([&] {
    Database& db = session().base();
    ++attempts;
    std::string x = one(db, "SELECT N FROM T WHERE K = 'x'");
    if (attempts == 1) {
      other().begin(Database::Verrou::differe, Database::Sync::whenAsked);
      one(other(), "SELECT N FROM T WHERE K = 'y'");
      other().exec("UPDATE T SET N = 10 WHERE K = 'x'");
      other().commit();
    }
    db.exec("UPDATE T SET N = " + x + " + 1 WHERE K = 'y'");
    EXPECT_FALSE(other().essayer());
    EXPECT_EQ(one(other(), "SELECT N FROM T WHERE K = 'y'"), "0");
  }));
  EXPECT_EQ(attempts, 2);
  EXPECT_EQ(one(other(), "SELECT N FROM T WHERE K = 'y'"), "11");
  // A unit begun reading takes its turn to write at its first write.
  Database& db = session().base();
  db.begin(Database::Verrou::differe, Database::Sync::whenAsked);
  EXPECT_EQ(one(db, "SELECT N FROM T WHERE K = 'y'"), "11");
  ASSERT_TRUE(other().essayer());
  other().rollback();
  db.prepare("UPDATE T SET N = 12 WHERE K = 'y'").step();
  EXPECT_FALSE(other().essayer());
  db.rollback();
  ASSERT_TRUE(other().essayer());
  other().rollback();
  if (!server()) return;
  // On a server, a unit begun reading whose first write would wait for another's
  // starts again at once: it could not see what the other is writing.
  ASSERT_TRUE(other().essayer());
  db.begin(Database::Verrou::differe, Database::Sync::whenAsked);
  EXPECT_EQ(one(db, "SELECT N FROM T WHERE K = 'y'"), "11");
  EXPECT_THROW(db.exec("UPDATE T SET N = 13 WHERE K = 'y'"), host::UniteARecommencer);
  db.rollback();
  other().rollback();
}

// Naming a dossier on a server: each way it can be wrong is said.
TEST(PostgresDossierTest, EachWayANameCanBeWrongIsSaid) {
  MIRVAE_POSTGRES_OR_SKIP(url);
  const std::string base = url->substr(0, url->find("&schema="));
  auto opening = [](const std::string& name) {
    const std::string said = errorOf([&] { Database::ouvrir(name); });
    return said.empty() ? "ouvert" : said;
  };
  Database::creer(base + "&schema=vide")->exec("SELECT 1");  // its schema made at its first request
  auto old = Database::creer(base + "&schema=ancien");
  old->exec("CREATE TABLE DOSSIER_INFO (CLE TEXT PRIMARY KEY, VALEUR TEXT)");
  old->exec("INSERT INTO DOSSIER_INFO VALUES ('schema_version', '99')");
  // What opening the base address with `params` says, "@" standing for the name.
  const std::string x64(64, 'x'), reserved = " est réservé au serveur PostgreSQL ; choisissez un autre nom";
  const std::pair<std::string, std::string> cases[] = {
      {"", "le dossier « @ » ne peut être ouvert : son adresse ne nomme pas de schéma (…?schema=NOM)"},
      {"&schema=a1&schema=a2",
       "le dossier « @ » ne peut être ouvert : son adresse donne deux fois le paramètre « schema »"},
      {"&schema=" + x64, "le dossier « @ » ne peut être ouvert : le nom de schéma « " + x64 +
                             " » a 64 octets, le serveur n'en garde que 63 ; choisissez un nom plus court"},
      {"&schema=pg_catalog", "le dossier « @ » ne peut être ouvert : le schéma « pg_catalog »" + reserved},
      {"&schema=information_schema",
       "le dossier « @ » ne peut être ouvert : le schéma « information_schema »" + reserved},
      {"&schema=absent", "dossier « @ » introuvable : le serveur n'a pas de schéma « absent »"},
      {"&schema=vide", "« @ » n'est pas un dossier"},
      {"&schema=ancien", "le dossier « @ » est de la version 99 du schéma ; ce programme lit la version " +
                             std::string(Database::kSchemaVersion)},
  };
  for (auto [params, said] : cases) EXPECT_EQ(opening(base + params), said.replace(said.find('@'), 1, base + params));
  const std::string away = "postgresql://postgres:secret@/tests?host=/nowhere&schema=a";
  EXPECT_TRUE(opening(away).starts_with("le dossier « postgresql://postgres@/tests?host=/nowhere&schema=a » ne peut "
                                        "être ouvert : le serveur PostgreSQL est injoignable"))
      << opening(away);
  old->exec("UPDATE DOSSIER_INFO SET VALEUR = '" + std::string(Database::kSchemaVersion) + "'");
  EXPECT_EQ(opening(base + "&schema=ancien"), "ouvert");
}

}  // namespace

// What a unit kept and told the user so has reached the server's log on its disk when
// the unit returns: the server killed just after, then started again, still holds it.
// Its log writer waits ten seconds, so that only the commit's own wait writes it.
TEST(PostgresCrashTest, AKeptUnitSurvivesTheServersCrash) {
  testing_support::OwnCluster cluster("-c wal_writer_delay=10s");
  std::string why;
  auto url = cluster.dossier(&why);
  if (!url) GTEST_SKIP() << why;
  {
    auto db = Database::creer(*url);
    db->exec("CREATE TABLE T (K TEXT PRIMARY KEY)");
    db->begin(Database::Verrou::immediat, Database::Sync::forced);
    db->exec("INSERT INTO T (K) VALUES ('gardé')");
    db->commit();
    cluster.crash();
  }
  auto db = Database::creer(*url);
  Statement kept = db->prepare("SELECT K FROM T");
  ASSERT_TRUE(kept.step());
  EXPECT_EQ(kept.text(0), "gardé");
}
