/*
 * Builds a synthetic company dossier holding a year of accounting operations.
 * createGeneratedCompany writes the company, its reference data and its tiers accounts.
 * generateCompanyYear then copies that dossier and replays the prototype scripts on the copy
 * through the entry screens. readModel reads back the rows the screens wrote and splits them into
 * one Group per prototype. Writer::writeYear draws groups by weight and writes each one again,
 * with fresh identifiers, days moved through the year, amounts multiplied by a small factor and
 * tiers picked at random. Finally the piece and document counters are set and the account totals
 * are rebuilt from the movements.
 */
#include "app/generate.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <vector>

#include "app/dossier_setup.h"
#include "app/script.h"
#include "dossier/dossier.h"
#include "host/account_totals.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/text.h"
#include "host/value.h"

namespace app {

using namespace std::chrono;

namespace {

// Day offsets of the copies are counted from this day. The invoice day falls 9 days after it, so a
// copy placed on day 0 has its days moved back by 9.
constexpr year_month_day kExerciseStart = year{2024} / 1 / 1;
// The model operations are typed on these days; each copy moves them together.
constexpr const char* kInvoiceDay = "10/01/2024";
// The settlement is typed 14 days after the invoice.
constexpr const char* kSettlementDay = "24/01/2024";
// writeYear places copies on days 0 to 350 only, since written * (366 - 15) / operations stays
// below 351. A settlement 14 days after day 350 lands on day 364, 30 December, which is still
// inside 2024.
constexpr int kDaysTyped = 15;  // from the invoice day to the day after the settlement

// What the company needs beyond the standard chart: analytic sections and keys on some
// revenue and expense accounts, revenue and purchase accounts at the two reduced rates,
// and a dollar rate for its export clients.
constexpr const char* kReference = R"(
UPDATE PARAM SET OPT_ANA = 1;
INSERT INTO POANA (IDENT, LPOST) VALUES ('PROD', 'Production'), ('STRUCT', 'Structure');
INSERT INTO CRITA (IDENT, LCRIT) VALUES ('ATEL', 'Atelier 60 % / chantiers 40 %'),
  ('EGAL', 'Parts égales atelier, chantiers, administration');
INSERT INTO SECAN (CSECT, LSECT, SCLOT, CLOAN, DTOUV, DTCLO) VALUES
  ('ADMIN', 'Administration', 'N', 'N', '2010-01-01', ''),
  ('ATELIER', 'Atelier de fabrication', 'N', 'N', '2010-01-01', ''),
  ('CHANTIER', 'Chantiers de pose', 'N', 'N', '2010-01-01', '');
INSERT INTO VENSE (CCRIT, CSECT, MTVEN) VALUES ('ATEL', 'ATELIER', 60), ('ATEL', 'CHANTIER', 40),
  ('EGAL', 'ADMIN', 1), ('EGAL', 'ATELIER', 1), ('EGAL', 'CHANTIER', 1);
UPDATE COMPT SET NATUC = 'PQU', CPOST = 'PROD', CCRIT = 'ATEL' WHERE NUMCP IN ('706000', '707000');
UPDATE COMPT SET NATUC = 'HQU', CPOST = 'PROD', CCRIT = 'ATEL' WHERE NUMCP = '601000';
UPDATE COMPT SET NATUC = 'HQU', CPOST = 'STRUCT', CCRIT = 'EGAL' WHERE NUMCP = '615000';
INSERT INTO COMPT (NUMCP, LIBCP, NATUC, COTVA, TPTVA, CPOST, CSECT) VALUES
  ('706300', 'Travaux de rénovation', 'PQU', 'V10', 'E', 'PROD', 'CHANTIER'),
  ('706400', 'Rénovation énergétique', 'PU', 'V55', 'E', '', ''),
  ('707200', 'Ventes de publications', 'PU', 'V21', 'D', '', ''),
  ('607100', 'Achats de marchandises à taux réduit', 'HU', 'A55', '', '', ''),
  ('607200', 'Achats de publications', 'HU', 'A21', '', '', '');
INSERT INTO MONNAIE_COURS (IDENT, DTCOURS, COURS) VALUES ('USD', '2023-12-01', 1.09);
)";

// ---- the chart of tiers

enum class Tiers { client, supplier, staff };

// Each kind of tiers has a nature code and payment terms that writeTiers stores on the account.
// perMillion and least size how many accounts of that kind are created.
struct TiersKind {
  const char* prefix;
  const char* nature;
  const char* terms;
  long perMillion;  // accounts a million operations need
  long least;
};
// The entries are indexed by int(Tiers), so their order must stay client, supplier, staff. The
// least values (8, 4, 2) cover the tiers the prototypes type by index: clients 0 to 4, suppliers 0
// to 2 and staff 0.
constexpr TiersKind kTiers[] = {{"411", "C", "30J", 5000, 8}, {"401", "F", "30J", 1500, 4}, {"421", "A", "", 200, 2}};

// These surnames also give the street names in writeTiers.
constexpr const char* kSurnames[] = {"Aubert", "Besson",  "Carrel", "Dumas",   "Estève", "Fabre",   "Gautier",
                                     "Hébrard", "Imbert", "Jourdan", "Laporte", "Marty", "Noguès",  "Olivier",
                                     "Pujol",  "Roussel", "Séguy",  "Teyssier", "Vidal", "Bonnet"};
constexpr const char* kClientTrades[] = {"Boulangerie", "Garage", "Hôtel", "Pharmacie", "Cabinet", "Librairie",
                                         "Restaurant", "Ferme", "Boucherie", "Épicerie", "Imprimerie", "Salon"};
constexpr const char* kSupplierTrades[] = {"Scierie", "Négoce", "Transports", "Quincaillerie", "Papeterie",
                                           "Bureautique"};
constexpr const char* kFirstNames[] = {"Marc", "Julie", "Paul", "Claire", "Hugo", "Léa", "Louis", "Inès"};

// The count grows with the operations and never falls below least. For 100000 operations there are
// 500 clients, 150 suppliers and 20 staff. For 1000 operations, 5 clients are raised to the
// minimum of 8. The product is taken in long long so that it cannot overflow.
long tiersCount(Tiers kind, long operations) {
  const TiersKind& k = kTiers[int(kind)];
  return std::max(k.least, static_cast<long>(static_cast<long long>(operations) * k.perMillion / 1000000));
}

// With width 0, or a number already as wide as width, the text is returned unpadded. For example,
// padded(7, 5) gives "00007".
std::string padded(long long n, std::size_t width) {
  std::string s = std::to_string(n);
  return s.size() < width ? std::string(width - s.size(), '0') + s : s;
}

// Tiers accounts are their class's three digits and a number from 00001.
std::string tiersAccount(const std::string& prefix, long i) { return prefix + padded(i + 1, 5); }
// Client 0 is "41100001". These numbers are always eight characters long, which is how copy()
// tells tiers accounts apart from the six-digit chart accounts.
std::string tiersAccount(Tiers kind, long i) { return tiersAccount(kTiers[int(kind)].prefix, i); }

// Names unique in the dossier: the entry screens find a tiers by its name.
std::string tiersName(Tiers kind, long i) {
  // Client 13 takes trade 13 % 12 = 1 and surname (13 / 12) % 20 = 1, giving "Garage Besson". Once
  // the 240 combinations run out, a counter is added, so client 240 is "Boulangerie Aubert 2".
  auto pick = [&](const auto& first, const auto& second) {
    long n = std::size(first), m = std::size(kSurnames);
    std::string name = std::string(first[i % n]) + " " + second[(i / n) % m];
    return i < n * m ? name : name + " " + std::to_string(i / (n * m) + 1);
  };
  if (kind == Tiers::client) return pick(kClientTrades, kSurnames);
  if (kind == Tiers::supplier) return pick(kSupplierTrades, kSurnames);
  // Staff names put the surname first. There are 20 × 8 = 160 of them before a counter is added.
  long n = std::size(kSurnames), m = std::size(kFirstNames);
  std::string name = std::string(kSurnames[i % n]) + " " + kFirstNames[(i / n) % m];
  return i < n * m ? name : name + " " + std::to_string(i / (n * m) + 1);
}

// ---- the model operations, typed as a user would

struct Line {
  // account and amount are typed as text into the line list.
  const char* account;
  const char* amount;
  bool analytic = false;  // opens the analytic screen, which spreads the line by its key
};

// Each line is typed and validated in turn. For an analytic line, the script then reselects it by
// its 1-based position n and validates the analytic screen.
std::string typeLines(const std::vector<Line>& lines) {
  std::string s;
  int n = 0;
  for (const Line& l : lines) {
    s += "line new\ntype LST_MIRVAL.NUMCP " + std::string(l.account) + "\ntype LST_V_HT " + l.amount +
         "\nline validate\n";
    ++n;
    if (l.analytic) s += "line " + std::to_string(n) + "\npress BT_ANALYTIQUE\npress VALID_DOC\nclose\n";
  }
  return s;
}

// Validates the document, and the script fails unless no error is reported.
const char* kSave = "answer dialog 1\npress B_VALID_DOC\nexpect no error\nclose\nclose\n";

// The tiers is chosen by its name, quoted because the names contain spaces. An empty currency
// types nothing, which leaves the dossier's own currency.
std::string invoice(const char* browser, Tiers kind, long tiers, const std::vector<Line>& lines,
                    const std::string& currency = "") {
  return std::string("open ") + browser + "\npress CREER\ntype VLIBCP1 \"" + tiersName(kind, tiers) +
         "\"\ntype MIRVAE.DTOPE " + kInvoiceDay + "\n" + currency + typeLines(lines) + kSave;
}

// A bank or cash line; on a tiers, the justification screen settles its open due date
// (the first validation puts what is left to justify on it).
std::string treasury(const char* browser, const char* day, const std::string& account, const char* amount,
                     const char* direction, bool settles, const std::string& currency = "") {
  // The only line of the document is the tiers or general account, typed with a direction: "R" for
  // a receipt and "D" for a payment.
  std::string s = std::string("open ") + browser + "\npress CREER\ntype MIRVAE.DTOPE " + day + "\n" + currency +
                  "type MIRVAE.TYPE_DR " + direction + "\n" + typeLines({{account.c_str(), amount}});
  // Without settles, no justification screen is expected. The cash payment to supplier 2 uses
  // this, so it leaves its due date open.
  if (settles) s += "expect screen MIRVAE-GEST_JUS\npress VALID\npress VALID\n";
  return s + kSave;
}

// The two lines carry the same amount on opposite sides, so the operation balances.
std::string miscellaneous(const char* debit, const char* credit, const char* amount) {
  std::string s = std::string("open MIRVAE-ACCES6\npress CREER\ntype MIRVAE.DTOPE ") + kInvoiceDay + "\n";
  for (auto [account, side] : {std::pair{debit, "D"}, std::pair{credit, "C"}})
    s += "line new\ntype LST_MIRVAL.NUMCP " + std::string(account) + "\ntype LST_VLIBSENS_DC " + side +
         "\ntype LST_V_HT " + amount + "\nline validate\n";
  return s + kSave;
}

// One group of operations copied together, and how often: per 75 groups, which makes
// about 100 operations with 1.65 lines, 0.44 analytic rows, 3.8 movements, 0.67 due
// dates and 0.25 settlements each, as a small company's year has them.
struct Prototype {
  // The number of operations, that is MIRVAE rows, that the script writes. readModel uses it to
  // cut the typed operations into groups.
  int operations;
  // A relative weight: the eleven weights add up to 75.
  int weight;
  std::string script;
};

// The groups sum to 2×10 + 2×5 + 2×7 + 2×3 = 50 operations, plus 50 from the single groups, which
// makes the 100 of the comment above. The full script types 15 operations. The settling amounts
// include the VAT: 1000 at 20 % gives 1200, and 2400 at 20 % plus 300 at 5.5 % gives 3196.5.
std::vector<Prototype> prototypes() {
  // The invoice rate 1.10 differs from the settlement rate 1.05. This difference is what produces
  // the exchange difference.
  const std::string usdInvoice = "type MIRVAE.MONNAIE_IDENT USD\ntype MIRVAE.COURS 1.10\n";
  const std::string usdSettlement = "type MIRVAE.MONNAIE_IDENT USD\ntype MIRVAE.COURS 1.05\n";
  return {
      // A service (VAT on receipts, spread by key), settled in full.
      {2, 10, invoice("MIRVAE-ACCES1", Tiers::client, 0, {{"706000", "1000", true}}) +
                 treasury("MIRVAE-ACCES4", kSettlementDay, tiersAccount(Tiers::client, 0), "1200", "R", true)},
      // Works at 10 % on one section and goods at 20 % on debits, settled in part.
      {2, 5, invoice("MIRVAE-ACCES1", Tiers::client, 1, {{"706300", "1500", true}, {"708500", "80"}}) +
                 treasury("MIRVAE-ACCES4", kSettlementDay, tiersAccount(Tiers::client, 1), "700", "R", true)},
      // A supplier's invoice at 20 % (spread by key) and 5.5 %, paid in full.
      {2, 7, invoice("MIRVAE-ACCES2", Tiers::supplier, 0, {{"601000", "2400", true}, {"607100", "300"}}) +
                 treasury("MIRVAE-ACCES4", kSettlementDay, tiersAccount(Tiers::supplier, 0), "3196.5", "D", true)},
      // An export invoice in dollars at 2.1 %, settled at another rate: the exchange difference.
      {2, 3, invoice("MIRVAE-ACCES1", Tiers::client, 2, {{"707200", "1000"}}, usdInvoice) +
                 treasury("MIRVAE-ACCES4", kSettlementDay, tiersAccount(Tiers::client, 2), "1021", "R", true,
                          usdSettlement)},
      // Invoices still due at the end of the year.
      {1, 12, invoice("MIRVAE-ACCES1", Tiers::client, 3, {{"706400", "640"}, {"708500", "35"}})},
      {1, 5, invoice("MIRVAE-ACCES1", Tiers::client, 4, {{"706300", "-120", true}})},
      {1, 12, invoice("MIRVAE-ACCES2", Tiers::supplier, 1, {{"607200", "410"}, {"624100", "95"}, {"613200", "850"}})},
      {1, 8, invoice("MIRVAE-ACCES3", Tiers::staff, 0, {{"625100", "64.5"}, {"625700", "38"}})},
      // Cash paid to a supplier, bank charges, the till supplied from the bank.
      {1, 4, treasury("MIRVAE-ACCES5", kInvoiceDay, tiersAccount(Tiers::supplier, 2), "42.8", "D", false)},
      {1, 3, miscellaneous("627000", "512000", "18.6")},
      {1, 6, miscellaneous("530000", "512000", "200")},
  };
}

// ---- the rows the screens wrote, and how each column is carried to a copy

// The tables one operation writes, in an order where every row's references come first.
constexpr const char* kTables[] = {"MIRVAE", "MIRVAL",          "MIRVAANA", "MIRVAJUS", "PIECE",
                                   "IMPORT_INSTANCE", "MOUVE", "VTSEC",    "ECHEA"};
// TableIndex below must list the tables in the same order as kTables.
constexpr int kTableCount = std::size(kTables);
enum TableIndex { tMIRVAE, tMIRVAL, tMIRVAANA, tMIRVAJUS, tPIECE, tINSTANCE, tMOUVE, tVTSEC, tECHEA };

// The rules up to nusys draw fresh identifiers and index Copy::ids. The ones after it only
// translate references through those maps.
enum class Rule {
  keep, money, day, account, label, npiec, indx2, indx1, lettering, integer,
  // identifiers drawn for the copy, and references to them
  opIdent, lineIdent, anaIdent, npies, nligs, ninst, nipie, uniq, vtsec, nusys,
  opNumero, anaNumero, lineRef, uniqRef, nusysRef
};

// Rules are chosen by precedence. A table-specific column comes first, so MOUVE.UNIQ draws but
// ECHEA.UNIQ refers. Next comes the column name in any table, then the declared SQL type: MONEY
// anywhere, DATE as a prefix, INT anywhere. Everything else is copied unchanged.
Rule ruleFor(int table, const std::string& column, const std::string& type) {
  static const std::map<std::pair<int, std::string>, Rule> byTable = {
      {{tMIRVAE, "IDENT"}, Rule::opIdent},      {{tMIRVAL, "IDENT"}, Rule::lineIdent},
      {{tMIRVAL, "NUMERO"}, Rule::opNumero},    {{tMIRVAL, "MOUVE_UNIQ"}, Rule::uniqRef},
      {{tMIRVAANA, "IDENT"}, Rule::anaIdent},   {{tMIRVAANA, "NUMERO"}, Rule::anaNumero},
      {{tMIRVAJUS, "IDENTR"}, Rule::lineRef},   {{tMIRVAJUS, "NUSYS"}, Rule::nusysRef},
      {{tMOUVE, "UNIQ"}, Rule::uniq},           {{tVTSEC, "UNIQ"}, Rule::vtsec},
      {{tVTSEC, "MOUVE_UNIQ"}, Rule::uniqRef},  {{tECHEA, "NUSYS"}, Rule::nusys},
      {{tECHEA, "UNIQ"}, Rule::uniqRef},        {{tECHEA, "UNIQR"}, Rule::uniqRef},
      {{tECHEA, "INDX1"}, Rule::indx1},
  };
  static const std::map<std::string, Rule> byColumn = {
      {"NUMCP", Rule::account}, {"NPIES", Rule::npies}, {"NLIGS", Rule::nligs}, {"NINST", Rule::ninst},
      {"NIPIE", Rule::nipie},   {"NPIEC", Rule::npiec}, {"INPIE", Rule::label}, {"LIBPI", Rule::label},
      {"LIBEC", Rule::label},   {"INDX2", Rule::indx2}, {"RELET", Rule::lettering}};
  if (auto it = byTable.find({table, column}); it != byTable.end()) return it->second;
  if (auto it = byColumn.find(column); it != byColumn.end()) return it->second;
  if (type.find("MONEY") != std::string::npos) return Rule::money;
  if (type.rfind("DATE", 0) == 0) return Rule::day;
  if (type.find("INT") != std::string::npos) return Rule::integer;
  return Rule::keep;
}

struct Column {
  std::string name;
  Rule rule;
};

using Row = std::vector<std::string>;

// Holds the model rows of one prototype, table by table, in rowid order.
struct Group {
  int operations = 0;
  int weight = 0;
  std::vector<Row> rows[kTableCount];
  std::string lastDay;  // the latest day typed in the group: creation and lettering days move with it
};

// Everything read back from the model dossier.
struct Model {
  std::vector<Column> columns[kTableCount];
  std::vector<Group> groups;
  std::map<std::string, std::string> counterKeys;  // journal -> its piece counter's key
  std::vector<std::string> counters;               // NDOC names the posting moved
  std::string today;                                // creation days of the model rows
};

// DONE and ROW count as success, so the results of sqlite3_step can also be passed through here.
void check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw host::HostError(std::string("génération : ") + what + " : " + sqlite3_errmsg(db));
}

