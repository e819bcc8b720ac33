// The entry document's cycle (modes, lines, save, deletion), driven through the
// user's hands on a small document of the tests' own over MIRVAE and MIRVAL.
#include "model/gestion_document.h"

#include <gtest/gtest.h>

#include <functional>

#include "host/counter.h"
#include "host/error.h"
#include "host/registry.h"
#include "host/table.h"
#include "model/mains.h"
#include "tests/support/fixture.h"

namespace {

using namespace host;

// Names of the document's steps in the order they ran, with line number and account for the data
// steps.
std::vector<std::string> traces;
// What the handlers of the test document do, set by each test.
struct Consignes {
  bool refuserSuppression = false;
  std::string casserDonneesSur;  // NUMERO whose VALIDATION_DONNEES raises a host error
  std::string casserEtape;       // traced step that raises a host error
} consignes;

// A document with header MIRVAE and lines MIRVAL, kept in entry through the MEM_MIRVAL image. Its
// handlers trace each step and can be made to fail at a chosen one through consignes.
struct DocumentTest : model::Gestion_document2 {
  Chaine PIDENT{"PIDENT", "", "", 0, this};
  Chaine PMODE{"PMODE", "", "", 0, this};
  Monnaie V_HT{"V_HT", "", "", 0, this};
  Table MIRVAL{this, "", "MIRVAL", ""};
  Table MEM_MIRVAL{this, "", "MEM:MIRVAL", "MEM_MIRVAL"};
  Champ TYPE{this, "TYPE", table(false)};
  Champ L_IDENT{"IDENT", &MIRVAL};
  Champ L_NUMERO{"NUMERO", &MIRVAL};
  Champ L_NUMCP{"NUMCP", &MIRVAL};
  Champ L_HT{"HT", &MIRVAL};
  Champ M_NUMCP{"NUMCP", &MEM_MIRVAL};

  explicit DocumentTest(Evt* e) : Gestion_document2(e) {
    // A launch event with parameters brings the identifier to open and the mode string. Opened
    // without parameters, the document starts in creation.
    if (e && e->nbParams() > 0) {
      e->param(0, PIDENT, 0);
      e->param(1, PMODE, 0);
    }
    nomBase("CP");
    nomEcran("+TEST");
    modeSaisie(PMODE);
    nomTable("MIRVAE", nullptr);
    configureDocument("P1,LST", "LST", "MIRVAL");
    // Steps that are only traced, and that fail only when consignes.casserEtape names them.
    for (const char* name : {"INIT", "AVANT_DEBUT", "DEBUT_FICHE", "DEBUT_VISUALISATION", "DEBUT_MODIFICATION",
                             "APRES_DEBUT_CREATION", "CTRL_DEBUT_LIGNE", "DEBUT_CREATION_LIGNE",
                             "APRES_VALIDATION_LIGNE", "APRES_SUPPRESSION_LIGNE", "APRES_VALIDATION", "FIN_CREATION",
                             "APRES_ABANDON", "P1_SORTIE", "LST_ENTREE"})
      addBranch(name, &DocumentTest::trace);
    addBranch("SELECTION_TRI", &DocumentTest::selection_tri);
    addBranch("DEBUT_CREATION", &DocumentTest::debut_creation);
    addBranch("MODIFICATION", &DocumentTest::modification);
    addBranch("SELECTION", &DocumentTest::selection);
    addBranch("LST_V_HT", &DocumentTest::lst_v_ht);
    addBranch("VALIDATION_LIGNE", &DocumentTest::validation_ligne);
    addBranch("VALIDATION", &DocumentTest::validation);
    addBranch("AVANT_SUPPRESSION", &DocumentTest::avant_suppression);
    addBranch("DIALOGUE", &DocumentTest::dialogue);
    addBranch("EXTRACTION_DONNEES", &DocumentTest::donnees);
    addBranch("VALIDATION_DONNEES", &DocumentTest::donnees);
    addBranch("SUPPRESSION_DONNEES", &DocumentTest::donnees);
    addBranch("IMPORTER", &DocumentTest::importer);
    addBranch("SOLDER", &DocumentTest::solder);
  }

