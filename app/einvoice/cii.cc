/*
 * Serializes an Invoice as CII XML through XmlWriter's chained open, leaf and close calls, where
 * every open must be matched by a close in nesting order. The root holds the document context,
 * then the exchanged document (number, type, issue date, notes), then the trade transaction. The
 * transaction holds one item per invoice line, the header agreement with both parties, an empty
 * header delivery, and the header settlement with VAT breakdown, payment terms, totals and the
 * corrected invoice's reference. Amounts go through money, rates through percent, and dates
 * through compact.
 */
#include "app/einvoice/cii.h"

#include <algorithm>

#include "app/einvoice/namespaces.h"
#include "app/einvoice/xml_writer.h"
#include "host/value.h"

namespace einvoice {

namespace {

// "20240315", the form the dates of CII take under the format code 102.
std::string compact(const std::chrono::year_month_day& d) {
  std::string text = host::jourIso(d);
  // Erase-remove drops every dash of the ISO day in place, so 2024-03-15 becomes 20240315.
  text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
  return text;
}

// Wraps one DateTimeString in `element`; the prefix stays udt except for the preceding invoice's
// date, which ciiXml writes under qdt.
void date(XmlWriter& w, const std::string& element, const std::chrono::year_month_day& d, const char* prefix = "udt") {
  w.open(element).leaf(std::string(prefix) + ":DateTimeString", compact(d), {{"format", "102"}}).close();
}

// The name and legal information are always written, and the address always carries its five parts
// in this order; the identifier elements appear only when the Party holds a value for them.
void ciiParty(XmlWriter& w, const char* element, const Party& p) {
  w.open(element);
  if (!p.siret.empty()) w.leaf("ram:GlobalID", p.siret, {{"schemeID", "0009"}});
  w.leaf("ram:Name", p.name);
  w.leaf("ram:Description", legalInformation(p));
  if (!p.siren.empty())
    w.open("ram:SpecifiedLegalOrganization").leaf("ram:ID", p.siren, {{"schemeID", "0002"}}).close();
  w.open("ram:PostalTradeAddress")
      .leaf("ram:PostcodeCode", p.address.postcode)
      .leaf("ram:LineOne", p.address.line1)
      .leaf("ram:LineTwo", p.address.line2)
      .leaf("ram:CityName", p.address.town)
      .leaf("ram:CountryID", p.address.country)
      .close();
  if (!p.vatNumber.empty())
    w.open("ram:SpecifiedTaxRegistration").leaf("ram:ID", p.vatNumber, {{"schemeID", "VA"}}).close();
  w.close();
}

}  // namespace

std::string ciiXml(const Invoice& inv) {
  XmlWriter w;
  Attributes declared;
  // Each entry of kCiiNamespaces becomes an xmlns:prefix attribute on the root, so the prefixed
  // element names below resolve.
  for (const XmlNamespace& ns : kCiiNamespaces) declared.emplace_back(std::string("xmlns:") + ns.prefix, ns.uri);
  w.open("rsm:CrossIndustryInvoice", declared);
  w.open("rsm:ExchangedDocumentContext")
      .open("ram:GuidelineSpecifiedDocumentContextParameter")
      .leaf("ram:ID", "urn:cen.eu:en16931:2017")
      .close()
      .close();

  // ExchangedDocument stays open through the issue date and the notes, and is closed only after
  // the last note.
  w.open("rsm:ExchangedDocument").leaf("ram:ID", inv.number).leaf("ram:TypeCode", inv.typeCode);
  date(w, "ram:IssueDateTime", inv.issueDate);
  for (const std::string& note : inv.notes) w.open("ram:IncludedNote").leaf("ram:Content", note).close();
  w.close();

  // This attribute list is reused only for the header's TaxTotalAmount in the invoice currency.
  const Attributes currency{{"currencyID", inv.currency}};
  w.open("rsm:SupplyChainTradeTransaction");
  // The quantity is printed with no decimals, so the -1 that from_dossier gives a discount line
  // appears as -1 beside a positive net price.
  for (const Line& line : inv.lines) {
    w.open("ram:IncludedSupplyChainTradeLineItem")
        .open("ram:AssociatedDocumentLineDocument")
        .leaf("ram:LineID", line.id)
        .close()
        .open("ram:SpecifiedTradeProduct")
        .leaf("ram:Name", line.label)
        .close()
        .open("ram:SpecifiedLineTradeAgreement")
        .open("ram:NetPriceProductTradePrice")
        .leaf("ram:ChargeAmount", money(line.unitPrice))
        .close()
        .close()
        .open("ram:SpecifiedLineTradeDelivery")
        .leaf("ram:BilledQuantity", line.quantity.toString(0), {{"unitCode", "C62"}})
        .close()
        .open("ram:SpecifiedLineTradeSettlement")
        .open("ram:ApplicableTradeTax")
        .leaf("ram:TypeCode", "VAT")
        .leaf("ram:CategoryCode", line.vatCategory)
        .leaf("ram:RateApplicablePercent", percent(line.vatRate))
        .close()
        .open("ram:SpecifiedTradeSettlementLineMonetarySummation")
        .leaf("ram:LineTotalAmount", money(line.net))
        .close()
        .close()
        .close();
  }

  // The agreement stays open while both parties are written inside it, seller first.
  w.open("ram:ApplicableHeaderTradeAgreement").leaf("ram:BuyerReference", inv.buyerReference);
  ciiParty(w, "ram:SellerTradeParty", inv.seller);
  ciiParty(w, "ram:BuyerTradeParty", inv.buyer);
  w.close();
  w.open("ram:ApplicableHeaderTradeDelivery").close();

  w.open("ram:ApplicableHeaderTradeSettlement")
      .leaf("ram:TaxCurrencyCode", inv.taxCurrency)
      .leaf("ram:InvoiceCurrencyCode", inv.currency);
  for (const VatSubtotal& v : inv.vat)
    w.open("ram:ApplicableTradeTax")
        .leaf("ram:CalculatedAmount", money(v.vat))
        .leaf("ram:TypeCode", "VAT")
        .leaf("ram:ExemptionReason", v.exemptionReason)
        .leaf("ram:BasisAmount", money(v.base))
        .leaf("ram:CategoryCode", v.category)
        .leaf("ram:RateApplicablePercent", percent(v.rate))
        .close();
  // The terms block is written when either terms or a due date exist; with only a due date,
  // Description gets an empty text.
  if (!inv.paymentTerms.empty() || inv.dueDate) {
    w.open("ram:SpecifiedTradePaymentTerms").leaf("ram:Description", inv.paymentTerms);
    if (inv.dueDate) date(w, "ram:DueDateDateTime", *inv.dueDate);
    w.close();
  }
  w.open("ram:SpecifiedTradeSettlementHeaderMonetarySummation")
      .leaf("ram:LineTotalAmount", money(inv.lineTotal))
      .leaf("ram:TaxBasisTotalAmount", money(inv.taxBasis))
      .leaf("ram:TaxTotalAmount", money(inv.taxTotal), currency);
  // A second TaxTotalAmount appears only when a tax currency is set: a USD invoice in a dossier
  // kept in EUR carries one total tagged USD and one tagged EUR.
  if (!inv.taxCurrency.empty())
    w.leaf("ram:TaxTotalAmount", money(inv.taxTotalInTaxCurrency), {{"currencyID", inv.taxCurrency}});
  // TotalPrepaidAmount gets an empty text rather than 0.00 when nothing was prepaid.
  w.leaf("ram:GrandTotalAmount", money(inv.grandTotal))
      .leaf("ram:TotalPrepaidAmount", inv.prepaid.isZero() ? "" : money(inv.prepaid))
      .leaf("ram:DuePayableAmount", money(inv.duePayable))
      .close();
  // Only an invoice naming the invoice it corrects gets this reference; its date is optional.
  if (!inv.precedingNumber.empty()) {
    w.open("ram:InvoiceReferencedDocument").leaf("ram:IssuerAssignedID", inv.precedingNumber);
    if (inv.precedingDate) date(w, "ram:FormattedIssueDateTime", *inv.precedingDate, "qdt");
    w.close();
  }
  // These three closes end the header settlement, the transaction and the root, in that order.
  w.close();
  w.close();
  w.close();
  return w.finish();
}

}  // namespace einvoice
