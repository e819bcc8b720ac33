// The client invoice screen as a document: the validation dialog and the posting
// after saving, the guards on modification and deletion, the record information, and
// the replacement of a posted piece, by one user or two at once.
#include <sstream>

#include <gtest/gtest.h>

#include <cstring>

#include "app/script.h"
#include "host/error.h"
#include "model/impression.h"
#include "tests/entry/gestion1_fixture.h"
#include "tests/support/library_double.h"

namespace {

using testing_support::Gestion1Test;

class DocumentTest : public Gestion1Test {
 protected:
  std::string mode() { return ecran().modeCourant(); }
  // The last error the user was told, "" when none.
  std::string erreur() {
    auto errors = session().transcript().textes("erreur");
    return errors.empty() ? std::string() : errors.back();
  }
};

TEST_F(DocumentTest, AForbiddenObjectIsRefusedUnderEveryNameBeforeAnyHandlerRuns) {
  operationEnregistree("00000931");
  ASSERT_TRUE(ouvrirFiche("00000931", "VMCAm"));
  ASSERT_EQ(mode(), "M");
  // The journal of a saved operation and the rate of a fixed-rate currency.
  const struct {
    const char *object, *typed, *kept;
  } cases[] = {{"MIRVAE.NUMJL", "VX", "VT"}, {"LST_MIRVAE.NUMJL", "VX", "VT"}, {"MIRVAE.COURS", "2", "1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    std::size_t errors = session().transcript().textes("erreur").size();
    EXPECT_FALSE(saisir(c.object, c.typed));
    EXPECT_EQ(valeur(c.object), c.kept);
    EXPECT_EQ(session().transcript().textes("erreur").size(), errors);
  }
  EXPECT_EQ(sql("SELECT NUMJL FROM MIRVAE WHERE IDENT = '00000931'"), "VT");
}

// A text longer than its field is refused as it is typed, at its field, which keeps what
// it held; widths count characters, not bytes. One stored longer before is saved again.
TEST_F(DocumentTest, ATextLongerThanItsFieldIsRefusedAsTypedAndOneStoredLongerIsKept) {
  operationEnregistree("00000933");
  sql("UPDATE MIRVAE SET INPIE = '" + std::string(300, 'x') + "' WHERE IDENT = '00000933'");
  ASSERT_TRUE(ouvrirFiche("00000933", "VMCAm") && saisir("MIRVAE.DTOPE", "11/03/2024"));
  enregistrer();
  EXPECT_EQ(sql("SELECT DTOPE || ' ' || length(INPIE) FROM MIRVAE WHERE IDENT = '00000933'"), "2024-03-11 300");
  // free: a text of its width is taken as it is, without a lookup.
  const struct { int kind; const char* object; std::size_t width; bool free; } cases[] = {
      {1, "MIRVAE.INPIE", 255, true}, {1, "LST_MIRVAL.LIBEC", 255, true}, {1, "VLIBCP1", 255, false},
      {1, "MIRVAE.NPIEC", 20, false}, {2, "MIRVAE.SUPPLIER_INVOICE", 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    kind_ = c.kind;
    ASSERT_TRUE(creer() && (*c.object != 'L' || (client() && model::nouvelleLigne(session()))));
    const std::string kept = valeur(c.object);
    std::string text;
    for (std::size_t i = 0; i <= c.width; ++i) text += "é";
    const std::string widest = text.substr(2);  // "é" takes two bytes
    EXPECT_TRUE(!c.free || saisir(c.object, widest));
    EXPECT_FALSE(saisir(c.object, text));
    EXPECT_EQ(dernierMessage(), "texte refusé pour " + std::string(c.object) + " : " + std::to_string(c.width + 1) +
                                    " caractères, " + std::to_string(c.width) + " au plus");
    EXPECT_EQ(valeur(c.object), c.free ? widest : kept);
    model::fermer(session());
  }
}

TEST_F(DocumentTest, ANewOperationTakesTheFirstSalesJournalWhateverWasOpenedBefore) {
  operationEnregistree("00000932");
  sql("UPDATE MIRVAE SET NUMJL = 'VX' WHERE IDENT = '00000932'");
  ASSERT_TRUE(ouvrirFiche("00000932", "VMCAv"));
  ASSERT_EQ(valeur("MIRVAE.NUMJL"), "VX");
  ASSERT_TRUE(appuyer("CREATION"));
  ASSERT_EQ(mode(), "C");
  EXPECT_EQ(valeurs({"MIRVAE.NUMJL", "MIRVAE.NPIEC"}), "VT | [PIECE]");
}

// The validation dialog: 0 abandons, 2 saves, posts and starts a new piece of the same
// entry model, 3 saves, posts and prints the form (1, save and post, is every other test's).
TEST_F(DocumentTest, TheValidationDialogAbandonsOrSavesAndGoesOnAsChosen) {
  model::Imprimante::courante().vider();
  ASSERT_TRUE(facture());
  enregistrer("0");
  EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE") + nombre("SELECT count(*) FROM MIRVAL"), 0);
  EXPECT_EQ(mode(), "C");
  EXPECT_EQ(model::lignes(session()).size(), 2u);

  ecran().variable("V_CMODEL")->affecterTexte("VTPOSE");
  enregistrer("2");
  ASSERT_EQ(nombre("SELECT count(*) FROM MIRVAE"), 1);
  EXPECT_EQ(sql("SELECT TYPE || ' ' || NUMCP || ' ' || NPIEC || ' ' || INPIE || ' ' || HT || ' ' || TVA || ' ' || TTC "
                "|| ' ' || DATEC || ' ' || HEUREC || ' ' || USERM FROM MIRVAE"),
            "FC 411001 VT1 Facture client n° VT1 150 20 170 2024-03-15 10:30:00 testeur");
  EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAL WHERE length(IDENT) = 8 AND HT + TVA = TTC"), 2);
  // Posted: the header points to its ledger piece. The next piece starting from the
  // same model is the models' test's (AModelReplacesTheLinesTypedAndStartsTheNextPieceOfTheChain).
  EXPECT_EQ(nombre("SELECT count(*) FROM PIECE JOIN MIRVAE USING (NPIES)"), 1);
  EXPECT_EQ(ecran().identifiantDocument(), "");
  EXPECT_TRUE(model::Imprimante::courante().impressions().empty());

  ASSERT_TRUE(client() && ligne("708500", "100") && ligne("758000", "50"));
  enregistrer("3");
  std::string ident = sql("SELECT IDENT FROM MIRVAE WHERE NPIEC = 'VT2'");
  EXPECT_EQ(nombre("SELECT count(*) FROM PIECE JOIN MIRVAE USING (NPIES) WHERE MIRVAE.IDENT = '" + ident + "'"), 1);
  const auto& printed = model::Imprimante::courante().impressions();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].module, "MIRVAE-IMPR_FICHE1");
  EXPECT_NE(printed[0].requete.find("'" + ident + "'"), std::string::npos) << printed[0].requete;
  EXPECT_EQ(valeur("V_IMPR_FICHE"), "0");
}

TEST_F(DocumentTest, ModificationAndDeletionAreRefusedForAnOldDateOrAPieceThatCanNoLongerChange) {
  sql("INSERT INTO PIECE (NPIES, NPIEC, IMPUT) VALUES ('00000000077', 'VT7', 'O')");
  const struct {
    const char *ident, *dtope, *npies;
    bool deletion;        // else opened in modification
    const char* message;  // "": none, and the modification goes on
  } cases[] = {
      {"00000911", "2023-12-15", "", false,
       "La date d'opération est antérieure à la date de début d'exercice.@La modification est impossible !"},
      {"00000912", "2024-03-10", "00000000077", false,
       "Cette pièce est validée définitivement.@La modification est impossible !"},
      {"00000913", "2024-03-10", "", false, ""},
      {"00000914", "2024-03-10", "00000000077", true,
       "Cette pièce est validée définitivement.@La suppression est impossible !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ident);
    operationEnregistree(c.ident, "FC", c.dtope, c.npies);
    std::size_t before = messages().size();
    ASSERT_TRUE(ouvrirFiche(c.ident, c.deletion ? "VMCAv" : "VMCAm"));
    EXPECT_FALSE(c.deletion && appuyer("SUPPRESSION"));
    EXPECT_EQ(mode(), *c.message ? "V" : "M");
    EXPECT_EQ(messages().size(), before + (*c.message ? 1 : 0));
    EXPECT_EQ(*c.message ? dernierMessage() : "", c.message);
    if (*c.message) {
      EXPECT_FALSE(saisir("MIRVAE.INPIE", "Changé"));
      EXPECT_EQ(dernierMessage(), "Opération interdite en mode visualisation !");
    }
    EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE WHERE IDENT = '" + std::string(c.ident) + "'"), 1);
    model::fermer(session());
  }
}

// A form prints what the dossier holds: an operation another user removed since it was
// opened, or one not saved yet, prints no empty form.
TEST_F(DocumentTest, AFormPrintsOnlyAnOperationTheDossierHolds) {
  model::Imprimante::courante().vider();
  operationEnregistree("00000941");
  ASSERT_TRUE(ouvrirFiche("00000941", "VMCAv"));
  sql("DELETE FROM MIRVAE");
  EXPECT_FALSE(appuyer("IMPR_FICHE"));
  EXPECT_EQ(dernierMessage(), "Cette opération a été supprimée par un autre utilisateur : sa fiche n'est pas "
                              "imprimée.@Fermez-la pour revenir à la liste.");
  model::fermer(session());
  EXPECT_TRUE(facture() && !appuyer("IMPR_FICHE"));
  EXPECT_EQ(dernierMessage(), "Enregistrez l'opération avant d'imprimer sa fiche : rien n'est imprimé.");
  EXPECT_TRUE(model::Imprimante::courante().impressions().empty());
}

// Another kind's record is never shown: the document cycle's own test.
TEST_F(DocumentTest, ARecordShowsItsClientAndWhoMadeAndChangedItOrSaysTheClientIsGone) {
  operationEnregistree("00000951");
  ASSERT_TRUE(ouvrirFiche("00000951", "VMCAv"));
  EXPECT_EQ(valeur("VLIBCP1"), "Brasserie Lissandre");
  EXPECT_EQ(model::lignes(session()).size(), 2u);
  ASSERT_TRUE(appuyer("COMMANDE1"));
  EXPECT_EQ(valeur("V_INFO_FICHE"),
            "Composant : MIRVAE - N° interne : 00000951\r\n\r\n"
            "Date de création : 10/03/2024 - Heure : 09:15:00\r\n"
            "Date de modification : 12/03/2024 - Heure : 16:40:05\r\n\r\n"
            "Utilisateur : compta\r\n");
  EXPECT_NE(dernierMessage().find("Date de création : 10/03/2024 - Heure : 09:15:00\n"), std::string::npos);
  model::fermer(session());

  sql("UPDATE MIRVAE SET NUMCP = '411999' WHERE IDENT = '00000951'");
  ASSERT_TRUE(ouvrirFiche("00000951", "VMCAv"));
  EXPECT_EQ(valeur("VLIBCP1"), "Compte Client <411999> inexistant !");
}

}  // namespace

// A modification replaces the ledger piece: the old one is removed and a new one
// posted in the same user action. When anything in that action fails, the operation
// must keep both its amounts and its old piece, never be left without a piece.
class ReplacementTest : public DocumentTest {
 protected:
  // A posted client invoice (706300 takes analytics, 708500 does not), opened again
  // in modification; returns its identifier.
  std::string facturePosteeEnModification() {
    EXPECT_TRUE(creer() && client() && ligne("706300", "1500") && ligne("708500", "80") && enregistrer("1"));
    model::fermer(session());
    std::string ident = sql("SELECT IDENT FROM MIRVAE");
    npies_ = sql("SELECT NPIES FROM MIRVAE");
    EXPECT_FALSE(npies_.empty());
    EXPECT_TRUE(ouvrirFiche(ident, "VMCAm"));
    EXPECT_EQ(mode(), "M");
    return ident;
  }
  void expectUnchanged() {
    EXPECT_EQ(sql("SELECT HT || ' ' || TTC || ' ' || NPIES FROM MIRVAE"), "1580 1746 " + npies_);
    EXPECT_EQ(sql("SELECT group_concat(HT, ' ') FROM (SELECT HT FROM MIRVAL ORDER BY NUMERO)"), "1500 80");
    EXPECT_EQ(nombre("SELECT count(*) FROM PIECE WHERE NPIES = '" + npies_ + "'"), 1);
    EXPECT_EQ(sql("SELECT count(*) || ' ' || sum(MTDEB) || ' ' || sum(MTCRE) FROM MOUVE"), "5 1746 1746");
  }
  std::string npies_;
  testing_support::LibraryDouble import_{"CPPIECE-INTERFACE"};
};

TEST_F(ReplacementTest, ASaveWhoseLineCannotBeValidatedChangesNothing) {
  facturePosteeEnModification();
  // The line's account takes analytics, whose screen fails to open: the line is not
  // validated, and the save that had to validate it first does not happen.
  auto failing = [](host::Evt*) -> const host::Automate* { throw host::HostError("écran indisponible"); };
  testing_support::ModuleStandIn unreachable("MIRVAE-GEST_ANA", failing);
  ASSERT_TRUE(model::allerLigne(session(), 1) && saisir("LST_V_HT", "1600"));
  EXPECT_FALSE(appuyer("B_VALID_DOC"));
  expectUnchanged();
}

TEST_F(ReplacementTest, APieceMatchedMeanwhileIsNeitherRemovedNorPostedTwice) {
  std::string ident = facturePosteeEnModification();
  // Another user letters the client's movement while the operation is being changed.
  sql("UPDATE MOUVE SET RELET = 'AA' WHERE NUMCP = '411001'");
  ASSERT_TRUE(model::allerLigne(session(), 2) && saisir("LST_V_HT", "120") && model::validerLigne(session()));
  // The save is told why, as a user opening the invoice now would be.
  appuyer("B_VALID_DOC");
  EXPECT_EQ(dernierMessage(), "Cette pièce contient un mouvement lettré ou pointé.@La modification est impossible !");
  expectUnchanged();
  // Nor is the operation deleted.
  EXPECT_FALSE(appuyer("SUPPRESSION"));
  EXPECT_EQ(dernierMessage(), "Cette pièce contient un mouvement lettré ou pointé.@La suppression est impossible !");
  expectUnchanged();
  EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE WHERE IDENT = '" + ident + "'"), 1);
}

// When the ledger refuses the new piece, the save is undone whole and the screen keeps
// nothing the undone action wrote: the user, still in modification with the amount
// typed, saves again; the old piece is replaced and the invoice is in the books once.
TEST_F(ReplacementTest, ASaveUndoneThenMadeAgainPostsTheInvoiceOnce) {
  for (const char* failing : {"FIN_PIECE", "DEBUT_LIGNE"}) {
    SCOPED_TRACE(failing);
    facturePosteeEnModification();
    import_.fail(failing, 1, 10);
    ASSERT_TRUE(model::allerLigne(session(), 2) && saisir("LST_V_HT", "120") && model::validerLigne(session()));
    EXPECT_FALSE(appuyer("B_VALID_DOC"));
    import_.answers.clear();
    expectUnchanged();
    EXPECT_NE(erreur().find("l'ancienne pièce est conservée"), std::string::npos) << erreur();
    EXPECT_EQ(mode(), "M");
    EXPECT_EQ(valeurs({"V_TOT_TTC", "MIRVAE.NPIES", "MIRVAE.TTC"}), "1794.00 | " + npies_ + " | 1746.00");

    EXPECT_TRUE(appuyer("B_VALID_DOC"));
    EXPECT_EQ(nombre("SELECT count(*) FROM PIECE"), 1);
    EXPECT_EQ(sql("SELECT TTC FROM MIRVAE"), "1794");
    EXPECT_EQ(sql("SELECT sum(MTDEB) FROM MOUVE"), "1794");
    EXPECT_EQ(testing_support::incoherences(base()), std::vector<std::string>{});
    model::fermer(session());
    for (const char* table : {"MOUVE", "ACCOUNT_TOTALS", "ACCOUNT_DAY_TOTALS", "PIECE", "MIRVAL", "MIRVAE"})
      sql(std::string("DELETE FROM ") + table);
  }
}

// Nor is a creation whose piece the ledger refuses saved: it would stay out of the
// books. The user, still in creation with the lines typed, is told.
TEST_F(ReplacementTest, ACreationWhosePieceIsRefusedIsNotSaved) {
  sql("DELETE FROM COMPT WHERE NUMCP LIKE '4457%'");
  ASSERT_TRUE(facture());
  EXPECT_FALSE(enregistrer("1"));
  EXPECT_EQ(nombre("SELECT (SELECT count(*) FROM MIRVAE) + (SELECT count(*) FROM PIECE) + "
                   "(SELECT count(*) FROM IMPORT_INSTANCE WHERE ETAT = 'O') + (SELECT count(*) FROM PIECE_IMM)"),
            0);
  EXPECT_NE(erreur().find("La pièce n'a pas pu être comptabilisée : l'opération n'est pas enregistrée."),
            std::string::npos) << erreur();
  EXPECT_EQ(mode(), "C");
  EXPECT_EQ(model::lignes(session()).size(), 2u);
}

// Two users on one invoice: while this one has it open in modification, another
// process changes or deletes it. This user's save or deletion is then refused in
// plain words, and the books hold the other user's work, once; on a file as on a
// server's dossier.
constexpr const char* kOtherUserChanges = "press MODIFIER\nline 2\ntype LST_V_HT 120\nline validate\npress B_VALID_DOC\n";
struct Concurrent {
  const char* other;  // what the other user does, as a session script
  const char* mine;   // "save" or "delete"
  long long pieces;   // pieces in the ledger after both
  const char* ttc;    // the invoice's total after both, "" when it is gone
};

class TwoUsersTest : public ReplacementTest, public ::testing::WithParamInterface<std::tuple<Concurrent, bool>> {
 protected:
  void SetUp() override {
    serveur_ = std::get<1>(GetParam());
    ReplacementTest::SetUp();
  }
  // Plays `actions` as another user, in a session of its own on the same dossier.
  int autreUtilisateur(const std::string& actions) {
    std::istringstream script("open MIRVAE-ACCES1\nselect 1\n" + actions + "expect no error\n");
    std::ostringstream transcript;
    return app::jouer(path_, script, "autre.txt", transcript);
  }
};

TEST_P(TwoUsersTest, TheSecondUserIsToldAndNothingIsDoubledOrLost) {
  const Concurrent& c = std::get<0>(GetParam());
  facturePosteeEnModification();
  ASSERT_EQ(autreUtilisateur(c.other), 0);

  if (std::string(c.mine) == "save") {
    ASSERT_TRUE(model::allerLigne(session(), 2) && saisir("LST_V_HT", "90") && model::validerLigne(session()));
    EXPECT_FALSE(appuyer("B_VALID_DOC"));
  } else {
    EXPECT_FALSE(appuyer("SUPPRESSION"));
  }

  EXPECT_NE(erreur().find("modifiée ou supprimée par un autre utilisateur"), std::string::npos) << erreur();
  EXPECT_EQ(nombre("SELECT count(*) FROM PIECE"), c.pieces);
  EXPECT_EQ(sql("SELECT TTC FROM MIRVAE"), c.ttc);
  EXPECT_EQ(testing_support::incoherences(base()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Deux, TwoUsersTest,
    ::testing::Combine(::testing::Values(
        Concurrent{kOtherUserChanges, "save", 1, "1794"}, Concurrent{kOtherUserChanges, "delete", 1, "1794"},
        Concurrent{"press MODIFIER\npress SUPPRESSION\n", "save", 0, ""},
        Concurrent{"press MODIFIER\npress SUPPRESSION\n", "delete", 0, ""}),
                       ::testing::Bool()),
    [](const auto& info) {
      const Concurrent& c = std::get<0>(info.param);
      return std::string(std::strstr(c.other, "SUPPRESSION") ? "deleted" : "changed") + "_then_" + c.mine +
             (std::get<1>(info.param) ? "_postgresql" : "_sqlite");
    });
