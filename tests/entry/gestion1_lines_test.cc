// Lines of a client invoice: the amounts computed from the one typed, VAT rates from
// the history, VAT management off, the totals, and the analytic screen's call.
#include <gtest/gtest.h>

#include "tests/entry/gestion1_fixture.h"

namespace {

using testing_support::Gestion1Test;

// What the entry screen handed the analytic screen, one launch a text of its
// parameters joined by "|".
std::vector<std::string> analyticLaunches;
bool analyticBreaks = false;  // the analytic screen fails as it opens

// Stands in for the analytic screen: records its launch and returns at once.
struct AnalyticScreen : model::Traitmnt {
  explicit AnalyticScreen(host::Evt* e) : Traitmnt(e) {
    if (analyticBreaks) throw host::HostError("panne voulue");
    std::string params;
    for (int i = 0; i < e->nbParams(); ++i) params += (i ? "|" : "") + e->parametre(i).chaine();
    analyticLaunches.push_back(params);
  }
};

class LignesTest : public Gestion1Test {
 protected:
  void SetUp() override {
    Gestion1Test::SetUp();
    analyticLaunches.clear();
    analyticBreaks = false;
  }
  testing_support::ModuleStandIn analytic_{"MIRVAE-GEST_ANA", &host::fabriquer<AnalyticScreen>};
};

// The rate is the code's on the operation date: 19.6 % before 2014, 20 % today.
TEST_F(LignesTest, TheTypedAmountGivesTheOtherTwoWithOnlyTheVatRounded) {
  const struct {
    const char *cas, *saisieMtt, *account, *vatCode, *dtope, *typed, *amounts;  // HT | TVA | TTC | rate
  } cases[] = {
      {"hors taxe à 19,6 %", "1", "708500", "-", "31/12/2013", "100", "100.00 | 19.60 | 119.60 | 19.6"},
      {"toutes taxes à 19,6 %", "2", "708500", "-", "31/12/2013", "119.60", "100.00 | 19.60 | 119.60 | 19.6"},
      {"demi-centime arrondi au plus près", "1", "708500", "V10", "", "1.15", "1.15 | 0.12 | 1.27 | 10"},
      {"avoir : arrondi en s'éloignant de zéro", "1", "708500", "V10", "", "-1.15", "-1.15 | -0.12 | -1.27 | 10"},
      {"taux nul", "1", "758000", "-", "", "250.5", "250.50 | 0.00 | 250.50 | 0"},
      {"toutes taxes à 20 %, TVA arrondie", "2", "708500", "-", "", "10", "8.33 | 1.67 | 10.00 | 20"},
  };
  // An exercise opened in 2013, so that a date before the rate change may be typed.
  sql("UPDATE PARAM SET PDDEX = '2013-01-01'");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cas);
    ASSERT_TRUE(creer() && saisir("MIRVAE.SAISIE_MTT", c.saisieMtt) && (!*c.dtope || saisir("MIRVAE.DTOPE", c.dtope)));
    ASSERT_TRUE(client() && ligne(c.account, c.typed, c.vatCode, false));
    EXPECT_EQ(valeurs({"LST_MIRVAL.HT", "LST_MIRVAL.TVA", "LST_MIRVAL.TTC", "LST_MIRVAL.TXTVA"}), c.amounts);
    // The other column shows the amount not typed.
    EXPECT_EQ(valeur("LST_V_TTC"), valeur(std::string(c.saisieMtt) == "1" ? "LST_MIRVAL.TTC" : "LST_MIRVAL.HT"));
    model::fermer(session());
  }
}

TEST_F(LignesTest, IncludingTaxSwapsTheColumnCaptionsAndEveryLineAtOnce) {
  ASSERT_TRUE(creer());
  EXPECT_EQ(ecran().ecran()->titreDe("LST_V_HT") + " / " + ecran().ecran()->titreDe("LST_V_TTC"), "Mtt HT / Mtt TTC");
  ASSERT_TRUE(client() && ligne("708500", "100") && ligne("758000", "50") && model::allerLigne(session(), 2));
  ASSERT_TRUE(saisir("MIRVAE.SAISIE_MTT", "2"));
  EXPECT_EQ(ecran().ecran()->titreDe("LST_V_HT") + " / " + ecran().ecran()->titreDe("LST_V_TTC"), "Mtt TTC / Mtt HT");
  EXPECT_EQ(valeur("V_SAISIE_MTT"), "TTC");
  // Every line shows its amounts in the new mode, not only the one gone back to.
  std::string shown;
  for (auto& row : model::lignes(session())) shown += row["V_HT"] + " " + row["V_TTC"] + " / ";
  EXPECT_EQ(shown, "120.00 100.00 / 50.00 50.00 / ");
  // The current line is still the one the user is on.
  EXPECT_EQ(valeur("LST_MIRVAL.NUMCP") + " " + valeur("VLIBCP2"),
            "758000 " + sql("SELECT LIBCP FROM COMPT WHERE NUMCP = '758000'"));
}

