// Invoices posted, then settled by bank lines whose justification rows hold what the
// justification screen computes: the settled amount at the settlement rate, and the
// exchange difference against the invoice's rate.
#include <sstream>

#include <gtest/gtest.h>

#include "host/currency.h"
#include "host/decimal.h"
#include "host/text.h"
#include "tests/posting/posting_fixture.h"

namespace {

using host::Decimal;
using Strings = std::vector<std::string>;

class SettlementTest : public testing_support::PostingTest {
 protected:
  struct Facture {
    std::string ident, type, numcp, montant, monnaie, cours;
    std::string montant2 = "";  // a second line, when the invoice has one
  };
  // Posts the invoice and gives the system number of its due date.
  std::string facturer(const Facture& f) {
    testing_support::OperationEssai op{.ident = f.ident, .type = f.type, .lignes = {}, .numcp = f.numcp,
                                       .numjl = f.type == "FC" ? "VT" : "AC", .monnaie = f.monnaie, .cours = f.cours};
    for (const std::string& montant : {f.montant, f.montant2})
      if (!montant.empty()) op.lignes.push_back({f.type == "FC" ? "706000" : "601000", montant});
    ecrire(op);
    poster(f.ident, f.type);
    return sql("SELECT NUSYS FROM ECHEA WHERE NPIES = '" + npies(f.ident) + "' AND UNIQR = 0");
  }
  // A bank operation of one line on `numcp` settling `echeance` for the whole line,
  // receipt ("R") or payment ("D"), posted.
  void regler(const std::string& ident, const std::string& typeDr, const std::string& numcp,
              const std::string& echeance, const std::string& montant, const std::string& monnaie,
              const std::string& cours, const std::string& coursFacture) {
    ecrire({.ident = ident, .type = "BQ", .lignes = {{numcp, montant}}, .numcp = "512100", .numjl = "BQ1",
            .monnaie = monnaie, .cours = cours, .typeDr = typeDr});
    host::Devises& devises = host::euro();
    Decimal regs = *Decimal::parse(montant);
    auto enEuros = [&](const std::string& rate) {
      return monnaie == "EUR" ? regs : devises.reprice(regs, *Decimal::parse(rate), Decimal(1), "EUR");
    };
    Decimal reg = enEuros(cours), ecart = monnaie == "EUR" ? Decimal() : enEuros(coursFacture) - reg;
    sql("INSERT INTO MIRVAJUS (IDENTR, NUSYS, MTREG, MTREGS, MTECHG) VALUES ('" + ident + "-1', " + echeance + ", '" +
        reg.toString(2) + "', '" + montant + "', '" + ecart.toString(2) + "')");
    poster(ident, "BQ");
  }
  // The account's balance in euros, summed exactly.
  std::string solde(const std::string& numcp) {
    return (total("MTDEB", "MOUVE WHERE NUMCP = '" + numcp + "'") -
            total("MTCRE", "MOUVE WHERE NUMCP = '" + numcp + "'"))
        .toString(2);
  }
  // The amounts of `column` in the rows `from` selects, summed exactly.
  Decimal total(const std::string& column, const std::string& from) {
    Decimal sum;
    std::istringstream amounts(sql("SELECT group_concat(" + column + ", ' ') FROM " + from));
    for (std::string amount; amounts >> amount;) sum += *Decimal::parse(amount);
    return sum;
  }
  std::string erreurs() { return testing::PrintToString(session().transcript().textes("erreur")); }
};

// A full settlement leaves the tiers account at exactly 0 in euros, the due date paid
// and closed, every movement of the invoice lettered together; an exchange difference
// goes to the exchange journal, on the gain or loss account by its side.
TEST_F(SettlementTest, AFullSettlementClosesTheInvoiceAndBooksItsExchangeDifference) {
  struct Case {
    const char* name;
    Facture facture;
    const char* typeDr;
    const char *montant, *monnaie, *cours;  // the settlement
    Strings ecart;                          // the movements of the exchange piece
  };
  const Case cases[] = {
      {"euros", {"F1", "FC", "411001", "1200", "EUR", "1"}, "R", "1200", "EUR", "1", {}},
      {"dollar plus cher à l'encaissement : gain",
       {"F2", "FC", "411002", "1000", "USD", "1.10"}, "R", "1000", "USD", "1.05",
       {"411002 D 43.29", "766000 C 43.29"}},
      {"dollar moins cher à l'encaissement : perte",
       {"F3", "FC", "411003", "1000", "USD", "1.05"}, "R", "1000", "USD", "1.10",
       {"411003 C 43.29", "666000 D 43.29"}},
      {"fournisseur payé en dollars plus chers : perte",
       {"F4", "FF", "401001", "1000", "USD", "1.10"}, "D", "1000", "USD", "1.05",
       {"401001 C 43.29", "666000 D 43.29"}},
      // Paid in euros, the invoice's due date is paid its whole amount in dollars.
      {"dollars réglés en euros", {"F5", "FC", "411004", "1000", "USD", "1.10"}, "R", "909.09", "EUR", "1", {}},
      // The tiers movement took the cent the piece's rounding left, its old due date did
      // not: the last due date settles it with the invoice, as a rounding difference.
      {"dollars, le centime de l'arrondi de la facture",
       {"F6", "FC", "411005", "0.05", "USD", "1.1", "0.05"}, "R", "0.10", "USD", "1.1", {}},
  };
  // The exchange journal numbered by hand, a number already typed there: the
  // difference pieces still draw theirs from its counter, past that one.
  base().exec("UPDATE JONAL SET NUMEROPI = '' WHERE NUMJL = 'ODC'; INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE) "
              "VALUES ('00000000000', '2', 'ODC', '2024-03-01')");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string nusys = facturer(c.facture);
    ASSERT_FALSE(nusys.empty());
    // A due date stored before due dates added up to their movement: a cent short of it.
    if (c.facture.ident == "F6")
      sql("UPDATE ECHEA SET MTECH = printf('%.2f', MTECH - 0.01), MTRES = printf('%.2f', MTRES - 0.01) WHERE NUSYS = " +
          nusys);
    std::string reglement = "R" + std::to_string(++n);
    regler(reglement, c.typeDr, c.facture.numcp, nusys, c.montant, c.monnaie, c.cours, c.facture.cours);
    ASSERT_FALSE(npies(reglement).empty()) << erreurs();
    EXPECT_EQ(solde(c.facture.numcp), "0.00");
    EXPECT_EQ(sql("SELECT (UNIQR <> 0) || ' ' || MTRES || ' ' || MTRESS || ' ' || (MTPAYS = MTECHS) FROM ECHEA "
                  "WHERE NUSYS = " + nusys),
              "1 0 0 1");
    EXPECT_EQ(sql("SELECT count(DISTINCT RELET) || ' ' || min(RELET = upper(RELET) AND DTLET <> '') FROM MOUVE "
                  "WHERE NUMCP = '" + c.facture.numcp + "'"),
              "1 1");
    std::string ecart = sql("SELECT NPIES FROM PIECE WHERE NUMJL = 'ODC' AND NPIES > '" + npies(reglement) + "'");
    EXPECT_EQ(ecart.empty() ? Strings{} : mouvements(ecart), c.ecart);
  }
  EXPECT_EQ(sql("SELECT count(*) FROM EAEUR"), "0");
  EXPECT_EQ(sql("SELECT group_concat(NPIEC, ' ') FROM (SELECT NPIEC FROM PIECE WHERE NUMJL = 'ODC' ORDER BY NPIES)"),
            "2 1 3 4");
}

