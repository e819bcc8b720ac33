// The justification of one settlement line, opened as the bank entry screen opens it,
// on one due date of client 411001 written into the demo dossier's ledger.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/mains.h"
#include "tests/services/appelant.h"

namespace {

using namespace host;
using model::appuyer;
using model::saisir;
using testing_support::ServicesTest;

// The invoice that carries the due date: its currency and rate, its amounts in
// keeping and piece currency, its conversion difference, and the side of its movement.
struct Facture {
  std::string monnaie = "EUR", cours = "1";
  std::string mtech = "1200", mtechs = "1200", ecart = "0";
  bool credit = false;  // a credit note: the client's movement is a credit
};

// The settlement: a receipt of `montant` in `monnaie` at `cours`.
struct Reglement {
  std::string montant = "1200", monnaie = "EUR", cours = "1";
};

class GestJusTest : public ServicesTest {
 protected:
  // The ledger holds that invoice's due date only.
  void echeance(const Facture& f) {
    base().exec("DELETE FROM PIECE; DELETE FROM MOUVE; DELETE FROM ECHEA");
    sql("INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE, DTPIE, MONNAIE_IDENT, COURS) VALUES ('00000000001', 'VT1', "
        "'VT', '2024-03-01', '2024-03-01', '" + f.monnaie + "', " + f.cours + ")");
    sql(std::string("INSERT INTO MOUVE (UNIQ, NPIES, NLIGS, NUMCP, NUMJL, DTOPE, MTDEB, MTCRE, INDX2) VALUES (1, "
                    "'00000000001', '000000000010001', '411001', 'VT', '2024-03-01', '") +
        (f.credit ? "0" : f.mtech) + "', '" + (f.credit ? f.mtech : "0") + "', '411001|2024-03-01')");
    sql("INSERT INTO ECHEA (NUSYS, UNIQ, NPIES, INDX1, DTECH, MTECH, MTECHS, ECART, MTRES, MTRESS) VALUES (1, 1, "
        "'00000000001', '1', '2024-04-01', '" + f.mtech + "', '" + f.mtechs + "', '" + f.ecart + "', '" + f.mtech +
        "', '" + f.mtechs + "')");
  }

  // Opens the screen for line L1, plays `steps` on it; false when it could not open.
  bool ouvrir(const Reglement& r, const std::function<void(Session&)>& steps) {
    Chaine ident("L1"), typjl("T"), typcpt("T"), numcp("411001"), monnaie(r.monnaie);
    Monnaie debit, credit;
    credit = *Decimal::parse(r.montant);
    Date debex, dtope;
    debex = "01/01/2024";
    dtope = "15/03/2024";
    Double cours(std::stod(r.cours));
    EvtParamRef evt(10, &ident, &typjl, &typcpt, &numcp, &debit, &credit, &debex, &dtope, &monnaie, &cours);
    user_.ajouterPilotage([&](Session& s, Automate&) { steps(s); });
    return lancer("", "MIRVAE", "GEST_JUS", evt);
  }

