// A tab's session played as the server plays it, without HTTP: the screens as the
// page shows them, what an action asks (modal screens included) answered by what the
// page sends, and the prints a tab serves.
#include "app/web/tab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/script.h"
#include "tests/support/fixture.h"

namespace {

using nlohmann::json;
using namespace std::string_literals;

class WebTabTest : public testing_support::DossierTest {
 protected:
  void TearDown() override {
    std::filesystem::remove_all(app::dossierImpressions(path_));
    DossierTest::TearDown();
  }

  static json act(app::web::Tab& tab, const json& request) { return tab.act(app::web::parseRequest(request.dump())); }

  // Plays gestures that the screens all accept; returns the last reply.
  static json jouer(app::web::Tab& tab, const std::vector<json>& steps) {
    json state;
    for (const json& step : steps) {
      state = act(tab, step);
      EXPECT_TRUE(state["accepte"]) << step.dump() << " : " << state["journal"].dump();
    }
    return state;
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
  const json press = {{"geste", "appuyer"}, {"objet", "BT_ANALYTIQUE"}};
  auto nothingInTheDossier = [&] {
    for (const char* table : {"MIRVAE", "MIRVAL", "MIRVAANA", "PIECE", "VTSEC"})
      EXPECT_EQ(sql(std::string("SELECT count(*) FROM ") + table), "0") << table;
  };

  // A line of wood, 2400 HT, its account spread by the key ATEL, chosen for its
  // analytic breakdown.
  app::web::Tab tab(path_);
  json state = jouer(tab, {{{"geste", "ouvrir"}, {"module", "MIRVAE-ACCES2"}},
                           {{"geste", "appuyer"}, {"objet", "CREER"}},
                           {{"geste", "saisir"}, {"objet", "VLIBCP1"}, {"texte", "Scierie Maurel Frères"}},
                           {{"geste", "nouvelle_ligne"}},
                           {{"geste", "saisir"}, {"objet", "LST_MIRVAL.NUMCP"}, {"texte", "601000"}},
                           {{"geste", "saisir"}, {"objet", "LST_V_HT"}, {"texte", "2400"}},
                           {{"geste", "valider_ligne"}},
                           {{"geste", "aller_ligne"}, {"ligne", 1}}});
  EXPECT_EQ(state["pile"], json({"MIRVAE-ACCES2", "MIRVAE-GESTION2"}));
  // The page offers the screen's buttons, never an event of its cycles.
  std::vector<std::string> buttons;
  for (const json& a : state["ecran"]["actions"]) buttons.push_back(a["nom"]);
  EXPECT_NE(std::find(buttons.begin(), buttons.end(), "B_VALID_DOC"), buttons.end());
  EXPECT_EQ(std::find(buttons.begin(), buttons.end(), "VALIDATION"), buttons.end());
  // An object shown forbidden (the rate of the dossier's own currency) cannot be typed
  // into.
  const std::string forbidden = "MIRVAE.COURS";
  ASSERT_TRUE(std::any_of(state["ecran"]["objets"].begin(), state["ecran"]["objets"].end(),
                          [&](const json& o) { return o["nom"] == forbidden && o["interdit"]; }));
  json refused = act(tab, {{"geste", "saisir"}, {"objet", forbidden}, {"texte", "9"}});
  EXPECT_FALSE(refused["accepte"]);
  EXPECT_EQ(valeur(refused, forbidden), valeur(state, forbidden));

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
  const json typed = {{{"geste", "aller_ligne"}, {"ligne", 1}},
                      {{"geste", "saisir"}, {"objet", "LST_V_MTANA"}, {"texte", "1200"}},
                      {{"geste", "valider_ligne"}},
                      {{"geste", "aller_ligne"}, {"ligne", 2}},
                      {{"geste", "saisir"}, {"objet", "LST_V_MTANA"}, {"texte", "1200"}},
                      {{"geste", "valider_ligne"}}};
  const json validate = {{"geste", "appuyer"}, {"objet", "VALID_DOC"}}, close = {{"geste", "fermer"}};
  const json pick = {{"geste", "nouvelle_ligne"}}, window = {{"geste", "choix"}, {"objet", "LST_MIRVAANA_M01.CSECT"}};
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
  wrong["reponses"] = {{{"sorte", "ecran"}, {"gestes", {{{"geste", "saisir"}, {"objet", "NULLE_PART"}, {"texte", "1"}}}}}};
  EXPECT_THROW(act(tab, wrong), app::web::BadRequest);
  // What the screen computes is never typed into, on the screen in front or on a modal
  // one: the page's mistake, named.
  auto typing = [](const char* object) { return json{{"geste", "saisir"}, {"objet", object}, {"texte", "9"}}; };
  json intoModal = press;
  intoModal["reponses"] = {onScreen({typing("V_MTLIG")})};
  for (const auto& [request, named] : {std::pair{typing("V_TOT_TTC"), "« Total TTC »"},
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
  jouer(tab, {{{"geste", "nouvelle_ligne"}},
              {{"geste", "saisir"}, {"objet", "LST_MIRVAL.NUMCP"}, {"texte", "624100"}},
              {{"geste", "saisir"}, {"objet", "LST_V_HT"}, {"texte", "150"}},
              {{"geste", "valider_ligne"}}});
  json save = {{"geste", "appuyer"}, {"objet", "B_VALID_DOC"}};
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

// A tab serves a print by the plain name its reply gave it, nothing else.
TEST_F(WebTabTest, APrintIsFoundByTheNameItsReplyGaveOnly) {
  app::web::Tab tab(path_);
  jouer(tab, {{{"geste", "ouvrir"}, {"module", "MIRVAE-ACCES1"}}});
  json printed = act(tab, {{"geste", "appuyer"}, {"objet", "IMPR_LISTE"}});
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

}  // namespace
