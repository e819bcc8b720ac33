// Two `mirvae serve` processes on one dossier file: what one sees of the sign-ins,
// the screen sessions and the books is what the other wrote.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/script.h"
#include "app/web/server.h"
#include "app/web/sessions.h"
#include "app/web/signin.h"
#include "tests/support/fixture.h"
#include "tests/support/postgres_cluster.h"
#include "users/users.h"

namespace {

using nlohmann::json;

class ProcessesTest : public testing_support::DossierTest {
 protected:
  struct Served {
    pid_t pid;
    std::unique_ptr<httplib::Client> client;
    std::unique_ptr<FILE, int (*)(FILE*)> said;  // what it prints after its address
  };

  void SetUp() override {
    DossierTest::SetUp();
    users::add(base(), "anne", users::Role::administrateur, "mot de passe de anne");
    users::add(base(), "bruno", users::Role::saisie, "mot de passe de bruno");
    for (const char* name : {"un", "deux"}) served_.push_back(serve(name));
  }
  void TearDown() override {
    for (Served& s : served_) ::kill(s.pid, SIGTERM), ::waitpid(s.pid, nullptr, 0);
    std::filesystem::remove_all(app::dossierImpressions(path_));
    DossierTest::TearDown();
  }

  // `mirvae serve` named `name` on a free port, and a client of it.
  Served serve(const std::string& name) {
    int out[2];
    EXPECT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::execl(MIRVAE_BINARY, MIRVAE_BINARY, "serve", path_.c_str(), "--port", "0", "--nom", name.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    std::unique_ptr<FILE, int (*)(FILE*)> said(::fdopen(out[0], "r"), std::fclose);
    char line[256] = {};
    EXPECT_NE(std::fgets(line, sizeof line, said.get()), nullptr) << name;
    const std::string address = line;  // "Ouvrez http://127.0.0.1:PORT/ ..."
    int port = std::atoi(address.c_str() + address.find("127.0.0.1:") + 10);
    return {pid, std::make_unique<httplib::Client>("127.0.0.1", port), std::move(said)};
  }

  // The status and body answered by process `at` to a POST.
  std::pair<int, json> post(int at, const std::string& path, const json& body = json::object()) {
    auto res = served_[at].client->Post(path, {{"Cookie", cookie_}}, body.dump(), "application/json");
    if (res && res->has_header("Set-Cookie") && path == "/api/connexion" && res->status == 200) {
      std::string set = res->get_header_value("Set-Cookie");
      cookie_ = set.substr(0, set.find(';'));
    }
    if (res) last_headers_ = res->headers;
    return {res ? res->status : 0, res ? json::parse(res->body) : json()};
  }
  std::pair<int, json> signIn(int at, const std::string& name, const std::string& password) {
    return post(at, "/api/connexion", {{"nom", name}, {"mot_de_passe", password}});
  }
  std::string openTab(int at) { return post(at, "/api/sessions").second.value("session", ""); }

  std::vector<Served> served_;
  std::string cookie_;
  httplib::Headers last_headers_;
};

TEST_F(ProcessesTest, TheSignInsLimitsAndTheTabsAreCountedAcrossProcesses) {
  std::chrono::steady_clock::time_point third;
  for (int i = 0; i < 3; ++i) {
    third = std::chrono::steady_clock::now();
    EXPECT_EQ(signIn(0, "bruno", "faux").first, 401);
  }
  // The wait runs from the third failure, recorded before its password was checked,
  // which may take longer than the wait itself on a busy machine.
  const bool inTime = std::chrono::steady_clock::now() - third < std::chrono::milliseconds(800);
  auto fourth = signIn(1, "bruno", "mot de passe de bruno").second["erreur"];
  if (inTime) {
    EXPECT_EQ(fourth, "trop d'essais : réessayez dans 1 s");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(signIn(1, "bruno", "mot de passe de bruno").first, 200);
  // Each answer names its process, for the proxy; the sign-in is good on both.
  std::string tab = openTab(1);
  ASSERT_FALSE(tab.empty());
  int opened = 1;
  for (int i = 0; i < 20 && !openTab(i % 2).empty(); ++i) ++opened;
  EXPECT_EQ(opened, 8);
  EXPECT_EQ(post(0, "/api/sessions").second["erreur"], "vous avez déjà 8 onglets ouverts : fermez-en un");
  bool named = false;
  for (const auto& [header, value] : last_headers_) named = named || value.starts_with("mirvae_serveur=un;");
  EXPECT_TRUE(named);
  // A tab that reaches the process not holding its session is told to sign in again,
  // and the session is not the other process's to close.
  auto [status, reply] = post(0, "/api/sessions/" + tab + "/gestes", {{"geste", "fermer"}});
  EXPECT_EQ(status, 401);
  EXPECT_EQ(reply["erreur"], "cet onglet était ouvert sur le serveur « deux », que cette requête n'a pas atteint : "
                             "connectez-vous de nouveau");
  EXPECT_EQ(post(1, "/api/sessions/" + tab + "/depart").first, 200);
}

TEST_F(ProcessesTest, InvoicesSavedOnEitherProcessAreListedOnBothWithoutAGap) {
  ASSERT_EQ(signIn(0, "anne", "mot de passe de anne").first, 200);
  const json invoice[] = {
      {{"geste", "ouvrir"}, {"module", "MIRVAE-ACCES1"}}, {{"geste", "appuyer"}, {"objet", "CREER"}},
      {{"geste", "saisir"}, {"objet", "MIRVAE.DTOPE"}, {"texte", "150324"}},
      {{"geste", "saisir"}, {"objet", "VLIBCP1"}, {"texte", "Brasserie Lissandre"}}, {{"geste", "nouvelle_ligne"}},
      {{"geste", "saisir"}, {"objet", "LST_MIRVAL.NUMCP"}, {"texte", "706300"}},
      {{"geste", "saisir"}, {"objet", "LST_V_HT"}, {"texte", "1500"}}, {{"geste", "valider_ligne"}},
      {{"geste", "appuyer"}, {"objet", "B_VALID_DOC"}, {"reponses", {{{"sorte", "dialogue"}, {"valeur", "1"}}}}}};
  const std::string tabs[] = {openTab(0), openTab(1)};
  // Gesture by gesture, side by side: each draws its number before the other saves.
  for (std::size_t i = 0; i < std::size(invoice); ++i)
    for (int at : {0, 1}) {
      auto [status, reply] = post(at, "/api/sessions/" + tabs[at] + "/gestes", invoice[i]);
      EXPECT_EQ(status, 200) << at << invoice[i].dump() << reply.dump();
    }
  // One counter: the second number follows the first, whichever process drew it.
  EXPECT_EQ(sql("SELECT group_concat(NPIEC, ' ') FROM (SELECT NPIEC FROM MIRVAE ORDER BY NPIEC)"), "VT1 VT2");
  EXPECT_EQ(sql("SELECT count(*) FROM NUMPI_CANCELLED"), "0");
  for (int at : {0, 1}) {
    const std::string list = post(at, "/api/sessions/" + openTab(at) + "/gestes", invoice[0]).second["ecran"].dump();
    for (const char* piece : {"\"VT1\"", "\"VT2\""}) EXPECT_NE(list.find(piece), std::string::npos) << at << piece;
  }
  EXPECT_TRUE(testing_support::incoherences(base()).empty());
}

// Ctrl+C and SIGTERM stop a server as a person means it: its tabs closed, it says so
// and ends in success; the last program to let the dossier go leaves no log beside it,
// the day's writes in the file itself.
TEST_F(ProcessesTest, ServersStoppedByCtrlCOrSigtermCloseTheDossierAndLeaveNoLog) {
  ASSERT_EQ(signIn(0, "anne", "mot de passe de anne").first, 200);
  for (int at : {0, 1}) ASSERT_FALSE(openTab(at).empty());
  session_.reset();  // this process lets the dossier go too
  const std::pair<int, std::string> stops[] = {{SIGINT, "Serveur arrêté (Ctrl+C)"}, {SIGTERM, "Serveur arrêté (SIGTERM)"}};
  for (int at : {0, 1}) {
    ::kill(served_[at].pid, stops[at].first);
    int status = 0;
    ::waitpid(served_[at].pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    char line[256] = {};
    EXPECT_NE(std::fgets(line, sizeof line, served_[at].said.get()), nullptr);
    EXPECT_TRUE(std::string(line).starts_with(stops[at].second)) << line;
  }
  served_.clear();
  EXPECT_FALSE(std::filesystem::exists(path_ + "-wal"));
  rouvrir();
  EXPECT_EQ(sql("SELECT count(*) FROM SCREEN_SESSION WHERE EXPIRED = 0"), "0");
}

// A session its process left idle is closed by whichever notices first: the other
// process frees the user's place, and the tab is told why.
TEST_F(ProcessesTest, ASessionLeftIdleIsClosedByTheOtherProcess) {
  const auto idle = std::chrono::milliseconds(200);
  app::web::Sessions one(path_, idle), two(path_, idle);
  std::string refusal;
  auto opened = one.open("anne", "", 1, refusal);
  ASSERT_TRUE(opened) << refusal;
  EXPECT_FALSE(two.open("anne", "", 1, refusal));
  EXPECT_EQ(refusal, "vous avez déjà 1 onglets ouverts : fermez-en un");
  std::this_thread::sleep_for(3 * idle);
  EXPECT_TRUE(two.open("anne", "", 1, refusal)) << refusal;
  EXPECT_TRUE(one.expired(opened->first));
  EXPECT_EQ(one.find(opened->first, "anne"), nullptr);
}

// The same on a server's dossier, through the host alone.
TEST(ServerDossierSignInTest, TriesSignInsAndTabsAreKeptOnTheServer) {
  MIRVAE_POSTGRES_OR_SKIP(url);
  dossier::creerDossier(*url, false, testing_support::jourDeTest());
  users::add(*dossier::ouvrirDossier(*url), "anne", users::Role::administrateur, "mot de passe de anne");
  auto now = std::chrono::system_clock::time_point{};
  app::web::SignIn one(*url, std::chrono::hours(1), [&] { return now; }), two(*url, std::chrono::hours(1), [&] { return now; });
  for (int i = 0; i < 3; ++i) one.connect("anne", "faux", "10.0.0.1");
  EXPECT_EQ(two.connect("anne", "mot de passe de anne", "10.0.0.2").refusal, "trop d'essais : réessayez dans 1 s");
  now += std::chrono::seconds(1);
  auto token = two.connect("anne", "mot de passe de anne", "10.0.0.2").token;
  ASSERT_TRUE(token);
  EXPECT_TRUE(one.find(*token));
  one.disconnect(*token);
  EXPECT_FALSE(two.find(*token));
  app::web::Sessions tabs(*url, std::chrono::hours(1));
  std::string refusal;
  EXPECT_TRUE(tabs.open("anne", "", 1, refusal));
  EXPECT_FALSE(tabs.open("anne", "", 1, refusal));
  EXPECT_EQ(refusal, "vous avez déjà 1 onglets ouverts : fermez-en un");
}

}  // namespace
