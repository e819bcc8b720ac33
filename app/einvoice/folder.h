// The folder of supplier e-invoices received to review. A file is kept there as
// received; a person then enters it as proposed, corrects it on the entry screen, or
// sets it aside with a reason. Each row says who did what and when.
#pragma once

#include <string>
#include <vector>

#include "app/einvoice/import.h"
#include "host/database.h"

namespace einvoice {

// One invoice waiting in the folder, as read, with what became of its proposal.
struct Received {
  long long ident = 0;
  std::string fileName, receivedBy, receivedAt;
  std::string seller, number, date, total;  // as the invoice says
  std::string state;                        // "prête", or why it cannot be entered
};

// Keeps the file at `path` in the folder of `db`, received by `user`, and returns its
// identifier; a file that is no invoice is refused with the reader's reason, and one
// received already is refused too: nothing is then kept.
long long receiveInvoice(host::Database& db, const std::string& path, const std::string& user);

// The invoices waiting, oldest first. One whose supplier's number was entered since
// (corrected by hand on the entry screen) leaves the folder as entered, by whoever
// saved that operation; an operation counts for one invoice of the folder only, and
// the others of the same number wait, said entered already.
std::vector<Received> invoicesToReview(host::Database& db);

// Enters the waiting invoice `ident` as proposed and marks it entered by `user`.
// Throws host::HostError with the reason when it cannot: it then stays waiting.
Imported acceptReceived(const std::string& dossier, long long ident, const std::string& user);

// Sets the waiting invoice `ident` aside for `reason`, which must be given.
void setAsideReceived(host::Database& db, long long ident, const std::string& user, const std::string& reason);

// The waiting invoice `ident`, read back; throws host::HostError when none waits.
Invoice receivedInvoice(host::Database& db, long long ident);

}  // namespace einvoice
