// An invoice as UBL 2.1 XML under the European model's customization: an Invoice
// document, or a CreditNote one for a credit note.
#pragma once

#include <string>

#include "app/einvoice/invoice.h"

namespace einvoice {

// The invoice as a UBL document, in UTF-8; as ciiXml, it says what `invoice` says.
std::string ublXml(const Invoice& invoice);

}  // namespace einvoice
