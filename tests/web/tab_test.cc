// A tab's session played as the server plays it, without HTTP: the screens as the
// page shows them, what an action asks (modal screens included) answered by what the
// page sends, and the prints a tab serves.
#include "app/web/tab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app/script.h"
#include "app/web/session_worker.h"
#include "app/web/wording.h"
#include "dossier/dossier.h"
#include "host/counter.h"
#include "host/database.h"
#include "tests/support/fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

using nlohmann::json;
using namespace std::string_literals;

class WebTabTest : public testing_support::DossierTest {
 protected:
  void TearDown() override {
    std::filesystem::remove_all(app::dossierImpressions(path_));
    DossierTest::TearDown();
  }

  static json act(app::web::Tab& tab, json request, const json& madeOn = nullptr) {
    if (madeOn.is_object()) request.update({{"ecran", madeOn["ecran"]["code"]}, {"vue", madeOn["ecran"]["vue"]}});
    return tab.act(app::web::parseRequest(request.dump()));
  }

  // Plays gestures that the screens all accept; returns the last reply.
  static json jouer(app::web::Tab& tab, const std::vector<json>& steps) {
    json state;
    for (const json& step : steps) {
      state = act(tab, step);
      EXPECT_TRUE(state["accepte"]) << step.dump() << " : " << state["journal"].dump();
    }
    return state;
  }

  // The gestures the page sends.
  static json ouvrir(const std::string& module) { return {{"geste", "ouvrir"}, {"module", module}}; }
  static json appuyer(const std::string& objet) { return {{"geste", "appuyer"}, {"objet", objet}}; }
  static json saisir(const std::string& objet, const std::string& texte) {
    return {{"geste", "saisir"}, {"objet", objet}, {"texte", texte}};
  }
  static json geste(const std::string& nom, int ligne = 0) {
    return ligne ? json{{"geste", nom}, {"ligne", ligne}} : json{{"geste", nom}};
  }

  // The value shown for `name` on the screen in front of a state.
  static std::string valeur(const json& state, const std::string& name) {
    for (const json& o : state["ecran"]["objets"])
      if (o["nom"] == name) return o["valeur"];
    ADD_FAILURE() << name << " absent de l'écran";
    return "";
  }
};

