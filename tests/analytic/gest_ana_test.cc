// The analytic breakdown of one line, opened as an entry screen opens it, on the
// demo dossier's posts, keys and sections (operation dated 15/03/2024).
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/exports.h"
#include "model/mains.h"
#include "tests/entry/gestion1_fixture.h"
#include "tests/services/appelant.h"

namespace {

using namespace host;
using model::saisir;
using testing_support::ServicesTest;

// What the caller passes; amounts as typed, "" for zero.
struct Appel {
  std::string debit{}, credit{};
  std::string key{};
  std::string section{};
  int sign = 1;
  std::string mandatory = "N";
  std::string mode = "VMm";
};

class GestAnaTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    sql("INSERT INTO MIRVAL_M01 (IDENT) VALUES ('L1')");
  }

  // Opens the screen for line L1, plays `steps` on it, then closes it; false when
  // the call failed. Post and key come back in `post` and `key`.
  bool ouvrir(const Appel& a, const std::function<void(Session&)>& steps = nullptr) {
    Chaine ident("L1"), mode(a.mode), obligatoire(a.mandatory), section(a.section);
    Date date;
    date = "15/03/2024";
    Double cours(1);
    Monnaie debit, credit;
    debit = *Decimal::parse(a.debit.empty() ? "0" : a.debit);
    credit = *Decimal::parse(a.credit.empty() ? "0" : a.credit);
    Entier signe(a.sign);
    post = "";
    key = a.key;
    EvtParamRef evt(11, &ident, &mode, &date, &cours, &post, &key, &section, &debit, &credit, &signe, &obligatoire);
    user_.ajouterPilotage([&](Session& s, Automate&) {
      if (steps) steps(s);
    });
    return lancer("", "MIRVAE", "GEST_ANA", evt);
  }

  // The line's stored rows in NUMERO order: "SECTION debit/credit".
  std::string rows() {
    return sql("SELECT group_concat(CSECT || ' ' || MTADE || '/' || MTACR, ', ') FROM (SELECT * FROM MIRVAANA_M01 "
               "WHERE NUMERO LIKE 'L1|%' ORDER BY NUMERO)");
  }
  // A fresh dossier for the next case.
  void restart() {
    TearDown();
    SetUp();
  }

  static bool row(Session& s, const std::string& section, const std::string& amount) {
    return model::nouvelleLigne(s) && saisir(s, "LST_MIRVAANA_M01.CSECT", section) &&
           saisir(s, "LST_V_MTANA", amount) && model::validerLigne(s);
  }

  Chaine post, key;
};

TEST_F(GestAnaTest, AKeySpreadsTheLineAtStartAndTheFirstRowTakesTheRounding) {
  struct Cas {
    const char *cas, *setup;
    Appel appel;
    const char* rows;
    std::vector<std::string> messages;
  };
  const Cas cases[] = {
      {"parts égales", "", {.debit = "100", .key = "EGAL"}, "ADMIN 33.34/0, ATELIER 33.33/0, CHANTIER 33.33/0", {}},
      {"au crédit", "", {.credit = "250", .key = "ATEL"}, "ATELIER 0/150, CHANTIER 0/100", {}},
      {"une part nulle, d'une section inconnue", "INSERT INTO VENSE VALUES ('ATEL', 'ZZY', 0)",
       {.debit = "100", .key = "ATEL"}, "ATELIER 60/0, CHANTIER 40/0", {}},
      {"parts nulles", "INSERT INTO VENSE VALUES ('ATEL', 'ADMIN', 0); UPDATE VENSE SET MTVEN = 0",
       {.debit = "100", .key = "ATEL"}, "", {}},
      {"sections écartées",
       "INSERT INTO CRITA VALUES ('MIX', 'Mélange'); INSERT INTO VENSE VALUES ('MIX', 'ATELIER', 1), "
       "('MIX', 'SALON19', 1), ('MIX', 'ZZZ', 1), ('MIX', 'ADMIN', 1); UPDATE SECAN SET DTOUV = '2025-01-01' "
       "WHERE CSECT = 'ADMIN'",
       {.debit = "90", .key = "MIX"}, "ATELIER 90/0",
       {"La date d'ouverture de la section ADMIN est postérieure à la date d'opération !",
        "La section SALON19 est clôturée !", "La section ZZZ est inexistante !"}},
      {"section close acceptée par CLOAN",
       "INSERT INTO CRITA VALUES ('SAL', 'Salon'); INSERT INTO VENSE VALUES ('SAL', 'SALON19', 1); "
       "UPDATE SECAN SET CLOAN = 'O'",
       {.debit = "10", .key = "SAL"}, "SALON19 10/0", {}},
      {"section par défaut sans clé", "", {.credit = "12.5", .section = "ADMIN"}, "ADMIN 0/12.5", {}},
      // A share that rounds to nothing gives no row; when all do, the first takes the line.
      {"une part arrondie à rien", "", {.debit = "0.01", .key = "ATEL"}, "ATELIER 0.01/0", {}},
      {"toutes les parts arrondies à rien", "", {.debit = "0.01", .key = "EGAL"}, "ADMIN 0.01/0", {}},
      // Shares rounded up past the line: the first rows give back what is over, none below nothing.
      {"parts arrondies au-delà de la ligne", "", {.debit = "0.02", .key = "EGAL"}, "ATELIER 0.01/0, CHANTIER 0.01/0",
       {}},
  };
  for (const Cas& c : cases) {
    SCOPED_TRACE(c.cas);
    if (&c != cases) restart();
    if (*c.setup) base().exec(c.setup);
    ASSERT_TRUE(ouvrir(c.appel)) << session().transcript().rendu();
    EXPECT_EQ(rows(), c.rows);
    EXPECT_EQ(messages(), c.messages);
    // Each row stands under the line's prefix with a NUMERO of its own.
    EXPECT_EQ(sql("SELECT COUNT(DISTINCT NUMERO) = COUNT(*) FROM MIRVAANA_M01"), "1");
  }
}