  std::string row(Session& s, const char* column) { return model::lignes(s).at(0).at(column); }
  // The line's justification rows as the entry screen gets them back.
  std::string kept() {
    return sql("SELECT group_concat(NUSYS || ' ' || MTREG || ' ' || MTREGS, ', ') FROM MIRVAJUS_M01 "
               "WHERE IDENTR = 'L1'");
  }
};

// The amounts of a settled row in keeping currency, its rounding and exchange
// differences, by the currencies that meet and the due date's sign.
TEST_F(GestJusTest, TheSettledAmountIsValuedByTheCurrenciesThatMeet) {
  struct Cas {
    const char* cas;
    Facture facture;
    Reglement reglement;
    const char* typed;
    bool accepted;
    const char* column, *mtregs, *mtreg, *mteeur, *mtechg;
    const char* due;  // the due date's amounts the row shows, in piece then keeping currency
    const char* typedIn = "MTREGS";  // the column typed: the settled amount, or in keeping currency
  };
  const Cas cases[] = {
      {"tout en euros", {}, {}, "1200", true, "1", "1200.00", "1200.00", "0.00", "0.00", "1200.00 1200.00"},
      {"dollar réglé en dollars", {"USD", "1.10", "909.09", "1000", "0"}, {"1000", "USD", "1.05"}, "1000", true,
       "31", "1000.00", "952.38", "0.00", "-43.29", "1000.00 909.09"},
      {"avoir", {.mtech = "330", .mtechs = "330", .credit = true}, {}, "330", true, "1", "-330.00", "-330.00",
       "0.00", "0.00", "-330.00 -330.00"},
      {"écart de conversion compris", {.mtech = "100", .mtechs = "100", .ecart = "0.01"}, {}, "100.01", true, "1",
       "100.01", "100.01", "0.00", "0.00", "100.00 100.00"},
      {"un centime de trop", {.mtech = "100", .mtechs = "100", .ecart = "0.01"}, {}, "100.02", false, "1", "0.00",
       "0.00", "0.00", "0.00", "100.00 100.00"},
      // Typed in keeping currency, with its decimals, the amount is settled at the operation's rate.
      {"yen tapé en tenue", {}, {"192000", "JPY", "160"}, "1199.99", true, "12", "191998", "1199.99", "0.00", "0.00",
       "1200.00 1200.00", "MTREG"},
      {"dollar tapé en tenue", {"USD", "1.10", "909.09", "1000", "0"}, {"1000", "USD", "1.05"}, "952.38", true, "31",
       "1000.00", "952.38", "0.00", "-43.29", "1000.00 909.09", "MTREG"},
      {"avoir tapé en tenue", {.mtech = "330", .mtechs = "330", .credit = true}, {}, "330", true, "1", "-330.00",
       "-330.00", "0.00", "0.00", "-330.00 -330.00", "MTREG"},
      {"trop en tenue", {.mtech = "100", .mtechs = "100"}, {}, "100.02", false, "1", "0.00", "0.00", "0.00", "0.00",
       "100.00 100.00", "MTREG"},
  };
  for (const Cas& c : cases) {
    SCOPED_TRACE(c.cas);
    echeance(c.facture);
    ASSERT_TRUE(ouvrir(c.reglement, [&](Session& s) {
      EXPECT_EQ(model::valeur(s, "V_FLAG_COL"), c.column);
      EXPECT_EQ(row(s, "ECHEA.MTECHS") + " " + row(s, "ECHEA.MTECH"), c.due);
      EXPECT_EQ(row(s, "PIECE.MONNAIE_IDENT"), c.facture.monnaie);
      EXPECT_EQ(saisir(s, std::string("LST_MIRVAJUS_M02.") + c.typedIn, c.typed), c.accepted);
      EXPECT_EQ(model::valeur(s, "V_TOTAL_REGT"), c.accepted ? std::string(c.mtregs) : "0.00");
      EXPECT_EQ(row(s, "MTREGS") + " " + row(s, "MTREG") + " " + row(s, "MTEEUR") + " " + row(s, "MTECHG"),
                std::string(c.mtregs) + " " + c.mtreg + " " + c.mteeur + " " + c.mtechg);
      user_.ajouterOui(true);
      appuyer(s, "ABAND");
    })) << session().transcript().rendu();
  }
}

// Validation keeps a whole justification or none: a part is refused, nothing is
// accepted (a first validation without change puts the remainder on the row: the
// bank entry screen's justification proves it).
TEST_F(GestJusTest, ValidationKeepsAWholeJustificationOrNone) {
  echeance({});
  struct Cas {
    const char* cas;
    std::vector<const char*> typed;  // amounts typed on the row (or a button pressed) before validating
    const char* message;             // after the last validation, "" for none
    const char* kept;
    Reglement reglement = {};
    const char* shown = "1200.00";  // the row's settled amount then
  };
  const Cas cases[] = {
      {"une partie", {"500"}, "Le règlement n'est justifié qu'en partie.@", "", {}, "500.00"},
      // Refused, a first validation leaves the next one a first one: refused again, never a silent close.
      {"un règlement de 1500 validé deux fois", {"VALID"}, "dépasse le montant de l'échéance", "", {"1500"}, "0.00"},
      {"rien", {"0"}, "", ""},
      // Settled by its button, the row is the person's: the remainder of 300 is not put over it.
      {"l'échéance entière d'un règlement de 1500", {"BT_MT_REGLEMENT"}, "Le règlement n'est justifié qu'en partie.@",
       "", {"1500"}},
      {"le tout", {"1200"}, "", "1 1200 1200"},
  };
  for (const Cas& c : cases) {
    SCOPED_TRACE(c.cas);
    sql("DELETE FROM MIRVAJUS_M01");
    session().transcript().vider();
    ASSERT_TRUE(ouvrir(c.reglement, [&](Session& s) {
      for (const std::string amount : c.typed)
        ASSERT_EQ(amount.starts_with("BT_") ? appuyer(s, amount)
                  : amount == "VALID"      ? !appuyer(s, amount)
                                           : saisir(s, "LST_MIRVAJUS_M02.MTREGS", amount),
                  true);
      appuyer(s, "VALID");
      if (std::string(c.message).empty()) return;
      EXPECT_NE(dernierMessage().find(c.message), std::string::npos) << dernierMessage();
      EXPECT_EQ(row(s, "MTREGS"), c.shown);
      EXPECT_FALSE(model::ecranDevant(s).estTermine());  // still open
      user_.ajouterOui(true);
      appuyer(s, "ABAND");
    }));
    EXPECT_EQ(kept(), c.kept);
  }
}

// A line justified before: whatever changes a row, an amount typed or a button, first
// asks to cancel that justification. On « Non » the window and the line's rows stay as
// they were; on « Oui » every row restarts from zero before the change.
TEST_F(GestJusTest, EveryChangeOfAJustifiedLineAsksToCancelItFirst) {
  echeance({});
  sql("INSERT INTO ECHEA (NUSYS, UNIQ, NPIES, INDX1, DTECH, MTECH, MTECHS, ECART, MTRES, MTRESS) VALUES "
      "(2, 1, '00000000001', '1', '2024-05-01', '300', '300', '0', '300', '300')");
  sql("INSERT INTO MIRVAJUS_M01 (IDENTR, NUSYS, MTREG, MTREGS) VALUES ('L1', 1, '1200', '1200')");
  const struct {
    int row;            // listed by due date: 1 200 (justified), 300
    const char* typed;  // an amount, or a button
    bool oui;
    const char* shown;  // the rows' settled amounts, and what remains to justify of a receipt of 1 000
  } cases[] = {
      {2, "BT_MT_REGLEMENT", true, "0.00 300.00 700.00"}, {2, "BT_MT_REGLEMENT", false, "1200.00 0.00 -200.00"},
      {1, "BT_SOLDE", true, "1000.00 0.00 0.00"},         {1, "BT_SOLDE", false, "1200.00 0.00 -200.00"},
      {2, "250", true, "0.00 250.00 750.00"},             {2, "250", false, "1200.00 0.00 -200.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.oui ? " oui" : " non"));
    session().transcript().vider();
    ASSERT_TRUE(ouvrir({"1000"}, [&](Session& s) {
      ASSERT_TRUE(model::allerLigne(s, c.row));
      user_.ajouterOui(c.oui);
      const std::string typed = c.typed;
      EXPECT_EQ(typed.starts_with("BT_") ? appuyer(s, typed) : saisir(s, "LST_MIRVAJUS_M02.MTREGS", typed), c.oui);
      const std::vector<model::RowText> rows = model::lignes(s);
      EXPECT_EQ(rows.at(0).at("MTREGS") + " " + rows.at(1).at("MTREGS") + " " + model::valeur(s, "V_RESTE_A_JUSTIF"),
                c.shown);
      if (c.oui) user_.ajouterOui(true);  // abandoned, a window changed asks first
      appuyer(s, "ABAND");
    })) << session().transcript().rendu();
    ASSERT_EQ(vus("question").size(), c.oui ? 2u : 1u) << session().transcript().rendu();
    EXPECT_NE(vus("question")[0].find("déjà justifié"), std::string::npos);
    EXPECT_EQ(kept(), "1 1200 1200");
  }
}

// A line justified, then its due date replaced or removed by another user, or its
// amount changed: opened again, the window says what it left out, and a first
// « Valider » puts on the due date in front what it says it puts, a justification
// kept from before cancelled first on « Oui ».
TEST_F(GestJusTest, AJustificationMadeStaleIsMadeAgainAsTheWindowSays) {
  const std::string gone = "Une échéance justifiée sur cette ligne pour 1 200,00 EUR n'existe plus";
  const struct {
    const char* change;   // played on the ledger once the line is justified
    const char* montant;  // the line's amount then
    bool asked;           // « Valider » asks to cancel the justification kept
    std::vector<std::string> said;
    const char* kept;
  } cases[] = {
      {"DELETE FROM ECHEA; INSERT INTO ECHEA (NUSYS, UNIQ, DTECH, MTECH, MTECHS) VALUES (2, 1, '2024-04-01', 1500, 1500)",
       "1200", false, {gone, "Le reste à justifier, 1 200,00 EUR, est réglé sur l'échéance de la pièce VT1"},
       "2 1200 1200"},
      {"SELECT 1", "1000", true, {"Le reste à justifier, 1 000,00 EUR"}, "1 1000 1000"},
      // Last: the steps of a window that does not open stay queued.
      {"DELETE FROM ECHEA", "1200", false, {gone, "la ligne n'est plus justifiée"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    echeance({});
    base().exec("DELETE FROM MIRVAJUS_M01");
    ASSERT_TRUE(ouvrir({}, [&](Session& s) { appuyer(s, "VALID"), appuyer(s, "VALID"); }));
    base().exec(c.change);
    session().transcript().vider();
    if (c.asked) user_.ajouterOui(true);
    ouvrir({c.montant}, [&](Session& s) {
      EXPECT_TRUE(appuyer(s, "VALID"));
      EXPECT_EQ(row(s, "MTREGS"), std::string(c.montant) + ".00");
      appuyer(s, "VALID");
    });
    std::string shown;
    for (const std::string& m : messages()) shown += m + "\n";
    EXPECT_TRUE(testing_support::inOrder(shown, c.said));
    EXPECT_EQ(vus("question").size() + vus("erreur").size(), c.asked ? 1u : 0u) << session().transcript().rendu();
    EXPECT_EQ(kept(), c.kept);
  }
}

// « Régler l'échéance » and « Solder » weigh the due date as the settlement pays it:
// 1 000 USD are 1 250,00 EUR to a receipt in euros. A credit note nets against the
// settlement: « Régler » puts it whole, which raises what remains to justify;
// « Solder » refuses it, once, in words.
TEST_F(GestJusTest, TheButtonsWeighTheDueDateInTheSettlementCurrency) {
  const Facture dollars{"USD", "0.8", "1250", "1000", "0"};
  const struct {
    const char* cas;
    Facture facture;
    const char* montant;  // the receipt, in euros
    const char* button;
    bool accepted;
    const char* shown;  // the row's settled amount and what remains to justify
  } cases[] = {
      {"avoir soldé", {.mtech = "330", .mtechs = "330", .credit = true}, "100", "BT_SOLDE", false, "0.00 100.00"},
      {"avoir réglé", {.mtech = "330", .mtechs = "330", .credit = true}, "100", "BT_MT_REGLEMENT", true,
       "-330.00 430.00"},
      {"dollars soldés en euros", dollars, "1100", "BT_SOLDE", true, "1100.00 0.00"},
      {"plus que les dollars", dollars, "1250.01", "BT_SOLDE", false, "0.00 1250.01"},
      {"dollars réglés en euros", dollars, "1300", "BT_MT_REGLEMENT", true, "1250.00 50.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cas);
    echeance(c.facture);
    session().transcript().vider();
    ASSERT_TRUE(ouvrir({c.montant}, [&](Session& s) {
      EXPECT_EQ(appuyer(s, c.button), c.accepted);
      EXPECT_EQ(row(s, "MTREGS") + " " + model::valeur(s, "V_RESTE_A_JUSTIF"), c.shown);
      if (c.accepted) user_.ajouterOui(true);
      appuyer(s, "ABAND");
    })) << session().transcript().rendu();
    EXPECT_EQ(vus("message").size(), c.accepted ? 0u : 1u) << session().transcript().rendu();
  }
}

// A row is reached by its place in the list (by due date), and the total settled
// follows each row settled, changed, released or refused: at every step it is what
// the rows hold, added up.
TEST_F(GestJusTest, TheTotalFollowsEachRowSettledWhereverItIsListed) {
  echeance({});
  sql("INSERT INTO ECHEA (NUSYS, UNIQ, NPIES, INDX1, DTECH, MTECH, MTECHS, ECART, MTRES, MTRESS) VALUES "
      "(2, 1, '00000000001', '1', '2024-05-01', '300', '300', '0', '300', '300'), "
      "(3, 1, '00000000001', '1', '2024-03-15', '450', '450', '0', '450', '450')");
  const struct {
    int row;  // listed by due date: 450, 1 200, 300
    const char* typed;
    bool accepted;
    const char* total;
  } steps[] = {
      {2, "BT_MT_REGLEMENT", true, "1200.00"}, {1, "BT_MT_REGLEMENT", false, "1200.00"},
      {3, "100", true, "1300.00"},             {3, "250", true, "1450.00"},
      {2, "0", true, "250.00"},                {1, "451", false, "250.00"},
      {1, "BT_MT_REGLEMENT", true, "700.00"},
  };
  ASSERT_TRUE(ouvrir({"1500"}, [&](Session& s) {
    EXPECT_EQ(model::nombreLignes(s), 3u);
    for (const auto& step : steps) {
      SCOPED_TRACE(std::to_string(step.row) + " " + step.typed);
      const std::string before = model::lignes(s).at(step.row - 1).at("MTREGS");
      ASSERT_TRUE(model::allerLigne(s, step.row));
      const std::string typed = step.typed;
      EXPECT_EQ(typed.starts_with("BT_") ? appuyer(s, typed) : saisir(s, "LST_MIRVAJUS_M02.MTREGS", typed),
                step.accepted);
      Decimal added;
      for (const model::RowText& r : model::lignes(s)) added += *Decimal::parse(r.at("MTREGS"));
      EXPECT_EQ(model::valeur(s, "V_TOTAL_REGT"), step.total);
      EXPECT_EQ(added, *Decimal::parse(step.total));
      EXPECT_EQ(*Decimal::parse(model::valeur(s, "V_RESTE_A_JUSTIF")), Decimal(1500) - added);
      if (!step.accepted) {
        EXPECT_EQ(model::lignes(s).at(step.row - 1).at("MTREGS"), before);
      }
    }
    user_.ajouterOui(true);
    appuyer(s, "ABAND");
  })) << session().transcript().rendu();
}

// A due date that another line of the operation justifies already is not offered:
// with nothing else open the screen says so and closes.
TEST_F(GestJusTest, ADueDateJustifiedByAnotherLineIsNotOffered) {
  echeance({});
  sql("INSERT INTO MIRVAJUS_M01 (IDENTR, NUSYS, MTREG, MTREGS) VALUES ('L2', 1, '1200', '1200')");
  bool shown = false;
  ouvrir({}, [&](Session&) { shown = true; });
  EXPECT_FALSE(shown);
  EXPECT_EQ(dernierMessage(), "Aucune échéance à justifier pour ce compte.");
}

}  // namespace
