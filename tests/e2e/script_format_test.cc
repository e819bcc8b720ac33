// The text of session scripts: the forms of a line, quoting, comments, and lines that
// cannot be understood, named by their number.
#include "app/script_format.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using app::Instruction;
using app::Op;

Instruction parse(const std::string& text) {
  Instruction out;
  EXPECT_TRUE(app::parseLine(7, text, out)) << text;
  return out;
}

struct Understood {
  const char* line;
  Op op;
  std::vector<std::string> args;
};

// The forms the session tests and the demo play, and whose expectations fail when they
// are misread, are proven there (comments and blank lines too); here, the forms they
// leave out, a line ended as Windows ends it and a file that starts with a byte order mark.
TEST(ScriptFormat, FormsTheSessionTestsLeaveOutReadTheirOperands) {
  const Understood cases[] = {
      {"today 2024-03-15 23:59:59", Op::TodayAt, {"2024-03-15", "23:59:59"}},
      {"type LST_V_HT \"\"", Op::Type, {"LST_V_HT", ""}},
      {"choices LST_MIRVAL.NUMCP", Op::Choices, {"LST_MIRVAL.NUMCP"}},
      {"line delete\r", Op::DeleteLine, {}},
      {"line abandon", Op::AbandonLine, {}},
      {"select 02", Op::Select, {"2"}},
      {"expect message \"containing\"", Op::ExpectShown, {"message", "containing"}},
      {"expect error \"Compte inexistant\"", Op::ExpectShown, {"erreur", "Compte inexistant"}},
      {"expect question containing Supprimer", Op::ExpectShownContaining, {"question", "Supprimer"}},
  };
  for (const auto& c : cases) {
    Instruction got = parse(c.line);
    EXPECT_EQ(got.op, c.op) << c.line;
    EXPECT_EQ(got.args, c.args) << c.line;
    EXPECT_EQ(got.line, 7);
  }
  // The mark an editor may put at the head of a UTF-8 file is no instruction.
  std::istringstream in("\xEF\xBB\xBF# commentaire\nclose\n");
  EXPECT_EQ(app::parseScript(in).size(), 1u);
}

TEST(ScriptFormat, QuotesKeepBlanksHashesQuotesAndAccentsAndTheLineIsQuotedBack) {
  Instruction got = parse("  type\tVLIB \"Facture client n° \"\"A\"\" # 2\"   # le libellé");
  EXPECT_EQ(got.args, (std::vector<std::string>{"VLIB", "Facture client n° \"A\" # 2"}));
  EXPECT_EQ(got.text, "type VLIB \"Facture client n° \"\"A\"\" # 2\"");
}

TEST(ScriptFormat, ALineThatCannotBeUnderstoodIsNamedWithWhy) {
  const std::pair<const char*, const char*> cases[] = {
      {"frobnicate X", "instruction inconnue « frobnicate » ; instructions : say, today, open"},
      {"\"open\" X", "instruction inconnue « open »"},
      {"line", "forme inconnue ; s'écrit : line new | line validate | line delete | line abandon | line N"},
      {"line next", "s'écrit : line new"},
      {"line 0", "« 0 » n'est pas un nombre à partir de 1"},
      {"select x", "« x » n'est pas un nombre à partir de 1"},
      {"select 99999999999", "« 99999999999 » n'est pas un nombre à partir de 1"},
      {"expect rows -1", "« -1 » n'est pas un nombre entier positif"},
      {"today 31/02/2024", "« 31/02/2024 » n'est pas une date"},
      {"today 15/03/2024 24:00", "« 24:00 » n'est pas une heure"},
      {"today 15/03/2024 9:05", "« 9:05 » n'est pas une heure"},
      {"open \"\"", "nom vide"},
      {"type \"VNOM", "guillemet non refermé"},
      {"type \"VNOM\"x y", "un blanc doit suivre le guillemet fermant"},
      {"expect sql \"SELECT 1\" == 1", "s'écrit : expect message containing TEXT"},
      {"close now", "s'écrit : close"},
  };
  for (const auto& [line, why] : cases) {
    std::istringstream in("open A\n\n" + std::string(line) + "\nclose\n");
    try {
      app::parseScript(in);
      ADD_FAILURE() << "understood: " << line;
    } catch (const app::ScriptError& e) {
      EXPECT_EQ(e.line(), 3) << line;
      EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << line << " -> " << e.what();
      EXPECT_EQ(e.describe("essai.txt").rfind("essai.txt:3: ", 0), 0u) << e.describe("essai.txt");
    }
  }
}

}  // namespace
