// The browser front end served in-process on a free port of a fresh demo dossier,
// driven through its API as the page drives it.
#include "app/web/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/script.h"
#include "host/error.h"
#include "tests/support/fixture.h"

namespace {

using nlohmann::json;

// A connection made by hand, for the clients no library would be.
int connectRaw(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{.sin_family = AF_INET, .sin_port = htons(std::uint16_t(port)), .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  return fd;
}

class ServeTest : public testing_support::DossierTest {
 protected:
  void SetUp() override {
    DossierTest::SetUp();
    if (!IsSkipped()) demarrer({.dossier = path_, .port = 0});
  }
  void TearDown() override {
    if (server_) arreterServeur();
    std::filesystem::remove_all(app::dossierImpressions(path_));
    DossierTest::TearDown();
  }

  void demarrer(app::web::Options options) {
    server_ = std::make_unique<app::web::Server>(std::move(options));
    port_ = server_->bind();
    serving_ = std::thread([this] { server_->serve(); });
  }
  void arreterServeur() {
    server_->stop();
    serving_.join();
    server_.reset();
  }

  httplib::Client client() { return httplib::Client("127.0.0.1", port_); }

  std::string ouvrirSession() {
    auto res = client().Post("/api/sessions");
    EXPECT_TRUE(res && res->status == 201);
    return json::parse(res->body)["session"];
  }

  json geste(const std::string& id, const json& g) {
    auto res = client().Post("/api/sessions/" + id + "/gestes", g.dump(), "application/json");
    EXPECT_TRUE(res) << "pas de réponse";
    if (!res) return json();
    EXPECT_EQ(res->status, 200) << g.dump() << " : " << res->body;
    return json::parse(res->body);
  }

  // Plays gestures that the screens all accept; returns the last reply.
  json jouer(const std::string& id, const std::vector<json>& steps) {
    json state;
    for (const json& step : steps) {
      state = geste(id, step);
      EXPECT_TRUE(state["accepte"]) << step.dump() << " : " << state["journal"].dump();
    }
    return state;
  }

  void twoTabsEnterInvoicesAndPrint();

  std::unique_ptr<app::web::Server> server_;
  int port_ = 0;
  std::thread serving_;
};

class ServeOnServerTest : public ServeTest {
 protected:
  void SetUp() override {
    serveur_ = true;
    ServeTest::SetUp();
  }
};

// What a tab does is proven without HTTP (tests/web); here, that the tabs' requests
// reach their own sessions, side by side, on a file and on a server's dossier.
TEST_F(ServeTest, TwoTabsEnterInvoicesAtOnceEachInItsOwnSessionAndPrintForThemselves) { twoTabsEnterInvoicesAndPrint(); }
TEST_F(ServeOnServerTest, TwoTabsEnterInvoicesAtOnceEachInItsOwnSessionAndPrintForThemselves) {
  twoTabsEnterInvoicesAndPrint();
}

void ServeTest::twoTabsEnterInvoicesAndPrint() {
  std::string first = ouvrirSession(), second = ouvrirSession();
  ASSERT_NE(first, second);
  const std::vector<json> invoice = {{{"geste", "ouvrir"}, {"module", "MIRVAE-ACCES1"}},
                                     {{"geste", "appuyer"}, {"objet", "CREER"}},
                                     {{"geste", "saisir"}, {"objet", "VLIBCP1"}, {"texte", "Brasserie Lissandre"}},
                                     {{"geste", "nouvelle_ligne"}},
                                     {{"geste", "saisir"}, {"objet", "LST_MIRVAL.NUMCP"}, {"texte", "706300"}},
                                     {{"geste", "saisir"}, {"objet", "LST_V_HT"}, {"texte", "1500"}},
                                     {{"geste", "valider_ligne"}}};
  json a, b;
  std::thread other([&] { b = jouer(second, invoice); });
  a = jouer(first, invoice);
  other.join();
  // Each tab shows its own invoice; neither saw the other's line.
  for (const json* tab : {&a, &b}) EXPECT_EQ((*tab)["ecran"]["liste"]["lignes"].size(), 1u);
  json save = {{"geste", "appuyer"}, {"objet", "B_VALID_DOC"}, {"reponses", {{{"sorte", "dialogue"}, {"valeur", "1"}}}}};
  std::thread saving([&] { b = geste(second, save); });
  a = geste(first, save);
  saving.join();
  for (const json* tab : {&a, &b}) EXPECT_TRUE((*tab)["accepte"]) << (*tab)["journal"].dump();
  EXPECT_EQ(sql("SELECT count(DISTINCT NPIES) FROM MIRVAE"), "2");
  EXPECT_EQ(testing_support::incoherences(base()), std::vector<std::string>{});

  // A print of the list is served as a PDF to its own tab only.
  json printed = jouer(first, {{{"geste", "fermer"}}, {{"geste", "appuyer"}, {"objet", "IMPR_LISTE"}}});
  ASSERT_EQ(printed["impressions"].size(), 1u) << printed.dump();
  std::string name = printed["impressions"][0];
  auto pdf = client().Get("/api/sessions/" + first + "/impressions/" + name);
  ASSERT_TRUE(pdf);
  EXPECT_EQ(std::to_string(pdf->status) + " " + pdf->get_header_value("Content-Type") + " " + pdf->body.substr(0, 4),
            "200 application/pdf %PDF");
  // Nor to another tab, nor by a path, even to that very file.
  std::string file = std::filesystem::absolute(app::dossierImpressions(path_) + "/" + name).string();
  for (const std::string& asked : {second + "/impressions/" + name, first + "/impressions/" + file,
                                   first + "/impressions/../" + std::filesystem::path(path_).filename().string()}) {
    auto refused = client().Get("/api/sessions/" + asked);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 404) << asked;
  }

  // The reports are downloaded as written by the command; one the dossier cannot give says why.
  auto balance = client().Get("/api/sessions/" + first + "/etats/balance?format=csv");
  ASSERT_TRUE(balance);
  EXPECT_EQ(balance->body.rfind("\xEF\xBB\xBF" "Compte;Intitulé;Ouverture débit", 0), 0u) << balance->body;
  auto refused = client().Get("/api/sessions/" + first + "/etats/balance?exercice=1999");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);
  EXPECT_NE(refused->body.find("l'exercice 1999 n'est pas dans le dossier"), std::string::npos) << refused->body;

