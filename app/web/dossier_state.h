// What the server processes on one dossier share of who is at the pages (the
// sign-ins, app/web/signin.h; the screen sessions, app/web/sessions.h), kept in the
// dossier rather than in a process's memory, so that every limit holds whichever
// process a request reaches.
#pragma once

#include <chrono>
#include <functional>

#include "host/database.h"

namespace app::web {

// A time as the dossier keeps it: milliseconds since 1970 (UTC), alike for every
// process and every machine that shares the dossier.
long long millis(std::chrono::system_clock::time_point t);

// How often a use is written to the dossier (an eighth of `idleLimit`, a minute at
// most): a request writes only when the last use written is older, so that a person
// working never waits for the dossier's write lock at each request.
std::chrono::milliseconds touchEvery(std::chrono::milliseconds idleLimit);

// Runs `work` in a short unit of its own on `db` (an immediate one: it waits for
// the other writers, never meets a conflict), not forced to the disk.
void shortUnit(host::Database& db, const std::function<void()>& work);

}  // namespace app::web