  void trace(Evt* e) {
    traces.push_back(e->nom());
    // Throwing here makes the gesture that reached this step fail as a whole, which is how the
    // long-document test checks that the lines are left as they were.
    if (e->nom() == consignes.casserEtape) throw HostError("panne voulue");
  }
  // Refusing here is what keeps F1, a supplier's FF record, from opening: the screen says it does
  // not open from here.
  void selection_tri(Evt* e) override {
    traces.push_back(e->nom());
    if (TYPE != "FC") rejeter(e);
  }
  // The base step runs first; the type is then set so that the saved header reads FC.
  void debut_creation(Evt* e) override {
    Gestion_document2::debut_creation(e);
    traces.push_back(e->nom());
    TYPE = "FC";
  }
  void modification(Evt* e) override {
    traces.push_back(e->nom());
    Gestion_document2::modification(e);
  }
  // V_HT shows the line's HT, and lst_v_ht writes a typed V_HT back into HT. Typing LST_V_HT
  // therefore sets the amount that is saved.
  void selection(Evt*) override { V_HT = L_HT; }
  void lst_v_ht(Evt*) { L_HT = V_HT; }
  void validation_ligne(Evt* e) override {
    traces.push_back(e->nom());
    // A new line takes the next MIRVAL counter value, 8 digits wide, so the first two saved lines
    // are 00000001 and 00000002.
    if (L_IDENT.estVide()) L_IDENT = host::nextIdentifier(session().base(), "MIRVAL", 8);
    Gestion_document2::validation_ligne(e);
  }
  void validation(Evt* e) override {
    traces.push_back(e->nom());
    Gestion_document2::validation(e);
  }
  void avant_suppression(Evt* e) override {
    traces.push_back(e->nom());
    if (!consignes.refuserSuppression) Gestion_document2::avant_suppression(e);
  }
  void dialogue(Evt* e) override {
    traces.push_back(e->nom() + " " + e->parametre(0).chaine());
    e->parametre(1) = 0;  // stays on the document saved
  }
  // One handler for the three data steps; only VALIDATION_DONNEES on the chosen line number can
  // fail.
  void donnees(Evt* e) {
    traces.push_back(e->nom() + " " + L_NUMERO.chaine() + " " + L_NUMCP.chaine());
    if (e->nom() == "VALIDATION_DONNEES" && L_NUMERO == consignes.casserDonneesSur)
      throw HostError("panne voulue");
  }
  // A button that changes the current line, as a balance button does.
  void solder(Evt* e) {
    // Asks the list whether the current line may start to change; in visualisation or on refusal
    // nothing is touched.
    EvtParamRef list(1, "LST");
    appelerProcedure("", "", "", "CTRL_DEBUT_MODIF_LISTE", &list, 0);
    if (refuse()) return;
    L_HT = 99;
    // Asks the front end to redraw the LST line; the test checks that the screen keeps no pending
    // function afterwards.
    ecran()->fonction(20, "LST");
  }
  // Fills the lines as an entry model would: three lines added, the middle one
  // removed from the image, the rest numbered again.
  void importer(Evt*) {
    // Each line is added through AJOUTER_LIGNE from a cleared MIRVAL buffer with amount 10.
    for (const char* account : {"706100", "706200", "706300"}) {
      MIRVAL.raz();
      L_NUMCP = account;
      L_HT = 10;
      appelerProcedure("", "", "", "AJOUTER_LIGNE", nullptr, 0);
    }
    Champ numcp("NUMCP", &MEM_MIRVAL);
    MEM_MIRVAL.lit(3, numcp, '=', "706200");
    MEM_MIRVAL.supprime();
    appelerProcedure("", "", "", "RENUMEROTE_LIGNES", nullptr, 0);
  }
};

class DocumentCycleTest : public testing_support::DossierTest {
 protected:
  // Registers the test document and resets both globals, which would otherwise carry over from the
  // previous test.
  void SetUp() override {
    DossierTest::SetUp();
    testing_support::moduleDeTest<DocumentTest>("TEST-MODELE_DOCUMENT");
    traces.clear();
    consignes = Consignes();
  }
  // Opens the document with an identifier and a mode string, as an access screen does.
  bool ouvrirDocument(const std::string& ident, const std::string& modes) {
    Chaine id(ident), mode(modes);
    launches_.push_back(std::make_unique<EvtParamVal>(2, &id, &mode));
    return session().action(
        [&] { session().ouvrir(Registre::instance().creer("TEST-MODELE_DOCUMENT", launches_.back().get())); });
  }
  // Launch events outlive their screens, which the session closes first.
  std::vector<std::unique_ptr<Evt>> launches_;
  // New line, account, amount through V_HT, then validation; the first failing step stops the
  // test.
  void saisirLigne(const std::string& account, const std::string& amount) {
    ASSERT_TRUE(model::nouvelleLigne(session()) && model::saisir(session(), "LST_MIRVAL.NUMCP", account) &&
                model::saisir(session(), "LST_V_HT", amount) && model::validerLigne(session()));
  }
  model::Sdocum& document() { return dynamic_cast<model::Sdocum&>(model::ecranDevant(session())); }
  // Matching on the identifier followed by '|' keeps D10's lines out of D1's.
  std::string lignesDe(const std::string& ident) {
    return sql("SELECT group_concat(NUMERO || ' ' || NUMCP || ' ' || printf('%.2f', HT), ', ') FROM (SELECT * FROM MIRVAL WHERE "
               "NUMERO LIKE '" + ident + "|%' ORDER BY NUMERO)");
  }
  // Saves the documents D1 (two lines), D10 and F1 (a supplier's); opens `ident` in `modes`.
  bool documentEnregistre(const char* ident = nullptr, const char* modes = nullptr) {
    base().exec(
        "INSERT INTO MIRVAE (IDENT, TYPE, NUMCP) VALUES ('D1', 'FC', '411001'), ('F1', 'FF', '401001');"
        "INSERT INTO MIRVAL (IDENT, NUMERO, NUMCP, HT) VALUES ('L1', 'D1|000001', '706100', '10.00'),"
        " ('L2', 'D1|000002', '706200', '20.00'), ('L3', 'D10|000001', '706900', '1.00')");
    return !ident || ouvrirDocument(ident, modes);
  }
};

TEST_F(DocumentCycleTest, CreationSavesHeaderAndLinesInOrderWithTheirDataSteps) {
  ASSERT_TRUE(model::ouvrir(session(), "TEST-MODELE_DOCUMENT"));
  // A document opened without parameters starts in creation, and these steps run before any entry.
  EXPECT_EQ(traces, (std::vector<std::string>{"INIT", "AVANT_DEBUT", "DEBUT_CREATION", "DEBUT_FICHE",
                                               "APRES_DEBUT_CREATION"}));
  EXPECT_EQ(document().modeCourant(), "C");
  ASSERT_TRUE(model::saisir(session(), "MIRVAE.NUMCP", "411001"));
  traces.clear();
  saisirLigne("706100", "100.00");
  saisirLigne("706200", "19.60");
  EXPECT_EQ(traces, (std::vector<std::string>{"P1_SORTIE", "LST_ENTREE", "CTRL_DEBUT_LIGNE", "DEBUT_CREATION_LIGNE",
                                               "VALIDATION_LIGNE", "APRES_VALIDATION_LIGNE", "CTRL_DEBUT_LIGNE",
                                               "DEBUT_CREATION_LIGNE", "VALIDATION_LIGNE", "APRES_VALIDATION_LIGNE"}));
  traces.clear();
  ASSERT_TRUE(model::appuyer(session(), "VALID_DOC"));
  // Saving validates the header, then each line's data in number order, then closes the creation.
  // The dialogue keeps the saved document shown, now in visualisation.
  EXPECT_EQ(traces, (std::vector<std::string>{"VALIDATION", "VALIDATION_DONNEES 00000001|000001 706100",
                                               "VALIDATION_DONNEES 00000001|000002 706200", "APRES_VALIDATION",
                                               "FIN_CREATION", "DIALOGUE VA_CREAT", "DEBUT_VISUALISATION"}));
  EXPECT_EQ(sql("SELECT IDENT || ' ' || TYPE || ' ' || NUMCP FROM MIRVAE"), "00000001 FC 411001");
  EXPECT_EQ(lignesDe("00000001"), "00000001|000001 706100 100.00, 00000001|000002 706200 19.60");
  EXPECT_EQ(sql("SELECT group_concat(IDENT) FROM MIRVAL"), "00000001,00000002");
  EXPECT_EQ(document().modeCourant(), "V");
}

TEST_F(DocumentCycleTest, AFailedSaveLeavesNoRowAndGivesItsNumbersBack) {
  consignes.casserDonneesSur = "00000001|000002";
  model::ouvrir(session(), "TEST-MODELE_DOCUMENT");
  saisirLigne("706100", "5");
  saisirLigne("706200", "6");
  EXPECT_FALSE(model::appuyer(session(), "VALID_DOC"));
  EXPECT_EQ(sql("SELECT count(*) FROM MIRVAE") + sql("SELECT count(*) FROM MIRVAL"), "00");
  EXPECT_EQ(sql("SELECT DERNIER FROM NDOC WHERE NOM = 'MIRVAE'"), "0");
  EXPECT_EQ(session().transcript().textes("erreur").back(), "VALIDATION_DONNEES : panne voulue");
  consignes.casserDonneesSur.clear();
  ASSERT_TRUE(model::appuyer(session(), "VALID_DOC"));
  EXPECT_EQ(sql("SELECT IDENT FROM MIRVAE"), "00000001");
  EXPECT_EQ(lignesDe("00000001"), "00000001|000001 706100 5.00, 00000001|000002 706200 6.00");
}

TEST_F(DocumentCycleTest, OpeningExtractsEachLineAndSavingReplacesTheOldOnes) {
  // "VMCAm" opens D1 in modification. Opening checks the record through SELECTION_TRI and then
  // extracts both lines.
  ASSERT_TRUE(documentEnregistre("D1", "VMCAm"));
  EXPECT_EQ(traces, (std::vector<std::string>{"INIT", "AVANT_DEBUT", "SELECTION_TRI",
                                               "EXTRACTION_DONNEES D1|000001 706100",
                                               "EXTRACTION_DONNEES D1|000002 706200", "DEBUT_FICHE", "MODIFICATION",
                                               "DEBUT_MODIFICATION"}));
  ASSERT_TRUE(model::allerLigne(session(), 1));
  EXPECT_EQ(model::valeur(session(), "LST_V_HT"), "10.00");
  ASSERT_TRUE(model::supprimerLigne(session()));
  saisirLigne("706300", "30");
  traces.clear();
  ASSERT_TRUE(model::appuyer(session(), "VALID_DOC"));
  // The old lines are removed first, then the remaining ones are saved under new numbers: 706200
  // moves from 000002 to 000001, and 706300 becomes 000002.
  EXPECT_EQ(traces, (std::vector<std::string>{"VALIDATION", "SUPPRESSION_DONNEES D1|000001 706100",
                                               "SUPPRESSION_DONNEES D1|000002 706200",
                                               "VALIDATION_DONNEES D1|000001 706200",
                                               "VALIDATION_DONNEES D1|000002 706300", "APRES_VALIDATION"}));
  EXPECT_EQ(lignesDe("D1"), "D1|000001 706200 20.00, D1|000002 706300 30.00");
  EXPECT_EQ(lignesDe("D10"), "D10|000001 706900 1.00");
  EXPECT_EQ(document().modeCourant(), "M");
}

TEST_F(DocumentCycleTest, AnotherKindOrAMissingDocumentIsNeverShown) {
  documentEnregistre("F1", "VMCAv");
  EXPECT_EQ(session().ecranCourant(), nullptr);
  ouvrirDocument("ZZ", "VMCAv");
  EXPECT_EQ(session().ecranCourant(), nullptr);
  EXPECT_EQ(session().transcript().textes("message"),
            (std::vector<std::string>{"Cette fiche ne s'ouvre pas depuis cet écran.",
                                      "Cette fiche est introuvable : elle a pu être supprimée entre-temps."}));
}

TEST_F(DocumentCycleTest, VisualisationRefusesEveryChange) {
  // "Vv" allows visualisation only.
  ASSERT_TRUE(documentEnregistre("D1", "Vv"));
  EXPECT_EQ(document().modeCourant(), "V");
  EXPECT_FALSE(model::saisir(session(), "MIRVAE.NUMCP", "411002"));
  EXPECT_FALSE(model::nouvelleLigne(session()));
  ASSERT_TRUE(model::allerLigne(session(), 2));
  EXPECT_FALSE(model::saisir(session(), "LST_V_HT", "1"));
  for (const char* action : {"MODIFICATION", "SUPPRESSION", "VALID_DOC"})
    EXPECT_FALSE(model::appuyer(session(), action)) << action;
  EXPECT_EQ(sql("SELECT NUMCP FROM MIRVAE WHERE IDENT = 'D1'"), "411001");
}

TEST_F(DocumentCycleTest, DeletionNeedsItsStepAndTakesHeaderAndLines) {
  documentEnregistre();
  consignes.refuserSuppression = true;
  // AVANT_SUPPRESSION skips the base step here, which is enough for the deletion to be refused and
  // both lines kept.
  ouvrirDocument("D1", "VMCAv");
  EXPECT_FALSE(model::appuyer(session(), "SUPPRESSION"));
  EXPECT_EQ(sql("SELECT count(*) FROM MIRVAL WHERE NUMERO LIKE 'D1|%'"), "2");
  consignes.refuserSuppression = false;
  traces.clear();
  ASSERT_TRUE(model::appuyer(session(), "SUPPRESSION"));
  EXPECT_EQ(traces, (std::vector<std::string>{"AVANT_SUPPRESSION", "SUPPRESSION_DONNEES D1|000001 706100",
                                               "SUPPRESSION_DONNEES D1|000002 706200"}));
  EXPECT_EQ(sql("SELECT count(*) FROM MIRVAE WHERE IDENT = 'D1'") + lignesDe("D1"), "0");
  EXPECT_EQ(lignesDe("D10"), "D10|000001 706900 1.00");
  // Once the document is deleted, its screen closes.
  EXPECT_EQ(session().ecranCourant(), nullptr);
}

TEST_F(DocumentCycleTest, AbandoningALineDropsItAndAbandoningTheDocumentDropsTheChangesSinceTheLastSave) {
  documentEnregistre("D1", "VMCAm");
  model::allerLigne(session(), 1);
  // Abandoning the line brings back the value it had before the account was typed.
  ASSERT_TRUE(model::saisir(session(), "LST_MIRVAL.NUMCP", "706999") && model::abandonnerLigne(session()));
  EXPECT_EQ(model::valeur(session(), "LST_MIRVAL.NUMCP"), "706100");
  model::nouvelleLigne(session());
  model::abandonnerLigne(session());
  EXPECT_EQ(model::lignes(session()).size(), 2u);
  EXPECT_FALSE(document().lineInEntry());

  model::allerLigne(session(), 2);
  model::supprimerLigne(session());
  saisirLigne("706500", "1");
  traces.clear();
  // Abandoning the document discards the deleted line and the line added since opening. The lines
  // return to the saved 706100 and 706200.
  ASSERT_TRUE(model::appuyer(session(), "ABAND_DOC"));
  EXPECT_EQ(traces.back(), "APRES_ABANDON");
  auto rows = model::lignes(session());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].at("NUMCP"), "706200");
  EXPECT_EQ(lignesDe("D1"), "D1|000001 706100 10.00, D1|000002 706200 20.00");
}

