// Checks of a client invoice before it is saved: the header's, in their order, and
// the dates a creation proposes and accepts.
#include <functional>

#include <gtest/gtest.h>

#include "tests/entry/gestion1_fixture.h"

namespace {

using testing_support::Gestion1Test;

class ControlesTest : public Gestion1Test {};

TEST_F(ControlesTest, HeaderChecksRunInOrderAndOnlyTheFirstFailureIsShown) {
  // Each fault is made together with every fault checked after it: only its own
  // message may show, with the focus on its control.
  struct Faute {
    const char *message, *focus;
    std::function<void()> faire;
  };
  const std::vector<Faute> fautes = {
      {"La saisie d'une date d'opération est obligatoire !", "DTOPE", [&] { ASSERT_TRUE(saisir("MIRVAE.DTOPE", "")); }},
      // Another user moves the entry period, or closes the client, once they were typed.
      {"La date d'opération du 15/03/2024 précède le début de l'exercice (16/03/2024) : saisissez une date de "
       "l'exercice.", "DTOPE", [&] { sql("UPDATE PARAM SET PDDEX = '2024-03-16'"); }},
      {"La date d'opération du 15/03/2024 dépasse la date de clôture de la saisie (14/03/2024) : saisissez une date "
       "antérieure.", "DTOPE", [&] { sql("UPDATE PARAM SET PDTCL = '2024-03-14'"); }},
      {"La saisie d'une date d'échéance est obligatoire !", "DTECH", [&] { ASSERT_TRUE(saisir("MIRVAE.DTECH", "")); }},
      {"Le journal <ZZ> n'existe pas ou n'est pas de la nature attendue !", "NUMJL",
       [&] { ASSERT_TRUE(saisir("MIRVAE.NUMJL", "ZZ")); }},
      {"Le journal <AC> n'existe pas ou n'est pas de la nature attendue !", "NUMJL",
       [&] { ASSERT_TRUE(saisir("MIRVAE.NUMJL", "AC")); }},
      {"Le journal <VT> est clos pour cette date !", "DTOPE",
       [&] { sql("UPDATE JONAL SET CLOAM = '202403' WHERE NUMJL = 'VT'"); }},
      {"La saisie d'un numéro de pièce est obligatoire !", "NPIEC",
       [&] {
         user_.ajouterOui(true);
         ASSERT_TRUE(saisir("MIRVAE.NPIEC", "  "));
       }},
      // The journal numbered by hand since: no number drawn stands for one.
      {"La saisie d'un numéro de pièce est obligatoire !", "NPIEC",
       [&] { sql("UPDATE JONAL SET NUMEROPI = '' WHERE NUMJL = 'VT'"); }},
      {"La saisie d'un client est obligatoire !", "VLIBCP1", [&] { ASSERT_TRUE(saisir("VLIBCP1", "")); }},
      {"Le compte 411001 est fermé à la saisie.", "VLIBCP1",
       [&] { sql("UPDATE COMPT SET CCTRA = 'O' WHERE NUMCP = '411001'"); }},
      {"La saisie d'un libellé de pièce est obligatoire !", "INPIE", [&] { ASSERT_TRUE(saisir("MIRVAE.INPIE", " ")); }},
      {"Aucune ligne n'a été saisie.@La validation est impossible !", "", [] {}},
  };
  const std::string mended = "UPDATE PARAM SET PDDEX = '" + sql("SELECT PDDEX FROM PARAM") + "', PDTCL = '" +
                             sql("SELECT PDTCL FROM PARAM") + "'; UPDATE JONAL SET CLOAM = '', NUMEROPI = 'A' "
                             "WHERE NUMJL = 'VT'; UPDATE COMPT SET CCTRA = '' WHERE NUMCP = '411001'";
  for (std::size_t i = 0; i < fautes.size(); ++i) {
    SCOPED_TRACE(fautes[i].message);
    base().exec(mended);
    ASSERT_TRUE(creer() && client());
    for (std::size_t j = fautes.size(); j-- > i;) fautes[j].faire();
    enregistrer("1");
    EXPECT_EQ(dernierMessage(), fautes[i].message);
    EXPECT_EQ(ecran().ecran()->focus(), fautes[i].focus);
    EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE"), 0);
    model::fermer(session());
  }
}

TEST_F(ControlesTest, NoLineBeforeTheHeaderPassesAndNoPieceWhoseLinesTotalZero) {
  ASSERT_TRUE(creer());
  EXPECT_FALSE(model::nouvelleLigne(session()));
  EXPECT_EQ(dernierMessage(), "La saisie d'un client est obligatoire !");
  ASSERT_TRUE(client() && ligne("708500", "100") && ligne("708500", "-100"));
  enregistrer("1");
  EXPECT_EQ(dernierMessage(), "La saisie d'une pièce dont le total est nul n'est pas autorisée !");
  EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE"), 0);
}

// A credit note names the invoice it corrects: one of its client's, not a credit note.
TEST_F(ControlesTest, ACreditNoteCorrectsAnInvoiceOfItsClient) {
  for (const char* ident : {"00000007", "00000008", "00000009", "00000010"}) operationEnregistree(ident);
  base().exec("UPDATE MIRVAE SET NPIEC = 'VT8', TTC = '-60' WHERE IDENT = '00000008'; "
              "UPDATE MIRVAE SET NPIEC = 'VT9', NUMCP = '411003' WHERE IDENT = '00000009'; "
              "UPDATE MIRVAE SET NPIEC = 'VT10', DTOPE = '2024-03-16' WHERE IDENT = '00000010'");
  for (const auto& [number, refusal] :
       {std::pair<const char*, const char*>{"VT7", nullptr},
        {"VT8", "La pièce n° VT8 est elle-même un avoir, non une facture de ce client !"},
        {"VT9", "La pièce n° VT9 n'est pas une facture de ce client !"},
        {"VT10", "La facture n° VT10 de ce client est datée après l'avoir !"}}) {
    ASSERT_TRUE(creer() && client());
    EXPECT_EQ(saisir("MIRVAE.CORRECTED_INVOICE", number) ? "" : dernierMessage(), refusal ? refusal : "");
    model::fermer(session());
  }
}

// A client operation is a credit note when its total is below zero, as its legal print
// says: a label still the default one says which on screen, in the books and on a copy,
// the invoice corrected named or not; a label the user typed is kept. An operation whose
// total is not below zero names no invoice it would correct.
TEST_F(ControlesTest, ACreditNoteIsAnOperationWhoseTotalIsBelowZero) {
  operationEnregistree("00000007");
  const struct {
    const char *typed, *amount, *reference;  // typed: the label typed first, nullptr for the default one
    bool saved;
  } cases[] = {{nullptr, "-100", "VT7", true},
               {nullptr, "-100", "", true},
               {"Remise commerciale", "-100", "VT7", true},
               {nullptr, "100", "", true},
               {nullptr, "100", "VT7", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.amount) + c.reference + (c.typed ? c.typed : ""));
    const auto wording = [&](const std::string& number) {
      return std::string(*c.amount == '-' ? "Avoir" : "Facture") + " client n° " + number;
    };
    ASSERT_TRUE(creer() && client());
    ASSERT_TRUE(!c.typed || saisir("MIRVAE.INPIE", c.typed));
    ASSERT_TRUE(saisir("MIRVAE.CORRECTED_INVOICE", c.reference) && ligne("708500", c.amount));
    const std::string number = valeur("MIRVAE.NPIEC");
    EXPECT_EQ(valeur("MIRVAE.INPIE"), c.typed ? c.typed : wording(number));
    enregistrer("1");
    model::fermer(session());
    const std::string saved = sql("SELECT IDENT FROM MIRVAE WHERE NPIEC = '" + number + "'");
    if (!c.saved) {
      EXPECT_EQ(dernierMessage(), "Seul un avoir (total négatif) corrige une facture : videz « Avoir sur la facture "
                                  "n° » ou saisissez l'avoir en montants négatifs.");
      EXPECT_EQ(saved, "");
      continue;
    }
    EXPECT_EQ(sql("SELECT INPIE FROM MIRVAE WHERE IDENT = '" + saved + "'"), c.typed ? c.typed : wording(number));
    ASSERT_TRUE(ouvrirFiche(saved, "VMCAv") && appuyer("CREAT2"));
    EXPECT_EQ(valeur("MIRVAE.INPIE"), wording(valeur("MIRVAE.NPIEC")));
    model::fermer(session());
  }
}

