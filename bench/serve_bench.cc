// Latency of the server to one client while others are slow: the page loaded, a
// session opened and closed (GET /, POST /api/sessions, DELETE), first with no other
// client, then with 50 slow ones on the same address, each sending a header line every
// 200 ms and connecting again when the server cuts it. The ratio loaded/quiet says
// what the slow clients cost a person's client; the test suite holds the bound (an
// answer within ten seconds), this measures it.
//
// Then people typing at once on a company's year: 20 users, each in a tab of its own on
// a connection kept alive, type client invoices gesture by gesture (open the list,
// create, the client, a new line, its account and amount, validate the line, save),
// a gesture every 250 ms at most (a quick typist), the twenty starting spread over the
// first 250 ms as people do (MIRVAE_BENCH_LOCKSTEP=1: every first gesture in the same
// millisecond, the worst case). Each gesture is timed as the person
// waits for it; the figures are p50 and p99 by gesture, saving apart (it waits for the
// disk, one forced write an invoice); every invoice saved must be in the ledger once,
// and no gesture may fail.
//
//   MIRVAE_BENCH_SLOW_CLIENTS (50)   MIRVAE_BENCH_REPETITIONS (5)
//   MIRVAE_BENCH_TYPISTS (20)        MIRVAE_BENCH_TYPED (10 invoices each)
//   MIRVAE_BENCH_THINK_MS (250)      MIRVAE_BENCH_SERVE_YEAR (10000 operations)
//   MIRVAE_BENCH_LOCKSTEP (0)          MIRVAE_BENCH_SERVER (a PostgreSQL server's URL: the
//                                      year copied into a schema there, served from it)
//   MIRVAE_BENCH_SERVE_DOSSIER (a dossier served as it is instead of a copy of the year)
#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/web/server.h"
#include "bench/bench_support.h"

