#include "services/messages.h"

#include <gtest/gtest.h>

#include "tests/services/appelant.h"

namespace {

using namespace host;
using testing_support::ServicesTest;

using MessagesTest = ServicesTest;

// A question's answer, from the message library and from the accounting library, is
// read by the entry screens' questions (a typed piece number, a change of currency),
// which prove both. The button and the memo shown are the entry screen's to prove (a closed account
// before saving); here, a memo that cannot be found.
TEST_F(MessagesTest, AMemoThatCannotBeFoundIsSaidSo) {
  EvtParamRef missing(1, "MEMO9.TXT");
  appeler("*", "CPMESSAG", "MESS_OK3", missing);
  EXPECT_EQ(vus("message").back(), "Le mémo « MEMO9.TXT » est introuvable.");
}

TEST_F(MessagesTest, RemplacerReplacesEveryOccurrenceInPlace) {
  struct Case { const char *text, *find, *replacement, *expected; };
  for (Case c : {Case{"Facture client n° [PIECE]", "[PIECE]", "VT125", "Facture client n° VT125"},
                 Case{"[PIECE] / [PIECE]", "[PIECE]", "7", "7 / 7"},
                 Case{"aaa", "a", "aa", "aaaaaa"},
                 Case{"Opération bancaire", "[PIECE]", "12", "Opération bancaire"},
                 Case{"Facture [PIECE]", "", "12", "Facture [PIECE]"}}) {
    Chaine text(c.text);
    EvtParamRef evt(3, &text, c.find, c.replacement);
    appeler("*", "SYSASCII", "REMPLACER", evt);
    EXPECT_EQ(text.chaine(), c.expected) << c.text;
  }
}

}  // namespace
