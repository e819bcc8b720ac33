// A supplier's electronic invoice entered as a supplier invoice. The invoice is
// typed on the supplier invoice's entry screen as a person would type it, so that
// every check of the entry applies and the save, with its piece in the ledger and its
// line in the audit trail, lands whole or not at all.
#pragma once

#include <string>
#include <vector>

#include "app/einvoice/invoice.h"
#include "host/database.h"
#include "host/decimal.h"

namespace host {
class Session;
}

namespace einvoice {

// One line of the proposed entry: the charge account at one VAT rate.
struct Row {
  std::string vatCode;
  host::Decimal net, vat;
};

// The supplier invoice an invoice is to become, once the dossier was found to hold
// all it needs. A credit note's amounts are negative.
struct Entry {
  std::string supplier, supplierName, chargeAccount, currency;  // currency: "" for the keeping one
  std::string date, dueDate;  // as typed, DD/MM/YYYY
  std::string day;            // the invoice date as stored, YYYY-MM-DD
  std::vector<Row> rows;
  host::Decimal ht, tva, ttc;
  std::string entered;  // MIRVAE.IDENT of the operation holding this supplier's number already, or ""
};

// The entry `invoice` proposes in `db`, with what is already entered of it; throws
// host::HostError with the reason in French when it cannot be entered, what the
// entry screen would refuse included (a date outside the open exercise or in a
// closed month, an amount beyond the cent).
Entry propose(host::Database& db, const Invoice& invoice);

// Why `invoice` cannot be entered when `entry.entered` holds its supplier's number:
// the piece and date of that operation, in French.
std::string alreadyEntered(host::Database& db, const Invoice& invoice, const Entry& entry);

// Types `entry` on a new supplier invoice of `session`'s entry screen and checks its
// totals, leaving it unsaved; throws host::HostError with what the screen refused.
void typeEntry(host::Session& session, const Invoice& invoice, const Entry& entry);

// What an import entered.
struct Imported {
  std::string ident;     // MIRVAE.IDENT of the operation
  std::string npiec;     // its piece number in the purchase journal
  std::string supplier;  // the supplier's account
};

// Enters `invoice` into the dossier at `dossier` as `user`. Before any screen opens,
// the dossier must know: the company as the invoice's buyer (its SIREN, VAT number or
// name among the dossier's options), the seller as a supplier (by SIREN, then VAT
// number, then name) with a default charge account, a purchase VAT code of each
// rate at the invoice date, and a rate of the invoice's currency at that date; and
// the supplier's number must not be entered already. The lines go to the charge
// account, one line per VAT rate; a credit note's amounts are negative. Throws
// host::HostError with the reason in French when anything is missing or when the
// screen refuses the entry: nothing is then written.
Imported importInvoice(const std::string& dossier, const Invoice& invoice, const std::string& user);

}  // namespace einvoice
