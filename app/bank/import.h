// Bringing a bank's statement file into a dossier: each line kept, waiting to be
// entered as a bank or cash operation. A file is taken whole or not at all.
#pragma once

#include <string>

#include "app/bank/statement.h"
#include "host/database.h"

namespace app::bank {

// The statements a file holds, in the order of the file, the format found from the
// content (never from the file's name), the lines' texts composed (host::text::composed). Throws host::HostError naming the record,
// line or element that cannot be read, or saying which formats are expected.
std::vector<Statement> readStatements(const std::string& bytes);

// The currency the dossier's books, and so its bank accounts, are kept in:
// PARAM.MONNAIE_IDENT, EUR when it is empty.
std::string keepingCurrency(host::Database& db);

struct Imported {
  std::string account;  // the dossier's account the statements went to
  int statements = 0, lines = 0;
  host::Decimal closingBalance;  // of the last statement
  host::Jour closingDate;
  std::string currency;
};

// Keeps the statements of the file at `path` for the bank or cash account `account`
// of `db`, imported by `user`, in one unit with its audit record. Without `account`,
// the account the earlier statements of the same bank account went to.
//
// Throws host::HostError with the reason, and keeps nothing, when the file cannot be
// read (naming the record), when no account is given nor known, when the account is
// neither a bank nor a cash account, when a statement's lines do not add up to its
// balances, when a line was imported already (same account, day, amount and
// reference), when a statement is in another currency than keepingCurrency() or a
// line in another than its statement's, when a statement closes before it opens or
// a line is booked outside its days (opening and closing days included), or when a
// statement opens before the account's previous statement closes or its opening
// balance is not that statement's closing balance.
Imported importStatements(host::Database& db, const std::string& path, std::string account, const std::string& user);

}  // namespace app::bank
