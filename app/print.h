// `mirvae print`: a form or a list of a dossier's operations as a PDF file.
#pragma once

#include <ostream>
#include <string>

#include "app/einvoice/invoice.h"
#include "host/database.h"

namespace app {

struct PrintRequest {
  std::string dossier;
  std::string print;  // "fiche1" ... "fiche6", "liste1" ... "liste6", "facture"
  std::string ident;  // a form or an invoice: the operation's IDENT
  // A list: the criteria an access screen would give; one left empty is left out of
  // the request (the heading then shows "..." or "31/12/9999", or nothing).
  std::string from, to, account, direction;
  std::string output;  // the file; "" for the dossier's print folder
  bool facturx = false;  // an invoice: as Factur-X
};

// Prints and returns the file written. Throws HostError naming what is wrong: an
// unknown print name, a form of an operation the dossier does not hold for that
// kind, a criterion the kind has not or that is not a date, a failed print. A list
// names on `warnings` each operation it leaves out for a date that is no date.
std::string imprimer(const PrintRequest& request, std::ostream& warnings);

// The client invoice `ident` as the legal invoice it stands for, ready to print.
// Throws HostError for an operation that is no client invoice and for a mention the
// law requires and the dossier (`dossier`, as the user names it) lacks, naming the
// option to set; `electronic` (a Factur-X) for a VAT the European rules refuse too,
// before anything is kept (einvoice::issuedClientInvoice).
einvoice::Invoice factureLegale(host::Database& db, const std::string& dossier, const std::string& ident,
                                bool electronic = false);

}  // namespace app