// A supplier invoice entered from the page: its screen as shown, the analytic
// breakdown worked on its modal screen, and the save's dialog.
TEST_F(WebTabTest, AnInvoiceIsWorkedAsThePageShowsItAndLandsOnceWithEveryAnswerGiven) {
  const json press = appuyer("BT_ANALYTIQUE");
  auto nothingInTheDossier = [&] {
    for (const char* table : {"MIRVAE", "MIRVAL", "MIRVAANA", "PIECE", "VTSEC"})
      EXPECT_EQ(sql(std::string("SELECT count(*) FROM ") + table), "0") << table;
  };

  // A line of wood, 2400 HT, its account spread by the key ATEL, chosen for its
  // analytic breakdown.
  app::web::Tab tab(path_);
  json state = jouer(tab, {ouvrir("MIRVAE-ACCES2"), appuyer("CREER"), saisir("VLIBCP1", "Scierie Maurel Frères"),
                           geste("nouvelle_ligne"), saisir("LST_MIRVAL.NUMCP", "601000"), saisir("LST_V_HT", "2400"),
                           geste("valider_ligne"), geste("aller_ligne", 1)});
  EXPECT_EQ(state["pile"], json({"MIRVAE-ACCES2", "MIRVAE-GESTION2"}));
  // The page offers the screen's buttons, never an event of its cycles.
  std::vector<std::string> buttons;
  for (const json& a : state["ecran"]["actions"]) buttons.push_back(a["nom"]);
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), "B_VALID_DOC"), buttons.end());
  EXPECT_EQ(std::find(buttons.begin(), buttons.end(), "VALIDATION"), buttons.end());

  // Pressed, the button opens the breakdown spread by the account's key, and the
  // action waits for the gestures made on it; the screen behind is as it was.
  json waiting = act(tab, press);
  EXPECT_FALSE(waiting["accepte"]);
  EXPECT_EQ(waiting["ecran"]["code"], "MIRVAE-GESTION2");
  EXPECT_EQ(waiting["attente"]["sorte"], "ecran");
  EXPECT_EQ(waiting["attente"]["rang"], 0);
  EXPECT_TRUE(waiting["attente"]["refus"].is_null());
  const json& modal = waiting["attente"]["etat"];
  EXPECT_EQ(modal["pile"].back(), "MIRVAE-GEST_ANA");
  EXPECT_EQ(modal["ecran"]["code"], "MIRVAE-GEST_ANA");
  EXPECT_EQ(modal["ecran"]["liste"]["lignes"].size(), 2u);
  EXPECT_TRUE(std::any_of(modal["ecran"]["actions"].begin(), modal["ecran"]["actions"].end(),
                          [](const json& a) { return a["nom"] == "VALID_DOC"; }));

  // The person shares the wood evenly, one gesture after the other; the page sends
  // what was done on the screen so far, drops a refused gesture, and answers a
  // choice window opened on the screen after the screen's entry.
  const json typed = {geste("aller_ligne", 1), saisir("LST_V_MTANA", "1200"), geste("valider_ligne"),
                      geste("aller_ligne", 2), saisir("LST_V_MTANA", "1200"), geste("valider_ligne")};
  const json validate = appuyer("VALID_DOC"), close = geste("fermer");
  const json pick = geste("nouvelle_ligne"), window = {{"geste", "choix"}, {"objet", "LST_MIRVAANA_M01.CSECT"}};
  auto onScreen = [](std::vector<json> gestes) { return json{{"sorte", "ecran"}, {"gestes", gestes}}; };
  const struct {
    json reponses;
    std::string attente;                       // what the action then waits for; "" when it ran to its end
    int rang;
    json refus;                                // the gesture refused, null when none
    std::pair<std::string, std::string> shown;  // on the modal screen
    std::string message;                       // in the journal
  } steps[] = {
      {{onScreen({typed[0], typed[1], typed[2], validate})}, "ecran", 0, 3, {"V_RESTE_ANA", "240.00"},
       "Le total ventilé est différent du montant du mouvement"},
      {{onScreen({pick, window})}, "choix", 1, nullptr, {}, ""},
      {{onScreen({pick, window}), {{"sorte", "choix"}, {"valeur", "ADMIN"}}}, "ecran", 0, nullptr,
       {"LST_MIRVAANA_M01.CSECT", "ADMIN"}, ""},
      {{onScreen({typed[0], typed[1], typed[2], typed[3], typed[4], typed[5]})}, "ecran", 0, nullptr,
       {"V_RESTE_ANA", "0.00"}, ""},
      {{onScreen({typed[0], typed[1], typed[2], typed[3], typed[4], typed[5], validate, close})}, "", 0, nullptr, {},
       ""},
  };
  for (const auto& step : steps) {
    json request = press;
    request["reponses"] = step.reponses;
    json r = act(tab, request);
    SCOPED_TRACE(request.dump() + "\n" + r.dump());
    EXPECT_NE(r["journal"].dump().find(step.message), std::string::npos);
    if (step.attente.empty()) {
      EXPECT_TRUE(r["accepte"]);
      EXPECT_TRUE(r["attente"].is_null());
      EXPECT_EQ(r["ecran"]["code"], "MIRVAE-GESTION2");
      continue;
    }
    EXPECT_EQ(r["attente"]["sorte"], step.attente);
    EXPECT_EQ(r["attente"]["rang"], step.rang);
    if (!step.shown.first.empty()) {
      EXPECT_EQ(r["attente"]["refus"], step.refus);
      EXPECT_EQ(valeur(r["attente"]["etat"], step.shown.first), step.shown.second);
    }
    nothingInTheDossier();
  }
  // A modal gesture the screen does not know is the page's mistake.
  json wrong = press;
  wrong["reponses"] = {{{"sorte", "ecran"}, {"gestes", {saisir("NULLE_PART", "1")}}}};
  EXPECT_THROW(act(tab, wrong), app::web::BadRequest);
  // What the screen computes is never typed into, on the screen in front or on a modal
  // one: the page's mistake, named.
  json intoModal = press;
  intoModal["reponses"] = {onScreen({saisir("V_MTLIG", "9")})};
  for (const auto& [request, named] : {std::pair{saisir("V_TOT_TTC", "9"), "« Total TTC »"},
                                       std::pair{intoModal, "« Montant de la ligne »"}}) {
    try {
      act(tab, request);
      ADD_FAILURE() << request.dump();
    } catch (const app::web::BadRequest& e) {
      EXPECT_NE(std::string(e.what()).find(named), std::string::npos) << e.what();
    }
  }

  // Unanswered, the save stops at its dialog, shows it, and writes nothing; played
  // again with the answer, it posts the line's breakdown as the person typed it.
  jouer(tab, {geste("nouvelle_ligne"), saisir("LST_MIRVAL.NUMCP", "624100"), saisir("LST_V_HT", "150"),
              geste("valider_ligne")});
  json save = appuyer("B_VALID_DOC");
  json asked = act(tab, save);
  EXPECT_FALSE(asked["accepte"]);
  EXPECT_EQ(asked["attente"]["sorte"], "dialogue");
  for (const json& e : asked["journal"]) EXPECT_NE(e["sorte"], "erreur") << e.dump();
  nothingInTheDossier();
  save["reponses"] = {{{"sorte", "dialogue"}, {"valeur", "1"}}};
  json saved = act(tab, save);
  EXPECT_TRUE(saved["accepte"]) << saved["journal"].dump();
  EXPECT_TRUE(saved["attente"].is_null());
  EXPECT_EQ(sql("SELECT group_concat(s, ', ') FROM (SELECT CSECT || ' ' || MTADE AS s FROM VTSEC JOIN MOUVE ON "
                "MOUVE.UNIQ = VTSEC.MOUVE_UNIQ WHERE NUMCP = '601000' ORDER BY CSECT)"),
            "ATELIER 1200, CHANTIER 1200");
  EXPECT_EQ(sql("SELECT count(*) FROM PIECE"), "1");
  EXPECT_EQ(testing_support::incoherences(base()), std::vector<std::string>{});
}

