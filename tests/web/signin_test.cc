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
using namespace std::chrono_literals;

TEST(AttemptsTest, EachFailureAfterTheThirdDoublesTheWaitUpToFiveMinutes) {
  const struct {
    int failures;
    long long wait;  // seconds, just after the last failure
  } cases[] = {{2, 0}, {3, 1}, {4, 2}, {5, 4}, {11, 256}, {12, 300}, {40, 300}};
  const auto t0 = std::chrono::steady_clock::time_point{};
  for (const auto& c : cases) {
    app::web::Attempts attempts;
    for (int i = 0; i < c.failures; ++i) attempts.failed("anne", t0);
    EXPECT_EQ(attempts.wait("anne", t0).count(), c.wait) << c.failures;
    EXPECT_EQ(attempts.wait("anne", t0 + std::chrono::seconds(c.wait)).count(), 0) << c.failures;
    EXPECT_EQ(attempts.wait("bruno", t0).count(), 0);
  }
}

class SignInTest : public testing_support::DossierTest {
 protected:
  void SetUp() override {
    DossierTest::SetUp();
    users::add(base(), "anne", users::Role::administrateur, "mot de passe d'anne");
    users::add(base(), "bruno", users::Role::saisie, "mot de passe de bruno");
    users::add(base(), "claire", users::Role::consultation, "mot de passe de claire");
  }
  void TearDown() override {
    for (auto& [server, thread] : servers_) server->stop(), thread.join();
    servers_.clear();
    std::filesystem::remove_all(app::dossierImpressions(path_));
    DossierTest::TearDown();
  }

  // Serves `dossier` on a free port; returns its port.
  int serve(const std::string& dossier) {
    auto server = std::make_unique<app::web::Server>(app::web::Options{.dossier = dossier, .port = 0});
    int port = server->bind();
    std::thread thread([s = server.get()] { s->serve(); });
    servers_.emplace_back(std::move(server), std::move(thread));
    return port;
  }

  // Signs `name` in; the Cookie header to send.
  static std::string signIn(httplib::Client& client, const std::string& name, const httplib::Headers& headers = {}) {
    json body{{"nom", name}, {"mot_de_passe", "mot de passe de " + name}};
    if (name == "anne") body["mot_de_passe"] = "mot de passe d'anne";
    auto res = client.Post("/api/connexion", headers, body.dump(), "application/json");
    EXPECT_TRUE(res && res->status == 200) << name;
    return res ? res->get_header_value("Set-Cookie") : "";
  }

  std::vector<std::pair<std::unique_ptr<app::web::Server>, std::thread>> servers_;
};

TEST_F(SignInTest, GuessesWaitPerUserAndPerAddressAndNeverTellWhetherTheNameExists) {
  auto now = std::chrono::steady_clock::time_point{};
  app::web::SignIn signIn(path_, 1h, [&] { return now; });
  auto tryAs = [&](const std::string& name, const std::string& password, const std::string& address) {
    auto outcome = signIn.connect(name, password, address);
    return outcome.token ? std::string("connecté") : outcome.refusal;
  };
  EXPECT_EQ(tryAs("inconnu", "mot de passe d'anne", "10.0.0.1"), "nom ou mot de passe incorrect");
  EXPECT_EQ(tryAs("anne", "faux", "10.0.0.2"), "nom ou mot de passe incorrect");
  EXPECT_EQ(tryAs("anne", "faux", "10.0.0.3"), "nom ou mot de passe incorrect");
  EXPECT_EQ(tryAs("anne", "faux", "10.0.0.4"), "nom ou mot de passe incorrect");
  // The fourth try waits, even from elsewhere and with the right password.
  EXPECT_EQ(tryAs("anne", "mot de passe d'anne", "10.0.0.5"), "trop d'essais : réessayez dans 1 s");
  now += 1s;
  EXPECT_EQ(tryAs("anne", "mot de passe d'anne", "10.0.0.5"), "connecté");
  // One address guessing at several names waits as well.
  for (const char* name : {"x", "y"}) tryAs(name, "faux", "10.0.0.1");
  EXPECT_EQ(tryAs("bruno", "mot de passe de bruno", "10.0.0.1"), "trop d'essais : réessayez dans 1 s");
}

