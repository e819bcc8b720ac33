#include "host/account_totals.h"

#include <map>
#include <utility>

#include "host/database.h"

namespace host {

namespace {

using Key = std::pair<std::string, std::string>;  // account, period
constexpr std::size_t kPeriodLength = 7;          // "YYYY-MM"
// Above every text with a given beginning: no UTF-8 text holds this byte.
constexpr const char* kAfterAll = "\xff";
constexpr const char* kPendingKey = "ACCOUNT_TOTALS";

std::string periodOf(const std::string& day) { return day.substr(0, kPeriodLength); }

Decimal amount(const std::string& text, const char* what) {
  return Valeur::depuisTexte(Genre::Monnaie, text, what).decimal();
}

void add(AccountSums& sums, const AccountSums& more) {
  sums.debit += more.debit;
  sums.credit += more.credit;
}

void subtract(AccountSums& sums, const AccountSums& less) {
  sums.debit -= less.debit;
  sums.credit -= less.credit;
}

// The account's movements whose INDX2 is after account|low (`lowOp` ">" or ">=") and
// before account|high (`highOp` "<" or "<=").
AccountSums movementsBetween(Database& db, const std::string& account, const char* lowOp, const std::string& low,
                             const char* highOp, const std::string& high) {
  Statement s = db.prepare(std::string("SELECT MTDEB, MTCRE FROM MOUVE WHERE INDX2 ") + lowOp + " ?1 AND INDX2 " +
                           highOp + " ?2 AND NUMCP = ?3");
  const std::string lowKey = account + "|" + low, highKey = account + "|" + high;
  s.bind(1, std::string_view(lowKey)).bind(2, std::string_view(highKey)).bind(3, std::string_view(account));
  AccountSums sums;
  while (s.step()) add(sums, {amount(s.text(0), "MOUVE.MTDEB"), amount(s.text(1), "MOUVE.MTCRE")});
  return sums;
}

void store(Database& db, const Key& key, const AccountSums& sums) {
  Statement s = db.prepare(
      "INSERT INTO ACCOUNT_TOTALS (NUMCP, PERIOD, MTDEB, MTCRE) VALUES (?1, ?2, ?3, ?4) "
      "ON CONFLICT (NUMCP, PERIOD) DO UPDATE SET MTDEB = excluded.MTDEB, MTCRE = excluded.MTCRE");
  const std::string debit = sums.debit.toString(0), credit = sums.credit.toString(0);
  s.bind(1, std::string_view(key.first)).bind(2, std::string_view(key.second));
  s.bind(3, std::string_view(debit)).bind(4, std::string_view(credit));
  s.step();
}

// What a unit changed in the totals, written as it commits.
struct PendingTotals : Database::FinDUnite {
  std::map<Key, AccountSums> changes;
  void finir(Database& db) override {
    for (const auto& [key, change] : changes) {
      AccountSums sums = change;
      {
        Statement s = db.prepare("SELECT MTDEB, MTCRE FROM ACCOUNT_TOTALS WHERE NUMCP = ?1 AND PERIOD = ?2");
        s.bind(1, std::string_view(key.first)).bind(2, std::string_view(key.second));
        if (s.step()) add(sums, {amount(s.text(0), "ACCOUNT_TOTALS.MTDEB"), amount(s.text(1), "ACCOUNT_TOTALS.MTCRE")});
      }
      store(db, key, sums);
    }
  }
};

// The sums of every movement by account and period; the first movement whose INDX2
// is not its account and day goes into `misfiled` when asked.
std::map<Key, AccountSums> movementTotals(Database& db, std::optional<std::string>* misfiled) {
  std::map<Key, AccountSums> out;
  Statement s = db.prepare("SELECT NUMCP, DTOPE, MTDEB, MTCRE, INDX2, UNIQ FROM MOUVE");
  while (s.step()) {
    const std::string account = s.text(0), day = s.text(1);
    add(out[{account, periodOf(day)}], {amount(s.text(2), "MOUVE.MTDEB"), amount(s.text(3), "MOUVE.MTCRE")});
    if (misfiled && !*misfiled && s.text(4) != account + "|" + day)
      *misfiled = "le mouvement " + s.text(5) + " est rangé sous « " + s.text(4) + " » au lieu de « " + account + "|" +
                  day + " »";
  }
  return out;
}

}  // namespace

void countMovement(Database& db, const std::string& account, const std::string& day, const AccountSums& amounts,
                   bool removed) {
  AccountSums& change = db.aFinir<PendingTotals>(kPendingKey).changes[{account, periodOf(day)}];
  if (removed)
    subtract(change, amounts);
  else
    add(change, amounts);
}

AccountSums accountSums(Database& db, const std::string& account, const Jour& from, const Jour& to) {
  // The bounds as INDX2 compares them: an empty `from` is below every day, an empty
  // `to` above every one.
  const std::string first = jourIso(from), last = to ? jourIso(to) : "~";
  const std::string firstMonth = from ? periodOf(first) : "", lastMonth = to ? periodOf(last) : "";
  // The months as they will stand when the unit in progress commits: what the totals
  // hold and what the unit changed, which its own reads must see.
  std::map<std::string, AccountSums> months;
  {
    Statement s =
        db.prepare("SELECT PERIOD, MTDEB, MTCRE FROM ACCOUNT_TOTALS WHERE NUMCP = ?1 AND PERIOD >= ?2 AND PERIOD <= ?3");
    s.bind(1, std::string_view(account)).bind(2, std::string_view(firstMonth)).bind(3, std::string_view(last));
    while (s.step())
      months[s.text(0)] = {amount(s.text(1), "ACCOUNT_TOTALS.MTDEB"), amount(s.text(2), "ACCOUNT_TOTALS.MTCRE")};
  }
  if (auto* pending = db.enAttente<PendingTotals>(kPendingKey))
    for (const auto& [key, change] : pending->changes)
      if (key.first == account && key.second >= firstMonth && key.second <= last) add(months[key.second], change);
  AccountSums sums;
  for (auto& [period, month] : months) {
    const bool cutLow = period.size() == kPeriodLength && period == firstMonth;
    const bool cutHigh = period.size() == kPeriodLength && period == lastMonth;
    if (!cutLow && !cutHigh) {
      // A whole month lies in the range when its first day does and its last is before
      // `to`; a period shorter than a month is one day as stored (an unreadable date).
      bool inside = first <= period && (period.size() == kPeriodLength ? period < last : period <= last);
      if (inside) add(sums, month);
      continue;
    }
    const std::string low = cutLow ? first : period, high = cutHigh ? last : period + kAfterAll;
    const int days = (cutHigh ? static_cast<int>(unsigned(to->day())) : 31) -
                     (cutLow ? static_cast<int>(unsigned(from->day())) : 1) + 1;
    if (2 * days <= 31) {
      add(sums, movementsBetween(db, account, ">=", low, "<=", high));
      continue;
    }
    // Most of the month is in the range: its total less the days left out.
    if (cutLow) subtract(month, movementsBetween(db, account, ">=", period, "<", low));
    if (cutHigh) subtract(month, movementsBetween(db, account, ">", high, "<=", period + kAfterAll));
    add(sums, month);
  }
  return sums;
}

void rebuildAccountTotals(Database& db) {
  Transaction unit(db);
  // The movements already hold what the unit in progress counted.
  if (auto* pending = db.enAttente<PendingTotals>(kPendingKey)) pending->changes.clear();
  db.exec("DELETE FROM ACCOUNT_TOTALS");
  for (const auto& [key, sums] : movementTotals(db, nullptr)) store(db, key, sums);
  unit.commit();
}

std::optional<std::string> accountTotalsDifference(Database& db) {
  std::optional<std::string> misfiled;
  std::map<Key, std::pair<AccountSums, AccountSums>> both;  // movements, totals
  for (const auto& [key, sums] : movementTotals(db, &misfiled)) both[key].first = sums;
  if (misfiled) return misfiled;
  Statement s = db.prepare("SELECT NUMCP, PERIOD, MTDEB, MTCRE FROM ACCOUNT_TOTALS");
  while (s.step())
    both[{s.text(0), s.text(1)}].second = {amount(s.text(2), "ACCOUNT_TOTALS.MTDEB"),
                                           amount(s.text(3), "ACCOUNT_TOTALS.MTCRE")};
  for (const auto& [key, sums] : both) {
    const auto& [moved, kept] = sums;
    if (moved.debit == kept.debit && moved.credit == kept.credit) continue;
    return "compte " + key.first + ", période « " + key.second + " » : totaux débit " + kept.debit.toString(2) +
           ", crédit " + kept.credit.toString(2) + " ; mouvements débit " + moved.debit.toString(2) + ", crédit " +
           moved.credit.toString(2);
  }
  return std::nullopt;
}

}  // namespace host
