// A client invoice of the dossier (an operation of kind 1) as the invoice it stands
// for: the seller and the buyer as the dossier's options and the client's card were
// when it was saved (host/invoice_parties.h), the lines and the VAT from the operation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/einvoice/invoice.h"
#include "host/database.h"

namespace einvoice {

// The client invoice or credit note `ident` (MIRVAE.IDENT). A credit note (its totals
// below zero) is type 381 with its amounts made positive. Its totals are the
// operation's to the cent. HostError when `ident` is no client invoice, has no piece
// number yet, or when its lines do not add up to its totals.
Invoice clientInvoice(host::Database& db, const std::string& ident);

// What the law asks an invoice to say and `invoice` does not, one text each with the
// way to set it: "le SIRET du vendeur : mirvae set DOSSIER company_siret ...", where
// DOSSIER is `dossier`. Empty when nothing is missing.
std::vector<std::string> missingMentions(const Invoice& invoice, const std::string& dossier = "DOSSIER");

// Units of `currency` for one unit of the keeping currency on `isoDay` as the dossier
// knows them: 1 for the keeping currency, its fixed parity (for one euro), else its
// latest rate on or before that day; nothing when it has none.
std::optional<host::Decimal> unitsPerKeepingUnit(host::Database& db, const std::string& currency, const std::string& isoDay);

// HostError listing every missing mention in one message, when there is one.
void requireMentions(const Invoice& invoice, const std::string& dossier);

// HostError when the VAT of some rate strays from its base × rate, rounded to the
// cent, as far as the European rules refuse an electronic invoice for it: by one unit
// or more at a standard rate, by anything at a zero rate. Each line's VAT is the entry
// screen's, rounded (or corrected) line by line, which over many lines may add up to
// that: such an invoice is printed and booked as it stands, never sent. The message
// names the invoice, the rate, both amounts, the gap, and what to correct.
void requireVatWithinRules(const Invoice& invoice);

// The client invoice `ident` as it is issued, printed or sent: clientInvoice() with
// every mention the law requires (HostError otherwise, as requireMentions). One that
// kept nothing, or kept its parties short of such a mention, could never be issued as
// it stands: it is issued with what its card and the options say now, and keeps that.
// One to be sent as an electronic invoice (`electronic`) is first refused as
// requireVatWithinRules() says, and then keeps nothing.
Invoice issuedClientInvoice(host::Database& db, const std::string& ident, const std::string& dossier,
                            bool electronic = false);

}  // namespace einvoice