TEST_F(LignesTest, AnUnknownVatCodeIsRefusedAndAnOvertypedVatIsKept) {
  ASSERT_TRUE(creer() && client() && ligne("708500", "100", "-", false));
  EXPECT_FALSE(saisir("LST_MIRVAL.COTVA", "X99"));
  EXPECT_EQ(dernierMessage(), "Le code TVA est inexistant !");
  EXPECT_EQ(valeur("LST_MIRVAL.COTVA"), "V20");
  ASSERT_TRUE(saisir("LST_MIRVAL.TVA", "19.99"));
  EXPECT_EQ(valeurs({"LST_MIRVAL.HT", "LST_MIRVAL.TVA", "LST_MIRVAL.TTC"}), "100.00 | 19.99 | 119.99");

  ASSERT_TRUE(saisir("MIRVAE.SAISIE_MTT", "2") && saisir("LST_V_HT", "120"));
  EXPECT_EQ(valeur("LST_MIRVAL.TVA"), "20.00");
  ASSERT_TRUE(saisir("LST_MIRVAL.TVA", "19.99"));
  EXPECT_EQ(valeurs({"LST_MIRVAL.HT", "LST_MIRVAL.TVA", "LST_MIRVAL.TTC"}), "100.01 | 19.99 | 120.00");
  // VAT that takes the whole amount leaves nothing excluding tax, which the posting leaves out.
  ASSERT_TRUE(saisir("LST_MIRVAL.TVA", "120"));
  EXPECT_FALSE(model::validerLigne(session()));
  EXPECT_EQ(dernierMessage(),
            "Une ligne sans montant HT ne peut porter de TVA : saisissez la TVA seule en opération diverse !");
  // Amounts are typed excluding or including tax, nothing else.
  EXPECT_FALSE(saisir("MIRVAE.SAISIE_MTT", "3"));
  EXPECT_EQ(valeur("MIRVAE.SAISIE_MTT"), "2");
}

TEST_F(LignesTest, WithoutVatManagementLinesCarryNoVatAndItsColumnsAreForbidden) {
  sql("UPDATE PARAM SET OPT_TVA = 0");
  ASSERT_TRUE(creer());
  for (const char* control : {"LST_MIRVAL.COTVA", "LST_MIRVAL.TVA", "CDTVA_CHOISIR"})
    EXPECT_TRUE(ecran().ecran()->estInterdit(control)) << control;
  ASSERT_TRUE(client() && ligne("708500", "100", "-", false));
  EXPECT_EQ(valeurs({"LST_MIRVAL.COTVA", "LST_MIRVAL.TXTVA", "LST_MIRVAL.TTC"}), " | 0 | 100.00");
  EXPECT_FALSE(saisir("LST_MIRVAL.COTVA", "V20"));
  EXPECT_FALSE(saisir("LST_MIRVAL.TVA", "20"));
  // Named without the list, or through its choice window, the column is as out of reach.
  EXPECT_FALSE(saisir("MIRVAL.COTVA", "V20"));
  EXPECT_FALSE(model::ouvrirChoix(session(), "LST_MIRVAL.COTVA"));
  EXPECT_EQ(valeur("LST_MIRVAL.COTVA"), "");
}

TEST_F(LignesTest, TotalsFollowTheLinesAndFallBackToTheSavedOnes) {
  ASSERT_TRUE(facture());
  EXPECT_EQ(valeurs({"V_TOT_HT", "V_TOT_TVA", "V_TOT_TTC"}), "150.00 | 20.00 | 170.00");
  ASSERT_TRUE(model::allerLigne(session(), 2) && model::supprimerLigne(session()));
  EXPECT_EQ(valeur("V_TOT_TTC"), "120.00");
  model::fermer(session());

  // With no line in memory, the totals are those of the lines saved for the header.
  operationEnregistree("00000901");
  ASSERT_TRUE(ouvrirFiche("00000901", "VMCAv"));
  EXPECT_EQ(valeur("V_TOT_TTC"), "170.00");
  host::Table& memoire = *ecran().tableNommee("MEM_MIRVAL");
  ASSERT_TRUE(session().action([&] {
    memoire.initRequete();
    memoire.vide();
    ecran().variable("V_TOT_TTC")->affecterTexte("0");
    ecran().executer("CALCUL_TOTAUX", nullptr);
  }));
  EXPECT_EQ(valeurs({"V_TOT_HT", "V_TOT_TVA", "V_TOT_TTC"}), "150.00 | 20.00 | 170.00");
}

