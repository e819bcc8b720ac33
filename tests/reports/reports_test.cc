// The accounting reports: their totals agree with one another and with the ledger on a
// generated year, a period cut inside months included; a due date is aged as it stood on
// the day asked; what the dossier does not hold is refused before anything is written.
#include "app/reports/aged_balance.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>
#include <sstream>

#include "app/exports.h"
#include "app/generate.h"
#include "app/script.h"
#include "host/account_totals.h"
#include "host/clock.h"
#include "host/error.h"
#include "tests/support/fixture.h"

namespace {

using host::Decimal;

struct Rows : reports::Sheet {
  std::vector<std::vector<std::string>> rows;
  void row(reports::RowKind, const std::vector<std::string>& cells) override { rows.push_back(cells); }
};

std::string pdfText(const std::string& pdf) {
  return testing_support::runCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null").out;
}

// The rest of the line after `label` in `text`, its blanks made one.
std::string after(const std::string& text, const std::string& label) {
  std::size_t at = text.find(label);
  if (at == std::string::npos) return "";
  std::istringstream words(text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
  std::string word, rest;
  while (words >> word) rest += " " + word;
  return rest;
}

std::string lines(const std::string& path, int count) {
  std::ifstream in(path);
  std::string text, line;
  for (int i = 0; i < count && std::getline(in, line); ++i) text += line + "\n";
  return text;
}

class ReportsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::chargerModules();
    path_ = testing_support::cheminTemporaire("reports");
    app::generateCompanyYear(path_, 400, 3);
  }
  static void TearDownTestSuite() {
    for (const char* end : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + end);
  }
  // The cell at `column` of the row of `report` labelled `label`.
  Decimal at(const char* report, const reports::ReportOptions& options, const char* label, int column) {
    Rows sheet;
    reports::reportNamed(report).write(*db_, reports::resolveScope(*db_, options), sheet);
    for (const auto& row : sheet.rows)
      if (std::find(row.begin(), row.end(), label) != row.end()) return *Decimal::parse(row.at(column));
    ADD_FAILURE() << report << " : aucune ligne « " << label << " »";
    return {};
  }
  Decimal movements(const char* from, const char* to, int column) {
    host::Statement s = db_->prepare("SELECT MTDEB, MTCRE FROM MOUVE WHERE DTOPE BETWEEN ? AND ?");
    s.bind(1, from).bind(2, to);
    Decimal sum;
    while (s.step()) sum += *Decimal::parse(s.text(column));
    return sum;
  }
  // The balance of the tiers of `nature`, owed by clients on the debit side, to
  // suppliers on the credit side: what the aged balance's total must show.
  Decimal tiersBalance(const char* nature) {
    host::Statement s = db_->prepare(
        "SELECT m.MTDEB, m.MTCRE FROM MOUVE m JOIN COMPT c ON c.NUMCP = m.NUMCP WHERE c.NATUC LIKE ?1 "
        "AND (?1 = '%C%' OR c.NATUC NOT LIKE '%C%')");
    s.bind(1, std::string("%") + nature + "%");
    Decimal sum;
    while (s.step()) sum += *Decimal::parse(s.text(0)) - *Decimal::parse(s.text(1));
    return *nature == 'C' ? sum : -sum;
  }
  static inline std::string path_;
  std::unique_ptr<host::Database> db_ = dossier::ouvrirDossier(path_);
};

TEST_F(ReportsTest, TotalsAgreeWithEachOtherAndTheLedger) {
  std::ostringstream ledger;
  app::imprimerGrandLivre(*db_, ledger);
  const std::string text = ledger.str();
  auto ledgerTotal = [&](const std::string& side) {
    std::size_t at = text.rfind(side) + side.size();
    return *Decimal::parse(text.substr(at, text.find(' ', at) - at));
  };
  const reports::ReportOptions year, cut{"15/04/2024", "20/10/2024", "", "", ""}, upToCut{"", "20/10/2024", "", "", ""};
  const reports::ReportOptions yearEnd{"", "31/12/2024", "", "", ""};
  const Decimal debit = ledgerTotal("débit "), credit = ledgerTotal("crédit ");
  const char* all = "Total général";
  const std::pair<Decimal, Decimal> agree[] = {
      {at("balance", year, all, 4), debit},
      {at("balance", year, all, 5), credit},
      {at("balance", year, all, 6), at("balance", year, all, 7)},
      {at("grand-livre", year, all, 4), debit},
      {at("grand-livre", year, all, 5), credit},
      {at("journaux", year, all, 4), debit},
      {at("journaux", year, all, 5), credit},
      // A period cut inside months: the totals' months and the movements of the days cut.
      {at("balance", cut, all, 4), movements("2024-04-15", "2024-10-20", 0)},
      {at("balance", cut, all, 5), movements("2024-04-15", "2024-10-20", 1)},
      {at("grand-livre", cut, all, 4), movements("2024-04-15", "2024-10-20", 0)},
      {at("journaux", cut, all, 5), movements("2024-04-15", "2024-10-20", 1)},
      {at("balance", cut, all, 6), at("balance", upToCut, all, 6)},
      {at("balance", cut, all, 7), at("balance", upToCut, all, 7)},
      {at("balance-agee", yearEnd, "Total clients", 7), tiersBalance("C")},
      {at("balance-agee", yearEnd, "Total fournisseurs", 7), tiersBalance("F")},
  };
  for (std::size_t i = 0; i < std::size(agree); ++i) EXPECT_EQ(agree[i].first, agree[i].second) << "cas " << i;
  // The year's first piece taken for its opening entries: it leaves the period for the opening columns.
  const Decimal closing = at("balance", year, all, 6);
  db_->exec("INSERT INTO EXERCISE (PDDEX, PDFEX, OPENING_NPIES) SELECT '2023-01-01', '2023-12-31', min(NPIES) FROM PIECE");
  host::Statement first = db_->prepare("SELECT MTDEB FROM MOUVE WHERE NPIES = (SELECT min(NPIES) FROM PIECE)");
  Decimal carried;
  while (first.step()) carried += *Decimal::parse(first.text(0));
  EXPECT_EQ(at("balance", year, all, 4), debit - carried);
  EXPECT_EQ(at("grand-livre", year, all, 4), debit - carried);
  EXPECT_EQ(at("balance", year, all, 6), closing);
  db_->exec("DELETE FROM EXERCISE");
}