// A document's lines take the line gestures; the justification's due dates, rows
// opened and typed in place, take none, which the page then does not offer.
TEST_F(WebTabTest, OnlyADocumentsLinesTakeLineGestures) {
  base().exec("INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE, DTPIE) VALUES ('00000000001', 'VT1', 'VT', '2024-03-01', "
              "'2024-03-01'); INSERT INTO MOUVE (UNIQ, NPIES, NLIGS, NUMCP, NUMJL, DTOPE, MTDEB, INDX2) VALUES (1, "
              "'00000000001', '000000000010001', '411001', 'VT', '2024-03-01', '1200', '411001|2024-03-01'); INSERT INTO "
              "ECHEA (NUSYS, UNIQ, NPIES, INDX1, DTECH, MTECH, MTECHS, MTRES, MTRESS) VALUES (1, 1, '00000000001', '1', "
              "'2024-04-01', '1200', '1200', '1200', '1200'); UPDATE PARAM SET PFO13 = 'O'");
  app::web::Tab tab(path_);
  json line = jouer(tab, {ouvrir("MIRVAE-ACCES4"), appuyer("CREER"), geste("nouvelle_ligne"),
                          saisir("LST_MIRVAL.NUMCP", "411001"), saisir("LST_V_HT", "1200")});
  EXPECT_EQ(line["ecran"]["liste"]["gestes"],
            json({"nouvelle_ligne", "valider_ligne", "supprimer_ligne", "abandonner_ligne"}));
  json waiting = act(tab, geste("valider_ligne"));
  ASSERT_EQ(waiting["attente"]["etat"]["ecran"]["code"], "MIRVAE-GEST_JUS") << waiting.dump();
  EXPECT_EQ(waiting["attente"]["etat"]["ecran"]["liste"]["gestes"], json::array());
}

