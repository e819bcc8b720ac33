#include "app/web/sessions.h"

#include <algorithm>
#include <vector>

#include "host/random.h"

namespace app::web {

Sessions::Sessions(std::string dossier, std::chrono::milliseconds idleLimit)
    : dossier_(std::move(dossier)), idle_limit_(idleLimit) {}

std::optional<std::pair<std::string, std::shared_ptr<SessionWorker>>> Sessions::open(const std::string& owner,
                                                                                     const std::string& readOnly,
                                                                                     std::size_t perUser,
                                                                                     std::string& refusal) {
  expire();
  auto full = [&] {
    std::size_t mine = std::count_if(open_.begin(), open_.end(), [&](const auto& o) { return o.second.owner == owner; });
    refusal = open_.size() >= kMaxSessions ? "trop de sessions ouvertes : fermez un onglet"
              : mine >= perUser ? "vous avez déjà " + std::to_string(perUser) + " onglets ouverts : fermez-en un"
                                 : "";
    return !refusal.empty();
  };
  {
    std::lock_guard lock(mutex_);
    if (full()) return std::nullopt;
  }
  // Opened out of the lock: the other tabs go on meanwhile.
  auto session = std::make_shared<SessionWorker>(dossier_, &documents_, owner, readOnly);
  std::lock_guard lock(mutex_);
  if (full()) return std::nullopt;
  std::string id = host::randomHex(16);
  open_[id] = {session, owner};
  return std::pair{id, session};
}

std::shared_ptr<SessionWorker> Sessions::find(const std::string& id, const std::string& owner, bool* others) {
  expire();
  std::lock_guard lock(mutex_);
  auto it = open_.find(id);
  if (it == open_.end()) return nullptr;
  if (it->second.owner == owner) return it->second.session;
  if (others) *others = true;
  return nullptr;
}

std::shared_ptr<SessionWorker> Sessions::take(const std::string& id) {
  expire();
  std::lock_guard lock(mutex_);
  auto it = open_.find(id);
  if (it == open_.end()) return nullptr;
  auto session = std::move(it->second.session);
  open_.erase(it);
  return session;
}

bool Sessions::expired(const std::string& id) {
  std::lock_guard lock(mutex_);
  return expired_.count(id) > 0;
}

void Sessions::clear() {
  std::map<std::string, Owned> gone;
  std::lock_guard lock(mutex_);
  gone.swap(open_);
}

// The ids of the sessions closed are remembered, a few thousand at most.
void Sessions::expire() {
  std::vector<std::shared_ptr<SessionWorker>> gone;
  {
    std::lock_guard lock(mutex_);
    auto now = std::chrono::steady_clock::now();
    for (auto it = open_.begin(); it != open_.end();) {
      if (!it->second.session->idle(now, idle_limit_, kLeftLimit)) {
        ++it;
        continue;
      }
      if (expired_.size() >= 4096) expired_.clear();
      expired_.insert(it->first);
      gone.push_back(std::move(it->second.session));
      it = open_.erase(it);
    }
  }
  // Closed here, out of the lock: a session's thread ends its work first.
}

}  // namespace app::web
