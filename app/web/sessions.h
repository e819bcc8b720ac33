// The server's open sessions, by the id a tab names its own with, and the ids of
// those closed for being left idle, so that their tabs are told why.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/web/session_worker.h"

namespace app::web {

class Sessions {
 public:
  static constexpr std::size_t kMaxSessions = 64;
  // A session whose page said it was leaving is closed once this long passes
  // without the page coming back (a page loaded again comes back at once).
  static constexpr std::chrono::milliseconds kLeftLimit = std::chrono::seconds(30);

  // Sessions open on `dossier`; one nobody used for `idleLimit` is closed.
  Sessions(std::string dossier, std::chrono::milliseconds idleLimit);
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  // Opens a session: its id (128 bits from the system's cryptographic source, as 32 hex digits) and the session; nothing when
  // kMaxSessions are open. Throws what opening the dossier throws.
  std::optional<std::pair<std::string, std::shared_ptr<SessionWorker>>> open();
  // The session `id` (null when none), after closing those left idle.
  std::shared_ptr<SessionWorker> find(const std::string& id);
  // Takes the session `id` out of the table, as find() does; the caller closes it by
  // letting it go.
  std::shared_ptr<SessionWorker> take(const std::string& id);
  // Whether `id` named a session closed for being left idle.
  bool expired(const std::string& id);
  // Closes every session.
  void clear();

 private:
  void expire();

  const std::string dossier_;
  const std::chrono::milliseconds idle_limit_;
  OpenDocuments documents_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<SessionWorker>> open_;
  std::set<std::string> expired_;
};

}  // namespace app::web
