/*
 * Builds the general ledger. For each account that forEachAccount lists, accountFigures splits
 * what came before the period from the period's own movements. The movements are then read in
 * index order with a running balance and handed to the sheet. Each row also tells the sheet what a
 * page ending after it carries over. The account subtotals add up to the final total of the
 * movements listed.
 */
#include "app/reports/general_ledger.h"

#include "host/database.h"

namespace reports {

namespace {

void writeGeneralLedger(host::Database& db, const Scope& scope, Sheet& sheet) {
  Sums all;
  forEachAccount(db, scope, [&](const std::string& account, const std::string& title) {
    AccountFigures f = accountFigures(db, scope, account);
    // An account with neither figures before the period nor movements in it prints nothing, not
    // even its heading.
    if (f.opening.empty() && f.period.empty()) return;
    const std::string group = account + " " + title;
    sheet.row(RowKind::heading, {group}, {group, {}});
    // The running balance starts from the opening figures, so each line's balance includes what
    // came before the period.
    host::Decimal balance = f.opening.balance();
    Sums listed;
    // What a page ending here carries over: the movements listed so far and the balance.
    auto carried = [&]() -> Carried {
      return {group, {"", "", "", "", total(listed.debit), total(listed.credit), total(balance), ""}};
    };
    // The opening line is shown only when something came before the period or the opening piece
    // falls in it.
    if (!f.opening.empty())
      sheet.row(RowKind::line, {"", "", "", "Solde d'ouverture", "", "", total(balance), ""}, carried());
    // The account's movements of the period by day, through the index that files them
    // so; the opening entries are the opening balance above. A lettering made after
    // the period had not been made on its last day: not shown.
    host::Statement s = db.prepare(
        "SELECT m.DTOPE, m.NUMJL, coalesce(p.NPIEC, ''), m.LIBEC, m.MTDEB, m.MTCRE, "
        "CASE WHEN m.DTLET > ?4 THEN '' ELSE m.RELET END, m.NPIES, "
        "coalesce(p.LIBPI, '') FROM MOUVE m LEFT JOIN PIECE p ON p.NPIES = m.NPIES "
        "WHERE m.INDX2 >= ?1 AND m.INDX2 <= ?2 AND m.NUMCP = ?3 ORDER BY m.INDX2, m.UNIQ");
    // ?1 and ?2 bound the index key built from the account and the ISO day, from the period's
    // first to its last day; ?4 is the last day, against which each lettering's day is compared.
    s.bind(1, account + "|" + host::jourIso(scope.from)).bind(2, account + "|" + host::jourIso(scope.to));
    s.bind(3, account).bind(4, host::jourIso(scope.to));
    while (s.step()) {
      // The opening piece's movements are already in the opening balance through accountFigures,
      // so listing them would count them twice.
      if (!scope.openingPiece.empty() && s.text(7) == scope.openingPiece) continue;
      const host::Decimal debit = storedAmount(s.text(4), "MOUVE.MTDEB"), credit = storedAmount(s.text(5), "MOUVE.MTCRE");
      // listed sums only the rows shown, so the account's debit and credit subtotal leaves the
      // opening balance out, while its balance column includes it.
      listed += {debit, credit};
      balance += debit - credit;
      // A movement with no label of its own shows its piece's label.
      std::string label = s.text(3);
      sheet.row(RowKind::line,
                {shownDay(s.text(0)), s.text(1), s.text(2), label.empty() ? s.text(8) : label, cell(debit),
                 cell(credit), total(balance), s.text(6)},
                carried());
    }
    sheet.row(RowKind::subtotal,
              {"", "", "", "Total " + account, total(listed.debit), total(listed.credit), total(balance), ""});
    // Only listed movements reach the grand total, which is why its balance column is left empty.
    all += listed;
  });
  sheet.row(RowKind::subtotal, {"", "", "", "Total général", total(all.debit), total(all.credit), "", ""});
}

}  // namespace

const Report& generalLedger() {
  using model::Format;
  // Every amount column gets the same width of 66.
  auto amount = [](const char* title, const char* name) { return column(title, name, 66, Format::amount); };
  static const Report report{"grand-livre",
                             "Grand livre",
                             {column("Date", "DTOPE", 50, Format::date),
                              column("Journal", "NUMJL", 35),
                              column("Pièce", "NPIEC", 45, Format::code),
                              column("Libellé", "LIBEC", 155), amount("Débit", "MTDEB"),
                              amount("Crédit", "MTCRE"), amount("Solde", "SOLDE"),
                              column("Lettrage", "RELET", 40)},
                             writeGeneralLedger,
                             true};
  return report;
}

}  // namespace reports
