// Every road of the program on a small dossier under the plan check: none reads a whole dossier table.
#include "host/plan_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "app/closing/validation.h"
#include "app/closing/vat_return.h"
#include "app/closing/year_end.h"
#include "app/exports.h"
#include "app/fec_export.h"
#include "app/print.h"
#include "app/reports/report.h"
#include "app/script.h"
#include "host/clock.h"
#include "host/error.h"
#include "tests/support/fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

// Read whole on purpose (table, part of the statement): the ledger listing and the exports, every piece, movement and
// due date once in piece order; the first account of a nature, by its letter in NATUC (the chart, not the year; the
// banks and the cash accounts through an index of their own); the exercises closed, a row a year; the VAT returns
// filed, a row a month, and the VAT codes; the numbers held by entries under way; every account's totals, which
// closing the year carries forward; the operations not posted, which the closing refuses, sought by their empty piece.
const std::pair<const char*, const char*> kLeft[] = {
    {"PIECE", "FROM PIECE ORDER BY NPIES"}, {"MOUVE", "ORDER BY m.NPIES"},        {"MOUVE", "FROM MOUVE ORDER BY NPIES"},
    {"ECHEA", "FROM ECHEA ORDER BY NPIES"}, {"MOUVE", "FROM PIECE p JOIN MOUVE m"}, {"COMPT", "instr(\"NATUC\", '"},
    {"EXERCISE", "FROM EXERCISE"},          {"VAT_RETURN", "FROM VAT_RETURN"},    {"CDTVA", "FROM CDTVA"},
    {"NUMPI_HELD", "FROM NUMPI_HELD"},      {"ACCOUNT_TOTALS", "SELECT DISTINCT NUMCP FROM ACCOUNT_TOTALS"},
    {"MIRVAE", "FROM MIRVAE WHERE NPIES = ''"}};

TEST(PlanTest, NoRoadReadsAWholeDossierTable) {
  host::clock::setToday(testing_support::jourDeTest());
  const std::string path = testing_support::cheminTemporaire("mirvae-plans");
  std::ostringstream out;
  const std::pair<const char*, std::function<void()>> roads[] = {
      {"la démonstration, banque justifiée et grand livre", [&] { ASSERT_EQ(app::demo(path, out), 0) << out.str(); }},
      {"les commandes : une liste bornée par dates, compte et sens, les exportations hledger et FEC",
       [&] {
         app::imprimer({path, "liste4", "", "01/01/2024", "31/12/2024", "512100", "R", path + ".pdf"}, out);
         auto db = dossier::ouvrirDossier(path);
         app::exporterHledger(*db, out);
         app::exporterFec(*db, {}, out);
       }},
      {"les quatre états, en PDF et en CSV, sur une période coupant des mois (la balance âgée : à son dernier jour)",
       [&] {
         for (const char* name : {"balance", "grand-livre", "journaux", "balance-agee"})
           for (bool csv : {false, true})
             reports::writeReport({path, name, {std::string_view(name) == "balance-agee" ? "" : "15/02/2024", "20/11/2024",
                                                "", "", ""},
                                   csv, path + ".pdf"});
       }},
      {"les listes filtrées, la pièce vue, fiches et listes imprimées, les opérations modifiées et supprimées",
       [&] { ASSERT_EQ(app::jouerFichier(path, MIRVAE_SOURCE_DIR "/tests/e2e/plan_roads.txt", out), 0) << out.str(); }},
      // Last: what it validates can no longer be modified.
      {"la déclaration de TVA d'un trimestre, la validation et la clôture de l'exercice",
       [&] {
         auto db = dossier::ouvrirDossier(path);
         app::closing::settlementLines(*db, app::closing::computeVatReturn(*db, app::closing::quarterPeriod("1/2024")));
         app::closing::validationState(*db, std::chrono::year{2024} / 3 / 15);
         app::closing::validate(*db, std::chrono::year{2024} / 3 / 15, "plans");
         try {
           app::closing::closeExercise(*db, "plans");  // refused: the year is not over, all is read
         } catch (const host::HostError&) {
         }
       }},
  };
  host::PlanCheck check(dossier::kSmallTables);
  std::set<host::PlanCheck::Scan> told;
  for (const auto& [road, run] : roads) {
    run();
    for (const host::PlanCheck::Scan& scan : check.scans()) {
      bool left = false;
      for (auto [table, part] : kLeft) left = left || (scan.table == table && scan.sql.find(part) != std::string::npos);
      if (told.insert(scan).second && !left)
        ADD_FAILURE() << road << " : " << scan.sql << "\n  lit toute la table " << scan.table << " : " << scan.detail;
    }
  }
  // The check itself: a condition no index serves is caught, under an alias too, and so
  // is an index searched for the empty text in place of the account's.
  dossier::ouvrirDossier(path)->prepare("SELECT 1 FROM MOUVE m WHERE m.LIBEC = ?");
  dossier::ouvrirDossier(path)->prepare("SELECT 1 FROM MOUVE m WHERE m.INDX2 >= ? AND m.INDX2 <= ? AND m.RELET = ''");
  EXPECT_EQ(check.scans().size(), told.size() + 2);
  host::clock::setToday(std::nullopt);
  for (const char* suffix : {"", "-wal", "-shm", ".pdf"}) std::filesystem::remove(path + suffix);
  std::filesystem::remove_all(path.substr(0, path.size() - 3) + "-impressions");
}

// On a server, a table read a row at a time in the order of one of its indexes, then
// of the row's number (as every table is read), takes each row from the index: the
// server sorts nothing, which it would do for every row read, all the rows after it.
TEST(PlanTest, OnAServerEveryIndexGivesTheRowsInTheOrderTheTablesReadThem) {
  MIRVAE_POSTGRES_OR_SKIP(url);
  dossier::creerDossier(*url, true, testing_support::jourDeTest());
  auto db = dossier::ouvrirDossier(*url);
  db->exec("SET enable_sort = off");  // a sort the index cannot spare is then still chosen, and seen
  std::vector<std::pair<std::string, std::string>> indexes;
  host::Statement listed = db->prepare(
      "SELECT upper(tablename), upper(indexname) FROM pg_indexes WHERE schemaname = current_schema() "
      "AND indexdef NOT LIKE 'CREATE UNIQUE%' AND indexdef NOT LIKE '% WHERE %' ORDER BY 1, 2");
  while (listed.step()) indexes.emplace_back(listed.text(0), listed.text(1));
  EXPECT_GT(indexes.size(), 30u);
  for (const auto& [table, index] : indexes) {
    std::string order;
    // The dictionary names an index after its table: MIRVAE_INDX1 is INDX1 of MIRVAE.
    for (const std::string& column : db->colonnesIndex(table, index.substr(table.size() + 1)))
      order += "\"" + column + "\", ";
    EXPECT_NE(order, "") << index;
    host::Statement plan = db->prepare("EXPLAIN SELECT * FROM \"" + table + "\" ORDER BY " + order + "rowid LIMIT 1");
    std::string text;
    while (plan.step()) text += plan.text(0) + "\n";
    EXPECT_EQ(text.find("Sort"), std::string::npos) << index << "\n" << text;
  }
}

}  // namespace
