/*
 * Turns the bytes of a supplier's electronic invoice into an Invoice: CII or UBL XML, or a PDF
 * that carries such XML as an attachment. readInvoiceFile reads the file and hands it to
 * readInvoice. For a PDF, attachedXml first pulls the XML out through qpdf, into a bounded sink.
 * Document parses the XML with libxml2 under a size bound and with no DOCTYPE allowed, and
 * registers both namespace tables. The root element picks the Syntax table that Reader walks to
 * fill the Invoice, then checkSums refuses any figures that disagree. Every refusal is a HostError
 * whose reason is in French.
 */
#include "app/einvoice/reader.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
// qpdf hands its buffers over as std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/einvoice/namespaces.h"
#include "host/error.h"
#include "host/text.h"
#include "host/typed_widths.h"
#include "host/value.h"

namespace einvoice {

namespace {

using host::Decimal;
using host::HostError;

// Used alone when the root is neither syntax, and as the head of the messages for unreadable XML.
constexpr const char* kNotAnInvoice = "ce fichier n'est pas une facture électronique (CII, UBL ou Factur-X attendu)";

// The most an invoice's file, or the XML a PDF carries once uncompressed, may weigh: an
// invoice of ten thousand lines takes a few megabytes, and what is larger is refused
// before it fills the memory.
constexpr std::size_t kMaxBytes = 50 << 20;
// Appended after a "fait" phrase by the file, XML and attachment checks, so the three messages
// read alike.
constexpr const char* kTooLarge = "plus de 50 Mo : aucune facture n'est si lourde";

// The most characters the invoice's number may have: it is kept as the supplier's
// number of the operation and goes into its labels, typed there as a person would. The
// model sets no bound; a number of a hundred characters is no number a person could quote.
constexpr std::size_t kMaxNumber = host::kLongestSupplierNumber;

// Where each thing an invoice says stands in one syntax, as XPath from the root
// element (lines, VAT rows and allowances: from their own element). The two
// syntaxes carry the same model, so one reader walks either table.
struct PartyPaths {
  // Paths relative to the party element that Syntax::seller or Syntax::buyer finds. The siret path
  // accepts either of two elements through an XPath union.
  const char *name, *tradingName, *siren, *siret, *vat, *line1, *line2, *postcode, *town, *country;
};
// Fields are positional in kCii and kUbl: adding or reordering one means editing both initialisers
// in the same order.
struct Syntax {
  const char *number, *typeCode, *issueDate, *dueDate, *currency, *buyerReference, *paymentTerms, *notes,
      *preceding, *precedingDate, *seller, *buyer;
  PartyPaths party;
  // These paths, and the VAT and allowance ones below, are relative to each element that `lines`,
  // `vat` or `allowances` finds.
  const char *lines, *lineId, *lineLabel, *lineQuantity, *linePrice, *lineNet, *lineCategory, *lineRate;
  const char *vat, *vatCategory, *vatRate, *vatBase, *vatAmount, *vatReason;
  const char *allowances, *acCharge, *acAmount, *acCategory, *acRate;
  const char *lineTotal, *allowanceTotal, *chargeTotal, *taxBasis, *taxTotal, *grandTotal, *prepaid, *rounding,
      *duePayable;
  // Only CII sets this. day() then rewrites an eight-character date into the dashed form before
  // parsing it.
  bool compactDates;  // "20240131" rather than "2024-01-31"
};

// Prefixes joined to the paths that follow them by string-literal concatenation. CII_SUMS ends in
// "ram:", so only the element's local name follows it.
#define CII_DEAL "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeAgreement/"
#define CII_SETTLE "rsm:SupplyChainTradeTransaction/ram:ApplicableHeaderTradeSettlement/"
#define CII_SUMS CII_SETTLE "ram:SpecifiedTradeSettlementHeaderMonetarySummation/ram:"
#define CII_LINE_SETTLE "ram:SpecifiedLineTradeSettlement/"

// CII paths hang from the CrossIndustryInvoice root. The SIREN and SIRET are told apart by their
// schemeID attribute.
constexpr Syntax kCii = {
    "rsm:ExchangedDocument/ram:ID", "rsm:ExchangedDocument/ram:TypeCode",
    "rsm:ExchangedDocument/ram:IssueDateTime/udt:DateTimeString",
    CII_SETTLE "ram:SpecifiedTradePaymentTerms/ram:DueDateDateTime/udt:DateTimeString",
    CII_SETTLE "ram:InvoiceCurrencyCode", CII_DEAL "ram:BuyerReference",
    CII_SETTLE "ram:SpecifiedTradePaymentTerms/ram:Description", "rsm:ExchangedDocument/ram:IncludedNote/ram:Content",
    CII_SETTLE "ram:InvoiceReferencedDocument/ram:IssuerAssignedID",
    CII_SETTLE "ram:InvoiceReferencedDocument/ram:FormattedIssueDateTime/qdt:DateTimeString",
    CII_DEAL "ram:SellerTradeParty", CII_DEAL "ram:BuyerTradeParty",
    {"ram:Name", "ram:SpecifiedLegalOrganization/ram:TradingBusinessName",
     "ram:SpecifiedLegalOrganization/ram:ID[@schemeID='0002']",
     "ram:SpecifiedLegalOrganization/ram:ID[@schemeID='0009'] | ram:GlobalID[@schemeID='0009']",
     "ram:SpecifiedTaxRegistration/ram:ID[@schemeID='VA']", "ram:PostalTradeAddress/ram:LineOne",
     "ram:PostalTradeAddress/ram:LineTwo", "ram:PostalTradeAddress/ram:PostcodeCode",
     "ram:PostalTradeAddress/ram:CityName", "ram:PostalTradeAddress/ram:CountryID"},
    "rsm:SupplyChainTradeTransaction/ram:IncludedSupplyChainTradeLineItem",
    "ram:AssociatedDocumentLineDocument/ram:LineID", "ram:SpecifiedTradeProduct/ram:Name",
    "ram:SpecifiedLineTradeDelivery/ram:BilledQuantity",
    "ram:SpecifiedLineTradeAgreement/ram:NetPriceProductTradePrice/ram:ChargeAmount",
    CII_LINE_SETTLE "ram:SpecifiedTradeSettlementLineMonetarySummation/ram:LineTotalAmount",
    CII_LINE_SETTLE "ram:ApplicableTradeTax/ram:CategoryCode",
    CII_LINE_SETTLE "ram:ApplicableTradeTax/ram:RateApplicablePercent",
    CII_SETTLE "ram:ApplicableTradeTax", "ram:CategoryCode", "ram:RateApplicablePercent", "ram:BasisAmount",
    "ram:CalculatedAmount", "ram:ExemptionReason",
    CII_SETTLE "ram:SpecifiedTradeAllowanceCharge", "ram:ChargeIndicator/udt:Indicator", "ram:ActualAmount",
    "ram:CategoryTradeTax/ram:CategoryCode", "ram:CategoryTradeTax/ram:RateApplicablePercent",
    CII_SUMS "LineTotalAmount", CII_SUMS "AllowanceTotalAmount", CII_SUMS "ChargeTotalAmount",
    CII_SUMS "TaxBasisTotalAmount", CII_SUMS "TaxTotalAmount", CII_SUMS "GrandTotalAmount",
    CII_SUMS "TotalPrepaidAmount", CII_SUMS "RoundingAmount", CII_SUMS "DuePayableAmount",
    true};

#define UBL_SUMS "cac:LegalMonetaryTotal/cbc:"

// UBL writes an invoice and a credit note under different element names. Each such pair is one
// XPath union, so the same table reads either root.
constexpr Syntax kUbl = {
    "cbc:ID", "cbc:InvoiceTypeCode | cbc:CreditNoteTypeCode", "cbc:IssueDate",
    "cbc:DueDate | cac:PaymentMeans/cbc:PaymentDueDate", "cbc:DocumentCurrencyCode", "cbc:BuyerReference",
    "cac:PaymentTerms/cbc:Note", "cbc:Note", "cac:BillingReference/cac:InvoiceDocumentReference/cbc:ID",
    "cac:BillingReference/cac:InvoiceDocumentReference/cbc:IssueDate", "cac:AccountingSupplierParty/cac:Party",
    "cac:AccountingCustomerParty/cac:Party",
    {"cac:PartyLegalEntity/cbc:RegistrationName", "cac:PartyName/cbc:Name",
     "cac:PartyLegalEntity/cbc:CompanyID[@schemeID='0002']",
     "cac:PartyLegalEntity/cbc:CompanyID[@schemeID='0009'] | cac:PartyIdentification/cbc:ID[@schemeID='0009']",
     "cac:PartyTaxScheme[cac:TaxScheme/cbc:ID='VAT']/cbc:CompanyID", "cac:PostalAddress/cbc:StreetName",
     "cac:PostalAddress/cbc:AdditionalStreetName", "cac:PostalAddress/cbc:PostalZone",
     "cac:PostalAddress/cbc:CityName", "cac:PostalAddress/cac:Country/cbc:IdentificationCode"},
    "cac:InvoiceLine | cac:CreditNoteLine", "cbc:ID", "cac:Item/cbc:Name",
    "cbc:InvoicedQuantity | cbc:CreditedQuantity", "cac:Price/cbc:PriceAmount", "cbc:LineExtensionAmount",
    "cac:Item/cac:ClassifiedTaxCategory/cbc:ID", "cac:Item/cac:ClassifiedTaxCategory/cbc:Percent",
    "cac:TaxTotal/cac:TaxSubtotal", "cac:TaxCategory/cbc:ID", "cac:TaxCategory/cbc:Percent", "cbc:TaxableAmount",
    "cbc:TaxAmount", "cac:TaxCategory/cbc:TaxExemptionReason",
    "cac:AllowanceCharge", "cbc:ChargeIndicator", "cbc:Amount", "cac:TaxCategory/cbc:ID", "cac:TaxCategory/cbc:Percent",
    UBL_SUMS "LineExtensionAmount", UBL_SUMS "AllowanceTotalAmount", UBL_SUMS "ChargeTotalAmount",
    UBL_SUMS "TaxExclusiveAmount", "cac:TaxTotal/cbc:TaxAmount", UBL_SUMS "TaxInclusiveAmount",
    UBL_SUMS "PrepaidAmount", UBL_SUMS "PayableRoundingAmount", UBL_SUMS "PayableAmount",
    false};

// A parsed XML document and its XPath context, with the namespaces of both syntaxes.
class Document {
 public:
  // Throws before anything is kept, so the destructor never meets a half-built object.
  explicit Document(const std::string& bytes) {
    // This bound also keeps the int cast of the size at the read call in range: 50 << 20 is
    // 52,428,800 bytes.
    if (bytes.size() > kMaxBytes) throw HostError(std::string("ce XML fait ") + kTooLarge);
    // No network, no entity expansion: the file comes from outside. A document type
    // declaration stops the reading where it starts: an invoice never needs one, and
    // the entities it could declare would be expanded where the text is read.
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(xmlNewParserCtxt(), xmlFreeParserCtxt);
    if (!parser) throw HostError(std::string(kNotAnInvoice) + " : XML illisible");
    // The SAX handler libxml2 calls when it meets an internal subset. It marks the context by
    // pointing _private at itself and stops the parse, and the check after the read sees that
    // mark.
    parser->sax->internalSubset = [](void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
      auto* stopped = static_cast<xmlParserCtxtPtr>(context);
      stopped->_private = stopped;
      xmlStopParser(stopped);
    };
    doc_ = xmlCtxtReadMemory(parser.get(), bytes.data(), static_cast<int>(bytes.size()), "facture.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (parser->_private) {
      xmlFreeDoc(doc_);
      throw HostError(std::string(kNotAnInvoice) +
                      " : il déclare un type de document (<!DOCTYPE>), ce qu'une facture ne fait jamais");
    }
    // The line number appears only when libxml2 gives one above zero.
    if (!doc_) {  // where it stops being XML, for a file cut short or damaged on its way
      const xmlError* error = xmlCtxtGetLastError(parser.get());
      throw HostError(std::string(kNotAnInvoice) + " : XML illisible" +
                      (error && error->line > 0 ? " à la ligne " + std::to_string(error->line) + " (mal formé ou tronqué)"
                                                : std::string()));
    }
    context_ = xmlXPathNewContext(doc_);
    // Both syntaxes' prefixes are registered in the one context, so either Syntax table's paths
    // evaluate against it.
    for (const auto* table : {&kCiiNamespaces, &kUblNamespaces})
      for (const XmlNamespace& ns : *table)
        xmlXPathRegisterNs(context_, reinterpret_cast<const xmlChar*>(ns.prefix),
                           reinterpret_cast<const xmlChar*>(ns.uri.c_str()));
  }
  ~Document() {
    xmlXPathFreeContext(context_);
    xmlFreeDoc(doc_);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  xmlNodePtr root() const { return xmlDocGetRootElement(doc_); }

  // A path that finds nothing, or whose evaluation yields no node set, gives an empty vector.
  // Callers cannot tell an absent element from such a path.
  std::vector<xmlNodePtr> nodes(xmlNodePtr at, const char* path) const {
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> found(
        xmlXPathNodeEval(at, reinterpret_cast<const xmlChar*>(path), context_), xmlXPathFreeObject);
    std::vector<xmlNodePtr> out;
    if (found && found->nodesetval)
      for (int i = 0; i < found->nodesetval->nodeNr; ++i) out.push_back(found->nodesetval->nodeTab[i]);
    return out;
  }

  // The text of the first node at `path`, without its outer blanks; "" when none.
  std::string text(xmlNodePtr at, const char* path) const {
    auto found = nodes(at, path);
    return found.empty() ? std::string() : content(found.front());
  }

  // Trims spaces, tabs and line breaks at both ends after host::text::composed. "  FA-12\n" gives
  // "FA-12", and text that is all blanks gives "".
  static std::string content(xmlNodePtr node) {
    std::unique_ptr<xmlChar, void (*)(void*)> raw(xmlNodeGetContent(node), xmlFree);
    std::string s = host::text::composed(raw ? reinterpret_cast<const char*>(raw.get()) : "");
    std::size_t first = s.find_first_not_of(" \t\r\n"), last = s.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? "" : s.substr(first, last - first + 1);
  }

  // "" when the attribute is absent, as well as when it is empty.
  static std::string attribute(xmlNodePtr node, const char* name) {
    std::unique_ptr<xmlChar, void (*)(void*)> raw(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)), xmlFree);
    return raw ? reinterpret_cast<const char*>(raw.get()) : "";
  }

