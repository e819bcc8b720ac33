#include "host/currency.h"

#include <gtest/gtest.h>

#include "host/error.h"
#include "tests/support/fixture.h"

namespace {

using namespace host;

Jour jour(const char* text) { return *lireJour(text); }
Decimal dec(const char* text) { return *Decimal::parse(text); }
std::string txt(const Decimal& d) { return d.toString(0); }

using CurrencyTest = testing_support::DossierTest;

TEST(AmountText, FrenchFormGroupsThousandsAndKeepsTheCurrencysDecimals) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"0", 2, "0,00"},       {"999.5", 2, "999,50"},   {"1234.565", 2, "1 234,57"}, {"-1234567.8", 2, "-1 234 567,80"},
      {"-100", 2, "-100,00"}, {"1500", 0, "1 500"}, {"123456.7891", 3, "123 456,789"}};
  for (const auto& [amount, decimals, shown] : cases) EXPECT_EQ(frenchAmountText(dec(amount), decimals), shown) << amount;
}

// The thousands of a typed amount may stand apart as they are printed, and only so.
TEST_F(CurrencyTest, ATypedAmountReadsItsThousandsApartAsPrinted) {
  const std::string no = " » n'est pas un montant (Montant)";
  const std::tuple<const char*, const char*, std::string> cases[] = {
      {"12,340", "EUR", "12.34"}, {" 1 234 567,89", "EUR", "1234567.89"}, {"12 34", "EUR", "« 12 34" + no},
      {"-1\u00a0234,5", "EUR", "-1234.5"}, {"12\u202f345\u202f678", "JPY", "12345678"},
      {"1234 56", "EUR", "« 1234 56" + no}, {"1 234,5 6", "EUR", "« 1 234,5 6" + no}, {"9 €", "EUR", "« 9 €" + no}};
  for (const auto& [typed, ident, kept] : cases)  // the amount kept, else the refusal
    EXPECT_EQ(testing_support::errorOf([&] { throw HostError(txt(euro().saisi(typed, ident, "Montant"))); }), kept)
        << typed;
}

TEST_F(CurrencyTest, RateIsTheLatestOnOrBeforeTheDayAndConvertsThroughTheReferenceExactly) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"USD", "15/03/2024", "1.105"}, {"USD", "30/06/2024", "1.105"}, {"USD", "01/07/2024", "1.0705"},
      {"JPY", "31/12/2013", "129.39"}, {"EUR", "01/01/1990", "1"},    {"FRF", "01/01/1990", "6.55957"}};
  for (const auto& [ident, day, rate] : cases) EXPECT_EQ(txt(euro().cours(ident, jour(day))), rate) << ident << " " << day;
  // An empty day is today (15/03/2024 in the tests).
  EXPECT_EQ(txt(euro().cours("USD", Jour())), "1.105");
  // Converted through the reference exactly.
  Jour day = jour("15/03/2024");
  EXPECT_EQ(txt(euro().convertir(dec("100"), "EUR", "USD", day)), "110.5");
  EXPECT_EQ(txt(euro().convertir(dec("110.5"), "USD", "EUR", day)), "100");
  EXPECT_EQ(txt(euro().arrondir(euro().convertir(dec("1000"), "FRF", "EUR", day), "EUR")), "152.45");
  // 100 × 156.33 / 1.105 = 14147.51...: no decimals in yen.
  EXPECT_EQ(txt(euro().arrondir(euro().convertir(dec("100"), "USD", "JPY", day), "JPY")), "14148");
  EXPECT_EQ(txt(euro().arrondir(dec("0.125"), "EUR")), "0.13");
}

// An unknown currency, or a day before a currency's first rate, is named in the error.
TEST_F(CurrencyTest, UnknownCurrencyIsNamedInTheError) {
  for (auto call : std::vector<std::function<void()>>{
           [] { euro().decimales("XYZ"); }, [] { euro().estReference("XYZ"); },
           [] { euro().convertir(dec("1"), "EUR", "XYZ", Jour()); }, [] { euro().cours("USD", jour("01/01/2000")); },
           [] { euro().definirCourante("XYZ", Jour()); }, [] { euro().definirBascule("EUR", "XYZ"); }}) {
    const std::string said = testing_support::errorOf(call);
    EXPECT_TRUE(said.find("« XYZ »") != std::string::npos || said.find("« USD »") != std::string::npos) << said;
  }
  // A day with no rate says where rates come from.
  EXPECT_TRUE(testing_support::errorOf([] { euro().cours("USD", jour("01/01/2000")); })
                  .ends_with(" : ses cours s'importent dans le dossier (mirvae import DOSSIER rates FICHIER)"));
}

// A typed rate holds for its day, never for a currency fixed to the euro.
TEST_F(CurrencyTest, TypedAndCurrentRatesAndTheirConversions) {
  euro().saisirCours("USD", jour("15/03/2024"), dec("1.2"));
  EXPECT_EQ(txt(euro().cours("USD", jour("15/03/2024"))), "1.2");
  EXPECT_EQ(txt(euro().cours("USD", jour("16/03/2024"))), "1.105");
  EXPECT_THROW(euro().saisirCours("FRF", jour("15/03/2024"), dec("7")), HostError);
  EXPECT_THROW(euro().saisirCours("USD", jour("15/03/2024"), dec("0")), HostError);

  EXPECT_EQ(euro().courante(), "EUR");
  EXPECT_EQ(txt(euro().coursCourant()), "1");
  euro().definirCourante("USD", jour("16/03/2024"));
  EXPECT_EQ(euro().courante(), "USD");
  EXPECT_EQ(txt(euro().coursCourant()), "1.105");
  euro().definirCourante("USD", jour("15/03/2024"), dec("1.25"));
  EXPECT_EQ(txt(euro().coursCourant()), "1.25");
  EXPECT_THROW(euro().definirCourante("FRF", jour("15/03/2024"), dec("7")), HostError);

  // The screens' form: an amount of the keeping currency in the current one and back.
  Monnaie amount(dec("100"));
  EXPECT_EQ(txt(euro().conversion(amount, 0, Date(), Double(0))), "125");
  Monnaie back(dec("125"));
  EXPECT_EQ(txt(euro().conversion(back, 1, Date(), Double(0))), "100");
  Double rate(2);
  EXPECT_EQ(txt(euro().conversion(amount, 0, Date(), rate)), "200");
  // Each session has its own current currency.
  rouvrir();
  EXPECT_EQ(euro().courante(), "EUR");
}

// The switch of a document's currency is reached through the entry screens only: their
// currency test proves each of its roads (converted, refused, kept as opened).

}  // namespace