TEST_F(DocumentCycleTest, AHandlerPutsTheCurrentLineIntoModification) {
  documentEnregistre("D1", "VMCAm");
  model::allerLigne(session(), 2);
  EXPECT_FALSE(document().lineInEntry());
  ASSERT_TRUE(model::appuyer(session(), "SOLDER"));
  EXPECT_TRUE(document().lineInEntry());
  // The front end is asked to show the line's new values; the screen keeps nothing.
  EXPECT_EQ(user_.dernierDessin.fonctions.back(), std::make_pair(20, std::string("LST")));
  // The redraw request went to the front end, leaving the screen with none pending.
  EXPECT_TRUE(model::ecranDevant(session()).ecran()->fonctions().empty());
  ASSERT_TRUE(model::validerLigne(session()));
  EXPECT_EQ(model::lignes(session()).at(1).at("HT"), "99.00");
  ASSERT_TRUE(model::appuyer(session(), "VALID_DOC"));
  EXPECT_EQ(lignesDe("D1"), "D1|000001 706100 10.00, D1|000002 706200 99.00");
}

TEST_F(DocumentCycleTest, AddedLinesAreNumberedAgainInTheirOrder) {
  model::ouvrir(session(), "TEST-MODELE_DOCUMENT");
  // Lines added before the first save have no document prefix; saving gives them 00000001.
  ASSERT_TRUE(model::appuyer(session(), "IMPORTER"));
  std::string rows;
  for (const auto& row : model::lignes(session())) rows += row.at("NUMERO") + " " + row.at("NUMCP") + ", ";
  EXPECT_EQ(rows, "|000001 706100, |000002 706300, ");
  ASSERT_TRUE(model::appuyer(session(), "VALID_DOC"));
  EXPECT_EQ(lignesDe("00000001"), "00000001|000001 706100 10.00, 00000001|000002 706300 10.00");
}

