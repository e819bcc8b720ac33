/*
 * Writes an Invoice as a UBL document through XmlWriter, choosing CreditNote or Invoice elements
 * from the type code 381. ublXml writes, in turn, the header, the preceding-invoice reference,
 * both parties, the payment details, the VAT totals, the monetary totals and the lines, and uses
 * taxCategory and ublParty for the repeated blocks. Every open is matched by a close. Because leaf
 * drops empty values, optional fields left empty are absent from the output.
 */
#include "app/einvoice/ubl.h"

#include "app/einvoice/namespaces.h"
#include "app/einvoice/xml_writer.h"
#include "host/value.h"

namespace einvoice {

namespace {

// Writes a tax category block. Lines pass no reason, and an empty reason produces no
// TaxExemptionReason element because leaf skips empty text.
void taxCategory(XmlWriter& w, const char* element, const std::string& category, const host::Decimal& rate,
                 const std::string& reason = "") {
  w.open(element)
      .leaf("cbc:ID", category)
      .leaf("cbc:Percent", percent(rate))
      .leaf("cbc:TaxExemptionReason", reason)
      .open("cac:TaxScheme")
      .leaf("cbc:ID", "VAT")
      .close()
      .close();
}

// Both the given element and cac:Party stay open until the double close at the end.
// PartyIdentification and PartyTaxScheme appear only when the SIRET or the VAT number is set.
void ublParty(XmlWriter& w, const char* element, const Party& p) {
  w.open(element).open("cac:Party");
  if (!p.siret.empty())
    w.open("cac:PartyIdentification").leaf("cbc:ID", p.siret, {{"schemeID", "0009"}}).close();
  w.open("cac:PostalAddress")
      .leaf("cbc:StreetName", p.address.line1)
      .leaf("cbc:AdditionalStreetName", p.address.line2)
      .leaf("cbc:CityName", p.address.town)
      .leaf("cbc:PostalZone", p.address.postcode)
      .open("cac:Country")
      .leaf("cbc:IdentificationCode", p.address.country)
      .close()
      .close();
  if (!p.vatNumber.empty())
    w.open("cac:PartyTaxScheme")
        .leaf("cbc:CompanyID", p.vatNumber)
        .open("cac:TaxScheme")
        .leaf("cbc:ID", "VAT")
        .close()
        .close();
  w.open("cac:PartyLegalEntity")
      .leaf("cbc:RegistrationName", p.name)
      .leaf("cbc:CompanyID", p.siren, {{"schemeID", "0002"}})
      .leaf("cbc:CompanyLegalForm", legalInformation(p))
      .close();
  w.close().close();
}

}  // namespace

std::string ublXml(const Invoice& inv) {
  // Only 381 counts as a credit note, so 380 and 384 both give an Invoice document.
  const bool credit = inv.typeCode == "381";
  const std::string root = credit ? "CreditNote" : "Invoice";
  const Attributes currency{{"currencyID", inv.currency}};
  XmlWriter w;
  w.open(root, {{"xmlns", ublNamespace(root)},
                {"xmlns:cac", ublNamespace("CommonAggregateComponents")},
                {"xmlns:cbc", ublNamespace("CommonBasicComponents")}});
  // The elements follow the sequence the UBL schema fixes, so moving a call elsewhere in this
  // function can make the document invalid even though its content is right.
  w.leaf("cbc:CustomizationID", "urn:cen.eu:en16931:2017").leaf("cbc:ID", inv.number).leaf("cbc:IssueDate", host::jourIso(inv.issueDate));
  // A credit note says when it is paid back among its means of payment, below.
  if (inv.dueDate && !credit) w.leaf("cbc:DueDate", host::jourIso(*inv.dueDate));
  w.leaf(credit ? "cbc:CreditNoteTypeCode" : "cbc:InvoiceTypeCode", inv.typeCode);
  for (const std::string& note : inv.notes) w.leaf("cbc:Note", note);
  // An empty tax currency leaves out TaxCurrencyCode, and with it the second TaxTotal below.
  w.leaf("cbc:DocumentCurrencyCode", inv.currency).leaf("cbc:TaxCurrencyCode", inv.taxCurrency);
  w.leaf("cbc:BuyerReference", inv.buyerReference);
  if (!inv.precedingNumber.empty()) {
    w.open("cac:BillingReference").open("cac:InvoiceDocumentReference").leaf("cbc:ID", inv.precedingNumber);
    if (inv.precedingDate) w.leaf("cbc:IssueDate", host::jourIso(*inv.precedingDate));
    w.close().close();
  }
  ublParty(w, "cac:AccountingSupplierParty", inv.seller);
  ublParty(w, "cac:AccountingCustomerParty", inv.buyer);
  if (inv.dueDate && credit)
    // 1: the means of payment are not said.
    w.open("cac:PaymentMeans").leaf("cbc:PaymentMeansCode", "1").leaf("cbc:PaymentDueDate", host::jourIso(*inv.dueDate)).close();
  if (!inv.paymentTerms.empty()) w.open("cac:PaymentTerms").leaf("cbc:Note", inv.paymentTerms).close();

  // This first TaxTotal carries the breakdown in the document currency, and each VatSubtotal
  // becomes one TaxSubtotal.
  w.open("cac:TaxTotal").leaf("cbc:TaxAmount", money(inv.taxTotal), currency);
  for (const VatSubtotal& v : inv.vat) {
    w.open("cac:TaxSubtotal")
        .leaf("cbc:TaxableAmount", money(v.base), currency)
        .leaf("cbc:TaxAmount", money(v.vat), currency);
    taxCategory(w, "cac:TaxCategory", v.category, v.rate, v.exemptionReason);
    w.close();
  }
  w.close();
  if (!inv.taxCurrency.empty())
    w.open("cac:TaxTotal")
        .leaf("cbc:TaxAmount", money(inv.taxTotalInTaxCurrency), {{"currencyID", inv.taxCurrency}})
        .close();
  // A zero prepaid amount is passed as empty text, so PrepaidAmount is left out rather than
  // written as zero.
  w.open("cac:LegalMonetaryTotal")
      .leaf("cbc:LineExtensionAmount", money(inv.lineTotal), currency)
      .leaf("cbc:TaxExclusiveAmount", money(inv.taxBasis), currency)
      .leaf("cbc:TaxInclusiveAmount", money(inv.grandTotal), currency)
      .leaf("cbc:PrepaidAmount", inv.prepaid.isZero() ? "" : money(inv.prepaid), currency)
      .leaf("cbc:PayableAmount", money(inv.duePayable), currency)
      .close();

  for (const Line& line : inv.lines) {
    w.open(credit ? "cac:CreditNoteLine" : "cac:InvoiceLine")
        .leaf("cbc:ID", line.id)
        .leaf(credit ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity", line.quantity.toString(0), {{"unitCode", "C62"}})
        .leaf("cbc:LineExtensionAmount", money(line.net), currency)
        .open("cac:Item")
        .leaf("cbc:Name", line.label);
    taxCategory(w, "cac:ClassifiedTaxCategory", line.vatCategory, line.vatRate);
    // The first close ends cac:Item. The price follows, and the last close ends the line element.
    w.close().open("cac:Price").leaf("cbc:PriceAmount", money(line.unitPrice), currency).close().close();
  }
  // Closes the root element opened at the start, so that finish can end the document.
  w.close();
  return w.finish();
}

}  // namespace einvoice
