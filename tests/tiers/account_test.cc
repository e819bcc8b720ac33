#include <gtest/gtest.h>

#include "host/session.h"
#include "model/mains.h"
#include "tests/support/fixture.h"
#include "tiers/account_rules.h"
#include "tiers/account_screens.h"

namespace {

using tiers::AccountUse;
using tiers::AccountValues;

class AccountTest : public testing_support::DossierTest {
 protected:
  // Opens the card of a new account of `family` from its list.
  void createFrom(const char* list) {
    ASSERT_TRUE(model::ouvrir(session(), list));
    ASSERT_TRUE(model::appuyer(session(), "CREER"));
    ASSERT_EQ(model::ecranDevant(session()).code(), "TIERS-ACCOUNT");
  }
};

// Each rule the import and the screens share refuses its fault and names the column.
TEST_F(AccountTest, TheSharedRulesRefuseEachFaultOnItsColumn) {
  sql("INSERT INTO ACCOUNT_TOTALS (NUMCP, PERIOD, MTDEB) VALUES ('411001', '2024-03', '100')");
  const struct {
    AccountUse use;
    AccountValues values;
    const char* column;  // nullptr when the row is sound
    const char* why;
  } cases[] = {
      {AccountUse::tiers, {{"NUMCP", "401200"}, {"LIBCP", "Bois du Lot"}, {"SIREN", "732 829 320"},
                           {"VAT_NUMBER", "fr 44 732829320"}, {"CHARGE_ACCOUNT", "601000"}}, nullptr, ""},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "A"}, {"SIREN", "732829321"}}, "SIREN", "clé de contrôle"},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "A"}, {"SIREN", "73282932"}}, "SIREN", "9 chiffres"},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "A"}, {"VAT_NUMBER", "FR45732829320"}}, "VAT_NUMBER",
       "sa clé est fausse"},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "A"}, {"SIREN", "552100554"},
                           {"VAT_NUMBER", "FR44732829320"}}, "VAT_NUMBER", "ne porte pas le SIREN"},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "A"}, {"VAT_NUMBER", "DE1"}}, "VAT_NUMBER", "deux lettres"},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "A"}, {"VAT_NUMBER", "DE123456789"}}, nullptr, ""},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "A"}, {"IBAN", "FR6912345678900001234567X89"}}, "IBAN",
       "la clé ne correspond pas"},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "A"}, {"IBAN", "FR68123456789000012345"}}, "IBAN",
       "22 caractères, or un IBAN FR en a 27"},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "A"}, {"CHARGE_ACCOUNT", "601000"}}, "CHARGE_ACCOUNT",
       "seul un fournisseur"},
      {AccountUse::tiers, {{"NUMCP", "401200"}, {"LIBCP", "A"}, {"CHARGE_ACCOUNT", "707000"}}, "CHARGE_ACCOUNT",
       "classe 6"},
      {AccountUse::tiers, {{"NUMCP", "401200"}, {"LIBCP", "A"}, {"JLTRT", "VT"}}, "JLTRT",
       "« VT » n'est pas un journal de trésorerie"},
      {AccountUse::tiers, {{"NUMCP", "401200"}, {"LIBCP", "A"}, {"JLTRT", "XX"}}, "JLTRT", "journal de trésorerie inconnu"},
      {AccountUse::tiers, {{"NUMCP", "411200"}, {"LIBCP", "SCI Berthomieu"}}, "LIBCP", "déjà celui du compte 411002"},
      {AccountUse::tiers, {{"NUMCP", "512300"}, {"LIBCP", "A"}}, "NATUC", "ni client"},
      {AccountUse::chart, {{"NUMCP", "41"}, {"LIBCP", "A"}}, "NUMCP", "trois chiffres"},
      // A tiers sits in its class, and an account keeps the nature it was posted as.
      {AccountUse::tiers, {{"NUMCP", "707DUPONT"}, {"LIBCP", "A"}, {"NATUC", "C"}}, "NATUC", "commence par 41"},
      {AccountUse::tiers, {{"NUMCP", "411PAUL"}, {"LIBCP", "A"}, {"NATUC", "A"}}, "NATUC", "commence par 42"},
      {AccountUse::chart, {{"NUMCP", "445999"}, {"LIBCP", "A"}, {"NATUC", "C"}}, "NATUC", "commence par 41"},
      {AccountUse::chart, {{"NUMCP", "411001"}, {"LIBCP", "Brasserie Lissandre"}, {"NATUC", "B"}}, "NATUC",
       "a des écritures : sa nature « C » ne peut devenir « B »"},
      // What the dossier posts to by itself stays open.
      {AccountUse::chart, {{"NUMCP", "512100"}, {"LIBCP", "Banque compte courant"}, {"CCTRA", "O"}}, "CCTRA",
       "celui du journal BQ1"},
      {AccountUse::chart, {{"NUMCP", "445800"}, {"LIBCP", "TVA collectée sur encaissements"}, {"CCTRA", "O"}}, "CCTRA",
       "celui du code de TVA"},
  };
  for (const auto& c : cases) {
    AccountValues v = c.values;
    SCOPED_TRACE(v["NUMCP"] + " " + v["LIBCP"]);
    auto flaw = tiers::accountFlaw(base(), c.use, v);
    if (!c.column) {
      EXPECT_FALSE(flaw) << flaw->why;
      continue;
    }
    ASSERT_TRUE(flaw);
    EXPECT_EQ(flaw->column, c.column);
    EXPECT_NE(flaw->why.find(c.why), std::string::npos) << flaw->why;
  }
  // The SIREN grouped as a spreadsheet writes it, with no-break spaces.
  AccountValues completed{{"NUMCP", "401200"}, {"LIBCP", "B"}, {"SIREN", "732\u00a0829\u202f320"},
                          {"VAT_NUMBER", "fr44 732829320"}, {"IBAN", "fr68 1234 5678 9000 0123 4567 x89"}};
  ASSERT_FALSE(tiers::accountFlaw(base(), AccountUse::tiers, completed));
  EXPECT_EQ(completed["NATUC"], "F");
  EXPECT_EQ(completed["SIREN"], "732829320");
  EXPECT_EQ(completed["VAT_NUMBER"], "FR44732829320");
  EXPECT_EQ(completed["IBAN"], "FR6812345678900001234567X89");
}