// What each line shows is kept for a failed action by the lines it changes only: the
// others, and those it changed, read as before the gesture, in a long document too.
TEST_F(DocumentCycleTest, ALineGestureThatFailsLeavesEveryLineOfALongDocumentAsItWas) {
  model::ouvrir(session(), "TEST-MODELE_DOCUMENT");
  // Sixty lines make the document long.
  for (int i = 1; i <= 60; ++i) saisirLigne(std::to_string(706100 + i), std::to_string(i));
  const std::vector<model::RowText> before = model::lignes(session());
  struct Cas {
    const char* step;
    std::function<bool(host::Session&)> gesture;
  };
  const auto changed = [](host::Session& s) { return model::saisir(s, "LST_V_HT", "55") && model::validerLigne(s); };
  const auto added = [&](host::Session& s) { return model::nouvelleLigne(s) && changed(s); };
  // Each gesture fails at the step that follows it: a changed line, a deleted line, or an added
  // line.
  for (const Cas& cas : {Cas{"APRES_VALIDATION_LIGNE", changed}, Cas{"APRES_SUPPRESSION_LIGNE", model::supprimerLigne},
                         Cas{"APRES_VALIDATION_LIGNE", added}}) {
    ASSERT_TRUE(model::allerLigne(session(), 2));
    consignes.casserEtape = cas.step;
    EXPECT_FALSE(cas.gesture(session())) << cas.step;
    consignes.casserEtape.clear();
    EXPECT_TRUE(model::lignes(session()) == before) << cas.step;
    // Leaves any line still in entry before the next gesture.
    model::abandonnerLigne(session());
  }
  saisirLigne("706999", "7");
  EXPECT_EQ(model::lignes(session()).back().at("V_HT"), "7.00");
  // The failed added line took no number, so the next line is 61.
  EXPECT_EQ(model::lignes(session()).back().at("NUMERO"), "|000061");
}

TEST_F(DocumentCycleTest, ModeStringsGiveTheAllowedModes) {
  struct Cas { const char *modes, *permis; };  // the modes of "CMVA" allowed
  // The capitals give the allowed modes and an empty string allows all of them. The final
  // lower-case letter picks the opening mode, as "VMCAm" and "Vv" show above.
  for (const Cas& cas : {Cas{"VMCAv", "CMVA"}, Cas{"Vv", "V"}, Cas{"VMm", "MV"}, Cas{"", "CMVA"}}) {
    model::Saisie document(nullptr);
    document.modeSaisie(cas.modes);
    std::string permis;
    for (char m : std::string("CMVA"))
      if (document.modePermis(m)) permis += m;
    EXPECT_EQ(permis, cas.permis) << cas.modes;
  }
  model::Saisie document(nullptr);
  // Each of these strings is refused with a host error.
  for (const char* wrong : {"VXv", "Vm", "vV", "VMCAvv"}) EXPECT_THROW(document.modeSaisie(wrong), HostError) << wrong;
}

}  // namespace
