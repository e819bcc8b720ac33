/*
 * Builds the trial balance. The ledger lists the accounts in number order; for each one,
 * accountFigures gives its opening and period sums, and accounts with neither are dropped. Each
 * remaining account gets one line of six amounts, each placed on its side. A subtotal row is
 * written whenever the first digit of the account number changes, and a general total closes the
 * sheet. trialBalance builds the Report once and ties its eight columns to this writer.
 */
#include "app/reports/trial_balance.h"

#include <array>

namespace reports {

namespace {

using Amounts = std::array<host::Decimal, 6>;

// The account cell stays blank, and every amount, zero included, goes through total, so a subtotal
// row is never partly blank.
void subtotal(Sheet& sheet, const std::string& label, const Amounts& a) {
  std::vector<std::string> cells{"", label};
  for (const host::Decimal& amount : a) cells.push_back(total(amount));
  sheet.row(RowKind::subtotal, cells);
}

void writeTrialBalance(host::Database& db, const Scope& scope, Sheet& sheet) {
  Amounts ofClass{}, all{};
  std::string chartClass;  // the first digit of the accounts being listed
  forEachAccount(db, scope, [&](const std::string& account, const std::string& title) {
    AccountFigures f = accountFigures(db, scope, account);
    if (f.opening.empty() && f.period.empty()) return;
    // Accounts arrive in number order, so a new first digit closes the previous class. chartClass
    // starts empty, so the first account opens a class without writing a subtotal.
    if (account.substr(0, 1) != chartClass) {
      if (!chartClass.empty()) subtotal(sheet, "Total classe " + chartClass, ofClass);
      chartClass = account.substr(0, 1);
      ofClass = {};
    }
    // Opening and closing are balances, on the side they fall.
    const host::Decimal opening = f.opening.balance(), closing = opening + f.period.balance();
    const host::Decimal zero;
    // A balance lands on one side as a positive figure: an opening of -150 (more credit) gives 0
    // debit and 150 credit. Period debit and credit stay as they are.
    Amounts a{opening.sign() > 0 ? opening : zero, opening.sign() < 0 ? -opening : zero, f.period.debit, f.period.credit,
              closing.sign() > 0 ? closing : zero, closing.sign() < 0 ? -closing : zero};
    std::vector<std::string> cells{account, title};
    for (std::size_t i = 0; i < a.size(); ++i) {
      ofClass[i] += a[i];
      all[i] += a[i];
      cells.push_back(cell(a[i]));
    }
    sheet.row(RowKind::line, cells);
  });
  // The class subtotal is written only once an account has been written. The general total is
  // always written, as six zeros when nothing moved.
  if (!chartClass.empty()) subtotal(sheet, "Total classe " + chartClass, ofClass);
  subtotal(sheet, "Total général", all);
}

}  // namespace

const Report& trialBalance() {
  using model::Format;
  auto amount = [](const char* title, const char* name) { return column(title, name, 64, Format::amount); };
  static const Report report{
      "balance",
      "Balance générale",
      {column("Compte", "NUMCP", 50, Format::code), column("Intitulé", "LIBCP", 90),
       amount("Ouverture débit", "OUVD"), amount("Ouverture crédit", "OUVC"), amount("Période débit", "MVTD"),
       amount("Période crédit", "MVTC"), amount("Solde débiteur", "SOLD"), amount("Solde créditeur", "SOLC")},
      writeTrialBalance};
  return report;
}

}  // namespace reports
