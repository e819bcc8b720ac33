// Who is at the page: the sign-ins of the server, each a cookie the browser sends
// with every request, and the limits on guessing passwords.
//
// Not to be confused with the screen sessions (app/web/sessions.h), one per tab:
// a sign-in is a person known by name and role; each of the tabs that person opens
// has a screen session of its own, which belongs to them.
//
// A dossier without users needs no sign-in: the server then serves this computer
// only, as the system's user, and the page says so.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/database.h"
#include "users/users.h"

namespace app::web {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Failed passwords, counted per key (a user's name, an address) in the dossier, so
// that every process serving it counts the same tries: after kFree failures, the
// next try must wait kFirstDelay after the last, twice as long after each failure
// more, kMaxDelay at most. A success clears its key. Each call reads or writes
// inside the unit of work the caller holds on `db`.
class Attempts {
 public:
  static constexpr int kFree = 3;
  static constexpr std::chrono::seconds kFirstDelay{1}, kMaxDelay{300};

  explicit Attempts(host::Database& db) : db_(db) {}
  // How long `key` must still wait at `now` (zero: it may try).
  std::chrono::seconds wait(const std::string& key, std::chrono::system_clock::time_point now);
  void failed(const std::string& key, std::chrono::system_clock::time_point now);
  void succeeded(const std::string& key);
  // Whether a try refused while `key` waits is the first of this wait, noting that it
  // was: the audit trail records that one only, so that a flood of tries in the
  // wait does not grow it.
  bool firstRefusedInWait(const std::string& key);

 private:
  host::Database& db_;
};

// Whether the page was reached over TLS: the server's own, a proxy in front that
// says so (X-Forwarded-Proto: https), or a public address beginning "https://" that
// the request names in its Host header.
// The cookie is then marked Secure, never to be sent in clear.
bool overTls(const std::string& forwardedProto, bool ownTls, const std::string& hostHeader,
             const std::vector<std::string>& publicUrls);

class SignIn {
 public:
  static constexpr std::size_t kPerAddress = 20;  // sign-ins open from one address

  struct Who {
    std::string name;
    users::Role role;
    bool signedIn = true;  // false: the person at a dossier without users
    std::string key = "";  // the sign-in's own, as the dossier keeps it (SIGNIN.TOKEN_HASH)
  };
  // A sign-in tried: the cookie's value, or why not, in French.
  struct Outcome {
    std::optional<std::string> token;
    std::string refusal;
  };

  // Sign-ins to `dossier`, each ended once unused for `idleLimit` (its use is
  // written at most every touchEvery(idleLimit), app/web/dossier_state.h). They are
  // kept in the dossier: a cookie is good on every process serving it.
  SignIn(const std::string& dossier, std::chrono::milliseconds idleLimit, Clock clock = std::chrono::system_clock::now);
  SignIn(const SignIn&) = delete;
  SignIn& operator=(const SignIn&) = delete;

  // The cookie's name, which carries the dossier's id: two servers on one computer
  // each keep their own, and a cookie of one dossier opens nothing of another.
  const std::string& cookieName() const { return cookie_name_; }
  // Whether the dossier has users, that is, whether anyone must sign in.
  bool required();
  // Signs `name` in from `address` when the password is theirs; the refusal never
  // tells whether the name exists. A success clears the run of failures of the name
  // and of the address. A name no user can bear (users::possibleName) is refused as
  // a wrong password without being checked, and the trail keeps it escaped, cut short.
  Outcome connect(const std::string& name, const std::string& password, const std::string& address);
  // Who holds `token`, as the dossier now knows them (a user disabled since is
  // signed out); nothing for an unknown, ended or idle sign-in.
  std::optional<Who> find(const std::string& token);
  void disconnect(const std::string& token);

 private:
  void expire(long long now);

  const std::chrono::milliseconds idle_limit_;
  const Clock clock_;
  std::mutex mutex_;
  std::unique_ptr<host::Database> db_;  // under mutex_
  std::string cookie_name_;
};

// The value of cookie `name` in a Cookie header ("a=1; b=2"); empty when absent.
std::string cookieValue(const std::string& header, const std::string& name);

}  // namespace app::web