// A list sends the columns its layout shows and nothing else of its rows; the
// tiers' lists, whose layout is made from their family's, are searched by name.
TEST_F(WebTabTest, AListSendsTheColumnsItShowsAndIsSearched) {
  app::web::Tab tab(path_);
  json clients = jouer(tab, {ouvrir("TIERS-CLIENTS"), saisir("VRECHERCHE", "Bras")});
  ASSERT_TRUE(clients["accepte"]) << clients.dump();
  const json& rows = clients["ecran"]["liste"]["lignes"];
  ASSERT_FALSE(rows.empty());
  for (const json& row : rows) {
    EXPECT_EQ(row["LIBCP"].get<std::string>().rfind("Bras", 0), 0u) << row.dump();
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"LIBCP", "NUMCP", "SIREN", "VILCP", "V_ETAT"}));
  }
}

// A list read far down is not sent again at each gesture: a reply carries the rows
// after those the page says it holds of the same reading, and the whole list once it
// was read again.
TEST_F(WebTabTest, AListSendsOnlyTheRowsThePageDoesNotHold) {
  base().exec("DELETE FROM MIRVAE");
  base().exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 250) "
      "INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMCP, NPIEC) SELECT printf('%08d', i), 'FC', "
      "'" + host::jourIso(testing_support::jourDeTest()) + "', '411001', 'VT' || i FROM n");
  app::web::Tab tab(path_);
  const json opened = jouer(tab, {ouvrir("MIRVAE-ACCES1")})["ecran"]["liste"];
  ASSERT_EQ(opened["lignes"].size(), 100u);
  const json reading = opened["lecture"];
  auto held = [&](const json& lecture, int count) { return json{{"lecture", lecture}, {"nombre", count}}; };
  const json whole = act(tab, geste("lire_plus", 150))["ecran"]["liste"];
  ASSERT_EQ(whole["lignes"].size(), 200u);
  EXPECT_EQ(whole["depuis"], 0);
  const struct { const char* what; json request; json reading; std::size_t from, rows; } cases[] = {
      {"lu plus loin", {{"geste", "lire_plus"}, {"ligne", 250}, {"tenue", held(reading, 200)}}, reading, 200, 50},
      {"ligne choisie", {{"geste", "choisir_ligne"}, {"ligne", 3}, {"tenue", held(reading, 250)}}, reading, 250, 0},
      {"lecture d'avant", {{"geste", "choisir_ligne"}, {"ligne", 4}, {"tenue", held(reading.get<unsigned>() + 1000, 9)}},
       reading, 0, 250},
      {"relue", {{"geste", "saisir"}, {"objet", "VNPIEC"}, {"texte", "VT1"}, {"tenue", held(reading, 250)}}, nullptr, 0, 0},
  };
  json readOn;
  for (const auto& c : cases) {
    const json list = act(tab, c.request)["ecran"]["liste"];
    if (readOn.is_null()) readOn = list;
    if (c.reading.is_null()) {
      EXPECT_NE(list["lecture"], reading) << c.what;
      EXPECT_EQ(list["depuis"], 0) << c.what;
      continue;
    }
    EXPECT_EQ(list["lecture"], c.reading) << c.what;
    EXPECT_EQ(list["depuis"], c.from) << c.what;
    ASSERT_EQ(list["lignes"].size(), c.rows) << c.what;
    if (c.rows && !c.from) {
      EXPECT_EQ(list["lignes"][0], whole["lignes"][0]) << c.what;
      EXPECT_EQ(list["lignes"][200], readOn["lignes"][0]) << c.what;
    }
  }
}

// A tab serves a print by the plain name its reply gave it, nothing else.
TEST_F(WebTabTest, APrintIsFoundByTheNameItsReplyGaveOnly) {
  app::web::Tab tab(path_);
  jouer(tab, {ouvrir("MIRVAE-ACCES1")});
  json printed = act(tab, appuyer("IMPR_LISTE"));
  ASSERT_EQ(printed["impressions"].size(), 1u) << printed.dump();
  std::string name = printed["impressions"][0];
  auto path = tab.print(name);
  ASSERT_TRUE(path);
  EXPECT_TRUE(std::filesystem::exists(*path));
  const std::string dossier = std::filesystem::path(path_).filename().string();
  const std::string folder = std::filesystem::path(*path).parent_path().filename().string();
  for (const std::string& file : {"liste1-999.pdf"s, "../" + dossier, "../../etc/passwd"s, folder + "/" + name, ""s})
    EXPECT_FALSE(tab.print(file)) << file;
}

