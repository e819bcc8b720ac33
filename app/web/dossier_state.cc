#include "app/web/dossier_state.h"

#include <algorithm>

namespace app::web {

long long millis(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::chrono::milliseconds touchEvery(std::chrono::milliseconds idleLimit) {
  return std::min<std::chrono::milliseconds>(idleLimit / 8, std::chrono::minutes(1));
}

void shortUnit(host::Database& db, const std::function<void()>& work) {
  db.begin(host::Database::Verrou::immediat, host::Database::Sync::whenAsked);
  try {
    work();
    db.commit();
  } catch (...) {
    db.rollback();
    throw;
  }
}

}  // namespace app::web
