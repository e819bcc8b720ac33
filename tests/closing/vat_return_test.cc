#include "app/closing/vat_return.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/script.h"
#include "app/web/vat_return.h"
#include "host/clock.h"
#include "host/error.h"
#include "tests/support/fixture.h"

namespace {

using namespace app::closing;

// May 2024, worked by hand. Movements as posting writes them: a line's amount
// excluding tax with its code, then its VAT; amounts in keeping currency, the piece
// currency's (MTDEBS/MTCRES) twice as big so that reading them would show.
//   P1 invoice on debits: 20 % 1000 (VAT 200), 10 % 500 (50), 5.5 % 200 (11).
//   P2 credit note: 20 % -100 (-20).
//   P3 April invoice on receipts (445800): 20 % 1000 (200), 5.5 % 100 (5.50), total
//      1305.50; paid 261.10 in April (0.2) and 522.20 in May (0.4): May counts
//      0.6 - 0.2 of it: 20 % base 400, VAT 80; 5.5 % base 40, VAT 2.20.
//   P6 dollar invoice: 20 % 925.93 (185.19) in euros.
//   P7 goods 300 (60), P8 fixed asset 2000 (400), deductible on 445660.
//   P9 settled April's return (credit 150 carried): it never counts again.
//   P10 a sale paid at the till on 445800: 20 % 50 (10), due on its day.
//   P11 an invoice on receipts not paid yet: nothing due.
//   P12 5 more VAT typed on 445711, the 20 % account.
// 20 %: base 1000 - 100 + 400 + 925.93 + 50 = 2275.93, VAT 200 - 20 + 80 + 185.19 + 10
// + 5 = 460.19; 10 %: 500, 50; 5.5 %: 240, 13.20. Collected 523.39 (92.20 on
// receipts), deductible 460 + 150 carried: credit 86.61.
constexpr const char* kLedger = R"(
INSERT INTO PIECE (NPIES, DTOPE) VALUES ('P1', '2024-05-03'), ('P2', '2024-05-10'), ('P3', '2024-04-20'),
  ('P4', '2024-04-25'), ('P5', '2024-05-15'), ('P6', '2024-05-20'), ('P7', '2024-05-05'), ('P8', '2024-05-06'),
  ('P9', '2024-05-02'), ('P10', '2024-05-25'), ('P11', '2024-05-28'), ('P12', '2024-05-31');
INSERT INTO MOUVE (UNIQ, NPIES, NUMCP, COTVA, MTDEB, MTCRE) VALUES
  (11, 'P1', '706000', 'V20', '0', '1000'), (12, 'P1', '445711', '', '0', '200'),
  (13, 'P1', '706300', 'V10', '0', '500'), (14, 'P1', '445713', '', '0', '50'),
  (15, 'P1', '706400', 'V55', '0', '200'), (16, 'P1', '445712', '', '0', '11'), (17, 'P1', '411001', '', '1961', '0'),
  (21, 'P2', '706000', 'V20', '100', '0'), (22, 'P2', '445711', '', '20', '0'), (23, 'P2', '411001', '', '0', '120'),
  (31, 'P3', '706000', 'V20', '0', '1000'), (32, 'P3', '445800', '', '0', '200'),
  (33, 'P3', '706400', 'V55', '0', '100'), (34, 'P3', '445800', '', '0', '5.5'), (35, 'P3', '411002', '', '1305.5', '0'),
  (41, 'P4', '512000', '', '261.1', '0'), (42, 'P4', '411002', '', '0', '261.1'),
  (51, 'P5', '512000', '', '522.2', '0'), (52, 'P5', '411002', '', '0', '522.2'),
  (61, 'P6', '706000', 'V20', '0', '925.93'), (62, 'P6', '445711', '', '0', '185.19'), (63, 'P6', '411006', '', '1111.12', '0'),
  (71, 'P7', '607000', 'A20', '300', '0'), (72, 'P7', '445660', '', '60', '0'), (73, 'P7', '401001', '', '0', '360'),
  (81, 'P8', '218300', 'A20', '2000', '0'), (82, 'P8', '445660', '', '400', '0'), (83, 'P8', '404000', '', '0', '2400'),
  (91, 'P9', '445711', '', '999', '0'), (92, 'P9', '445670', '', '0', '999'),
  (101, 'P10', '706000', 'V20', '0', '50'), (102, 'P10', '445800', '', '0', '10'), (103, 'P10', '530000', '', '60', '0'),
  (111, 'P11', '706000', 'V20', '0', '100'), (112, 'P11', '445800', '', '0', '20'), (113, 'P11', '411001', '', '120', '0'),
  (121, 'P12', '658000', '', '5', '0'), (122, 'P12', '445711', '', '0', '5');
UPDATE MOUVE SET NLIGS = NPIES || UNIQ, MTDEBS = MTDEB * 2, MTCRES = MTCRE * 2,
  DTOPE = (SELECT DTOPE FROM PIECE WHERE PIECE.NPIES = MOUVE.NPIES);
INSERT INTO ECHEA (NUSYS, UNIQ, NPIES, UNIQR, MTPAY) VALUES (1, 35, 'P3', 42, '261.1'), (2, 35, 'P3', 52, '522.2'),
  (3, 35, 'P3', 0, '0'), (4, 113, 'P11', 0, '0');
INSERT INTO VAT_RETURN (PERIOD_START, PERIOD_END, CREDIT, NPIES) VALUES ('2024-04-01', '2024-04-30', '150', 'P9');
INSERT INTO VAT_RETURN_PIECE (NPIES, PERIOD_START) SELECT NPIES, '2024-04-01' FROM PIECE WHERE DTOPE < '2024-05-01';
)";

