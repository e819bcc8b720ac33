// What each statement line waiting in a bank or cash account is proposed to become:
// a receipt or payment on a counterpart account, with the open due dates it settles
// and why it was found. Reading only: nothing here writes the books, except keeping a
// rule. Also the reconciliation of an account as banks and auditors read it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/database.h"
#include "host/decimal.h"

namespace app::bank {

// One open due date a line settles, and how much of it, in the line's currency:
// negative for a credit note, whose due date lies on the other side of the tiers'
// account and takes from what its invoices ask, as the justification shows it.
struct Settled {
  long long nusys = 0;  // ECHEA.NUSYS
  std::string piece;    // the invoice's (or credit note's) piece number
  host::Decimal amount;
};

// A waiting statement line and the operation proposed for it.
struct Proposal {
  long long line = 0, statement = 0;  // BANK_LINE.IDENT and its STATEMENT
  std::string bankAccount, day;       // day: the booking day, YYYY-MM-DD
  std::string label, reference, counterparty;
  std::string iban;      // the counterparty's, upper case without blanks; "" not given
  // The amount the line settles, signed (positive a receipt, negative a payment), in
  // `currency` ("" the keeping one): for a line the bank converted from another
  // currency, what was paid in that one, entered at the bank's own rate `rate` (units
  // of it for one of the keeping currency; zero when the dossier's rate applies).
  std::string currency;
  host::Decimal amount, rate;
  std::optional<host::Decimal> booked;  // the statement's amount, when in the keeping currency
  std::string account, accountName;  // the counterpart; "" when nothing was found
  std::string libec;                 // the label the entered line takes
  std::vector<Settled> settles;      // in the order they fall due
  host::Decimal onAccount;           // what is left on the tiers' account as a payment on account
  std::string reason;                // why, in French; why nothing when account is ""
};

// How many of a tiers' oldest open due dates are tried for a set whose sum is the
// line's amount: 2^12 sets at most per line.
inline constexpr int kMaxDueDatesSummed = 12;

// The waiting lines of `bankAccount` ("" every account), oldest first, each with its
// proposal. Two lines are never proposed the same part of one due date. In order,
// a line's counterpart is: a due date of its exact amount whose piece number (or
// supplier's invoice number) is in the label or the reference; then the tiers whose
// IBAN is the counterparty's; then the tiers named in the counterparty (or, failing
// one, the label), case and accents ignored, when something is due from it. A tiers'
// due dates are settled by: one of that amount, else a set of that sum (its credit
// notes taking from its invoices), else its oldest partly when they exceed the
// amount, else all of them with the rest on account. Then a kept rule whose pattern
// the label contains (the latest kept first). A receipt settles clients' invoices and
// credit notes, a payment suppliers' and staff's; a line in another currency matches
// due dates of pieces in that currency on what is still due in it.
std::vector<Proposal> proposals(host::Database& db, const std::string& bankAccount = "");

// The proposal of waiting line `line`; throws host::HostError when it is no waiting line.
// With `account`, the counterpart the person chose instead: a tiers' open due dates the
// amount settles are found as by name; any other account of the chart takes the line
// whole; an account not in the chart is refused.
Proposal proposal(host::Database& db, long long line, const std::string& account = "");

// Throws host::HostError, in words, when keepRule would refuse the rule: an empty
// pattern or an account not in the chart. Lets a caller refuse before it writes anything.
void checkRule(host::Database& db, const std::string& pattern, const std::string& account);

// Keeps the rule "a label containing `pattern` goes to `account`" for `bankAccount`
// ("" every one), as `user`; refused as checkRule says. Returns its IDENT.
long long keepRule(host::Database& db, const std::string& pattern, const std::string& account,
                   const std::string& bankAccount, const std::string& user);

// An account's reconciliation at a day: what the statement should say is what the
// ledger says, less the ledger's movements not yet on a statement (no reconciliation
// mark: a cheque not yet cashed), plus the statement lines not yet entered.
struct Reconciliation {
  host::Decimal ledger, notOnStatement, notEntered, statement;
};
Reconciliation reconciliation(host::Database& db, const std::string& bankAccount, const std::string& day);

// The balances read beside a waiting line: the statement's after it (its statement's
// opening balance plus its lines up to it in the statement's order, entered ones
// included) and the ledger's of its bank account at its day, in the keeping currency.
struct RunningBalance {
  host::Decimal statement, ledger;
};

// The running balances of `lines` (as proposals() gives them), one per line in their
// order. Each statement's lines are read once and each day's ledger balance comes from
// the account's monthly totals: the cost follows the statements shown, not the year.
std::vector<RunningBalance> runningBalances(host::Database& db, const std::vector<Proposal>& lines);

}  // namespace app::bank