TEST_F(AccountTest, ANewAccountIsOfferedANumberFromItsNameThatNoAccountHas) {
  EXPECT_EQ(tiers::proposedNumber(base(), "411", "Gîtes & Cie, l'Été"), "411GITESCIE");
  EXPECT_EQ(tiers::proposedNumber(base(), "421", "Roques"), "421ROQUES");
  sql("INSERT INTO COMPT (NUMCP, LIBCP) VALUES ('411GITESETC', 'x'), ('411GITESET2', 'y')");
  EXPECT_EQ(tiers::proposedNumber(base(), "411", "Gîtes et cie"), "411GITESET3");
}

// A client is created from its list: the number proposed from the name, a refused
// save writes nothing and keeps what was typed, the saved one is listed.
TEST_F(AccountTest, AClientCreatedOnItsCardIsCheckedThenWrittenAndListed) {
  createFrom("TIERS-CLIENTS");
  EXPECT_TRUE(model::estCache(session(), "CHARGE_ACCOUNT"));
  EXPECT_EQ(model::valeur(session(), "V_ETAT"), "Nouveau client");
  ASSERT_TRUE(model::saisir(session(), "LIBCP", "Brasserie Dupré"));
  EXPECT_EQ(model::valeur(session(), "NUMCP"), "411BRASSERI");
  ASSERT_TRUE(model::saisir(session(), "SIREN", "732829321"));
  EXPECT_FALSE(model::appuyer(session(), "B_ENREGISTRER"));
  EXPECT_NE(dernierMessage().find("clé de contrôle est fausse."), std::string::npos) << dernierMessage();
  EXPECT_EQ(model::ecranDevant(session()).ecran()->focus(), "SIREN");
  EXPECT_EQ(sql("SELECT count(*) FROM COMPT WHERE NUMCP = '411BRASSERI'"), "0");
  ASSERT_TRUE(model::saisir(session(), "SIREN", "732829320"));
  ASSERT_TRUE(model::saisir(session(), "VILCP", "Cahors"));
  ASSERT_TRUE(model::saisir(session(), "COUNTRY", "fr"));
  ASSERT_TRUE(model::saisir(session(), "IBAN", "FR69 1234 5678 9000 0123 4567 X89"));
  EXPECT_FALSE(model::appuyer(session(), "B_ENREGISTRER"));
  EXPECT_NE(dernierMessage().find("la clé ne correspond pas"), std::string::npos) << dernierMessage();
  EXPECT_EQ(model::ecranDevant(session()).ecran()->focus(), "IBAN");
  ASSERT_TRUE(model::saisir(session(), "IBAN", "FR68 1234 5678 9000 0123 4567 X89"));
  ASSERT_TRUE(model::appuyer(session(), "B_ENREGISTRER"));
  EXPECT_EQ(dernierMessage(), "Client « Brasserie Dupré » enregistré, compte 411BRASSERI.");
  EXPECT_EQ(sql("SELECT NATUC || LIBCP || VILCP || SIREN || COUNTRY || IBAN FROM COMPT WHERE NUMCP = '411BRASSERI'"),
            "CBrasserie DupréCahors732829320FRFR6812345678900001234567X89");
  ASSERT_EQ(model::ecranDevant(session()).code(), "TIERS-CLIENTS");
  ASSERT_TRUE(model::saisir(session(), "VRECHERCHE", "Brass"));
  auto rows = model::lignes(session());
  ASSERT_EQ(rows.size(), 2u);  // with Brasserie Lissandre
  EXPECT_EQ(rows[0].at("NUMCP"), "411001");
  EXPECT_EQ(rows[1].at("NUMCP"), "411BRASSERI");
}