// A client invoice saved and printed is offered beside its form as its legal invoice
// and its Factur-X, which the tab then serves; while the dossier lacks a mention the
// law requires, the reply names the option to set and offers nothing; while its VAT
// is too far from its base × rate, the Factur-X is not made and the reply says why.
TEST_F(WebTabTest, ASavedAndPrintedClientInvoiceIsOfferedAsItsLegalInvoice) {
  app::web::Tab tab(path_);
  jouer(tab, {ouvrir("MIRVAE-ACCES1")});
  auto saveAndPrint = [&](const char* vat = "150") {
    jouer(tab, {appuyer("CREER"), saisir("VLIBCP1", "Brasserie Lissandre"), geste("nouvelle_ligne"),
                saisir("LST_MIRVAL.NUMCP", "706300"), saisir("LST_V_HT", "1500"), saisir("LST_MIRVAL.TVA", vat),
                geste("valider_ligne")});
    json saved = act(tab, {{"geste", "appuyer"}, {"objet", "B_VALID_DOC"}, {"reponses", {{{"sorte", "dialogue"}, {"valeur", "3"}}}}});
    EXPECT_EQ(saved["impressions"].size(), 1u);  // the form, opened as before; the others are offered
    jouer(tab, {geste("fermer")});
    return saved["journal"].dump();
  };
  EXPECT_NE(saveAndPrint().find("mirvae set " + path_ + " company_siret"), std::string::npos);
  for (const char* option : {"company_address', '4 rue des Forges", "company_postcode', '24000", "company_town', 'Périgueux",
                             "company_siren', '732829320", "company_siret', '73282932000074", "company_legal_form', 'SARL",
                             "company_capital', '10000", "company_rcs', 'Périgueux", "company_vat_number', 'FR44732829320",
                             "company_late_rate', '12.5"})
    base().exec(std::string("INSERT OR REPLACE INTO DOSSIER_INFO (CLE, VALEUR) VALUES ('") + option + "')");
  json offered = json::parse(saveAndPrint());
  std::vector<std::string> files;
  for (const json& e : offered)
    if (e["sorte"] == "document" && tab.print(e["nom"])) files.push_back(*tab.print(e["nom"]));
  ASSERT_EQ(files.size(), 2u) << offered.dump();
  EXPECT_NE(testing_support::runCommand("qpdf --list-attachments '" + files[1] + "'").out.find("factur-x.xml"), std::string::npos);
  // A VAT the European rules refuse for its rate (one unit from base × rate): the legal invoice only.
  const std::string offers = saveAndPrint("151");
  EXPECT_TRUE(testing_support::inOrder(offers, {"\"facture-", "Factur-X non produite : la facture VT", "(151,00)"})) << offers;
  EXPECT_EQ(offers.find("\"facturx-"), std::string::npos) << offers;
}

// An account's card typed into holds work not saved, as a document does: the page
// asks before closing it.
TEST_F(WebTabTest, ACardTypedIntoHoldsWorkNotSaved) {
  app::web::Tab tab(path_, nullptr);
  const struct { json gesture; bool unsaved; } steps[] = {
      {ouvrir("TIERS-CLIENTS"), false}, {appuyer("GERER"), false},  {saisir("ADRE1", "1 rue Neuve"), true},
      {appuyer("B_ABANDONNER"), false}, {appuyer("CREER"), false}, {saisir("LIBCP", "Nouveau client X"), true},
  };
  for (const auto& step : steps) {
    json r = act(tab, step.gesture);
    SCOPED_TRACE(step.gesture.dump() + "\n" + r.dump());
    EXPECT_TRUE(r["accepte"]);
    EXPECT_EQ(r["ecran"].value("modifie", false), step.unsaved);
  }
  // Under a list opened over it, the card still holds that work: leaving the page asks.
  EXPECT_TRUE(act(tab, ouvrir("MIRVAE-ACCES1"))["modifie_dessous"]);
}

