#include "host/decimal.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>

namespace host {
namespace {

Decimal D(const char* text) { return *Decimal::parse(text); }

TEST(Decimal, RoundsToNearestTiesAwayFromZero) {
  const std::tuple<const char*, int, const char*> cases[] = {
      {"0.115", 2, "0.12"},   {"-0.125", 2, "-0.13"}, {"0.125", 2, "0.13"}, {"0.124999", 2, "0.12"},
      {"19.6", 2, "19.60"},   {"2.5", 0, "3"},        {"-2.5", 0, "-3"},    {"1234.5678", 3, "1234.568"},
  };
  for (const auto& [value, decimals, expected] : cases) EXPECT_EQ(D(value).toFixed(decimals), expected) << value;
}

// Only numbers are read. Digits gather a machine word at a time: texts on either side of
// a word's nineteen digits, of 64 bits and of a long long's least read back whole,
// trailing zeros dropped.
TEST(Decimal, ParsesOnlyNumbersAndTextsOfEveryLengthReadBackWhole) {
  for (const char* bad : {"", "abc", "1.2.3", "1e5", "--1", ".", "12a"}) EXPECT_FALSE(Decimal::parse(bad)) << bad;
  const std::pair<const char*, const char*> cases[] = {
      {"-0,5", "-0.5"}, {" +3 ", "3"},
      {"9999999999999999999", "9999999999999999999"},
      {"10000000000000000000", "10000000000000000000"},
      {"18446744073709551616", "18446744073709551616"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"92233720368547758.10", "92233720368547758.1"},
      {"12345678901234567890.50", "12345678901234567890.5"},
      {"123456789012345678901234567890.125", "123456789012345678901234567890.125"},
      {"-0.0000000000000000000001", "-0.0000000000000000000001"},
      {"100.500", "100.5"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(D(text).toString(0), expected) << text;
  EXPECT_EQ((D("0.1") + D("12345678901234567890")).toString(0), "12345678901234567890.1");
  EXPECT_EQ(D("1.10"), D("1.1"));
  EXPECT_LT(D("1.99"), D("2"));
  EXPECT_LT(D("-1.5"), D("-1.49"));
  EXPECT_GT(D("0.3"), D("0.2"));
}

// Percentages of money, and a division that keeps twenty decimals.
TEST(Decimal, PercentagesOfMoneyAndDivisionKeepingTwentyDecimals) {
  EXPECT_EQ((D("1.15") * D("10") / D("100")).rounded(2), D("0.12"));
  EXPECT_EQ((D("100.00") * Decimal::fromDouble(19.6) / D("100")).toFixed(2), "19.60");
  EXPECT_EQ((D("100.00") * Decimal::fromFloat(19.6f) / D("100")).toFixed(2), "19.60");
  EXPECT_EQ((D("119.60") / D("1.196")).toFixed(2), "100.00");
  EXPECT_EQ((D("1") / D("3")).toString(0), "0.33333333333333333333");
  EXPECT_THROW(D("1") / Decimal(), std::domain_error);
}

TEST(Decimal, CopiesAndMovesKeepTheValue) {
  // Small mantissas are held in place, a 41-digit one on the heap: every pairing of the
  // two goes through each copy and move, including onto itself and onto a moved-from one.
  const char* values[] = {"0", "-119.60", "1234567890123456789012345678901234567890.5"};
  for (const char* from : values) {
    for (const char* onto : values) {
      SCOPED_TRACE(std::string(from) + " onto " + onto);
      Decimal source = D(from);
      Decimal copy(source);
      copy += Decimal(1);
      EXPECT_EQ(source, D(from));
      Decimal assigned = D(onto);
      assigned = source;
      EXPECT_EQ(assigned, D(from));
      Decimal moved(std::move(assigned));
      EXPECT_EQ(moved, D(from));
      assigned = D(onto);
      EXPECT_EQ(assigned, D(onto));
      Decimal target = D(onto);
      target = std::move(moved);
      EXPECT_EQ(target, D(from));
      Decimal& self = target;
      target = self;
      EXPECT_EQ(target, D(from));
      target = std::move(self);
      EXPECT_EQ(target, D(from));
    }
  }
}

}  // namespace
}  // namespace host