 private:
  xmlDocPtr doc_ = nullptr;
  xmlXPathContextPtr context_ = nullptr;
};

// Holds references to its Document and Syntax: both must outlive it.
class Reader {
 public:
  Reader(const Document& doc, const Syntax& syntax) : doc_(doc), s_(syntax) {}

  // Stops at the first problem found, in the order the fields are read, so the error names only
  // that one.
  Invoice read() {
    xmlNodePtr root = doc_.root();
    Invoice inv;
    inv.number = doc_.text(root, s_.number);
    if (inv.number.empty()) throw HostError("la facture ne porte pas de numéro");
    // Counted in characters through host::text::length, not in bytes, against the supplier
    // number's bound.
    if (host::text::length(inv.number) > kMaxNumber)
      throw HostError("le numéro de la facture a " + std::to_string(host::text::length(inv.number)) +
                      " caractères : " + std::to_string(kMaxNumber) + " au plus");
    inv.typeCode = doc_.text(root, s_.typeCode);
    // Invoice, corrective invoice and credit note are accepted. Every other type code, an empty
    // one included, is refused with the code quoted.
    if (inv.typeCode != "380" && inv.typeCode != "381" && inv.typeCode != "384")
      throw HostError("type de document « " + inv.typeCode +
                      " » non pris en charge : facture (380), facture rectificative (384) ou avoir (381) attendu");
    auto issued = day(root, s_.issueDate, "date de la facture");
    if (!issued) throw HostError("la facture ne porte pas de date");
    inv.issueDate = *issued;
    // Unlike the issue date, a missing due date is allowed. One present but malformed is still
    // refused by day().
    inv.dueDate = day(root, s_.dueDate, "date d'échéance");
    inv.currency = doc_.text(root, s_.currency);
    if (inv.currency.empty()) throw HostError("la facture ne dit pas sa devise");
    inv.buyerReference = doc_.text(root, s_.buyerReference);
    inv.paymentTerms = doc_.text(root, s_.paymentTerms);
    for (xmlNodePtr note : doc_.nodes(root, s_.notes)) inv.notes.push_back(Document::content(note));
    inv.precedingNumber = doc_.text(root, s_.preceding);
    inv.precedingDate = day(root, s_.precedingDate, "date de la facture corrigée");
    inv.seller = party(root, s_.seller);
    inv.buyer = party(root, s_.buyer);

    // Quantity, price and rate are optional and default when absent. The net is required, since
    // checkSums adds it to each total.
    for (xmlNodePtr n : doc_.nodes(root, s_.lines)) {
      Line line;
      line.id = doc_.text(n, s_.lineId);
      line.label = doc_.text(n, s_.lineLabel);
      std::string what = "ligne " + line.id;
      line.quantity = amount(n, s_.lineQuantity, "quantité de la " + what, false);
      line.unitPrice = amount(n, s_.linePrice, "prix de la " + what, false);
      line.net = amount(n, s_.lineNet, "montant de la " + what, true);
      line.vatCategory = doc_.text(n, s_.lineCategory);
      line.vatRate = amount(n, s_.lineRate, "taux de TVA de la " + what, false);
      inv.lines.push_back(std::move(line));
    }
    // An invoice with no lines is refused here, before its sums are checked.
    if (inv.lines.empty()) throw HostError("la facture n'a aucune ligne");
    for (xmlNodePtr n : doc_.nodes(root, s_.vat)) {
      VatSubtotal v;
      v.category = doc_.text(n, s_.vatCategory);
      v.rate = amount(n, s_.vatRate, "taux du détail de la TVA", false);
      v.base = amount(n, s_.vatBase, "base du détail de la TVA", true);
      v.vat = amount(n, s_.vatAmount, "montant du détail de la TVA", true);
      v.exemptionReason = doc_.text(n, s_.vatReason);
      inv.vat.push_back(std::move(v));
    }
    for (xmlNodePtr n : doc_.nodes(root, s_.allowances)) {
      AllowanceCharge ac;
      ac.charge = indicator(n, s_.acCharge, "indicateur de remise ou de supplément");
      ac.amount = amount(n, s_.acAmount, ac.charge ? "montant d'un supplément" : "montant d'une remise", true);
      ac.vatCategory = doc_.text(n, s_.acCategory);
      ac.vatRate = amount(n, s_.acRate, "taux de TVA d'une remise ou d'un supplément", false);
      inv.allowancesCharges.push_back(std::move(ac));
    }
    // Line total, tax basis, grand total and payable amount are required. Allowance and charge
    // totals, prepaid and rounding may be absent.
    inv.lineTotal = amount(root, s_.lineTotal, "total des lignes", true);
    inv.allowanceTotal = amount(root, s_.allowanceTotal, "total des remises", false);
    inv.chargeTotal = amount(root, s_.chargeTotal, "total des suppléments", false);
    inv.taxBasis = amount(root, s_.taxBasis, "total hors TVA", true);
    inv.taxTotal = taxTotal(root, inv.currency);
    inv.grandTotal = amount(root, s_.grandTotal, "total TVA comprise", true);
    inv.prepaid = amount(root, s_.prepaid, "montant déjà payé", false);
    inv.rounding = amount(root, s_.rounding, "arrondi", false);
    inv.duePayable = amount(root, s_.duePayable, "montant à payer", true);
    return inv;
  }