class VatReturnTest : public testing_support::DossierTest {
 protected:
  void SetUp() override {
    DossierTest::SetUp();
    host::clock::setToday(std::chrono::year{2024} / 7 / 15);
    base().exec(kLedger);
    base().exec("DELETE FROM COMPT WHERE NUMCP = '445670'");  // the credit account comes later
  }
  std::vector<std::string> statement(const char* month = "05/2024") {
    std::vector<std::string> shown;
    auto text = [](const std::optional<host::Decimal>& x) { return x ? x->toString(2) : std::string("-"); };
    for (const StatementLine& l : statementLines(computeVatReturn(base(), monthPeriod(month))))
      shown.push_back(l.number + " " + text(l.base) + " " + text(l.vat));
    return shown;
  }
};

TEST_F(VatReturnTest, WorkedMonthAddsRatesReceiptsPaidAndCarriedCredit) {
  EXPECT_EQ(statement(), (std::vector<std::string>{"01 3015.93 -", "08 2275.93 460.19", "9B 500.00 50.00",
                                                   "09 240.00 13.20", " - 92.20", "16 - 523.39", "19 - 400.00",
                                                   "20 - 60.00", "22 - 150.00", "23 - 610.00", "28 - 0.00",
                                                   "27 - 86.61"}));
  // As the page shows it: no settlement proposed without the credit account.
  const nlohmann::json page = app::web::vatReturnAction(session(), {{"action", "voir"}, {"periode", "05/2024"}});
  EXPECT_EQ(page["lignes"][1]["tva"], "460.19");
  EXPECT_NE(page.value("motif", "").find("le compte 445670"), std::string::npos) << page.dump();
  const VatReturn figures = computeVatReturn(base(), monthPeriod("05/2024"));
  base().exec("INSERT INTO COMPT (NUMCP, LIBCP, NATUC) VALUES ('445670', 'Crédit de TVA à reporter', 'T')");
  std::vector<std::string> lines;
  for (const SettlementLine& l : settlementLines(base(), figures))
    lines.push_back((l.debit ? "D " : "C ") + l.account + " " + l.amount.toString(2));
  EXPECT_EQ(lines, (std::vector<std::string>{"D 445711 370.19", "D 445712 11.00", "D 445713 50.00", "D 445800 92.20",
                                             "C 445660 460.00", "C 445670 63.39"}));

  // Filed through the entry screen: the settlement's piece is the return's and does
  // not change its figures; the same period cannot be filed twice.
  EXPECT_EQ(fileVatReturn(path_, monthPeriod("05/2024"), "testeur").empty(), false);
  EXPECT_EQ(sql("SELECT CREDIT || ' ' || PAYABLE FROM VAT_RETURN WHERE PERIOD_START = '2024-05-01'"), "86.61 0");
  EXPECT_EQ(sql("SELECT group_concat(m, ', ') FROM (SELECT m.NUMCP || ' ' || m.MTDEB || ' ' || m.MTCRE AS m FROM MOUVE "
                "m JOIN VAT_RETURN r ON r.NPIES = m.NPIES WHERE r.PERIOD_START = '2024-05-01' ORDER BY m.NLIGS)"),
            "445711 370.19 0, 445712 11 0, 445713 50 0, 445800 92.2 0, 445660 0 460, 445670 0 63.39");
  EXPECT_EQ(sql("SELECT count(*) FROM AUDIT WHERE ACTION = 'tva.deposee' AND IDENT = '2024-05-01'"), "1");
  EXPECT_EQ(statement().back(), "27 - 86.61");
  EXPECT_THROW(fileVatReturn(path_, monthPeriod("05/2024"), "testeur"), host::HostError);
}