// An invoice saved naming an invoice, before only credit notes could, is saved again
// with it while its reference and its client stay; a credit note made an invoice is not.
TEST_F(ControlesTest, AnInvoiceSavedNamingAnInvoiceKeepsItWhileItsReferenceAndClientStay) {
  const struct { const char *stored, *client; bool saved; } cases[] = {  // stored: the saved total
      {"170", nullptr, true}, {"170", "SCI Berthomieu", false}, {"-170", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored) + (c.client ? c.client : ""));
    base().exec("DELETE FROM MIRVAE; DELETE FROM MIRVAL");
    for (const char* ident : {"00000007", "00000008"}) operationEnregistree(ident);
    sql("UPDATE MIRVAE SET NPIEC = 'VT8', CORRECTED_INVOICE = 'VT7', TTC = '" + std::string(c.stored) +
        "' WHERE IDENT = '00000008'");
    ASSERT_TRUE(ouvrirFiche("00000008", "VMCAm") && (!c.client || client(c.client)) &&
                saisir("MIRVAE.INPIE", "VT7 rectifiée"));
    enregistrer();
    EXPECT_EQ(sql("SELECT INPIE || ' ' || CORRECTED_INVOICE FROM MIRVAE WHERE IDENT = '00000008'"),
              c.saved ? "VT7 rectifiée VT7" : "Facture client n° VT7 VT7");
    EXPECT_TRUE(c.saved || dernierMessage().rfind("Seul un avoir (total négatif) corrige", 0) == 0) << dernierMessage();
    model::fermer(session());
  }
}

