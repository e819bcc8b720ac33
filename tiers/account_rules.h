// What makes an account of the chart, a client, a supplier or a staff member one the
// books can keep: the rules the import of a chart or of tiers applies to each of its
// rows and the account screens apply to what a person typed, so that both refuse the
// same things with the same reasons.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/database.h"

namespace tiers {

// An account's columns as they are to be written, by the dictionary's names
// ("NUMCP", "LIBCP", ...). Only the columns given are checked and written.
using AccountValues = std::map<std::string, std::string>;

// A tiers is a client, a supplier or a staff member; a chart account may be of any
// nature.
enum class AccountUse { chart, tiers };

// Why an account cannot be written: the column at fault and the reason.
struct AccountFlaw {
  std::string column;
  std::string why;
};

// The reason `v` cannot be written into COMPT (created, or updated in the columns it
// gives), nothing when it can: a nature of client, supplier or staff outside its class
// (41, 40, 42), a change of nature on an account with movements or open due dates, a
// closing that closingFlaw refuses, a product account (P) with a VAT code other than a
// sales one or a charge account (H) with a sales one. Completes `v` as it will be stored: a new tiers' nature
// from its number (411 client, 401 supplier, 421 staff), a SIREN and an
// intra-community VAT number and an IBAN without their blanks, the latter two in capitals.
std::optional<AccountFlaw> accountFlaw(host::Database& db, AccountUse use, AccountValues& v);

// The reason account `number` cannot be closed, nothing when it can: open due dates,
// or the dossier posting to it by itself (a treasury journal's account, a VAT code's,
// the accounts of exchange and rounding differences), named.
std::optional<std::string> closingFlaw(host::Database& db, const std::string& number);

// The reason `digits` is not a SIREN (nine digits, the last the Luhn key of the
// others), nothing when it is one.
std::optional<std::string> sirenFlaw(std::string_view digits);

// The reason `number` (in capitals, without blanks) is not an intra-community VAT
// number, or not that of `siren` when one is given; nothing when it is.
std::optional<std::string> vatNumberFlaw(const std::string& number, const std::string& siren);

// The reason `iban` (in capitals, without blanks) is not an IBAN: its country's
// letters, its length, and its ISO 13616 key (mod 97); nothing when it is one.
std::optional<std::string> ibanFlaw(const std::string& iban);

// The reason `code` (in capitals, without blanks) is not a country's code, one of the
// two-letter codes ISO 3166-1 assigns, nothing when it is one.
std::optional<std::string> countryFlaw(const std::string& code);

// The number a new account named `name` is offered: `root` and the first letters and
// digits of the name in capitals, accents dropped ("411" and "Brasserie Dupré" give
// "411BRASSERI"), followed by 2, 3... when an account has it already.
std::string proposedNumber(host::Database& db, const std::string& root, std::string_view name);

}  // namespace tiers