 private:
  // Text holding a comma is refused before parsing, so a French "12,50" is an error rather than a
  // misread figure.
  Decimal number(const std::string& text, const std::string& what) const {
    auto value = text.find(',') == std::string::npos ? Decimal::parse(text) : std::nullopt;
    if (!value) throw HostError(what + " : « " + text + " » n'est pas un nombre");
    return *value;
  }

  // A boolean as XML writes it: true or 1, false or 0.
  bool indicator(xmlNodePtr at, const char* path, const std::string& what) const {
    std::string text = doc_.text(at, path);
    if (text == "true" || text == "1") return true;
    if (text == "false" || text == "0") return false;
    throw HostError(what + " : « " + text + " » n'est ni true ni false");
  }

  // An optional value that is absent gives a default Decimal, the same value the Invoice's own
  // fields start with.
  Decimal amount(xmlNodePtr at, const char* path, const std::string& what, bool required) const {
    std::string text = doc_.text(at, path);
    if (text.empty()) {
      if (required) throw HostError("la facture ne donne pas le " + what);
      return Decimal();
    }
    return number(text, what);
  }

  // The VAT total in the invoice's currency: a second one, in the currency the
  // seller keeps its books in, may stand beside it.
  Decimal taxTotal(xmlNodePtr root, const std::string& currency) const {
    // A document may give this total more than once, in several currencies. The first node whose
    // currencyID is absent or equal to the invoice's currency wins. With none, the total stays
    // default, and checkSums then compares the subtotals' VAT with it.
    auto found = doc_.nodes(root, s_.taxTotal);
    for (xmlNodePtr n : found) {
      std::string in = Document::attribute(n, "currencyID");
      if (in.empty() || in == currency) return number(Document::content(n), "total de la TVA");
    }
    return Decimal();
  }