// What the page is told of a document: whether it holds work not saved, what a
// save landed, why an input was refused in words, and another tab on the same
// operation, whose late save is refused. A save or a removal sent again once its answer
// was lost finds another screen than it was made on, and is refused, nothing played.
TEST_F(WebTabTest, ADocumentSaysWhatIsNotSavedWhatLandedAndWhoElseHasIt) {
  app::web::OpenDocuments open;
  app::web::Tab tab(path_, &open);
  // Another person's tab, on a thread of its own as the server runs it.
  app::web::SessionWorker other(path_, &open);
  auto inOther = [&](std::vector<json> steps) { return other.run([&](app::web::Tab& t) { return jouer(t, steps); }); };
  const json save = {{"geste", "appuyer"}, {"objet", "B_VALID_DOC"}, {"reponses", {{{"sorte", "dialogue"}, {"valeur", "1"}}}}};
  const struct { json gesture; bool accepted, unsaved; } steps[] = {
      {ouvrir("MIRVAE-ACCES2"), true, false},
      {appuyer("CREER"), true, false},
      {saisir("VLIBCP1", "Personne"), false, false},
      {saisir("VLIBCP1", "Scierie Maurel Frères"), true, true},
      {saisir("VLIBCP1", "Scierie Maurel Fre\u0300res"), true, true},  // as a Mac types it
      {geste("nouvelle_ligne"), true, true},
      {saisir("LST_MIRVAL.NUMCP", "601000"), true, true},
      {saisir("LST_V_HT", "12O0"), false, true},
      {saisir("LST_V_HT", "100"), true, true},
      {geste("valider_ligne"), true, true},
      {save, true, false},
  };
  json r, shown;
  for (const auto& step : steps) {
    shown = r;
    r = act(tab, step.gesture, shown);
    SCOPED_TRACE(step.gesture.dump() + "\n" + r.dump());
    EXPECT_EQ(r["accepte"], step.accepted);
    EXPECT_EQ(r["ecran"].value("modifie", false), step.unsaved);
    if (step.gesture.value("texte", "") == "12O0") {
      EXPECT_EQ(r["journal"].back(), json({{"sorte", "refus"}, {"texte", "Montant : « 12O0 » n'est pas accepté."},
                                           {"objet", "LST_V_HT"}, {"titre", "Montant"}}));
    }
  }
  ASSERT_EQ(r["enregistrements"].size(), 1u) << r.dump();
  EXPECT_EQ(r["enregistrements"][0]["npiec"], sql("SELECT NPIEC FROM MIRVAE"));
  EXPECT_EQ(r["enregistrements"][0]["npies"], sql("SELECT NPIES FROM MIRVAE"));
  EXPECT_NE(r["enregistrements"][0]["npies"], "");
  EXPECT_THROW(act(tab, save, shown), app::web::StaleGesture);

  // Both tabs open it to modify it; the second is told, and a change abandoned
  // leaves nothing unsaved.
  const std::vector<json> modify = {geste("fermer"), geste("choisir_ligne", 1), appuyer("MODIFIER")};
  EXPECT_FALSE(jouer(tab, modify)["ecran"]["partage"]);
  EXPECT_FALSE(jouer(tab, {geste("aller_ligne", 1)})["ecran"]["modifie"]);  // looked at only
  EXPECT_TRUE(inOther({ouvrir("MIRVAE-ACCES2"), modify[1], modify[2]})["ecran"]["partage"]);
  const json label = saisir("MIRVAE.INPIE", "Changé");
  EXPECT_TRUE(jouer(tab, {label})["ecran"]["modifie"]);
  EXPECT_FALSE(jouer(tab, {appuyer("B_ABAND_DOC")})["ecran"]["modifie"]);
  const json saved = jouer(tab, {label, save});
  inOther({label});
  json late = other.run([&](app::web::Tab& t) { return act(t, save); });
  EXPECT_FALSE(late["accepte"]);
  EXPECT_TRUE(late["ecran"]["modifie"]);
  EXPECT_NE(late["journal"].dump().find("\"Cette fiche a été modifiée ou supprimée par un autre utilisateur"),
            std::string::npos) << late.dump();
  // Deleted, the operation is named as it went.
  const std::string npiec = sql("SELECT NPIEC FROM MIRVAE");
  json gone = act(tab, appuyer("SUPPRESSION"), saved);
  ASSERT_TRUE(gone["accepte"]) << gone.dump();
  EXPECT_THROW(act(tab, appuyer("SUPPRESSION"), saved), app::web::StaleGesture);
  EXPECT_EQ(gone["suppressions"], json::array({{{"table", "MIRVAE"}, {"ident", r["enregistrements"][0]["ident"]},
                                                {"npiec", npiec}}}));

  // Its page leaving, a session is let go soon, unless the page comes back.
  const auto soon = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  const std::chrono::milliseconds hours = std::chrono::hours(8), second = std::chrono::seconds(1);
  other.leave();
  EXPECT_TRUE(other.idle(soon, hours, second));
  inOther({});
  EXPECT_FALSE(other.idle(soon, hours, second));
}