TEST_F(SignInTest, EachRoleIsAllowedAndRefusedItsGesturesByTheServer) {
  httplib::Client client("127.0.0.1", serve(path_));
  auto post = [&](const std::string& cookie, const std::string& path, const json& body) {
    auto res = client.Post(path, {{"Cookie", cookie}}, body.dump(), "application/json");
    return std::pair{res ? res->status : 0, res ? json::parse(res->body) : json()};
  };
  EXPECT_EQ(post("", "/api/sessions", {}).first, 401);
  std::map<std::string, std::string> tabs, cookies;
  for (const char* name : {"anne", "bruno", "claire"}) {
    std::string cookie = signIn(client, name);
    cookies[name] = cookie.substr(0, cookie.find(';'));
    tabs[name] = post(cookies[name], "/api/sessions", {}).second["session"];
  }
  const json invoice[] = {{{"geste", "ouvrir"}, {"module", "MIRVAE-ACCES1"}},
                          {{"geste", "appuyer"}, {"objet", "CREER"}},
                          {{"geste", "saisir"}, {"objet", "VLIBCP1"}, {"texte", "Brasserie Lissandre"}},
                          {{"geste", "nouvelle_ligne"}},
                          {{"geste", "saisir"}, {"objet", "LST_MIRVAL.NUMCP"}, {"texte", "706300"}},
                          {{"geste", "saisir"}, {"objet", "LST_V_HT"}, {"texte", "1500"}},
                          {{"geste", "valider_ligne"}},
                          {{"geste", "appuyer"}, {"objet", "B_VALID_DOC"}, {"reponses", {{{"sorte", "dialogue"}, {"valeur", "1"}}}}}};
  const struct {
    const char* user;
    std::size_t refusedAt;  // the gesture of `invoice` refused with 403; past the end: none
  } cases[] = {{"anne", 99}, {"bruno", 99}, {"claire", 1}};
  for (const auto& c : cases)
    for (std::size_t i = 0; i < std::size(invoice) && i <= c.refusedAt; ++i) {
      auto [status, reply] = post(cookies[c.user], "/api/sessions/" + tabs[c.user] + "/gestes", invoice[i]);
      EXPECT_EQ(status, i == c.refusedAt ? 403 : 200) << c.user << " " << invoice[i].dump() << reply.dump();
      if (i == c.refusedAt) {
        EXPECT_EQ(reply["erreur"], "« claire » (consultation) n'a pas le droit de saisir, modifier ou supprimer des opérations");
      }
    }
  // What each saved says who saved it.
  EXPECT_EQ(sql("SELECT group_concat(USERM, ' ') FROM (SELECT USERM FROM MIRVAE WHERE USERM <> '' ORDER BY USERM)"),
            "anne bruno");
  // A gesture that slips by the list of those that write is refused by the session
  // itself: an entry screen opened by its name, a line validated there.
  const std::string claire = "/api/sessions/" + tabs["claire"] + "/gestes";
  post(cookies["claire"], claire, {{"geste", "ouvrir"}, {"module", "MIRVAE-GESTION1"}});
  json reply;
  for (std::size_t i = 2; i < 7; ++i) reply = post(cookies["claire"], claire, invoice[i]).second;
  EXPECT_FALSE(reply["accepte"]);
  EXPECT_NE(reply["journal"].dump().find("(consultation) n'a pas le droit de saisir"), std::string::npos) << reply.dump();
  // A tab is its user's only.
  EXPECT_EQ(post(cookies["bruno"], "/api/sessions/" + tabs["claire"] + "/gestes", {{"geste", "fermer"}}).first, 403);
  post(cookies["bruno"], "/api/deconnexion", {});
  EXPECT_EQ(post(cookies["bruno"], "/api/sessions/" + tabs["bruno"] + "/gestes", {{"geste", "fermer"}}).first, 401);
}

TEST_F(SignInTest, ACookieOfOneDossierOpensNothingOfAnother) {
  std::string other = testing_support::cheminTemporaire("autre-dossier");
  dossier::creerDossier(other, true, testing_support::jourDeTest());
  users::add(*dossier::ouvrirDossier(other), "anne", users::Role::administrateur, "mot de passe d'anne");
  httplib::Client one("127.0.0.1", serve(path_)), two("127.0.0.1", serve(other));
  std::string cookie = signIn(one, "anne", {{"X-Forwarded-Proto", "https"}});
  EXPECT_NE(cookie.find("; HttpOnly; SameSite=Strict; Path=/; Secure"), std::string::npos) << cookie;
  std::string pair = cookie.substr(0, cookie.find(';')), value = pair.substr(pair.find('=') + 1);
  auto twoName = signIn(two, "anne");
  twoName = twoName.substr(0, twoName.find('='));
  ASSERT_NE(twoName, pair.substr(0, pair.find('=')));
  for (const std::string& sent : {pair, twoName + "=" + value}) {
    auto res = two.Post("/api/sessions", {{"Cookie", sent}}, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401) << sent;
  }
  auto res = one.Post("/api/sessions", {{"Cookie", pair}}, "{}", "application/json");
  EXPECT_EQ(res ? res->status : 0, 201);
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(other + suffix);
}

}  // namespace
