// A tab's session on a thread of its own: the thread makes the tab, plays the
// session's requests one after the other, and closes it; sessions run side by side.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/web/tab.h"

namespace app::web {

class SessionWorker {
 public:
  // Starts the thread and opens the tab on `dossier` there for `user` (app/web/tab.h),
  // telling `open` what it shows (app/web/documents.h); throws what opening threw.
  SessionWorker(const std::string& dossier, OpenDocuments* open, const std::string& user = userName(),
                const std::string& readOnly = "", IdleConnections* idle = nullptr);
  // Waits for the requests under way, then closes the tab and ends the thread.
  ~SessionWorker();
  SessionWorker(const SessionWorker&) = delete;
  SessionWorker& operator=(const SessionWorker&) = delete;

  // Runs `task` on the tab, on the session's thread, after the requests before it,
  // and returns what it returned (or throws what it threw). From any thread.
  nlohmann::json run(std::function<nlohmann::json(Tab&)> task);

  // Whether nobody used the session for longer than `limit`, or than `left` once its
  // page said it was leaving (a request under way uses it).
  bool idle(std::chrono::steady_clock::time_point now, std::chrono::milliseconds limit, std::chrono::milliseconds left);
  // Its page is leaving (closed, or loaded again: it then comes back to it at once).
  void leave();

 private:
  void work(const std::string& dossier, OpenDocuments* open, const std::string& user, const std::string& readOnly,
            IdleConnections* idle, std::promise<void>& ready);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::packaged_task<nlohmann::json()>> tasks_;
  Tab* tab_ = nullptr;  // the thread's own
  bool stopping_ = false;
  int busy_ = 0;  // requests queued or under way
  bool left_ = false;
  std::chrono::steady_clock::time_point last_use_ = std::chrono::steady_clock::now();
  std::thread worker_;
};

}  // namespace app::web