// A list is searched by the beginning of a name or a number whatever its case, in its
// family only, the accounts found in number order.
TEST_F(AccountTest, AListIsSearchedByTheBeginningOfANameOrNumberWhateverItsCase) {
  sql("INSERT INTO COMPT (NUMCP, LIBCP, NATUC) VALUES ('411DUPONT', 'Dupont SA', 'C'), ('401DUP', 'DUPUY', 'F')");
  const struct {
    const char *list, *typed, *found;
  } cases[] = {
      {"TIERS-CLIENTS", "brass", "411001"},           {"TIERS-CLIENTS", "BRASSERIE lis", "411001"},
      {"TIERS-CLIENTS", "dupont", "411DUPONT"},       {"TIERS-CLIENTS", "411d", "411DUPONT"},
      {"TIERS-CLIENTS", "ca", "411003 411004"},       {"TIERS-CLIENTS", "gîtes du m", "411005"},
      {"TIERS-CLIENTS", "brasserie x", ""},           {"TIERS-SUPPLIERS", "dup", "401DUP"},
      {"TIERS-GENERAL", "banque compte c", "512100"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " " + c.typed);
    ASSERT_TRUE(model::ouvrir(session(), c.list));
    ASSERT_TRUE(model::saisir(session(), "VRECHERCHE", c.typed));
    std::string found;
    for (const auto& row : model::lignes(session())) found += (found.empty() ? "" : " ") + row.at("NUMCP");
    EXPECT_EQ(found, c.found);
    model::fermer(session());
  }
}

