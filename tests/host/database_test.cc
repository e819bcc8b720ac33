// Opening a dossier: each failure says what happened, whatever the file, the disk or
// another process does. And a statement, however left, holds nothing open.
#include "host/database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "host/account_totals.h"
#include "host/error.h"
#include "dossier/dossier.h"
#include "tests/support/fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

using host::Database;
using host::HostError;

// What opening `path` says: the message of its HostError, or "ouvert".
std::string opening(const std::string& path) {
  const std::string said = testing_support::errorOf([&] { Database::ouvrir(path); });
  return said.empty() ? "ouvert" : said;
}

// Runs `body` in a child process, which may change its user or its mounts without
// touching the tests', and returns the text it gave ("" when it died).
std::string inChild(const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = e.what();
    }
    [[maybe_unused]] auto written = ::write(channel[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

class OpeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dossier_ = testing_support::cheminTemporaire("mirvae-ouvrir");
    dossier::creerDossier(dossier_, false, testing_support::jourDeTest());
  }
  void TearDown() override {
    for (const auto& path : {dossier_, other_})
      for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove_all(path + suffix);
  }
  std::string dossier_, other_ = testing_support::cheminTemporaire("mirvae-autre");
};

TEST_F(OpeningTest, AFileThatIsNotADossierOfThisVersionIsNamedSo) {
  const std::string notOne = "« " + other_ + " » n'est pas un dossier";
  struct Case { const char* name; std::function<void(const std::string&)> make; std::string said; } cases[] = {
      {"missing", [](const std::string&) {}, "dossier « " + other_ + " » introuvable"},
      {"text", [](const std::string& p) { std::ofstream(p) << "mes notes\n"; }, notOne},
      {"empty", [](const std::string& p) { std::ofstream{p}; }, notOne},
      {"directory", [](const std::string& p) { std::filesystem::create_directory(p); }, notOne},
      {"another database", [](const std::string& p) { Database::creer(p)->exec("CREATE TABLE NOTES (TEXTE TEXT)"); },
       notOne},
      {"another version",
       [this](const std::string& p) {
         std::filesystem::copy_file(dossier_, p);
         Database::creer(p)->exec("UPDATE DOSSIER_INFO SET VALEUR = '17' WHERE CLE = 'schema_version'");
       },
       "le dossier « " + other_ + " » est de la version 17 du schéma ; ce programme lit la version 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(other_);
    c.make(other_);
    EXPECT_EQ(opening(other_), c.said);
  }
  EXPECT_EQ(opening(dossier_), "ouvert");
}

// A dossier made by the program before a schema change is brought up to date when it
// is opened: it keeps its operations, and has the columns and indexes of a new one; a
// client invoice keeps what its card and the company's options say then.
TEST_F(OpeningTest, ADossierOfAnEarlierSchemaIsBroughtUpToDate) {
  Database::creer(dossier_)->exec(
      "INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NPIEC) VALUES ('00000001', 'FC', '2024-03-01', 'VT10'), "
      "('00000002', 'FC', '2024-03-01', 'VT2'), ('00000003', 'FC', '2024-03-01', '[PIECE]'), "
      "('00000004', 'OD', '2023-12-31', ''); INSERT INTO PARAM (PNUME, PDDEX) VALUES (1, '2024-01-01'); "
      "INSERT INTO PIECE (NPIES, IMPUT) VALUES ('P1', 'O'); UPDATE MIRVAE SET NPIES = 'P1' WHERE IDENT = '00000001'; "
      "INSERT INTO MOUVE (UNIQ, NUMCP, DTOPE, MTDEB, INDX2) VALUES (1, '512100', '2024-03-01', '0.10', "
      "'512100|2024-03-01'); INSERT INTO ACCOUNT_TOTALS (NUMCP, PERIOD, MTDEB, MTCRE) VALUES "
      "('512100', '2024-03', '0.10', '0.00'); "
      // Two filed returns, the first settled by P3; P4 and P6 entered after each.
      "INSERT INTO PIECE (NPIES, DTOPE, DTCRE) VALUES ('P3', '2024-01-31', ''), ('P4', '2024-01-15', ''), ('P5', "
      "'2024-02-10', '2024-03-05'), ('P6', '2024-02-11', '2024-03-06'); INSERT INTO VAT_RETURN (PERIOD_START, "
      "PERIOD_END, FILED_AT, NPIES) VALUES ('2024-01-01', '2024-01-31', '', 'P3'), ('2024-02-01', '2024-02-29', "
      "'2024-03-05T10:00Z', ''); INSERT INTO VAT_RETURN_PIECE VALUES ('P3', '2024-01-01'), ('P5', '2024-02-01'); "
      "INSERT INTO COMPT (NUMCP, LIBCP, ADRE1, CPOCP, VILCP) VALUES ('411001', 'Épicerie Dupré', '3 rue Neuve', "
      "'13008', 'Marseille'); UPDATE MIRVAE SET NUMCP = '411001' WHERE IDENT = '00000002'; INSERT INTO DOSSIER_INFO "
      "VALUES ('company_name', 'Négoce Albert'); INSERT INTO INVOICE_PARTIES (IDENT, COMPANY_NAME, LIBCP, ADRE1, "
      "CPOCP, VILCP) VALUES ('00000002', 'Négoce Albert', 'Épicerie Dupré', '3 rue Neuve', '13008', 'Marseille')");
  // What each version lacked of the next, undone on a copy of a new dossier.
  const std::string before16 = "DROP TABLE INVOICE_PARTIES; ";
  const std::string before15 = before16 + "DROP TABLE VAT_REMOVED_MOVE; ";
  const std::string before14 = before15 + "DROP TABLE VAT_RETURN_PIECE; ";
  const std::string before13 = before14 + "DROP TABLE SIGNIN_FAILURE; DROP TABLE SIGNIN; DROP TABLE SCREEN_SESSION; ";
  const std::string before12 = before13 + "DROP TABLE POINTED_DAY_TOTALS; ";
  const std::string before11 = before12 +
      "ALTER TABLE COMPT DROP COLUMN IBAN; ALTER TABLE BANK_LINE DROP COLUMN ORIGINAL_AMOUNT; "
      "ALTER TABLE BANK_LINE DROP COLUMN ORIGINAL_CURRENCY; DROP TABLE ACCOUNT_DAY_TOTALS; DROP INDEX COMPT_BANKS; "
      "DROP INDEX COMPT_CASH; ";
  const std::string before10 = before11 +
      "DROP INDEX PIECE_NVALI; DROP INDEX PIECE_IMPUT; DROP INDEX PIECE_DTOPE; DROP INDEX ECHEA_UNIQR; ALTER TABLE PIECE DROP COLUMN DTVAL; "
      "ALTER TABLE PIECE DROP COLUMN NVALI; DROP TABLE VALIDATION; DROP TABLE VAT_RETURN; DROP TABLE EXERCISE; "
      "DROP TABLE BANK_STATEMENT; DROP TABLE BANK_LINE; DROP TABLE BANK_RULE; ";
  const std::string before9 = before10 +
      "DROP INDEX MIRVAE_SUPPLIER_INVOICE; ALTER TABLE MIRVAE DROP COLUMN SUPPLIER_INVOICE; "
      "ALTER TABLE MIRVAE DROP COLUMN CORRECTED_INVOICE; "
      "ALTER TABLE COMPT DROP COLUMN COUNTRY; DROP TABLE RECEIVED_INVOICE; ";
  const std::string before8 = before9 +
      "DROP INDEX MOUVE_NPIES; DROP INDEX ECHEA_NPIES; DROP INDEX MOUVE_RELET; DROP INDEX ECHEA_RELET; "
      "DROP INDEX MIRVAE_POSTED; DROP INDEX MIRVAE_ACCOUNT_POSTED; "
      "DROP INDEX MIRVAE_ACCOUNT_DIRECTION; DROP INDEX MIRVAE_ACCOUNT_DIRECTION_POSTED; DROP TRIGGER MIRVAE_POSTED; "
      "DROP TRIGGER MIRVAE_POSTED_NEW; DROP TRIGGER PIECE_POSTED_NEW; DROP TRIGGER PIECE_POSTED_CHANGED; "
      "DROP TRIGGER PIECE_POSTED_GONE; DROP TRIGGER PARAM_POSTED; DROP TRIGGER PARAM_POSTED_NEW; "
      "ALTER TABLE MIRVAE DROP COLUMN POSTED; DROP TABLE sqlite_stat1; DROP TABLE ACCOUNT_TOTALS; ";
  const std::string before7 = before8 + "DROP TABLE USERS; DROP TABLE AUDIT; DELETE FROM DOSSIER_INFO WHERE CLE = 'dossier_id'; ";
  const std::string before6 = before7 + "DROP TABLE NUMPI_HELD; DROP TABLE NUMPI_CANCELLED; ";
  const std::string before5 = before6 +
      "ALTER TABLE COMPT DROP COLUMN SIREN; ALTER TABLE COMPT DROP COLUMN VAT_NUMBER; "
      "ALTER TABLE COMPT DROP COLUMN CHARGE_ACCOUNT; ";
  const std::string before4 = before5 + "DROP INDEX PIECE_NUMJL; ";
  const std::string before3 = before4 +
      "DROP INDEX MIRVAE_INDX1; DROP INDEX MIRVAE_COMPTE; DROP INDEX MIRVAE_PIECE; DROP INDEX MIRVAE_UNREADABLE_DTOPE; "
      "ALTER TABLE MIRVAE DROP COLUMN NPIEC_TRI; CREATE INDEX MIRVAE_INDX1 ON MIRVAE (TYPE, DTOPE, NPIEC, IDENT); ";
  const std::pair<const char*, std::string> versions[] = {
      {"15", before16}, {"14", before15}, {"13", before14}, {"12", before13}, {"11", before12}, {"10", before11}, {"9", before10},
      {"8", before9},   {"7", before8},   {"6", before7},   {"5", before6},   {"4", before5},   {"3", before4},
      {"2", before3 + "CREATE INDEX MIRVAE_COMPTE ON MIRVAE (TYPE, NUMCP, DTOPE, NPIEC, IDENT); "
                      "CREATE INDEX MIRVAE_PIECE ON MIRVAE (TYPE, NPIEC, DTOPE, IDENT); "},
      {"1", before3 + "ALTER TABLE MOUVE DROP COLUMN DTLET; ALTER TABLE ECHEA DROP COLUMN RELET; "},
  };
  const char* queries[] = {
      "SELECT VALEUR FROM DOSSIER_INFO WHERE CLE = 'schema_version'",
      "SELECT group_concat(name, ' ') FROM (SELECT t.name || '.' || c.name || c.hidden AS name FROM sqlite_schema t, "
      "pragma_table_xinfo(t.name) c WHERE t.type = 'table' ORDER BY t.name, c.name)",
      "SELECT group_concat(name, ' ') FROM (SELECT t.name || '.' || c.name AS name FROM sqlite_schema t, "
      "pragma_index_info(t.name) c WHERE t.type = 'index' ORDER BY t.name, c.seqno)",
      "SELECT group_concat(NPIEC_TRI, ' ') FROM (SELECT NPIEC_TRI FROM MIRVAE ORDER BY IDENT)",
      "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_schema WHERE type = 'trigger' ORDER BY name)",
      "SELECT group_concat(POSTED, ' ') FROM (SELECT POSTED FROM MIRVAE ORDER BY IDENT)",
      "SELECT group_concat(NPIEC, ' ') FROM (SELECT NPIEC FROM MIRVAE INDEXED BY MIRVAE_INDX1 WHERE TYPE = 'FC' "
      "ORDER BY DTOPE, NPIEC_TRI)",
      "SELECT group_concat(IDENT || COMPANY_NAME || LIBCP || ADRE1 || CPOCP || VILCP || COUNTRY, ' ') FROM "
      "INVOICE_PARTIES",
      "SELECT group_concat(NPIES || PERIOD_START, ' ') FROM (SELECT * FROM VAT_RETURN_PIECE ORDER BY NPIES)",
  };
  auto answers = [&](Database& db) {
    std::vector<std::string> out;
    for (const char* query : queries) {
      host::Statement s = db.prepare(query);
      out.push_back(s.step() ? s.text(0) : "");
    }
    return out;
  };
  const std::vector<std::string> fresh = answers(*dossier::ouvrirDossier(dossier_));
  EXPECT_EQ(fresh[6], "VT2 VT10 [PIECE]");
  EXPECT_EQ(fresh[5], "O N N O");  // a validated piece; none, in the exercise; none, before it
  for (const auto& [version, undo] : versions) {
    SCOPED_TRACE(version);
    std::filesystem::remove_all(other_);
    std::filesystem::copy_file(dossier_, other_);
    Database::creer(other_)->exec(undo + "UPDATE DOSSIER_INFO SET VALEUR = '" + version +
                                  "' WHERE CLE = 'schema_version'");
    EXPECT_EQ(opening(other_), "le dossier « " + other_ + " » est de la version " + version +
                                   " du schéma ; ce programme lit la version 16");
    auto upgraded = dossier::ouvrirDossier(other_);
    std::vector<std::string> seen = answers(*upgraded);
    if (std::stoi(version) < 10) seen.back() = fresh.back();  // no returns then
    EXPECT_EQ(seen, fresh);
    // Filled from the movements there by the steps that made them (the test's rows have
    // no day totals, which a dossier of version 12 or later would hold already).
    if (std::stoi(version) < 12) {
      EXPECT_EQ(host::accountTotalsDifference(*upgraded), std::nullopt);
    }
  }
}

// A server's dossier takes the steps made of tables alone (a client invoice keeping its
// card's name); one from before a step that is not (13 to 14) is refused naming its
// version, as before.
TEST(ServerUpgradeTest, ADossierOnAServerTakesTheStepsMadeOfTablesAlone) {
  MIRVAE_POSTGRES_OR_SKIP(url);
  dossier::creerDossier(*url, false, testing_support::jourDeTest());
  Database::ouvrir(*url)->exec(
      "INSERT INTO COMPT (NUMCP, LIBCP) VALUES ('411001', 'Épicerie Dupré'); INSERT INTO MIRVAE (IDENT, TYPE, NUMCP) "
      "VALUES ('00000001', 'FC', '411001'); DROP TABLE VAT_REMOVED_MOVE; DROP TABLE INVOICE_PARTIES; "
      "UPDATE DOSSIER_INFO SET VALEUR = '14' WHERE CLE = 'schema_version'");
  auto upgraded = dossier::ouvrirDossier(*url);
  host::Statement kept = upgraded->prepare("SELECT IDENT || ' ' || LIBCP FROM INVOICE_PARTIES");
  EXPECT_EQ(kept.step() ? kept.text(0) : "", "00000001 Épicerie Dupré");
  upgraded->exec(
      "SELECT count(*) FROM VAT_REMOVED_MOVE; UPDATE DOSSIER_INFO SET VALEUR = '13' WHERE CLE = 'schema_version'");
  EXPECT_NE(testing_support::errorOf([&] { dossier::ouvrirDossier(*url); }).find("est de la version 13 du schéma"),
            std::string::npos);
}

// A list is read on by one row a step, the same request bound again each time: a
// plan tied to the values first bound would be compiled again at every step.
TEST_F(OpeningTest, ARequestBoundAgainIsNotCompiledAgain) {
  auto db = dossier::ouvrirDossier(dossier_);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db->brut(), "SELECT IDENT FROM MIRVAE WHERE TYPE = ? AND NUMCP = ?", -1, &stmt, nullptr),
            SQLITE_OK);
  for (const char* type : {"FF", "FC", "FF"}) {
    sqlite3_bind_text(stmt, 1, type, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "401000", -1, SQLITE_STATIC);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
    }
    sqlite3_reset(stmt);
  }
  EXPECT_EQ(sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0), 0);
  sqlite3_finalize(stmt);
}

