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
  bool saisir(const std::string& object, const std::string& text) { return model::saisir(session(), object, text); }
  bool appuyer(const std::string& action) { return model::appuyer(session(), action); }
  std::string valeur(const std::string& object) { return model::valeur(session(), object); }
  // Opens `list` and searches it for `typed`.
  bool chercher(const char* list, const std::string& typed) {
    return model::ouvrir(session(), list) && saisir("VRECHERCHE", typed);
  }
  // Opens the card of a new account of `family` from its list.
  void createFrom(const char* list) {
    ASSERT_TRUE(model::ouvrir(session(), list) && appuyer("CREER"));
    ASSERT_EQ(model::ecranDevant(session()).code(), "TIERS-ACCOUNT");
  }
};

// Each rule the import and the screens share refuses its fault and names the column.
TEST_F(AccountTest, TheSharedRulesRefuseEachFaultOnItsColumn) {
  sql("INSERT INTO ACCOUNT_TOTALS (NUMCP, PERIOD, MTDEB) VALUES ('411001', '2024-03', '100')");
  const AccountUse kTiers = AccountUse::tiers, kChart = AccountUse::chart;
  const struct {
    AccountUse use;
    const char* numcp;
    AccountValues values;  // its title "A" unless given
    const char* column;    // nullptr when the row is sound
    const char* why;
  } cases[] = {
      {kTiers, "401200", {{"LIBCP", "Bois du Lot"}, {"SIREN", "732 829 320"}, {"VAT_NUMBER", "fr 44 732829320"},
                          {"CHARGE_ACCOUNT", "601000"}}, nullptr, ""},
      {kTiers, "411200", {{"SIREN", "732829321"}}, "SIREN", "clé de contrôle"},
      {kTiers, "411200", {{"SIREN", "73282932"}}, "SIREN", "9 chiffres"},
      {kTiers, "411200", {{"VAT_NUMBER", "FR45732829320"}}, "VAT_NUMBER", "sa clé est fausse"},
      {kTiers, "411200", {{"SIREN", "552100554"}, {"VAT_NUMBER", "FR44732829320"}}, "VAT_NUMBER", "porte pas le SIREN"},
      {kTiers, "411200", {{"VAT_NUMBER", "DE1"}}, "VAT_NUMBER", "deux lettres"},
      {kTiers, "411200", {{"VAT_NUMBER", "DE123456789"}, {"COUNTRY", "DE"}}, nullptr, ""},
      // A tiers without a country is in France: another country's VAT number asks for it.
      {kTiers, "411200", {{"VAT_NUMBER", "EL094014201"}}, "COUNTRY", "donnez son pays (GR ?) dans la colonne « pays »"},
      {kTiers, "411200", {{"IBAN", "FR6912345678900001234567X89"}}, "IBAN", "la clé ne correspond pas"},
      {kTiers, "411200", {{"IBAN", "FR68123456789000012345"}}, "IBAN", "22 caractères, or un IBAN FR en a 27"},
      {kTiers, "411200", {{"CHARGE_ACCOUNT", "601000"}}, "CHARGE_ACCOUNT", "seul un fournisseur"},
      {kTiers, "401200", {{"CHARGE_ACCOUNT", "707000"}}, "CHARGE_ACCOUNT", "classe 6"},
      {kTiers, "401200", {{"JLTRT", "VT"}}, "JLTRT", "« VT » n'est pas un journal de trésorerie"},
      {kTiers, "401200", {{"JLTRT", "XX"}}, "JLTRT", "journal de trésorerie inconnu"},
      {kTiers, "411200", {{"LIBCP", "SCI Berthomieu"}}, "LIBCP", "déjà celui du compte 411002"},
      {kTiers, "512300", {}, "NATUC", "ni client"},
      {kTiers, "416100", {{"NATUC", ""}}, "NATUC", "ni salarié (A) par son numéro : donnez C, F ou A dans la colonne"},
      // A product takes a sales VAT code, a charge anything but one, the nature kept or given.
      {kChart, "707950", {{"NATUC", "P"}, {"COTVA", "A20"}}, "COTVA",
       "le compte 707950 est un compte de produit : son code de TVA doit être un code de vente, non A20"},
      {kChart, "606100", {{"LIBCP", "Électricité"}, {"COTVA", "V20"}}, "COTVA", "compte de charge"},
      {kChart, "625700", {{"LIBCP", "Réceptions"}, {"NATUC", "PU"}}, "NATUC", "un code de vente, non A10"},
      {kChart, "41", {}, "NUMCP", "trois chiffres"},
      // A tiers sits in its class, and an account keeps the nature it was posted as.
      {kTiers, "707DUPONT", {{"NATUC", "C"}}, "NATUC", "commence par 41"},
      {kTiers, "411PAUL", {{"NATUC", "A"}}, "NATUC", "commence par 42"},
      {kChart, "445999", {{"NATUC", "C"}}, "NATUC", "commence par 41"},
      {kChart, "411001", {{"LIBCP", "Brasserie Lissandre"}, {"NATUC", "B"}}, "NATUC",
       "a des écritures : sa nature « C » ne peut devenir « B »"},
      // What the dossier posts to by itself stays open.
      {kChart, "512100", {{"LIBCP", "Banque compte courant"}, {"CCTRA", "O"}}, "CCTRA", "celui du journal BQ1"},
      {kChart, "445800", {{"LIBCP", "TVA collectée sur encaissements"}, {"CCTRA", "O"}}, "CCTRA", "du code de TVA"},
  };
  for (const auto& c : cases) {
    AccountValues v = c.values;
    v["NUMCP"] = c.numcp;
    v.emplace("LIBCP", "A");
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
  AccountValues completed{{"NUMCP", "401200"}, {"LIBCP", "B"}, {"NATUC", ""}, {"SIREN", "732\u00a0829\u202f320"},
                          {"VAT_NUMBER", "fr44 732829320"}, {"IBAN", "fr68 1234 5678 9000 0123 4567 x89"}};
  ASSERT_FALSE(tiers::accountFlaw(base(), AccountUse::tiers, completed));
  EXPECT_EQ(completed["NATUC"] + " " + completed["SIREN"] + " " + completed["VAT_NUMBER"] + " " + completed["IBAN"],
            "F 732829320 FR44732829320 FR6812345678900001234567X89");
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
  EXPECT_EQ(valeur("V_ETAT"), "Nouveau client");
  ASSERT_TRUE(saisir("LIBCP", "Brasserie Dupré"));
  EXPECT_EQ(valeur("NUMCP"), "411BRASSERI");
  ASSERT_TRUE(saisir("SIREN", "732829321"));
  EXPECT_FALSE(appuyer("B_ENREGISTRER"));
  EXPECT_NE(dernierMessage().find("clé de contrôle est fausse."), std::string::npos) << dernierMessage();
  EXPECT_EQ(model::ecranDevant(session()).ecran()->focus(), "SIREN");
  EXPECT_EQ(sql("SELECT count(*) FROM COMPT WHERE NUMCP = '411BRASSERI'"), "0");
  ASSERT_TRUE(saisir("SIREN", "732829320") && saisir("VILCP", "Cahors") && saisir("COUNTRY", "fr"));
  ASSERT_TRUE(saisir("IBAN", "FR69 1234 5678 9000 0123 4567 X89"));
  EXPECT_FALSE(appuyer("B_ENREGISTRER"));
  EXPECT_NE(dernierMessage().find("la clé ne correspond pas"), std::string::npos) << dernierMessage();
  EXPECT_EQ(model::ecranDevant(session()).ecran()->focus(), "IBAN");
  ASSERT_TRUE(saisir("IBAN", "FR68 1234 5678 9000 0123 4567 X89") && appuyer("B_ENREGISTRER"));
  EXPECT_EQ(dernierMessage(), "Client « Brasserie Dupré » enregistré, compte 411BRASSERI.");
  EXPECT_EQ(sql("SELECT NATUC || LIBCP || VILCP || SIREN || COUNTRY || IBAN FROM COMPT WHERE NUMCP = '411BRASSERI'"),
            "CBrasserie DupréCahors732829320FRFR6812345678900001234567X89");
  ASSERT_EQ(model::ecranDevant(session()).code(), "TIERS-CLIENTS");
  ASSERT_TRUE(saisir("VRECHERCHE", "Brass"));
  std::string found;  // with Brasserie Lissandre
  for (const auto& row : model::lignes(session())) found += row.at("NUMCP") + " ";
  EXPECT_EQ(found, "411001 411BRASSERI ");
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
    ASSERT_TRUE(chercher(c.list, c.typed));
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
    ASSERT_TRUE(saisir("LIBCP", "Bois du Lot") && saisir("NUMCP", c.number) &&
                (!*c.nature || saisir("NATUC", c.nature)));
    EXPECT_FALSE(appuyer("B_ENREGISTRER"));
    EXPECT_EQ(dernierMessage(), c.said);
    model::fermer(session());
    model::fermer(session());
  }
  EXPECT_EQ(sql("SELECT count(*) FROM COMPT WHERE LIBCP = 'Bois du Lot'"), "0");
  createFrom("TIERS-SUPPLIERS");
  user_.ajouterChoix(std::string("606100"));
  ASSERT_TRUE(model::ouvrirChoix(session(), "CHARGE_ACCOUNT"));
  EXPECT_EQ(valeur("CHARGE_ACCOUNT"), "606100");
}