// A gesture sent again with its number, its answer lost on the way, is answered as it
// was and played once; one with an older number is refused; one without a number is
// played as always. A request of the tab's pages shares the count.
TEST_F(WebTabTest, ANumberedGestureSentAgainIsPlayedOnce) {
  app::web::Tab tab(path_);
  const json save = {{"geste", "appuyer"}, {"objet", "B_VALID_DOC"}, {"reponses", {{{"sorte", "dialogue"}, {"valeur", "1"}}}}};
  const json account = saisir("LST_MIRVAL.NUMCP", "601000"), next = geste("nouvelle_ligne");
  jouer(tab, {ouvrir("MIRVAE-ACCES2"), appuyer("CREER"), saisir("VLIBCP1", "Scierie Maurel Frères")});
  const struct { std::vector<json> before; json gesture; std::size_t rows; } cases[] = {
      {{}, next, 0},
      {{account, saisir("LST_V_HT", "100")}, geste("valider_ligne"), 1},
      {{next, account, saisir("LST_V_HT", "200"), geste("valider_ligne"), next, account, saisir("LST_V_HT", "300"),
        geste("valider_ligne"), geste("aller_ligne", 2)},
       geste("supprimer_ligne"), 2},
      {{}, save, 0},
  };
  unsigned long long number = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gesture.dump());
    jouer(tab, c.before);
    json sent = c.gesture;
    sent["numero"] = ++number;
    const json first = act(tab, sent), shown = tab.state();
    ASSERT_TRUE(first["accepte"]) << first.dump();
    EXPECT_EQ(act(tab, sent), first);
    EXPECT_EQ(tab.state(), shown);
    sent["numero"] = number - 1;
    EXPECT_THROW(act(tab, sent), app::web::StaleGesture);
    EXPECT_EQ(tab.state(), shown);
    EXPECT_EQ(shown["ecran"]["liste"]["lignes"].size(), c.rows) << shown["ecran"]["liste"].dump();
  }
  EXPECT_EQ(sql("SELECT count(*) FROM MIRVAL"), "2");
  EXPECT_EQ(sql("SELECT group_concat(HT + 0) FROM (SELECT HT FROM MIRVAL ORDER BY NUMERO)"), "100,300");
  // The pages' requests count on; without a number, as a script sends it, played each time.
  int ran = 0;
  auto work = [&](host::Session&) { return json(++ran); };
  EXPECT_EQ(tab.run(work, number + 1)["resultat"], 1);
  EXPECT_EQ(tab.run(work, number + 1)["resultat"], 1);
  EXPECT_THROW(tab.run(work, number), app::web::StaleGesture);
  EXPECT_EQ(tab.run(work)["numero"], number + 1);
  EXPECT_EQ(ran, 2);
}