// Dollar invoices paid in several parts at many rates: each part leaves a due date for
// the rest, still offered; the last one leaves not one cent on the tiers account.
TEST_F(SettlementTest, PartialPaymentsAtManyRatesLeaveNoResidualCent) {
  struct Case {
    const char *montant, *coursFacture;
    std::vector<std::pair<const char*, const char*>> parts;  // amount, rate
  };
  const Case cases[] = {
      {"1000.01", "1.1", {{"333.33", "1.2"}, {"333.33", "1.05"}, {"333.35", "0.97"}}},
      {"99.99", "1.3194", {{"0.01", "1.1"}, {"99.98", "1.2271"}}},
      {"12345.67", "1.0387", {{"5000", "1.1050"}, {"7000", "1.1"}, {"345.67", "1.0666"}}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string facture = "F" + std::to_string(++n), client = "41100" + std::to_string(n);
    SCOPED_TRACE(facture);
    std::string nusys = facturer({facture, "FC", client, c.montant, "USD", c.coursFacture});
    for (std::size_t p = 0; p < c.parts.size(); ++p) {
      std::string reglement = facture + "R" + std::to_string(p);
      regler(reglement, "R", client, nusys, c.parts[p].first, "USD", c.parts[p].second, c.coursFacture);
      ASSERT_FALSE(npies(reglement).empty()) << erreurs();
      bool last = p + 1 == c.parts.size();
      // What the due date was paid and what it leaves make its amount, in both
      // currencies; the last one takes what the invoice movement still had open.
      auto amount = [&](const char* column) { return total(column, "ECHEA WHERE NUSYS = " + nusys); };
      EXPECT_EQ(amount("MTPAYS") + amount("MTRESS"), amount("MTECHS"));
      if (!last) {
        EXPECT_EQ(amount("MTPAY") + amount("MTRES"), amount("MTECH"));
      }
      // The due dates settled carry the code their movements carry: small letters
      // until the invoice is paid whole.
      std::string code = sql("SELECT group_concat(DISTINCT RELET) FROM ECHEA WHERE NPIES = '" + npies(facture) +
                             "' AND UNIQR <> 0");
      EXPECT_EQ(code, sql("SELECT group_concat(DISTINCT RELET) FROM MOUVE WHERE NUMCP = '" + client + "' AND RELET <> ''"));
      EXPECT_EQ(code == host::text::upper(code), last) << code;
      nusys = sql("SELECT NUSYS FROM ECHEA WHERE NPIES = '" + npies(facture) + "' AND UNIQR = 0");
      EXPECT_EQ(nusys.empty(), last);
      // Until the last part the invoice stays unlettered, so that its rest is offered.
      EXPECT_EQ(sql("SELECT RELET <> '' FROM MOUVE WHERE NUMCP = '" + client + "' AND NPIES = '" + npies(facture) +
                    "'"),
                last ? "1" : "0");
    }
    EXPECT_EQ(solde(client), "0.00");
    EXPECT_EQ(sql("SELECT sum(MTPAYS) FROM ECHEA WHERE NPIES = '" + npies(facture) + "'"),
              Decimal::parse(c.montant)->toString(0));
    EXPECT_EQ(total("MTPAY", "ECHEA WHERE NPIES = '" + npies(facture) + "'"),
              total("MTDEB", "MOUVE WHERE NUMCP = '" + client + "' AND NPIES = '" + npies(facture) + "'"));
  }
}

// One payment that closes an invoice and the rest of another, partly paid before,
// joins both settlements into one lettering, which balances to the cent.
TEST_F(SettlementTest, APaymentOfTwoInvoicesLettersThemTogether) {
  std::string a = facturer({"FA", "FC", "411001", "100", "USD", "1.1"});
  std::string b = facturer({"FB", "FC", "411001", "200", "USD", "1.2"});
  regler("R1", "R", "411001", a, "50", "USD", "1.3", "1.1");
  std::string rest = sql("SELECT NUSYS FROM ECHEA WHERE NPIES = '" + npies("FA") + "' AND UNIQR = 0");
  ecrire({.ident = "R2", .type = "BQ", .lignes = {{"411001", "250"}}, .numcp = "512100", .numjl = "BQ1",
          .monnaie = "USD", .cours = "0.9", .typeDr = "R"});
  // Settled at 0.9: 200 USD are 222.22 EUR against 166.67, 50 USD 55.56 against 45.45.
  sql("INSERT INTO MIRVAJUS (IDENTR, NUSYS, MTREG, MTREGS, MTECHG) VALUES ('R2-1', " + b +
      ", '222.22', '200', '-55.55'), ('R2-1', " + rest + ", '55.56', '50', '-10.11')");
  poster("R2", "BQ");
  ASSERT_FALSE(npies("R2").empty()) << erreurs();
  EXPECT_EQ(solde("411001"), "0.00");
  EXPECT_EQ(sql("SELECT count(DISTINCT RELET) || ' ' || min(RELET = upper(RELET) AND RELET <> '') FROM MOUVE "
                "WHERE NUMCP = '411001'"),
            "1 1");
  EXPECT_EQ(sql("SELECT count(DISTINCT RELET) FROM ECHEA WHERE NPIES IN ('" + npies("FA") + "', '" + npies("FB") +
                "')"),
            "1");
}

// What cannot be settled stops the posting whole: no piece, no settlement, no
// difference, and the reason said.
TEST_F(SettlementTest, ASettlementThatCannotBeMadePostsNothing) {
  std::string nusys = facturer({"F1", "FC", "411001", "1200", "EUR", "1"});
  std::string uniq = sql("SELECT UNIQ FROM ECHEA WHERE NUSYS = " + nusys);
  struct Case {
    const char* name;
    std::string before, after;  // the ledger as the bank line finds it, and put back
    std::string message;
    const char* paid = "1200";
    const char* typeDr = "R";
  };
  const Case cases[] = {
      // The due date named as the justification window shows it.
      {"déjà réglée", "UPDATE ECHEA SET UNIQR = 999", "UPDATE ECHEA SET UNIQR = 0",
       "L'échéance du 14/04/2024 de la pièce VT0042 est déjà réglée : justifiez la ligne à nouveau."},
      {"disparue", "UPDATE ECHEA SET NUSYS = 777", "UPDATE ECHEA SET NUSYS = " + nusys, "n'existe plus"},
      {"mouvement illisible", "UPDATE ECHEA SET UNIQ = 555", "UPDATE ECHEA SET UNIQ = " + uniq,
       "Lecture impossible sur < MOUVE1.UNIQ,EgalA,ECHEA.UNIQ > = 555"},
      {"plus que l'échéance", "", "",
       "ne demande plus que 1200.00 EUR : le règlement de 2000.00 EUR la dépasse", "2000"},
      {"plus que son reste", "UPDATE ECHEA SET MTRES = '1000', MTRESS = '1000', MTPAY = '200'",
       "UPDATE ECHEA SET MTRES = '1200', MTRESS = '1200', MTPAY = '0'", "ne demande plus que 1000.00 EUR"},
      // A sales movement left by hand in the invoice's open group.
      {"lettrage qui ne s'équilibre pas", "UPDATE ECHEA SET RELET = 'zzz'; UPDATE MOUVE SET RELET = 'zzz' "
       "WHERE NUMCP = '706000'", "UPDATE ECHEA SET RELET = ''; UPDATE MOUVE SET RELET = ''",
       "Le lettrage ZZZ ne s'équilibre pas"},
      // Justified as a receipt, then turned into a payment.
      {"dans le sens de la facture", "", "", "La ligne 411001 règle l'échéance n° " + nusys + " dans le sens où sa pièce",
       "1200", "D"},
  };
  std::string ledger = sql("SELECT group_concat(NUSYS || UNIQ || UNIQR || MTRES) FROM ECHEA");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base().exec(c.before);
    std::string reglement = "R" + std::to_string(++n);
    session().transcript().vider();
    regler(reglement, c.typeDr, "411001", nusys, c.paid, "EUR", "1", "1");
    const Strings errors = session().transcript().textes("erreur");
    EXPECT_NE((errors.empty() ? "" : errors.back()).find(c.message), std::string::npos) << erreurs();
    EXPECT_EQ(sql("SELECT count(*) FROM PIECE WHERE NUMJL = 'BQ1'"), "0");
    EXPECT_EQ(sql("SELECT count(*) FROM MOUVE WHERE NUMCP = '411001' AND RELET <> ''"), "0");
    base().exec(c.after);
    EXPECT_EQ(sql("SELECT group_concat(NUSYS || UNIQ || UNIQR || MTRES) FROM ECHEA"), ledger);
  }
}

}  // namespace