TEST_F(GestAnaTest, ValidationWantsTheRowsToTotalTheMovement) {
  struct Cas {
    const char* cas;
    Appel appel;
    std::vector<std::pair<const char*, const char*>> typed;  // section, amount
    bool saved;
    const char* message;
  };
  const Cas cases[] = {
      {"mouvement nul obligatoire", {.mandatory = "O"}, {}, true, ""},
      {"aucune ligne, facultative", {.debit = "100"}, {}, true, ""},
      {"obligatoire sans poste", {.debit = "100", .mandatory = "O"}, {}, false,
       "La saisie de la ventilation analytique est obligatoire pour ce compte !"},
      {"total exact", {.debit = "100"}, {{"ATELIER", "60"}, {"CHANTIER", "40"}}, true, ""},
      {"un centime de moins", {.debit = "100"}, {{"ATELIER", "60"}, {"CHANTIER", "39.99"}}, false,
       "Le total ventilé est différent du montant du mouvement !"},
  };
  for (const Cas& c : cases) {
    SCOPED_TRACE(c.cas);
    if (&c != cases) restart();
    bool saved = false;
    ASSERT_TRUE(ouvrir(c.appel, [&](Session& s) {
      for (const auto& [section, amount] : c.typed) ASSERT_TRUE(row(s, section, amount));
      saved = model::appuyer(s, "VALID_DOC");
    }));
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(messages().empty() ? "" : messages().back(), std::string(c.message));
  }
}

TEST_F(GestAnaTest, ASectionIsTakenOnceAndOnlyWhileOpenAtTheOperationDate) {
  sql("UPDATE SECAN SET DTCLO = '2024-01-31' WHERE CSECT = 'ADMIN'");
  sql("INSERT INTO SECAN VALUES ('FUTUR', 'Futur', 'N', 'N', '2025-01-01', '')");
  sql("INSERT INTO SECAN VALUES ('LIBRE', 'Toujours ouverte', 'O', 'O', '2025-01-01', '2020-01-01')");
  const std::pair<const char*, const char*> cases[] = {
      {"ATELIER", "La section a déjà été saisie !"},
      {"SALON19", "Cette section est clôturée...Saisie impossible !"},
      {"FUTUR", "La date d'ouverture de la section est postérieure à la date d'opération...Saisie impossible !"},
      {"ADMIN", "La date de clôture de la section est antérieure à la date d'opération...Saisie impossible "},
      {"ZZZ", "La section est inexistante !"},
      {"LIBRE", ""},
  };
  ASSERT_TRUE(ouvrir({.debit = "100"}, [&](Session& s) {
    // The row being changed may keep its own section.
    ASSERT_TRUE(row(s, "ATELIER", "60") && model::allerLigne(s, 1));
    EXPECT_TRUE(saisir(s, "LST_MIRVAANA_M01.CSECT", "ATELIER"));
    ASSERT_TRUE(model::validerLigne(s) && model::nouvelleLigne(s));
    for (const auto& [section, message] : cases) {
      SCOPED_TRACE(section);
      std::size_t seen = messages().size();
      EXPECT_EQ(saisir(s, "LST_MIRVAANA_M01.CSECT", section), *message == '\0');
      EXPECT_EQ(messages().size() == seen ? "" : messages().back(), std::string(message));
    }
  }));
}