namespace {

const long long kSlowClients = bench::size("MIRVAE_BENCH_SLOW_CLIENTS", 50);
const long long kRepetitions = bench::size("MIRVAE_BENCH_REPETITIONS", 5);
const long long kTypists = bench::size("MIRVAE_BENCH_TYPISTS", 20);
const long long kTyped = bench::size("MIRVAE_BENCH_TYPED", 10);
const long long kThinkMs = bench::size("MIRVAE_BENCH_THINK_MS", 250);
const bool kLockstep = bench::size("MIRVAE_BENCH_LOCKSTEP", 0) != 0;
const long long kYear = bench::size("MIRVAE_BENCH_SERVE_YEAR", 10000);
// Whether the server starts without readying a connection for each typist, as
// `mirvae serve --connexions 0` does.
const bool kCold = bench::size("MIRVAE_BENCH_COLD", 0) != 0;

// A dossier made beforehand (the year of a million operations copied to a server once
// with `mirvae copier`), served as it is and written to, rather than a fresh copy.
std::string servedDossier(std::optional<bench::Dossier>& copy) {
  const char* made = std::getenv("MIRVAE_BENCH_SERVE_DOSSIER");
  if (!made || !*made) return copy.emplace("mirvae-serve", kYear).path();
  bench::prepareProcess();
  return made;
}

struct Served {
  std::optional<bench::Dossier> copy;
  std::string dossier = servedDossier(copy);
  app::web::Server server{{.dossier = dossier, .port = 0, .readyConnections = kCold ? 0 : std::size_t(kTypists)}};
  int port = server.bind();
  std::thread serving{[this] { server.serve(); }};
  ~Served() {
    server.stop();
    serving.join();
  }
};

Served& served() {
  static Served made;
  return made;
}

// `count` connections that each send a request line, then a header line every 200 ms,
// never the end of their header; one cut is made again.
class SlowClients {
 public:
  SlowClients(int port, long long count) : fds_(std::size_t(count), -1) {
    worker_ = std::thread([this, port] {
      while (running_) {
        for (int& fd : fds_) {
          bool fresh = fd < 0;
          if (fresh) fd = connectTo(port);
          const char* line = fresh ? "GET / HTTP/1.1\r\n" : "X-Lent: 1\r\n";
          if (fd >= 0 && ::send(fd, line, std::strlen(line), MSG_NOSIGNAL) < 0) ::close(fd), fd = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
      }
    });
  }
  ~SlowClients() {
    running_ = false;
    worker_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }

 private:
  static int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET, to.sin_port = htons(std::uint16_t(port)), to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
    ::close(fd);
    return -1;
  }
  std::vector<int> fds_;
  std::atomic<bool> running_ = true;
  std::thread worker_;
};

void BM_PageAndSession(benchmark::State& state) {
  int port = served().port;
  SlowClients slow(port, state.range(0));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // all of them connected
  for (auto _ : state) {
    httplib::Client client("127.0.0.1", port);
    auto page = client.Get("/");
    auto opened = client.Post("/api/sessions");
    if (!page || page->status != 200 || !opened || opened->status != 201) {
      state.SkipWithError("the client was not answered");
      break;
    }
    client.Delete("/api/sessions/" + nlohmann::json::parse(opened->body)["session"].get<std::string>());
  }
}
BENCHMARK(BM_PageAndSession)
    ->Arg(0)
    ->Arg(kSlowClients)
    ->Iterations(50)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

using nlohmann::json;

// Milliseconds each gesture took, by gesture; an error stops the figures.
struct Typed {
  std::mutex mutex;
  std::map<std::string, std::vector<double>> times;
  std::vector<double> warm;  // every gesture other than saving, each tab's first invoice left out
  std::string error;
  std::atomic<long long> reconnections = 0;
};

void typeInvoices(int port, Typed& typed, long long startMs) {
  const std::pair<const char*, json> gestures[] = {
      {"ouvrir", {{"geste", "ouvrir"}, {"module", "MIRVAE-ACCES1"}}},
      {"creer", {{"geste", "appuyer"}, {"objet", "CREER"}}},
      {"client", {{"geste", "saisir"}, {"objet", "VLIBCP1"}, {"texte", "Boulangerie Aubert"}}},
      {"nouvelle_ligne", {{"geste", "nouvelle_ligne"}}},
      {"compte", {{"geste", "saisir"}, {"objet", "LST_MIRVAL.NUMCP"}, {"texte", "706300"}}},
      {"montant", {{"geste", "saisir"}, {"objet", "LST_V_HT"}, {"texte", "1500"}}},
      {"valider_ligne", {{"geste", "valider_ligne"}}},
      {"enregistrer*",
       {{"geste", "appuyer"}, {"objet", "B_VALID_DOC"}, {"reponses", {{{"sorte", "dialogue"}, {"valeur", "1"}}}}}},
      {"fermer", {{"geste", "fermer"}}}};
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);  // as browsers do
  auto opened = client.Post("/api/sessions");
  if (!opened || opened->status != 201) {
    std::lock_guard lock(typed.mutex);
    typed.error = "no tab opened";
    return;
  }
  std::string path = "/api/sessions/" + json::parse(opened->body)["session"].get<std::string>() + "/gestes";
  std::map<std::string, std::vector<double>> mine;
  std::vector<double> warm;
  std::this_thread::sleep_for(std::chrono::milliseconds(startMs));
  for (long long invoice = 0; invoice < kTyped; ++invoice)
    for (const auto& [name, gesture] : gestures) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kThinkMs));
      auto start = std::chrono::steady_clock::now();
      auto answer = client.Post(path, gesture.dump(), "application/json");
      // The server let an idle connection go to make room for another (48 an address);
      // the request was never read, and is sent again on a new one, as browsers do.
      if (!answer && (answer.error() == httplib::Error::Read || answer.error() == httplib::Error::Write)) {
        ++typed.reconnections;
        answer = client.Post(path, gesture.dump(), "application/json");
      }
      mine[name].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (invoice > 0 && name[std::strlen(name) - 1] != '*') warm.push_back(mine[name].back());
      if (!answer || answer->status != 200 || !json::parse(answer->body)["accepte"].get<bool>()) {
        std::lock_guard lock(typed.mutex);
        typed.error = std::string(name) + ": " + (answer ? answer->body.substr(0, 400) : httplib::to_string(answer.error()));
        return;
      }
    }
  std::lock_guard lock(typed.mutex);
  for (auto& [name, times] : mine) typed.times[name].insert(typed.times[name].end(), times.begin(), times.end());
  typed.warm.insert(typed.warm.end(), warm.begin(), warm.end());
}