  std::optional<std::chrono::year_month_day> day(xmlNodePtr at, const char* path, const std::string& what) const {
    std::string text = doc_.text(at, path);
    if (text.empty()) return std::nullopt;
    std::string iso = text;
    // CII's "20240131" becomes "2024-01-31". A compact date of any other length is passed on
    // unchanged and refused below.
    if (s_.compactDates && text.size() == 8) iso = text.substr(0, 4) + "-" + text.substr(4, 2) + "-" + text.substr(6);
    // Only ten characters with a dash at index 4 reach host::lireJour. A result that is absent, or
    // holds nothing, is refused with the text as written.
    auto read = iso.size() == 10 && iso[4] == '-' ? host::lireJour(iso) : std::nullopt;
    if (!read || !*read) throw HostError(what + " : « " + text + " » n'est pas une date");
    return **read;
  }

  Party party(xmlNodePtr root, const char* path) const {
    Party p;
    auto found = doc_.nodes(root, path);
    // A party the document omits comes back empty rather than refused. Where several match, only
    // the first is read.
    if (found.empty()) return p;
    xmlNodePtr n = found.front();
    const PartyPaths& q = s_.party;
    p.name = doc_.text(n, q.name);
    if (p.name.empty()) p.name = doc_.text(n, q.tradingName);
    p.siret = doc_.text(n, q.siret);
    p.siren = doc_.text(n, q.siren);
    // A 14-digit SIRET gives the SIREN when none is stated: "12345678900012" yields "123456789".
    if (p.siren.empty() && p.siret.size() == 14) p.siren = p.siret.substr(0, 9);
    p.vatNumber = doc_.text(n, q.vat);
    p.address = {doc_.text(n, q.line1), doc_.text(n, q.line2), doc_.text(n, q.postcode), doc_.text(n, q.town),
                 doc_.text(n, q.country)};
    return p;
  }