// An invoice a saved credit note corrects keeps what the credit note finds it by: it is
// not removed, nor given another client or number, nor dated after the credit note, nor
// made a credit note itself; nothing is written. Another client's credit note, or one
// that corrects a later invoice of the same number, holds it not.
TEST_F(ControlesTest, AnInvoiceACreditNoteCorrectsKeepsWhatItIsFoundBy) {
  const struct {
    std::function<bool()> make;
    const char *rule, *focus;  // rule: nullptr for a change the credit note allows
  } changes[] = {{[&] { return client("SCI Berthomieu"); }, "son client ne peut pas changer", "VLIBCP1"},
                 {[&] { return user_.ajouterOui(true), saisir("MIRVAE.NPIEC", "VT9"); },  // "yes": typed, not drawn
                  "son numéro ne peut pas changer", "NPIEC"},
                 {[&] { return saisir("MIRVAE.DTOPE", "13/02/2024"); }, "sa date ne peut pas passer après celle de "
                                                                        "l'avoir", "DTOPE"},
                 {[&] { return saisir("MIRVAE.DTOPE", "12/02/2024"); }, nullptr, ""},  // the credit note's own day
                 {[&] { return ligne("708500", "-500"); }, "son total ne peut pas devenir négatif", ""}};
  const struct {
    const char* update;
    bool held;
  } cases[] = {{"", true},
               {"UPDATE MIRVAE SET NUMCP = '411003' WHERE IDENT = '00000008'", false},
               // VT7 typed again in the export journal, before the credit note.
               {"UPDATE MIRVAE SET DTOPE = '2024-02-11', NUMJL = 'VX' WHERE IDENT = '00000009'", false}};
  const std::string invoice = "SELECT NUMCP || NPIEC || DTOPE || TTC FROM MIRVAE WHERE IDENT = '00000007'";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.update);
    const auto books = [&] {
      base().exec("DELETE FROM MIRVAE; DELETE FROM MIRVAL");
      for (const char* ident : {"00000007", "00000008", "00000009"}) operationEnregistree(ident);
      // VT7 numbered again in another month, after the credit note.
      base().exec("UPDATE MIRVAE SET NPIEC = 'VT8', TTC = '-170', CORRECTED_INVOICE = 'VT7', DTOPE = '2024-02-12' "
                  "WHERE IDENT = '00000008'; UPDATE MIRVAE SET DTOPE = '2024-02-10' WHERE IDENT = '00000007'; "
                  "UPDATE MIRVAE SET DTOPE = '2024-04-10' WHERE IDENT = '00000009'; " + std::string(c.update));
      return sql(invoice);
    };
    for (const auto& change : changes) {
      const std::string before = books();
      ASSERT_TRUE(ouvrirFiche("00000007", "VMCAm") && change.make());
      enregistrer();
      const bool held = c.held && change.rule;
      EXPECT_EQ(sql(invoice) == before, held) << "change " << &change - changes;
      if (held) {
        EXPECT_EQ(dernierMessage(), "Cette facture est corrigée par l'avoir n° VT8 : " + std::string(change.rule) + " !");
        EXPECT_EQ(ecran().ecran()->focus(), change.focus);
      }
      model::fermer(session());
    }
    books();
    ASSERT_TRUE(ouvrirFiche("00000007", "VMCAv"));
    EXPECT_EQ(appuyer("SUPPRESSION"), !c.held);
    EXPECT_EQ(c.held ? dernierMessage() : "",
              c.held ? "Cette facture est corrigée par l'avoir n° VT8 : la suppression est impossible !" : "");
    EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE WHERE IDENT = '00000007'"), c.held ? 1 : 0);
    if (c.held) model::fermer(session());  // a removal closes the screen
  }
}