// Each page of a long report says what it is, of when, and whether the books may still
// change; a page that ends inside an account or a journal's month carries its totals
// so far to the next, which names what it continues.
TEST_F(ReportsTest, EachPageSaysWhatItContinuesAndCarriesItsTotals) {
  host::clock::setToday(std::chrono::year{2025} / 1 / 20);
  const std::string out = path_ + ".pdf";
  for (const char* name : {"grand-livre", "journaux"}) {
    SCOPED_TRACE(name);
    reports::writeReport({path_, name, {}, false, out});
    const std::string text = pdfText(out);
    std::vector<std::string> pages;
    for (std::size_t start = 0, end; (end = text.find('\f', start)) != std::string::npos; start = end + 1)
      pages.push_back(text.substr(start, end - start));
    ASSERT_GT(pages.size(), 3u);
    int carried = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
      SCOPED_TRACE(p + 1);
      EXPECT_TRUE(testing_support::inOrder(pages[p], {"Exercice", "01/01/2024 au 31/12/2024", "Période", "Provisoire",
                                                      "Débit", "Crédit", "Édité le 20/01/2025", "Page"}));
      const std::string forward = after(pages[p], "À reporter");
      if (forward.empty()) continue;
      ++carried;
      ASSERT_LT(p + 1, pages.size());
      EXPECT_TRUE(testing_support::inOrder(pages[p + 1], {"Crédit", "(suite)", "Report"}));
      EXPECT_EQ(after(pages[p + 1], "Report"), forward);
    }
    EXPECT_GT(carried, 0);
  }
  reports::writeReport({path_, "grand-livre", {"", "", "", "999", ""}, false, out});
  EXPECT_TRUE(testing_support::inOrder(pdfText(out), {"Grand livre", "Aucun mouvement", "Page 1 / 1"}));
  db_->exec("UPDATE PIECE SET NVALI = 1");
  reports::writeReport({path_, "balance", {}, false, out});
  EXPECT_EQ(pdfText(out).find("Provisoire"), std::string::npos);
  db_->exec("UPDATE PIECE SET NVALI = 0");
  std::filesystem::remove(out);
  host::clock::setToday(std::nullopt);
}

TEST_F(ReportsTest, WhatTheDossierDoesNotHoldIsRefusedAndNothingWritten) {
  const std::string out = path_ + ".pdf";
  const std::tuple<const char*, reports::ReportOptions, const char*> refused[] = {
      {"balance", {"", "", "2019", "", ""},
       "l'exercice 2019 n'est pas dans le dossier : le dossier tient 2024 (01/01/2024 au 31/12/2024)"},
      {"balance", {"01/01/2023", "", "", "", ""}, "aucun exercice du dossier ne tient le 01/01/2023"},
      {"balance", {"", "01/02/2025", "2024", "", ""}, "le 01/02/2025 n'est pas dans l'exercice 2024"},
      {"balance", {"31/03/2024", "01/03/2024", "", "", ""}, "finit avant de commencer"},
      {"balance", {"", "", "", "", "VT"}, "journal (journal) ne vaut que pour l'état « journaux »"},
      {"balance-agee", {"01/06/2024", "", "", "", ""}, "la date de début (du) ne vaut pas pour l'état « balance-agee »"},
  };
  for (const auto& [name, options, why] : refused) {
    const auto said = testing_support::errorOf([&] { reports::writeReport({path_, name, options, false, out}); });
    EXPECT_NE(said.find(why), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(out)) << why;
  }
}

