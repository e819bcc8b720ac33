#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "tests/posting/posting_fixture.h"

namespace {

using testing_support::OperationEssai;
using Strings = std::vector<std::string>;

class CreerPieceTest : public testing_support::PostingTest {};

TEST_F(CreerPieceTest, ClientInvoicePostsRowsAndCallsInOrder) {
  // The component's own end of the import would hide whether the process clears out
  // the transfer rows after itself: that end is put off until the user action ends.
  long long dueDateRowsAtFinPiece = -1;
  std::map<std::string, long long> left;
  import_.answers["FIN_PIECE"] = [&](host::Automate& real, host::Evt* e) {
    dueDateRowsAtFinPiece = compte("SELECT count(*) FROM ECHEA_IMM");
    real.executer("FIN_PIECE", e);
    return real.erreurMethode();
  };
  import_.answers["FIN_IMPORT"] = [](host::Automate&, host::Evt*) { return 0; };
  import_.atEndOfUnit = [&](host::Automate& real) {
    for (const char* table : {"PIECE_IMM", "MOUVE_IMM", "ECHEA_IMM", "VTSEC_IMM"})
      left[table] = compte(std::string("SELECT count(*) FROM ") + table);
    real.executer("FIN_IMPORT", nullptr);
  };
  ecrire({.lignes = {{"706000", "100", "20", "V20", {{"ATELIER", "0", "60"}, {"CHANTIER", "0", "40"}}},
                     {"707000", "50", "10", "V20"}}});
  base().exec("UPDATE MIRVAL SET CPOST = 'POSTE' || substr(IDENT, -1), CCRIT = 'CLE' || substr(IDENT, -1)");
  poster();

  EXPECT_EQ(import_.calls, (Strings{"DEBUT_IMPORT", "DEBUT_PIECE", "DEBUT_LIGNE", "ANALYTIQUE", "ANALYTIQUE",
                                    "FIN_LIGNE", "DEBUT_LIGNE", "FIN_LIGNE", "DEBUT_LIGNE", "FIN_LIGNE", "DEBUT_LIGNE",
                                    "FIN_LIGNE", "DEBUT_LIGNE", "ECHEANCE", "FIN_LIGNE", "FIN_PIECE", "FIN_IMPORT"}));
  std::string piece = npies();
  ASSERT_EQ(piece.size(), 11u);
  EXPECT_EQ(mouvements(piece),
            (Strings{"706000 C 100.00", "445800 C 20.00", "707000 C 50.00", "445711 C 10.00", "411001 D 180.00"}));
  // Only the excluding-tax movement carries the line's VAT, budget and analytic codes.
  EXPECT_EQ(sql("SELECT group_concat(NUMCP || ':' || COTVA || ':' || CPOST || ':' || CCRIT, ' ') FROM "
                "(SELECT * FROM MOUVE ORDER BY NLIGS)"),
            "706000:V20:POSTE1:CLE1 445800::: 707000:V20:POSTE2:CLE2 445711::: 411001:::");
  EXPECT_EQ(sql("SELECT NPIEC || ' ' || NUMJL || ' ' || DTOPE || ' ' || CORIG FROM PIECE WHERE NPIES = '" + piece + "'"),
            "VT0042 VT 2024-03-15 *COMPTA*");
  EXPECT_EQ(compte("SELECT count(*) FROM MOUVE WHERE LIBEC <> 'Facture client n° VT0042'"), 0);
  // Each line keeps the identifier of its excluding-tax movement; the analytic rows
  // hang on the first one, the due date on the client's.
  EXPECT_EQ(compte("SELECT count(*) FROM MIRVAL JOIN MOUVE ON MOUVE.UNIQ = MIRVAL.MOUVE_UNIQ "
                   "WHERE MOUVE.NUMCP = MIRVAL.NUMCP"),
            2);
  EXPECT_EQ(sql("SELECT group_concat(CSECT || ' ' || MTACR, ', ') FROM VTSEC JOIN MOUVE ON MOUVE.UNIQ = VTSEC.MOUVE_UNIQ "
                "WHERE MOUVE.NUMCP = '706000'"),
            "ATELIER 60, CHANTIER 40");
  EXPECT_EQ(sql("SELECT MOUVE.NUMCP || ' ' || DTECH || ' ' || MTECH || ' ' || CTYPR || ' ' || NJLTR || ' ' || CTYEC "
                "|| ' ' || BPECH FROM ECHEA JOIN MOUVE ON MOUVE.UNIQ = ECHEA.UNIQ"),
            "411001 2024-04-14 180 30FM BQ1 FACT VIR");
  EXPECT_EQ(sql("SELECT INDX2 FROM MOUVE WHERE NUMCP = '411001'"), "411001|2024-03-15");
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(dueDateRowsAtFinPiece, 0) << "the due date goes once its movement is closed";
  // What the process leaves (the analytic rows) must still show.
  EXPECT_EQ(left, (std::map<std::string, long long>{{"ECHEA_IMM", 0}, {"MOUVE_IMM", 0}, {"PIECE_IMM", 0},
                                                    {"VTSEC_IMM", 2}}));
}

// One hand-computed operation per kind (an expense note posts as a supplier invoice), each
// with a line the other way round: the sides, the VAT accounts, the counterpart and the due date.
TEST_F(CreerPieceTest, EachKindPostsItsSidesAccountsAndDueDate) {
  const struct {
    const char* name;
    OperationEssai operation;
    Strings movements;
    const char* dueDate;  // "ACCOUNT AMOUNT" of the due date, "" when the kind has none
  } cases[] = {
      {"client invoice",
       {.lignes = {{"706000", "100", "20", "V20"}, {"707100", "-50", "-10", "V20"}}},
       {"706000 C 100.00", "445800 C 20.00", "707100 D 50.00", "445800 D 10.00", "411001 D 60.00"},
       "411001 60"},
      {"HT zero: no movement, even with VAT",
       {.lignes = {{"706000", "0", "20", "V20"}, {"707000", "100", "20", "V20"}}, .ttc = "120"},
       {"707000 C 100.00", "445711 C 20.00", "411001 D 120.00"},
       "411001 120"},
      {"no VAT: the excluding-tax movement only", {.lignes = {{"706000", "100"}}}, {"706000 C 100.00", "411001 D 100.00"},
       "411001 100"},
      {"no lines: the client movement and its due date", {.lignes = {}}, {"411001 D 0.00"}, "411001 0"},
      {"supplier invoice: deductible VAT, even of a sales code",
       {.type = "FF", .lignes = {{"601000", "100", "20", "A20"}, {"602200", "-50", "-10", "V20"}}, .numcp = "401001",
        .numjl = "AC"},
       {"601000 D 100.00", "445660 D 20.00", "602200 C 50.00", "445660 C 10.00", "401001 C 60.00"},
       "401001 60"},
      {"supplier credit note",
       {.type = "FF", .lignes = {{"601000", "-100", "-20", "A20"}}, .numcp = "401001", .numjl = "AC"},
       {"601000 C 100.00", "445660 C 20.00", "401001 D 120.00"},
       "401001 120"},
      {"bank receipt: sales VAT owed on debits unless said",
       {.type = "BQ", .lignes = {{"706000", "100", "20", "V20"}, {"707100", "-50", "-10", "V20"}}, .numcp = "512100",
        .numjl = "BQ1", .typeDr = "R"},
       {"706000 C 100.00", "445800 C 20.00", "707100 D 50.00", "445711 D 10.00", "512100 D 60.00"},
       ""},
      {"bank payment: deductible VAT",
       {.type = "BQ", .lignes = {{"601000", "100", "20", "V20"}, {"602200", "-50", "-10", "A20"}}, .numcp = "512100",
        .numjl = "BQ1", .typeDr = "D"},
       {"601000 D 100.00", "445660 D 20.00", "602200 C 50.00", "445660 C 10.00", "512100 C 60.00"},
       ""},
      {"cash payment",
       {.type = "CA", .lignes = {{"606400", "30", "6", "A20"}}, .numcp = "530000", .numjl = "CA", .typeDr = "D"},
       {"606400 D 30.00", "445660 D 6.00", "530000 C 36.00"},
       ""},
      // Each line on its own side; a VAT account takes the VAT amount, and no analytic
      // row; a line of only a TTC makes a movement of zero; a line of no amount none.
      {"miscellaneous operation",
       {.type = "OD",
        .lignes = {{.numcp = "606100", .ht = "100", .tva = "20", .cotva = "A20", .sensDc = "D"},
                   {.numcp = "445711", .ht = "0", .tva = "30", .ventilation = {{"ATELIER", "0", "30"}}, .sensDc = "C"},
                   {.numcp = "658000", .ht = "0", .sensDc = "D", .ttc = "5"},
                   {.numcp = "758000", .ht = "0", .sensDc = "C"},
                   {.numcp = "512100", .ht = "90", .sensDc = "C"}},
        .numcp = "",
        .numjl = "OD"},
       {"606100 D 100.00", "445660 D 20.00", "445711 C 30.00", "658000 D 0.00", "512100 C 90.00"},
       ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OperationEssai op = c.operation;
    op.ident = "OP00000" + std::to_string(++n);
    ecrire(op);
    poster(op.ident, op.type);
    std::string piece = npies(op.ident);
    EXPECT_EQ(mouvements(piece), c.movements);
    // The due date hangs on the tiers movement of its own piece.
    EXPECT_EQ(sql("SELECT MOUVE.NUMCP || ' ' || MTECH FROM ECHEA JOIN MOUVE ON MOUVE.UNIQ = ECHEA.UNIQ "
                  "AND MOUVE.UNIQ = ECHEA.INDX1 WHERE ECHEA.NPIES = '" + piece + "'"),
              c.dueDate);
  }
  EXPECT_EQ(compte("SELECT count(*) FROM VTSEC"), 0);
  EXPECT_TRUE(messages().empty());
}

// A line in dollars spreads its movement in euros: its sections are valued alike, the
// first taking what rounding leaves (1000 USD at 1.17 is 854.70 EUR; 0.50 and 854.21 alone).
TEST_F(CreerPieceTest, TheSectionsOfALineInAnotherCurrencySpreadItsMovementInTheKeepingOne) {
  ecrire({.lignes = {{"706000", "1000", "0", "", {{"ATELIER", "0", "0.58"}, {"CHANTIER", "0", "999.42"}}}},
          .monnaie = "USD",
          .cours = "1.17"});
  poster();
  EXPECT_EQ(sql("SELECT m.MTCRE || ': ' || group_concat(v.CSECT || ' ' || v.MTACR, ', ') FROM VTSEC v "
                "JOIN MOUVE m ON m.UNIQ = v.MOUVE_UNIQ"),
            "854.7: ATELIER 0.49, CHANTIER 854.21");
}

// A rate out of all measure would post 1000 dollars at nothing: the piece is refused.
TEST_F(CreerPieceTest, APieceWorthNothingInTheKeepingCurrencyIsRefused) {
  ecrire({.lignes = {{"706000", "1000"}}, .monnaie = "USD", .cours = "99999999"});
  poster();
  EXPECT_EQ(compte("SELECT count(*) FROM MOUVE"), 0);
  EXPECT_NE(dernierMessage().find("ses montants en USD valent 0 en EUR au cours 99999999"), std::string::npos)
      << dernierMessage();
}

TEST_F(CreerPieceTest, VatAccountFollowsTheRuleOfEachKind) {
  // PARAM.PMTVA; the line account (706000 owes its VAT on receipts, 707000 on debits,
  // 707100 says nothing); the code's type (V20 sales, A20 purchases); the account taken
  // in CDTVA (V20: CITVA 445711, CETVA 445800, DETVA 445660).
  const struct {
    const char *type, *typeDr, *pmtva, *account, *cotva, *vatAccount;
  } cases[] = {
      // Without PARAM.PMTVA a client invoice follows its line account: in the table above.
      {"FC", "", "D", "706000", "V20", "445711"}, {"FC", "", "E", "707000", "V20", "445800"},
      {"FF", "", "E", "707000", "V20", "445660"}, {"NDF", "", "D", "706000", "V20", "445660"},
      {"BQ", "D", "E", "706000", "V20", "445660"}, {"BQ", "R", "E", "707000", "V20", "445800"},
      {"CA", "R", "", "707100", "V20", "445711"}, {"OD", "", "E", "706000", "A20", "445660"},
      {"OD", "", "E", "707000", "V20", "445800"}, {"OD", "", "D", "706000", "V20", "445711"},
      {"OD", "", "", "706000", "V20", "445800"},  {"OD", "", "", "707100", "V20", "445711"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + c.typeDr + " " + c.pmtva + " " + c.account + " " + c.cotva);
    base().exec(std::string("UPDATE PARAM SET PMTVA = '") + c.pmtva + "'");
    std::string type = c.type, ident = "OP0000" + std::to_string(10 + ++n);
    OperationEssai op{.ident = ident,
                      .type = type,
                      .lignes = {{.numcp = c.account, .ht = "100", .tva = "20", .cotva = c.cotva, .sensDc = "C"}},
                      .typeDr = c.typeDr};
    if (type == "OD") op.lignes.push_back({.numcp = "512100", .ht = "120", .sensDc = "D"});
    ecrire(op);
    poster(ident, type);
    Strings posted = mouvements(npies(ident));
    ASSERT_GE(posted.size(), 2u);
    EXPECT_EQ(posted[1].substr(0, 6), c.vatAccount);
  }
}

// A call the ledger fails: a line's movement or analytic row ends the lines, and the
// counterpart still goes; the due date ends the piece; a ledger out of reach stops
// at once. The ledger's texts are asked for and shown for a refusal (code 10) only.
// The operation points to its new piece as soon as the ledger gave its number.
TEST_F(CreerPieceTest, AFailedCallEndsWhatItBelongsTo) {
  const struct {
    const char* procedure;
    int code;
    Strings tail;  // the calls from the failed one on
    Strings shown;
    bool renumbered, posted;
  } cases[] = {
      {"DEBUT_IMPORT", 1, {"DEBUT_IMPORT"}, {"La connexion à la comptabilité est impossible !"}, false, false},
      {"DEBUT_PIECE", 3, {"DEBUT_PIECE"}, {}, false, false},
      // The first line's excluding-tax movement: what was sent no longer balances.
      {"DEBUT_LIGNE", 7,
       {"DEBUT_LIGNE", "DEBUT_LIGNE", "ECHEANCE", "FIN_LIGNE", "FIN_PIECE", "POSDEBUT_ERREUR", "ERREUR_SUIVANTE",
        "ERREUR_SUIVANTE"},
       {"Erreur lors validation de la pièce :@La pièce n'est pas équilibrée : débit 240.00, crédit 0.00."},
       true, false},
      {"ANALYTIQUE", 7,
       {"ANALYTIQUE", "FIN_LIGNE", "DEBUT_LIGNE", "FIN_LIGNE", "DEBUT_LIGNE", "FIN_LIGNE", "DEBUT_LIGNE", "FIN_LIGNE",
        "DEBUT_LIGNE", "ECHEANCE", "FIN_LIGNE", "FIN_PIECE", "FIN_IMPORT"},
       {}, true, true},
      {"ECHEANCE", 7, {"ECHEANCE"}, {}, true, false},
      {"FIN_PIECE", 3, {"FIN_PIECE"}, {}, true, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.procedure);
    std::string ident = "OP00001" + std::to_string(++n);
    ecrire({.ident = ident,
            .lignes = {{"706000", "100", "20", "V20", {{"ATELIER", "0", "60"}, {"CHANTIER", "0", "40"}}},
                       {"707000", "100", "20", "V20"}},
            .npies = "00000000999"});
    import_.calls.clear();
    session().transcript().vider();
    import_.fail(c.procedure, 1, c.code);
    poster(ident);
    import_.answers.clear();
    EXPECT_EQ(Strings(std::find(import_.calls.begin(), import_.calls.end(), c.procedure), import_.calls.end()), c.tail);
    EXPECT_EQ(messages(), c.shown);
    EXPECT_EQ(npies(ident) != "00000000999", c.renumbered);
    EXPECT_EQ(compte("SELECT count(*) FROM PIECE WHERE NPIES = '" + npies(ident) + "'"), c.posted ? 1 : 0);
  }
}

TEST_F(CreerPieceTest, ErrorTextsOfARefusalShownOneBoxEachInTheLedgersOrder) {
  // An account closed while the operation was entered takes no movement either.
  base().exec("UPDATE COMPT SET CCTRA = 'O' WHERE NUMCP = '707000'");
  ecrire({.lignes = {{"709999", "100"}, {"707000", "50"}}, .numjl = "ZZ"});
  poster();
  EXPECT_EQ(messages(),
            (Strings{"Erreur lors validation de la pièce :@Le journal « ZZ » n'existe pas.",
                     "Erreur lors validation de la pièce :@Mouvement 1 : le compte « 709999 » n'existe pas.",
                     "Erreur lors validation de la pièce :@Mouvement 2 : le compte « 707000 » est fermé à la saisie."}));
}

TEST_F(CreerPieceTest, MissingHeaderOrParametersOrAnotherKindPostNothing) {
  poster("INCONNU");
  EXPECT_TRUE(import_.calls.empty());
  // A supplier invoice handed to the client-invoice posting would post reversed.
  ecrire({.ident = "OP000009", .type = "FF", .lignes = {{"601000", "100"}}, .numcp = "401001", .numjl = "AC"});
  poster("OP000009");
  EXPECT_TRUE(import_.calls.empty());
  EXPECT_EQ(npies("OP000009"), "");
  EXPECT_EQ(dernierMessage(),
            "L'opération OP000009 est de type « FF » : elle ne peut être comptabilisée comme une opération de type "
            "« FC ».");
  ecrire({.lignes = {{"706000", "100"}}});
  base().exec("DELETE FROM PARAM");
  poster();
  EXPECT_TRUE(import_.calls.empty());
  EXPECT_EQ(npies(), "");
}

}  // namespace