// Waits the ten seconds a unit of work waits for another process.
TEST_F(OpeningTest, ADossierLockedByAnotherProcessIsSaidToBeLocked) {
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(dossier_.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_EQ(opening(dossier_), "le dossier « " + dossier_ +
                                   " » ne peut être ouvert : il est verrouillé par un autre programme, qui ne l'a "
                                   "pas libéré en 10 secondes");
  sqlite3_close(holder);
  EXPECT_EQ(opening(dossier_), "ouvert");
}

TEST_F(OpeningTest, ADossierThatCannotBeWrittenIsSaidToBeReadOnly) {
  std::filesystem::permissions(dossier_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                             std::filesystem::perms::others_read);
  std::string said = inChild([&] {
    // The superuser writes whatever the rights say: the child becomes nobody.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("setuid");
    return opening(dossier_);
  });
  EXPECT_EQ(said, "le dossier « " + dossier_ + " » ne peut être ouvert : vous n'avez pas le droit d'écrire dans ce "
                  "fichier, qui appartient à « " + ::getpwuid(::getuid())->pw_name + " » ; même les commandes qui ne font "
                  "que lire un dossier ont besoin d'y écrire : demandez ce droit à son propriétaire, ou copiez le fichier "
                  "(cp) dans un répertoire à vous, quand aucun journal « " + dossier_ + "-wal » n'est à côté de lui, et "
                  "ouvrez la copie");
}

// A log left beside the file is read back when the dossier comes out of it whole (the
// log of a program killed as it wrote); one that would damage it (a copy put back by
// hand under the log of another state) is refused, and nothing is written to the file.
TEST_F(OpeningTest, ALogLeftBesideTheFileIsReadBackOnlyWhenTheDossierComesOutWhole) {
  // Writes a hundred rows into `path` (into `table`, made first unless the dossier's),
  // as a program killed once they are committed (`killed`: their log stays beside the
  // file) or as one that ends (copied into it).
  auto write = [](const std::string& path, const std::string& table, bool killed) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, killed ? 1 : 0, nullptr);
    const std::string sql = "CREATE TABLE IF NOT EXISTS " + table + " (CLE, VALEUR); WITH RECURSIVE n(i) AS (SELECT 1 "
                            "UNION ALL SELECT i + 1 FROM n WHERE i < 100) INSERT INTO " + table +
                            " (CLE, VALEUR) SELECT 'essai' || i, printf('%.500c', 'x') FROM n";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  };
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto tried = [](const std::string& path) {  // the rows the log held, read in the dossier
    auto db = Database::ouvrir(path);
    host::Statement count = db->prepare("SELECT count(*) FROM DOSSIER_INFO WHERE CLE LIKE 'essai%'");
    return count.step() ? count.integer(0) : -1;
  };
  // Another state of the books, its pages laid out otherwise: the copy put back.
  std::filesystem::copy_file(dossier_, other_);
  write(other_, "NOTES", false);
  const std::string copy = bytes(other_);
  write(dossier_, "DOSSIER_INFO", true);
  std::filesystem::copy_file(other_, dossier_, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(opening(dossier_), "le dossier « " + dossier_ + " » ne peut être ouvert : le journal « " + dossier_ +
                                   "-wal » laissé à côté de lui l'endommagerait, ce n'est sans doute pas le sien (un "
                                   "fichier remis en place à la main sans son propre journal ?) ; rien n'y a été écrit : "
                                   "mettez ce journal de côté (ne le supprimez pas) et ouvrez de nouveau le dossier, ou "
                                   "reprenez une copie faite par mirvae copier");
  EXPECT_TRUE(bytes(dossier_) == copy);
  std::filesystem::rename(dossier_ + "-wal", other_ + "-journal");  // set aside
  EXPECT_EQ(tried(dossier_), 0);

  write(dossier_, "DOSSIER_INFO", true);
  EXPECT_EQ(tried(dossier_), 100);
  EXPECT_FALSE(std::filesystem::exists(dossier_ + "-wal"));
}