  // Closing one tab leaves the other as it was.
  auto closed = client().Delete("/api/sessions/" + first);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->status, 200);
  auto still = client().Get("/api/sessions/" + second);
  ASSERT_TRUE(still);
  EXPECT_EQ(json::parse(still->body)["ecran"]["code"], "MIRVAE-GESTION1");
}

TEST_F(ServeTest, ASessionLeftIdleIsClosedAndItsTabToldSo) {
  arreterServeur();
  demarrer({.dossier = path_, .port = 0, .idleLimit = std::chrono::milliseconds(200)});
  std::string id = ouvrirSession();
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  std::vector<httplib::Result> answers;
  answers.push_back(client().Get("/api/sessions/" + id));
  answers.push_back(client().Post("/api/sessions/" + id + "/gestes", R"({"geste":"fermer"})", "application/json"));
  answers.push_back(client().Delete("/api/sessions/" + id));
  for (const auto& res : answers) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 404);
    EXPECT_EQ(json::parse(res->body)["erreur"], "session expirée");
  }
  ouvrirSession();
}

TEST_F(ServeTest, AMalformedOrForeignRequestGetsItsReasonNeverACrash) {
  std::string id = ouvrirSession();
  struct Case { const char* what; std::string path, body; httplib::Headers headers; int status; };
  const Case cases[] = {
      {"JSON illisible", "/api/sessions/" + id + "/gestes", "{geste", {}, 400},
      {"aucun écran", "/api/sessions/" + id + "/gestes", R"({"geste":"appuyer","objet":"CREER"})", {}, 400},
      {"session inconnue", "/api/sessions/0123/gestes", R"({"geste":"fermer"})", {}, 404},
      {"autre origine", "/api/sessions/" + id + "/gestes", R"({"geste":"fermer"})",
       {{"Origin", "http://ailleurs.example"}}, 403},
      {"autre nom d'hôte", "/api/sessions/" + id + "/gestes", R"({"geste":"fermer"})", {{"Host", "ailleurs.example"}}, 421},
      {"requête trop grosse", "/api/sessions/" + id + "/gestes", std::string(200 * 1024, ' '), {}, 413},
      {"relayée, sans utilisateur", "/api/sessions", "", {{"X-Forwarded-For", "203.0.113.7"}}, 403},
  };
  for (const Case& c : cases) {
    auto res = client().Post(c.path, c.headers, c.body, "application/json");
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, c.status) << c.what << " : " << res->body;
    EXPECT_TRUE(json::parse(res->body).contains("erreur")) << c.what;
  }
  // The session still answers.
  json state = geste(id, {{"geste", "ouvrir"}, {"module", "MIRVAE-ACCES1"}});
  EXPECT_TRUE(state["accepte"]);
}

