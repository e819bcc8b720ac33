// What the entry screens of the kinds share and where they differ: their branch
// tables, a new operation's defaults, the checks of accounts and lines, the expense
// note's counterparty and line labels, the miscellaneous operation's sides, the
// direction, line accounts and running balance of bank and cash operations, and what
// a save forces to the disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "tests/entry/gestion1_fixture.h"

namespace {

using testing_support::Gestion1Test;

class KindsTest : public Gestion1Test {
 protected:
  // Client 411001's invoice VT1 of 1200, open, due on 01/04/2024.
  void factureOuverte() {
    base().exec("INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE, DTPIE, MONNAIE_IDENT, COURS) VALUES ('00000000001', "
                "'VT1', 'VT', '2024-03-01', '2024-03-01', 'EUR', 1); INSERT INTO MOUVE (UNIQ, NPIES, NLIGS, NUMCP, "
                "NUMJL, DTOPE, MTDEB, INDX2) VALUES (1, '00000000001', '000000000010001', '411001', 'VT', "
                "'2024-03-01', '1200', '411001|2024-03-01'); INSERT INTO ECHEA (NUSYS, UNIQ, NPIES, INDX1, DTECH, "
                "MTECH, MTECHS, MTRES, MTRESS) VALUES (1, 1, '00000000001', '1', '2024-04-01', '1200', '1200', '1200', "
                "'1200')");
  }
  // The justification window, when it opens, puts the remainder on the due date.
  void justifieraLaLigne() {
    user_.ajouterPilotage([](host::Session& s, host::Automate&) {
      model::appuyer(s, "VALID");
      model::appuyer(s, "VALID");
    });
  }
};

TEST_F(KindsTest, EachKindRegistersEveryBranchOnceInItsOrder) {
  // The client invoice's, in the order of its registration.
  const std::vector<std::string> invoice = {
      "INIT", "CTRL_DEFAUT_COLONNE", "CTRL_CUSTOM_COLONNE", "CTRL_CACHE_COLONNE ", "AVANT_DEBUT", "DEBUT",
      "SELECTION_TRI", "COMMANDE1", "INFO_FICHE", "CONSTITUER_INFO_FICHE", "COMPLETER_INFO_FICHE", "IMPRIME",
      "IMPR_FICHE", "MODIFICATION", "CREAT2", "DEBUT_VISUALISATION", "DEBUT_MODIFICATION", "DEBUT_CREATION",
      "APRES_DEBUT_CREATION", "FIN_CREATION", "IMPORTATION_LIGNES", "DEBUT_FICHE", "V_CMODEL",
      "V_CMODEL_CHOISIR", "MODTE_CHOISIR", "MODTE_GENERER", "DTOPE", "VLIBCP1", "NUMCP", "COMPT1_CHOISIR",
      "CONTROLER_COMPT", "NPIEC_ENTREE", "NPIEC", "PREFIXE_NUMERO_PIECE", "INPIE_ENTREE",
      "PREFIXE_INTITULE_PIECE", "P1_SORTIE", "GRP1_SORTIE", "CONTROLER_P1", "CONTROLER_GRP1", "SELECTION",
      "CTRL_DEBUT_LIGNE", "DEBUT_CREATION_LIGNE", "GESTION_ANALY_OUI_NON", "LST_ENTREE",
      "INCREMENTE_NUMERO_PIECE", "V_SAISIE_COMPT2_FERME", "V_SAISIE_COMPT", "SAISIE_MTT", "LST_MIRVAL.NUMCP",
      "LST_VLIBCP2", "COMPT2_CHOISIR", "LST_V_HT", "LST_MIRVAL.COTVA", "CDTVA_CHOISIR", "LST_MIRVAL.TVA",
      "CALCUL_MTT_LIGNE", "CALCUL_TVA_SELON_HT", "CALCUL_TVA_SELON_TTC", "CALCUL_TTC", "CALCUL_HT",
      "B_VALID_DOC", "VALID_DOC", "VALIDATION", "CONTROLER_LST", "APRES_VALIDATION", "AVANT_SUPPRESSION",
      "B_ABAND_DOC", "VALIDATION_LIGNE", "APRES_VALIDATION_LIGNE", "APRES_SUPPRESSION_LIGNE", "BT_ANALYTIQUE",
      "APPEL_ANALYTIQUE", "CALCUL_TOTAUX", "EXTRACTION_DONNEES", "EXTRACTION_TABLE_MIRVAANA",
      "SUPPRESSION_DONNEES", "SUPPRESSION_TABLE_MIRVAANA", "VALIDATION_DONNEES", "VALIDATION_TABLE_MIRVAANA",
      "CTRL_CHOISIR", "CTRL_OUVRE", "DIALOGUE", "MONNAIE_CHOISIR", "MONNAIE_IDENT", "COURS", "CTRL_BASCULER",
      "CTRL_ACTUALISER_MODE", "CTRL_ACTUALISER_BASCULE", "ACTUALISER_INFO_MONETAIRES", "DEFINIR_BASCULE",
      "MAJ_LIGNES_MEMOIRE",
  };
  const std::vector<std::string> models = {"V_CMODEL", "V_CMODEL_CHOISIR", "MODTE_CHOISIR", "MODTE_GENERER"};
  const std::vector<std::string> treasury = {
      "TYPE_DR", "CALCUL_SOLDE", "AFFICHER_SOLDE", "TYPLB_CHOISIR", "TESTS_VALIDATION", "BT_JUSTIF",
      "APPEL_JUSTIFICATION", "EXTRACTION_TABLE_MIRVAJUS", "SUPPRESSION_TABLE_MIRVAJUS", "VALIDATION_TABLE_MIRVAJUS"};
  const struct {
    int kind;
    std::vector<std::string> left, added;
  } cases[] = {
      {1, {}, {"CORRECTED_INVOICE"}},
      {2, {}, {"SUPPLIER_INVOICE"}},
      {3, models, {"VTIERS1", "VTIERS1_FERME", "FAIT_INPIE", "TYPFR_CHOISIR", "LST_MIRVAL.LIBEC", "LIRE_LIGNE_PRECEDENTE"}},
      {4, {}, treasury},
      {5, {}, treasury},
      {6,
       {"VLIBCP1", "NUMCP", "COMPT1_CHOISIR", "LST_VLIBCP2", "COMPT2_CHOISIR"},
       {"COMPT_CHOISIR", "LST_VLIBCP", "LST_VLIBSENS_DC", "CALCUL_DC", "TYPLB_CHOISIR", "TESTS_VALIDATION",
        "EXTRACTION_TABLE_MIRVAJUS", "SUPPRESSION_TABLE_MIRVAJUS", "VALIDATION_TABLE_MIRVAJUS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    kind_ = c.kind;
    std::vector<std::string> expected;
    std::copy_if(invoice.begin(), invoice.end(), std::back_inserter(expected),
                 [&](const std::string& name) { return std::find(c.left.begin(), c.left.end(), name) == c.left.end(); });
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    ASSERT_TRUE(creer());
    EXPECT_EQ(ecran().branches(), expected);
    // A part the kind lacks leaves none of its declarations behind.
    EXPECT_EQ(ecran().variable("V_CMODEL") != nullptr, c.kind != 3);
    EXPECT_EQ(ecran().variable("VLIBCP2") != nullptr, c.kind != 6);
    model::fermer(session());
  }
}

TEST_F(KindsTest, ANewOperationTakesItsKindsDefaults) {
  // Bank and cash: the first account of the kind by number, the journal that keeps
  // it, a receipt typed with its taxes, no due date.
  const struct {
    int kind;
    const char *label, *defaults;  // type | journal | account | due date | amount typed | direction
  } cases[] = {
      {1, "Facture client n° ", "FC | VT |  | 15/03/2024 | 1 | "},
      {2, "Facture fournisseur n° ", "FF | AC |  | 15/03/2024 | 1 | "},
      {3, "Note de frais personnel n° ", "NDF | AC |  | 15/03/2024 | 1 | "},
      {4, "Opération bancaire", "BQ | BQ1 | 512100 |  | 2 | R"},
      {5, "Opération de caisse", "CA | CA | 530000 |  | 2 | R"},
      {6, "Opération diverse", "OD | OD |  |  | 2 | "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    kind_ = c.kind;
    ASSERT_TRUE(creer());
    EXPECT_EQ(ecran().modeCourant(), "C");
    EXPECT_EQ(valeurs({"MIRVAE.TYPE", "MIRVAE.NUMJL", "MIRVAE.NUMCP", "MIRVAE.DTECH", "MIRVAE.SAISIE_MTT",
                       "MIRVAE.TYPE_DR"}),
              c.defaults);
    EXPECT_TRUE(valeur("MIRVAE.INPIE").starts_with(c.label)) << valeur("MIRVAE.INPIE");
    EXPECT_EQ(ecran().ecran()->commandeLibelle(1), "Infos fiche");
    EXPECT_TRUE(appuyer("CTRL_CACHE_COLONNE "));
    EXPECT_EQ(dernierMessage(), "Cette liste n'est pas personnalisable.");
    model::fermer(session());
  }
}

TEST_F(KindsTest, AccountChecksNameWhatIsWrong) {
  // An account left out of the lists is refused as closed, even with the right nature.
  sql("UPDATE COMPT SET CCTRA = 'O' WHERE NUMCP = '758000'");
  base().exec("INSERT INTO COMPT (NUMCP, LIBCP, NATUC) VALUES ('425000', 'Avances au personnel', 'A')");
  const struct {
    int kind;
    const char *object, *value, *message;  // nullptr: accepted
  } cases[] = {
      {1, "VLIBCP1", "Inconnu SA", "Le compte Client est inexistant !"},
      {1, "VLIBCP1", "Scierie Maurel Frères", "Le compte n'est pas de nature <Client> !"},
      {1, "VLIBCP1", "Ancien client Dufaure", "Le compte 411900 est fermé à la saisie."},
      {1, "VLIBCP1", "Cabinet Vaillergues", nullptr},
      {1, "LST_MIRVAL.NUMCP", "999999", "Le compte est inexistant !"},
      {1, "LST_MIRVAL.NUMCP", "601000", "Le compte n'est pas de nature <Produit> !"},
      {1, "LST_MIRVAL.NUMCP", "758000", "Le compte 758000 est fermé à la saisie."},
      {1, "LST_MIRVAL.NUMCP", "", nullptr},
      {1, "LST_MIRVAL.NUMCP", "707000", nullptr},
      // A supplier's line takes a charge or a fixed asset, and is told both natures.
      {2, "VLIBCP1", "Brasserie Lissandre", "Le compte n'est pas de nature <Fournisseur>"},
      {2, "LST_MIRVAL.NUMCP", "708500", "Le compte n'est pas de nature <Charge>@ni <Immobilisation>"},
      {2, "LST_MIRVAL.NUMCP", "218300", nullptr},
      {2, "LST_MIRVAL.NUMCP", "601000", nullptr},
      // Staff are the 421 accounts: another of the staff nature is one of another nature.
      {3, "VLIBCP1", "Avances au personnel", "Le compte n'est pas de nature <Personnel> !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.object + " = " + c.value);
    kind_ = c.kind;
    bool line = std::string(c.object) != "VLIBCP1";
    ASSERT_TRUE(creer() && (!line || (tiers() && model::nouvelleLigne(session()))));
    std::size_t before = messages().size();
    EXPECT_EQ(saisir(c.object, c.value), !c.message);
    if (c.message) {
      EXPECT_EQ(dernierMessage(), c.message);
      EXPECT_EQ(ecran().ecran()->focus(), c.object);
      EXPECT_EQ(valeur(line ? "LST_MIRVAL.NUMCP" : "MIRVAE.NUMCP"), "");
    } else {
      EXPECT_EQ(messages().size(), before);
    }
    model::fermer(session());
  }
  // A client typed by its title sets the header's account, and an empty title clears it.
  kind_ = 1;
  ASSERT_TRUE(creer() && client("Cabinet Vaillergues"));
  EXPECT_EQ(valeur("MIRVAE.NUMCP"), "411003");
  ASSERT_TRUE(saisir("VLIBCP1", ""));
  EXPECT_EQ(valeur("MIRVAE.NUMCP"), "");
}

// The header's account typed by its number is chosen as by its title (refused, number
// and title stay; taken, title and journal follow); the save refuses one of another
// nature however it came, and numbers a bank operation in its account's journal.
TEST_F(KindsTest, AHeaderAccountTypedByItsNumberIsCheckedAsByItsTitleAndAgainAtTheSave) {
  const struct {
    int kind;
    const char *wrong, *nature, *right, *shown, *line, *journal;  // shown "": set by another road
  } cases[] = {{1, "606100", "Client", "411003", "Cabinet Vaillergues | VT", "706000", "VT"},
               {2, "411001", "Fournisseur", "401002", "Quincaillerie Delpeyrat | AC", "601000", "AC"},
               {3, "401001", "Personnel", "421002", "Roques Émilie | AC", "625100", "AC"},
               {4, "530000", "Banque", "512200", "Banque compte projets | BQ2", "411001", "BQ2"},
               {5, "512100", "Caisse", "530000", "Caisse | CA", "411001", "CA"},
               {4, "530000", "Banque", "512200", "", "411001", "BQ2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.shown);
    kind_ = c.kind;
    const auto poser = [this](const char* account) { session().action([&] { ecran().MIRVAE_NUMCP = account; }); };
    ASSERT_TRUE(creer());
    const std::string before = valeurs({"MIRVAE.NUMCP", "VLIBCP1"});
    EXPECT_FALSE(saisir("MIRVAE.NUMCP", c.wrong));
    EXPECT_TRUE(dernierMessage().starts_with("Le compte n'est pas de nature <" + std::string(c.nature) + ">"));
    EXPECT_EQ(valeurs({"MIRVAE.NUMCP", "VLIBCP1"}), before);
    ASSERT_TRUE(*c.shown ? saisir("MIRVAE.NUMCP", c.right) : (poser(c.right), true));
    EXPECT_EQ(*c.shown ? valeurs({"VLIBCP1", "MIRVAE.NUMJL"}) : "", c.shown);
    ASSERT_TRUE(ligne(c.line, "100"));
    poser(c.wrong);
    EXPECT_FALSE(enregistrer());
    EXPECT_EQ(dernierMessage(), "Le compte " + std::string(c.wrong) + " n'est pas de nature <" + c.nature +
                                    "> : choisissez-en un de cette nature.");
    poser(c.right);
    ASSERT_TRUE(enregistrer());
    EXPECT_EQ(sql("SELECT group_concat(DISTINCT NUMJL) FROM MOUVE WHERE NUMCP = '" + std::string(c.right) + "'"),
              c.journal);
    model::fermer(session());
  }
}

// Typed in the order of the columns: account, side, amount, then an overtyped VAT.
TEST_F(KindsTest, LineChecksRefuseTheLineInTheirOrder) {
  const struct {
    int kind;
    const char *account, *side, *amount, *vat, *message, *focus;
  } cases[] = {
      {1, "", "", "100", "", "La saisie d'un compte produit est obligatoire !", "LST_VLIBCP2"},
      {1, "708500", "", "0", "", "La saisie d'un montant HT est obligatoire !", "LST_V_HT"},
      {1, "758000", "", "100", "5", "La saisie d'un code TVA est obligatoire !", "LST_MIRVAL.COTVA"},
      {6, "", "D", "", "", "La saisie d'un compte général est obligatoire !", "LST_VLIBCP"},
      {6, "445660", "D", "", "", "La saisie d'un montant TVA est obligatoire !", "LST_MIRVAL.TVA"},
      {6, "627000", "D", "", "", "La saisie d'un montant TTC est obligatoire !", "LST_V_HT"},
      {6, "627000", "", "12", "", "La saisie d'un sens D/C est obligatoire !", "LST_MIRVAL.SENS_DC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    kind_ = c.kind;
    ASSERT_TRUE(creer() && tiers() && model::nouvelleLigne(session()) && saisir("LST_MIRVAL.NUMCP", c.account));
    for (auto [object, text] : {std::pair{"LST_VLIBSENS_DC", c.side}, {"LST_V_HT", c.amount}, {"LST_MIRVAL.TVA", c.vat}})
      ASSERT_TRUE(!*text || saisir(object, text)) << object;
    EXPECT_FALSE(model::validerLigne(session()));
    EXPECT_EQ(dernierMessage(), c.message);
    EXPECT_EQ(ecran().ecran()->focus(), c.focus);
    EXPECT_TRUE(model::lignes(session()).empty());
    model::fermer(session());
  }
}

// A line takes the VAT codes its kind's window offers: sales codes on a client
// invoice, the others on a supplier's, purchase codes on an expense note; a
// miscellaneous line any.
TEST_F(KindsTest, ALineTakesOnlyTheVatCodesItsKindOffers) {
  const struct {
    int kind;
    const char *account, *code, *message;  // nullptr: taken
  } cases[] = {
      {1, "707000", "A20", "Le code TVA A20 n'est pas un code de vente !"},
      {1, "707000", "V10", nullptr},
      {2, "601000", "V20", "Le code TVA V20 n'est pas un code d'achat !"},
      {2, "601000", "A10", nullptr},
      {3, "625100", "V20", "Le code TVA V20 n'est pas un code d'achat !"},
      {6, "601000", "V20", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.code);
    kind_ = c.kind;
    ASSERT_TRUE(creer() && tiers() && model::nouvelleLigne(session()) && saisir("LST_MIRVAL.NUMCP", c.account));
    EXPECT_EQ(saisir("LST_MIRVAL.COTVA", c.code), !c.message);
    if (c.message) {
      EXPECT_EQ(dernierMessage(), c.message);
      EXPECT_EQ(ecran().ecran()->focus(), "LST_MIRVAL.COTVA");
    } else {
      EXPECT_EQ(valeur("LST_MIRVAL.COTVA"), c.code);
    }
    model::fermer(session());
  }
}

TEST_F(KindsTest, AnExpenseNoteIsAStaffMembersUntilItsCounterpartyTypeChanges) {
  kind_ = 3;
  ASSERT_TRUE(creer());
  EXPECT_EQ(valeur("VTIERS"), "P");
  // Staff are chosen by number among the accounts beginning with 421.
  user_.ajouterChoix("421002");
  ASSERT_TRUE(model::ouvrirChoix(session(), "VLIBCP1"));
  EXPECT_EQ(session().transcript().textes("choix").back(), "Comptes de personnel commençant par 421");
  EXPECT_EQ(valeurs({"VLIBCP1", "MIRVAE.NUMCP"}), "Roques Émilie | 421002");
  // A supplier: the staff member goes and the label follows.
  ASSERT_TRUE(saisir("VTIERS", "F") && appuyer("VTIERS1"));
  EXPECT_EQ(valeurs({"VLIBCP1", "MIRVAE.NUMCP"}), " | ");
  EXPECT_TRUE(valeur("MIRVAE.INPIE").starts_with("Facture frais fournisseur n° ")) << valeur("MIRVAE.INPIE");
  EXPECT_FALSE(client("Roques Émilie"));
  EXPECT_TRUE(client("Scierie Maurel Frères"));
  // Once its number is drawn (the lines reached, or the note saved before), the label takes it at once.
  ASSERT_TRUE(saisir("VTIERS", "P") && appuyer("VTIERS1") && tiers() && ligne("625100", "40", "-"));
  ASSERT_TRUE(saisir("VTIERS", "F") && appuyer("VTIERS1"));
  EXPECT_EQ(valeur("MIRVAE.INPIE"), "Facture frais fournisseur n° " + valeur("MIRVAE.NPIEC"));
  // No type, no choice.
  ASSERT_TRUE(saisir("VTIERS", ""));
  EXPECT_TRUE(model::ouvrirChoix(session(), "VLIBCP1"));
  EXPECT_EQ(dernierMessage(), "La saisie d'un type de tiers est obligatoire !");
}

TEST_F(KindsTest, AnExpenseLineIsLabelledByItsTypeOrByTheLineBefore) {
  kind_ = 3;
  ASSERT_TRUE(creer() && tiers() && ligne("625100", "40", "-", false));
  user_.ajouterChoix("REPAS");
  ASSERT_TRUE(model::ouvrirChoix(session(), "LST_MIRVAL.LIBEC"));
  EXPECT_EQ(valeur("LST_MIRVAL.LIBEC"), "Frais de repas");
  ASSERT_TRUE(model::validerLigne(session()) && ligne("625600", "12", "-", false) && saisir("LST_MIRVAL.LIBEC", " "));
  EXPECT_EQ(valeur("LST_MIRVAL.LIBEC"), "Frais de repas");
  // The line account choice opens on the travel expenses.
  user_.ajouterChoix("Réceptions");
  ASSERT_TRUE(model::ouvrirChoix(session(), "LST_MIRVAL.NUMCP"));
  EXPECT_EQ(session().transcript().textes("choix").back(), "Comptes de charges commençant par 625");
}

TEST_F(KindsTest, AMiscellaneousVatAccountTakesItsAmountAsVatAndAnUnbalancedPieceIsRefused) {
  // A miscellaneous line: account, side, then amount (including tax) or, on a VAT
  // account, its VAT.
  auto ligneOd = [this](const std::string& account, const std::string& sense, const std::string& amount) {
    bool vat = sql("SELECT instr(NATUC, 'T') > 0 FROM COMPT WHERE NUMCP = '" + account + "'") == "1";
    return model::nouvelleLigne(session()) && saisir("LST_MIRVAL.NUMCP", account) && saisir("LST_VLIBSENS_DC", sense) &&
           saisir(vat ? "LST_MIRVAL.TVA" : "LST_V_HT", amount) && model::validerLigne(session());
  };
  kind_ = 6;
  ASSERT_TRUE(creer());
  // A VAT settlement: the VAT owed paid from the bank, the deductible VAT set off.
  ASSERT_TRUE(ligneOd("445711", "D", "500"));
  EXPECT_EQ(valeurs({"LST_MIRVAL.HT", "LST_MIRVAL.TTC"}), "0.00 | 500.00");
  EXPECT_TRUE(ecran().ecran()->estInterdit("LST_V_HT"));
  ASSERT_TRUE(ligneOd("445660", "C", "180") && ligneOd("512100", "C", "300"));
  EXPECT_EQ(valeurs({"V_TOT_DEB", "V_TOT_CRE", "V_SOLDE"}), "500.00 | 480.00 | 20.00");
  enregistrer();
  EXPECT_EQ(dernierMessage(),
            "L'opération n'est pas équilibrée : débit 500.00, crédit 480.00, écart 20.00.@La validation est impossible !");
  EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE"), 0);

  ASSERT_TRUE(model::allerLigne(session(), 3) && saisir("LST_V_HT", "320") && model::validerLigne(session()));
  EXPECT_EQ(valeur("V_SOLDE"), "0.00");
  ASSERT_TRUE(enregistrer());
  EXPECT_EQ(sql("SELECT HT || ' ' || TVA || ' ' || TTC || ' ' || DEBPIS || ' ' || CREPIS FROM MIRVAE"),
            "320 680 1000 500 500");
  // Its movements, sides and VAT account included, are the posting table's to prove.
  EXPECT_TRUE(testing_support::incoherences(base()).empty());
}

TEST_F(KindsTest, ABankLineTakesTheAccountOfItsDirectionTypedInFull) {
  // With lines on expense and revenue accounts (PRE19 "1"), a receipt takes a revenue
  // and a payment a charge; otherwise a client and a supplier.
  const struct {
    const char *pre19, *direction, *accepted, *refused, *refusal, *required;
  } cases[] = {
      {"1", "R", "706000", "601000", "Le compte n'est pas de nature <Produit> !",
       "La saisie d'un compte Produit est obligatoire !"},
      {"1", "D", "601000", "706000", "Le compte n'est pas de nature <Charge> !",
       "La saisie d'un compte Charge est obligatoire !"},
      {"", "R", "411001", "401001", "Le compte n'est pas de nature <Client> !",
       "La saisie d'un compte Tiers est obligatoire !"},
      {"", "D", "401001", "411001", "Le compte n'est pas de nature <Fournisseur> !",
       "La saisie d'un compte Tiers est obligatoire !"},
  };
  kind_ = 4;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pre19) + c.direction);
    sql("UPDATE PARAM SET PRE19 = '" + std::string(c.pre19) + "'");
    ASSERT_TRUE(creer() && saisir("MIRVAE.TYPE_DR", c.direction));
    EXPECT_FALSE(ligne(c.refused, "100"));
    EXPECT_EQ(dernierMessage(), c.refusal);
    EXPECT_FALSE(saisir("LST_MIRVAL.NUMCP", std::string(c.accepted).substr(0, 3) + "*"));
    EXPECT_EQ(dernierMessage(), "Vous devez choisir un n° de compte");
    EXPECT_TRUE(saisir("LST_MIRVAL.NUMCP", c.accepted) && saisir("LST_V_HT", "100") && model::validerLigne(session()));
    EXPECT_FALSE(ligne("", "100"));
    EXPECT_EQ(dernierMessage(), c.required);
    model::fermer(session());
  }
}

TEST_F(KindsTest, TheBankBalanceFollowsEachLineAndCountsASavedOperationOnce) {
  kind_ = 4;
  ASSERT_TRUE(creer());
  EXPECT_EQ(valeurs({"V_SOLDE", "V_TSOLDE"}), "0.00 | ");
  // A receipt brings its lines in, a payment takes them out of what the ledger holds.
  const struct {
    const char *direction, *account, *amount, *balance;
  } steps[] = {
      {"R", "411001", "1000", "1000.00 | D"},
      {"R", "411002", "250.50", "1250.50 | D"},
      {"D", "401001", "2000", "749.50 | C"},
      {"D", "401002", "-749.50", "0.00 | "},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.amount);
    if (valeur("MIRVAE.TYPE_DR") != step.direction) {
      // The receipt is saved: the payment starts from the ledger's balance.
      ASSERT_TRUE(enregistrer("2"));
      // Neither a payment nor a receipt: refused. A payment typed in lower case is one.
      EXPECT_FALSE(saisir("MIRVAE.TYPE_DR", "x"));
      EXPECT_EQ(dernierMessage(), "Le sens doit être D (dépense) ou R (recette) !");
      EXPECT_EQ(valeur("MIRVAE.TYPE_DR"), "R");
      ASSERT_TRUE(saisir("MIRVAE.TYPE_DR", "dépense"));
      EXPECT_EQ(valeurs({"MIRVAE.TYPE_DR", "V_SOLDE"}), std::string(step.direction) + " | 1250.50");
    }
    ASSERT_TRUE(ligne(step.account, step.amount));
    EXPECT_EQ(valeurs({"V_SOLDE", "V_TSOLDE"}), step.balance);
  }
  model::fermer(session());
  // The saved receipt, opened again, is not counted beside its own posted piece.
  ASSERT_TRUE(ouvrirFiche(sql("SELECT IDENT FROM MIRVAE WHERE TYPE = 'BQ'"), "VMCAm"));
  EXPECT_EQ(valeurs({"V_SOLDE", "V_TSOLDE"}), "1250.50 | D");
  // It keeps the journal its piece was numbered in, which is its account's: another bank is refused.
  ASSERT_TRUE(saisir("VLIBCP1", "Banque compte projets"));
  appuyer("B_VALID_DOC");
  EXPECT_EQ(dernierMessage(), "L'opération est numérotée dans le journal BQ1 du compte 512100 : elle ne peut passer "
                              "au compte 512200. Supprimez-la et saisissez-la sur ce compte.");
  EXPECT_EQ(sql("SELECT group_concat(NUMCP) FROM MOUVE WHERE NUMCP LIKE '512%'"), "512100");
}

// The disk is forced once for each operation saved and posted, and once for each
// removed: never for what only draws a number or keeps a line being typed.
TEST_F(KindsTest, OnlyTheSaveAndTheRemovalOfAnOperationForceTheDisk) {
  for (auto [kind, account] : {std::pair{1, "706300"}, {2, "601000"}, {3, "625100"}, {4, "411001"}, {5, "411001"}}) {
    SCOPED_TRACE(kind);
    kind_ = kind;
    long long forced = base().ecrituresForcees();
    auto newlyForced = [&] { return base().ecrituresForcees() - std::exchange(forced, base().ecrituresForcees()); };
    ASSERT_TRUE(creer() && tiers() && ligne(account, "100") && ligne(account, "20"));
    EXPECT_EQ(newlyForced(), 0);
    ASSERT_TRUE(enregistrer("1"));
    EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE WHERE NPIES <> ''"), 1);
    EXPECT_EQ(newlyForced(), 1);
    model::fermer(session());
    ASSERT_TRUE(ouvrirFiche(sql("SELECT IDENT FROM MIRVAE"), "VMCAv"));
    ASSERT_TRUE(appuyer("SUPPRESSION")) << session().transcript().rendu();
    EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE") + nombre("SELECT count(*) FROM PIECE"), 0);
    EXPECT_EQ(newlyForced(), 1);
  }
}

TEST_F(KindsTest, ALineAccountClosedOrGoneBeforeSavingStopsTheSave) {
  const struct {
    int kind;
    const char *account, *change, *dialogue, *shown;
  } cases[] = {
      // An invoice's line, its client 411001 still open.
      {1, "708500", "UPDATE COMPT SET CCTRA = 'O' WHERE NUMCP = '708500'", "", "Le compte 708500 est fermé à la saisie."},
      {4, "411001", "UPDATE COMPT SET CCTRA = 'O' WHERE NUMCP = '411001'",
       "Information : Le compte suivant est interdit en saisie : 411001 | 1~OK | 2~Voir le mémo",
       "Un compte interdit en saisie ne reçoit plus d'écriture."},
      {4, "411002", "DELETE FROM COMPT WHERE NUMCP = '411002'", "", "Le compte suivant est inexistant : 411002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    kind_ = c.kind;
    ASSERT_TRUE(creer() && tiers() && ligne(c.account, "80"));
    sql(c.change);
    user_.ajouterDialogue("1");
    if (*c.dialogue) user_.ajouterDialogue("2");  // sees the memo
    appuyer("B_VALID_DOC");
    EXPECT_EQ(*c.dialogue ? session().transcript().textes("dialogue").back() : "", c.dialogue);
    EXPECT_TRUE(dernierMessage().starts_with(c.shown)) << dernierMessage();
    EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE"), 0);
    model::fermer(session());
  }
}

}  // namespace

// A bank line on a client opens the justification of its due dates when the dossier
// justifies them; a line that changes account loses what it justified.
TEST_F(KindsTest, ABankLineJustifiesItsClientsDueDatesAndLosesThemWithItsAccount) {
  factureOuverte();
  auto ouvertures = [this] {
    auto shown = session().transcript().textes("ouvre");
    return std::count(shown.begin(), shown.end(), "MIRVAE-GEST_JUS");
  };
  kind_ = 4;
  const struct {
    const char *cas, *pfo13, *then, *amount;
    long long opened, kept;
  } cases[] = {
      {"non géré par le dossier", "N", "", "", 0, 0},
      {"justifiée", "O", "", "", 1, 1},
      {"autre client", "O", "411002", "1200", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cas);
    sql("UPDATE PARAM SET PFO13 = '" + std::string(c.pfo13) + "'");
    ASSERT_TRUE(creer());
    session().transcript().vider();
    if (*c.pfo13 == 'O') justifieraLaLigne();
    ASSERT_TRUE(ligne("411001", "1200"));
    ASSERT_TRUE(!*c.then || (model::allerLigne(session(), 1) && saisir("LST_MIRVAL.NUMCP", c.then) &&
                             saisir("LST_V_HT", c.amount) && model::validerLigne(session())));
    EXPECT_EQ(ouvertures(), c.opened);
    EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAJUS_M01"), c.kept);
    model::fermer(session());
    sql("DELETE FROM MIRVAJUS_M01");
  }

  // The due date a line justified is offered again once that line is deleted, or its
  // operation abandoned or closed; another line of the same operation still finds it taken.
  sql("UPDATE PARAM SET PFO13 = 'O'");
  const auto justifie = [this] { return justifieraLaLigne(), ligne("411001", "1200"); };
  const struct {
    const char* cas;
    std::function<bool()> then;
    bool offered;
  } again[] = {
      {"ligne supprimée", [&] { return model::allerLigne(session(), 1) && model::supprimerLigne(session()); }, true},
      {"opération abandonnée", [&] { return appuyer("B_ABAND_DOC") && creer(); }, true},
      {"écran fermé", [&] { model::fermer(session()); return creer(); }, true},
      {"autre ligne", [] { return true; }, false},
  };
  for (const auto& c : again) {
    SCOPED_TRACE(c.cas);
    ASSERT_TRUE(creer() && justifie() && c.then());
    session().transcript().vider();
    ASSERT_TRUE(c.offered ? justifie() : ligne("411001", "1200"));
    const auto shown = session().transcript().textes("message");
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "Aucune échéance à justifier pour ce compte."), !c.offered);
    EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAJUS_M01"), 1);
    model::fermer(session());
  }
  EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAJUS_M01"), 0);
}

// A bank operation's direction turns its lines to the other side: it changes only when
// every line's account suits the new direction and no line settles due dates in the
// old one; the save checks the accounts again.
TEST_F(KindsTest, ABankOperationChangesDirectionOnlyWhereItsLinesFollow) {
  factureOuverte();
  sql("UPDATE COMPT SET NATUC = 'CF' WHERE NUMCP = '411001'");
  kind_ = 4;
  const struct {
    const char *cas, *pfo13, *account, *refusal;
  } cases[] = {
      {"compte client", "N", "411002",
       "La ligne 1 (compte 411002) ne convient pas à une dépense : son compte n'est pas de nature <Fournisseur>. "
       "Changez son compte ou supprimez-la avant de changer le sens."},
      {"échéance réglée", "O", "411001",
       "La ligne 1 (compte 411001) règle des échéances dans le sens actuel : annulez d'abord sa justification "
       "(« Justifier ») ou supprimez la ligne, puis changez le sens."},
      {"client et fournisseur", "N", "411001", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cas);
    sql("UPDATE PARAM SET PFO13 = '" + std::string(c.pfo13) + "'");
    ASSERT_TRUE(creer());
    if (*c.pfo13 == 'O') justifieraLaLigne();
    ASSERT_TRUE(ligne(c.account, "1200"));
    EXPECT_EQ(saisir("MIRVAE.TYPE_DR", "D"), !*c.refusal);
    EXPECT_EQ(*c.refusal ? dernierMessage() : "", c.refusal);
    EXPECT_EQ(valeurs({"MIRVAE.TYPE_DR", "V_TSOLDE"}), *c.refusal ? "R | D" : "D | C");
    model::fermer(session());
  }
  // An account that no longer suits the direction by the time of the save.
  ASSERT_TRUE(creer() && ligne("411001", "1200"));
  sql("UPDATE COMPT SET NATUC = 'F' WHERE NUMCP = '411001'");
  enregistrer();
  EXPECT_EQ(dernierMessage(), "La ligne 1 (compte 411001) ne convient pas à une recette : son compte n'est pas de "
                              "nature <Client>.");
  EXPECT_EQ(nombre("SELECT count(*) FROM MIRVAE"), 0);
}