  const Document& doc_;
  const Syntax& s_;
};

std::string shown(const Decimal& d) { return d.toString(); }

// The sums an invoice must hold, each named with the figures that break it.
void checkSums(const Invoice& inv) {
  // Each refusal names the document's figure first and the computed one second.
  auto refuse = [](const std::string& what, const Decimal& given, const Decimal& computed) {
    throw HostError("les montants de la facture ne concordent pas : " + what + " vaut " + shown(given) + ", " +
                    shown(computed) + " attendu");
  };
  auto rateOf = [](const std::string& category, const Decimal& rate) {
    return "la base de TVA " + category + " à " + rate.toString(0) + " %";
  };
  Decimal lines, allowances, charges, vat;
  for (const Line& l : inv.lines) lines += l.net;
  // Allowances and charges are summed apart, against their separate totals.
  for (const AllowanceCharge& ac : inv.allowancesCharges) (ac.charge ? charges : allowances) += ac.amount;
  if (lines != inv.lineTotal) refuse("le total des lignes", inv.lineTotal, lines);
  if (allowances != inv.allowanceTotal) refuse("le total des remises", inv.allowanceTotal, allowances);
  if (charges != inv.chargeTotal) refuse("le total des suppléments", inv.chargeTotal, charges);
  // Built from the stated totals, which were just checked, not from the recomputed sums.
  Decimal basis = inv.lineTotal - inv.allowanceTotal + inv.chargeTotal;
  if (inv.taxBasis != basis) refuse("le total hors TVA", inv.taxBasis, basis);
  for (std::size_t i = 0; i < inv.vat.size(); ++i) {
    const VatSubtotal& v = inv.vat[i];
    // Each (category, rate) pair may appear only once in the VAT detail. The check compares every
    // row with all rows before it.
    for (std::size_t j = 0; j < i; ++j)
      if (inv.vat[j].category == v.category && inv.vat[j].rate == v.rate)
        throw HostError("les montants de la facture ne concordent pas : le détail de la TVA donne deux fois la TVA " +
                        v.category + " à " + v.rate.toString(0) + " %");
    vat += v.vat;
    Decimal base;
    for (const Line& l : inv.lines)
      if (l.vatCategory == v.category && l.vatRate == v.rate) base += l.net;
    for (const AllowanceCharge& ac : inv.allowancesCharges)
      if (ac.vatCategory == v.category && ac.vatRate == v.rate) base += ac.charge ? ac.amount : -ac.amount;
    if (base != v.base) refuse(rateOf(v.category, v.rate), v.base, base);
    // The VAT is its base at its rate, to the cent. A seller may round it otherwise, line
    // by line or to the unit of a currency without cents: less than a unit apart is its
    // rounding, a unit or more is another rate. A rate of zero has no VAT at all.
    Decimal wanted = (v.base * v.rate / Decimal(100)).rounded(2);
    // With a base of 100.00 at 20 %, wanted is 20.00: 20.90 passes, and 21.00 is refused, being a
    // whole unit apart. At a zero rate, any VAT other than zero is refused.
    if (v.rate.isZero() ? !v.vat.isZero() : (v.vat - wanted).abs() >= Decimal(1))
      refuse("la TVA " + v.category + " à " + v.rate.toString(0) + " % de la base " + shown(v.base), v.vat, wanted);
  }
  // Each line's pair must appear in the detail. A detail row that no line and no allowance uses
  // can only pass with a base of zero.
  for (const Line& l : inv.lines) {
    bool listed = false;
    for (const VatSubtotal& v : inv.vat) listed = listed || (l.vatCategory == v.category && l.vatRate == v.rate);
    if (!listed)
      throw HostError("les montants de la facture ne concordent pas : la TVA " + l.vatCategory + " à " +
                      l.vatRate.toString(0) + " % de la ligne " + l.id + " manque au détail de la TVA");
  }
  if (vat != inv.taxTotal) refuse("le total de la TVA", inv.taxTotal, vat);
  if (inv.grandTotal != inv.taxBasis + inv.taxTotal) refuse("le total TVA comprise", inv.grandTotal, inv.taxBasis + inv.taxTotal);
  // The payable amount is the grand total less what was prepaid, plus the rounding the seller
  // added.
  Decimal due = inv.grandTotal - inv.prepaid + inv.rounding;
  if (inv.duePayable != due) refuse("le montant à payer", inv.duePayable, due);
}

// Keeps what a stream gives, and stops it past kMaxBytes: an attachment compressed a
// thousand to one would otherwise fill the memory before it could be refused.
class BoundedSink : public Pipeline {
 public:
  // The name only labels the pipeline, and it has no next one: the bytes end here.
  BoundedSink() : Pipeline("factur-x.xml", nullptr) {}
  void write(unsigned char const* data, size_t size) override {
    // Written this way so the sum never overflows, since kept never exceeds kMaxBytes. With kept
    // at kMaxBytes − 10, a write of 20 bytes is refused.
    if (size > kMaxBytes - kept.size()) {
      tooLarge = true;
      // The exception stops qpdf mid-stream. The flag lets the caller report the size instead of
      // damage.
      throw std::length_error("attachment too large");
    }
    kept.append(reinterpret_cast<const char*>(data), size);
  }
  void finish() override {}

