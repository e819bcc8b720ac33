#include "app/web/sessions.h"

#include <vector>

#include "app/web/dossier_state.h"
#include "dossier/dossier.h"
#include "host/random.h"
#include "services/piece_numbers.h"

namespace app::web {

namespace {

long long now() { return millis(std::chrono::system_clock::now()); }

}  // namespace

Sessions::Sessions(std::string dossier, std::chrono::milliseconds idleLimit, std::size_t ready)
    : dossier_(std::move(dossier)),
      idle_limit_(idleLimit),
      process_(services::processName()),
      db_(dossier::ouvrirDossier(dossier_)) {
  if (ready > 0 && host::Database::surServeur(dossier_)) idle_.ready(dossier_, ready);
}

std::optional<std::pair<std::string, std::shared_ptr<SessionWorker>>> Sessions::open(const std::string& owner,
                                                                                     const std::string& readOnly,
                                                                                     std::size_t perUser,
                                                                                     std::string& refusal,
                                                                                     const std::string& signIn) {
  expire(true);
  auto full = [&] {
    host::Statement mine = db_->prepare(
        "SELECT count(*) FROM \"SCREEN_SESSION\" WHERE \"USERNAME\" = ? AND \"EXPIRED\" = 0");
    mine.bind(1, owner).step();
    refusal = open_.size() >= kMaxSessions ? "trop de sessions ouvertes : fermez un onglet"
              : static_cast<std::size_t>(mine.integer(0)) >= perUser
                  ? "vous avez déjà " + std::to_string(perUser) + " onglets ouverts : fermez-en un"
                  : "";
    return !refusal.empty();
  };
  std::vector<std::shared_ptr<SessionWorker>> gone;  // let go out of the lock
  {
    std::lock_guard lock(mutex_);
    if (full() && (!closeSignedOut(owner, gone) || full())) return std::nullopt;
  }
  // Opened out of the lock: the other tabs go on meanwhile.
  auto session = std::make_shared<SessionWorker>(dossier_, &documents_, owner, readOnly, &idle_);
  std::lock_guard lock(mutex_);
  std::string id = host::randomHex(16);
  // Counted again and written in one unit: two processes opening at once count each other.
  bool room = false;
  shortUnit(*db_, [&] {
    if (full()) return;
    db_->prepare("INSERT INTO \"SCREEN_SESSION\" (\"ID\", \"USERNAME\", \"PROCESS\", \"SERVER\", \"LAST_USE\") "
                 "VALUES (?, ?, ?, ?, ?)")
        .bind(1, id)
        .bind(2, owner)
        .bind(3, process_)
        .bind(4, server_)
        .bind(5, now())
        .step();
    room = true;
  });
  if (!room) return std::nullopt;
  open_[id] = {session, owner, signIn, std::chrono::steady_clock::now()};
  return std::pair{id, session};
}

std::shared_ptr<SessionWorker> Sessions::find(const std::string& id, const std::string& owner, bool* others,
                                              const std::string& signIn) {
  expire();
  std::shared_ptr<SessionWorker> gone;  // closed out of the lock
  std::lock_guard lock(mutex_);
  auto it = open_.find(id);
  if (it == open_.end()) return nullptr;
  if (it->second.owner != owner) {
    if (others) *others = true;
    return nullptr;
  }
  it->second.signIn = signIn;
  auto steady = std::chrono::steady_clock::now();
  if (steady - it->second.touched < touchEvery(idle_limit_)) return it->second.session;
  // Its use is written now and then; another process may have closed it meanwhile.
  bool open = false;
  shortUnit(*db_, [&] {
    db_->prepare("UPDATE \"SCREEN_SESSION\" SET \"LAST_USE\" = ? WHERE \"ID\" = ? AND \"EXPIRED\" = 0")
        .bind(1, now())
        .bind(2, id)
        .step();
    open = db_->changements() > 0;
  });
  if (open) {
    it->second.touched = steady;
    return it->second.session;
  }
  gone = std::move(it->second.session);
  open_.erase(it);
  return nullptr;
}

std::shared_ptr<SessionWorker> Sessions::take(const std::string& id) {
  expire();
  std::lock_guard lock(mutex_);
  auto it = open_.find(id);
  if (it == open_.end()) return nullptr;
  auto session = std::move(it->second.session);
  open_.erase(it);
  shortUnit(*db_, [&] { db_->prepare("DELETE FROM \"SCREEN_SESSION\" WHERE \"ID\" = ?").bind(1, id).step(); });
  return session;
}

bool Sessions::closeSignedOut(const std::string& owner, std::vector<std::shared_ptr<SessionWorker>>& gone) {
  std::vector<std::string> ended;
  for (const auto& [id, owned] : open_)
    if (owned.owner == owner && signedOut(owned)) ended.push_back(id);
  if (ended.empty()) return false;
  // Closed as if left idle: their tabs are told that their screens were let go.
  shortUnit(*db_, [&] {
    for (const std::string& id : ended)
      db_->prepare("UPDATE \"SCREEN_SESSION\" SET \"EXPIRED\" = 1 WHERE \"ID\" = ?").bind(1, id).step();
  });
  for (const std::string& id : ended) {
    gone.push_back(std::move(open_[id].session));
    open_.erase(id);
  }
  return true;
}

bool Sessions::signedOut(const Owned& owned) {
  if (owned.signIn.empty()) return false;
  host::Statement signIn = db_->prepare("SELECT 1 FROM \"SIGNIN\" WHERE \"TOKEN_HASH\" = ? AND \"LAST_USE\" >= ?");
  return !signIn.bind(1, owned.signIn).bind(2, now() - idle_limit_.count()).step();
}

std::shared_ptr<SessionWorker> Sessions::takeLeftBehind(const std::string& id, const std::string& other,
                                                        std::string& owner) {
  {
    std::lock_guard lock(mutex_);
    auto it = open_.find(id);
    if (it == open_.end() || it->second.owner == other || !signedOut(it->second)) return nullptr;
    owner = it->second.owner;
  }
  return take(id);
}

bool Sessions::expired(const std::string& id) {
  std::lock_guard lock(mutex_);
  host::Statement row = db_->prepare("SELECT 1 FROM \"SCREEN_SESSION\" WHERE \"ID\" = ? AND \"EXPIRED\" = 1");
  return row.bind(1, id).step();
}

std::string Sessions::holder(const std::string& id) {
  std::lock_guard lock(mutex_);
  host::Statement row = db_->prepare(
      "SELECT \"SERVER\" FROM \"SCREEN_SESSION\" WHERE \"ID\" = ? AND \"EXPIRED\" = 0 AND \"PROCESS\" <> ?");
  return row.bind(1, id).bind(2, process_).step() ? row.text(0) : "";
}

void Sessions::clear() {
  std::map<std::string, Owned> gone;
  std::lock_guard lock(mutex_);
  gone.swap(open_);
  // Their tabs are told, by whichever process they reach next, to start again.
  try {
    shortUnit(*db_, [&] {
      db_->prepare("UPDATE \"SCREEN_SESSION\" SET \"EXPIRED\" = 1 WHERE \"PROCESS\" = ?").bind(1, process_).step();
    });
  } catch (const host::HostError&) {
    // The dossier out of reach: the next process on this computer sees this one gone.
  }
}

// Closes the sessions of this process left idle, and every touchEvery() (or when
// `sweep`), those of any process: left idle beyond the limit and the lag of their
// last use written, or of a process of this computer that is gone. The sessions
// closed are remembered a day, for their tabs to be told why.
void Sessions::expire(bool sweep) {
  std::vector<std::shared_ptr<SessionWorker>> gone;
  std::lock_guard lock(mutex_);
  auto steady = std::chrono::steady_clock::now();
  std::vector<std::string> idle;
  for (auto& [id, owned] : open_)
    if (owned.session->idle(steady, idle_limit_, kLeftLimit)) idle.push_back(id);
  sweep = sweep || steady - swept_ >= touchEvery(idle_limit_);
  if (idle.empty() && !sweep) return;
  std::vector<std::string> closed;
  shortUnit(*db_, [&] {
    for (const std::string& id : idle)
      db_->prepare("UPDATE \"SCREEN_SESSION\" SET \"EXPIRED\" = 1 WHERE \"ID\" = ?").bind(1, id).step();
    if (!sweep) return;
    const long long limit = now() - (idle_limit_ + touchEvery(idle_limit_)).count();
    db_->prepare("UPDATE \"SCREEN_SESSION\" SET \"EXPIRED\" = 1 WHERE \"EXPIRED\" = 0 AND \"LAST_USE\" < ?")
        .bind(1, limit)
        .step();
    db_->prepare("DELETE FROM \"SCREEN_SESSION\" WHERE \"EXPIRED\" = 1 AND \"LAST_USE\" < ?")
        .bind(1, limit - std::chrono::milliseconds(std::chrono::hours(24)).count())
        .step();
    std::vector<std::string> processes;
    {
      host::Statement others = db_->prepare(
          "SELECT DISTINCT \"PROCESS\" FROM \"SCREEN_SESSION\" WHERE \"EXPIRED\" = 0 AND \"PROCESS\" <> ?");
      others.bind(1, process_);
      while (others.step()) processes.push_back(others.text(0));
    }
    for (const std::string& process : processes)
      if (services::processGone(process))
        db_->prepare("UPDATE \"SCREEN_SESSION\" SET \"EXPIRED\" = 1 WHERE \"PROCESS\" = ?").bind(1, process).step();
    host::Statement mine = db_->prepare(
        "SELECT \"ID\" FROM \"SCREEN_SESSION\" WHERE \"PROCESS\" = ? AND \"EXPIRED\" = 1");
    mine.bind(1, process_);
    while (mine.step()) closed.push_back(mine.text(0));
  });
  if (sweep) swept_ = steady;
  for (const auto& list : {idle, closed})
    for (const std::string& id : list) {
      auto it = open_.find(id);
      if (it == open_.end()) continue;
      gone.push_back(std::move(it->second.session));
      open_.erase(it);
    }
  // `gone` is destroyed after the lock is released: a session's thread ends its work
  // first, out of the lock.
}

}  // namespace app::web
