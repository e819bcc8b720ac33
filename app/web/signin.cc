#include "app/web/signin.h"

#include <algorithm>

#include "app/web/request.h"
#include "dossier/dossier.h"
#include "host/audit.h"
#include "host/database.h"
#include "host/random.h"

namespace app::web {

namespace {

using std::chrono::seconds;

const char* const kWrong = "nom ou mot de passe incorrect";

}  // namespace

seconds Attempts::wait(const std::string& key, std::chrono::steady_clock::time_point now) const {
  auto it = keys_.find(key);
  if (it == keys_.end() || it->second.count < kFree) return seconds(0);
  seconds delay = kFirstDelay * (1LL << std::min(it->second.count - kFree, 16));
  delay = std::min(delay, seconds(kMaxDelay));
  auto left = it->second.last + delay - now;
  if (left <= left.zero()) return seconds(0);
  return std::chrono::ceil<seconds>(left);
}

void Attempts::forgive(const std::string& key) {
  auto it = keys_.find(key);
  if (it != keys_.end() && --it->second.count <= 0) keys_.erase(it);
}

void Attempts::failed(const std::string& key, std::chrono::steady_clock::time_point now) {
  // Keys of long ago are let go, lest guesses at many names fill the memory.
  if (keys_.size() >= 10000)
    std::erase_if(keys_, [&](const auto& k) { return now - k.second.last > std::chrono::hours(1); });
  Failures& f = keys_[key];
  ++f.count;
  f.last = now;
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

SignIn::Outcome SignIn::connect(const std::string& name, const std::string& password, const std::string& address) {
  const std::string byName = "nom:" + name, byAddress = "adresse:" + address;
  {
    std::lock_guard lock(mutex_);
    auto now = clock_();
    expire(now);
    seconds wait = std::max(attempts_.wait(byName, now), attempts_.wait(byAddress, now));
    if (wait > seconds(0)) return {std::nullopt, "trop d'essais : réessayez dans " + std::to_string(wait.count()) + " s"};
    if (std::count_if(open_.begin(), open_.end(), [&](const auto& o) { return o.second.address == address; }) >=
        static_cast<std::ptrdiff_t>(kPerAddress))
      return {std::nullopt, "trop de connexions ouvertes depuis cette adresse : déconnectez-en une"};
    // Counted as failed until it succeeds: tries sent all at once wait like tries in a row.
    attempts_.failed(byName, now);
    attempts_.failed(byAddress, now);
  }
  // The password is checked out of the lock (it takes a while, by design), on a
  // connection of its own.
  auto db = dossier::ouvrirDossier(db_->chemin());
  auto user = users::authenticate(*db, name, password);
  {
    host::Transaction unit(*db);
    host::audit::record(
        *db, {host::audit::kSignIn, "", name, "", "", host::audit::json({{"adresse", address}, {"acceptee", user ? "oui" : "non"}})},
        name);
    unit.commit();
  }
  std::lock_guard lock(mutex_);
  if (!user) return {std::nullopt, kWrong};
  attempts_.succeeded(byName);
  attempts_.forgive(byAddress);
  std::string token = host::randomHex(32);
  open_[token] = {user->name, address, clock_()};
  return {token, ""};
}

std::optional<SignIn::Who> SignIn::find(const std::string& token) {
  std::lock_guard lock(mutex_);
  auto now = clock_();
  expire(now);
  auto it = open_.find(token);
  if (it == open_.end()) return std::nullopt;
  auto user = users::find(*db_, it->second.name);
  if (!user || user->disabled) {
    open_.erase(it);
    return std::nullopt;
  }
  it->second.lastUse = now;
  return Who{user->name, user->role};
}

void SignIn::disconnect(const std::string& token) {
  std::lock_guard lock(mutex_);
  open_.erase(token);
}

void SignIn::expire(std::chrono::steady_clock::time_point now) {
  std::erase_if(open_, [&](const auto& o) { return now - o.second.lastUse > idle_limit_; });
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