TEST_F(GestAnaTest, TheBalanceButtonGivesWhatIsMissingAndNeverLess) {
  ASSERT_TRUE(ouvrir({.credit = "100"}, [&](Session& s) {
    auto solde = [&](const char* section) {
      return model::nouvelleLigne(s) && saisir(s, "LST_MIRVAANA_M01.CSECT", section) && model::appuyer(s, "BT_SOLDE");
    };
    ASSERT_TRUE(row(s, "ATELIER", "60") && solde("CHANTIER"));
    EXPECT_EQ(model::valeur(s, "LST_V_MTANA"), "40.00");
    ASSERT_TRUE(saisir(s, "LST_V_MTANA", "50") && model::validerLigne(s));
    ASSERT_TRUE(solde("ADMIN"));
    EXPECT_EQ(model::valeur(s, "LST_V_MTANA") + " " + model::valeur(s, "V_RESTE_ANA"), "0.00 -10.00");
  }));
}

// A negative line turned to the other side: the user sees and types the line's sign.
TEST_F(GestAnaTest, TheSignShowsTheLineAsTypedAndStoresItOnTheMovementSide) {
  ASSERT_TRUE(ouvrir({.credit = "100", .sign = -1}, [&](Session& s) {
    EXPECT_EQ(model::valeur(s, "V_MTLIG"), "-100.00");
    ASSERT_TRUE(row(s, "ATELIER", "-20"));
    EXPECT_EQ(model::valeur(s, "V_TOT_ANA"), "-20.00");
    ASSERT_TRUE(row(s, "CHANTIER", "-80"));
    EXPECT_TRUE(model::appuyer(s, "VALID_DOC"));
  }));
  EXPECT_EQ(rows(), "ATELIER 0/20, CHANTIER 0/80");
}

TEST_F(GestAnaTest, WithoutTheDossierParametersTheScreenSaysSoAndLeaves) {
  sql("DELETE FROM PARAM");
  bool shown = false;
  EXPECT_TRUE(ouvrir({.debit = "100"}, [&](Session&) { shown = true; }));
  EXPECT_FALSE(shown);
  EXPECT_EQ(messages(), std::vector<std::string>{sql("SELECT TEXTE FROM LIBEL WHERE CODE = '0028'")});
}

TEST_F(GestAnaTest, RowsOfALineThatChangedSideAndAmountFollowIt) {
  // Shrunk below a cent a row, the first rows give what is over and go.
  for (const auto& [credit, spread] : {std::pair{"100", "ATELIER 0/33.34, CHANTIER 0/33.33, ADMIN 0/33.33"},
                                       std::pair{"0.02", "CHANTIER 0/0.01, ADMIN 0/0.01"}}) {
    restart();
    sql("INSERT INTO MIRVAANA_M01 VALUES ('A1', 'L1|000001', 'ATELIER', '10', '0'), "
        "('A2', 'L1|000002', 'CHANTIER', '10', '0'), ('A3', 'L1|000003', 'ADMIN', '10', '0')");
    ASSERT_TRUE(ouvrir({.credit = credit}));
    EXPECT_EQ(rows(), spread);
  }
}

TEST_F(GestAnaTest, ChoosingAKeyReplacesTheRowsAndConsultationRefusesEveryChooser) {
  user_.ajouterChoix("EGAL");
  ASSERT_TRUE(ouvrir({.debit = "100", .section = "ATELIER"}, [&](Session& s) {
    EXPECT_TRUE(model::appuyer(s, "CPCRITA_CHOISIR")) << s.transcript().rendu();
    EXPECT_TRUE(model::appuyer(s, "VALID_DOC"));
  }));
  EXPECT_EQ(rows(), "ADMIN 33.34/0, ATELIER 33.33/0, CHANTIER 33.33/0");
  EXPECT_EQ(key, "EGAL");

  for (const char* chooser : {"CPPOANA_CHOISIR", "CPCRITA_CHOISIR", "CPSECAN_CHOISIR"}) {
    SCOPED_TRACE(chooser);
    ASSERT_TRUE(ouvrir({.debit = "100", .mode = "Vv"}, [&](Session& s) { model::appuyer(s, chooser); }));
    EXPECT_EQ(messages().back(), "Opération interdite en mode visualisation !");
  }
  EXPECT_EQ(rows(), "ADMIN 33.34/0, ATELIER 33.33/0, CHANTIER 33.33/0");
}

// A client invoice on a sales account with a key: the spread proposed when the
// analytic screen opens is kept with the operation and reaches the ledger with its
// movement.
class AnalyticRoadTest : public testing_support::Gestion1Test {
 protected:
  // A new invoice whose line on 707000 opens the analytic screen, played there by `steps`.
  bool ventilee(const std::function<void(Session&)>& steps = [](Session& s) { model::appuyer(s, "VALID_DOC"); }) {
    user_.ajouterPilotage([steps](Session& s, Automate&) { steps(s); });
    return creer() && client() && ligne("707000", "100") && model::allerLigne(session(), 1) && appuyer("BT_ANALYTIQUE");
  }
};

