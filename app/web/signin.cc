#include "app/web/signin.h"

#include <sodium.h>

#include <algorithm>

#include "app/web/dossier_state.h"
#include "app/web/request.h"
#include "dossier/dossier.h"
#include "host/audit.h"
#include "host/database.h"
#include "host/error.h"
#include "host/random.h"
#include "host/text.h"

namespace app::web {

namespace {

using std::chrono::seconds;

const char* const kWrong = "nom ou mot de passe incorrect";
const char* const kRefusedMark = "refus:";  // Attempts::firstRefusedInWait

// A name no user can bear, as the audit trail keeps it: escaped, 64 characters at most.
std::string keptName(const std::string& name) {
  std::string kept = host::text::visibleInLine(host::text::substring(name, 1, 64));
  return host::text::length(name) > 64 ? kept + "…" : kept;
}

// What the dossier keeps of a cookie: its SHA-256, so that whoever reads the dossier
// cannot sign in with it.
std::string tokenHash(const std::string& token) {
  if (sodium_init() < 0) throw host::HostError("la bibliothèque de hachage est indisponible");
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(token.data()), token.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

}  // namespace

seconds Attempts::wait(const std::string& key, std::chrono::system_clock::time_point now) {
  host::Statement row = db_.prepare("SELECT \"FAILURES\", \"LAST_AT\" FROM \"SIGNIN_FAILURE\" WHERE \"KEY\" = ?");
  row.bind(1, key);
  if (!row.step() || row.integer(0) < kFree) return seconds(0);
  seconds delay = kFirstDelay * (1LL << std::min<long long>(row.integer(0) - kFree, 16));
  delay = std::min(delay, seconds(kMaxDelay));
  auto left = std::chrono::milliseconds(row.integer(1) + std::chrono::milliseconds(delay).count() - millis(now));
  if (left <= left.zero()) return seconds(0);
  return std::chrono::ceil<seconds>(left);
}

void Attempts::succeeded(const std::string& key) {
  db_.prepare("DELETE FROM \"SIGNIN_FAILURE\" WHERE \"KEY\" IN (?1, ?2)").bind(1, key).bind(2, kRefusedMark + key).step();
}

bool Attempts::firstRefusedInWait(const std::string& key) {
  // A wait is known by the time of the failure that began it; its mark, a key of no
  // failures (which never waits), bears that time once a refusal of it is recorded.
  long long began = 0;
  {
    host::Statement row = db_.prepare("SELECT \"LAST_AT\" FROM \"SIGNIN_FAILURE\" WHERE \"KEY\" = ?");
    row.bind(1, key);
    if (!row.step()) return false;
    began = row.integer(0);
  }
  {
    host::Statement mark = db_.prepare("SELECT \"LAST_AT\" FROM \"SIGNIN_FAILURE\" WHERE \"KEY\" = ?");
    mark.bind(1, kRefusedMark + key);
    if (mark.step() && mark.integer(0) == began) return false;
  }
  db_.prepare("INSERT INTO \"SIGNIN_FAILURE\" (\"KEY\", \"FAILURES\", \"LAST_AT\") VALUES (?, 0, ?) "
              "ON CONFLICT (\"KEY\") DO UPDATE SET \"LAST_AT\" = excluded.\"LAST_AT\"")
      .bind(1, kRefusedMark + key)
      .bind(2, began)
      .step();
  return true;
}

void Attempts::failed(const std::string& key, std::chrono::system_clock::time_point now) {
  // Keys of long ago are let go, lest guesses at many names fill the dossier.
  host::Statement count = db_.prepare("SELECT count(*) FROM \"SIGNIN_FAILURE\"");
  if (count.step() && count.integer(0) >= 10000)
    db_.prepare("DELETE FROM \"SIGNIN_FAILURE\" WHERE \"LAST_AT\" < ?")
        .bind(1, millis(now - std::chrono::hours(1)))
        .step();
  db_.prepare("INSERT INTO \"SIGNIN_FAILURE\" (\"KEY\", \"FAILURES\", \"LAST_AT\") VALUES (?, 1, ?) "
              "ON CONFLICT (\"KEY\") DO UPDATE SET \"FAILURES\" = \"SIGNIN_FAILURE\".\"FAILURES\" + 1, "
              "\"LAST_AT\" = excluded.\"LAST_AT\"")
      .bind(1, key)
      .bind(2, millis(now))
      .step();
}

bool overTls(const std::string& forwardedProto, bool ownTls, const std::string& hostHeader,
             const std::vector<std::string>& publicUrls) {
  if (ownTls || forwardedProto == "https") return true;
  for (const std::string& url : publicUrls)
    if (originOf(url).rfind("https://", 0) == 0 && knownHost(hostHeader, {originOf(url)})) return true;
  return false;
}

SignIn::SignIn(const std::string& dossier, std::chrono::milliseconds idleLimit, Clock clock)
    : idle_limit_(idleLimit), clock_(std::move(clock)), db_(dossier::ouvrirDossier(dossier)) {
  cookie_name_ = "mirvae_" + dossier::dossierId(*db_);
}

bool SignIn::required() {
  std::lock_guard lock(mutex_);
  return users::anyUser(*db_);
}

SignIn::Outcome SignIn::connect(const std::string& typedName, const std::string& password, const std::string& address) {
  // Composed as the names of the users are kept, whichever form the keyboard gave.
  const std::string name = host::text::composed(typedName);
  const bool possible = users::possibleName(name);
  const std::string given = possible ? name : keptName(name);
  const std::string byName = "nom:" + name, byAddress = "adresse:" + address;
  auto recordTry = [&](host::Database& db, bool accepted, const char* refusal) {
    const std::string after =
        refusal ? host::audit::json({{"adresse", address}, {"acceptee", "non"}, {"refus", refusal}})
                : host::audit::json({{"adresse", address}, {"acceptee", accepted ? "oui" : "non"}});
    host::audit::record(db, {host::audit::kSignIn, "", given, "", "", after}, given);
  };
  {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    std::string refusal;
    // Counted as failed until it succeeds, in the unit that read the waits: tries
    // sent all at once, to one process or to several, wait like tries in a row.
    shortUnit(*db_, [&] {
      expire(millis(now));
      Attempts attempts(*db_);
      const seconds byNameWait = possible ? attempts.wait(byName, now) : seconds(0);
      const seconds byAddressWait = attempts.wait(byAddress, now);
      host::Statement open = db_->prepare("SELECT count(*) FROM \"SIGNIN\" WHERE \"ADDRESS\" = ?");
      open.bind(1, address).step();
      if (byNameWait > seconds(0) || byAddressWait > seconds(0)) {
        refusal = "trop d'essais : réessayez dans " + std::to_string(std::max(byNameWait, byAddressWait).count()) + " s";
        if (attempts.firstRefusedInWait(byNameWait >= byAddressWait ? byName : byAddress))
          recordTry(*db_, false, "trop d'essais");
      } else if (open.integer(0) >= static_cast<long long>(kPerAddress)) {
        refusal = "trop de connexions ouvertes depuis cette adresse : déconnectez-en une";
      }
      if (!refusal.empty()) return;
      if (possible) attempts.failed(byName, now);
      attempts.failed(byAddress, now);
    });
    if (!refusal.empty()) return {std::nullopt, refusal};
  }
  // The password is checked out of the lock (it takes a while, by design), on a
  // connection of its own.
  auto db = dossier::ouvrirDossier(db_->chemin());
  auto user = possible ? users::authenticate(*db, name, password) : std::nullopt;
  std::string token = user ? host::randomHex(32) : "";
  host::Transaction unit(*db);
  recordTry(*db, user.has_value(), nullptr);
  if (user) {
    // A success ends the runs of failures it was counted in: the address's too, or
    // the people behind one proxy would wait on one another's typing mistakes for ever.
    Attempts attempts(*db);
    attempts.succeeded(byName);
    attempts.succeeded(byAddress);
    db->prepare("INSERT INTO \"SIGNIN\" (\"TOKEN_HASH\", \"USERNAME\", \"ADDRESS\", \"LAST_USE\") VALUES (?, ?, ?, ?)")
        .bind(1, tokenHash(token))
        .bind(2, user->name)
        .bind(3, address)
        .bind(4, millis(clock_()))
        .step();
  }
  unit.commit();
  if (!user) return {std::nullopt, kWrong};
  return {token, ""};
}

std::optional<SignIn::Who> SignIn::find(const std::string& token) {
  std::lock_guard lock(mutex_);
  const long long now = millis(clock_());
  const std::string hash = tokenHash(token);
  std::string name;
  long long lastUse = 0;
  {
    host::Statement row = db_->prepare("SELECT \"USERNAME\", \"LAST_USE\" FROM \"SIGNIN\" WHERE \"TOKEN_HASH\" = ?");
    row.bind(1, hash);
    if (!row.step()) return std::nullopt;
    name = row.text(0), lastUse = row.integer(1);
  }
  if (now - lastUse > idle_limit_.count()) return std::nullopt;  // gone at the next sign-in's sweep
  auto user = users::find(*db_, name);
  if (!user || user->disabled) {
    shortUnit(*db_, [&] { db_->prepare("DELETE FROM \"SIGNIN\" WHERE \"TOKEN_HASH\" = ?").bind(1, hash).step(); });
    return std::nullopt;
  }
  if (now - lastUse >= touchEvery(idle_limit_).count())
    shortUnit(*db_, [&] {
      db_->prepare("UPDATE \"SIGNIN\" SET \"LAST_USE\" = ? WHERE \"TOKEN_HASH\" = ?").bind(1, now).bind(2, hash).step();
    });
  return Who{user->name, user->role, true, hash};
}

void SignIn::disconnect(const std::string& token) {
  std::lock_guard lock(mutex_);
  shortUnit(*db_, [&] {
    db_->prepare("DELETE FROM \"SIGNIN\" WHERE \"TOKEN_HASH\" = ?").bind(1, tokenHash(token)).step();
  });
}

void SignIn::expire(long long now) {
  db_->prepare("DELETE FROM \"SIGNIN\" WHERE \"LAST_USE\" < ?").bind(1, now - idle_limit_.count()).step();
}

std::string cookieValue(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::size_t start = header.find_first_not_of(' ', at);
    if (start < end && header.compare(start, name.size() + 1, name + "=") == 0)
      return header.substr(start + name.size() + 1, end - start - name.size() - 1);
    at = end + 1;
  }
  return "";
}

}  // namespace app::web
