// Every road of the program on a small dossier with data, with the plan check on: no
// request may read a whole dossier table, since such a request grows with the books.
#include "host/plan_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "app/exports.h"
#include "app/fec_export.h"
#include "app/print.h"
#include "app/script.h"
#include "dossier/dossier.h"
#include "host/clock.h"
#include "tests/support/fixture.h"

namespace {

// Whole reads left for now, each with the table it reads and a part of its statement.
const std::pair<const char*, const char*> kLeft[] = {
    // The ledger printed whole, and the FEC: every piece, or every movement of the
    // exercise, read once in number order (the exports are being made to stream).
    {"PIECE", "FROM PIECE ORDER BY NPIES"},
    {"MOUVE", "FROM PIECE p JOIN MOUVE m"},
    // The first bank or cash account of the chart: a nature is one letter among others
    // in NATUC, which no index serves; the chart grows with the tiers, not the year.
    {"COMPT", "instr(\"NATUC\", ?)"},
};

TEST(PlanTest, NoRoadReadsAWholeDossierTable) {
  app::chargerModules();
  host::clock::setToday(testing_support::jourDeTest());
  const std::string path = testing_support::cheminTemporaire("mirvae-plans") + ".db";
  std::ostringstream out;
  auto print = [&](const std::string& kind, const char* type, const char* account, const char* direction) {
    auto db = dossier::ouvrirDossier(path);
    host::Statement s = db->prepare("SELECT IDENT FROM MIRVAE WHERE TYPE = ? LIMIT 1");
    app::imprimer({path, "fiche" + kind, s.bind(1, type).step() ? s.text(0) : "", "", "", "", "", path + ".pdf"}, out);
    app::imprimer({path, "liste" + kind, "", "01/01/2024", "31/12/2024", account, direction, path + ".pdf"}, out);
  };
  const std::pair<const char*, std::function<void()>> roads[] = {
      {"la démonstration (six natures saisies, une modifiée, la banque justifiée, le grand livre)",
       [&] { ASSERT_EQ(app::demo(path, out), 0) << out.str(); }},
      {"les fiches et les listes imprimées",
       [&] {
         for (auto [kind, type, account, direction] : {std::tuple{"1", "FC", "411001", ""}, {"2", "FF", "401001", ""},
                                                       {"3", "NDF", "421001", ""}, {"4", "BQ", "512100", "R"},
                                                       {"5", "CA", "530000", "D"}, {"6", "OD", "", ""}})
           print(kind, type, account, direction);
       }},
      {"les exportations hledger et FEC, le grand livre",
       [&] {
         auto db = dossier::ouvrirDossier(path);
         app::exporterHledger(*db, out);
         app::exporterFec(*db, {}, out);
         app::imprimerGrandLivre(*db, out);
       }},
      {"les listes filtrées, la pièce vue, les opérations modifiées et supprimées",
       [&] { ASSERT_EQ(app::jouerFichier(path, MIRVAE_SOURCE_DIR "/tests/e2e/plan_roads.txt", out), 0) << out.str(); }},
  };
  host::PlanCheck check(dossier::kSmallTables);
  std::set<host::PlanCheck::Scan> told;
  for (const auto& [road, run] : roads) {
    run();
    for (const host::PlanCheck::Scan& scan : check.scans())
      if (told.insert(scan).second && std::none_of(std::begin(kLeft), std::end(kLeft), [&](auto left) {
            return scan.table == left.first && scan.sql.find(left.second) != std::string::npos;
          }))
        ADD_FAILURE() << road << " : " << scan.sql << "\n  lit toute la table " << scan.table << " (" << scan.detail << ")";
  }
  // The check itself: a condition no index serves is caught under an alias too.
  dossier::ouvrirDossier(path)->prepare("SELECT 1 FROM MOUVE m WHERE m.LIBEC = ?");
  EXPECT_EQ(check.scans().size(), told.size() + 1);
  host::clock::setToday(std::nullopt);
  for (const char* suffix : {"", "-wal", "-shm", ".pdf"}) std::filesystem::remove(path + suffix);
}

}  // namespace