// On a server, a tab that closes leaves its connection, work tables emptied, to the
// next tab of the dossier; one that may only read keeps it from the others.
TEST(WebTabServerTest, ATabClosedLeavesItsConnectionToTheNext) {
  MIRVAE_POSTGRES_OR_SKIP(url);
  dossier::creerDossier(*url, true, testing_support::jourDeTest());
  app::web::IdleConnections idle;
  auto backend = [](app::web::Tab& tab, const std::string& also = "") {
    return tab.run([&](host::Session& s) {
      if (!also.empty()) s.base().exec(also);
      host::Statement q = s.base().prepare("SELECT pg_backend_pid(), (SELECT count(*) FROM MEM02)");
      q.step();
      return json{q.integer(0), q.integer(1)};
    })["resultat"];
  };
  json first;
  {
    app::web::Tab tab(*url, nullptr, "essai", "", &idle);
    first = backend(tab, "INSERT INTO MEM02 (ANMOI) VALUES ('2024-01')");
    EXPECT_EQ(first[1], 1);
  }
  {
    app::web::Tab reader(*url, nullptr, "essai", "lecture seule", &idle);
    EXPECT_EQ(backend(reader), (json{first[0], 0}));
  }
  app::web::Tab next(*url, nullptr, "essai", "", &idle);
  EXPECT_NE(backend(next)[0], first[0]);

  // Readied as the server starts, one comes to its first tab with the screens' requests
  // compiled and its first lines' identifiers drawn: typing a line moves no counter.
  app::web::IdleConnections readied;
  readied.ready(*url, 1);
  auto compiled = [](app::web::Tab& tab) {
    return tab.run([](host::Session& s) {
      host::Statement q = s.base().prepare("SELECT count(*) FROM pg_prepared_statements");
      q.step();
      return json(q.integer(0));
    })["resultat"].get<int>();
  };
  app::web::Tab warm(*url, nullptr, "essai", "", &readied), cold(*url, nullptr, "essai", "", &readied);
  EXPECT_GT(compiled(warm), compiled(cold) + 20);
  auto drawn = [](app::web::Tab& tab) {
    return tab.run([](host::Session& s) {
      auto last = [&] {
        host::Statement q = s.base().prepare("SELECT DERNIER FROM NDOC WHERE NOM = 'MIRVAL'");
        q.step();
        return q.integer(0);
      };
      const long long before = last();
      s.dansUnite([&] { host::nextIdentifierAhead(s.base(), "MIRVAL", 8); });
      return json(last() - before);
    })["resultat"].get<long long>();
  };
  EXPECT_EQ(drawn(warm), 0);
  EXPECT_GT(drawn(cold), 0);
}

// Texts for maintainers worded for a person.
TEST(WebWording, TextsAreWordedForAPerson) {
  const struct { host::Entree entry; std::string shown; } cases[] = {
      {{"erreur", "VALIDATION : Le total est nul.@Corrigez-le."}, "Le total est nul.\nCorrigez-le."},
      {{"message", "écart 20.00 (TVA), débit 1234.5."}, "écart 20,00 (TVA), débit 1234,5."},
      {{"message", "La facture n° 2026.117 du 1.2.2026 : 12.5"}, "La facture n° 2026.117 du 1.2.2026 : 12,5"},
      {{"message", "« 1.234,56 » n'est pas un montant (LST_V_HT)"}, "« 1.234,56 » n'est pas un montant"},
      {{"message", "Facture client n° [PIECE]"}, "Facture client n° (numéro donné à l'entrée des lignes)"},
      {{"refus", "B_VALID_DOC (LST_MIRVAL.NUMCP)"}, "« Enregistrer » n'a pas abouti ; à corriger : Compte."},
      {{"refus", "B_ENREGISTRER (IBAN)"}, "« Enregistrer » n'a pas abouti ; à corriger : IBAN."},
      {{"refus", "MIRVAE.INPIE = Billet (SNCF)"}, "Ce champ : « Billet (SNCF) » n'est pas accepté."},
      {{"refus", "valider la ligne"}, "« Valider la ligne » n'a pas abouti."},
      {{"refus", "choix VLIBCP1"}, "Ce champ : aucun choix n'est offert ici."},
  };
  const std::map<std::string, std::string> captions = {
      {"B_VALID_DOC", "Enregistrer"}, {"B_ENREGISTRER", "Enregistrer"}, {"LST_MIRVAL.NUMCP", "Compte"}, {"IBAN", "IBAN"}};
  for (const auto& c : cases)
    EXPECT_EQ(app::web::journalEntry(c.entry,
                                     [&](const std::string& n) { return captions.count(n) ? captions.at(n) : ""; })["texte"],
              c.shown)
        << c.entry.texte;
}

}  // namespace

