// Factur-X: the legal invoice's PDF made an archivable PDF/A-3 that carries the same
// invoice as CII XML, so that the client's software reads what the person reads.
#pragma once

#include <string>

#include "app/einvoice/invoice.h"

namespace einvoice {

// The name the XML bears inside the PDF, which readers look for.
inline constexpr const char* kFacturxXmlName = "factur-x.xml";

// `pdf` (the bytes legalInvoicePdf() makes for `invoice`) with `ciiXml` attached as
// the invoice's alternative form, the sRGB output intent and the XMP metadata that
// declare PDF/A-3B and the EN 16931 profile. Throws HostError when `pdf` cannot be
// read or the colour profile is missing.
std::string facturxPdf(const std::string& pdf, const std::string& ciiXml, const Invoice& invoice);

// The legal invoice with `ciiXml` as a Factur-X file at `path`, whole or not at all.
void writeFacturxPdf(const Invoice& invoice, const std::string& ciiXml, const std::string& path);

}  // namespace einvoice
