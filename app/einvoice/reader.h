// Reading a supplier's electronic invoice: a CII document (the XML of Factur-X), a
// UBL 2.1 Invoice or CreditNote, or a Factur-X PDF that carries its CII as an
// attachment. What is read is checked before anyone relies on it: an invoice whose
// sums do not hold (its lines against its line total, its VAT breakdown against
// its VAT total and its lines, its totals against each other) is refused, since
// entering it would put in the books figures the supplier never meant.
#pragma once

#include <string>

#include "app/einvoice/invoice.h"

namespace einvoice {

// The invoice that `bytes` (the whole file) holds. Throws host::HostError with the
// reason in French when the file is no invoice (another XML, a PDF without an
// invoice attached, anything else), when its type is none of invoice (380),
// corrected invoice (384) and credit note (381), when a date or an amount cannot be
// read, or when its sums do not hold; a document that declares a document type
// (<!DOCTYPE>), a file or an attached XML of more than 50 MB, and a number of more than
// 100 characters are refused too. Amounts are as the document gives them: a credit
// note's are positive. `fileName`, when given, names the file in the reasons.
Invoice readInvoice(const std::string& bytes, const std::string& fileName = "");

// The same for the file at `path`; the reason names the file when it cannot be read.
Invoice readInvoiceFile(const std::string& path);

}  // namespace einvoice
