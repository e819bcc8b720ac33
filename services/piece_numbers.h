// The piece numbers drawn from the journals' counters (NUMPI) for operations not saved
// yet, and the register of the numbers cancelled, so that a journal's pieces run
// without a gap that nothing justifies. Procedures of "COMPTA"/"MOD_CAL_BIBLIOPROC":
//
//   "HOLD_PIECE_NUMBER" (journal, key, number, piece number, operation date)
//       the number just drawn waits for its operation, held by this process
//       (NUMPI_HELD).
//   "RELEASE_PIECE_NUMBER" (journal, key, number)   its operation was saved with it.
//   "CANCEL_PIECE_NUMBER" (journal, key, number, reason, given back out)   its
//       operation will not be saved with it: the number goes back to the counter when
//       it is still the last drawn there (given back 1), else it is recorded as
//       cancelled (NUMPI_CANCELLED) with the day, the user who drew it and `reason`
//       (0). A number that a saved operation or piece of its period carries (typed by
//       hand) is neither: it is only no longer held.
//
// Each writes in the unit of work under way, or in one of its own.
#pragma once

#include <string>

namespace host {
class Automate;
class Database;
}  // namespace host

namespace services {

void addPieceNumberProcedures(host::Automate& library);

// Before a number of the counter (journal, key) is drawn: the numbers held there by
// processes that are gone (killed, crashed) are cancelled as above, from the last
// down, with the reason "programme interrompu". Inside the draw's unit.
void cancelAbandonedNumbers(host::Database& db, const std::string& journal, const std::string& key);

// This process as NUMPI_HELD names it ("host:pid:start"), and whether the process a
// name stands for is gone. A process of another host is taken as alive.
std::string processName();
bool processGone(const std::string& name);

}  // namespace services