double percentile(std::vector<double> times, double p) {
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, std::size_t(p * double(times.size())))];
}

// The typists' figures; false when a gesture failed or the ledger does not hold every
// invoice saved, once.
bool typists() {
  Served& s = served();
  auto count = [&](const char* sql) {
    auto db = dossier::ouvrirDossier(s.dossier);
    host::Statement statement = db->prepare(sql);
    return statement.step() ? statement.integer(0) : -1;
  };
  const char* invoices = "SELECT count(*) FROM MIRVAE WHERE TYPE = 'FC'";
  const char* posted = "SELECT count(*) FROM MIRVAE JOIN PIECE USING (NPIES) WHERE TYPE = 'FC'";
  long long before = count(invoices), postedBefore = count(posted);
  Typed typed;
  std::vector<std::thread> people;
  for (long long i = 0; i < kTypists; ++i)
    people.emplace_back(typeInvoices, s.port, std::ref(typed), kLockstep ? 0 : i * kThinkMs / kTypists);
  for (auto& person : people) person.join();
  if (!typed.error.empty()) {
    std::cout << "typists: a gesture failed: " << typed.error << "\n";
    return false;
  }
  double worst = 0;
  const std::string on = s.copy ? "a year of " + std::to_string(kYear) + " operations" : s.dossier;
  std::printf("%lld users typing %lld client invoices each on %s, a gesture every %lld ms, "
              "%s, ms a gesture (p50 / p99):\n", kTypists, kTyped, on.c_str(), kThinkMs,
              kLockstep ? "all starting in the same millisecond" : "their starts spread over the first pause");
  for (const auto& [name, times] : typed.times) {
    std::printf("  %-16s %8.2f %8.2f\n", name.c_str(), percentile(times, 0.5), percentile(times, 0.99));
    if (name.back() != '*') worst = std::max(worst, percentile(times, 0.99));
  }
  long long saved = count(invoices) - before, inLedger = count(posted) - postedBefore;
  std::printf("connections taken again after the server let them go: %lld\n", typed.reconnections.load());
  std::printf("invoices saved %lld, in the ledger %lld (expected %lld each)\n", saved, inLedger, kTypists * kTyped);
  std::printf("worst p99 of a gesture other than saving: %.2f ms (target 100)\n", worst);
  // A tab's first gestures compile its requests on a connection of its own.
  if (!typed.warm.empty())
    std::printf("p99 of every gesture other than saving, each tab's first invoice left out: %.2f ms\n",
                percentile(typed.warm, 0.99));
  return saved == kTypists * kTyped && inLedger == saved;
}

}  // namespace

int main(int argc, char** argv) {
  served();
  bench::Figures figures;
  if (!bench::run(argc, argv, figures)) return 1;
  const std::string quiet = "BM_PageAndSession/0", loaded = "BM_PageAndSession/" + std::to_string(kSlowClients);
  if (!figures.has(quiet) || !figures.has(loaded)) {
    std::cout << "ratio: not measured (both roads must run)\n";
    return 1;
  }
  double alone = figures.seconds(quiet) * 1000, slowed = figures.seconds(loaded) * 1000;
  std::printf("page and session: %.2f ms alone, %.2f ms beside %lld slow clients; spread %.0f %% / %.0f %%\n", alone,
              slowed, kSlowClients, figures.spread(quiet) * 100, figures.spread(loaded) * 100);
  if (!typists()) return 1;
  std::printf("ratio loaded/quiet: %.2f\n", slowed / alone);
  return 0;
}
