#include "app/reports/aged_balance.h"

#include <algorithm>
#include <array>

#include "host/clock.h"
#include "host/database.h"

namespace reports {

namespace {

using Buckets = std::array<host::Decimal, 6>;  // the five columns, then their total

// What the due date asked for on `asOf`: all that is open today if nothing settled it
// since; what a settlement after that day paid, which was then still due. Amounts are
// positive on the side a tiers of the kind owes on (the debit for a client, the
// credit for a supplier), negative on the other: a credit note's. The side is its
// movement's, as the closing carries it; the screens store every due date's amount
// positive.
host::Decimal dueOn(host::Statement& s, const std::string& asOf, bool owedOnDebit) {
  host::Decimal due;
  if (s.integer(3) == 0)
    due = storedAmount(s.text(1), "ECHEA.MTRES");
  else if (s.text(4) > asOf)
    due = storedAmount(s.text(2), "ECHEA.MTPAY");
  const host::Decimal debit = storedAmount(s.text(5), "MOUVE.MTDEB"), credit = storedAmount(s.text(6), "MOUVE.MTCRE");
  const bool debitSide = debit.sign() > 0 || credit.sign() < 0;
  due = due.abs();
  return debitSide == owedOnDebit ? due : -due;
}

// The tiers of the nature `letter` (and not of `other`, when given) with what they owe
// or are owed; returns their totals.
Buckets writeTiers(host::Database& db, const Scope& scope, const host::Jour& asOf, const char* letter,
                   const char* other, Sheet& sheet) {
  Buckets all{};
  const std::string asOfIso = host::jourIso(asOf);
  host::Statement tiers = db.prepare(
      "SELECT NUMCP, LIBCP FROM COMPT WHERE NUMCP >= ?1 AND NUMCP < ?2 AND instr(\"NATUC\", ?3) > 0 "
      "AND (?4 = '' OR instr(\"NATUC\", ?4) = 0) ORDER BY NUMCP");
  tiers.bind(1, scope.account).bind(2, scope.account + kAfterAll).bind(3, letter).bind(4, other);
  while (tiers.step()) {
    const std::string account = tiers.text(0);
    // Its due dates, through its movements up to that day (opening ones included).
    host::Statement s = db.prepare(
        "SELECT e.DTECH, e.MTRES, e.MTPAY, e.UNIQR, coalesce(r.DTOPE, ''), m.MTDEB, m.MTCRE FROM MOUVE m "
        "JOIN ECHEA e ON e.UNIQ = m.UNIQ LEFT JOIN MOUVE r ON r.UNIQ = e.UNIQR "
        "WHERE m.INDX2 >= ?1 AND m.INDX2 <= ?2 AND m.NUMCP = ?3");
    s.bind(1, account + "|").bind(2, account + "|" + asOfIso).bind(3, account);
    Buckets b{};
    bool any = false;
    auto add = [&](const std::string& dueDay, const host::Decimal& due) {
      std::optional<host::Jour> day = host::lireJour(dueDay);
      long late = day && *day ? (std::chrono::sys_days(*asOf) - std::chrono::sys_days(**day)).count() : 0;
      b[agingBucket(late)] += due;
      b[5] += due;
      any = true;
    };
    while (s.step()) {
      const host::Decimal due = dueOn(s, asOfIso, std::string_view(letter) == "C");
      if (!due.isZero()) add(s.text(0), due);
    }
    // Its movements that carry no due date and settle none (a payment on account, a
    // cash payment not matched to an invoice), aged by their own day, so that the
    // tiers' total is its balance. A movement of a settlement group counts through the
    // group's due dates. With opening entries, those carry what came before. The
    // lettering is tested as an expression: its index, searched for '', would read
    // every unlettered movement of the year for each tiers.
    host::Statement loose = db.prepare(
        "SELECT m.DTOPE, m.MTDEB, m.MTCRE FROM MOUVE m WHERE m.INDX2 >= ?1 AND m.INDX2 <= ?2 AND m.NUMCP = ?3 "
        "AND m.RELET || '' = '' AND NOT EXISTS (SELECT 1 FROM ECHEA e WHERE e.UNIQ = m.UNIQ) "
        "AND NOT EXISTS (SELECT 1 FROM ECHEA r WHERE r.UNIQR = m.UNIQ)");
    loose.bind(1, account + "|" + (scope.openingPiece.empty() ? "" : host::jourIso(scope.start)));
    loose.bind(2, account + "|" + asOfIso).bind(3, account);
    while (loose.step()) {
      host::Decimal due = storedAmount(loose.text(1), "MOUVE.MTDEB") - storedAmount(loose.text(2), "MOUVE.MTCRE");
      if (std::string_view(letter) != "C") due = -due;
      if (due.isZero()) continue;
      add(loose.text(0), due);
    }
    if (!any) continue;
    std::vector<std::string> cells{account, tiers.text(1)};
    for (std::size_t i = 0; i < b.size(); ++i) {
      all[i] += b[i];
      cells.push_back(cell(b[i]));
    }
    sheet.row(RowKind::line, cells);
  }
  return all;
}

void subtotal(Sheet& sheet, const std::string& label, const Buckets& b) {
  std::vector<std::string> cells{"", label};
  for (const host::Decimal& amount : b) cells.push_back(total(amount));
  sheet.row(RowKind::subtotal, cells);
}

void writeAgedBalance(host::Database& db, const Scope& scope, Sheet& sheet) {
  const host::Jour asOf = agedAsOf(scope);
  sheet.row(RowKind::heading, {"Clients au " + host::jourTexte(asOf)});
  subtotal(sheet, "Total clients", writeTiers(db, scope, asOf, "C", "", sheet));
  sheet.row(RowKind::heading, {"Fournisseurs au " + host::jourTexte(asOf)});
  subtotal(sheet, "Total fournisseurs", writeTiers(db, scope, asOf, "F", "C", sheet));
}

}  // namespace

host::Jour agedAsOf(const Scope& scope) {
  // The period's last day; the current exercise's end, not asked for, would show
  // nothing late: today then.
  if (!scope.toTyped) return std::min(*scope.to, host::clock::today());
  return scope.to;
}

int agingBucket(long late) {
  if (late <= 0) return 0;
  return late <= 30 ? 1 : late <= 60 ? 2 : late <= 90 ? 3 : 4;
}

const Report& agedBalance() {
  using model::Format;
  auto amount = [](const char* title, const char* name) { return column(title, name, 69, Format::amount); };
  static const Report report{"balance-agee",
                             "Balance âgée",
                             {column("Compte", "NUMCP", 56, Format::code),
                              column("Tiers", "LIBCP", 53), amount("Non échu", "NONECHU"),
                              amount("1 à 30 jours", "RETARD30"), amount("31 à 60 jours", "RETARD60"),
                              amount("61 à 90 jours", "RETARD90"), amount("Plus de 90 jours", "RETARDPLUS"),
                              amount("Total", "TOTAL")},
                             writeAgedBalance};
  return report;
}

}  // namespace reports