TEST_F(AnalyticRoadTest, TheRowsWrittenAtStartReachTheLedgerWithTheirMovement) {
  ASSERT_TRUE(ventilee() && enregistrer("1")) << session().transcript().rendu();
  EXPECT_EQ(sql("SELECT group_concat(CSECT || ' ' || MTACR, ', ') FROM (SELECT * FROM MIRVAANA ORDER BY NUMERO)"),
            "ATELIER 60, CHANTIER 40") << session().transcript().rendu();
  EXPECT_TRUE(testing_support::incoherences(base()).empty());
  // The printed ledger shows the rows under their movement (the posting's test proves
  // how they are written there).
  std::ostringstream ledger;
  app::imprimerGrandLivre(base(), ledger);
  EXPECT_TRUE(testing_support::inOrder(ledger.str(), {"section ATELIER", "section CHANTIER"}));
}

// Another key, chosen or typed, spreads the line again; the line and its movement
// carry the key of their rows.
TEST_F(AnalyticRoadTest, AnotherKeyRespreadsTheLineAndTheLineCarriesIt) {
  const struct {
    const char* cas;
    std::function<bool(Session&)> key;
  } roads[] = {
      {"choisie",
       [this](Session& s) {
         user_.ajouterChoix("EGAL");
         return model::appuyer(s, "CPCRITA_CHOISIR");
       }},
      {"tapée", [](Session& s) { return model::saisir(s, "V_CCRIT", "EGAL"); }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.cas);
    ASSERT_TRUE(ventilee([&](Session& s) {
      EXPECT_FALSE(model::saisir(s, "V_CCRIT", "NULLE"));
      EXPECT_TRUE(road.key(s)) << s.transcript().rendu();
      EXPECT_EQ(model::lignes(s).size(), 3u);
      model::appuyer(s, "VALID_DOC");
    }) && enregistrer("1")) << session().transcript().rendu();
    EXPECT_EQ(sql("SELECT (SELECT CCRIT FROM MIRVAL ORDER BY rowid DESC LIMIT 1) || ' ' || (SELECT CCRIT FROM MOUVE "
                  "WHERE NUMCP = '707000' ORDER BY rowid DESC LIMIT 1)"),
              "EGAL EGAL");
    model::fermer(session());
  }
  EXPECT_EQ(sql("SELECT group_concat(CSECT) FROM (SELECT CSECT FROM MIRVAANA ORDER BY NUMERO)"),
            "ADMIN,ATELIER,CHANTIER,ADMIN,ATELIER,CHANTIER");
}

// The same line moved to an account without analytic leaves its breakdown behind.
TEST_F(AnalyticRoadTest, ALineMovedToAnotherAccountLeavesItsBreakdownBehind) {
  ASSERT_TRUE(ventilee() && saisir("LST_MIRVAL.NUMCP", "708500") && model::validerLigne(session()));
  EXPECT_TRUE(ecran().ecran()->estInterdit("BT_ANALYTIQUE"));
  ASSERT_TRUE(enregistrer("1")) << session().transcript().rendu();
  EXPECT_EQ(sql("SELECT (SELECT count(*) FROM MIRVAANA) || (SELECT count(*) FROM VTSEC)"), "00");
}

// A breakdown changed on a saved operation, then given up with the changes, is not
// saved by the next change.
TEST_F(AnalyticRoadTest, ABreakdownGivenUpWithItsChangesIsNotSavedLater) {
  ASSERT_TRUE(ventilee() && enregistrer("1"));
  model::fermer(session());
  ASSERT_TRUE(ouvrirFiche(sql("SELECT IDENT FROM MIRVAE"), "VMCAm") && model::allerLigne(session(), 1));
  user_.ajouterPilotage([](Session& s, Automate&) {
    model::saisir(s, "V_CCRIT", "EGAL");
    model::appuyer(s, "VALID_DOC");
  });
  ASSERT_TRUE(appuyer("BT_ANALYTIQUE"));
  ASSERT_TRUE(appuyer("B_ABAND_DOC")) << session().transcript().rendu();
  ASSERT_TRUE(model::allerLigne(session(), 1) && saisir("LST_V_HT", "200") && model::validerLigne(session()));
  ASSERT_TRUE(appuyer("B_VALID_DOC")) << session().transcript().rendu();
  EXPECT_EQ(sql("SELECT group_concat(CSECT || ' ' || MTACR, ', ') FROM (SELECT * FROM MIRVAANA ORDER BY NUMERO)"),
            "ATELIER 120, CHANTIER 80") << session().transcript().rendu();
}

}  // namespace
