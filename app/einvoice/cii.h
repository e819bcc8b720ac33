// An invoice as Cross Industry Invoice XML (UN/CEFACT D16B, the XML of Factur-X), at
// the European model's own level of detail.
#pragma once

#include <string>

#include "app/einvoice/invoice.h"

namespace einvoice {

// The invoice as a CII document, in UTF-8. It says what `invoice` says and nothing
// more: whether the invoice is complete is the caller's question (requireMentions).
std::string ciiXml(const Invoice& invoice);

}  // namespace einvoice
