// Latency of the server to one client while others are slow: the page loaded, a
// session opened and closed (GET /, POST /api/sessions, DELETE), first with no other
// client, then with 50 slow ones on the same address, each sending a header line every
// 200 ms and connecting again when the server cuts it. The ratio loaded/quiet says
// what the slow clients cost a person's client; the test suite holds the bound (an
// answer within ten seconds), this measures it.
//
//   MIRVAE_BENCH_SLOW_CLIENTS (50)   MIRVAE_BENCH_REPETITIONS (5)
#include <arpa/inet.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/web/server.h"
#include "bench/bench_support.h"

namespace {

const long long kSlowClients = bench::size("MIRVAE_BENCH_SLOW_CLIENTS", 50);
const long long kRepetitions = bench::size("MIRVAE_BENCH_REPETITIONS", 5);

struct Served {
  bench::Dossier dossier{"mirvae-serve"};
  app::web::Server server{{.dossier = dossier.path(), .port = 0}};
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
  std::printf("ratio loaded/quiet: %.2f\n", slowed / alone);
  return 0;
}
