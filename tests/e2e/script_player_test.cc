// Session scripts played in-process on a fresh demo dossier, on small screens of the
// tests' own: actions, expectations, answers to questions, modal screens, and the
// failures that must stop a script at its line.
#include "app/script_player.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/script.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/registry.h"
#include "host/table.h"
#include "model/acces.h"
#include "model/traitecr.h"
#include "dossier/dossier.h"
#include "tests/support/fixture.h"

namespace {

using namespace host;

// A free screen that greets, refuses, asks and calls a modal screen.
struct EcranEssai : model::Traitecr {
  // The field the script types into as VNOM; its value stays as it was when vnom refuses it.
  Chaine VNOM{"VNOM", "", "", 0, this};
  // Each name tied to a branch is what a `press` line, or a `type` line on the field of the same
  // name, reaches.
  explicit EcranEssai(Evt* e) : Traitecr(e) {
    addBranch("VNOM", &EcranEssai::vnom);
    addBranch("DEMANDER", &EcranEssai::demander);
    addBranch("DIALOGUER", &EcranEssai::dialoguer);
    addBranch("CHOISIR", &EcranEssai::choisir);
    addBranch("MODALE", &EcranEssai::modale);
    addBranch("ECHOUER", &EcranEssai::echouer);
  }
  // Typing "personne" is refused through rejeter, so an `expect refused VNOM` line holds. Any
  // other value is greeted, for example "Ana Lopès" gives the message "Bonjour Ana Lopès".
  void vnom(Evt* e) {
    if (VNOM == "personne") {
      rejeter(e);
      return;
    }
    BoiteMessage("Bonjour " + VNOM.chaine(), 0, nullptr);
  }
  void demander(Evt*) {
    // Written before the question: undone when the question is left unanswered.
    session().base().exec("UPDATE PARAM SET PRE18 = 'X' WHERE PNUME = 1");
    // The answer comes from the next queued `answer` line: yes shows "suite" and no shows "arrêt".
    // With no answer queued, the action fails and the UPDATE above is undone.
    BoiteMessage(session().demander("Continuer ?") ? "suite" : "arrêt", 0, nullptr);
  }
  void dialoguer(Evt*) {
    // `answer dialog 2` makes BoiteDialogue return "2", so the message reads "code 2". An answer
    // not among the offered choices stops the script.
    BoiteMessage("code " + BoiteDialogue("Enregistrement", "Que faire ?", 0, {"1~Enregistrer", "2~Abandonner"}), 0,
                 nullptr);
  }
  void choisir(Evt*) {
    // `answer pick 411002` gives "choisi 411002" and `answer cancel` leaves pick empty, which
    // shows "abandon". A code outside the two offered fails the action.
    auto pick = session().choisir("Comptes", {"411001", "411002"});
    BoiteMessage(pick ? "choisi " + *pick : std::string("abandon"), 0, nullptr);
  }
  void modale(Evt*) {
    // The script lines that follow play on the modal screen until a `close`. "retour" is shown
    // only once that screen has closed, as the transcript order in the modal test checks.
    appelerModule("", "ESSAI", "MODALE", nullptr);
    BoiteMessage("retour", 0, nullptr);
  }
  // The script sees this throw as a refused action with the text "ECHOUER : panne voulue". If no
  // line expects the failure, the script stops at the press.
  void echouer(Evt*) { throw HostError("panne voulue"); }
};

struct EcranModal : model::Traitecr {
  // Typed only while the modal screen is in front; before that, `expect value VVAL` reads it
  // empty.
  Chaine VVAL{"VVAL", "", "", 0, this};
  explicit EcranModal(Evt* e) : Traitecr(e) { addBranch("VVAL", &EcranModal::vval); }
  void vval(Evt*) { BoiteMessage("modale " + VVAL.chaine(), 0, nullptr); }
};

// The dossier's bank accounts, a list to select in.
struct ListeBanques : model::Acces2 {
  // Bound to the list's table, so after `select N` it holds that row's account number. For
  // example, `select 2` then VOIR shows "Compte 512200".
  Champ NUMCP{this, "NUMCP", table(false)};
  explicit ListeBanques(Evt* e) : Acces2(e) {
    nomTable("COMPT", nullptr);
    addBranch("ACTIVE_REQUETE", &ListeBanques::active_requete);
    addBranch("VOIR", &ListeBanques::voir);
  }
  // The query is restarted, filtered on NUMCP with "512", then run, in that order. This leaves the
  // two bank accounts that the `expect rows 2` lines count.
  void active_requete(Evt* e) override {
    Scritere::active_requete(e);
    table(false)->initRequete();
    table(false)->ajouteFiltre(NUMCP, '/', "512");
    table(false)->activeRequete();
  }
  void voir(Evt*) { BoiteMessage("Compte " + NUMCP.chaine(), 0, nullptr); }
};

// The statics are built on the first call only, so the three test screens are set up once however
// many tests run SetUp.
void enregistrerEcrans() {
  static const Module essai("", "ESSAI-SCRIPT", &fabriquer<EcranEssai>, false, "");
  static const Module modale("", "ESSAI-MODALE", &fabriquer<EcranModal>, false, "");
  static const Module banques("", "ESSAI-BANQUES", &fabriquer<ListeBanques>, false, "");
}

class ScriptPlayerTest : public testing_support::DossierTest {
 protected:
  // The base SetUp runs first so that each test starts from a fresh demo dossier, and only then
  // are the test screens set up.
  void SetUp() override {
    DossierTest::SetUp();
    enregistrerEcrans();
  }
  // Plays `text` as the script "essai.txt"; the output is kept in out_.
  int jouer(const std::string& text) {
    std::istringstream in(text);
    std::ostringstream out;
    int rc = app::jouer(path_, in, "essai.txt", out);
    out_ = out.str();
    return rc;
  }
  std::string out_;
};

TEST_F(ScriptPlayerTest, ASessionThatHoldsItsExpectationsPrintsTheTranscriptAndSucceeds) {
  int rc = jouer("# saluer, puis se faire refuser\nopen ESSAI-SCRIPT\nexpect screen ESSAI-SCRIPT\nsay \"-- salut\"\n"
                 "type VNOM \"Ana Lopès\"\nexpect accepted\nexpect message \"Bonjour Ana Lopès\"\n"
                 "expect message containing Ana\nexpect value VNOM \"Ana Lopès\"\nexpect no error\n"
                 "type VNOM personne\nexpect refused\nexpect refused VNOM\nexpect value VNOM \"Ana Lopès\"\n"
                 "press ECHOUER\nexpect error containing \"panne voulue\"\n"
                 "expect sql \"SELECT count(*) FROM COMPT WHERE NUMCP LIKE '512%'\" = 2\n"
                 "expect sql \"SELECT PDDEX FROM PARAM WHERE PNUME = 1\" != \"\"\nclose\ntoday 01/02/2025 08:15\n"
                 "open ESSAI-BANQUES\nexpect rows 2\nexpect row containing \"compte projets\"\n"
                 "expect row 2 NUMCP 512200\nselect 2\npress VOIR\nexpect message \"Compte 512200\"\n");
  EXPECT_EQ(rc, 0) << out_;
  // The `today 01/02/2025 08:15` line moved the clock, and the missing seconds are read as 00.
  EXPECT_EQ(jourTexte(clock::today()) + " " + clock::timeOfDay(), "01/02/2025 08:15:00");
  // Printed as it went: the narration comes before what followed it.
  EXPECT_TRUE(testing_support::inOrder(out_, {"[ouvre] ESSAI-SCRIPT", "-- salut", "[message] Bonjour Ana Lopès",
                                              "[refus]", "[erreur]", "[ferme] ESSAI-SCRIPT"})) << out_;
  // The last line: nothing kept in the dossier, and the two refusals the script expected.
  EXPECT_TRUE(out_.ends_with("\nBilan : aucun enregistrement dans le dossier, 2 actions refusées (lignes 11, 15).\n"))
      << out_;
}

// Expectations on the last action, the messages, the dossier, a list and inside a
// modal screen: each failing one stops the script at its line, saying why.
TEST_F(ScriptPlayerTest, AScriptStopsAtTheLineThatFailsSayingWhy) {
  // An empty `where` is found at position 0 of any output, so cases that give only a reason skip
  // the place check.
  struct Case { std::string script, why, where = ""; };
  // After greeting Ana, line 4 fails.
  auto afterAna = [](const std::string& line, const std::string& why) {
    return Case{"open ESSAI-SCRIPT\ntype VNOM Ana\n\n" + line + "\n", why, "essai.txt:4: " + line + " : "};
  };
  const Case cases[] = {
      afterAna("expect message \"Bonjour Bob\"",
               "aucun message « Bonjour Bob » depuis la dernière action ; messages : « Bonjour Ana »"),
      afterAna("expect message containing Bob", "aucun message contenant « Bob »"),
      afterAna("expect error containing panne",
               "aucune erreur contenant « panne » depuis la dernière action ; aucune erreur montrée"),
      afterAna("expect question Q", "aucune question « Q »"),
      afterAna("expect value VNOM Bob", "VNOM vaut « Ana », attendu « Bob »"),
      afterAna("expect refused", "la dernière action a été acceptée"),
      afterAna("expect screen ESSAI-MODALE", "l'écran devant est « ESSAI-SCRIPT »"),
      afterAna("expect sql \"SELECT count(*) FROM PIECE\" = 99", "la requête donne « 0 », attendu « 99 »"),
      afterAna("expect sql \"SELECT 1\" != 1.0", "la requête donne « 1 »"),
      afterAna("expect sql \"SELECT 1; DELETE FROM COMPT\" = 1", "une seule requête par ligne"),
      afterAna("expect sql \"SELECT nothing FROM nowhere\" = 1", "requête refusée par la base"),
      afterAna("type VINCONNU x", "VINCONNU"),
      {"open ESSAI-SCRIPT\npress ECHOUER\nexpect accepted\n",
       "essai.txt:3: expect accepted : la dernière action a été refusée : « ECHOUER : panne voulue »"},
      {"open ESSAI-SCRIPT\npress ECHOUER\nexpect refused\n",
       "essai.txt:3: expect refused : la dernière action a échoué sans refus : « "},
      {"expect accepted\n", "essai.txt:1: expect accepted : aucune action n'a encore été jouée"},
      // A refusal or a failure no line expects stops the script at the action.
      {"open ESSAI-SCRIPT\ntype VNOM personne\nexpect no error\n",
       "essai.txt:2: type VNOM personne : action refusée : « VNOM = personne » ; si ce refus est voulu"},
      {"open ESSAI-SCRIPT\npress ECHOUER\nsay suite\ntype VNOM Ana\nexpect error panne\n",
       "essai.txt:2: press ECHOUER : action refusée : « ECHOUER : panne voulue »"},
      {"open ESSAI-SCRIPT\ntype VNOM personne\nexpect refused VNOMS\n", "aucun refus sur VNOMS"},
      {"open ESSAI-SCRIPT\npress MODALE\nexpect value VVAL y\nclose\n",
       "essai.txt:3: expect value VVAL y : VVAL vaut «  », attendu « y »"},
      {"open ESSAI-BANQUES\nexpect row 3 NUMCP 512300\n",
       "essai.txt:2: expect row 3 NUMCP 512300 : la liste n'a que 2 lignes"},
      {"open ESSAI-BANQUES\nexpect row 1 NUMCPX 512100\n", "pas de colonne NUMCPX ; colonnes : "},
      {"open ESSAI-BANQUES\nexpect row containing 411\n", "aucune des 2 lignes de la liste ne contient « 411 »"},
  };
  for (const Case& c : cases) {
    // Every script gets a trailing `say` line; finding its text in the output would mean playing
    // went on past the failure.
    EXPECT_EQ(jouer(c.script + "say \"jamais joué\"\n"), 1) << c.script;
    EXPECT_NE(out_.find(c.why), std::string::npos) << c.script << "\n" << out_;
    EXPECT_NE(out_.find(c.where), std::string::npos) << c.script << "\n" << out_;
    EXPECT_EQ(out_.find("jamais joué"), std::string::npos) << c.script;
  }
  // A line that cannot be understood stops the script before anything is played.
  EXPECT_EQ(jouer("open ESSAI-SCRIPT\ntype VNOM Ana\npresse OK\n"), 1);
  EXPECT_NE(out_.find("essai.txt:3: presse OK : instruction inconnue « presse »"), std::string::npos) << out_;
  EXPECT_EQ(out_.find("[ouvre]"), std::string::npos) << out_;
}

// What makes a text unclean is the text rules' test's; here, a typed one is refused.
TEST_F(ScriptPlayerTest, ATypedTextThatIsNotCleanUtf8IsRefusedAndTheValueKept) {
  // The carriage return sits at position 4 of "Ana\rLopès", counted from 1, and VNOM keeps "Ana".
  // The emoji line shows that clean UTF-8 beyond ASCII is accepted.
  EXPECT_EQ(jouer("open ESSAI-SCRIPT\ntype VNOM Ana\ntype VNOM \"Ana\rLopès\"\nexpect refused VNOM\n"
                  "expect message \"texte refusé pour VNOM : caractère de contrôle U+000D en position 4\"\n"
                  "expect value VNOM Ana\ntype VNOM \"Zoë 🍺\"\nexpect accepted\n"),
            0) << out_;
}

// Statements that read nothing yet change a connection or the dossier: each is refused,
// and the session's next action, another connection's write and the journal mode
// are as they were.
TEST_F(ScriptPlayerTest, AScriptQueryCannotChangeTheSessionNorTheDossier) {
  // If the ATTACH had run, a database would appear at this path; the loop checks that it never
  // does.
  const std::string attached = testing_support::cheminTemporaire("mirvae-attach");
  const std::vector<std::string> queries = {
      "DELETE FROM COMPT", "BEGIN", "BEGIN IMMEDIATE", "SAVEPOINT s", "ATTACH '" + attached + "' AS autre",
      "PRAGMA locking_mode = EXCLUSIVE", "PRAGMA synchronous = OFF", "PRAGMA journal_mode = DELETE",
      "PRAGMA query_only = OFF",
      // What a query needs is let through.
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3) "
      "SELECT count(*) FROM n JOIN COMPT ON NUMCP = '411001' WHERE i = 2"};
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    std::istringstream text("open ESSAI-SCRIPT\nexpect sql \"" + query + "\" = 1\n");
    std::ostringstream out;
    // The player and session are built by hand so that the ScriptError thrown by play can be
    // caught and its exact text compared.
    app::ScriptPlayer player(app::parseScript(text), out);
    Session played(dossier::ouvrirDossier(path_), player, "essai");
    // Only the recursive query, which starts with WITH, reads and is let through; the count it
    // gives must equal 1.
    bool reads = query.rfind("WITH", 0) == 0;
    try {
      player.play(played);
      EXPECT_TRUE(reads) << out.str();
    } catch (const app::ScriptError& e) {
      EXPECT_FALSE(reads) << e.what();
      EXPECT_STREQ(e.what(), "une requête de script ne fait que lire le dossier");
    }
    // After each query, the session's next action must still be able to write to PARAM.
    EXPECT_TRUE(played.action([&] { played.base().exec("UPDATE PARAM SET PRE18 = 'X' WHERE PNUME = 1"); }));
    // This write goes through the fixture's own connection and puts PRE18 back to 'O', so every
    // round starts alike.
    base().exec("UPDATE PARAM SET PRE18 = 'O' WHERE PNUME = 1");
    EXPECT_EQ(sql("PRAGMA journal_mode"), "wal");
    EXPECT_FALSE(std::filesystem::exists(attached));
  }
  // COMPT still has rows, so the DELETE was never run.
  EXPECT_NE(sql("SELECT count(*) FROM COMPT"), "0");
}

