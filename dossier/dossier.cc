#include "dossier/dossier.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>

#include "host/account_totals.h"
#include "host/error.h"
#include "host/invoice_parties.h"
#include "host/output_guard.h"
#include "host/random.h"
#include "host/text.h"
#include "host/value.h"

extern const char* const dictionary_sql;
extern const char* const sqlite_sql;
extern const char* const postgresql_sql;
extern const char* const labels_sql;
extern const char* const demo_sql;

namespace dossier {

using namespace std::chrono;

namespace {

// A file a dossier is made in before it takes its name; removed with its SQLite
// companions when the making ends, whichever way.
class BuildingFile {
 public:
  explicit BuildingFile(const std::string& target) : path_(target + ".XXXXXX") {
    int fd = ::mkstemp(path_.data());
    if (fd < 0)
      throw host::HostError("le dossier « " + target + " » ne peut être créé : " + host::systemReason(errno));
    // Made private by mkstemp; a dossier is opened by every user the umask lets in.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    ::close(fd);
  }
  ~BuildingFile() {
    std::error_code ignored;
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix, ignored);
  }
  BuildingFile(const BuildingFile&) = delete;
  BuildingFile& operator=(const BuildingFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

void creerDossier(const std::string& path, bool demo, year_month_day today) {
  if (!demo) return creerDossier(path, std::string_view());
  // The demo's exercise is the calendar year that holds the day it is made.
  std::string sql = demo_sql;
  year_month_day first{today.year(), January, day(1)};
  year_month_day last{today.year(), December, day(31)};
  host::text::replaceAll(sql, "{{PDDEX}}", host::jourIso(first));
  host::text::replaceAll(sql, "{{PDFEX}}", host::jourIso(last));
  host::text::replaceAll(sql, "{{PDTCL}}", host::jourIso(last));
  creerDossier(path, sql);
}

const char* const kDossierSurServeur =
    "un dossier sur un serveur PostgreSQL (postgresql://…) ne se génère pas : donnez le fichier d'un dossier SQLite";

namespace {

const char* engineSql(host::Database& db) {
  return host::Database::surServeur(db.chemin()) ? postgresql_sql : sqlite_sql;
}

// Fills a new dossier inside the unit that makes it: the dictionary with its engine's
// own share, the labels, the reference data, and the identifier drawn for it.
void fill(host::Database& db, std::string_view referenceSql) {
  db.creerTables(dictionary_sql);
  db.exec(engineSql(db));
  db.exec(labels_sql);
  if (!referenceSql.empty()) db.exec(referenceSql);
  db.prepare("INSERT INTO \"DOSSIER_INFO\" (\"CLE\", \"VALEUR\") VALUES ('dossier_id', ?)")
      .bind(1, host::randomHex(16))
      .step();
}

using Work = std::function<void(host::Database&)>;

// On a server the dossier is its schema, made in one transaction: a failure leaves no
// table behind, and a schema that already holds a dossier is left alone.
void createOnServer(const std::string& url, const Work& filling, const Work& check) {
  auto db = host::Database::creer(url);
  try {
    host::Transaction unit(*db);
    if (db->existe("DOSSIER_INFO")) throw host::HostError("son schéma tient déjà un dossier");
    filling(*db);
    // The server plans each request from what it knows of the tables' rows: a dossier
    // made full (a copy) is measured now, not whenever the server gets round to it.
    std::string tables;
    for (const std::string& table : db->tablesDuDossier()) tables += (tables.empty() ? "" : ", ") + host::quoteIdent(table);
    db->exec("ANALYZE " + tables);
    if (check) check(*db);
    unit.commit();
  } catch (const host::HostError& error) {
    throw host::HostError("le dossier « " + host::Database::nomAffiche(url) + " » ne peut être créé : " +
                          error.what());
  }
}

// Makes the dossier `path` by `filling` in one unit; `check` reads it whole before it
// takes its name. A failure of either leaves nothing at `path`.
void make(const std::string& path, const Work& filling, const Work& check = {}) {
  if (host::Database::surServeur(path)) return createOnServer(path, filling, check);
  if (std::filesystem::exists(path)) throw host::HostError("le fichier « " + path + " » existe déjà");
  host::refuseOutputOverDossier(path);  // the journal of another: its next opening would read the new one as its own
  // The dossier is made in a file of its own beside the target and takes the target's
  // name only once whole: a process killed half-way leaves nothing under that name,
  // and the next creation there is not in its way.
  BuildingFile building(path);
  try {
    auto db = host::Database::creer(building.path());
    db->exec("BEGIN");
    filling(*db);
    db->exec("COMMIT");
    db->exec("PRAGMA journal_mode = WAL");
    if (check) check(*db);
  } catch (const host::HostError& error) {
    throw host::HostError("le dossier « " + path + " » ne peut être créé : " + error.what());
  }
  host::refuseOutputOverDossier(path);  // a dossier may have come beside it meanwhile
  // A link, unlike a rename, never replaces a file that appeared at `path` meanwhile.
  if (::link(building.path().c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) throw host::HostError("le fichier « " + path + " » existe déjà");
    throw host::HostError("le dossier « " + path + " » ne peut être créé : " + host::systemReason(errno));
  }
}

// The sign-ins and screen sessions of the processes that serve a dossier, and the
// tries that lock a name out for a while: theirs, not the books'.
const std::set<std::string> kProcessTables = {"SCREEN_SESSION", "SIGNIN", "SIGNIN_FAILURE"};

// A stored value as its column keeps it, to be written again as it is.
struct Value {
  enum { null, integer, real, text } kind = null;
  long long n = 0;
  double d = 0;
  std::string s;
};

Value stored(host::Statement& row, int column, host::Genre genre) {
  if (row.isNull(column)) return {};
  std::string text = row.text(column);
  if (genre != host::Genre::Entier && genre != host::Genre::Double) return {Value::text, 0, 0, std::move(text)};
  // SQLite keeps what it was given: a column of numbers may hold a text, copied as one.
  if (genre == host::Genre::Entier) {
    long long n = row.integer(column);
    if (text == std::to_string(n)) return {Value::integer, n, 0, ""};
    return {Value::text, 0, 0, std::move(text)};
  }
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  if (text.empty() || *end) return {Value::text, 0, 0, std::move(text)};
  return {Value::real, 0, row.real(column), ""};
}

// The values of one INSERT's rows, bound in turn.
void insert(host::Database& db, const std::string& sql, const std::vector<Value>& values) {
  host::Statement s = db.prepare(sql);
  int at = 0;
  for (const Value& value : values) {
    ++at;
    if (value.kind == Value::integer) s.bind(at, value.n);
    else if (value.kind == Value::real) s.bind(at, value.d);
    else if (value.kind == Value::text) s.bind(at, std::string_view(value.s));
  }
  s.step();
}

// Writes every row of `table` of `from` into `to`, with the number each row had.
long long copyRows(host::Database& from, host::Database& to, const std::string& table) {
  const std::vector<host::Colonne>& all = from.colonnes(table, true);
  std::vector<std::string> names;
  std::vector<int> at;
  for (int i = 0; i < static_cast<int>(all.size()); ++i)
    if (!all[i].computed) {
      names.push_back(all[i].name);
      at.push_back(i);
    }
  // Many rows an INSERT: one call to the server for each, not one a row.
  const int batch = std::max<int>(1, 2000 / static_cast<int>(names.size() + 1));
  const host::Database::InsertionNumerotee full = to.insertionNumerotee(table, names, batch);
  std::vector<Value> values;
  long long count = 0;
  host::Statement rows = from.prepare("SELECT " + from.toutesColonnes(table) + ", rowid FROM " +
                                      host::quoteIdent(table) + " ORDER BY rowid");
  while (rows.step()) {
    for (int column : at) values.push_back(stored(rows, column, all[column].genre));
    if (full.numero) values.push_back({Value::integer, rows.integer(static_cast<int>(all.size())), 0, ""});
    if (++count % batch == 0) {
      insert(to, full.sql, values);
      values.clear();
    }
  }
  if (count % batch) insert(to, to.insertionNumerotee(table, names, static_cast<int>(count % batch)).sql, values);
  to.numerotationReprise(table);
  return count;
}

}  // namespace

void creerDossier(const std::string& path, std::string_view referenceSql) {
  make(path, [&](host::Database& db) { fill(db, referenceSql); });
}

Copy copyDossier(host::Database& source, const std::string& path, const std::function<void(host::Database&)>& check) {
  Copy copy;
  make(
      path,
      [&](host::Database& db) {
        db.creerTables(dictionary_sql);
        std::vector<std::string> made = db.tablesDuDossier();
        // Made with the schema's version: the source's rows say which it is.
        for (const std::string& table : made)
          if (!table.starts_with("sqlite_")) db.exec("DELETE FROM " + host::quoteIdent(table));
        std::vector<std::string> tables = source.tablesDuDossier();
        std::sort(tables.begin(), tables.end());
        for (const std::string& table : tables) {
          if (table.starts_with("sqlite_") || kProcessTables.contains(table)) continue;
          if (std::find(made.begin(), made.end(), table) == made.end()) copy.unknown.push_back(table);
          else copy.rows.emplace_back(table, copyRows(source, db, table));
        }
        // The triggers come once the rows are in: a column they keep is copied as it was.
        db.exec(engineSql(db));
      },
      check);
  return copy;
}

// What each schema version added to the one before, for the dossiers made by an
// earlier program.
const std::vector<host::Database::MiseANiveau> kUpgrades = {
    {"1", "2",
     // Settlement: the lettering day of a movement and the lettering group of a due
     // date; browsers limited to one account or one piece number read it through an
     // index.
     R"(ALTER TABLE "MOUVE" ADD COLUMN "DTLET" DATE TEXT NOT NULL DEFAULT '';
        ALTER TABLE "ECHEA" ADD COLUMN "RELET" TEXT NOT NULL DEFAULT '';
        CREATE INDEX IF NOT EXISTS "MIRVAE_COMPTE" ON "MIRVAE" ("TYPE", "NUMCP", "DTOPE", "NPIEC", "IDENT");
        CREATE INDEX IF NOT EXISTS "MIRVAE_PIECE" ON "MIRVAE" ("TYPE", "NPIEC", "DTOPE", "IDENT");)"},
    {"2", "3",
     // The lists order piece numbers as a person reads them (VT2 before VT10), through
     // the same indexes, rebuilt on the computed sort key.
     R"(ALTER TABLE "MIRVAE" ADD COLUMN "NPIEC_TRI" TEXT GENERATED ALWAYS AS (rtrim("NPIEC", '0123456789') || substr(
          '00000000000000000000' || substr("NPIEC", length(rtrim("NPIEC", '0123456789')) + 1), -20)) VIRTUAL;
        DROP INDEX IF EXISTS "MIRVAE_INDX1";
        DROP INDEX IF EXISTS "MIRVAE_COMPTE";
        DROP INDEX IF EXISTS "MIRVAE_PIECE";
        CREATE INDEX "MIRVAE_INDX1" ON "MIRVAE" ("TYPE", "DTOPE", "NPIEC_TRI", "IDENT");
        CREATE INDEX "MIRVAE_COMPTE" ON "MIRVAE" ("TYPE", "NUMCP", "DTOPE", "NPIEC_TRI", "IDENT");
        CREATE INDEX "MIRVAE_PIECE" ON "MIRVAE" ("TYPE", "NPIEC", "DTOPE", "NPIEC_TRI", "IDENT");
        -- The lists name the operations whose date was edited by hand into no date.
        CREATE INDEX IF NOT EXISTS "MIRVAE_UNREADABLE_DTOPE" ON "MIRVAE" ("TYPE", "IDENT")
          WHERE date("DTOPE", '+0 days') IS NOT "DTOPE";)"},
    {"3", "4",
     // The number of a difference piece is checked against those of its journal.
     R"(CREATE INDEX IF NOT EXISTS "PIECE_NUMJL" ON "PIECE" ("NUMJL", "NPIEC");)"},
    {"4", "5",
     // Tiers accounts: what an invoice names them by beside their address (SIREN,
     // intra-community VAT number), and a supplier's default charge account.
     R"(ALTER TABLE "COMPT" ADD COLUMN "SIREN" TEXT NOT NULL DEFAULT '';
        ALTER TABLE "COMPT" ADD COLUMN "VAT_NUMBER" TEXT NOT NULL DEFAULT '';
        ALTER TABLE "COMPT" ADD COLUMN "CHARGE_ACCOUNT" TEXT NOT NULL DEFAULT '';)"},
    {"5", "6",
     // The numbers drawn for operations not saved yet, and the register of those
     // cancelled.
     R"(CREATE TABLE "NUMPI_HELD" (
          "NUMJL" TEXT NOT NULL DEFAULT '', "CLE" TEXT NOT NULL DEFAULT '', "NUMERO" INTEGER NOT NULL DEFAULT 0,
          "NPIEC" TEXT NOT NULL DEFAULT '', "DTOPE" DATE TEXT NOT NULL DEFAULT '', "PROCESS" TEXT NOT NULL DEFAULT '',
          "USERNAME" TEXT NOT NULL DEFAULT '', PRIMARY KEY ("NUMJL", "CLE", "NUMERO"));
        CREATE TABLE "NUMPI_CANCELLED" (
          "NUMJL" TEXT NOT NULL DEFAULT '', "CLE" TEXT NOT NULL DEFAULT '', "NUMERO" INTEGER NOT NULL DEFAULT 0,
          "NPIEC" TEXT NOT NULL DEFAULT '', "DTOPE" DATE TEXT NOT NULL DEFAULT '',
          "CANCELLED_ON" DATE TEXT NOT NULL DEFAULT '', "CANCELLED_AT" TEXT NOT NULL DEFAULT '',
          "USERNAME" TEXT NOT NULL DEFAULT '', "REASON" TEXT NOT NULL DEFAULT '');
        CREATE INDEX "NUMPI_CANCELLED_NUMJL" ON "NUMPI_CANCELLED" ("NUMJL", "DTOPE", "NUMERO");)"},
    {"6", "7",
     // Users who sign in, the audit trail, and the dossier's own identifier.
     R"(CREATE TABLE "USERS" (
          "NAME"           TEXT       NOT NULL DEFAULT '',
          "ROLE"           TEXT       NOT NULL DEFAULT '',
          "PASSWORD_HASH"  TEXT       NOT NULL DEFAULT '',
          "DISABLED"       INTEGER    NOT NULL DEFAULT 0,
          "CREATED_AT"     TEXT       NOT NULL DEFAULT '',
          "CHANGED_AT"     TEXT       NOT NULL DEFAULT '',
          PRIMARY KEY ("NAME")
        );
        CREATE TABLE "AUDIT" (
          "SEQ"            INTEGER    NOT NULL,
          "AT"             TEXT       NOT NULL DEFAULT '',
          "USERNAME"       TEXT       NOT NULL DEFAULT '',
          "ACTION"         TEXT       NOT NULL DEFAULT '',
          "KIND"           TEXT       NOT NULL DEFAULT '',
          "IDENT"          TEXT       NOT NULL DEFAULT '',
          "NPIEC"          TEXT       NOT NULL DEFAULT '',
          "BEFORE"         TEXT       NOT NULL DEFAULT '',
          "AFTER"          TEXT       NOT NULL DEFAULT '',
          "PREV_HASH"      TEXT       NOT NULL DEFAULT '',
          "HASH"           TEXT       NOT NULL DEFAULT '',
          PRIMARY KEY ("SEQ")
        );
        CREATE TRIGGER "AUDIT_NO_UPDATE" BEFORE UPDATE ON "AUDIT"
          BEGIN SELECT RAISE(ABORT, 'le journal d''audit ne se modifie pas'); END;
        CREATE TRIGGER "AUDIT_NO_DELETE" BEFORE DELETE ON "AUDIT"
          BEGIN SELECT RAISE(ABORT, 'le journal d''audit ne se modifie pas'); END;
        INSERT OR IGNORE INTO "DOSSIER_INFO" ("CLE", "VALEUR") VALUES ('dossier_id', lower(hex(randomblob(16))));)"},
    {"7", "8",
     // A piece's movements and due dates read by its number, those of a lettering group
     // by its code; an operation's posting state kept beside it, so that the browsers
     // filter on it through an index; the accounts' totals by month, filled from the
     // movements already there.
     R"(CREATE INDEX IF NOT EXISTS "MOUVE_NPIES" ON "MOUVE" ("NPIES", "NUMCP");
        CREATE INDEX IF NOT EXISTS "ECHEA_NPIES" ON "ECHEA" ("NPIES");
        CREATE INDEX IF NOT EXISTS "MOUVE_RELET" ON "MOUVE" ("RELET");
        CREATE INDEX IF NOT EXISTS "ECHEA_RELET" ON "ECHEA" ("RELET");
        ALTER TABLE "MIRVAE" ADD COLUMN "POSTED" TEXT KEPT NOT NULL DEFAULT '';
        CREATE INDEX "MIRVAE_POSTED" ON "MIRVAE" ("TYPE", "POSTED", "DTOPE", "NPIEC_TRI", "IDENT");
        CREATE INDEX "MIRVAE_ACCOUNT_POSTED" ON "MIRVAE" ("TYPE", "NUMCP", "POSTED", "DTOPE", "NPIEC_TRI", "IDENT");
        CREATE INDEX "MIRVAE_ACCOUNT_DIRECTION" ON "MIRVAE" ("TYPE", "NUMCP", "TYPE_DR", "DTOPE", "NPIEC_TRI", "IDENT");
        CREATE INDEX "MIRVAE_ACCOUNT_DIRECTION_POSTED"
          ON "MIRVAE" ("TYPE", "NUMCP", "TYPE_DR", "POSTED", "DTOPE", "NPIEC_TRI", "IDENT");
        CREATE TRIGGER "MIRVAE_POSTED" AFTER UPDATE OF "NPIES", "DTOPE", "POSTED" ON "MIRVAE"
          WHEN NEW."POSTED" IS NOT OLD."POSTED" OR NEW."POSTED" NOT IN ('O', 'N') OR NEW."NPIES" IS NOT OLD."NPIES"
            OR NEW."DTOPE" IS NOT OLD."DTOPE"
          BEGIN UPDATE "MIRVAE" SET "POSTED" = CASE WHEN coalesce(
              (SELECT "IMPUT" = 'O' FROM "PIECE" WHERE "PIECE"."NPIES" = NEW."NPIES"),
              NEW."DTOPE" < (SELECT "PDDEX" FROM "PARAM" WHERE "PNUME" = 1)) THEN 'O' ELSE 'N' END
            WHERE rowid = NEW.rowid; END;
        CREATE TRIGGER "MIRVAE_POSTED_NEW" AFTER INSERT ON "MIRVAE"
          BEGIN UPDATE "MIRVAE" SET "POSTED" = '' WHERE rowid = NEW.rowid; END;
        CREATE TRIGGER "PIECE_POSTED_NEW" AFTER INSERT ON "PIECE"
          BEGIN UPDATE "MIRVAE" SET "POSTED" = '' WHERE "NPIES" = NEW."NPIES"; END;
        CREATE TRIGGER "PIECE_POSTED_CHANGED" AFTER UPDATE OF "NPIES", "IMPUT" ON "PIECE"
          BEGIN UPDATE "MIRVAE" SET "POSTED" = '' WHERE "NPIES" IN (OLD."NPIES", NEW."NPIES"); END;
        CREATE TRIGGER "PIECE_POSTED_GONE" AFTER DELETE ON "PIECE"
          BEGIN UPDATE "MIRVAE" SET "POSTED" = '' WHERE "NPIES" = OLD."NPIES"; END;
        CREATE TRIGGER "PARAM_POSTED" AFTER UPDATE OF "PNUME", "PDDEX" ON "PARAM"
          WHEN NEW."PNUME" IS NOT OLD."PNUME" OR NEW."PDDEX" IS NOT OLD."PDDEX"
          BEGIN UPDATE "MIRVAE" SET "POSTED" = ''; END;
        CREATE TRIGGER "PARAM_POSTED_NEW" AFTER INSERT ON "PARAM" BEGIN UPDATE "MIRVAE" SET "POSTED" = ''; END;
        UPDATE "MIRVAE" SET "POSTED" = '';
        ANALYZE "sqlite_schema";
        DELETE FROM "sqlite_stat1" WHERE "tbl" = 'MIRVAE';
        INSERT INTO "sqlite_stat1" ("tbl", "idx", "stat") VALUES
          ('MIRVAE', 'MIRVAE_INDX1', '1000000 166667 500 1 1'),
          ('MIRVAE', 'MIRVAE_COMPTE', '1000000 166667 200 2 1 1'),
          ('MIRVAE', 'MIRVAE_PIECE', '1000000 166667 1 1 1 1'),
          ('MIRVAE', 'MIRVAE_POSTED', '1000000 166667 83334 250 1 1'),
          ('MIRVAE', 'MIRVAE_ACCOUNT_POSTED', '1000000 166667 200 100 2 1 1'),
          ('MIRVAE', 'MIRVAE_ACCOUNT_DIRECTION', '1000000 166667 200 100 2 1 1'),
          ('MIRVAE', 'MIRVAE_ACCOUNT_DIRECTION_POSTED', '1000000 166667 200 100 50 2 1 1'),
          ('MIRVAE', 'MIRVAE_UNREADABLE_DTOPE', '10 2 1');
        ANALYZE "sqlite_schema";
        CREATE TABLE "ACCOUNT_TOTALS" (
          "NUMCP" TEXT NOT NULL DEFAULT '', "PERIOD" TEXT NOT NULL DEFAULT '', "MTDEB" MONEY TEXT NOT NULL DEFAULT '0',
          "MTCRE" MONEY TEXT NOT NULL DEFAULT '0', PRIMARY KEY ("NUMCP", "PERIOD"));)",
     &host::rebuildAccountTotals},
    {"8", "9",
     // Electronic invoices: the number a supplier gave its invoice, kept once per
     // supplier; the invoice a client credit note corrects; the country of a tiers for
     // the addresses an invoice carries; the supplier invoices received, kept as
     // received until someone enters them or sets them aside.
     R"(ALTER TABLE "MIRVAE" ADD COLUMN "SUPPLIER_INVOICE" TEXT NOT NULL DEFAULT '';
        ALTER TABLE "MIRVAE" ADD COLUMN "CORRECTED_INVOICE" TEXT NOT NULL DEFAULT '';
        CREATE UNIQUE INDEX "MIRVAE_SUPPLIER_INVOICE" ON "MIRVAE" ("NUMCP", "SUPPLIER_INVOICE")
          WHERE "TYPE" = 'FF' AND "SUPPLIER_INVOICE" <> '';
        ALTER TABLE "COMPT" ADD COLUMN "COUNTRY" TEXT NOT NULL DEFAULT '';
        CREATE TABLE "RECEIVED_INVOICE" (
          "IDENT"          INTEGER    NOT NULL,
          "FILE_NAME"      TEXT       NOT NULL DEFAULT '',
          "CONTENT"        BLOB       NOT NULL DEFAULT '',
          "RECEIVED_AT"    TEXT       NOT NULL DEFAULT '',
          "RECEIVED_BY"    TEXT       NOT NULL DEFAULT '',
          "STATUS"         TEXT       NOT NULL DEFAULT '',
          "OPERATION"      TEXT       NOT NULL DEFAULT '',
          "DONE_BY"        TEXT       NOT NULL DEFAULT '',
          "DONE_AT"        TEXT       NOT NULL DEFAULT '',
          "REASON"         TEXT       NOT NULL DEFAULT '',
          PRIMARY KEY ("IDENT")
        );)"},
    {"9", "10",
     // Closing the books: the day and the order in which each piece was validated (a
     // piece validated before gets them in its number's order, on the day it was made),
     // the validations run, the VAT returns filed and the exercises closed; the pieces
     // of a period and the due dates a movement settled, which a VAT return reads; the
     // bank statements brought in, their lines and the rules that enter them.
     R"(ALTER TABLE "PIECE" ADD COLUMN "DTVAL" TEXT NOT NULL DEFAULT '';
        ALTER TABLE "PIECE" ADD COLUMN "NVALI" INTEGER NOT NULL DEFAULT 0;
        UPDATE "PIECE" SET "DTVAL" = "DTCRE", "NVALI" = v."N" FROM
          (SELECT "NPIES" AS "KEY", row_number() OVER (ORDER BY "NPIES") AS "N" FROM "PIECE" WHERE "IMPUT" = 'O') AS v
          WHERE "PIECE"."NPIES" = v."KEY";
        CREATE INDEX "PIECE_NVALI" ON "PIECE" ("NVALI", "NPIES");
        CREATE INDEX "PIECE_IMPUT" ON "PIECE" ("IMPUT", "DTOPE");
        CREATE INDEX "PIECE_DTOPE" ON "PIECE" ("DTOPE", "NPIES");
        CREATE INDEX "ECHEA_UNIQR" ON "ECHEA" ("UNIQR");
        CREATE TABLE "VALIDATION" (
          "NUMBER"         INTEGER    NOT NULL,
          "UNTIL"          DATE TEXT  NOT NULL DEFAULT '',
          "DONE_AT"        TEXT       NOT NULL DEFAULT '',
          "USERNAME"       TEXT       NOT NULL DEFAULT '',
          "PIECES"         INTEGER    NOT NULL DEFAULT 0,
          PRIMARY KEY ("NUMBER")
        );
        CREATE TABLE "VAT_RETURN" (
          "PERIOD_START"   DATE TEXT  NOT NULL DEFAULT '',
          "PERIOD_END"     DATE TEXT  NOT NULL DEFAULT '',
          "FILED_AT"       TEXT       NOT NULL DEFAULT '',
          "USERNAME"       TEXT       NOT NULL DEFAULT '',
          "COLLECTED"      MONEY TEXT NOT NULL DEFAULT '0',
          "DEDUCTIBLE"     MONEY TEXT NOT NULL DEFAULT '0',
          "PAYABLE"        MONEY TEXT NOT NULL DEFAULT '0',
          "CREDIT"         MONEY TEXT NOT NULL DEFAULT '0',
          "NPIES"          TEXT       NOT NULL DEFAULT '',
          PRIMARY KEY ("PERIOD_START")
        );
        CREATE TABLE "EXERCISE" (
          "PDDEX"          DATE TEXT  NOT NULL DEFAULT '',
          "PDFEX"          DATE TEXT  NOT NULL DEFAULT '',
          "RESULT"         MONEY TEXT NOT NULL DEFAULT '0',
          "CLOSED_AT"      TEXT       NOT NULL DEFAULT '',
          "USERNAME"       TEXT       NOT NULL DEFAULT '',
          "OPENING_NPIES"  TEXT       NOT NULL DEFAULT '',
          PRIMARY KEY ("PDDEX")
        );
        CREATE TABLE "BANK_STATEMENT" (
          "IDENT"            INTEGER    NOT NULL,
          "NUMCP"            TEXT       NOT NULL DEFAULT '',  -- the bank (or cash) account
          "BANK_ACCOUNT"     TEXT       NOT NULL DEFAULT '',  -- the bank's identifier of it: IBAN, or bank, branch, number
          "FORMAT"           TEXT       NOT NULL DEFAULT '',  -- "CFONB", "CAMT" or "OFX"
          "FILE_NAME"        TEXT       NOT NULL DEFAULT '',
          "REFERENCE"        TEXT       NOT NULL DEFAULT '',  -- the statement's own number or identifier
          "CURRENCY"         TEXT       NOT NULL DEFAULT '',
          "OPENING_DATE"     DATE TEXT  NOT NULL DEFAULT '',
          "OPENING_BALANCE"  MONEY TEXT NOT NULL DEFAULT '0', -- signed: positive in the company's favour
          "CLOSING_DATE"     DATE TEXT  NOT NULL DEFAULT '',
          "CLOSING_BALANCE"  MONEY TEXT NOT NULL DEFAULT '0',
          "IMPORTED_AT"      TEXT       NOT NULL DEFAULT '',
          "IMPORTED_BY"      TEXT       NOT NULL DEFAULT '',
          PRIMARY KEY ("IDENT")
        );
        CREATE INDEX "BANK_STATEMENT_NUMCP" ON "BANK_STATEMENT" ("NUMCP", "CLOSING_DATE");

        CREATE TABLE "BANK_LINE" (
          "IDENT"            INTEGER    NOT NULL,
          "STATEMENT"        INTEGER    NOT NULL DEFAULT 0,   -- BANK_STATEMENT.IDENT
          "LINE"             INTEGER    NOT NULL DEFAULT 0,   -- its order in the statement, from 1
          "NUMCP"            TEXT       NOT NULL DEFAULT '',
          "DTOPE"            DATE TEXT  NOT NULL DEFAULT '',  -- booking day
          "DTVAL"            DATE TEXT  NOT NULL DEFAULT '',  -- value day
          "AMOUNT"           MONEY TEXT NOT NULL DEFAULT '0', -- signed: positive a receipt, negative a payment
          "CURRENCY"         TEXT       NOT NULL DEFAULT '',
          "LABEL"            TEXT       NOT NULL DEFAULT '',
          "REFERENCE"        TEXT       NOT NULL DEFAULT '',
          "COUNTERPARTY"     TEXT       NOT NULL DEFAULT '',
          "IBAN"             TEXT       NOT NULL DEFAULT '',  -- the counterparty's account, when given
          "STATUS"           TEXT       NOT NULL DEFAULT '',  -- '' waiting, 'E' entered
          "OPERATION"        TEXT       NOT NULL DEFAULT '',  -- MIRVAE.IDENT of the operation it became
          "DONE_BY"          TEXT       NOT NULL DEFAULT '',
          "DONE_AT"          TEXT       NOT NULL DEFAULT '',
          PRIMARY KEY ("IDENT")
        );
        CREATE INDEX "BANK_LINE_STATEMENT" ON "BANK_LINE" ("STATEMENT", "LINE");
        CREATE INDEX "BANK_LINE_OPEN" ON "BANK_LINE" ("NUMCP", "STATUS", "DTOPE");
        CREATE INDEX "BANK_LINE_SAME" ON "BANK_LINE" ("NUMCP", "DTOPE", "AMOUNT", "REFERENCE");

        CREATE TABLE "BANK_RULE" (
          "IDENT"            INTEGER    NOT NULL,
          "NUMCP"            TEXT       NOT NULL DEFAULT '',  -- the bank account it holds for, '' every one
          "PATTERN"          TEXT       NOT NULL DEFAULT '',  -- what the line's label contains, case ignored
          "ACCOUNT"          TEXT       NOT NULL DEFAULT '',  -- the counterpart account
          "LIBEC"            TEXT       NOT NULL DEFAULT '',  -- the label given to the line entered, '' the bank's
          "CREATED_BY"       TEXT       NOT NULL DEFAULT '',
          "CREATED_AT"       TEXT       NOT NULL DEFAULT '',
          PRIMARY KEY ("IDENT")
        );)"},
    {"10", "11",
     // A tiers' IBAN, which finds whose a statement line is; the amount and currency
     // the bank converted a line from. The ledger's totals by day beside those by
     // month: a bank screen's balance to a day inside a month reads that month's days,
     // not its movements; and it opens on its first account through the chart's banks
     // (or cash accounts) alone.
     R"(ALTER TABLE "COMPT" ADD COLUMN "IBAN" TEXT NOT NULL DEFAULT '';
        CREATE INDEX "COMPT_BANKS" ON "COMPT" ("NUMCP") WHERE instr("NATUC", 'B') > 0;
        CREATE INDEX "COMPT_CASH" ON "COMPT" ("NUMCP") WHERE instr("NATUC", 'I') > 0;
        ALTER TABLE "BANK_LINE" ADD COLUMN "ORIGINAL_AMOUNT" MONEY TEXT NOT NULL DEFAULT '';
        ALTER TABLE "BANK_LINE" ADD COLUMN "ORIGINAL_CURRENCY" TEXT NOT NULL DEFAULT '';
        CREATE TABLE "ACCOUNT_DAY_TOTALS" (
          "NUMCP" TEXT NOT NULL DEFAULT '', "DAY" TEXT NOT NULL DEFAULT '', "MTDEB" MONEY TEXT NOT NULL DEFAULT '0',
          "MTCRE" MONEY TEXT NOT NULL DEFAULT '0', PRIMARY KEY ("NUMCP", "DAY"));)",
     &host::rebuildAccountTotals},
    {"11", "12",
     // What the statements pointed of each account, by day: the reconciliation takes it
     // off the account's totals rather than read every movement not yet pointed.
     R"(CREATE TABLE "POINTED_DAY_TOTALS" (
          "NUMCP" TEXT NOT NULL DEFAULT '', "DAY" TEXT NOT NULL DEFAULT '', "MTDEB" MONEY TEXT NOT NULL DEFAULT '0',
          "MTCRE" MONEY TEXT NOT NULL DEFAULT '0', PRIMARY KEY ("NUMCP", "DAY"));)",
     &host::rebuildAccountTotals},
    {"12", "13",
     // Several server processes on one dossier: the sign-in's limits and the screen
     // sessions kept in the dossier.
     R"(CREATE TABLE "SIGNIN_FAILURE" (
          "KEY"            TEXT       NOT NULL DEFAULT '',
          "FAILURES"       INTEGER    NOT NULL DEFAULT 0,
          "LAST_AT"        INTEGER    NOT NULL DEFAULT 0,
          PRIMARY KEY ("KEY")
        );
        CREATE TABLE "SIGNIN" (
          "TOKEN_HASH"     TEXT       NOT NULL DEFAULT '',
          "USERNAME"       TEXT       NOT NULL DEFAULT '',
          "ADDRESS"        TEXT       NOT NULL DEFAULT '',
          "LAST_USE"       INTEGER    NOT NULL DEFAULT 0,
          PRIMARY KEY ("TOKEN_HASH")
        );
        CREATE INDEX "SIGNIN_ADDRESS" ON "SIGNIN" ("ADDRESS");
        CREATE TABLE "SCREEN_SESSION" (
          "ID"             TEXT       NOT NULL DEFAULT '',
          "USERNAME"       TEXT       NOT NULL DEFAULT '',
          "PROCESS"        TEXT       NOT NULL DEFAULT '',
          "SERVER"         TEXT       NOT NULL DEFAULT '',
          "LAST_USE"       INTEGER    NOT NULL DEFAULT 0,
          "EXPIRED"        INTEGER    NOT NULL DEFAULT 0,
          PRIMARY KEY ("ID")
        );
        CREATE INDEX "SCREEN_SESSION_USERNAME" ON "SCREEN_SESSION" ("USERNAME", "EXPIRED");)"},
    {"13", "14",
     // The pieces each filed return counted: before, a return counted those dated in
     // its period, as recorded here, but for those entered after it was filed, which it
     // never declared and the next return takes: numbered after the piece that settled
     // the return (the ledger numbers its pieces in the order they are made), or, for a
     // return that settled nothing, made on a later day than the filing.
     R"(CREATE TABLE "VAT_RETURN_PIECE" (
          "NPIES"          TEXT       NOT NULL DEFAULT '',
          "PERIOD_START"   DATE TEXT  NOT NULL DEFAULT '',
          PRIMARY KEY ("NPIES")
        );
        INSERT INTO "VAT_RETURN_PIECE" ("NPIES", "PERIOD_START") SELECT p."NPIES", r."PERIOD_START" FROM "PIECE" p
          JOIN "VAT_RETURN" r ON p."DTOPE" BETWEEN r."PERIOD_START" AND r."PERIOD_END"
          WHERE CASE WHEN r."NPIES" <> '' THEN p."NPIES" <= r."NPIES" ELSE p."DTCRE" <= substr(r."FILED_AT", 1, 10) END;)"},
    {"14", "15",
     // The movements of the declared pieces the ledger removes from now on, which the
     // returns take back; a piece removed before is gone, and nothing can be kept of it.
     R"(CREATE TABLE "VAT_REMOVED_MOVE" (
          "NPIES"          TEXT       NOT NULL DEFAULT '',
          "NLIGS"          TEXT       NOT NULL DEFAULT '',
          "DTOPE"          DATE TEXT  NOT NULL DEFAULT '',
          "DUE_DATES"      INTEGER    NOT NULL DEFAULT 0,
          "NUMCP"          TEXT       NOT NULL DEFAULT '',
          "COTVA"          TEXT       NOT NULL DEFAULT '',
          "MTDEB"          MONEY TEXT NOT NULL DEFAULT '0',
          "MTCRE"          MONEY TEXT NOT NULL DEFAULT '0',
          "PERIOD_START"   DATE TEXT  NOT NULL DEFAULT '',
          "REMOVAL_START"  DATE TEXT  NOT NULL DEFAULT '',
          PRIMARY KEY ("NPIES", "NLIGS")
        );
        CREATE INDEX "VAT_REMOVED_MOVE_DTOPE" ON "VAT_REMOVED_MOVE" ("DTOPE", "NPIES");)",
     nullptr, true},
    {"15", "16",
     // What a client invoice says of its parties, kept with it from its save on: one
     // saved before keeps what its card and the company's options say now, the best
     // known, and nothing changes it from then on.
     R"(CREATE TABLE "INVOICE_PARTIES" (
          "IDENT"              TEXT       NOT NULL DEFAULT '',  -- MIRVAE.IDENT
          "COMPANY_NAME"       TEXT       NOT NULL DEFAULT '',
          "COMPANY_ADDRESS"    TEXT       NOT NULL DEFAULT '',
          "COMPANY_POSTCODE"   TEXT       NOT NULL DEFAULT '',
          "COMPANY_TOWN"       TEXT       NOT NULL DEFAULT '',
          "COMPANY_COUNTRY"    TEXT       NOT NULL DEFAULT '',
          "COMPANY_SIREN"      TEXT       NOT NULL DEFAULT '',
          "COMPANY_SIRET"      TEXT       NOT NULL DEFAULT '',
          "COMPANY_VAT_NUMBER" TEXT       NOT NULL DEFAULT '',
          "COMPANY_LEGAL_FORM" TEXT       NOT NULL DEFAULT '',
          "COMPANY_CAPITAL"    TEXT       NOT NULL DEFAULT '',
          "COMPANY_RCS"        TEXT       NOT NULL DEFAULT '',
          "COMPANY_LATE_RATE"  TEXT       NOT NULL DEFAULT '',
          "LIBCP"              TEXT       NOT NULL DEFAULT '',
          "ADRE1"              TEXT       NOT NULL DEFAULT '',
          "ADRE2"              TEXT       NOT NULL DEFAULT '',
          "CPOCP"              TEXT       NOT NULL DEFAULT '',
          "VILCP"              TEXT       NOT NULL DEFAULT '',
          "COUNTRY"            TEXT       NOT NULL DEFAULT '',
          "SIREN"              TEXT       NOT NULL DEFAULT '',
          "VAT_NUMBER"         TEXT       NOT NULL DEFAULT '',
          "CTYPR"              TEXT       NOT NULL DEFAULT '',
          PRIMARY KEY ("IDENT")
        );)",
     &host::keepMissingInvoiceParties, true},
};