// A card keeps its family: a number outside it, one taken, or a tiers' nature on a
// general account is refused and nothing is written. A supplier's charge account is
// chosen among the class-6 accounts.
TEST_F(AccountTest, ACardRefusesANumberOrNatureOutsideItsFamily) {
  const struct {
    const char *list, *number, *nature, *said;
  } cases[] = {
      {"TIERS-SUPPLIERS", "411777", "", "Le numéro d'un compte fournisseur commence par 401."},
      {"TIERS-SUPPLIERS", "401001", "", "Le compte 401001 existe déjà."},
      {"TIERS-GENERAL", "467100", "CU", "Un compte client (C), fournisseur (F) ou salarié (A) se crée dans la liste de sa famille."},
  };
  for (const auto& c : cases) {
    createFrom(c.list);
    ASSERT_TRUE(model::saisir(session(), "LIBCP", "Bois du Lot"));
    ASSERT_TRUE(model::saisir(session(), "NUMCP", c.number));
    if (*c.nature) {
      ASSERT_TRUE(model::saisir(session(), "NATUC", c.nature));
    }
    EXPECT_FALSE(model::appuyer(session(), "B_ENREGISTRER"));
    EXPECT_EQ(dernierMessage(), c.said);
    model::fermer(session());
    model::fermer(session());
  }
  EXPECT_EQ(sql("SELECT count(*) FROM COMPT WHERE LIBCP = 'Bois du Lot'"), "0");
  createFrom("TIERS-SUPPLIERS");
  user_.ajouterChoix(std::string("606100"));
  ASSERT_TRUE(model::ouvrirChoix(session(), "CHARGE_ACCOUNT"));
  EXPECT_EQ(model::valeur(session(), "CHARGE_ACCOUNT"), "606100");
}

// The card writes back only the row it read: another user's change meanwhile
// refuses the save, and the other user's values stay.
TEST_F(AccountTest, ASaveOverAnotherUsersChangeIsRefused) {
  ASSERT_TRUE(model::ouvrir(session(), "TIERS-CLIENTS"));
  ASSERT_TRUE(model::choisirLigne(session(), 2));
  ASSERT_TRUE(model::appuyer(session(), "GERER"));
  EXPECT_EQ(model::valeur(session(), "NUMCP"), "411002");
  EXPECT_TRUE(model::estInterdit(session(), "NUMCP"));
  ASSERT_TRUE(model::saisir(session(), "VILCP", "Figeac"));
  sql("UPDATE COMPT SET VILCP = 'Souillac' WHERE NUMCP = '411002'");
  EXPECT_FALSE(model::appuyer(session(), "B_ENREGISTRER"));
  EXPECT_EQ(sql("SELECT VILCP FROM COMPT WHERE NUMCP = '411002'"), "Souillac");
}

// A closed account leaves the lists and the choice windows; one with open due dates,
// or a treasury journal's, cannot be closed.
TEST_F(AccountTest, AClosedAccountIsOfferedNoMoreAndOneStillInUseCannotBeClosed) {
  sql("INSERT INTO MOUVE (UNIQ, NUMCP) VALUES (9001, '411003')");
  sql("INSERT INTO ECHEA (NUSYS, UNIQ) VALUES (9001, 9001)");
  const struct {
    const char *list, *number, *said;
  } cases[] = {
      {"TIERS-CLIENTS", "411003", "Le compte 411003 a des échéances non réglées"},
      {"TIERS-GENERAL", "512100", "Le compte 512100 est celui du journal BQ1"},
      {"TIERS-GENERAL", "445800", "Le compte 445800 est celui du code de TVA"},
      {"TIERS-CLIENTS", "411002", "Compte 411002 clos : il n'est plus proposé à la saisie."},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(model::ouvrir(session(), c.list));
    ASSERT_TRUE(model::saisir(session(), "VRECHERCHE", c.number));
    ASSERT_TRUE(model::choisirLigne(session(), 1));
    ASSERT_TRUE(model::appuyer(session(), "GERER"));
    const bool closes = model::appuyer(session(), "B_CLORE");
    EXPECT_EQ(dernierMessage().rfind(c.said, 0), 0u) << dernierMessage();
    EXPECT_EQ(sql(std::string("SELECT CCTRA FROM COMPT WHERE NUMCP = '") + c.number + "'"), closes ? "O" : "");
    if (!closes) model::fermer(session());
    model::fermer(session());
  }
  EXPECT_EQ(sql("SELECT group_concat(NUMCP) FROM COMPT WHERE CCTRA = 'O' AND NUMCP <> '411900'"), "411002");
  ASSERT_TRUE(model::ouvrir(session(), "TIERS-CLIENTS"));
  ASSERT_TRUE(model::saisir(session(), "VRECHERCHE", "411002"));
  EXPECT_EQ(model::nombreLignes(session()), 0u);
  EXPECT_FALSE(model::appuyer(session(), "GERER"));
  EXPECT_EQ(dernierMessage(), "Aucune fiche choisie : la liste est vide.");
  EXPECT_FALSE(model::saisir(session(), "VCLOS", "oui"));
  EXPECT_EQ(dernierMessage(), "Comptes clos aussi : « oui » n'est pas accepté ; tapez O (oui) ou N (non).");
  ASSERT_TRUE(model::saisir(session(), "VCLOS", "o"));
  ASSERT_EQ(model::nombreLignes(session()), 1u);
  EXPECT_EQ(model::lignes(session())[0].at("V_ETAT"), "clos");
  // The general accounts are those of no tiers' nature.
  ASSERT_TRUE(model::ouvrir(session(), "TIERS-GENERAL"));
  ASSERT_TRUE(model::saisir(session(), "VRECHERCHE", "4"));
  auto rows = model::lignes(session());
  EXPECT_FALSE(rows.empty());
  EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](auto& r) { return r.at("NUMCP").rfind("41", 0) == 0; }));
}