// A client invoice of 150 in two due dates: 100 due on 20/01, of which 40 were paid on
// 01/03 (the 60 left are a due date of their own), and 50 due on 30/04; a credit note of
// 30 due on 01/02, its due date stored positive as the screens store it; a payment of 20
// on 20/02 that settles nothing.
class AgedBalanceTest : public testing_support::DossierTest {
 protected:
  void SetUp() override {
    DossierTest::SetUp();
    base().exec(
        "INSERT INTO COMPT (NUMCP, LIBCP, NATUC) VALUES ('411999', 'Client Essai', 'C');"
        "INSERT INTO MOUVE (UNIQ, NUMCP, DTOPE, MTDEB, INDX2) VALUES (90001, '411999', '2024-01-10', '150', "
        "'411999|2024-01-10'), (90002, '411999', '2024-03-01', '0', '411999|2024-03-01');"
        "INSERT INTO MOUVE (UNIQ, NUMCP, DTOPE, MTCRE, INDX2) VALUES (90003, '411999', '2024-02-01', '30', "
        "'411999|2024-02-01');"
        "INSERT INTO ECHEA (NUSYS, UNIQ, DTECH, MTECH, UNIQR, MTPAY, MTRES) VALUES "
        "(90001, 90001, '2024-01-20', '100', 90002, '40', '60'), (90002, 90001, '2024-01-20', '60', 0, '0', '60'),"
        "(90003, 90001, '2024-04-30', '50', 0, '0', '50'), (90004, 90003, '2024-02-01', '30', 0, '0', '30');"
        // A payment on account of 20 on 20/02, matched to no invoice: aged by its own day.
        "INSERT INTO MOUVE (UNIQ, NUMCP, DTOPE, MTCRE, INDX2) VALUES (90004, '411999', '2024-02-20', '20', "
        "'411999|2024-02-20')");
  }
};

TEST_F(AgedBalanceTest, DueDatesAreAgedAsTheyStoodOnTheDayAsked) {
  const std::string out = path_ + ".csv";
  const std::string head =
      "\xEF\xBB\xBF"
      "Compte;Tiers;Non échu;1 à 30 jours;31 à 60 jours;61 à 90 jours;Plus de 90 jours;Total\r\n";
  const std::pair<const char*, const char*> cases[] = {
      {"15/02/2024", "Clients au 15/02/2024;;;;;;;\r\n411999;Client Essai;50,00;70,00;;;;120,00\r\n"},
      {"15/03/2024", "Clients au 15/03/2024;;;;;;;\r\n411999;Client Essai;50,00;-20,00;30,00;;;60,00\r\n"},
      {"15/06/2024", "Clients au 15/06/2024;;;;;;;\r\n411999;Client Essai;;;50,00;;10,00;60,00\r\n"},
  };
  for (const auto& [day, rows] : cases) {
    reports::writeReport({path_, "balance-agee", {"", day, "", "411999", ""}, true, out});
    EXPECT_EQ(lines(out, 3), head + rows) << day;
  }
  // The PDF names the day it is drawn at, and no period.
  reports::writeReport({path_, "balance-agee", {"", "15/02/2024", "", "411999", ""}, false, path_ + ".pdf"});
  const std::string text = pdfText(path_ + ".pdf");
  EXPECT_TRUE(testing_support::inOrder(text, {"Balance âgée", "Situation", "au 15/02/2024", "Clients au 15/02/2024"}));
  EXPECT_EQ(text.find("Période"), std::string::npos);
  std::filesystem::remove(path_ + ".pdf");
  std::filesystem::remove(out);
  // Days late, column: due that very day is not late yet.
  const std::pair<long, int> bounds[] = {{0, 0}, {1, 1}, {30, 1}, {31, 2}, {60, 2}, {61, 3}, {90, 3}, {91, 4}};
  for (const auto& [late, column] : bounds) EXPECT_EQ(reports::agingBucket(late), column) << late;
}

// A general ledger at a past day shows the lettering made by then, and not a later one.
TEST_F(AgedBalanceTest, ALedgerShowsTheLetteringMadeByItsLastDay) {
  base().exec("UPDATE MOUVE SET RELET = 'AAB', DTLET = '2024-03-01' WHERE UNIQ IN (90001, 90002)");
  host::rebuildAccountTotals(base());
  const std::string out = path_ + ".csv";
  for (const auto& [day, letter] : {std::pair{"29/02/2024", ""}, std::pair{"01/03/2024", "AAB"}}) {
    reports::writeReport({path_, "grand-livre", {"", day, "", "411999", ""}, true, out});
    EXPECT_NE(lines(out, 3).find("\n10/01/2024;;;;150,00;;150,00;" + std::string(letter) + "\r\n"), std::string::npos)
        << lines(out, 3);
  }
  std::filesystem::remove(out);
}

}  // namespace
