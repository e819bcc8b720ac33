/*
 * Exercises the automaton host through two test modules: a launcher that queues procedures or
 * fails on purpose, and a callee that writes back through its parameter. Each test module records
 * what it runs in a shared list, so the tests can check call order. The fixture registers both
 * modules under test names before it creates the launcher, which every handler test then drives
 * inside session actions. Two further tests cover the session transcript's bounded history and the
 * factory's handling of a failed allocation or a constructor that throws.
 */
#include "host/automate.h"

#include <gtest/gtest.h>

#include "host/error.h"
#include "host/registry.h"
#include "host/session.h"
#include "model/traitmnt.h"
#include "tests/support/fixture.h"

namespace {

using namespace host;

// Shared by every test module and cleared in SetUp, so each test sees only its own calls, in the
// order they happened.
std::vector<std::string> appels;

// A callee that writes its reference parameter and reports through its result.
struct Appele : model::Traitmnt {
  Chaine SORTIE{"SORTIE", "", "", 0, this};
  explicit Appele(Evt* e) : Traitmnt(e) {
    addBranch("ECRIRE", &Appele::ecrire);
    addBranch("DEBUT", &Appele::debut);
    addBranch("FAIRE", &Appele::faire);
  }
  // Writes into whatever the first parameter is bound to, then sets method error 1, which the
  // caller reads back afterwards.
  void ecrire(Evt* e) {
    e->param(0, SORTIE, 1);
    SORTIE = "écrit par l'appelé";
    erreurMethode(1, e);
  }
  void debut(Evt*) override { appels.push_back("appelé DEBUT"); }
  void faire(Evt*) override { appels.push_back("appelé FAIRE"); }
};

struct Lanceur : model::Traitmnt {
  Chaine VALEUR{"VALEUR", "", "", 0, this};
  explicit Lanceur(Evt* e) : Traitmnt(e) {
    addBranch("AGIR", &Lanceur::agir);
    addBranch("PLUS_TARD", &Lanceur::plus_tard);
    addBranch("CASSER", &Lanceur::casser);
  }
  void agir(Evt*) {
    // Only queues PLUS_TARD: the test expects "agir fin" to be recorded before "plus tard".
    lancerProcedure("", "", "", "PLUS_TARD", nullptr, 0);
    appels.push_back("agir fin");
  }
  void plus_tard(Evt*) { appels.push_back("plus tard"); }
  void casser(Evt*) { throw HostError("panne voulue"); }
};

class AutomateTest : public testing_support::DossierTest {
 protected:
  void SetUp() override {
    DossierTest::SetUp();
    appels.clear();
    // Registration must come before creer below, which looks the module up by this name.
    testing_support::moduleDeTest<Appele>("TEST-APPELE");
    testing_support::moduleDeTest<Lanceur>("TEST-LANCEUR");
    lanceur_ = Registre::instance().creer("TEST-LANCEUR", nullptr);
  }
  void TearDown() override {
    // Released before the base fixture tears down, the reverse of SetUp's order.
    lanceur_.reset();
    DossierTest::TearDown();
  }
  AutomatePtr lanceur_;
};

// A reference parameter is the caller's variable; a value parameter, a copy of it. A bad
// name or index is a clear error.
TEST_F(AutomateTest, ACalleeWritesOnlyThroughAReferenceAndABadNameIsAClearError) {
  auto& l = static_cast<Lanceur&>(*lanceur_);
  l.VALEUR = "original";
  EvtParamVal byValue(1, &l.VALEUR);
  // A value parameter gives the callee a copy, so its write is lost and VALEUR keeps "original".
  l.appelerProcedure("*", "TEST", "APPELE", "ECRIRE", &byValue, -1);
  EXPECT_EQ(l.VALEUR, "original");
  EvtParamRef byReference(1, &l.VALEUR);
  l.appelerProcedure("*", "TEST", "APPELE", "ECRIRE", &byReference, -1);
  EXPECT_EQ(l.VALEUR, "écrit par l'appelé");
  EXPECT_EQ(l.erreurMethode(), 1);
  EXPECT_THROW(lanceur_->executer("INCONNUE", nullptr), HostError);
  EXPECT_THROW(Registre::instance().creer("MIRVAE-NEANT", nullptr), HostError);
  // An unknown branch fails when it is queued, not later when the queue is run.
  EXPECT_THROW(lanceur_->lancerProcedure("", "", "", "INCONNUE", nullptr, 0), HostError);
  EvtParamVal evt(1, "seul");
  Chaine c("C", "", "", 0, nullptr);
  // The event holds one parameter, so index 1 is out of range, and the error names that index.
  EXPECT_NE(testing_support::errorOf([&] { evt.param(1, c, 0); }).find("paramètre 1"), std::string::npos);
}

TEST_F(AutomateTest, AQueuedProcedureRunsAfterItsCallersHandlerAndAModuleToItsEnd) {
  session().action([&] { lanceur_->executer("AGIR", nullptr); });
  session().action([&] { lanceur_->appelerModule("", "TEST", "APPELE", nullptr); });
  EXPECT_EQ(appels, (std::vector<std::string>{"agir fin", "plus tard", "appelé DEBUT", "appelé FAIRE"}));
  EXPECT_EQ(session().transcript().textes("ferme"), std::vector<std::string>{"TEST-APPELE"});
}

TEST_F(AutomateTest, ActionsInsideAnotherAnswerForThemselvesAndAFailureUndoesTheWhole) {
  std::vector<bool> inner;
  // The outer action reports failure and its NDOC insert is undone, even though the inner failure
  // was caught and a later inner action succeeded.
  EXPECT_FALSE(session().action([&] {
    base().exec("INSERT INTO NDOC (NOM, DERNIER) VALUES ('ESSAI', 1)");
    inner.push_back(session().action([&] { lanceur_->executer("CASSER", nullptr); }));
    inner.push_back(session().action([&] { lanceur_->executer("AGIR", nullptr); }));
  }));
  EXPECT_EQ(inner, (std::vector<bool>{false, true}));
  EXPECT_EQ(sql("SELECT count(*) FROM NDOC WHERE NOM = 'ESSAI'"), "0");
}

// A long session keeps only its recent entries, numbered from its first one, so that
// a reader who noted where it stopped finds its place again; emptying keeps counting.
TEST(Transcript, KeepsTheRecentEntriesUnderTheirNumbers) {
  Transcript transcript;
  // With kGardees = 10, for example, 25 entries are added; between 10 and 19 stay, and the first
  // one kept is numbered by the count forgotten.
  const std::size_t total = 2 * Transcript::kGardees + 5;
  for (std::size_t n = 0; n < total; ++n) transcript.ajouter("action", std::to_string(n));
  const auto& kept = transcript.entrees();
  EXPECT_GE(kept.size(), Transcript::kGardees);
  EXPECT_LT(kept.size(), 2 * Transcript::kGardees);
  EXPECT_EQ(transcript.oubliees() + kept.size(), total);
  EXPECT_EQ(kept.front().texte, std::to_string(transcript.oubliees()));
  EXPECT_EQ(kept.back().texte, std::to_string(total - 1));
  // Empties the entries but not the forgotten count, so numbering carries on from total.
  transcript.vider();
  transcript.ajouter("message", "après");
  EXPECT_EQ(transcript.oubliees(), total);
  EXPECT_EQ(transcript.textes("message"), std::vector<std::string>{"après"});
}

struct Casse : model::Traitmnt {
  explicit Casse(Evt* e) : Traitmnt(e) { throw std::runtime_error("constructeur en échec"); }
};

class FabriqueTest : public testing_support::DossierTest {};

TEST_F(FabriqueTest, AllocationFailureGivesNullAndConstructorFailurePassesThrough) {
  // The next allocation is refused, so fabriquer gives null instead of throwing.
  refuserAllocations(1);
  EXPECT_EQ(fabriquer<Appele>(nullptr), nullptr);
  EXPECT_THROW(fabriquer<Casse>(nullptr), std::runtime_error);  // ASan proves the memory was released
  // Allocation works again here; the const_cast lets DetruireAutomate take back the object.
  auto* a = const_cast<Automate*>(fabriquer<Appele>(nullptr));
  ASSERT_NE(a, nullptr);
  DetruireAutomate{}(a);
}

}  // namespace
