// The screen sessions open on this process, by the id a tab names its own with, each
// belonging to the signed-in user who opened it (app/web/signin.h). Every process
// serving the dossier writes its sessions in the dossier (SCREEN_SESSION): a user's
// limit counts them all, a session left idle is closed whichever process notices it
// first, and a tab that reaches a process not holding its session is told where it is.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/web/session_worker.h"
#include "host/database.h"

namespace app::web {

class Sessions {
 public:
  // Sessions this process holds at once.
  static constexpr std::size_t kMaxSessions = 64;
  // Screen sessions one user may hold, on every process serving the dossier: one
  // person's tabs never lock the others out.
  static constexpr std::size_t kPerUser = 8;
  // A session whose page said it was leaving is closed once this long passes
  // without the page coming back (a page loaded again comes back at once).
  static constexpr std::chrono::milliseconds kLeftLimit = std::chrono::seconds(30);

  // Sessions open on `dossier`; one nobody used for `idleLimit` is closed. On a server,
  // `ready` connections are readied for the tabs (IdleConnections::ready). Throws what
  // opening the dossier throws.
  Sessions(std::string dossier, std::chrono::milliseconds idleLimit, std::size_t ready = 0);
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;

  // The name this process gives itself (app/web/server.h), which a tab whose session
  // it holds is told when another process is reached.
  void name(std::string server) { server_ = std::move(server); }

  // Opens a session for `owner` (app/web/tab.h for `readOnly`), used under the sign-in
  // `signIn` (its key in SIGNIN; empty on a dossier without users): its id (128 bits
  // from the system's cryptographic source, as 32 hex digits) and the session;
  // nothing, and `refusal` says why in French, when kMaxSessions are open here or
  // `owner` holds `perUser` on all the processes (kPerUser for a signed-in user; the
  // person at a dossier without users is alone). A session outlives its sign-in, for
  // its tab to take it back once its user signs in again; but when `owner` has no
  // room left, those of theirs here whose sign-in ended are closed to make some.
  // Throws what opening the dossier throws.
  std::optional<std::pair<std::string, std::shared_ptr<SessionWorker>>> open(const std::string& owner,
                                                                             const std::string& readOnly,
                                                                             std::size_t perUser, std::string& refusal,
                                                                             const std::string& signIn = "");
  // The session `id` of `owner` (null when none here, or when it is another user's,
  // which `others` then tells), after closing those left idle; it is now used under
  // the sign-in `signIn`.
  std::shared_ptr<SessionWorker> find(const std::string& id, const std::string& owner, bool* others = nullptr,
                                      const std::string& signIn = "");
  // Takes the session `id` out of the table, as find() does; the caller closes it by
  // letting it go.
  std::shared_ptr<SessionWorker> take(const std::string& id);
  // Takes the session `id` out, as take() does, when it is another user's than `other`
  // and its sign-in ended: its tab is now `other`'s, and nobody can take it back any
  // more. `owner` is then the user it belonged to. Null otherwise, left as it is.
  std::shared_ptr<SessionWorker> takeLeftBehind(const std::string& id, const std::string& other, std::string& owner);
  // Whether `id` named a session closed for being left idle, by any process.
  bool expired(const std::string& id);
  // The name of the other process that holds session `id` open; empty when none does.
  std::string holder(const std::string& id);
  // Closes every session of this process.
  void clear();

 private:
  void expire(bool sweep = false);
  // Under mutex_: closes the sessions of `owner` here whose sign-in ended, into `gone`
  // (to be let go out of the lock); whether there were any.
  bool closeSignedOut(const std::string& owner, std::vector<std::shared_ptr<SessionWorker>>& gone);

  const std::string dossier_;
  const std::chrono::milliseconds idle_limit_;
  const std::string process_;
  std::string server_;
  OpenDocuments documents_;
  IdleConnections idle_;  // before open_: the tabs closing give their connections to it
  std::mutex mutex_;
  std::unique_ptr<host::Database> db_;  // under mutex_
  struct Owned {
    std::shared_ptr<SessionWorker> session;
    std::string owner;
    std::string signIn;  // the sign-in it was last used under
    std::chrono::steady_clock::time_point touched;  // its last use written to the dossier
  };
  std::map<std::string, Owned> open_;
  std::chrono::steady_clock::time_point swept_;  // the others' sessions last looked at

  // Under mutex_: whether the sign-in `owned` was last used under ended.
  bool signedOut(const Owned& owned);
};

}  // namespace app::web
