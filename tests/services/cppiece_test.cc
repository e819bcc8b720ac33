#include "services/cppiece.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/posting/posting_fixture.h"

namespace {

using namespace host;
using Strings = std::vector<std::string>;

class CppieceTest : public testing_support::PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    pilote_ = std::make_unique<testing_support::Processus>(nullptr);
  }
  void TearDown() override {
    pilote_.reset();
    PostingTest::TearDown();
  }

  int appeler(const char* procedure, Evt& evt) {
    pilote_->appelerProcedure("*", "CPPIECE", "INTERFACE", procedure, &evt, -1);
    return pilote_->erreurMethode();
  }
  int appeler(const char* procedure) {
    EvtParamVal vide(new InfoCode(0, 0, 0, 0, 0, 0));
    return appeler(procedure, vide);
  }
  int appeler(const char* procedure, Donnee& parametre) {
    EvtParamRef evt(1, &parametre);
    return appeler(procedure, evt);
  }
  void ligne(const char* table, const std::string& columns, const Strings& values) {
    std::string marks = "?";
    for (std::size_t i = 0; i < values.size(); ++i) marks += ", ?";
    Statement s = base().prepare(std::string("INSERT INTO ") + table + " (NINST, " + columns + ") VALUES (" + marks + ")");
    s.bind(1, ninst_.chaine());
    for (std::size_t i = 0; i < values.size(); ++i) s.bind(static_cast<int>(i) + 2, values[i]);
    s.step();
  }
  void entete(const std::string& label = "Facture") {
    ligne("PIECE_IMM", "NUMJL, DTOPE, NPIEC, INPIE, MONNAIE_IDENT, COURS, CORIG",
          {"VT", "2024-03-15", "VT0042", label, "EUR", "1", "*COMPTA*"});
  }
  void mouvement(const std::string& numcp, const std::string& debit, const std::string& credit,
                 const std::string& label = "Facture") {
    ligne("MOUVE_IMM", "NUMCP, LIBEC, MTDEB, MTCRE", {numcp, label, debit, credit});
  }
  // Sends one movement whole, with a due date of `due` unless it is empty.
  void envoyer(const std::string& numcp, const std::string& debit, const std::string& credit,
               const std::string& label = "Facture", const std::string& due = "") {
    mouvement(numcp, debit, credit, label);
    EXPECT_EQ(appeler("DEBUT_LIGNE"), 0);
    if (!due.empty()) {
      ligne("ECHEA_IMM", "DTECH, MTECH", {"2024-04-14", due});
      EXPECT_EQ(appeler("ECHEANCE"), 0);
    }
    EXPECT_EQ(appeler("FIN_LIGNE"), 0);
  }
  // Opens an import and a piece of header `label` in it.
  void ouvrirPiece(const std::string& label = "Facture") {
    ASSERT_EQ(appeler("DEBUT_IMPORT", ninst_), 0);
    entete(label);
    ASSERT_EQ(appeler("DEBUT_PIECE", npies_), 0);
  }
  int finPiece(const char* flag = "O") {
    Chaine valider(flag);
    return appeler("FIN_PIECE", valider);
  }
  // The error texts of code `code`, as "ERREUR_SUIVANTE" hands them out.
  Strings textes(int code) {
    EXPECT_EQ(appeler("POSDEBUT_ERREUR", ninst_), 0);
    Strings out;
    Entier erreur(code);
    Chaine texte("*");
    while (!texte.estVide()) {
      EvtParamRef evt(3, &erreur, &texte, &ninst_);
      EXPECT_EQ(appeler("ERREUR_SUIVANTE", evt), 0);
      if (!texte.estVide()) out.push_back(texte.chaine());
    }
    return out;
  }

  // Talks to the import component the way a posting process does, row by row.
  std::unique_ptr<testing_support::Processus> pilote_;
  Chaine ninst_;
  Chaine npies_;
};