// Owns one prepared statement and finalizes it on destruction. Copying is deleted so that the
// statement is finalized only once.
class Query {
 public:
  Query(sqlite3* db, const std::string& sql) : db_(db) {
    check(db, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr), sql.c_str());
  }
  ~Query() { sqlite3_finalize(stmt_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  // Returns true while a row is available and false once the statement is done. Any error throws
  // with the SQL text.
  bool next() {
    int rc = sqlite3_step(stmt_);
    check(db_, rc, sqlite3_sql(stmt_));
    return rc == SQLITE_ROW;
  }
  // A NULL column reads as empty text.
  std::string text(int i) const {
    const unsigned char* t = sqlite3_column_text(stmt_, i);
    return t ? reinterpret_cast<const char*>(t) : "";
  }
  int columns() const { return sqlite3_column_count(stmt_); }
  sqlite3_stmt* get() { return stmt_; }
  // Resets the statement and clears its bindings, so that the same insert can be bound and stepped
  // again for the next row.
  void done() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// sqlite3_exec runs every statement in the text, which is why kReference can be passed in one
// call.
void exec(sqlite3* db, const std::string& sql) {
  check(db, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), sql.c_str());
}

// The position found here indexes Rows directly. A column the schema lacks throws rather than
// returning a position.
std::size_t columnOf(const std::vector<Column> (&columns)[kTableCount], int t, const char* name) {
  for (std::size_t i = 0; i < columns[t].size(); ++i)
    if (columns[t][i].name == name) return i;
  throw host::HostError(std::string("génération : colonne ") + kTables[t] + "." + name + " absente");
}

// Without c, the whole string is returned. For example, "12|3" gives "12".
std::string prefixBefore(const std::string& s, char c) { return s.substr(0, s.find(c)); }

// Reads the full model dossier into memory. The operations must come back exactly as typed, in
// prototype order, or the groups are cut wrongly.
Model readModel(sqlite3* db, const std::vector<Prototype>& protos, const std::string& today) {
  Model m;
  m.today = today;
  std::vector<Row> rows[kTableCount];
  for (int t = 0; t < kTableCount; ++t) {
    Query info(db, std::string("PRAGMA table_info(\"") + kTables[t] + "\")");
    while (info.next()) m.columns[t].push_back({info.text(1), ruleFor(t, info.text(1), info.text(2))});
    std::string list;
    for (const Column& c : m.columns[t]) list += (list.empty() ? "\"" : ", \"") + c.name + "\"";
    Query read(db, "SELECT " + list + " FROM \"" + kTables[t] + "\" ORDER BY rowid");
    while (read.next()) {
      Row row;
      for (int i = 0; i < read.columns(); ++i) row.push_back(read.text(i));
      rows[t].push_back(std::move(row));
    }
  }
  auto col = [&](int t, const char* name) { return columnOf(m.columns, t, name); };
  std::size_t total = 0;
  for (const Prototype& p : protos) total += p.operations;
  // A count that differs means some scripted operation was not saved, so the group boundaries
  // could not be trusted.
  if (rows[tMIRVAE].size() != total)
    throw host::HostError("génération : les opérations modèles ne sont pas toutes enregistrées");
  // Operations come in the order they were typed, their pieces too: a group holds the
  // pieces from its first operation's up to the next group's first (the exchange
  // difference's piece belongs to the settlement before it).
  std::vector<std::string> firstPiece;
  std::size_t op = 0;
  for (const Prototype& p : protos) {
    // The first operation's piece number marks where each group's pieces begin.
    firstPiece.push_back(rows[tMIRVAE][op][col(tMIRVAE, "NPIES")]);
    op += p.operations;
  }
  op = 0;
  for (std::size_t g = 0; g < protos.size(); ++g) {
    // The operation counts come from the prototypes, so the groups line up with the typed order.
    Group group{protos[g].operations, protos[g].weight, {}, {}};
    std::set<std::string> ops, lines, pieces, instances, movements, npiecs;
    for (int i = 0; i < group.operations; ++i, ++op) {
      const Row& r = rows[tMIRVAE][op];
      ops.insert(r[col(tMIRVAE, "IDENT")]);
      // This is the text maximum of the operation days.
      group.lastDay = std::max(group.lastDay, r[col(tMIRVAE, "DTOPE")]);
      group.rows[tMIRVAE].push_back(r);
    }
    // Piece numbers are compared as text. The last group takes every piece from its first one on.
    auto inPieces = [&](const std::string& npies) {
      return npies >= firstPiece[g] && (g + 1 == firstPiece.size() || npies < firstPiece[g + 1]);
    };
    // Scans all rows of table t and keeps, in rowid order, those that keep accepts.
    auto take = [&](int t, auto keep) {
      for (const Row& r : rows[t])
        if (keep(r)) group.rows[t].push_back(r);
    };
    // A line's NUMERO begins with its operation's IDENT, up to the '|'.
    take(tMIRVAL, [&](const Row& r) { return ops.count(prefixBefore(r[col(tMIRVAL, "NUMERO")], '|')) > 0; });
    for (const Row& r : group.rows[tMIRVAL]) lines.insert(r[col(tMIRVAL, "IDENT")]);
    // Without a '|', the whole NUMERO is looked up among the line identifiers.
    take(tMIRVAANA, [&](const Row& r) { return lines.count(prefixBefore(r[col(tMIRVAANA, "NUMERO")], '|')) > 0; });
    take(tMIRVAJUS, [&](const Row& r) { return lines.count(r[col(tMIRVAJUS, "IDENTR")]) > 0; });
    take(tPIECE, [&](const Row& r) { return inPieces(r[col(tPIECE, "NPIES")]); });
    for (const Row& r : group.rows[tPIECE]) {
      instances.insert(r[col(tPIECE, "NINST")]);
      // Piece numbers are told apart in labels by their text alone.
      if (!npiecs.insert(r[col(tPIECE, "NPIEC")]).second)
        throw host::HostError("génération : deux pièces modèles portent le numéro " + r[col(tPIECE, "NPIEC")]);
    }
    // The import instances are those that the group's pieces name.
    take(tINSTANCE, [&](const Row& r) { return instances.count(r[col(tINSTANCE, "NINST")]) > 0; });
    take(tMOUVE, [&](const Row& r) { return inPieces(r[col(tMOUVE, "NPIES")]); });
    for (const Row& r : group.rows[tMOUVE]) movements.insert(r[col(tMOUVE, "UNIQ")]);
    // Analytic rows follow the movement they spread.
    take(tVTSEC, [&](const Row& r) { return movements.count(r[col(tVTSEC, "MOUVE_UNIQ")]) > 0; });
    take(tECHEA, [&](const Row& r) { return inPieces(r[col(tECHEA, "NPIES")]); });
    m.groups.push_back(std::move(group));
  }
  // A journal missing from this map gets the key "N" in writeYear.
  Query keys(db, "SELECT NUMJL, CLE FROM NUMPI");
  while (keys.next()) m.counterKeys[keys.text(0)] = keys.text(1);
  Query names(db, "SELECT NOM FROM NDOC");
  while (names.next()) m.counters.push_back(names.text(0));
  return m;
}

// ---- copying a group

// An exact decimal text multiplied by a small whole number: '8.5' x 3 = '25.5'.
std::string times(const std::string& amount, int k) {
  if (k == 1 || amount == "0") return amount;
  bool negative = !amount.empty() && amount[0] == '-';
  std::string digits = amount.substr(negative ? 1 : 0);
  std::size_t point = digits.find('.');
  std::size_t decimals = point == std::string::npos ? 0 : digits.size() - point - 1;
  if (point != std::string::npos) digits.erase(point, 1);
  std::string out = std::to_string(std::stoll(digits) * k);
  if (decimals > 0) {
    if (out.size() <= decimals) out.insert(0, decimals - out.size() + 1, '0');
    out.insert(out.size() - decimals, ".");
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return negative ? "-" + out : out;
}

std::string isoDay(const year_month_day& d) { return host::jourIso(d); }

// Text that host::lireJour does not give a day for is returned as it stands.
std::string shiftDay(const std::string& iso, int days) {
  auto day = host::lireJour(iso);
  if (!day || !*day) return iso;
  return isoDay(year_month_day(sys_days(**day) + std::chrono::days(days)));
}

// Writes n in base 26 with letters, at least three of them. 0 gives "AAA" and 27 gives "ABB".
std::string letteringCode(long long n) {
  std::string code;
  for (long long rest = n; rest > 0 || code.size() < 3; rest /= 26) code.insert(code.begin(), char('A' + rest % 26));
  return code;
}

// Holds one prepared insert per table and the counters shared by every copy. All copies draw from
// these counters, so their identifiers, piece numbers and letterings never repeat.
class Writer {
 public:
  Writer(sqlite3* db, const Model& model, long operations, unsigned seed)
      : db_(db), model_(model), random_(seed) {
    for (int t = 0; t < kTableCount; ++t) {
      std::string names, marks;
      for (const Column& c : model.columns[t]) {
        names += (names.empty() ? "\"" : ", \"") + c.name + "\"";
        marks += marks.empty() ? "?" : ", ?";
      }
      inserts_.push_back(std::make_unique<Query>(
          db, std::string("INSERT INTO \"") + kTables[t] + "\" (" + names + ") VALUES (" + marks + ")"));
    }
    for (Tiers kind : {Tiers::client, Tiers::supplier, Tiers::staff})
      tiersCounts_[kTiers[int(kind)].prefix] = tiersCount(kind, operations);
    Query counters(db, "SELECT NOM, DERNIER FROM NDOC");
    while (counters.next()) counters_[counters.text(0)] = std::stoll(counters.text(1));
    for (const Group& g : model.groups) weights_.push_back(g.weight);
  }

  // Writes groups until `operations` are written, the days moving through the exercise.
  void writeYear(long operations) {
    std::discrete_distribution<int> any(weights_.begin(), weights_.end());
    std::vector<double> singles;
    // Only groups of one operation keep their weight here, for the case where a single operation
    // remains.
    for (const Group& g : model_.groups) singles.push_back(g.operations == 1 ? g.weight : 0);
    std::discrete_distribution<int> single(singles.begin(), singles.end());
    const int daysInYear = 366;  // 2024
    long written = 0, sinceCommit = 0;
    exec(db_, "BEGIN IMMEDIATE");
    while (written < operations) {
      // Groups hold one or two operations. Taking a single group when one operation remains makes
      // the total land exactly on operations.
      int g = operations - written == 1 ? single(random_) : any(random_);
      // Days are spread in proportion to progress. With 1000 operations, the copy starting at 500
      // written goes on day 500 × 351 / 1000 = 175.
      int day = static_cast<int>(static_cast<long long>(written) * (daysInYear - kDaysTyped) / operations);
      copy(model_.groups[g], day);
      written += model_.groups[g].operations;
      // The work is committed every 50000 groups, so a large year is not held in one transaction.
      if (++sinceCommit == 50000) {
        exec(db_, "COMMIT");
        exec(db_, "BEGIN IMMEDIATE");
        sinceCommit = 0;
      }
    }
    // The counters stand where the posting would have left them.
    Query numpi(db_, "INSERT OR REPLACE INTO NUMPI (NUMJL, CLE, NUMERO) VALUES (?, ?, ?)");
    // pieceNumbers_ holds only the numbers drawn in this run, so each journal's counter is set to
    // its last copied piece.
    for (const auto& [journal, last] : pieceNumbers_) {
      auto key = model_.counterKeys.find(journal);
      sqlite3_bind_text(numpi.get(), 1, journal.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(numpi.get(), 2, key == model_.counterKeys.end() ? "N" : key->second.c_str(), -1,
                        SQLITE_TRANSIENT);
      sqlite3_bind_int64(numpi.get(), 3, last);
      numpi.next();
      numpi.done();
    }
    Query ndoc(db_, "INSERT OR REPLACE INTO NDOC (NOM, DERNIER) VALUES (?, ?)");
    // Only counters the model's NDOC lists are written back. A counter used only in this Writer,
    // such as LETTRAGE when NDOC lacks it, is not stored.
    for (const std::string& name : model_.counters) {
      sqlite3_bind_text(ndoc.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(ndoc.get(), 2, counters_[name]);
      ndoc.next();
      ndoc.done();
    }
    exec(db_, "COMMIT");
  }

 private:
  // Holds everything that one copy translates. Each map goes from a model value to its new value,
  // so all rows of the copy agree.
  struct Copy {
    // Added to every day of the copy.
    int days = 0;  // how far the copy's days are moved
    // Multiplies every amount of the copy, drawn between 1 and 9.
    int factor = 1;
    // The group's latest day, moved; creation days become this day.
    std::string lastDay;
    std::map<std::string, std::string> ids[int(Rule::nusys) + 1];  // by the rule that draws them
    // accounts maps model tiers to drawn tiers, npiecs maps model piece numbers to new ones, and
    // letters maps upper-cased model lettering codes to new ones.
    std::map<std::string, std::string> accounts, npiecs, letters;
  };

  // A fresh identifier from `counter`, as wide as the model's when it is zero-filled text.
  std::string draw(const char* counter, const std::string& old) {
    return padded(++counters_[counter], old.rfind('0', 0) == 0 ? old.size() : 0);
  }

  // Builds every translation first, then writes the tables in kTables order, where referenced rows
  // come before the rows that refer to them.
  void copy(const Group& g, int dayOfYear) {
    Copy c;
    // The days move by the distance from the invoice day to dayOfYear. Day 0 gives −9, so the
    // invoice lands on 1 January.
    c.days = dayOfYear - static_cast<int>((sys_days(*host::lireJour(kInvoiceDay).value()) -
                                           sys_days(kExerciseStart)).count());
    c.factor = 1 + static_cast<int>(random_() % 9);
    c.lastDay = shiftDay(g.lastDay, c.days);
    // First the identifiers each row draws, so that every reference finds its new value.
    const struct {
      int table;
      const char* column;
      Rule rule;
      const char* counter;
    } drawn[] = {{tMIRVAE, "IDENT", Rule::opIdent, "MIRVAE"},   {tMIRVAL, "IDENT", Rule::lineIdent, "MIRVAL"},
                 {tMIRVAANA, "IDENT", Rule::anaIdent, "MIRVAANA"}, {tPIECE, "NPIES", Rule::npies, "PIECE"},
                 {tINSTANCE, "NINST", Rule::ninst, "IMPORT_INSTANCE"}, {tMOUVE, "UNIQ", Rule::uniq, "MOUVE"},
                 {tVTSEC, "UNIQ", Rule::vtsec, "VTSEC"},         {tECHEA, "NUSYS", Rule::nusys, "ECHEA"}};
    for (const auto& d : drawn) {
      std::size_t i = column(d.table, d.column);
      for (const Row& r : g.rows[d.table]) c.ids[int(d.rule)][r[i]] = draw(d.counter, r[i]);
    }
    std::size_t npiec = column(tPIECE, "NPIEC"), journal = column(tPIECE, "NUMJL");
    for (const Row& r : g.rows[tPIECE]) {
      const std::string& old = r[npiec];
      // The text before the last digit run is kept, and the digits are replaced by the journal's
      // next number. "AC000012" becomes "AC" followed by that number.
      std::string prefix = old.substr(0, old.find_last_not_of("0123456789") + 1);
      if (old.find_last_not_of("0123456789") == std::string::npos) prefix.clear();
      c.npiecs[old] = prefix + std::to_string(++pieceNumbers_[r[journal]]);
    }
    // Each eight-character tiers account of the model is given one random tiers of the same class.
    // The headers are mapped first and the lines reuse the same choice.
    for (const Row& r : g.rows[tMIRVAE]) {
      const std::string& account = r[column(tMIRVAE, "NUMCP")];
      if (account.size() == 8) c.accounts[account] = anyTiers(account.substr(0, 3));
    }
    for (const Row& r : g.rows[tMIRVAL]) {
      const std::string& account = r[column(tMIRVAL, "NUMCP")];
      if (account.size() == 8 && !c.accounts.count(account)) c.accounts[account] = anyTiers(account.substr(0, 3));
    }
    for (int t = 0; t < kTableCount; ++t)
      for (const Row& r : g.rows[t]) {
        if (t == tMOUVE) writeMovement(r, c);
        else write(t, r, c);
      }
  }

  // at() throws for a prefix other than the three tiers classes.
  std::string anyTiers(const std::string& prefix) {
    return tiersAccount(prefix, static_cast<long>(random_() % tiersCounts_.at(prefix)));
  }

  std::size_t column(int t, const char* name) const { return columnOf(model_.columns, t, name); }

  // Every movement of the books goes through here: whatever is kept beside the
  // movements (an account's totals) is kept in step from this one place.
  void writeMovement(const Row& r, Copy& c) { write(tMOUVE, r, c); }

  // Translates one model row by the rule of each column, binds the result and inserts it.
  void write(int t, const Row& r, Copy& c) {
    const auto& cols = model_.columns[t];
    Row out(r.size());
    auto mapped = [&](Rule rule, const std::string& old) {
      auto& ids = c.ids[int(rule)];
      auto it = ids.find(old);
      return it == ids.end() ? old : it->second;
    };
    for (std::size_t i = 0; i < cols.size(); ++i) {
      const std::string& v = r[i];
      switch (cols[i].rule) {
        case Rule::money: out[i] = times(v, c.factor); break;
        // A model day equal to the day the model was typed is a creation day, so it takes the
        // copy's last day instead of being moved.
        case Rule::day: out[i] = v.empty() ? v : v == model_.today ? c.lastDay : shiftDay(v, c.days); break;
        case Rule::account: {
          auto it = c.accounts.find(v);
          out[i] = it == c.accounts.end() ? v : it->second;
          break;
        }
        case Rule::npiec: {
          auto it = c.npiecs.find(v);
          out[i] = it == c.npiecs.end() ? v : it->second;
          break;
        }
        // Rewrites each word that is a model piece number. Words are rejoined with single spaces.
        case Rule::label: {
          std::istringstream words(v);
          std::string word, text;
          while (words >> word) {
            auto it = c.npiecs.find(word);
            text += (text.empty() ? "" : " ") + (it == c.npiecs.end() ? word : it->second);
          }
          out[i] = text;
          break;
        }
        // The same code in upper or lower case maps to one new code. The case is kept: a
        // lower-case model code gives the new code in lower case. The first code drawn is "AAA".
        case Rule::lettering: {
          if (v.empty()) break;
          std::string upper = host::text::upper(v);
          auto [it, fresh] = c.letters.try_emplace(upper);
          if (fresh) it->second = letteringCode(++counters_["LETTRAGE"] - 1);
          out[i] = v == upper ? it->second : host::text::lower(it->second);
          break;
        }
        case Rule::opIdent: case Rule::lineIdent: case Rule::anaIdent: case Rule::npies: case Rule::ninst:
        case Rule::uniq: case Rule::vtsec: case Rule::nusys:
          out[i] = mapped(cols[i].rule, v);
          break;
        // The first 11 characters are the piece's NPIES and are replaced. The rest of the value is
        // kept.
        case Rule::nligs: out[i] = mapped(Rule::npies, v.substr(0, 11)) + v.substr(std::min<std::size_t>(11, v.size())); break;
        case Rule::nipie: out[i] = std::to_string(std::stoll(mapped(Rule::npies, r[column(tPIECE, "NPIES")]))); break;
        // The operation identifier before the '|' is replaced and the suffix is kept.
        case Rule::opNumero: out[i] = mapped(Rule::opIdent, prefixBefore(v, '|')) + v.substr(prefixBefore(v, '|').size()); break;
        // A NUMERO without '|' is an analytic identifier. Otherwise it begins with a line
        // identifier.
        case Rule::anaNumero:
          out[i] = v.find('|') == std::string::npos
                       ? mapped(Rule::anaIdent, v)
                       : mapped(Rule::lineIdent, prefixBefore(v, '|')) + v.substr(prefixBefore(v, '|').size());
          break;
        case Rule::lineRef: out[i] = mapped(Rule::lineIdent, v); break;
        // "0" stands for no movement and is kept as it is.
        case Rule::uniqRef: out[i] = v == "0" ? v : mapped(Rule::uniq, v); break;
        case Rule::nusysRef: out[i] = mapped(Rule::nusys, v); break;
        case Rule::indx1: out[i] = mapped(Rule::uniq, v); break;
        case Rule::indx2: case Rule::integer: case Rule::keep: out[i] = v; break;
      }
    }
    // The account's index reads the copy's account and day.
    for (std::size_t i = 0; i < cols.size(); ++i)
      if (cols[i].rule == Rule::indx2) out[i] = out[column(t, "NUMCP")] + "|" + out[column(t, "DTOPE")];
    Query& insert = *inserts_[t];
    for (std::size_t i = 0; i < out.size(); ++i) {
      Rule rule = cols[i].rule;
      // These columns are bound as integers, so their text must parse with stoll.
      bool whole = rule == Rule::integer || rule == Rule::uniq || rule == Rule::vtsec || rule == Rule::nusys ||
                   rule == Rule::uniqRef || rule == Rule::nusysRef || rule == Rule::nipie;
      if (whole) sqlite3_bind_int64(insert.get(), int(i) + 1, std::stoll(out[i]));
      else sqlite3_bind_text(insert.get(), int(i) + 1, out[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    insert.next();
    insert.done();
  }

  sqlite3* db_;
  const Model& model_;
  std::mt19937 random_;
  std::vector<std::unique_ptr<Query>> inserts_;
  // Tiers counts by class prefix, used by anyTiers.
  std::map<std::string, long> tiersCounts_;
  // The last value of each counter by name, raised by draw and by lettering.
  std::map<std::string, long long> counters_;
  // The last piece number by journal. It starts empty in each Writer, so the first copied piece of
  // a journal is number 1.
  std::map<std::string, long long> pieceNumbers_;
  std::vector<double> weights_;
};

// Creates the tiers accounts that the prototypes and anyTiers refer to, with the same names and
// numbers that tiersName and tiersAccount give. The journal, document type and payment mode are
// fixed. Streets are numbered 1 to 90, and the towns cycle through six entries.
void writeTiers(sqlite3* db, long operations) {
  Query insert(db,
               "INSERT INTO COMPT (NUMCP, LIBCP, NATUC, CTYPR, JLTRT, CTYEC, RGPAY, ADRE1, CPOCP, VILCP) "
               "VALUES (?, ?, ?, ?, 'BQ', 'FACT', 'VIR', ?, ?, ?)");
  constexpr const char* kTowns[][2] = {{"24000", "PÉRIGUEUX"}, {"24100", "BERGERAC"}, {"33000", "BORDEAUX"},
                                       {"87000", "LIMOGES"},   {"46000", "CAHORS"},   {"19100", "BRIVE"}};
  for (Tiers kind : {Tiers::client, Tiers::supplier, Tiers::staff}) {
    const TiersKind& k = kTiers[int(kind)];
    for (long i = 0, n = tiersCount(kind, operations); i < n; ++i) {
      std::string number = tiersAccount(kind, i), name = tiersName(kind, i);
      std::string street = std::to_string(1 + i % 90) + " rue " + kSurnames[(i * 7) % std::size(kSurnames)];
      const auto& town = kTowns[i % std::size(kTowns)];
      const std::string values[] = {number, name, k.nature, k.terms, street, town[0], town[1]};
      for (int v = 0; v < 7; ++v) sqlite3_bind_text(insert.get(), v + 1, values[v].c_str(), -1, SQLITE_TRANSIENT);
      insert.next();
      insert.done();
    }
  }
}

// Opening without SQLITE_OPEN_CREATE requires the file to exist. The handle is closed even on
// failure, because sqlite3_open_v2 may still allocate one.
sqlite3* openRaw(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw host::HostError("génération : « " + path + " » ne s'ouvre pas");
  }
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// Closes the connection when it leaves scope, so each phase of generateCompanyYear releases the
// file before the next one opens it.
struct RawDb {
  explicit RawDb(const std::string& path) : db(openRaw(path)) {}
  ~RawDb() { sqlite3_close(db); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  sqlite3* db;
};

// The WAL, shared-memory and journal files are removed together with the dossier. A missing file
// is skipped.
void removeDossier(const std::string& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + suffix);
}

}  // namespace

// The company, reference data and tiers are written in one transaction, and any failure removes
// the dossier. The TRUNCATE checkpoint puts the WAL contents into the main file.
// generateCompanyYear copies only that main file.
void createGeneratedCompany(const std::string& path, long operations) {
  if (operations < 1) throw host::HostError("le nombre d'opérations doit être d'au moins 1");
  creerSociete(path, Company{"Menuiserie du Vallon SARL", kExerciseStart});
  try {
    RawDb db(path);
    exec(db.db, "BEGIN IMMEDIATE");
    exec(db.db, kReference);
    writeTiers(db.db, operations);
    exec(db.db, "COMMIT");
    exec(db.db, "PRAGMA wal_checkpoint(TRUNCATE)");
  } catch (...) {
    removeDossier(path);
    throw;
  }
}

// The scripts are concatenated in prototype order, the order readModel relies on. A refused script
// throws with the transcript.
void typeModelOperations(const std::string& path) {
  std::string script;
  for (const Prototype& p : prototypes()) script += p.script;
  std::istringstream in(script);
  std::ostringstream transcript;
  if (jouer(path, in, "opérations modèles", transcript, "generate") != 0)
    throw host::HostError("génération : les écrans ont refusé une opération modèle\n" + transcript.str());
}

// Any failure removes both the dossier and the model copy. The Writer is scoped so that its
// connection is closed before the dossier is reopened to rebuild the totals.
void generateCompanyYear(const std::string& path, long operations, unsigned seed) {
  createGeneratedCompany(path, operations);
  // The model operations are typed on a copy of the dossier as it is now, under a name
  // of this process's own: a file of that name already there is never replaced.
  const std::string model = path + ".modele-" + std::to_string(::getpid());
  if (std::filesystem::exists(model)) {
    removeDossier(path);
    throw host::HostError("génération : « " + model + " » existe déjà");
  }
  try {
    std::filesystem::copy_file(path, model);
    typeModelOperations(model);
    Model m;
    {
      RawDb db(model);
      // prototypes() is rebuilt here for its operation counts and weights, which match the scripts
      // that were typed. Today's date identifies the creation days the screens wrote.
      m = readModel(db.db, prototypes(), host::jourIso(host::clock::today()));
    }
    removeDossier(model);
    {
      RawDb db(path);
      Writer writer(db.db, m, operations, seed);
      writer.writeYear(operations);
    }
    // The movements were written beside the ledger: its totals by month are made from them.
    host::rebuildAccountTotals(*dossier::ouvrirDossier(path));
  } catch (...) {
    removeDossier(model);
    removeDossier(path);
    throw;
  }
}

// Writes each table's row count and the number of client, supplier and staff accounts.
void describeGenerated(const std::string& path, std::ostream& out) {
  RawDb db(path);
  for (const char* table : {"MIRVAE", "MIRVAL", "MIRVAANA", "MIRVAJUS", "PIECE", "MOUVE", "VTSEC", "ECHEA"}) {
    Query count(db.db, std::string("SELECT count(*) FROM \"") + table + "\"");
    count.next();
    out << table << " : " << count.text(0) << "\n";
  }
  Query tiers(db.db, "SELECT count(*) FROM COMPT WHERE NATUC IN ('C', 'F', 'A')");
  tiers.next();
  out << "tiers : " << tiers.text(0) << "\n";
}

}  // namespace app
