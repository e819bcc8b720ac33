/*
 * Small helpers for the state the server keeps in the dossier: a shared clock, the write interval
 * and a short write unit.
 */
#include "app/web/dossier_state.h"

#include <algorithm>

namespace app::web {

long long millis(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

std::chrono::milliseconds touchEvery(std::chrono::milliseconds idleLimit) {
  // For example, 40 minutes gives 5 minutes, capped to 1; 4 minutes gives 30 seconds.
  return std::min<std::chrono::milliseconds>(idleLimit / 8, std::chrono::minutes(1));
}

void shortUnit(host::Database& db, const std::function<void()>& work) {
  host::Transaction unit(db, host::Database::Sync::whenAsked);
  work();
  unit.commit();
}

}  // namespace app::web