// A refused piece leaves nothing and hands out its texts one by one, from the first
// again whenever asked; a label for the books is refused unless clean UTF-8, and due
// dates that do not settle their movement exactly.
TEST_F(CppieceTest, RefusedPieceLeavesNothingAndHandsOutItsTextsOneByOne) {
  const struct {
    const char* label;                               // the piece's
    std::vector<std::array<const char*, 5>> sent;  // account, label, debit, credit, due date
    Strings texts;
  } cases[] = {
      {"Facture",
       {{"706000", "Facture", "0", "100.10", ""},
        {"709999", "Facture", "0", "20", ""},
        {"411001", "Facture", "120", "0", "120"}},
       {"Mouvement 2 : le compte « 709999 » n'existe pas.",
        "La pièce n'est pas équilibrée : débit 120.00, crédit 120.10."}},
      {"Facture\r\nX", {{"706000", "Caf\xE9", "0", "100", ""}, {"411001", "Facture", "100", "0", ""}},
       {"Le libellé de la pièce est refusé : caractère de contrôle U+000D en position 8.",
        "Mouvement 1 : le libellé est refusé : octet 0xE9 hors UTF-8 en position 4."}},
      {"Échéances", {{"706000", "Facture", "0", "100", ""}, {"411001", "Facture", "100", "0", "99.99"}},
       {"Mouvement 2 : ses échéances (99.99) ne totalisent pas le mouvement (100.00)."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    session().action([&] {
      ouvrirPiece(c.label);
      for (const auto& [numcp, libec, debit, credit, due] : c.sent) envoyer(numcp, debit, credit, libec, due);
      EXPECT_EQ(finPiece(), services::kPieceRefused);
      EXPECT_EQ(textes(services::kPieceRefused), c.texts);
      EXPECT_EQ(textes(services::kPieceRefused), c.texts) << "POSDEBUT_ERREUR starts again from the first";
      EXPECT_TRUE(textes(services::kPieceState).empty());
      EXPECT_EQ(appeler("FIN_IMPORT"), 0);
    });
    EXPECT_EQ(compte("SELECT count(*) FROM PIECE") + compte("SELECT count(*) FROM MOUVE"), 0);
    EXPECT_EQ(sql("SELECT ETAT FROM IMPORT_INSTANCE WHERE NINST = '" + ninst_.chaine() + "'"), "F");
    EXPECT_EQ(compte("SELECT count(*) FROM MOUVE_IMM"), 0);
  }
}

// A piece not closed whole, and procedures called out of turn, each refused with its
// code, leave nothing in the ledger.
TEST_F(CppieceTest, APieceNotClosedWholeOrProceduresCalledOutOfTurnLeaveNothing) {
  session().action([&] {
    ouvrirPiece();
    envoyer("706000", "0", "100");
    mouvement("411001", "100", "0");
    EXPECT_EQ(appeler("DEBUT_LIGNE"), 0);
    EXPECT_EQ(finPiece(), services::kMovementState) << "its last movement is still open";

    entete();
    ASSERT_EQ(appeler("DEBUT_PIECE", npies_), 0);
    envoyer("706000", "0", "100");
    envoyer("411001", "100", "0");
    EXPECT_EQ(appeler("FIN_IMPORT"), services::kPieceState) << "closed before its FIN_PIECE";
  });
  session().action([&] {
    EXPECT_EQ(appeler("DEBUT_PIECE", npies_), services::kNoInstance);
    ASSERT_EQ(appeler("DEBUT_IMPORT", ninst_), 0);
    EXPECT_EQ(appeler("DEBUT_PIECE", npies_), services::kMissingRow) << "no header written";
    EXPECT_EQ(appeler("DEBUT_LIGNE"), services::kPieceState);
    entete();
    ASSERT_EQ(appeler("DEBUT_PIECE", npies_), 0);
    EXPECT_EQ(appeler("ANALYTIQUE"), services::kMovementState);
    envoyer("706000", "0", "100");
    EXPECT_EQ(appeler("DEBUT_LIGNE"), services::kMissingRow) << "the same row is never read twice";
    EXPECT_EQ(finPiece("X"), services::kBadParameter);
    EXPECT_EQ(finPiece("N"), 0);
    Chaine inconnue("99999999");
    EXPECT_EQ(appeler("POSDEBUT_ERREUR", inconnue), services::kUnknownInstance);
    EXPECT_EQ(appeler("FIN_IMPORT"), 0);
  });
  EXPECT_EQ(compte("SELECT count(*) FROM PIECE") + compte("SELECT count(*) FROM MOUVE"), 0);
}

// An unknown journal and account: the posting's test of the ledger's texts.
TEST_F(CppieceTest, LedgerRefusesWhatItCannotAccept) {
  const std::string entete = "Erreur lors validation de la pièce :@";
  struct Case {
    const char* name;
    const char* setup;  // SQL run on the dossier first
    testing_support::OperationEssai operation;
    const char* text;
  } cases[] = {
      {"no date", "", {.lignes = {{"706000", "100"}}, .dtope = ""}, "La date de la pièce est absente."},
      {"before the exercise", "", {.lignes = {{"706000", "100"}}, .dtope = "2023-12-31"},
       "La date du 31/12/2023 précède le début de l'exercice (01/01/2024)."},
      {"after the closing date", "UPDATE PARAM SET PDTCL = '2024-06-30'", {.lignes = {{"706000", "100"}}, .dtope = "2024-07-01"},
       "La date du 01/07/2024 dépasse la date de clôture de la saisie (30/06/2024)."},
      {"month closed by the journal", "UPDATE JONAL SET CLOAM = '202403' WHERE NUMJL = 'VT'",
       {.lignes = {{"706000", "100"}}}, "La période 03/2024 est clôturée pour le journal « VT »."},
      {"currency unknown to the dossier", "", {.lignes = {{"706000", "100"}}, .monnaie = "XXX"},
       "La pièce en XXX ne peut être valorisée en EUR : "},
      {"unbalanced", "", {.lignes = {{"706000", "100"}}, .ttc = "100.01"},
       "La pièce n'est pas équilibrée : débit 100.01, crédit 100.00."},
      {"analytic rows short of their movement", "",
       {.lignes = {{.numcp = "706000", .ht = "100", .ventilation = {{"ATELIER", "0", "60"}, {"CHANTIER", "0", "39.99"}}}}},
       "Mouvement 1 : la ventilation analytique (débit 0.00, crédit 99.99) ne totalise pas le mouvement (débit 0.00, "
       "crédit 100.00)."},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.setup) base().exec(c.setup);
    session().transcript().vider();
    testing_support::OperationEssai op = c.operation;
    op.ident = "OP00000" + std::to_string(++n);
    ecrire(op);
    poster(op.ident);
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].substr(0, entete.size() + std::string(c.text).size()), entete + c.text);
    EXPECT_EQ(compte("SELECT count(*) FROM PIECE") + compte("SELECT count(*) FROM MOUVE"), 0);
    base().exec("UPDATE PARAM SET PDTCL = '2024-12-31'; UPDATE JONAL SET CLOAM = ''");
  }
}

