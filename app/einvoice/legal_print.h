// The legal invoice: a client invoice (or credit note) as the law wants it on paper,
// with the seller's and the buyer's identities, the VAT per rate, the totals and, for
// an invoice, the due date and the late-payment mentions. The form print of the
// operation stays what it is, a record of the entry; this one is what the client
// receives.
#pragma once

#include <string>

#include "app/einvoice/invoice.h"

namespace einvoice {

// The invoice as an A4 PDF, as bytes: as many pages as its lines need, each page
// numbered and carrying the seller's legal line. Mentions the invoice lacks are
// left out, not refused: checking them is the caller's, before printing
// (requireMentions). Throws HostError when the PDF cannot be made.
std::string legalInvoicePdf(const Invoice& invoice);

// legalInvoicePdf() written at `path`, whole or not at all. Throws HostError when it
// cannot be.
void writeLegalInvoicePdf(const Invoice& invoice, const std::string& path);

}  // namespace einvoice
