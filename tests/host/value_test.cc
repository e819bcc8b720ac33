#include "host/value.h"

#include <gtest/gtest.h>

#include "host/error.h"
#include "host/text.h"

namespace host {
namespace {

// A date is read in any of its typed forms (a two-digit year before 69 is of this
// century), or refused under its name when it is no day.
TEST(Date, TypedFormsAreReadOrRefusedUnderTheirName) {
  const std::pair<const char*, const char*> cases[] = {
      {"29/02/2024", "29/02/2024"}, {"2024-02-29", "29/02/2024"}, {"29022024", "29/02/2024"},
      {"29/2/2024", "29/02/2024"},  {"290224", "29/02/2024"},     {"311268", "31/12/2068"},
      {"010169", "01/01/1969"},     {"31/02/2024", nullptr},      {"2024/02/01", nullptr},
      {"demain", nullptr},          {"12/13/2024", nullptr},      {"1/1/24", nullptr},
      {"290223", nullptr},          {"2902024", nullptr},
  };
  for (const auto& [typed, read] : cases) {
    Date d("DTOPE", "", "", 0, nullptr);
    try {
      d = typed;
      EXPECT_EQ(d.chaine(), read ? read : "refusée") << typed;
    } catch (const HostError& e) {
      EXPECT_EQ(read, nullptr) << typed;
      EXPECT_NE(std::string(e.what()).find("DTOPE"), std::string::npos) << e.what();
    }
  }
}

TEST(Date, EndOfMonthAndAnEmptyDate) {
  Date d("D", "", "", 0, nullptr), empty("E", "", "", 0, nullptr);
  d = Date::dJour(Date::finMois(Date::jDate("01/02/2024")));
  EXPECT_EQ(d.chaine(), "29/02/2024");
  d = Date::dJour(Date::finMois(Date::jDate("15/02/2023")));
  EXPECT_EQ(d.chaine(), "28/02/2023");
  EXPECT_EQ(Date::eDate("2024-03-01", "."), "01.03.2024");
  EXPECT_THROW(Date::eDate("2024-02-30", "/"), HostError);
  // An empty date shows nothing and comes before any day.
  EXPECT_TRUE(empty.estVide());
  EXPECT_FALSE(empty);
  EXPECT_EQ(empty.chaine(), "");
  EXPECT_TRUE(empty < d);
  EXPECT_THROW(empty.eDate(), HostError);
}

TEST(Chaine, PositionsCountCharactersNotBytes) {
  Chaine c("C", "", "", 0, nullptr);
  c = "Facture client n° [PIECE]";
  EXPECT_EQ(c.longueur(), 25u);
  EXPECT_EQ(c.position("[PIECE]"), 19u);
  EXPECT_EQ(c(17, 17), "°");
  EXPECT_EQ(c.droite(7), "[PIECE]");
  EXPECT_EQ(c(1, 7), "Facture");
  c = "202403";
  EXPECT_EQ(c(5, 6) + "/" + c(1, 4), "03/2024");
}

// A text the books keep is clean UTF-8; any other, named in a message, is shown with
// its control characters and stray bytes escaped.
TEST(Chaine, ATextForTheBooksIsCleanUtf8AndAnyOtherIsShownEscaped) {
  const struct { const char *text, *why, *shown; } cases[] = {
      {"Brasserie Lissandre, café 🍺 ; n° 12", nullptr, "Brasserie Lissandre, café 🍺 ; n° 12"},
      {"Ligne\r\nsuivante", "caractère de contrôle U+000D en position 6", "Ligne\\x0d\nsuivante"},
      {"a\tb", "caractère de contrôle U+0009 en position 2", "a\\x09b"},
      {"\x1B[31mrouge", "caractère de contrôle U+001B en position 1", "\\x1b[31mrouge"},
      {"a\x7F", "caractère de contrôle U+007F en position 2", "a\\x7f"},
      {"é\xC2\x85", "caractère de contrôle U+0085 en position 2", "é\\u0085"},          // C1 control
      {"caf\xC3", "octet 0xC3 hors UTF-8 en position 4", "caf\\xc3"},                     // cut short
      {"caf\xE9", "octet 0xE9 hors UTF-8 en position 4", "caf\\xe9"},                     // Latin-1
      {"\xC3\xA9\xA9", "octet 0xA9 hors UTF-8 en position 2", "é\\xa9"},              // stray continuation
      {"\xC0\xAF", "octet 0xC0 hors UTF-8 en position 1", "\\xc0\\xaf"},                 // overlong
      {"\xE0\x80\xAF", "octet 0xE0 hors UTF-8 en position 1", "\\xe0\\x80\\xaf"},       // overlong
      {"\xED\xA0\x80", "octet 0xED hors UTF-8 en position 1", "\\xed\\xa0\\x80"},       // surrogate
      {"\xF4\x90\x80\x80", "octet 0xF4 hors UTF-8 en position 1", "\\xf4\\x90\\x80\\x80"},  // beyond U+10FFFF
      // Invisible, each makes the text read otherwise than it is kept; the narrow
      // no-break space of French typography is kept.
      {"a\u202Eb", "marque invisible de sens d'écriture U+202E en position 2", "a\\u202eb"},
      {"\u2066a\u2069\u200F\u061C", "marque invisible de sens d'écriture U+2066 en position 1",
       "\\u2066a\\u2069\\u200f\\u061c"},
      {"a\u2028b", "séparateur de ligne U+2028 en position 2", "a\\u2028b"},
      {"a\u2029", "séparateur de paragraphe U+2029 en position 2", "a\\u2029"},
      {"\uFEFFabc", "espace invisible (indicateur d'ordre des octets) U+FEFF en position 1", "\\ufeffabc"},
      {"Zed\u200BCorp\u2060", "espace ou liant invisible U+200B en position 4", "Zed\\u200bCorp\\u2060"},
      {"12\u202F€", nullptr, "12\u202F€"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::flaw(c.text).value_or(""), c.why ? c.why : "") << c.text;
    EXPECT_EQ(text::visible(c.text), c.shown);
  }
  EXPECT_EQ(text::flaw(std::string("a\0b", 3)).value_or(""), "caractère de contrôle U+0000 en position 2");
  // What the exports read from the books: a text kept before the invisible ones were refused still goes out.
  EXPECT_EQ(text::damage("a\u202Eb"), std::nullopt);
  EXPECT_EQ(text::damage("a\rb").value_or(""), "caractère de contrôle U+000D en position 2");
}

TEST(Monnaie, ExactArithmeticThroughValues) {
  Monnaie a("A", "", "", 0, nullptr), b("B", "", "", 0, nullptr);
  a = "0.1";
  b = "0.2";
  a = a.decimal() + b.decimal();
  EXPECT_TRUE(a == Monnaie(*Decimal::parse("0.3")));
  EXPECT_EQ(a.chaine(), "0.30");
  Simple rate("T", "", "", 0, nullptr);
  rate = "19.6";
  EXPECT_EQ(rate.chaine(), "19.6");
  // A rate becomes a double through its decimal text, not through a float's binary value.
  Double copy("TXTVA", "", "", 0, nullptr);
  copy = rate;
  EXPECT_EQ(copy.reel(), 19.6);
  Decimal vat = Monnaie::valeurArrondie(Decimal(100) * rate.decimal() / Decimal(100), 2, "=");
  EXPECT_EQ(vat.toString(), "19.60");
  EXPECT_EQ(Monnaie::valeurArrondie(*Decimal::parse("-0.125"), 2, "=").toString(), "-0.13");
  EXPECT_THROW(Monnaie::valeurArrondie(Decimal(1), 2, "?"), HostError);
}

TEST(Donnee, WritingConvertsToTheKindOrRefusesAndABoundVariableWritesItsTarget) {
  Entier n("N", "", "", 0, nullptr);
  Monnaie m("M", "", "", 0, nullptr);
  n = "42";
  EXPECT_TRUE(n == 42);
  EXPECT_THROW(n = "4.5", HostError);
  EXPECT_THROW(m = "12,3,4", HostError);
  m = "12,5";
  EXPECT_EQ(m.chaine(), "12.50");
  EXPECT_TRUE(m < 13);
  // A number its kind cannot hold is refused as it is written, never kept to fail later.
  Double d("D", "", "", 0, nullptr);
  Simple f("F", "", "", 0, nullptr);
  EXPECT_THROW(n = "9223372036854775808", HostError);
  EXPECT_THROW(d = "1" + std::string(309, '0'), HostError);
  EXPECT_THROW(f = "1" + std::string(39, '0'), HostError);
  // Far below one, a double still shows itself.
  d = "0." + std::string(320, '0') + "5";
  EXPECT_GT(d.reel(), 0);
  EXPECT_EQ(d.chaine().substr(0, 12), "0.0000000000");
  // A bound variable reads and writes its target.
  Chaine caller("CALLER", "", "", 0, nullptr), callee("CALLEE", "", "", 0, nullptr);
  caller = "avant";
  callee.lier(caller);
  EXPECT_EQ(callee, "avant");
  callee = "après";
  EXPECT_EQ(caller, "après");
  EXPECT_THROW(caller.lier(callee), HostError);  // a cycle would never end
}

}  // namespace
}  // namespace host