// A piece in another currency is valued at its rate; the cents rounding loses go to the
// first of the largest movements of the side that falls short, and a due date always
// follows its movement there, to the cent.
TEST_F(CppieceTest, ForeignPieceIsValuedAtItsRateAndBalancesInBothCurrencies) {
  const struct {
    const char* name;
    testing_support::OperationEssai operation;
    Strings movements;
    const char* dueDate;  // in the keeping currency, then in the piece's
  } cases[] = {
      {"a third of a dollar each is 0.33 EUR: the first credit takes the cent",
       {.lignes = {{"706000", "1"}, {"706100", "1"}, {"706300", "1"}}, .monnaie = "USD", .cours = "3"},
       {"706000 C 0.34", "706100 C 0.33", "706300 C 0.33", "411001 D 1.00"}, "1 3"},
      {"117.38 each but 234.75 together: the client takes the cent",
       {.lignes = {{"706000", "100.04"}, {"706100", "100.04"}}, .monnaie = "USD", .cours = "0.8523"},
       {"706000 C 117.38", "706100 C 117.38", "411001 D 234.76"}, "234.76 200.08"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::OperationEssai op = c.operation;
    op.ident = "OP00000" + std::to_string(++n);
    ecrire(op);
    poster(op.ident, op.type);
    std::string piece = npies(op.ident);
    EXPECT_EQ(mouvements(piece), c.movements);
    EXPECT_EQ(sql("SELECT MTECH || ' ' || MTECHS FROM ECHEA WHERE NPIES = '" + piece + "'"), c.dueDate);
    EXPECT_TRUE(messages().empty());
  }
  EXPECT_EQ(sql("SELECT group_concat(MTCRES, ' ') FROM MOUVE WHERE NPIES = '" + npies() + "' AND NUMCP LIKE '7%'"),
            "1 1 1");
}

TEST_F(CppieceTest, NumbersAreNeverHandedOutTwice) {
  ecrire({.lignes = {{"706000", "100"}}, .ttc = "1"});
  poster();  // refused: its numbers are spent all the same
  std::string refused = npies();
  ecrire({.ident = "OP000002", .lignes = {{"706000", "100"}}});
  poster("OP000002");
  std::string first = npies("OP000002");
  EXPECT_GT(first, refused);
  // A counter set back never goes below what the ledger already holds.
  base().exec("UPDATE NDOC SET DERNIER = 0");
  ecrire({.ident = "OP000003", .lignes = {{"706000", "100"}}});
  poster("OP000003");
  EXPECT_GT(npies("OP000003"), first);
  EXPECT_EQ(compte("SELECT count(DISTINCT UNIQ) FROM MOUVE"), 4);
  EXPECT_EQ(compte("SELECT count(DISTINCT NUSYS) FROM ECHEA"), 2);
}

// Numbering a piece finds the largest number already in the ledger through the keys,
// not by reading every piece and instance: posting stays as fast in a dossier of
// years as in a new one. Numbers of another shape are no obstacle.
TEST_F(CppieceTest, NumberingFindsTheLargestNumberThroughTheKeys) {
  base().exec(R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
    INSERT INTO PIECE (NPIES) SELECT printf('%011d', i) FROM n;
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
    INSERT INTO IMPORT_INSTANCE (NINST, ETAT) SELECT printf('%08d', i), 'F' FROM n;
    INSERT INTO PIECE (NPIES) VALUES ('P99'), ('9'), ('0000000300x');)");
  // Work of the numbering statements, in virtual machine steps.
  const long long steps = testing_support::sqliteSteps(base(), "NDOC", [&] {
    ecrire({.lignes = {{"706000", "100"}}});
    poster();
  });
  EXPECT_EQ(npies(), "00000002001");
  EXPECT_EQ(sql("SELECT NINST FROM PIECE WHERE NPIES = '00000002001'"), "00002001");
  EXPECT_LT(steps, 1000);
}

}  // namespace