const std::set<std::string> kSmallTables = {
    "DOSSIER_INFO",  // a few keys: schema version, identifier
    "PARAM",         // the dossier's parameters, one row
    "JONAL",         // the journals, a few per dossier
    "MONNAIE",       // the currencies in use
    // A piece on its way to the ledger, with the differences its settlement gathers,
    // and the pieces being removed: held only by the unit that writes them.
    "PIECE_IMM", "MOUVE_IMM", "ECHEA_IMM", "VTSEC_IMM", "EAEUR", "PIECE_RESERVEE",
};

std::unique_ptr<host::Database> ouvrirDossier(const std::string& path) {
  // A server's dossier takes the steps made of tables and indexes alone; the others
  // speak SQLite, and a server's dossier from before them is made again.
  if (!host::Database::surServeur(path)) return host::Database::ouvrir(path, kUpgrades);
  std::vector<host::Database::MiseANiveau> tablesOnly;
  std::copy_if(kUpgrades.begin(), kUpgrades.end(), std::back_inserter(tablesOnly),
               [](const host::Database::MiseANiveau& step) { return step.tablesOnly; });
  return host::Database::ouvrir(path, tablesOnly);
}

std::string companyOption(host::Database& db, const std::string& key) {
  host::Statement value = db.prepare("SELECT \"VALEUR\" FROM \"DOSSIER_INFO\" WHERE \"CLE\" = ?");
  value.bind(1, key);
  return value.step() ? value.text(0) : "";
}

std::string dossierId(host::Database& db) {
  host::Statement id = db.prepare("SELECT \"VALEUR\" FROM \"DOSSIER_INFO\" WHERE \"CLE\" = 'dossier_id'");
  return id.step() ? id.text(0) : "";
}

}  // namespace dossier
