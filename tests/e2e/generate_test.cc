// The generated company's year: its books pass the program's own checks, and each of
// its operations holds, kind by kind, the rows the screens write for one typed by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <set>
#include <sstream>

#include "app/exports.h"
#include "app/fec_export.h"
#include "app/generate.h"
#include "app/script.h"
#include "dossier/dossier.h"
#include "host/audit.h"
#include "host/text.h"
#include "tests/support/fixture.h"

namespace {

// Deletes the dossier file with its SQLite -wal and -shm companions; std::filesystem::remove
// returns false rather than failing when one of them is absent.
void removeDossier(const std::string& path) { for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path + end); }

// One generated dossier serves every test of the suite: SetUpTestSuite loads the modules, then
// generates it; TearDownTestSuite removes it after the last test.
class GenerateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::chargerModules();
    path_ = testing_support::cheminTemporaire("generate");
    app::generateCompanyYear(path_, 1500, 7);
  }
  static void TearDownTestSuite() { removeDossier(path_); }
  // Opens the dossier afresh and returns the general ledger as printed text, so the test reads the
  // same totals line a person would.
  static std::string ledger(const std::string& path) {
    std::ostringstream out;
    app::imprimerGrandLivre(*dossier::ouvrirDossier(path), out);
    return out.str();
  }
  static inline std::string path_;
};

