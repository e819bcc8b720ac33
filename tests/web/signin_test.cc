// The sign-in: what each role may do through the server, passwords guessed, and a
// cookie that opens one dossier only.
#include "app/web/signin.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/script.h"
#include "app/web/server.h"
#include "tests/support/fixture.h"

namespace {

using nlohmann::json;

using AttemptsTest = testing_support::DossierTest;

TEST_F(AttemptsTest, EachFailureAfterTheThirdDoublesTheWaitUpToFiveMinutes) {
  const std::pair<int, long long> cases[] = {{2, 0}, {3, 1}, {4, 2}, {5, 4}, {11, 256}, {12, 300}, {40, 300}};
  const auto t0 = std::chrono::system_clock::time_point{};
  for (auto [failures, wait] : cases) {
    base().exec("DELETE FROM SIGNIN_FAILURE");
    app::web::Attempts attempts(base());
    for (int i = 0; i < failures; ++i) attempts.failed("anne", t0);
    EXPECT_EQ(attempts.wait("anne", t0).count(), wait) << failures;
  }
}

class SignInTest : public testing_support::DossierTest {
 protected:
  void SetUp() override {
    DossierTest::SetUp();
    for (auto [name, role] : {std::pair{"anne", users::Role::administrateur}, {"bruno", users::Role::saisie},
                              {"claire", users::Role::consultation}})
      users::add(base(), name, role, std::string("mot de passe de ") + name);
  }
  void TearDown() override {
    for (auto& [server, thread] : servers_) server->stop(), thread.join();
    servers_.clear();
    DossierTest::TearDown();
  }

  // Serves `dossier` on a free port (behind a proxy at `publicUrls`): a client of it.
  std::unique_ptr<httplib::Client> serve(const std::string& dossier, std::vector<std::string> publicUrls = {}) {
    auto server = std::make_unique<app::web::Server>(
        app::web::Options{.dossier = dossier, .port = 0, .publicUrls = std::move(publicUrls)});
    auto client = std::make_unique<httplib::Client>("127.0.0.1", server->bind());
    std::thread thread([s = server.get()] { s->serve(); });
    servers_.emplace_back(std::move(server), std::move(thread));
    return client;
  }

