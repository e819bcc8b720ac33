/*
 * Writes test operations straight into the MIRVAE, MIRVAL and MIRVAANA input tables, runs posting
 * modules as single session actions, and reads the ledger back from MIRVAE and MOUVE. TearDown
 * checks that every piece in MOUVE nets to zero in euros and in its own currency, and that account
 * totals match the movements, before the dossier teardown runs.
 */
#include "tests/posting/posting_fixture.h"

#include <map>

#include "host/account_totals.h"
#include "host/automate.h"
#include "host/decimal.h"
#include "host/registry.h"
#include "services/ledger.h"

namespace testing_support {

namespace {

using host::Decimal;

// An empty amount counts as zero; any other text is parsed and dereferenced, so it must be a valid
// decimal.
Decimal montant(const std::string& text) { return text.empty() ? Decimal() : *Decimal::parse(text); }

void inserer(host::Database& db, const std::string& sql, const std::vector<std::string>& values) {
  host::Statement s = db.prepare(sql);
  // Statement parameters are 1-based, so values[0] fills the first "?".
  for (std::size_t i = 0; i < values.size(); ++i) s.bind(static_cast<int>(i) + 1, values[i]);
  s.step();
}

}  // namespace

void PostingTest::TearDown() {
  std::map<std::string, Decimal> balance, balanceInPieceCurrency;
  {
    host::Statement s = base().prepare("SELECT NPIES, MTDEB, MTCRE, MTDEBS, MTCRES FROM MOUVE");
    while (s.step()) {
      // Nets each piece by debit minus credit: a piece with 120 debit and 100 + 20 credit sums to
      // 0.
      balance[s.text(0)] += montant(s.text(1)) - montant(s.text(2));
      balanceInPieceCurrency[s.text(0)] += montant(s.text(3)) - montant(s.text(4));
    }
  }
  for (const auto& [piece, rest] : balance) EXPECT_TRUE(rest.isZero()) << "pièce " << piece << " déséquilibrée";
  for (const auto& [piece, rest] : balanceInPieceCurrency)
    EXPECT_TRUE(rest.isZero()) << "pièce " << piece << " déséquilibrée en monnaie de pièce";
  EXPECT_EQ(host::accountTotalsDifference(base()), std::nullopt);
  DossierTest::TearDown();
}

void PostingTest::ecrire(const OperationEssai& op) {
  Decimal ht, tva;
  for (std::size_t i = 0; i < op.lignes.size(); ++i) {
    const LigneEssai& l = op.lignes[i];
    ht += montant(l.ht);
    tva += montant(l.tva);
    // The line's 1-based position builds both its IDENT ("OP000001-3") and its NUMERO, zero-padded
    // to six digits ("OP000001|000003").
    std::string order = std::to_string(i + 1);
    std::string ident = op.ident + "-" + order;
    inserer(base(),
            "INSERT INTO MIRVAL (IDENT, NUMERO, NUMCP, LIBEC, COTVA, HT, TVA, TTC, SENS_DC) "
            "VALUES (?, ?, ?, 'ligne', ?, ?, ?, ?, ?)",
            {ident, op.ident + "|" + std::string(6 - order.size(), '0') + order, l.numcp, l.cotva, l.ht, l.tva,
             l.ttc.empty() ? (montant(l.ht) + montant(l.tva)).toString(0) : l.ttc, l.sensDc});
    // Each analytic row gets its own IDENT from the line's IDENT plus "A" and its index, and
    // NUMERO takes the line's IDENT followed by "|".
    for (std::size_t a = 0; a < l.ventilation.size(); ++a)
      inserer(base(), "INSERT INTO MIRVAANA (IDENT, NUMERO, CSECT, MTADE, MTACR) VALUES (?, ?, ?, ?, ?)",
              {ident + "A" + std::to_string(a), ident + "|", l.ventilation[a][0], l.ventilation[a][1],
               l.ventilation[a][2]});
  }
  // The header's HT and TVA are the sums of its lines; its TTC, when not given, is their sum.
  std::string ttc = op.ttc.empty() ? (ht + tva).toString(0) : op.ttc;
  inserer(base(),
          "INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMCP, NUMJL, NPIEC, INPIE, NPIES, MONNAIE_IDENT, COURS, DTECH, "
          "SAISIE_MTT, HT, TVA, TTC, TYPE_DR) VALUES (?, ?, ?, ?, ?, 'VT0042', 'Facture client n° VT0042', ?, ?, ?, "
          "'2024-04-14', '1', ?, ?, ?, ?)",
          {op.ident, op.type, op.dtope, op.numcp, op.numjl, op.npies, op.monnaie, op.cours, ht.toString(0),
           tva.toString(0), ttc, op.typeDr});
}

void PostingTest::lancer(const char* module, host::Evt& evt) {
  // The module runs inside session().action, so evt must outlive this call.
  session().action([&] { session().executer(host::Registre::instance().creer(module, &evt)); });
}

void PostingTest::poster(const std::string& ident, const std::string& type) {
  host::EvtParamVal evt(1, ident);
  lancer(("MIRVAE-CREER_PIECE_" + type).c_str(), evt);
}

std::string PostingTest::npies(const std::string& ident) {
  host::Statement s = base().prepare("SELECT NPIES FROM MIRVAE WHERE IDENT = ?");
  s.bind(1, ident);
  // Gives an empty string when the operation has no MIRVAE row.
  std::string value = s.step() ? s.text(0) : std::string();
  return value;
}

std::vector<std::string> PostingTest::mouvements(const std::string& piece) {
  std::vector<std::string> out;
  host::Statement s = base().prepare("SELECT NUMCP, MTDEB, MTCRE FROM MOUVE WHERE NPIES = ? ORDER BY NLIGS");
  s.bind(1, piece);
  while (s.step()) {
    Decimal debit = montant(s.text(1)), credit = montant(s.text(2));
    // A movement whose debit and credit are both zero is listed on the debit side, as "D 0.00".
    bool onDebit = !debit.isZero() || credit.isZero();
    out.push_back(s.text(0) + (onDebit ? " D " : " C ") + (onDebit ? debit : credit).toString(2));
  }
  return out;
}

// std::stoll throws when the query's text is not a number, an empty result included.
long long PostingTest::compte(const std::string& query) { return std::stoll(sql(query)); }

}  // namespace testing_support
