// A statement line entered as proposed: typed on the bank (or cash) entry screen and
// justified against the due dates it settles as a person would, so that every check
// of the entry, the settlement, the lettering and the difference pieces apply.
#pragma once

#include <string>
#include <vector>

#include "app/bank/matching.h"

namespace app::bank {

// The reconciliation mark the bank account's movement of an entered line carries:
// "R" and the statement's IDENT, so that the ledger says which statement it is on.
std::string reconciliationMark(long long statement);

struct Accepted {
  long long line = 0;
  std::string ident, npiec;  // the operation entered: MIRVAE.IDENT and its piece number
};

// Enters `proposal` into the dossier at `dossier` as `user`. The save, the line's
// status (STATUS 'E', OPERATION, DONE_BY, DONE_AT), the reconciliation mark of the
// bank account's movement and the audit record land in one unit: a line entered
// meanwhile by someone else is refused then, in words, and nothing is written. Throws
// host::HostError with the reason (no proposal, what the screen refused).
Accepted accept(const std::string& dossier, const Proposal& proposal, const std::string& user);

// The same for the waiting line `line`, proposed as it stands now, or with the
// counterpart `account` the person chose (proposal()).
Accepted accept(const std::string& dossier, long long line, const std::string& user, const std::string& account = "");

// Every waiting line of `bankAccount` ("" every account) that has a proposal, oldest
// first; a line refused is told in `refused` ("line n°: reason") and the others go on.
std::vector<Accepted> acceptAll(const std::string& dossier, const std::string& bankAccount, const std::string& user,
                                std::vector<std::string>& refused);

}  // namespace app::bank
