// The ledger's totals of each account by month and by day, kept in ACCOUNT_TOTALS and
// ACCOUNT_DAY_TOTALS beside the movements (MOUVE) they sum, so that an account's
// balance over a range reads a few rows whatever the size of the year.
//
// A row of ACCOUNT_TOTALS holds an account (NUMCP), a period (PERIOD: the first seven
// characters of the movements' DTOPE, "2024-03") and the exact sums of their MTDEB and
// MTCRE; a row of ACCOUNT_DAY_TOTALS the same for one day (DAY: the DTOPE as stored),
// and only while the day has movements of some amount. The ledger
// counts each movement it writes or removes (countMovement); whoever writes MOUVE by
// other means calls rebuildAccountTotals afterwards.
#pragma once

#include <optional>
#include <string>

#include "host/decimal.h"
#include "host/value.h"

namespace host {

class Database;

struct AccountSums {
  Decimal debit, credit;
};

// Counts in the totals a movement on `account` dated `day` (DTOPE as stored) that the
// unit in progress wrote to MOUVE, or removed from it (`removed`). The unit's counts
// reach ACCOUNT_TOTALS together as it commits (Database::aFinir), so that the rows of a
// busy account are held only for that moment. Only inside a unit of work.
void countMovement(Database& db, const std::string& account, const std::string& day, const AccountSums& amounts,
                   bool removed);

// The sums of `account`'s movements dated from `from` to `to` (an empty bound does not
// limit): exactly what adding them gives, the unit in progress's own included. Whole
// months come from the month totals, the days of the months a bound cuts from the day
// totals: at most a month and 62 rows, never the movements.
AccountSums accountSums(Database& db, const std::string& account, const Jour& from, const Jour& to);

// Counts in POINTED_DAY_TOTALS a movement on `account` dated `day` that the unit in
// progress has just pointed (its MOUVE.RRAPB set: a bank statement shows it), so that
// what is not yet on a statement is the account's totals less these, never a read of
// every movement. Whoever points a movement counts it; a pointed movement is never
// changed or removed. Only inside a unit of work.
void countPointed(Database& db, const std::string& account, const std::string& day, const AccountSums& amounts);
// The sums of `account`'s pointed movements dated up to `to` (empty: every one).
AccountSums pointedSums(Database& db, const std::string& account, const Jour& to);
// Empties the tables of totals and fills them again from every movement, in one unit (the
// counts of the unit in progress, already in the movements, are dropped).
void rebuildAccountTotals(Database& db);

// What first differs, in French: a movement whose INDX2 is not its account and day
// (the ledger's listings read an account by that index), the first account and day or
// period whose totals (pointed ones included) are not the sums of its movements, or day
// rows left without movements. Nothing when the totals hold.
std::optional<std::string> accountTotalsDifference(Database& db);

}  // namespace host
