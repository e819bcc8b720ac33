// What a client invoice or credit note says of its two parties, kept with it in
// INVOICE_PARTIES (one row per operation, by MIRVAE.IDENT) when it is saved, so that a
// copy printed or sent later says what the original said, whatever the client's card
// and the company's options say since.
//
// A row holds the company's options as `mirvae set` keeps them in DOSSIER_INFO, each in
// the column of its key in upper case (company_name in COMPANY_NAME), then the
// client's card as COMPT holds it, under COMPT's own names (LIBCP, ADRE1...).
#pragma once

#include <map>
#include <string>

namespace host {

class Database;

// The parties of client invoice `ident`, by column of INVOICE_PARTIES (IDENT left
// out): as kept, or, when nothing is kept, as the options and the card say now. Empty
// when `ident` is no client invoice, or when nothing is kept and its client is not in
// the chart. `kept` (when given) tells which.
std::map<std::string, std::string> invoiceParties(Database& db, const std::string& ident, bool* kept = nullptr);

// Keeps with client invoice `ident` what the options and its client's card say now,
// in place of what it kept; nothing for an operation that is no client invoice or
// whose client is not in the chart. Only inside a unit.
void keepInvoiceParties(Database& db, const std::string& ident);

// Forgets what operation `ident` kept (it is being removed). Only inside a unit.
void forgetInvoiceParties(Database& db, const std::string& ident);

// Keeps for every client invoice that kept nothing what its card and the options say
// now: the best known of what it said, for the invoices saved before they were kept.
void keepMissingInvoiceParties(Database& db);

}  // namespace host
