// The access screen's cycle, driven through the user's hands on a small screen of
// the tests' own over the real MIRVAE table.
#include "model/acces.h"

#include <gtest/gtest.h>

#include "host/error.h"
#include "host/registry.h"
#include "host/table.h"
#include "model/mains.h"
#include "model/traitecr.h"
#include "tests/support/fixture.h"

namespace {

using namespace host;

// Names of the handlers run, appended by both test screens and cleared by SetUp and by the tests.
// EcranLibre also reads its size to decide whether to refuse a change, so the tests can steer it
// by resizing this vector.
std::vector<std::string> passages;

// A list screen over MIRVAE: it lists the FC records and drops each row whose account equals the
// typed filter.
struct ListeTest : model::Acces2 {
  Chaine VFILTRE{"VFILTRE", "", "", 0, this};
  // Because this variable is named NUMCP, a row's bare key NUMCP carries this variable, which
  // stays empty, while the field is reachable only as MIRVAE.NUMCP.
  Chaine VNUMCP{"NUMCP", "", "", 0, this};  // a variable named as a field
  Champ TYPE{this, "TYPE", table(false)};
  Champ NUMCP{this, "NUMCP", table(false)};
  Champ IDENT{this, "IDENT", table(false)};

  explicit ListeTest(Evt* e) : Acces2(e) {
    nomTable("MIRVAE", nullptr);
    for (const char* name : {"INIT", "AVANT_DEBUT", "DEBUT"}) addBranch(name, &ListeTest::pas);
    addBranch("ACTIVE_REQUETE", &ListeTest::active_requete);
    addBranch("LST_SELECTION", &ListeTest::lst_selection);
    addBranch("LST_LISTE_VIDE", &ListeTest::lst_liste_vide);
    addBranch("VFILTRE", &ListeTest::vfiltre);
    addBranch("GERER", &ListeTest::gerer);
  }
  void pas(Evt* e) { passages.push_back(e->nom()); }
  // The base request runs first, then is rebuilt with the filter TYPE = 'FC' on index INDX1.
  // Record B1 (FF) is therefore never listed, which leaves three rows: A1, A2 and A3.
  void active_requete(Evt* e) override {
    Scritere::active_requete(e);
    passages.push_back(e->nom());
    table(false)->initRequete();
    table(false)->ajouteFiltre(TYPE, '=', "FC");
    table(false)->choisitIndex("INDX1");
    table(false)->activeRequete();
  }
  // A non-empty filter rejects the matching rows. With 411001 typed, A1 and A3 are rejected and A2
  // is the only row left. Once every account is 411001, all rows are rejected and the list is
  // empty.
  void lst_selection(Evt* e) {
    passages.push_back(e->nom() + " " + IDENT.chaine());
    if (!VFILTRE.estVide() && NUMCP == VFILTRE.chaine()) {
      rejeter(e);
    }
  }
  // An empty list forbids GERER, so pressing it is refused and recorded as a "refus" without
  // reaching gerer.
  void lst_liste_vide(Evt* e) {
    passages.push_back(e->nom());
    ecran()->interdit("GERER", "");
  }
  // Each value typed in VFILTRE reruns ACTIVE_REQUETE, so the list is refilled under the new
  // filter.
  void vfiltre(Evt*) { appelerProcedure("", "", "", "ACTIVE_REQUETE", nullptr, 0); }
  void gerer(Evt* e) { passages.push_back(e->nom() + " " + IDENT.chaine()); }
};

// A free screen whose control refuses VNOM once more than five passages are recorded. It still
// records the control after refusing.
struct EcranLibre : model::Traitecr {
  Chaine VNOM{"VNOM", "", "", 0, this};
  explicit EcranLibre(Evt* e) : Traitecr(e) {
    addBranch("CTRL_DEBUT_MODIF", &EcranLibre::ctrl_debut_modif);
    addBranch("DEBUT", &EcranLibre::debut);
  }
  void debut(Evt* e) override { passages.push_back(e->nom()); }
  void ctrl_debut_modif(Evt* e) override {
    // After opening and one accepted entry, passages holds 2 entries, so the change passes. The
    // test resizes it to 6 to make the next change of VNOM refused.
    if (e->parametre(0).chaine() == "VNOM" && passages.size() > 5) rejeter(e);
    passages.push_back("CTRL_DEBUT_MODIF " + e->parametre(0).chaine());
  }
};

class AccesTest : public testing_support::DossierTest {
 protected:
  // Registers both test screens under their module names. It then inserts three FC records, two of
  // them on 411001, and one FF record.
  void SetUp() override {
    DossierTest::SetUp();
    testing_support::moduleDeTest<ListeTest>("TEST-MODELE_ACCES");
    testing_support::moduleDeTest<EcranLibre>("TEST-MODELE_ECRAN");
    passages.clear();
    base().exec(
        "INSERT INTO MIRVAE (IDENT, TYPE, NUMCP, DTOPE) VALUES "
        "('A1', 'FC', '411001', '2024-03-01'), ('A2', 'FC', '411002', '2024-03-02'), "
        "('A3', 'FC', '411001', '2024-03-03'), ('B1', 'FF', '401001', '2024-03-01')");
  }
  std::vector<std::string> idents() {
    std::vector<std::string> out;
    for (const auto& row : model::lignes(session())) out.push_back(row.at("IDENT"));
    return out;
  }
};

// A list filled from its request, each row through its selection (the account's title
// beside it), is every browser's to prove.
TEST_F(AccesTest, RejectedRowsAreDroppedAndAnEmptyListSaysSo) {
  model::ouvrir(session(), "TEST-MODELE_ACCES");
  ASSERT_TRUE(model::saisir(session(), "VFILTRE", "411001"));
  EXPECT_EQ(idents(), std::vector<std::string>{"A2"});
  base().exec("UPDATE MIRVAE SET NUMCP = '411001'");
  passages.clear();
  ASSERT_TRUE(model::saisir(session(), "VFILTRE", "411001"));
  EXPECT_TRUE(idents().empty());
  EXPECT_EQ(passages.back(), "LST_LISTE_VIDE");
  EXPECT_EQ(session().transcript().textes("saisie").back(), "VFILTRE = 411001");
  EXPECT_FALSE(model::appuyer(session(), "GERER"));
  EXPECT_EQ(passages.back(), "LST_LISTE_VIDE");
  EXPECT_EQ(session().transcript().textes("refus"), std::vector<std::string>{"GERER"});
}

TEST_F(AccesTest, ActionsActOnTheChosenRow) {
  model::ouvrir(session(), "TEST-MODELE_ACCES");
  passages.clear();
  // GERER pressed before any choice acts on the first row, A1. Row 3 is A3.
  ASSERT_TRUE(model::appuyer(session(), "GERER") && model::choisirLigne(session(), 3) &&
              model::appuyer(session(), "GERER"));
  EXPECT_EQ(passages, (std::vector<std::string>{"GERER A1", "GERER A3"}));
  // Only three rows are listed, so asking for a fourth throws.
  EXPECT_THROW(model::choisirLigne(session(), 4), HostError);
  EXPECT_THROW(model::appuyer(session(), "INCONNUE"), HostError);
}

// A page takes only the names it draws out of the rows, by the rule every row is named
// by: a field as TABLE.FIELD, and by its bare name unless a variable has that name.
TEST_F(AccesTest, RowsCarryOnlyTheNamesAskedFor) {
  model::ouvrir(session(), "TEST-MODELE_ACCES");
  auto& list = dynamic_cast<model::Scritere&>(model::ecranDevant(session()));
  // INCONNU names nothing, so no row carries it. VFILTRE is a variable, which each row carries.
  const std::set<std::string> keys = {"MIRVAE.NUMCP", "NUMCP", "IDENT", "MIRVAE.TYPE", "VFILTRE", "INCONNU"};
  const std::vector<model::RowText> some = list.rows(keys);
  ASSERT_EQ(some.size(), 3u);
  for (std::size_t n = 0; n < some.size(); ++n) {
    // Rows are numbered from 1, while the vector is indexed from 0.
    model::RowText whole = list.row(static_cast<int>(n) + 1), expected;
    for (const std::string& key : keys)
      if (whole.count(key)) expected[key] = whole[key];
    EXPECT_EQ(some[n], expected);
  }
  EXPECT_EQ(some[2], (model::RowText{{"IDENT", "A3"}, {"MIRVAE.NUMCP", "411001"}, {"MIRVAE.TYPE", "FC"}, {"NUMCP", ""},
                                     {"VFILTRE", ""}}));
}

TEST_F(AccesTest, FreeScreenAsksEachControlBeforeItChanges) {
  ASSERT_TRUE(model::ouvrir(session(), "TEST-MODELE_ECRAN"));
  EXPECT_EQ(passages, std::vector<std::string>{"DEBUT"});
  EXPECT_TRUE(model::saisir(session(), "VNOM", "Dupont"));
  // Pushes the count past five so that the next control of VNOM refuses.
  passages.resize(6);
  EXPECT_FALSE(model::saisir(session(), "VNOM", "Durand"));
  EXPECT_EQ(model::valeur(session(), "VNOM"), "Dupont");
  EXPECT_EQ(session().transcript().textes("refus"), std::vector<std::string>{"VNOM = Durand"});
  EXPECT_THROW(model::saisir(session(), "INCONNU", "x"), HostError);
}

}  // namespace
