#include "app/serve.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace app {

namespace {

// How long the actions under way and the closing of the tabs have, once asked to stop,
// before the program ends without them: an action waits twice ten seconds at most
// for another process's write lock.
constexpr auto kStopTime = std::chrono::seconds(30);

// Ctrl+C (SIGINT), SIGTERM and a terminal closed (SIGHUP) stop the server as a person
// means it to stop: the sessions closed and the dossier let go, which copies its log
// back into the file and removes it. The signals are taken by a thread of their own,
// which asks the server to stop; nothing is done inside a handler.
class StopOnSignal {
 public:
  // Blocks the signals in this thread and in those it starts from now on, so that
  // only the watching thread receives them.
  StopOnSignal() {
    sigemptyset(&signals_);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, s);
    pthread_sigmask(SIG_BLOCK, &signals_, &before_);
  }
  ~StopOnSignal() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  StopOnSignal(const StopOnSignal&) = delete;
  StopOnSignal& operator=(const StopOnSignal&) = delete;

  // Calls `stop` at the first signal (one already received included). A second
  // signal, or kStopTime passed without the program done, ends the program at once:
  // what an action had not committed is undone by the dossier itself.
  void watch(std::function<void()> stop) {
    stop_ = std::move(stop);
    watcher_ = std::thread([this] { run(); });
  }
  // The server is gone: a signal now ends the program at once.
  void disarm() {
    std::lock_guard lock(mutex_);
    stop_ = nullptr;
  }
  // The signal that asked to stop, 0 when none did.
  int received() const { return received_; }

 private:
  void run() {
    std::chrono::steady_clock::time_point deadline;
    while (!done_) {
      timespec tick{0, 100'000'000};
      const int s = sigtimedwait(&signals_, nullptr, &tick);
      const bool late = received_ && std::chrono::steady_clock::now() > deadline;
      if (s > 0 && !received_) {
        received_ = s;
        deadline = std::chrono::steady_clock::now() + kStopTime;
        std::lock_guard lock(mutex_);
        if (stop_) {
          stop_();
          continue;
        }
      }
      if (s > 0 || late) {
        const char* why = s > 0 ? "mirvae : arrêt immédiat demandé : ce qu'une action en cours n'avait pas encore "
                                  "enregistré est annulé, le dossier reste entier\n"
                                : "mirvae : une action ne s'est pas achevée à temps pour l'arrêt : ce qu'elle n'avait "
                                  "pas encore enregistré est annulé, le dossier reste entier\n";
        [[maybe_unused]] auto said = ::write(STDERR_FILENO, why, std::strlen(why));
        ::_exit(1);
      }
    }
  }

  sigset_t signals_{}, before_{};
  std::mutex mutex_;
  std::function<void()> stop_;  // under mutex_
  std::atomic<int> received_ = 0;
  std::atomic<bool> done_ = false;
  std::thread watcher_;
};

}  // namespace

int servir(const ServeOptions& options, std::ostream& out) {
  StopOnSignal signals;
  {
    web::Server server(options);
    server.bind();
    out << "Ouvrez " << server.address() << " dans un navigateur (Ctrl+C pour arrêter).\n";
    out.flush();
    signals.watch([&server] { server.stop(); });
    server.serve();
    signals.disarm();
  }  // the actions under way end, then every session and connection is closed
  const int asked = signals.received();
  out << "Serveur arrêté"
      << (asked == SIGINT ? " (Ctrl+C)" : asked == SIGTERM ? " (SIGTERM)" : asked == SIGHUP ? " (terminal fermé)" : "")
      << " : les actions en cours achevées, les onglets fermés, le dossier refermé.\n";
  return 0;
}

}  // namespace app