TEST_F(GenerateTest, BooksPassTheLedgerTheFecAndTheTrailChecks) {
  std::string text = ledger(path_);
  const std::string debitSays = "Total des mouvements : débit ", creditSays = ", crédit ";
  // The credit label is searched only after the debit one; if the debit label is missing, find
  // starting at npos also yields npos, so the single assertion covers both.
  std::size_t debit = text.find(debitSays), credit = text.find(creditSays, debit);
  ASSERT_NE(credit, std::string::npos) << text;
  // Moves each position past its label; the debit value ends at the comma before ", crédit", the
  // credit value at the line end, e.g. "débit 120.00 EUR, crédit 120.00 EUR" compares "120.00 EUR"
  // with "120.00 EUR".
  debit += debitSays.size(), credit += creditSays.size();
  EXPECT_EQ(text.substr(debit, text.find(',', debit) - debit), text.substr(credit, text.find('\n', credit) - credit));
  auto db = dossier::ouvrirDossier(path_);
  std::ostringstream fec, notes;
  // The returned count must pass 5000, so an export that wrote almost nothing fails here.
  EXPECT_GT(app::exporterFec(*db, {}, fec, notes), 5000);
  // Only lettering done goes to the FEC, a code with its day, never a group still open
  // (the books hold some: part-paid invoices).
  std::istringstream fecLines(fec.str());
  int lettered = 0;
  std::string line;
  std::getline(fecLines, line);  // the header
  while (std::getline(fecLines, line)) {
    // Starts with one empty field and opens a new one at each tab, so empty fields are kept and 17
    // tabs give 18 fields.
    std::vector<std::string> f(1);
    for (char c : line) c == '\t' ? void(f.emplace_back()) : f.back().push_back(c);
    ASSERT_EQ(f.size(), 18u) << line;
    // Fields 13 and 14 are the lettering code and its day: both empty or both filled, and the code
    // must already be upper case.
    EXPECT_TRUE(f[13].empty() == f[14].empty() && f[13] == host::text::upper(f[13])) << line;
    lettered += !f[13].empty();
  }
  EXPECT_GT(lettered, 0);
  // A lower-case RELET marks a group still open; requiring some shows the FEC check above met open
  // groups and left them out.
  host::Statement open = db->prepare("SELECT count(*) FROM MOUVE WHERE RELET <> upper(RELET)");
  ASSERT_TRUE(open.step());
  EXPECT_GT(open.integer(0), 0);
  // The audit trail's chain must verify with no broken record.
  EXPECT_EQ(host::audit::verify(*db).broken, 0);
  // The exchange differences are the ledger's own pieces, made without an operation.
  for (const std::string& fault : testing_support::incoherences(*db)) {
    host::Statement odc = db->prepare("SELECT 1 FROM PIECE WHERE NUMJL = 'ODC' AND ? LIKE '%: ' || NPIES");
    EXPECT_TRUE(odc.bind(1, fault).step()) << fault;
  }
  // Each query counts what is wrong.
  static const std::pair<const char*, const char*> checks[] = {
      {"line without its movement", "SELECT count(*) FROM MIRVAL WHERE MOUVE_UNIQ NOT IN (SELECT UNIQ FROM MOUVE)"},
      {"due date off its movements",
       "SELECT count(*) FROM ECHEA WHERE UNIQ NOT IN (SELECT UNIQ FROM MOUVE) OR (UNIQR <> 0 AND UNIQR NOT IN "
       "(SELECT UNIQ FROM MOUVE)) OR INDX1 <> CAST(UNIQ AS TEXT)"},
      {"settlement off its line or due date",
       "SELECT count(*) FROM MIRVAJUS WHERE NUSYS NOT IN (SELECT NUSYS FROM ECHEA) OR IDENTR NOT IN (SELECT IDENT "
       "FROM MIRVAL)"},
      {"analytic row off its movement", "SELECT count(*) FROM VTSEC WHERE MOUVE_UNIQ NOT IN (SELECT UNIQ FROM MOUVE)"},
      {"movement keys", "SELECT count(*) FROM MOUVE WHERE substr(NLIGS, 1, 11) <> NPIES OR length(NLIGS) <> 15 OR "
                        "INDX2 <> NUMCP || '|' || DTOPE"},
      {"lettered group not balanced",
       "SELECT count(*) FROM (SELECT RELET FROM MOUVE WHERE RELET <> '' AND RELET = upper(RELET) GROUP BY RELET "
       "HAVING sum(CAST(MTDEB AS REAL)) - sum(CAST(MTCRE AS REAL)) NOT BETWEEN -0.001 AND 0.001)"},
      {"piece numbers with gaps or counters behind",
       "SELECT count(*) FROM (SELECT NUMJL, count(DISTINCT NPIEC) n, max(CAST(ltrim(NPIEC, 'VT') AS INT)) top FROM "
       "PIECE GROUP BY NUMJL) p LEFT JOIN NUMPI c USING (NUMJL) WHERE c.NUMERO IS NOT p.n OR p.top <> p.n"},
      {"identifier counters behind",
       "SELECT count(*) FROM NDOC WHERE DERNIER < CASE NOM WHEN 'MIRVAE' THEN (SELECT max(CAST(IDENT AS INT)) FROM "
       "MIRVAE) WHEN 'MIRVAL' THEN (SELECT max(CAST(IDENT AS INT)) FROM MIRVAL) WHEN 'MOUVE' THEN (SELECT max(UNIQ) "
       "FROM MOUVE) WHEN 'ECHEA' THEN (SELECT max(NUSYS) FROM ECHEA) WHEN 'PIECE' THEN (SELECT max(CAST(NPIES AS "
       "INT)) FROM PIECE) WHEN 'VTSEC' THEN (SELECT max(UNIQ) FROM VTSEC) ELSE 0 END"},
  };
  // Each query yields one count, read as text, which must be "0".
  for (const auto& [what, sql] : checks) {
    host::Statement s = db->prepare(sql);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), "0") << what;
  }
}

