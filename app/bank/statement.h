// A bank statement as every reader gives it, whatever the file's format: the account
// the bank names, the balances at both ends and the lines between them.
#pragma once

#include <string>
#include <vector>

#include "host/decimal.h"
#include "host/value.h"

namespace app::bank {

// One movement on the account. Texts are UTF-8, "" when the file does not give them.
struct Line {
  host::Jour booked, value;  // booking day and value day
  host::Decimal amount;      // signed: positive a receipt, negative a payment
  std::string currency;      // the statement's unless the bank gives the line its own
  std::string label, reference, counterparty, iban;
  // A line the bank converted from another currency: what was paid in it, signed as
  // `amount`, and which; "" when the line was not converted.
  host::Decimal originalAmount;
  std::string originalCurrency;
  std::string where;         // the record or element the line was read from, for a refusal
};

// Balances are signed as the books see them: positive in the company's favour.
struct Statement {
  std::string format;   // "CFONB", "CAMT" or "OFX"
  std::string account;  // the bank's identifier of the account (IBAN, or bank, branch and number)
  std::string reference, currency;
  host::Jour openingDate, closingDate;
  host::Decimal openingBalance, closingBalance;
  std::vector<Line> lines;
};

}  // namespace app::bank