// A line whose validation failed once the totals had counted it (its analytic screen
// broke down) leaves them with the action, and the totals that follow count without it.
TEST_F(LignesTest, ALineWhoseValidationFailedLeavesTheTotals) {
  sql("UPDATE COMPT SET CPOST = 'PROD', CCRIT = 'ATEL', CSECT = 'ATELIER', SAANA = 'O' WHERE NUMCP = '706000'");
  ASSERT_TRUE(facture() && ligne("706000", "1000", "V20") && model::allerLigne(session(), 3));
  analyticBreaks = true;
  EXPECT_FALSE(saisir("LST_V_HT", "2000") && model::validerLigne(session()));
  analyticBreaks = false;
  EXPECT_EQ(valeurs({"V_TOT_HT", "V_TOT_TVA", "V_TOT_TTC"}), "1150.00 | 220.00 | 1370.00");
  ASSERT_TRUE(model::abandonnerLigne(session()) && ligne("708500", "10"));
  EXPECT_EQ(valeurs({"V_TOT_HT", "V_TOT_TVA", "V_TOT_TTC"}), "1160.00 | 222.00 | 1382.00");
}

// Only an account that takes analytics (revenue of nature "Q", or one with a key)
// opens the analytic screen, and hands it the line on the side of its movement:
// revenue on the credit, expenses on the debit, a negative line on the other side.
TEST_F(LignesTest, TheAnalyticScreenGetsTheLineOnTheSideOfItsMovement) {
  sql("UPDATE COMPT SET CPOST = 'PROD', CCRIT = 'ATEL', CSECT = 'ATELIER', SAANA = 'O' "
      "WHERE NUMCP IN ('706000', '601000')");
  const struct {
    int kind;
    const char *account, *saisieMtt, *typed;
    const char* launch;  // codes, debit, credit and sign of the amount excluding tax, whichever was typed;
                         // "": no analytics
  } cases[] = {
      {1, "708500", "1", "100", ""},
      {1, "706300", "1", "100", "PROD||CHANTIER|0.00|100.00|1|N"},
      {1, "706000", "1", "100", "PROD|ATEL|ATELIER|0.00|100.00|1|O"},
      {1, "706000", "1", "-100", "PROD|ATEL|ATELIER|100.00|0.00|-1|O"},
      {1, "706000", "2", "120", "PROD|ATEL|ATELIER|0.00|100.00|1|O"},
      {1, "706000", "2", "-120", "PROD|ATEL|ATELIER|100.00|0.00|-1|O"},
      {2, "601000", "1", "100", "PROD|ATEL|ATELIER|100.00|0.00|1|O"},
      {2, "601000", "1", "-100", "PROD|ATEL|ATELIER|0.00|100.00|-1|O"},
      {3, "601000", "2", "120", "PROD|ATEL|ATELIER|100.00|0.00|1|O"},
      {3, "601000", "1", "-100", "PROD|ATEL|ATELIER|0.00|100.00|-1|O"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.account + " " + c.saisieMtt + " " + c.typed);
    kind_ = c.kind;
    ASSERT_TRUE(creer() && saisir("MIRVAE.SAISIE_MTT", c.saisieMtt) && tiers());
    ASSERT_TRUE(ligne(c.account, c.typed, c.kind == 1 ? "V20" : "A20") && model::allerLigne(session(), 1));
    bool analytic = *c.launch;
    EXPECT_EQ(valeur("ANA_O_N"), analytic ? "1" : "0");
    EXPECT_EQ(ecran().ecran()->estInterdit("BT_ANALYTIQUE"), !analytic);
    analyticLaunches.clear();
    if (analytic) {
      ASSERT_TRUE(appuyer("BT_ANALYTIQUE"));
      ASSERT_EQ(analyticLaunches.size(), 1u);
      EXPECT_EQ(analyticLaunches[0], valeur("LST_MIRVAL.IDENT") + "|VMm|15/03/2024|1|" + c.launch);
    }
    model::fermer(session());
  }
}

}  // namespace
