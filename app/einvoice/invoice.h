// An invoice as the European e-invoicing model sees it: what a client invoice says
// once printed or sent as XML, and what a supplier's electronic invoice brings in.
// The writers (CII, UBL, the legal print) and the readers all go through it, so that
// an invoice sent and the same invoice read back carry the same figures.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/decimal.h"

namespace einvoice {

struct Address {
  std::string line1, line2, postcode, town;
  std::string country;  // ISO 3166-1 alpha-2 ("FR")
};

struct Party {
  std::string name;
  std::string siren;      // 9 digits, French parties
  std::string siret;      // 14 digits, the seller's establishment
  std::string vatNumber;  // intra-community VAT number ("FR44732829320")
  std::string legalForm;  // "SARL"
  std::string capital;    // share capital in euros, "10000.00"
  std::string rcsTown;    // registry town ("Périgueux")
  Address address;
};

// A buyer known by its SIREN or VAT number trades as a business: its invoices carry the
// fixed recovery indemnity, which a consumer's do not.
inline bool isBusiness(const Party& buyer) { return !buyer.siren.empty() || !buyer.vatNumber.empty(); }

struct Line {
  std::string id;     // "1", "2"...
  std::string label;  // what was sold or bought
  host::Decimal quantity{1};
  host::Decimal unitPrice;  // net of VAT
  host::Decimal net;        // quantity × unit price, net of VAT
  // VAT category of the model: "S" standard (any rate above zero), "Z" zero-rated,
  // "E" exempt, "AE" reverse charge, "K" intra-community, "G" export, "O" out of scope.
  std::string vatCategory = "S";
  host::Decimal vatRate;  // percent, 20 for 20 %
};

// The VAT of one category and rate: the base is the sum of its lines' nets.
struct VatSubtotal {
  std::string category;
  host::Decimal rate, base, vat;
  std::string exemptionReason;  // required by the rules for E, AE, K, G, O
};

// An allowance (a discount) or a charge on the whole invoice, in the VAT of its
// category and rate: it lowers or raises that rate's base.
struct AllowanceCharge {
  bool charge = false;
  host::Decimal amount;
  std::string vatCategory = "S";
  host::Decimal vatRate;
};

struct Invoice {
  std::string number;
  std::string typeCode = "380";  // 380 invoice, 381 credit note
  std::chrono::year_month_day issueDate{};
  std::optional<std::chrono::year_month_day> dueDate;
  std::string currency = "EUR";  // ISO 4217
  std::string precedingNumber;   // a credit note: the invoice it corrects
  std::optional<std::chrono::year_month_day> precedingDate;
  std::string buyerReference;    // the buyer's own reference, when given
  std::string paymentTerms;      // as printed ("Paiement à 30 jours")
  std::vector<std::string> notes;  // legal mentions carried as free text
  std::string latePaymentRate;     // the seller's annual late-payment rate, percent ("12.5")
  Party seller, buyer;
  std::vector<Line> lines;
  std::vector<VatSubtotal> vat;
  std::vector<AllowanceCharge> allowancesCharges;  // on the whole invoice
  host::Decimal lineTotal;   // sum of the lines' nets
  host::Decimal allowanceTotal, chargeTotal;  // sums of the allowances and of the charges
  host::Decimal taxBasis;    // lineTotal - allowanceTotal + chargeTotal
  host::Decimal taxTotal;    // VAT total, in the invoice's currency
  // An invoice in a currency other than the seller's accounting currency also gives
  // its VAT total in that currency, as the seller declares it.
  std::string taxCurrency;   // "" when it is the invoice's currency
  host::Decimal taxTotalInTaxCurrency;
  host::Decimal grandTotal;  // taxBasis + taxTotal
  host::Decimal prepaid;
  host::Decimal rounding;    // added to what is due to round it
  host::Decimal duePayable;  // grandTotal - prepaid + rounding
};

}  // namespace einvoice