// The card writes back only the row it read: another user's change meanwhile
// refuses the save, and the other user's values stay.
TEST_F(AccountTest, ASaveOverAnotherUsersChangeIsRefused) {
  ASSERT_TRUE(model::ouvrir(session(), "TIERS-CLIENTS") && model::choisirLigne(session(), 2) && appuyer("GERER"));
  EXPECT_EQ(valeur("NUMCP"), "411002");
  EXPECT_TRUE(model::estInterdit(session(), "NUMCP"));
  ASSERT_TRUE(saisir("VILCP", "Figeac"));
  sql("UPDATE COMPT SET VILCP = 'Souillac' WHERE NUMCP = '411002'");
  EXPECT_FALSE(appuyer("B_ENREGISTRER"));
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
    ASSERT_TRUE(chercher(c.list, c.number) && model::choisirLigne(session(), 1) && appuyer("GERER"));
    const bool closes = appuyer("B_CLORE");
    EXPECT_EQ(dernierMessage().rfind(c.said, 0), 0u) << dernierMessage();
    EXPECT_EQ(sql(std::string("SELECT CCTRA FROM COMPT WHERE NUMCP = '") + c.number + "'"), closes ? "O" : "");
    if (!closes) model::fermer(session());
    model::fermer(session());
  }
  EXPECT_EQ(sql("SELECT group_concat(NUMCP) FROM COMPT WHERE CCTRA = 'O' AND NUMCP <> '411900'"), "411002");
  ASSERT_TRUE(chercher("TIERS-CLIENTS", "411002"));
  EXPECT_EQ(model::nombreLignes(session()), 0u);
  EXPECT_FALSE(appuyer("GERER"));
  EXPECT_EQ(dernierMessage(), "Aucune fiche choisie : la liste est vide.");
  EXPECT_FALSE(saisir("VCLOS", "oui"));
  EXPECT_EQ(dernierMessage(), "Comptes clos aussi : « oui » n'est pas accepté ; tapez O (oui) ou N (non).");
  ASSERT_TRUE(saisir("VCLOS", "o"));
  ASSERT_EQ(model::nombreLignes(session()), 1u);
  EXPECT_EQ(model::lignes(session())[0].at("V_ETAT"), "clos");
  // The general accounts are those of no tiers' nature.
  ASSERT_TRUE(chercher("TIERS-GENERAL", "4"));
  auto rows = model::lignes(session());
  EXPECT_FALSE(rows.empty());
  EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](auto& r) { return r.at("NUMCP").rfind("41", 0) == 0; }));
}