// An exercise closed on 31 May: its opening piece of 1 June carries P3's last due date
// (522.20) and the VAT accounts' balances; a receipt of 10 June pays the carried due
// date. June owes P3's VAT on that receipt, 0.4 of it as in May, and nothing of the
// opening piece.
TEST_F(VatReturnTest, TheOpeningPieceCountsNothingAndACarriedInvoiceIsDueWhenPaid) {
  base().exec(R"(
INSERT INTO PIECE (NPIES, DTOPE) VALUES ('AN', '2024-06-01'), ('P13', '2024-06-10');
INSERT INTO MOUVE (UNIQ, NPIES, NUMCP, MTDEB, MTCRE) VALUES (201, 'AN', '411002', '522.2', '0'),
  (202, 'AN', '445711', '0', '370.19'), (203, 'AN', '445660', '460', '0'), (204, 'AN', '445800', '0', '112.01'),
  (131, 'P13', '512000', '522.2', '0'), (132, 'P13', '411002', '0', '522.2');
UPDATE MOUVE SET NLIGS = NPIES || UNIQ, DTOPE = (SELECT DTOPE FROM PIECE WHERE PIECE.NPIES = MOUVE.NPIES)
  WHERE NPIES IN ('AN', 'P13');
UPDATE ECHEA SET UNIQR = 201, MTPAY = '522.2' WHERE NUSYS = 3;
INSERT INTO ECHEA (NUSYS, UNIQ, NPIES, UNIQR, MTPAY) VALUES (5, 201, 'AN', 131, '522.2');
INSERT INTO EXERCISE (PDDEX, PDFEX, OPENING_NPIES) VALUES ('2023-06-01', '2024-05-31', 'AN');
)");
  EXPECT_EQ(statement("06/2024"), (std::vector<std::string>{"01 440.00 -", "08 400.00 80.00", "09 40.00 2.20",
                                                            " - 82.20", "16 - 82.20", "19 - 0.00", "20 - 0.00",
                                                            "22 - 150.00", "23 - 150.00", "28 - 0.00", "27 - 67.80"}));
  // May is as it was: the carry is no payment.
  EXPECT_EQ(statement()[4], " - 92.20");
}