  // Signs `name` in: the Set-Cookie header answered.
  static std::string signIn(httplib::Client& client, const std::string& name, const httplib::Headers& headers = {}) {
    json body{{"nom", name}, {"mot_de_passe", "mot de passe de " + name}};
    auto res = client.Post("/api/connexion", headers, body.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << name;
    return res ? res->get_header_value("Set-Cookie") : "";
  }

  std::vector<std::pair<std::unique_ptr<app::web::Server>, std::thread>> servers_;
};

TEST_F(SignInTest, GuessesWaitPerUserAndPerAddressAndNeverTellWhetherTheNameExists) {
  auto now = std::chrono::system_clock::time_point{};
  app::web::SignIn signIn(path_, std::chrono::hours(1), [&] { return now; });
  auto tryAs = [&](const std::string& name, const std::string& password, const std::string& address) {
    auto outcome = signIn.connect(name, password, address);
    return outcome.token ? std::string("connecté") : outcome.refusal;
  };
  EXPECT_EQ(tryAs("inconnu", "mot de passe de anne", "10.0.0.1"), "nom ou mot de passe incorrect");
  for (const char* address : {"10.0.0.2", "10.0.0.3", "10.0.0.4"})
    EXPECT_EQ(tryAs("anne", "faux", address), "nom ou mot de passe incorrect");
  // The fourth try waits, even from elsewhere and with the right password.
  EXPECT_EQ(tryAs("anne", "mot de passe de anne", "10.0.0.5"), "trop d'essais : réessayez dans 1 s");
  now += std::chrono::seconds(1);
  EXPECT_EQ(tryAs("anne", "mot de passe de anne", "10.0.0.5"), "connecté");
  // One address guessing at several names waits as well, until one signs in from it:
  // the people behind one proxy do not wait on one another's mistakes for ever.
  for (const char* name : {"x", "y"}) tryAs(name, "faux", "10.0.0.1");
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(tryAs("bruno", "mot de passe de bruno", "10.0.0.1"), "trop d'essais : réessayez dans 1 s");
  now += std::chrono::seconds(1);
  EXPECT_EQ(tryAs("bruno", "mot de passe de bruno", "10.0.0.1"), "connecté");
  EXPECT_EQ(tryAs("z", "faux", "10.0.0.1"), "nom ou mot de passe incorrect");
  EXPECT_EQ(tryAs("claire", "mot de passe de claire", "10.0.0.1"), "connecté");
  // Each try is in the audit trail, under the name given; of those told to wait, the
  // first of each wait only, lest a flood of them grow the trail.
  EXPECT_EQ(sql("SELECT group_concat(USERNAME || ' ' || json_extract(AFTER, '$.acceptee') || "
                "coalesce(' (' || json_extract(AFTER, '$.refus') || ')', ''), ', ') FROM AUDIT WHERE ACTION = 'connexion'"),
            "inconnu non, anne non, anne non, anne non, anne non (trop d'essais), anne oui, x non, y non, "
            "bruno non (trop d'essais), bruno oui, z non, claire oui");
}

// A name no user can bear (a line break, control characters, a page of text) is
// refused as a wrong password; the trail keeps it escaped and cut short, and no
// count is kept under it.
TEST_F(SignInTest, ANameNoUserCanBearIsRefusedAndKeptHarmless) {
  app::web::SignIn signIn(path_, std::chrono::hours(1));
  const std::pair<std::string, std::string> cases[] = {
      {"intrus\n99  anne  operation.supprimee", "intrus\\x0a99  anne  operation.supprimee"},
      {std::string(70000, 'a'), std::string(64, 'a') + "…"}};
  for (const auto& [name, kept] : cases) {
    EXPECT_EQ(signIn.connect(name, "mot de passe de anne", "10.0.0.1").refusal, "nom ou mot de passe incorrect");
    EXPECT_EQ(sql("SELECT USERNAME FROM AUDIT WHERE ACTION = 'connexion' ORDER BY SEQ DESC LIMIT 1"), kept);
  }
  EXPECT_EQ(sql("SELECT group_concat(KEY) FROM SIGNIN_FAILURE"), "adresse:10.0.0.1");
}

// Behind a proxy on this machine, each person is known by the address the proxy
// forwards for: one guessing passwords delays no one else's sign-in. Served with no
// public address, there is no proxy: the header is anyone's word, and ignored.
TEST_F(SignInTest, BehindAProxyEachAddressIsTheOneItForwardsFor) {
  auto direct = serve(path_);
  auto client = serve(path_, {"https://compta.example.org/"});
  auto tryFrom = [&](const std::string& name, const std::string& password, const std::string& forwarded,
                     httplib::Client* through = nullptr) {
    auto res = (through ? through : client.get())->Post("/api/connexion", {{"X-Forwarded-For", forwarded}},
                            json{{"nom", name}, {"mot_de_passe", password}}.dump(), "application/json");
    return res ? res->status : 0;
  };
  EXPECT_EQ(tryFrom("x", "faux", "198.51.100.77", direct.get()), 401);
  for (const char* name : {"x", "y", "z"}) EXPECT_EQ(tryFrom(name, "faux", "10.1.1.1, 203.0.113.7"), 401);
  EXPECT_EQ(tryFrom("bruno", "mot de passe de bruno", "203.0.113.7"), 429);
  EXPECT_EQ(tryFrom("bruno", "mot de passe de bruno", "203.0.113.7, 203.0.113.8"), 200);
  EXPECT_EQ(tryFrom("anne", "mot de passe de anne", "pas une adresse"), 200);
  EXPECT_EQ(sql("SELECT group_concat(json_extract(AFTER, '$.adresse'), ' ') FROM AUDIT WHERE ACTION = 'connexion'"),
            "127.0.0.1 203.0.113.7 203.0.113.7 203.0.113.7 203.0.113.7 203.0.113.8 127.0.0.1");
}

TEST_F(SignInTest, EachRoleIsAllowedAndRefusedItsGesturesByTheServer) {
  auto client = serve(path_);
  auto post = [&](const std::string& cookie, const std::string& path, const json& body) {
    auto res = client->Post(path, {{"Cookie", cookie}}, body.dump(), "application/json");
    return std::pair{res ? res->status : 0, res ? json::parse(res->body) : json()};
  };
  std::map<std::string, std::string> cookies, tabs;
  for (const char* name : {"anne", "bruno", "claire"}) {
    std::string cookie = signIn(*client, name);
    cookies[name] = cookie.substr(0, cookie.find(';'));
    tabs[name] = "/api/sessions/" + post(cookies[name], "/api/sessions", {}).second["session"].get<std::string>() + "/gestes";
  }
  const json invoice[] = {
      {{"geste", "ouvrir"}, {"module", "MIRVAE-ACCES1"}}, {{"geste", "appuyer"}, {"objet", "CREER"}},
      {{"geste", "saisir"}, {"objet", "VLIBCP1"}, {"texte", "Brasserie Lissandre"}}, {{"geste", "nouvelle_ligne"}},
      {{"geste", "saisir"}, {"objet", "LST_MIRVAL.NUMCP"}, {"texte", "706300"}},
      {{"geste", "saisir"}, {"objet", "LST_V_HT"}, {"texte", "1500"}}, {{"geste", "valider_ligne"}},
      {{"geste", "appuyer"}, {"objet", "B_VALID_DOC"}, {"reponses", {{{"sorte", "dialogue"}, {"valeur", "1"}}}}}};
  const std::string refusal = "« claire » (consultation) n'a pas le droit de saisir, modifier ou supprimer des opérations";
  // Each plays the invoice to its save; the one who may only read is refused its creation.
  const std::pair<const char*, std::size_t> cases[] = {{"anne", 99}, {"bruno", 99}, {"claire", 1}};
  for (auto [user, refusedAt] : cases)
    for (std::size_t i = 0; i < std::size(invoice) && i <= refusedAt; ++i) {
      auto [status, reply] = post(cookies[user], tabs[user], invoice[i]);
      EXPECT_EQ(status, i == refusedAt ? 403 : 200) << user << " " << invoice[i].dump() << reply.dump();
      EXPECT_EQ(reply.value("erreur", refusal), refusal);
    }
  EXPECT_EQ(sql("SELECT group_concat(USERM, ' ') FROM (SELECT USERM FROM MIRVAE ORDER BY USERM)"), "anne bruno");
  // An entry screen opened by its name would draw a number: refused the same, before
  // anything of it shows.
  auto [status, reply] = post(cookies["claire"], tabs["claire"], {{"geste", "ouvrir"}, {"module", "MIRVAE-GESTION1"}});
  EXPECT_EQ(status, 403);
  EXPECT_EQ(reply, json({{"erreur", refusal}}));
  // A tab is its user's only; signed out, nothing is.
  EXPECT_EQ(post(cookies["bruno"], tabs["claire"], {{"geste", "fermer"}}).first, 403);
  post(cookies["bruno"], "/api/deconnexion", {});
  EXPECT_EQ(post(cookies["bruno"], tabs["bruno"], {{"geste", "fermer"}}).first, 401);
}

// A tab outlives its sign-in: signed in again, its user takes it back. But it holds
// none of their eight places for ever: signed out and in again and again, each time
// leaving a tab behind, they still open one, and the tab closed for it is told so.
// Another user signing in at such a tab closes it at once, its piece number given
// back, and is told whose it was; while its sign-in lives, it is left alone.
TEST_F(SignInTest, ATabWhoseSignInEndedIsTakenBackOrMakesRoom) {
  auto client = serve(path_);
  std::string cookie;
  auto again = [&] {
    if (!cookie.empty()) client->Post("/api/deconnexion", {{"Cookie", cookie}}, "{}", "application/json");
    std::string set = signIn(*client, "bruno");
    cookie = set.substr(0, set.find(';'));
  };
  auto openTab = [&] {
    auto res = client->Post("/api/sessions", {{"Cookie", cookie}}, "{}", "application/json");
    return std::pair{res ? res->status : 0, res && res->status == 201 ? json::parse(res->body)["session"] : json()};
  };
  auto look = [&](const json& tab) {
    auto res = client->Get("/api/sessions/" + tab.get<std::string>(), {{"Cookie", cookie}});
    json body = res ? json::parse(res->body) : json::object();
    return res ? std::to_string(res->status) + " " + body.value("erreur", "") + body.value("precedente", "") : "";
  };
  again();
  const json first = openTab().second;
  again();
  EXPECT_EQ(look(first), "200 ");
  for (int i = 0; i < 9; ++i) {
    again();
    EXPECT_EQ(openTab().first, 201) << i;
  }
  EXPECT_EQ(look(first), "404 session expirée");

  auto create = [&](const json& tab) {
    const std::string at = "/api/sessions/" + tab.get<std::string>();
    for (const json& g : {json{{"geste", "ouvrir"}, {"module", "MIRVAE-ACCES1"}},
                          json{{"geste", "appuyer"}, {"objet", "CREER"}},
                          json{{"geste", "saisir"}, {"objet", "VLIBCP1"}, {"texte", "Brasserie Lissandre"}}})
      client->Post(at + "/gestes", {{"Cookie", cookie}}, g.dump(), "application/json");
    return json::parse(client->Get(at, {{"Cookie", cookie}})->body)["non_enregistres"];
  };
  const json left = openTab().second, unsaved = create(left);
  ASSERT_EQ(unsaved.size(), 1u) << unsaved.dump();
  const std::string bruno = cookie, anne = signIn(*client, "anne");
  cookie = anne.substr(0, anne.find(';'));
  EXPECT_EQ(look(left), "403 cette session appartient à un autre utilisateur");
  cookie = bruno;
  EXPECT_EQ(look(left), "200 ");
  again();
  cookie = anne.substr(0, anne.find(';'));
  EXPECT_EQ(look(left), "404 session closebruno");
  EXPECT_EQ(create(openTab().second), unsaved);
}

// A page's request of a shape the page never sends is refused in words, as the page's
// mistake, not the server's.
TEST_F(SignInTest, ARequestOfTheWrongShapeIsRefusedInFrench) {
  auto client = serve(path_);
  std::string set = signIn(*client, "anne"), cookie = set.substr(0, set.find(';'));
  auto res = client->Post("/api/sessions", {{"Cookie", cookie}}, "{}", "application/json");
  const std::string tab = "/api/sessions/" + json::parse(res->body)["session"].get<std::string>();
  const std::pair<const char*, const char*> cases[] = {
      {"/recues", R"({"action": 5})"}, {"/cloture", R"({"action": 5})"}, {"/rapprochement", R"({"action": [1]})"},
      {"/cloture", R"({"action": "etat", "date": 5})"}, {"/gestes", "{"}};
  for (const auto& [page, body] : cases) {
    res = client->Post(tab + page, {{"Cookie", cookie}}, body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400) << page << " " << body;
    const std::string said = json::parse(res->body)["erreur"];
    EXPECT_TRUE(said.rfind("requête ", 0) == 0 && said.find("json") == std::string::npos) << said;
  }
}

TEST_F(SignInTest, ACookieOfOneDossierOpensNothingOfAnother) {
  std::string other = testing_support::cheminTemporaire("autre-dossier");
  dossier::creerDossier(other, true, testing_support::jourDeTest());
  users::add(*dossier::ouvrirDossier(other), "anne", users::Role::administrateur, "mot de passe de anne");
  auto one = serve(path_), two = serve(other);
  std::string cookie = signIn(*one, "anne", {{"X-Forwarded-Proto", "https"}}), theirs = signIn(*two, "anne");
  EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict; Path=/; Secure"), std::string::npos) << cookie;
  // Served over TLS by itself, or behind a proxy serving https: Secure on the public name only.
  const std::vector<std::string> urls{"https://compta.example.org/"};
  EXPECT_TRUE(app::web::overTls("", true, "127.0.0.1:8080", {}));
  EXPECT_TRUE(app::web::overTls("", false, "compta.example.org", urls));
  EXPECT_FALSE(app::web::overTls("", false, "127.0.0.1:8080", urls));
  const std::string mine = cookie.substr(0, cookie.find(';')), value = mine.substr(mine.find('='));
  EXPECT_NE(theirs.substr(0, theirs.find('=')), mine.substr(0, mine.find('=')));  // one cookie a dossier
  const std::tuple<httplib::Client*, std::string, int> cases[] = {
      {one.get(), mine, 201}, {two.get(), mine, 401}, {two.get(), theirs.substr(0, theirs.find('=')) + value, 401}};
  for (const auto& [client, sent, status] : cases) {
    auto res = client->Post("/api/sessions", {{"Cookie", sent}}, "{}", "application/json");
    EXPECT_EQ(res ? res->status : 0, status) << sent;
  }
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(other + suffix);
}

}  // namespace