// A card saved, closed or reopened leaves its row in the audit trail, with what it
// changed: an IBAN changed there changes where the bank matching looks.
TEST_F(AccountTest, EachSaveCloseAndReopenOfACardIsInTheAuditTrail) {
  ASSERT_TRUE(model::ouvrir(session(), "TIERS-CLIENTS"));
  ASSERT_TRUE(model::saisir(session(), "VCLOS", "O"));
  ASSERT_TRUE(model::saisir(session(), "VRECHERCHE", "411001"));
  for (const char* press : {"B_ENREGISTRER", "B_CLORE", "B_ROUVRIR"}) {
    ASSERT_TRUE(model::choisirLigne(session(), 1));
    ASSERT_TRUE(model::appuyer(session(), "GERER"));
    if (std::string(press) == "B_ENREGISTRER") {
      ASSERT_TRUE(model::saisir(session(), "IBAN", "FR7630006000011234567890189"));
    }
    ASSERT_TRUE(model::appuyer(session(), press)) << dernierMessage();
  }
  EXPECT_EQ(sql("SELECT group_concat(ACTION || ' ' || KIND || ' ' || IDENT || ' ' || coalesce(json_extract(BEFORE, "
                "'$.IBAN') || '>' || json_extract(AFTER, '$.IBAN'), json_extract(BEFORE, '$.CCTRA') || '>' || "
                "json_extract(AFTER, '$.CCTRA')), ' | ') FROM AUDIT WHERE ACTION LIKE 'compte.%'"),
            "compte.enregistre client 411001 >FR7630006000011234567890189 | compte.clos client 411001 >O | "
            "compte.rouvert client 411001 O>");
}

// "Nouveau client…" ends the entry screen's window of clients: the card opens over
// it and the client saved there is the one chosen.
TEST_F(AccountTest, TheInvoiceChoiceWindowCreatesTheClientItComesBackWith) {
  ASSERT_TRUE(model::ouvrir(session(), "MIRVAE-ACCES1"));
  ASSERT_TRUE(model::appuyer(session(), "CREER"));
  user_.ajouterChoix(std::string("Nouveau client…"));
  user_.ajouterPilotage([](host::Session& s, host::Automate&) {
    ASSERT_TRUE(model::saisir(s, "LIBCP", "Atelier Combe"));
    ASSERT_TRUE(model::appuyer(s, "B_ENREGISTRER"));
  });
  ASSERT_TRUE(model::ouvrirChoix(session(), "VLIBCP1"));
  EXPECT_EQ(model::valeur(session(), "VLIBCP1"), "Atelier Combe");
  EXPECT_EQ(model::valeur(session(), "MIRVAE.NUMCP"), "411ATELIERC");
  EXPECT_EQ(sql("SELECT NATUC FROM COMPT WHERE NUMCP = '411ATELIERC'"), "C");
}

}  // namespace
