// Piece numbers of client invoices: drawn from the journal's counter when the user
// leaves the header for the lines, with their period key and prefix, or typed.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "app/web/session_worker.h"
#include "host/database.h"
#include "tests/entry/gestion1_fixture.h"

namespace {

using testing_support::Gestion1Test;

class NumerotationTest : public Gestion1Test {
 protected:
  // Fills the header of the creation open and goes to the lines, which draws the number.
  bool versLesLignes(const std::string& date = "") {
    if (!date.empty() && !saisir("MIRVAE.DTOPE", date)) return false;
    return client() && model::nouvelleLigne(session());
  }
  std::string compteur(const std::string& key) {
    return sql("SELECT NUMERO FROM NUMPI WHERE NUMJL = 'VT' AND CLE = '" + key + "'");
  }
};

// The counter of the year and month, the demo journal's, or of the exercise of the
// date when the journal does not restart each month; the journal's prefix pattern
// before the number drawn, and the piece label filled with it.
TEST_F(NumerotationTest, TheNumberIsDrawnUnderItsPeriodKeyWithItsPrefix) {
  sql("UPDATE PARAM SET PDTCL = '2025-12-31'");
  const struct {
    const char *journal, *date, *key, *npiec;
  } cases[] = {
      {"", "", "202403", "VT1"},
      {"RAZPI = 'N', PREFIXPI = ''", "31/12/2024", "N", "1"},
      {"RAZPI = 'N', PREFIXPI = ''", "01/01/2025", "N+1", "1"},
      {"RAZPI = 'O', PREFIXPI = 'FC[AA][MM]-'", "", "202403", "FC2403-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.npiec);
    if (*c.journal) base().exec(std::string("DELETE FROM NUMPI; UPDATE JONAL SET ") + c.journal + " WHERE NUMJL = 'VT'");
    ASSERT_TRUE(creer());
    EXPECT_EQ(valeurs({"MIRVAE.NPIEC", "MIRVAE.INPIE"}), "[PIECE] | Facture client n° [PIECE]");
    ASSERT_TRUE(versLesLignes(c.date));
    EXPECT_EQ(compteur(c.key), "1");
    EXPECT_EQ(valeurs({"MIRVAE.NPIEC", "MIRVAE.INPIE"}), std::string(c.npiec) + " | Facture client n° " + c.npiec);
    // Drawn once: going back to the lines draws nothing more.
    ASSERT_TRUE(model::abandonnerLigne(session()) && saisir("MIRVAE.INPIE", "Facture") && model::nouvelleLigne(session()));
    EXPECT_EQ(compteur(c.key), "1");
    model::fermer(session());
  }
}

TEST_F(NumerotationTest, TypingOverThePlaceholderAsksAndDecliningRestoresIt) {
  const std::string question =
      "Le journal VT est défini avec une numérotation automatique.@Confirmez-vous la saisie du N° pièce ?";
  ASSERT_TRUE(creer() && client());
  user_.ajouterOui(false);
  EXPECT_FALSE(saisir("MIRVAE.NPIEC", "A17"));
  EXPECT_EQ(session().transcript().textes("question").back(), question);
  EXPECT_EQ(valeur("MIRVAE.NPIEC"), "[PIECE]");

  user_.ajouterOui(true);
  EXPECT_TRUE(saisir("MIRVAE.NPIEC", "A17"));
  ASSERT_TRUE(model::nouvelleLigne(session()));
  EXPECT_EQ(valeurs({"MIRVAE.NPIEC", "MIRVAE.INPIE"}), "A17 | Facture client n° A17");
  EXPECT_EQ(compteur("202403"), "");
}

TEST_F(NumerotationTest, ManualJournalRequiresTheNumberAndPutsItInTheLabel) {
  ASSERT_TRUE(creer() && saisir("MIRVAE.NUMJL", "VX"));
  EXPECT_FALSE(saisir("MIRVAE.NPIEC", ""));
  EXPECT_EQ(dernierMessage(), ecran().libelle("0413"));
  EXPECT_TRUE(saisir("MIRVAE.NPIEC", "EXP-12"));
  EXPECT_EQ(valeur("MIRVAE.INPIE"), "Facture client n° EXP-12");
}

TEST_F(NumerotationTest, CounterNotUpdatedWarnsAndKeepsTheNumber) {
  sql("CREATE TRIGGER numpi_bloque BEFORE INSERT ON NUMPI BEGIN SELECT RAISE(ABORT, 'compteur bloqué'); END");
  ASSERT_TRUE(creer() && versLesLignes());
  EXPECT_EQ(dernierMessage(), "N° de pièce impossible à modifier dans la table NUMPI");
  EXPECT_EQ(valeur("MIRVAE.NPIEC"), "VT1");
}

// Error 1 of the counter, the number drawn but not written, is a warning; error 2,
// the counter held by another process outside any action of this one, draws nothing.
TEST_F(NumerotationTest, CounterHeldByAnotherProcessRefusesTheNumberAndLeavesTheCounter) {
  ASSERT_TRUE(creer() && client());
  // Another process holds the dossier while the number is asked for outside any
  // action of this one.
  std::unique_ptr<host::Database> autre = host::Database::ouvrir(path_);
  autre->begin();
  entry::EntryScreen& screen = ecran();
  screen.oublierRefus();
  screen.executer("INCREMENTE_NUMERO_PIECE", nullptr);
  autre->rollback();
  EXPECT_TRUE(screen.refuse());
  EXPECT_EQ(screen.ecran()->focus(), "NPIEC");
  EXPECT_EQ(dernierMessage(), "La numérotation automatique de la pièce@est déjà réservée...Recommencez");
  EXPECT_EQ(valeur("MIRVAE.NPIEC"), "[PIECE]");
  EXPECT_EQ(compteur("202403"), "");
  EXPECT_EQ(base().profondeur(), 0);
  // Once the other process let go, the number is drawn from where the counter stood.
  ASSERT_TRUE(model::nouvelleLigne(session()));
  EXPECT_EQ(valeur("MIRVAE.NPIEC"), "VT1");
}

}  // namespace

// A number drawn for an invoice that is not saved: back to the counter while it is the
// last drawn there, else recorded as cancelled with its day, user and reason, on every
// road out of the creation; once saved, simply the invoice's.
class NombresRendusTest : public NumerotationTest {
 protected:
  std::string annulations() {
    return sql("SELECT group_concat(NPIEC || ' ' || DTOPE || ' ' || CANCELLED_ON || ' ' || CANCELLED_AT || ' ' || "
               "USERNAME || ' : ' || REASON, ', ') FROM (SELECT * FROM NUMPI_CANCELLED ORDER BY NUMERO)");
  }
  std::string retenus() { return sql("SELECT group_concat(NPIEC, ' ') FROM NUMPI_HELD"); }
  // Another user drew the next number of the counter meanwhile.
  void unAutreTire() { base().exec("UPDATE NUMPI SET NUMERO = NUMERO + 1"); }
  bool abandonner() { return appuyer("B_ABAND_DOC"); }
  // Completes the line the draw opened, and saves.
  bool enregistrerLaLigne() {
    return saisir("LST_MIRVAL.NUMCP", "708500") && saisir("LST_V_HT", "100") && model::validerLigne(session()) &&
           enregistrer();
  }
};

TEST_F(NombresRendusTest, EveryRoadOutOfACreationGivesItsNumberBackOrRecordsItsGap) {
  const struct {
    const char* road;
    std::function<bool()> leave;
    const char* counter;    // NUMPI afterwards
    const char* cancelled;  // why VT1 is in the register afterwards, "" when it is not
  } roads[] = {
      {"abandonnée, dernier tiré", [this] { return abandonner(); }, "0", ""},
      {"abandonnée après un autre tirage", [this] { return unAutreTire(), abandonner(); }, "2", "opération abandonnée"},
      {"écran fermé", [this] { return model::fermer(session()), true; }, "0", ""},
      {"session terminée après un autre tirage", [this] { return unAutreTire(), session().fermerTout(), true; }, "2",
       "écran fermé sans enregistrer"},
      {"numéro saisi à la main puis enregistrée",
       [this] { return user_.ajouterOui(true), unAutreTire(), saisir("MIRVAE.NPIEC", "A17") && enregistrerLaLigne(); },
       "2", "numéro remplacé"},
      // Its date moved to February: March's number goes back, February's is drawn.
      {"date passée au mois d'avant puis enregistrée",
       [this] { return saisir("MIRVAE.DTOPE", "15/02/2024") && enregistrerLaLigne(); }, "0", ""},
      {"enregistrée", [this] { return enregistrerLaLigne(); }, "1", ""},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    session().fermerTout();
    base().exec("DELETE FROM NUMPI; DELETE FROM NUMPI_CANCELLED");
    ASSERT_TRUE(creer() && versLesLignes());
    ASSERT_EQ(retenus(), "VT1");
    ASSERT_TRUE(r.leave());
    EXPECT_EQ(compteur("202403"), r.counter);
    EXPECT_EQ(annulations(), *r.cancelled ? "VT1 2024-03-15 2024-03-15 10:30:00 testeur : " + std::string(r.cancelled) : "");
    EXPECT_EQ(retenus(), "");
  }
  // Saved, it keeps its number, and its date that number's month.
  session().fermerTout();
  ASSERT_TRUE(ouvrirFiche(sql("SELECT max(IDENT) FROM MIRVAE"), "VMCAm") && saisir("MIRVAE.DTOPE", "01/04/2024"));
  appuyer("B_VALID_DOC");
  EXPECT_EQ(dernierMessage(), "La pièce VT1 est numérotée dans la période du 01/03/2024 au 31/03/2024 : sa date ne "
                              "peut en sortir. Supprimez l'opération et saisissez-la de nouveau.");
  EXPECT_EQ(sql("SELECT group_concat(NPIEC || ' ' || DTOPE) FROM MIRVAE WHERE NPIEC = 'VT1'"),
            "VT1 2024-02-15,VT1 2024-03-15");
  // Given back, the number is the next one drawn.
  session().fermerTout();
  ASSERT_TRUE(creer() && versLesLignes());
  const std::string drawn = valeur("MIRVAE.NPIEC");
  ASSERT_TRUE(abandonner() && creer() && versLesLignes());
  EXPECT_EQ(valeur("MIRVAE.NPIEC"), drawn);
}

// A number typed over the one drawn that another operation of the journal and month carries is refused.
TEST_F(NombresRendusTest, ANumberTypedThatAnotherOperationCarriesIsRefused) {
  ASSERT_TRUE(creer() && versLesLignes() && enregistrerLaLigne());
  session().fermerTout();
  user_.ajouterOui(true);
  ASSERT_TRUE(creer() && versLesLignes() && saisir("MIRVAE.NPIEC", "VT1"));
  enregistrerLaLigne();
  EXPECT_EQ(dernierMessage(), "Le numéro de pièce VT1 est déjà celui de l'opération du 15/03/2024 dans le journal VT !");
  EXPECT_EQ(sql("SELECT count(*) FROM MIRVAE"), "1");
}

// Two users on one counter, each in a session of their own: a number held by the one
// is never given back nor cancelled by the other, and each gives up its own, the
// second by its session's end (its tab closed, or left idle).
TEST_F(NombresRendusTest, TwoUsersDrawingAndAbandoningOnOneCounterLeaveOnlyJustifiedGaps) {
  std::optional<app::web::SessionWorker> autre(std::in_place, path_, nullptr);
  auto geste = [&](const nlohmann::json& g) {
    nlohmann::json r = autre->run([&](app::web::Tab& tab) { return tab.act(app::web::parseRequest(g.dump())); });
    EXPECT_TRUE(r["accepte"]) << g.dump() << r["journal"].dump();
  };
  auto tireLaBas = [&] {
    geste({{"geste", "ouvrir"}, {"module", "MIRVAE-GESTION1"}});
    geste({{"geste", "saisir"}, {"objet", "VLIBCP1"}, {"texte", "Brasserie Lissandre"}});
    geste({{"geste", "nouvelle_ligne"}});
  };
  ASSERT_TRUE(creer() && versLesLignes());  // VT1, held here
  tireLaBas();                              // VT2, held there
  EXPECT_EQ(retenus(), "VT1 VT2");
  ASSERT_TRUE(abandonner());  // VT2 was drawn since: VT1 is recorded
  geste({{"geste", "appuyer"}, {"objet", "B_ABAND_DOC"}});  // the last: given back
  EXPECT_EQ(compteur("202403"), "1");
  EXPECT_EQ(annulations(), "VT1 2024-03-15 2024-03-15 10:30:00 testeur : opération abandonnée");
  ASSERT_TRUE(creer() && versLesLignes());
  EXPECT_EQ(valeur("MIRVAE.NPIEC"), "VT2");
  tireLaBas();  // VT3
  autre.reset();
  EXPECT_EQ(compteur("202403"), "2");
  EXPECT_EQ(retenus(), "VT2");
}