// May filed, then entered into it: an invoice of 12 May (20 % 100, VAT 20) and the
// receipt of 30 May that pays P11 (VAT 20 on receipts). May, shown again, is as filed;
// June declares both once, the invoice as a regularisation; once June is filed, July
// declares neither.
TEST_F(VatReturnTest, APieceEnteredIntoAFiledPeriodIsDeclaredOnceInTheNextReturn) {
  base().exec("INSERT INTO COMPT (NUMCP, LIBCP, NATUC) VALUES ('445670', 'Crédit de TVA à reporter', 'T')");
  ASSERT_NO_THROW(fileVatReturn(path_, monthPeriod("05/2024"), "testeur"));
  base().exec(R"(
INSERT INTO PIECE (NPIES, DTOPE) VALUES ('P20', '2024-05-12'), ('P21', '2024-05-30');
INSERT INTO MOUVE (UNIQ, NPIES, NUMCP, COTVA, MTDEB, MTCRE) VALUES (201, 'P20', '706000', 'V20', '0', '100'),
  (202, 'P20', '445711', '', '0', '20'), (203, 'P20', '411001', '', '120', '0'),
  (211, 'P21', '512000', '', '120', '0'), (212, 'P21', '411001', '', '0', '120');
UPDATE MOUVE SET NLIGS = NPIES || UNIQ, DTOPE = (SELECT DTOPE FROM PIECE WHERE PIECE.NPIES = MOUVE.NPIES)
  WHERE NPIES IN ('P20', 'P21');
UPDATE ECHEA SET UNIQR = 212, MTPAY = '120' WHERE NUSYS = 4;
)");
  auto totals = [&](const char* month) {
    std::vector<std::string> kept;
    for (const std::string& line : statement(month))
      if (line.starts_with(" ") || line.starts_with("16") || line.starts_with("27")) kept.push_back(line);
    return kept;
  };
  const std::vector<std::string> june = {" - 20.00", " - 20.00", "16 - 40.00", "27 - 46.61"};
  const std::pair<const char*, std::vector<std::string>> before[] = {
      {"05/2024", {" - 92.20", "16 - 523.39", "27 - 86.61"}}, {"06/2024", june}};
  for (const auto& [month, expected] : before) EXPECT_EQ(totals(month), expected) << month;
  EXPECT_EQ(statementLines(computeVatReturn(base(), monthPeriod("06/2024")))[3].title,
            "dont régularisations de périodes déposées");
  ASSERT_NO_THROW(fileVatReturn(path_, monthPeriod("06/2024"), "testeur"));
  const std::pair<const char*, std::vector<std::string>> after[] = {{"06/2024", june}, {"07/2024", {"16 - 0.00", "27 - 46.61"}}};
  for (const auto& [month, expected] : after) EXPECT_EQ(totals(month), expected) << month;
}

// A client invoice of 12 May entered on the screen (100 at 20 %, VAT 20), May filed,
// then the invoice changed on the screen (the ledger posts it anew and removes the old
// piece) or removed. June declares the difference as a regularisation and settles it
// on the VAT account; filed, it reads the same, and May, shown again, is as filed.
// May's own settlement, on the miscellaneous list, is part of May's return: it can be
// neither changed nor removed, and June has nothing to regularise.
struct InvoiceChange {
  const char *name, *typed, *regularised;
  const char* list = "MIRVAE-ACCES1";
};
class VatChangeTest : public VatReturnTest, public ::testing::WithParamInterface<InvoiceChange> {};

