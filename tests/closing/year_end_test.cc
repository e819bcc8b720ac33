// The demo's 2024 closed: a client invoice partly paid, a supplier invoice, all validated.
#include "app/closing/year_end.h"

#include <functional>
#include <sstream>

#include "app/bank/matching.h"
#include "app/dossier_setup.h"
#include "app/fec_export.h"
#include "app/exports.h"
#include "host/error.h"
#include "services/piece_numbers.h"
#include "tests/posting/posting_fixture.h"

namespace {

class YearEndTest : public testing_support::PostingTest {
 protected:
  // The client's movements: their lettering codes, 1 when all are closed, their number.
  std::string lettrage() {
    return sql("SELECT count(DISTINCT RELET) || min(RELET = upper(RELET) AND RELET <> '') || count(*) FROM MOUVE "
               "WHERE NUMCP = '411001'");
  }
  // A receipt on 411001 settling due date `nusys` for its whole amount, posted.
  void encaisser(const std::string& ident, const std::string& day, const std::string& nusys, const std::string& sum) {
    ecrire({.ident = ident, .type = "BQ", .lignes = {{"411001", sum}}, .numcp = "512100", .numjl = "BQ1", .dtope = day,
            .typeDr = "R"});
    sql("INSERT INTO MIRVAJUS (IDENTR, NUSYS, MTREG, MTREGS) VALUES ('" + ident + "-1', " + nusys + ", '" + sum +
        "', '" + sum + "')");
    poster(ident, "BQ");
  }
  void SetUp() override {
    PostingTest::SetUp();
    host::clock::setToday(std::chrono::year{2025} / 1 / 15);  // the year is over
    ecrire({.ident = "F1", .lignes = {{"706000", "1000"}}});
    poster("F1");
    ecrire({.ident = "A1", .type = "FF", .lignes = {{"601000", "300"}}, .numcp = "401001", .numjl = "AC"});
    poster("A1", "FF");
    encaisser("R1", "2024-04-02", sql("SELECT NUSYS FROM ECHEA WHERE NPIES = '" + npies("F1") + "'"), "400");
    sql("UPDATE PIECE SET IMPUT = 'O', DTVAL = '2024-12-31', NVALI = rowid");
  }
};

TEST_F(YearEndTest, AnythingThatPreventsTheClosingIsNamedAndNothingIsWritten) {
  const struct {
    const char *fault, *mend, *cause;
  } cases[] = {
      {"UPDATE PIECE SET IMPUT = '', NVALI = 0 WHERE NPIES = (SELECT min(NPIES) FROM PIECE)",
       "UPDATE PIECE SET IMPUT = 'O', NVALI = rowid",
       "n'est pas validée"},
      {"INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NPIEC) VALUES ('X', 'FC', '2024-05-03', 'VT99')",
       "DELETE FROM MIRVAE WHERE IDENT = 'X'", "l'opération FC VT99 du 03/05/2024 n'est pas comptabilisée"},
      {"UPDATE PARAM SET PXCLO = 'O'", "UPDATE PARAM SET PXCLO = 'N'", "il est déjà clôturé"},
      {"UPDATE PARAM SET PDFEX = '2025-01-15'", "UPDATE PARAM SET PDFEX = '2024-12-31'",
       "il n'est pas terminé : son dernier jour est le 15/01/2025"},
      {"DELETE FROM COMPT WHERE NUMCP = '120000'", "INSERT INTO COMPT (NUMCP, LIBCP) VALUES ('120000', 'Bénéfice')",
       "pas de compte 120000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cause);
    base().exec(c.fault);
    const std::string why = testing_support::errorOf([&] { app::closing::closeExercise(base(), "admin"); });
    EXPECT_NE(why.find(c.cause), std::string::npos) << why;
    base().exec(c.mend);
    EXPECT_EQ(sql("SELECT (SELECT count(*) FROM EXERCISE) || (SELECT count(*) FROM AUDIT WHERE ACTION LIKE 'exercice%') || "
                  "PDDEX FROM PARAM"),
              "002024-01-01");
  }
}

// Result 1000 - 300; the client's 600 still due carried as a due date that a 2025
// receipt settles, lettering the 2024 invoice and its first payment with it.
TEST_F(YearEndTest, TheNextYearOpensOnTheBalancesAndSettlesTheCarriedDueDates) {
  sql("INSERT OR REPLACE INTO NUMPI (NUMJL, CLE, NUMERO) VALUES ('AC', 'N', 5), ('AC', 'N+1', 2), ('VT', '202403', 3)");
  // AC 5 held by an entry whose process is gone (killed mid-entry): given back, not a cause.
  const std::string alive = services::processName();
  sql("INSERT INTO NUMPI_HELD (NUMJL, CLE, NUMERO, NPIEC, DTOPE, PROCESS) VALUES ('AC', 'N', 5, 'AC5', '2024-12-30', '" +
      alive.substr(0, alive.rfind(':') + 1) + "0')");
  app::closing::ClosedExercise closed = app::closing::closeExercise(base(), "admin");
  EXPECT_EQ(sql("SELECT count(*) FROM NUMPI_HELD"), "0");
  EXPECT_EQ(mouvements(closed.openingPiece),
            (std::vector<std::string>{"401001 C 300.00", "411001 D 600.00", "512100 D 400.00", "120000 C 700.00"}));
  EXPECT_EQ(sql("SELECT PDDEX || PDFEX || PDTCL || PXCLO || (SELECT printf(' %.2f ', RESULT) || OPENING_NPIES FROM "
                "EXERCISE) || (SELECT group_concat(NUMJL || CLE || NUMERO, ' ') FROM (SELECT * FROM NUMPI WHERE "
                "NUMJL IN ('AC', 'VT') ORDER BY NUMJL, CLE)) FROM PARAM"),
            "2025-01-012025-12-312025-12-31N 700.00 " + closed.openingPiece + "ACN2 VT2024033");

  encaisser("R2", "2025-02-10",
            sql("SELECT NUSYS FROM ECHEA WHERE UNIQR = 0 AND NPIES = '" + closed.openingPiece + "' AND MTECH + 0 = 600"),
            "600");
  EXPECT_EQ(lettrage(), "114");
  // The bank's balance runs from the opening piece, not from it and the closed year both;
  // the cheques of both years are still to come on a statement.
  const app::bank::Reconciliation bank = app::bank::reconciliation(base(), "512100", "2025-03-01");
  EXPECT_EQ(bank.ledger.toString() + " " + bank.notOnStatement.toString(), "1000.00 1000.00");
  std::ostringstream ledger;
  app::imprimerGrandLivre(base(), ledger);  // the ledger prints the opening piece
  EXPECT_NE(ledger.str().find("n° AN2025"), std::string::npos);
}

// One receipt of the new year settles two carried due dates, each in the group of its
// own invoice: the groups merge, the due date being settled included, and all seven
// movements of the client are lettered together.
TEST_F(YearEndTest, OneReceiptSettlesTwoCarriedDueDatesTogether) {
  ecrire({.ident = "F2", .lignes = {{"706000", "500"}}});
  poster("F2");
  encaisser("R0", "2024-05-02", sql("SELECT NUSYS FROM ECHEA WHERE NPIES = '" + npies("F2") + "'"), "200");
  sql("UPDATE PIECE SET IMPUT = 'O', DTVAL = '2024-12-31', NVALI = rowid");
  const std::string opening = app::closing::closeExercise(base(), "admin").openingPiece;
  ecrire({.ident = "R2", .type = "BQ", .lignes = {{"411001", "900"}}, .numcp = "512100", .numjl = "BQ1",
          .dtope = "2025-02-10", .typeDr = "R"});
  sql("INSERT INTO MIRVAJUS (IDENTR, NUSYS, MTREG, MTREGS) SELECT 'R2-1', NUSYS, MTECH, MTECH FROM ECHEA "
      "WHERE UNIQR = 0 AND NPIES = '" + opening + "' AND UNIQ IN (SELECT UNIQ FROM MOUVE WHERE NUMCP = '411001')");
  poster("R2", "BQ");
  ASSERT_FALSE(npies("R2").empty()) << session().transcript().rendu();
  EXPECT_EQ(lettrage(), "117");
}

// Closed, an exercise of 18 months hands its FEC over whole, asked by the year it ended
// in, and the current exercise cannot move back over it; a year that no exercise ends in
// is refused.
TEST_F(YearEndTest, AClosedExerciseKeepsItsWholeFecAndItsDates) {
  sql("UPDATE PARAM SET PDDEX = '2023-07-01'");
  ecrire({.ident = "F0", .lignes = {{"706000", "50"}}, .dtope = "2023-09-15"});
  poster("F0");
  sql("UPDATE PIECE SET IMPUT = 'O', DTVAL = '2024-12-31', NVALI = rowid");
  app::closing::closeExercise(base(), "admin");
  std::ostringstream fec;
  app::exporterFec(base(), {.year = 2024}, fec);
  EXPECT_NE(fec.str().find("\t20230915\t"), std::string::npos);
  const std::pair<std::function<void()>, std::string> refused[] = {
      {[&] { app::exporterFec(base(), {.year = 2023}, fec); },
       "l'exercice 2023 n'est pas dans le dossier : le dossier tient 2024 (01/07/2023 au 31/12/2024) et 2025"},
      {[&] { app::definirOption(base(), "PDDEX", "01/01/2024"); },
       "l'exercice du 01/07/2023 au 31/12/2024 est clôturé : l'exercice en cours ne peut commencer qu'après sa fin"},
  };
  for (const auto& [work, why] : refused) EXPECT_NE(testing_support::errorOf(work).find(why), std::string::npos) << why;
  EXPECT_EQ(sql("SELECT PDDEX FROM PARAM"), "2025-01-01");
}

// Its first day cannot pass a piece or an operation of its own (the closing and the FEC
// would leave it out), nor its last day one numbered for the other exercise (two pieces
// of one exercise would share a number); its state is the closing's and the reopening's.
TEST_F(YearEndTest, TheExerciseCannotMoveAcrossItsPiecesAndOperationsNorChangeStateByHand) {
  ecrire({.ident = "F2", .lignes = {{"706000", "80"}}, .dtope = "2025-02-01"});
  const struct {
    const char *before, *option, *value, *why;
  } cases[] = {
      {"", "PDFEX", "30/06/2025", "01/02/2025 est de l'exercice suivant : l'exercice en cours ne peut finir après elle"},
      {"", "PDFEX", "30/03/2024", "BQ1 du 02/04/2024 est de l'exercice en cours : il ne peut finir avant elle"},
      {"", "PXCLO", "O", "ne se change pas à la main : mirvae cloturer clôt l'exercice"},
      {"", "PDDEX", "01/04/2024", "l'opération n° VT0042 du journal AC du 15/03/2024 est de l'exercice en cours"},
      {"DELETE FROM MIRVAE", "PDDEX", "01/04/2024", "la pièce n° VT0042 du journal VT du 15/03/2024 est de l'exercice"},
  };
  for (const auto& c : cases) {
    if (*c.before) sql(c.before);
    const std::string why = testing_support::errorOf([&] { app::definirOption(base(), c.option, c.value); });
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  EXPECT_EQ(sql("SELECT PDDEX || PDFEX || PXCLO FROM PARAM"), "2024-01-012024-12-31N");
  app::definirOption(base(), "PDDEX", "15/03/2024");
  app::definirOption(base(), "PDFEX", "31/01/2025");
}

// Entered before the closing, a 2025 receipt of the 600 still due ends as one entered
// after it: the opening piece carries the due date it settled, lettered with it (what
// the aged balance and the FEC read).
TEST_F(YearEndTest, AReceiptEnteredBeforeTheClosingIsCarriedAsOneEnteredAfter) {
  sql("UPDATE PARAM SET PDTCL = '2025-12-31'");  // entry open into 2025
  encaisser("R2", "2025-01-10", sql("SELECT NUSYS FROM ECHEA WHERE UNIQR = 0 AND NPIES = '" + npies("F1") + "'"), "600");
  app::closing::closeExercise(base(), "admin");
  EXPECT_EQ(lettrage(), "114");
}

}  // namespace