TEST_F(ServeTest, OnlyALoopbackAddressIsBoundUnlessAskedAndThePageIsServed) {
  EXPECT_THROW(app::web::Server(app::web::Options{.dossier = path_, .host = "0.0.0.0", .port = 0}), host::HostError);
  // Nor, asked, before the dossier has a user: anyone could then open its books.
  EXPECT_THROW(app::web::Server(app::web::Options{.dossier = path_, .host = "0.0.0.0", .port = 0, .allowRemote = true}),
               host::HostError);
  // Nor the port another server holds: the system would share each person's requests.
  app::web::Server second(app::web::Options{.dossier = path_, .port = port_});
  EXPECT_THROW(second.bind(), host::HostError);
  auto page = client().Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("/api/sessions"), std::string::npos);
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
}

// Fifty clients trickling their request, a header line or a byte of body at a time,
// hold no worker from another client and are cut once their request has had its time;
// a header too large is refused.
TEST_F(ServeTest, SlowClientsLeaveOthersAnsweredAndAreCutInTime) {
  arreterServeur();
  demarrer({.dossier = path_, .port = 0, .limits = {.requestTime = std::chrono::seconds(2)}});
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
  struct Case { const char* what; std::string first, next; };
  for (const Case& c : {Case{"en-tête", "GET / HTTP/1.1\r\n", "X-Lent: 1\r\n"},
                        Case{"corps", "POST /api/sessions HTTP/1.1\r\n" + host + "Content-Length: 5000\r\n\r\n{", " "}}) {
    SCOPED_TRACE(c.what);
    auto started = std::chrono::steady_clock::now();
    std::vector<int> slow;
    for (int i = 0; i < 50; ++i) slow.push_back(connectRaw(port_));
    std::atomic<bool> trickling = true;
    std::thread trickle([&] {
      for (auto* bytes = &c.first; trickling; bytes = &c.next, std::this_thread::sleep_for(std::chrono::milliseconds(200)))
        for (int fd : slow) ::send(fd, bytes->data(), bytes->size(), MSG_NOSIGNAL);
    });
    // The person comes once the slow clients' burst is taken in: until its request is
    // read, a connection may make room for newcomers of its own address.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    auto page = client().Get("/");
    auto session = client().Post("/api/sessions");
    EXPECT_TRUE(page && page->status == 200 && session && session->status == 201);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));

    const auto cut = started + std::chrono::seconds(8);
    char reply[64];
    for (int fd : slow) {
      long left = std::max(1000L, long(std::chrono::duration_cast<std::chrono::microseconds>(cut - std::chrono::steady_clock::now()).count()));
      timeval wait{.tv_sec = left / 1000000, .tv_usec = left % 1000000};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      ssize_t got;
      while ((got = ::recv(fd, reply, sizeof reply, 0)) > 0) {
      }
      EXPECT_TRUE(got == 0 || errno == ECONNRESET) << "une connexion lente reste ouverte";
    }
    trickling = false;
    trickle.join();
    for (int fd : slow) ::close(fd);
  }

  int large = connectRaw(port_);
  std::string header = "GET / HTTP/1.1\r\n" + host;
  for (int i = 0; i < 40; ++i) header += "X-Gros: " + std::string(1000, 'a') + "\r\n";
  ::send(large, (header + "\r\n").data(), header.size() + 2, MSG_NOSIGNAL);
  char reply[64] = "";
  ::recv(large, reply, sizeof reply - 1, 0);
  EXPECT_NE(std::string(reply).rfind("HTTP/1.1 200", 0), 0u) << reply;
  ::close(large);
}

TEST_F(ServeTest, ThePageIsServedOverTlsWithTheGivenCertificate) {
  arreterServeur();
  std::string cert = path_ + ".crt", key = path_ + ".key";
  auto made = testing_support::runCommand("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                                          "-subj /CN=127.0.0.1 -keyout " + key + " -out " + cert);
  ASSERT_EQ(made.status, 0) << made.out;
  demarrer({.dossier = path_, .port = 0, .tlsCert = cert, .tlsKey = key});
  EXPECT_EQ(server_->address(), "https://127.0.0.1:" + std::to_string(port_) + "/");
  httplib::SSLClient tls("127.0.0.1", port_);
  tls.enable_server_certificate_verification(false);
  auto page = tls.Get("/");
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->status, 200);
  EXPECT_FALSE(client().Get("/"));  // plain HTTP is not answered
  std::filesystem::remove(cert), std::filesystem::remove(key);
}

}  // namespace