TEST_F(ControlesTest, CreationProposesTodayUnlessItLiesOutsideTheEntryPeriod) {
  const struct {
    const char *opening, *closing, *dtope;
  } cases[] = {{"2024-01-01", "2024-03-14", ""},
               {"2024-01-01", "2024-03-15", "15/03/2024"},
               {"2024-03-15", "2024-12-31", "15/03/2024"},
               {"2024-03-16", "2024-12-31", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.opening) + " " + c.closing);
    sql(std::string("UPDATE PARAM SET PDDEX = '") + c.opening + "', PDTCL = '" + c.closing + "'");
    ASSERT_TRUE(creer());
    EXPECT_EQ(valeurs({"MIRVAE.DTOPE", "MIRVAE.DTECH", "MIRVAE.MONNAIE_IDENT"}),
              std::string(c.dtope) + " | " + c.dtope + " | EUR");
    model::fermer(session());
  }
}

TEST_F(ControlesTest, OperationDateMustLieBetweenExerciseStartAndClosingDate) {
  ASSERT_TRUE(creer());
  EXPECT_FALSE(saisir("MIRVAE.DTOPE", "31/12/2023"));
  EXPECT_EQ(dernierMessage(), ecran().libelle("0134"));
  EXPECT_FALSE(saisir("MIRVAE.DTOPE", "01/01/2025"));
  EXPECT_EQ(dernierMessage(), ecran().libelle("0135"));
  EXPECT_EQ(valeur("MIRVAE.DTOPE"), "15/03/2024");
  // The closing date itself is open, and the due date follows the operation date.
  EXPECT_TRUE(saisir("MIRVAE.DTOPE", "31/12/2024"));
  EXPECT_EQ(valeur("MIRVAE.DTECH"), "31/12/2024");
}

}  // namespace