// What an operation wrote, identifiers, amounts and days masked: tiers by their class,
// a lettering code by its case, every number as '#', every amount by its sign.
std::set<std::string> shapes(const std::string& path, const std::string& kind) {
  // ?1 is the operation's IDENT; its lines are the MIRVAL rows whose NUMERO starts with "IDENT|",
  // and the analytic and settlement rows hang off those lines' IDENT.
  static const char* const rows[] = {
      "SELECT * FROM MIRVAE WHERE IDENT = ?1",
      "SELECT * FROM MIRVAL WHERE NUMERO GLOB ?1 || '|*' ORDER BY NUMERO",
      "SELECT a.* FROM MIRVAANA a JOIN MIRVAL l ON a.NUMERO GLOB l.IDENT || '|*' WHERE l.NUMERO GLOB ?1 || '|*'",
      "SELECT j.* FROM MIRVAJUS j JOIN MIRVAL l ON j.IDENTR = l.IDENT WHERE l.NUMERO GLOB ?1 || '|*'",
      "SELECT p.* FROM PIECE p JOIN MIRVAE e USING (NPIES) WHERE e.IDENT = ?1",
      "SELECT m.* FROM MOUVE m JOIN MIRVAE e USING (NPIES) WHERE e.IDENT = ?1 ORDER BY m.NLIGS",
      "SELECT v.* FROM VTSEC v JOIN MOUVE m ON m.UNIQ = v.MOUVE_UNIQ JOIN MIRVAE e USING (NPIES) WHERE e.IDENT = ?1",
      "SELECT c.* FROM ECHEA c JOIN MIRVAE e USING (NPIES) WHERE e.IDENT = ?1 ORDER BY c.NUSYS",
  };
  // "-12.5" passes (from 1, point 3); "12" passes too, since npos equals rfind's npos; ".5", "1."
  // and "-" fail.
  auto amount = [](const std::string& v) {  // digits, a point and digits after, a minus before
    std::size_t from = v[0] == '-', point = v.find('.'), other = v.find_first_not_of("0123456789.", from);
    return v.size() > from && other == std::string::npos && point == v.rfind('.') && point != from && point + 1 != v.size();
  };
  auto db = dossier::ouvrirDossier(path);
  std::set<std::string> found;
  host::Statement ops = db->prepare("SELECT IDENT FROM MIRVAE WHERE TYPE = ?");
  for (ops.bind(1, kind); ops.step();) {
    std::string shape;
    for (const char* sql : rows) {
      host::Statement s = db->prepare(sql);
      for (s.bind(1, ops.text(0)); s.step(); shape += "\n")
        for (int i = 0; i < s.columnCount(); ++i) {
          std::string v = s.text(i), name = s.columnName(i);
          // Eight-character account numbers keep only their first three characters, so different
          // tiers of one class give the same shape.
          if (name == "NUMCP" && v.size() == 8) v = v.substr(0, 3) + "#";
          else if (name == "RELET") v = v.empty() ? v : std::islower(v[0]) ? "a" : "A";
          else if (!v.empty() && amount(v)) v = v[0] == '-' ? "-" : v == "0" ? "0" : "+";
          else {  // every run of digits as '#'
            // Each run of digits becomes a single '#': "VT0001" gives "VT#", "2024-03-15" gives
            // "#-#-#".
            std::string masked;
            for (char c : v)
              if (!std::isdigit(static_cast<unsigned char>(c)) || masked.empty() || masked.back() != '#')
                masked += std::isdigit(static_cast<unsigned char>(c)) ? '#' : c;
            v = masked;
          }
          shape += v + "|";
        }
    }
    // A set, so operations of identical shape count once; the test compares which shapes exist,
    // not how many.
    found.insert(shape);
  }
  return found;
}

TEST_F(GenerateTest, EachKindHoldsTheRowsTheScreensWriteForIt) {
  // A small company whose model operations are typed through the screens gives the reference
  // shapes.
  std::string typed = testing_support::cheminTemporaire("generate-typed");
  app::createGeneratedCompany(typed, 50);
  app::typeModelOperations(typed);
  for (const char* kind : {"FC", "FF", "NDF", "BQ", "CA", "OD"}) {
    std::set<std::string> byHand = shapes(typed, kind);
    // Without rows typed by hand, two empty sets would compare equal and prove nothing.
    EXPECT_FALSE(byHand.empty()) << kind;
    EXPECT_EQ(shapes(path_, kind), byHand) << kind;
  }
  removeDossier(typed);
}

}  // namespace
