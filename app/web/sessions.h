// The server's open screen sessions, by the id a tab names its own with, each
// belonging to the signed-in user who opened it (app/web/signin.h), and the ids of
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
  // Screen sessions one user may hold: one person's tabs never lock the others out.
  static constexpr std::size_t kPerUser = 8;
  // A session whose page said it was leaving is closed once this long passes
  // without the page coming back (a page loaded again comes back at once).
  static constexpr std::chrono::milliseconds kLeftLimit = std::chrono::seconds(30);

  // Sessions open on `dossier`; one nobody used for `idleLimit` is closed.
  Sessions(std::string dossier, std::chrono::milliseconds idleLimit);
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  // Opens a session for `owner` (app/web/tab.h for `readOnly`): its id (128 bits from
  // the system's cryptographic source, as 32 hex digits) and the session; nothing, and
  // `refusal` says why in French, when kMaxSessions are open or `owner` holds
  // `perUser` (kPerUser for a signed-in user; the person at a dossier without users
  // is alone). Throws what opening the dossier throws.
  std::optional<std::pair<std::string, std::shared_ptr<SessionWorker>>> open(const std::string& owner,
                                                                             const std::string& readOnly,
                                                                             std::size_t perUser, std::string& refusal);
  // The session `id` of `owner` (null when none, or when it is another user's, which
  // `others` then tells), after closing those left idle.
  std::shared_ptr<SessionWorker> find(const std::string& id, const std::string& owner, bool* others = nullptr);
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
  struct Owned {
    std::shared_ptr<SessionWorker> session;
    std::string owner;
  };
  std::map<std::string, Owned> open_;
  std::set<std::string> expired_;
};

}  // namespace app::web