TEST_P(VatChangeTest, AnInvoiceChangedAfterItsReturnIsRegularisedInTheNext) {
  base().exec("INSERT INTO COMPT (NUMCP, LIBCP, NATUC) VALUES ('445670', 'Crédit de TVA à reporter', 'T')");
  auto play = [&](const std::string& script, const std::string& list = "MIRVAE-ACCES1") {
    std::istringstream in("open " + list + "\n" + script + "expect no error\nclose\n");
    std::ostringstream out;
    EXPECT_EQ(app::jouer(path_, in, "essai.txt", out), 0) << out.str();
  };
  play("press CREER\ntype MIRVAE.DTOPE 12/05/2024\ntype VLIBCP1 \"Brasserie Lissandre\"\nline new\n"
       "type LST_MIRVAL.NUMCP 708500\ntype LST_V_HT 100\nline validate\nanswer dialog 1\npress B_VALID_DOC\n");
  ASSERT_NO_THROW(fileVatReturn(path_, monthPeriod("05/2024"), "testeur"));
  const std::vector<std::string> may = statement();
  play(std::string("type VMOIAN \"\"\nselect 1\npress MODIFIER\n") + GetParam().typed, GetParam().list);
  EXPECT_EQ(statement(), may);
  auto june = [&] {
    VatReturn r = computeVatReturn(base(), monthPeriod("06/2024"));
    return r.lateCollected.toString(2) + " " + r.collected.toString(2) + " " +
           r.collectedByAccount["445711"].toString(2);
  };
  const std::string r = GetParam().regularised, regularised = r + " " + r + " " + r;
  EXPECT_EQ(june(), regularised);
  ASSERT_NO_THROW(fileVatReturn(path_, monthPeriod("06/2024"), "testeur"));
  EXPECT_EQ(june(), regularised);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, VatChangeTest,
    ::testing::Values(InvoiceChange{"Amount", "line 1\ntype LST_V_HT 150\nline validate\npress B_VALID_DOC\n", "10.00"},
                      InvoiceChange{"Removal", "press SUPPRESSION\n", "-20.00"},
                      InvoiceChange{"Label", "type MIRVAE.INPIE \"Revue\"\npress B_VALID_DOC\n", "0.00"},
                      InvoiceChange{"SettlementChange", "expect message \"Cette pièce règle la déclaration de TVA "
                                    "déposée du 01/05/2024 au 31/05/2024.@La modification est impossible !\"\n",
                                    "0.00", "MIRVAE-ACCES6"},
                      InvoiceChange{"SettlementRemoval", "press SUPPRESSION\nexpect refused\nexpect message "
                                    "containing \"31/05/2024.@La suppression est impossible !\"\n",
                                    "0.00", "MIRVAE-ACCES6"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VatReturnTest, FilingRefusesOverlapsEarlierPeriodsAndGapsAndAReturnNeedsAnExercise) {
  const std::pair<VatPeriod, const char*> cases[] = {
      {quarterPeriod("2/2024"), "chevauche la déclaration déjà déposée du 01/04/2024 au 30/04/2024"},
      {monthPeriod("04/2024"), "la déclaration de TVA 04/2024 est déjà déposée"},
      {monthPeriod("03/2024"), "une déclaration postérieure est déjà déposée du 01/04/2024"},
      {monthPeriod("06/2024"), "déposez d'abord la période du 01/05/2024 au 31/05/2024"},
      {monthPeriod("07/2024"), "la période n'est pas terminée : son dernier jour est le 31/07/2024"},
      {monthPeriod("05/2024"), ""},
  };
  for (const auto& [period, refusal] : cases) {
    const std::string said = testing_support::errorOf([&] { checkFileable(base(), period); });
    EXPECT_TRUE(std::string(refusal).empty() ? said.empty() : said.find(refusal) != std::string::npos)
        << period.name << " : " << said;
  }
  // A period no exercise holds has no books to return; one of an exercise closed since has.
  EXPECT_NE(testing_support::errorOf([&] { statement("05/2022"); })
                .find("aucun exercice du dossier ne tient la période du 01/05/2022 au 31/05/2022 : le dossier tient 2024"),
            std::string::npos);
  base().exec("INSERT INTO EXERCISE (PDDEX, PDFEX) VALUES ('2022-01-01', '2022-12-31')");
  EXPECT_EQ(testing_support::errorOf([&] { statement("05/2022"); }), "");
}

TEST_F(VatReturnTest, CommandShowsTheReturnWritesItsCsvAndAsksForAPeriod) {
  const std::string mirvae = std::string("'") + MIRVAE_BINARY + "' tva '" + path_ + "'";
  const testing_support::CommandResult shown = testing_support::runCommand(mirvae + " --periode 05/2024 --csv '" +
                                                                           path_ + ".csv'");
  EXPECT_EQ(shown.status, 0) << shown.out;
  EXPECT_TRUE(testing_support::inOrder(shown.out, {"08  Taux normal 20 %", "2 275,93", "460,19", "27  Crédit de TVA",
                                                   "86,61", "aucune : le compte 445670"}));
  const std::string written{std::istreambuf_iterator<char>(std::ifstream(path_ + ".csv").rdbuf()), {}};
  EXPECT_NE(written.find("\r\n08;Taux normal 20 %;2275,93;460,19\r\n"), std::string::npos) << written;
  std::remove((path_ + ".csv").c_str());
  const testing_support::CommandResult refused = testing_support::runCommand(mirvae + " --trimestre 2/2024 --periode 05/2024");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("--periode MM/AAAA ou --trimestre T/AAAA"), std::string::npos) << refused.out;
}

}  // namespace