  std::string kept;
  bool tooLarge = false;
};

// The invoice a Factur-X PDF carries: its XML attachment, "factur-x.xml" first.
std::string attachedXml(const std::string& bytes, const std::string& fileName) {
  // Names the PDF in every message, or says "ce PDF" when no file name is given.
  const std::string pdf = fileName.empty() ? "ce PDF" : "le PDF « " + fileName + " »";
  std::vector<std::string> found;
  try {
    QPDF document;
    document.setSuppressWarnings(true);
    document.processMemoryFile("facture.pdf", bytes.data(), bytes.size());
    QPDFEmbeddedFileDocumentHelper files(document);
    for (const auto& [key, attachment] : files.getEmbeddedFiles()) {
      std::string name = attachment->getFilename();
      // Only names ending in ".xml", compared case by case, are read. "FACTURX.XML" is skipped.
      if (name.size() < 4 || name.substr(name.size() - 4) != ".xml") continue;
      BoundedSink sink;
      bool decoded = false;
      // Filters up to qpdf_dl_generalized are applied. Both the read's status and whether decoding
      // was attempted are required below.
      bool read = attachment->getEmbeddedFileStream().pipeStreamData(&sink, &decoded, 0, qpdf_dl_generalized, true);
      // Checked before the read status, so a stream the sink stopped reports its size rather than
      // damage when the call returns.
      if (sink.tooLarge)
        throw HostError("la pièce jointe « " + name + " » de " + pdf + " fait, décompressée, " + kTooLarge);
      if (!read || !decoded) throw HostError(pdf + " est illisible : sa pièce jointe « " + name + " » est endommagée");
      // "factur-x.xml" is returned as soon as it is met. Any other XML is kept, and the first of
      // them is used only when that name never appears.
      if (name == "factur-x.xml") return std::move(sink.kept);
      found.push_back(std::move(sink.kept));
    }
  } catch (const HostError&) {
    throw;
  } catch (const std::exception&) {
    throw HostError(pdf + " est illisible : fichier endommagé ou tronqué");
  }
  if (!found.empty()) return found.front();
  throw HostError(pdf + " ne porte pas de facture électronique (aucun fichier XML joint)");
}

}  // namespace