TEST_F(ScriptPlayerTest, AnswersAreTakenInOrderAsQuestionsCome) {
  // The answers are queued before any press and taken in order. yes goes to the first DEMANDER,
  // dialog 2 to DIALOGUER, no to the second DEMANDER, pick to the first CHOISIR and cancel to the
  // second.
  int rc = jouer("open ESSAI-SCRIPT\nanswer yes\nanswer dialog 2\nanswer no\nanswer pick 411002\nanswer cancel\n"
                 "press DEMANDER\nexpect message suite\npress DIALOGUER\nexpect message \"code 2\"\npress DEMANDER\n"
                 "expect question \"Continuer ?\"\nexpect message arrêt\npress CHOISIR\n"
                 "expect message \"choisi 411002\"\npress CHOISIR\nexpect message abandon\n");
  EXPECT_EQ(rc, 0) << out_;
  EXPECT_NE(out_.find("[question] Continuer ?\n[réponse] oui"), std::string::npos) << out_;
  EXPECT_NE(out_.find("[choix] Comptes\n[réponse] (abandon)"), std::string::npos) << out_;
  // An answer no question took fails the script at the answer.
  EXPECT_EQ(jouer("open ESSAI-SCRIPT\nanswer yes\nanswer no\npress DEMANDER\nclose\n"), 1);
  EXPECT_NE(out_.find("essai.txt:3: answer no : réponse jamais demandée"), std::string::npos) << out_;
}

