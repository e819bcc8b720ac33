// The ledger of a dossier, for a person and for other tools.
#pragma once

#include <ostream>

#include "host/database.h"

namespace app {

// Both read the ledger a piece at a time and write each piece to `out` once it is
// whole, so that memory does not grow with the ledger. A stored value that cannot be
// written out as it is (an amount or a date that is not one, a text that is not clean
// UTF-8) is a HostError naming its table, row and column: the pieces before it are
// already on `out`, its own is not. A caller that writes a file writes it aside and
// puts it in place only on success (OutputFile).

// Pieces in number order, each with its movements and due dates, in columns.
void imprimerGrandLivre(host::Database& db, std::ostream& out);

// The ledger as an hledger journal: one transaction per piece (date, number, label),
// one posting per movement, amounts in the keeping currency.
void exporterHledger(host::Database& db, std::ostream& out);

}  // namespace app