Invoice readInvoice(const std::string& bytes, const std::string& fileName) {
  // Only the first five bytes decide that the input is a PDF. The attachment is then read as XML,
  // with no file name passed on, and goes through the same size bound and checks.
  if (bytes.compare(0, 5, "%PDF-") == 0) return readInvoice(attachedXml(bytes, fileName));
  Document doc(bytes);
  xmlNodePtr root = doc.root();
  // A root with no namespace gives "", which matches neither syntax.
  const char* ns = root && root->ns ? reinterpret_cast<const char*>(root->ns->href) : "";
  std::string name = root ? reinterpret_cast<const char*>(root->name) : "";
  const Syntax* syntax = nullptr;
  // The root's name and its namespace must both match. A CrossIndustryInvoice under another
  // namespace is refused.
  if (name == "CrossIndustryInvoice" && ns == kCiiNamespaces[0].uri) syntax = &kCii;
  // The UBL namespace is rebuilt from the root's own name, so an Invoice root must be in the
  // Invoice schema and a CreditNote in the CreditNote one.
  if ((name == "Invoice" || name == "CreditNote") && ns == ublNamespace(name)) syntax = &kUbl;
  if (!syntax) throw HostError(kNotAnInvoice);
  Invoice inv = Reader(doc, *syntax).read();
  // Every invoice returned has passed its sums. A caller never sees figures that disagree.
  checkSums(inv);
  return inv;
}

Invoice readInvoiceFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw HostError("le fichier « " + path + " » est illisible");
  std::error_code error;
  // A size that cannot be learned does not refuse the file: the error is ignored and the bytes are
  // read.
  if (std::filesystem::file_size(path, error) > kMaxBytes && !error)
    throw HostError("le fichier « " + path + " » fait " + kTooLarge);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only the file name, without its directory, reaches the PDF messages.
  return readInvoice(bytes, std::filesystem::path(path).filename().string());
}

}  // namespace einvoice
