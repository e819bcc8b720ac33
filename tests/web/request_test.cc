// What the page sends, read whole before anything of it is played, the pages whose
// requests are refused, and the fields no request types into.
#include "app/web/request.h"

#include <gtest/gtest.h>

#include "app/screen_layouts.h"

namespace {

using app::web::parseRequest;

TEST(WebRequest, AnythingButAGestureWithItsAnswersIsRefusedBeforeItIsPlayed) {
  const std::pair<const char*, std::string> refused[] = {
      {"JSON illisible", "{geste"},
      {"pas un objet", "[1]"},
      {"geste inconnu", R"({"geste":"voler"})"},
      {"texte manquant", R"({"geste":"saisir","objet":"X"})"},
      {"ligne en texte", R"({"geste":"aller_ligne","ligne":"1"})"},
      {"ligne démesurée", R"({"geste":"aller_ligne","ligne":99999999999999999999})"},
      {"ligne négative démesurée", R"({"geste":"lire_plus","ligne":-3000000000})"},
      {"ligne décimale", R"({"geste":"choisir_ligne","ligne":1e300})"},
      {"réponses pas en liste", R"({"geste":"fermer","reponses":{}})"},
      {"réponse d'une sorte inconnue", R"({"geste":"fermer","reponses":[{"sorte":"oracle","valeur":"oui"}]})"},
      {"réponse qui n'est pas un texte", R"({"geste":"fermer","reponses":[{"sorte":"dialogue","valeur":[1]}]})"},
      {"choix ni clé ni null", R"({"geste":"fermer","reponses":[{"sorte":"choix","valeur":1}]})"},
      {"gestes d'écran pas en liste", R"({"geste":"fermer","reponses":[{"sorte":"ecran","gestes":"fermer"}]})"},
      {"geste d'écran mal formé",
       R"({"geste":"fermer","reponses":[{"sorte":"ecran","gestes":[{"geste":"saisir","objet":{"x":1},"texte":""}]}]})"},
      {"écran modal qui ouvre", R"({"geste":"fermer","reponses":[{"sorte":"ecran","gestes":[{"geste":"ouvrir","module":"M"}]}]})"},
      {"geste d'écran avec ses réponses",
       R"({"geste":"fermer","reponses":[{"sorte":"ecran","gestes":[{"geste":"fermer","reponses":[]}]}]})"},
      {"tenue sans lecture", R"({"geste":"fermer","tenue":{"nombre":3}})"},
      {"lecture négative", R"({"geste":"fermer","tenue":{"lecture":-1,"nombre":3}})"},
      {"nombre en texte", R"({"geste":"fermer","tenue":{"lecture":1,"nombre":"3"}})"},
      {"numéro nul", R"({"geste":"fermer","numero":0})"},
      {"numéro en texte", R"({"geste":"fermer","numero":"7"})"},
      {"bric-à-brac imbriqué",
       R"({"geste":"fermer","reponses":[{"sorte":"ecran","gestes":[)" + std::string(5000, '[') + std::string(5000, ']') + "]}]}"},
  };
  for (const auto& [what, body] : refused) EXPECT_THROW(parseRequest(body), app::web::BadRequest) << what;
  auto held = parseRequest(R"({"geste":"fermer","tenue":{"lecture":7,"nombre":250}})").held;
  ASSERT_TRUE(held);
  EXPECT_EQ(held->reading, 7u);
  EXPECT_EQ(held->count, 250u);

}

// A page drives the screens only from the names the server answers to: its address,
// localhost, a proxy's public URL; never another site, nor another port of this machine.
TEST(WebRequest, OnlyTheNamesTheServerAnswersToDriveTheScreens) {
  using app::web::originOf;
  const auto own = app::web::ownOrigins("127.0.0.1", 8080, false, {"https://Compta.example.org:443/grand-livre"});
  const struct {
    std::optional<std::string> origin;
    const char* host;
    bool accepted;
  } cases[] = {
      {std::nullopt, "127.0.0.1:8080", true},  // no page: a command-line client
      {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"http://localhost:8080", "LocalHost:8080", true},
      {"http://[::1]:8080", "[::1]:8080", true},
      {"https://compta.example.org", "compta.example.org", true},
      {"https://compta.example.org", "compta.example.org:443", true},
      {"http://localhost:8081", "localhost:8080", false},
      {"http://127.0.0.1:8081", "127.0.0.1:8080", false},
      {"https://127.0.0.1:8080", "127.0.0.1:8080", false},
      {"http://compta.example.org", "compta.example.org", false},
      {"http://127.0.0.1:8080.ailleurs.example", "127.0.0.1:8080", false},
      {"null", "127.0.0.1:8080", false},
      {"", "127.0.0.1:8080", false},
      {std::nullopt, "ailleurs.example:8080", false},  // a name pointed here by another's DNS
      {std::nullopt, "localhost:8081", false},
      {std::nullopt, "127.0.0.1:8080@ailleurs.example", false},
      {std::nullopt, "compta.example.org/", false},
      {std::nullopt, "", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!app::web::foreignOrigin(c.origin, own) && app::web::knownHost(c.host, own), c.accepted)
        << c.origin.value_or("(aucune)") << " " << c.host;
  const auto remote = app::web::ownOrigins("192.168.1.10", 8443, true, {});
  EXPECT_TRUE(app::web::knownHost("192.168.1.10:8443", remote) && app::web::knownHost("localhost:8443", remote));
  EXPECT_FALSE(app::web::knownHost("127.0.0.1:8443", remote));
  for (const char* url : {"compta.example.org", "ftp://compta.example.org", "https://", "https://x:99999", "https://a@x", "http://::1:80"})
    EXPECT_THROW(originOf(url), host::HostError) << url;
}

// A person types only into what a screen's layout offers for input: never a total,
// a rate or a field shown nowhere; a screen without a layout keeps its own rules.
TEST(WebRequest, OnlyWhatTheLayoutOffersForInputIsTyped) {
  const struct {
    const char* screen;
    const char* object;
    std::optional<std::string> refused;  // the caption named
  } cases[] = {
      {"MIRVAE-GESTION1", "VLIBCP1", std::nullopt},
      {"MIRVAE-GESTION1", "LST_V_HT", std::nullopt},
      {"MIRVAE-GESTION6", "LST_MIRVAL.TVA", std::nullopt},  // a VAT line's amount
      {"MIRVAE-GEST_ANA", "LST_V_MTANA", std::nullopt},
      {"MIRVAE-GESTION1", "V_TOT_TTC", "Total TTC"},            // its group is shown only
      {"MIRVAE-GEST_ANA", "V_MTLIG", "Montant de la ligne"},    // the field is
      {"MIRVAE-GESTION1", "LST_MIRVAL.TXTVA", "Taux"},          // a column not typed
      {"MIRVAE-GESTION1", "MIRVAE.IDENT", "MIRVAE.IDENT"},      // shown nowhere
      {"MIRVAE-ACCES4", "V_SOLDE", "Solde"},
      {"TIERS-CLIENTS", "VRECHERCHE", std::nullopt},  // a list of the tiers' family layout
      {"TIERS-STAFF", "INCONNU", "INCONNU"},
      {"SANS-DISPOSITION", "V_TOT_TTC", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(app::notForInput(c.screen, c.object), c.refused) << c.screen << " " << c.object;
}

}  // namespace
