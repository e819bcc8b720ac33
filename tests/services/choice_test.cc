// Choice windows and readings of the reference tables: accounts, VAT codes,
// currencies, dossier parameters.
#include <gtest/gtest.h>

#include "tests/services/appelant.h"

namespace {

using namespace host;
using testing_support::ServicesTest;

class ChoiceTest : public ServicesTest {
 protected:
  // The rows the last choice window offered, as the user agent saw them.
  struct Fenetre : ReponsesPreparees {
    std::vector<std::string> rows;
    std::string window;
    std::vector<std::string> details;
    std::optional<std::string> choisir(const std::string& w, const std::vector<std::string>& r,
                                       const std::vector<std::string>& d) override {
      window = w, rows = r, details = d;
      return ReponsesPreparees::choisir(w, r, d);
    }
  };
  void SetUp() override {
    ServicesTest::SetUp();
    session().setAgent(fenetre_);
  }
  Fenetre fenetre_;
};

TEST_F(ChoiceTest, AccountChoiceWritesThePickInTheAskedColumnAndKeepsTheValueOnCancel) {
  Chaine value("avant"), shown;
  EvtParamRef byLabel(5, &value, &shown, "C", "LIBCP", "N");
  fenetre_.ajouterChoix("Cabinet Vaillergues");
  EXPECT_EQ(appeler("*", "CPCOMPT", "CHOIX_INTITULE_REDUIT", byLabel), 0);
  EXPECT_EQ(value, "Cabinet Vaillergues");
  // Clients in label order; the account left out of the lists (CCTRA "O") is not
  // offered; the row that creates a client ends the window of one tiers nature.
  EXPECT_EQ(fenetre_.rows, (std::vector<std::string>{"Brasserie Lissandre", "Cabinet Vaillergues", "Carrère Julien",
                                                     "Gîtes du Moulin Bas", "Hartwell Interiors Inc.",
                                                     "SCI Berthomieu", "Nouveau client…"}));
  // Each title shows its number beside it, under a title in words.
  EXPECT_EQ(fenetre_.window + " " + fenetre_.details.front(), "Comptes clients 411001");

  EvtParamRef byNumber(5, &value, "421*", "A", "NUMCP", "N");
  fenetre_.ajouterChoix("421002");
  appeler("*", "CPCOMPT", "CHOIX_INTITULE_REDUIT", byNumber);
  EXPECT_EQ(value, "421002");
  EXPECT_EQ(fenetre_.rows, (std::vector<std::string>{"421001", "421002", "Nouveau salarié…"}));
  EXPECT_EQ(fenetre_.details[0], sql("SELECT LIBCP FROM COMPT WHERE NUMCP = '421001'"));

  // The beginning the user typed narrows the window when the caller gives no pattern.
  value = "7071*";
  EvtParamRef typed(5, &value, &shown, "P", "NUMCP", "N");
  fenetre_.ajouterChoix("707100");
  appeler("*", "CPCOMPT", "CHOIX_INTITULE_REDUIT", typed);
  EXPECT_EQ(fenetre_.rows, (std::vector<std::string>{"707100"}));
  EXPECT_EQ(value, "707100");

  // Every nature letter asked is offered; a cancel keeps the value.
  value = "606100";
  EvtParamRef evt(5, &value, "6*", "HM", "NUMCP", "N");
  fenetre_.ajouterChoix(std::nullopt);
  EXPECT_EQ(appeler("*", "CPCOMPT", "CHOIX_INTITULE_REDUIT", evt), 1);
  EXPECT_EQ(value, "606100");
  EXPECT_EQ(fenetre_.rows.size(), std::stoul(sql("SELECT count(*) FROM COMPT WHERE NUMCP LIKE '6%' AND CCTRA <> 'O' "
                                                  "AND (instr(NATUC, 'H') > 0 OR instr(NATUC, 'M') > 0)")));
  // A value the window did not offer is never written back.
  fenetre_.ajouterChoix("411900");
  echec("*", "CPCOMPT", "INTERFACE", "CHOIX_INTITULE_REDUIT", evt);
  EXPECT_EQ(value, "606100");
}

TEST_F(ChoiceTest, VatCodeChoiceReportsTwoOnCancel) {
  Chaine code("V10"), error;
  EvtParamRef evt(3, &code, &error, "V");
  fenetre_.ajouterChoix(std::nullopt);
  EXPECT_EQ(appeler("*1", "CPCDTVA", "CHOIX", evt), 2);
  EXPECT_EQ(error.chaine() + " " + code.chaine(), "2 V10");
  EXPECT_EQ(fenetre_.rows, (std::vector<std::string>{"V10", "V20", "V55"}));
  // Each code with its rate in force today, a decimal comma in it.
  EXPECT_EQ(fenetre_.window, "Codes de TVA collectée");
  EXPECT_EQ(fenetre_.details, (std::vector<std::string>{"10 % — TVA collectée taux intermédiaire",
                                                        "20 % — TVA collectée taux normal",
                                                        "5,5 % — TVA collectée taux réduit"}));
  fenetre_.ajouterChoix("V55");
  EXPECT_EQ(appeler("*1", "CPCDTVA", "CHOIX", evt), 0);
  EXPECT_EQ(error.chaine() + " " + code.chaine(), "0 V55");
}

// The choice window's pick and cancel are the entry screen's currency choice's to prove;
// an account's reading, the prints' (the name and town of a form).
TEST_F(ChoiceTest, CurrencyReadingFillsIMonnaieAndParametersAreReadOrSaidMissing) {
  Chaine code("USD");
  EvtParamRef evt(1, &code);
  // Each reading replaces the one before.
  for (const char* currency : {"USD", "EUR"}) {
    code = currency;
    appeler("*1", "MONNAIE", "LECTURE", evt);
  }
  EXPECT_EQ(sql("SELECT group_concat(IDENT || '|' || ZONE_EURO || '|' || DECIMALES) FROM I_MONNAIE"), "EUR|O|2");
  code = "XYZ";
  EXPECT_NE(echec("*1", "MONNAIE", "INTERFACE", "LECTURE", evt).find("« XYZ »"), std::string::npos);
  // The dossier's parameters are read, or said missing.
  EvtParamVal none(new InfoCode(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(appeler("*1", "CPPARAM", "LECTURE", none), 0);
  base().exec("DELETE FROM PARAM");
  EXPECT_EQ(appeler("*1", "CPPARAM", "LECTURE", none), 1);
}

}  // namespace