// A card saved, closed or reopened leaves its row in the audit trail, with what it
// changed: an IBAN changed there changes where the bank matching looks.
TEST_F(AccountTest, EachSaveCloseAndReopenOfACardIsInTheAuditTrail) {
  ASSERT_TRUE(model::ouvrir(session(), "TIERS-CLIENTS") && saisir("VCLOS", "O") && saisir("VRECHERCHE", "411001"));
  for (const char* press : {"B_ENREGISTRER", "B_CLORE", "B_ROUVRIR"}) {
    ASSERT_TRUE(model::choisirLigne(session(), 1) && appuyer("GERER"));
    ASSERT_TRUE(std::string(press) != "B_ENREGISTRER" || saisir("IBAN", "FR7630006000011234567890189"));
    ASSERT_TRUE(appuyer(press)) << dernierMessage();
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
  ASSERT_TRUE(model::ouvrir(session(), "MIRVAE-ACCES1") && appuyer("CREER"));
  user_.ajouterChoix(std::string("Nouveau client…"));
  user_.ajouterPilotage([](host::Session& s, host::Automate&) {
    ASSERT_TRUE(model::saisir(s, "LIBCP", "Atelier Combe"));
    ASSERT_TRUE(model::appuyer(s, "B_ENREGISTRER"));
  });
  ASSERT_TRUE(model::ouvrirChoix(session(), "VLIBCP1"));
  EXPECT_EQ(valeur("VLIBCP1") + " " + valeur("MIRVAE.NUMCP"), "Atelier Combe 411ATELIERC");
  EXPECT_EQ(sql("SELECT NATUC FROM COMPT WHERE NUMCP = '411ATELIERC'"), "C");
}

}  // namespace