TEST_F(ScriptPlayerTest, AQuestionWithoutItsAnswerFailsLoudlyAndUndoesTheAction) {
  struct Case { const char *answers, *press, *why; };
  const Case cases[] = {
      {"", "DEMANDER", "aucune réponse donnée à la question « Continuer ? »"},
      {"answer pick 411001\n", "DEMANDER",
       "la question « Continuer ? » attend oui ou non, la réponse suivante est « answer pick 411001 » (ligne 2)"},
      {"answer dialog 3\n", "DIALOGUER", "le dialogue « Enregistrement : Que faire ? » n'offre pas la réponse « 3 » ; choix : « 1~Enregistrer »"},
      {"answer pick 411999\n", "CHOISIR", "« 411999 » ne figure pas dans la fenêtre de choix « Comptes »"},
      {"answer yes\n", "CHOISIR", "la fenêtre de choix « Comptes » attend un choix ou un abandon"},
  };
  for (const auto& c : cases) {
    std::string script = std::string("open ESSAI-SCRIPT\n") + c.answers + "press " + c.press + "\nsay \"jamais joué\"\n";
    // With an answer line before it, the press is the script's third line; without one, it is the
    // second.
    int line = c.answers[0] ? 3 : 2;
    EXPECT_EQ(jouer(script), 1) << script;
    EXPECT_NE(out_.find("essai.txt:" + std::to_string(line) + ": press " + c.press + " : " + c.why), std::string::npos)
        << out_;
    // The failure is printed as an error in the transcript, not only in the final reason.
    EXPECT_NE(out_.find("[erreur]"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("jamais joué"), std::string::npos);
  }
  // What the action wrote before the question is gone.
  EXPECT_EQ(sql("SELECT PRE18 FROM PARAM WHERE PNUME = 1"), "O");
}

TEST_F(ScriptPlayerTest, AModalScreenPlaysTheFollowingLinesUntilItCloses) {
  int rc = jouer("open ESSAI-SCRIPT\npress MODALE\nexpect screen ESSAI-MODALE\ntype VVAL x\n"
                 "expect message \"modale x\"\nclose\nexpect screen ESSAI-SCRIPT\nexpect accepted\n"
                 "expect message \"modale x\"\nexpect message retour\ntype VNOM Léa\nexpect message \"Bonjour Léa\"\n");
  EXPECT_EQ(rc, 0) << out_;
  // "modale x" is printed once, while the modal screen is in front. Even so, the `expect message
  // "modale x"` line after `close` still holds, since the message was shown within the MODALE
  // action.
  EXPECT_TRUE(testing_support::inOrder(out_, {"[ouvre] ESSAI-MODALE", "[message] modale x", "[ferme] ESSAI-MODALE",
                                              "[message] retour", "[message] Bonjour Léa"})) << out_;
}

}  // namespace
