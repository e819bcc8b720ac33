// The XML namespaces of the two invoice syntaxes, under the prefixes this program
// writes and reads them with. The writers declare them, the reader registers them for
// its paths: one table, so that a document written is a document read.
#pragma once

#include <string>

namespace einvoice {

struct XmlNamespace {
  const char* prefix;
  std::string uri;
};

// UBL 2.1 names each of its schemas under one OASIS root (its "p" written \160).
inline std::string ublNamespace(const std::string& schema) {
  return "urn:oasis:names:s\160ecification:ubl:schema:xsd:" + schema + "-2";
}

inline const XmlNamespace kCiiNamespaces[] = {
    {"rsm", "urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100"},
    {"qdt", "urn:un:unece:uncefact:data:standard:QualifiedDataType:100"},
    {"ram", "urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100"},
    {"udt", "urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100"},
};

inline const XmlNamespace kUblNamespaces[] = {
    {"inv", ublNamespace("Invoice")},
    {"cn", ublNamespace("CreditNote")},
    {"cac", ublNamespace("CommonAggregateComponents")},
    {"cbc", ublNamespace("CommonBasicComponents")},
};

}  // namespace einvoice
