// The audit trail as the program keeps it: every road that changes the books leaves its
// record; `mirvae audit` verifies, anchors and lists it; a FEC export anchors it too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "dossier/dossier.h"
#include "tests/support/fixture.h"

namespace {

testing_support::CommandResult mirvae(const std::string& args) {
  return testing_support::runCommand(std::string("'") + MIRVAE_BINARY + "' " + args);
}

TEST(AuditCli, EveryRoadLeavesItsRecordAndTheTrailIsVerifiedAnchoredAndListed) {
  const std::string dir = testing_support::cheminTemporaire("audit"), d = dir + "/d.db", fec = d + ".txt",
                    kept = d + ".ancre", invoice = "type VLIBCP1 \"Brasserie Lissandre\"\nline new\n";
  std::filesystem::create_directory(dir);
  // After the demo: a staff expense note removed; a client invoice given up once numbered,
  // then again once another one took the next number.
  std::ofstream(d + ".script") << "open MIRVAE-ACCES3\nselect 1\npress MODIFIER\npress SUPPRESSION\nclose\n"
                               << "open MIRVAE-ACCES1\npress CREER\n" + invoice + "press B_ABAND_DOC\npress CREER\n"
                               << invoice + "open MIRVAE-GESTION1\n" + invoice + "type LST_MIRVAL.NUMCP 706300\n"
                               << "type LST_V_HT 10\nline validate\nanswer dialog 1\npress B_VALID_DOC\nclose\n"
                               << "press B_ABAND_DOC\n";
  std::ofstream(d + ".csv") << "compte;nom\n411ZED;Zed\n";
  for (std::string args : {"demo --dossier " + d, "run " + d + " " + d + ".script", "set " + d + " PFO13 N",
                           "import " + d + " tiers " + d + ".csv", "user add " + d + " chef --role administrateur",
                           "user add " + d + " lea --role saisie --user chef", "user disable " + d + " lea --user chef"})
    ASSERT_EQ(testing_support::runCommand("echo 'un mot de passe solide' | '" MIRVAE_BINARY "' " + args).status, 0)
        << args;
  const std::pair<const char*, const char*> roads[] = {
      {"operation.enregistree", "KIND = 'FC' AND BEFORE = '' AND AFTER LIKE '%\"TTC\":\"1746\"%'"},
      {"operation.modifiee", "BEFORE LIKE '%\"TTC\":\"1746\"%' AND AFTER LIKE '%\"TTC\":\"1794\"%'"},
      {"operation.supprimee", "KIND = 'NDF' AND BEFORE LIKE '%\"TTC\":\"93.5\"%' AND AFTER = ''"},
      {"piece.comptabilisee", "IDENT = '00000001' AND AFTER LIKE '%\"NPIES\":\"00000000002\"%'"},
      {"piece.supprimee", "IDENT = '00000001' AND BEFORE LIKE '%\"NPIES\":\"00000000001\"%'"},
      {"reglement", "KIND = 'BQ' AND AFTER LIKE '%\"MTRES\":\"0\"%'"},
      {"numero.rendu", "KIND = 'VT' AND NPIEC = 'VT4'"},
      {"numero.annule", "KIND = 'VT' AND NPIEC = 'VT4' AND BEFORE LIKE '%opération abandonnée%'"},
      {"option", "IDENT = 'PFO13' AND AFTER = '{\"PFO13\":\"N\"}'"},
      {"import", "KIND = 'tiers' AND AFTER LIKE '%\"ECRITES\":\"1\"%'"},
      {"utilisateur", "IDENT = 'lea' AND KIND = 'saisie' AND USERNAME = 'chef' AND AFTER = '{\"actif\":\"non\"}'"},
  };
  auto db = dossier::ouvrirDossier(d);
  for (const auto& [action, what] : roads)
    EXPECT_TRUE(db->prepare(std::string("SELECT 1 FROM AUDIT WHERE ACTION = ? AND ") + what).bind(1, action).step())
        << action;

  auto said = [](const std::string& args, int status, const std::string& words) {
    testing_support::CommandResult r = mirvae(args);
    EXPECT_EQ(r.status, status) << args;
    EXPECT_NE(r.out.find(words), std::string::npos) << args << "\n" << r.out;
  };
  said("audit anchor " + d + " " + kept, 0, "Ancre du journal d'audit : " + kept);
  said("export " + d + " --format fec -o " + fec, 0, "Ancre du journal d'audit : " + fec + ".ancre");
  said("audit verify " + d + " --anchor " + fec + ".ancre", 0, "Chaîne intacte, conforme à l'ancre.");
  // A count past any number, as a hand edit may leave: the file is no anchor.
  testing_support::runCommand("sed 's/^lignes .*/lignes 99999999999999999999/' " + kept + " > " + d + ".faux");
  said("audit verify " + d + " --anchor " + d + ".faux", 1, "« " + d + ".faux » n'est pas une ancre du journal d'audit");
  // The file and its anchor take their names together or not at all; the names are
  // shown escaped.
  std::filesystem::create_directory(d + ".fec.ancre");
  said("export " + d + " --format fec -o " + d + ".fec", 1, "« " + d + ".fec.ancre » : c'est un répertoire");
  EXPECT_FALSE(std::filesystem::exists(d + ".fec"));
  said("export " + d + " --format fec -o \"$(printf '" + d + ".\\033[7m')\"", 0, d + ".\\x1b[7m (");
  said("audit list " + d + " --operation 00000001", 0, "5 ligne(s) du journal d'audit");
  said("audit list " + d + " --utilisateur personne", 0, "Aucune ligne");
  said("audit list " + d + " --du 01/01/2000 --au 31/12/2000", 0, "Aucune ligne");
  // Bounds the wrong way round, a year the dossier holds no exercise of: refused, nothing written.
  said("audit list " + d + " --du 31/12/2024 --au 01/01/2024", 1, "la période du 31/12/2024 au 01/01/2024 finit avant");
  said("annulations " + d + " --from 31/12/2024 --to 01/01/2024", 1, "finit avant de commencer");
  said("export " + d + " --format fec --year 2031 -o " + d + ".2031", 1, "l'exercice 2031 n'est pas dans le dossier");
  EXPECT_FALSE(std::filesystem::exists(d + ".2031") || std::filesystem::exists(d + ".2031.ancre"));
  said("export " + d + " --format hledger --year 2025", 1, "--year ne va qu'avec --format fec");
  testing_support::runCommand("sqlite3 " + d + " 'DROP TRIGGER AUDIT_NO_DELETE; DELETE FROM AUDIT WHERE SEQ > 9'");
  said("audit verify " + d + " --anchor " + kept, 1, "la fin du journal a été coupée");
  // A text written by hand shows on its own row, its line break escaped: it draws no row of its own.
  testing_support::runCommand("sqlite3 " + d + " \"INSERT INTO AUDIT (SEQ, USERNAME, ACTION) VALUES "
                              "(10, 'x' || char(10) || '11  faux', 'connexion')\"");
  said("audit list " + d + " --utilisateur \"$(printf 'x\\n11  faux')\"", 0, "10    x\\x0a11  faux  connexion\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