// A full disk and a read-only file system, for real: a small file system of the
// child's own, mounted where only the child sees it.
TEST_F(OpeningTest, AFullDiskAndAReadOnlyFileSystemAreSaidSo) {
  std::filesystem::create_directory(other_);
  std::string said = inChild([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", other_.c_str(), "tmpfs", 0, "size=1m") != 0)
      return std::string("skip");
    std::string copy = other_ + "/dossier.db";
    std::filesystem::copy_file(dossier_, copy);
    {
      std::ofstream fill(other_ + "/fill", std::ios::binary);
      std::string block(4096, '\0');
      while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) && fill.flush()) {
      }
    }
    std::string out = opening(copy) + "\n" + testing_support::errorOf([&] {
      dossier::creerDossier(other_ + "/nouveau.db", false, testing_support::jourDeTest());
    });
    if (::mount("tmpfs", other_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) return out + "\nremount";
    return out + "\n" + opening(copy);
  });
  if (said == "skip") GTEST_SKIP() << "no mount namespace of our own here";
  EXPECT_EQ(said, "le dossier « " + other_ + "/dossier.db » ne peut être ouvert : le disque est plein\n" +
                      "le dossier « " + other_ + "/nouveau.db » ne peut être créé : base de données : le disque est plein\n" +
                      "le dossier « " + other_ + "/dossier.db » ne peut être ouvert : le fichier est sur un support "
                      "en lecture seule ; même les commandes qui ne font que lire un dossier ont besoin d'y écrire : "
                      "copiez-le (cp) sur un disque où vous pouvez écrire, et ouvrez la copie");
}

using StatementTest = OpeningTest;

// A statement is given back reset on every way out of its scope: a read left by an
// exception keeps no snapshot of the dossier, which would stop another process's
// writes from being copied from the log into the file. (Nested reads: the storage test.)
TEST_F(StatementTest, AReadLeftByAnExceptionKeepsNoSnapshot) {
  auto reader = Database::ouvrir(dossier_), writer = Database::ouvrir(dossier_);
  const std::string tables = "SELECT name FROM sqlite_schema ORDER BY name";
  try {
    host::Statement s = reader->prepare(tables);
    ASSERT_TRUE(s.step());
    throw HostError("échec voulu");
  } catch (const HostError&) {
  }
  writer->exec("INSERT INTO DOSSIER_INFO (CLE, VALEUR) VALUES ('essai', '1')");
  int logged = 0, copied = 0;
  ASSERT_EQ(sqlite3_wal_checkpoint_v2(writer->brut(), "main", SQLITE_CHECKPOINT_PASSIVE, &logged, &copied), SQLITE_OK);
  EXPECT_GT(logged, 0);
  EXPECT_EQ(copied, logged);
}

}  // namespace
