/*
 * Checks that csvField leaves plain text and signed amounts unchanged, quotes fields holding a
 * separator or line break with inner quotes doubled, and prefixes formula-like text with an
 * apostrophe.
 */
#include "app/reports/csv_writer.h"

#include <gtest/gtest.h>

namespace {

TEST(CsvFieldTest, QuotesSeparatorsAndKeepsFormulasFromRunning) {
  // Each pair is a raw field and its exact written text: "-1234,50" stays bare while "-2+3" gets
  // the apostrophe, and the empty field stays empty.
  const std::pair<const char*, const char*> cases[] = {
      {"Banque", "Banque"},
      {"-1234,50", "-1234,50"},            // an amount stays a number
      {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
      {"-2+3", "'-2+3"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"Dupont; fils", "\"Dupont; fils\""},
      {"ligne\nsuivante", "\"ligne\nsuivante\""},
      {"", ""},
  };
  for (const auto& [field, written] : cases) EXPECT_EQ(reports::csvField(field), written) << field;
}

}  // namespace
