/*
 * Opens a tab on its own thread and feeds it requests in order. The constructor starts the thread,
 * which builds the Tab and reports success or failure through a promise. run() queues a packaged
 * task under mutex_, wakes the thread and blocks on the task's future. busy_, left_ and last_use_,
 * shared under the same mutex, feed idle(). The destructor sets stopping_ and joins, so tasks
 * already queued still run first.
 */
#include "app/web/session_worker.h"

#include <algorithm>
#include <optional>

#include "host/error.h"

namespace app::web {

SessionWorker::SessionWorker(const std::string& dossier, OpenDocuments* open, const std::string& user,
                             const std::string& readOnly, IdleConnections* idle) {
  std::promise<void> ready;
  auto opened = ready.get_future();
  worker_ = std::thread([this, dossier, open, user, readOnly, idle, ready = std::move(ready)]() mutable {
    work(dossier, open, user, readOnly, idle, ready);
  });
  try {
    // Blocks until the thread has built the Tab. If building it threw, the thread has already
    // returned, so it is joined before rethrowing: a joinable std::thread being destroyed would
    // terminate the program.
    opened.get();
  } catch (...) {
    worker_.join();
    throw;
  }
}

SessionWorker::~SessionWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

nlohmann::json SessionWorker::run(std::function<nlohmann::json(Tab&)> task) {
  std::packaged_task<nlohmann::json()> job([this, task = std::move(task)] { return task(*tab_); });
  auto result = job.get_future();
  {
    std::lock_guard lock(mutex_);
    if (stopping_) throw host::HostError("session fermée");
    tasks_.push_back(std::move(job));
    ++busy_;
    // Any request clears the leaving mark, so a page loaded again keeps its session.
    left_ = false;
  }
  wake_.notify_one();
  // Runs even when the task throws, so busy_ drops back and last_use_ marks the end of the
  // request.
  struct Done {
    SessionWorker& w;
    ~Done() {
      std::lock_guard lock(w.mutex_);
      --w.busy_;
      w.last_use_ = std::chrono::steady_clock::now();
    }
  } done{*this};
  return result.get();
}

bool SessionWorker::idle(std::chrono::steady_clock::time_point now, std::chrono::milliseconds limit,
                         std::chrono::milliseconds left) {
  std::lock_guard lock(mutex_);
  // With limit 8 h and left 30 s, a page that said it was leaving is idle after 30 s; busy_ keeps
  // a queued request from counting as idle.
  return busy_ == 0 && now - last_use_ > (left_ ? std::min(limit, left) : limit);
}

void SessionWorker::leave() {
  std::lock_guard lock(mutex_);
  left_ = true;
  last_use_ = std::chrono::steady_clock::now();
}

void SessionWorker::work(const std::string& dossier, OpenDocuments* open, const std::string& user,
                         const std::string& readOnly, IdleConnections* idle, std::promise<void>& ready) {
  std::optional<Tab> tab;
  try {
    tab.emplace(dossier, open, user, readOnly, idle);
  } catch (...) {
    ready.set_exception(std::current_exception());
    return;
  }
  tab_ = &*tab;
  ready.set_value();
  for (;;) {
    std::packaged_task<nlohmann::json()> job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      // The queue is empty here only when stopping_, so every queued task runs before the Tab,
      // local to this thread, is destroyed.
      if (tasks_.empty()) break;
      job = std::move(tasks_.front());
      tasks_.pop_front();
    }
    job();
  }
}

}  // namespace app::web
