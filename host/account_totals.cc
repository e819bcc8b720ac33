#include "host/account_totals.h"

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "host/database.h"
#include "host/error.h"
#include "host/text.h"

namespace host {

namespace {

using Key = std::pair<std::string, std::string>;  // account, period or day
constexpr std::size_t kPeriodLength = 7;          // "YYYY-MM"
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

// The two levels of totals: by month, and by day (DAY: the movements' DTOPE as stored),
// which a range that cuts a month reads instead of the movements.
struct Level {
  const char* table;
  const char* column;
};
constexpr Level kMonths{"ACCOUNT_TOTALS", "PERIOD"}, kDays{"ACCOUNT_DAY_TOTALS", "DAY"},
    kPointed{"POINTED_DAY_TOTALS", "DAY"};

bool isZero(const AccountSums& sums) { return sums.debit.isZero() && sums.credit.isZero(); }

std::optional<AccountSums> stored(Database& db, const Level& level, const Key& key) {
  Statement s = db.prepare(std::string("SELECT MTDEB, MTCRE FROM ") + level.table + " WHERE NUMCP = ?1 AND " +
                           level.column + " = ?2");
  s.bind(1, std::string_view(key.first)).bind(2, std::string_view(key.second));
  if (!s.step()) return std::nullopt;
  return AccountSums{amount(s.text(0), "MTDEB"), amount(s.text(1), "MTCRE")};
}

using Changes = std::map<Key, AccountSums>;

// Adds `first` to `last` (changes of `level`) to the rows they change: the rows read in
// one request and written in one (the days left with nothing removed in one more),
// where each row alone would be two round trips to a server.
void storeChanges(Database& db, const Level& level, Changes::const_iterator first, Changes::const_iterator last) {
  const std::string table = level.table, column = level.column;
  // "(?1, ?2, ?3, ?4), (?5, ...)" for `count` rows of four values.
  auto rows = [](std::size_t count) {
    std::string sql;
    for (std::size_t row = 0, n = 1; row < count; ++row, n += 4)
      sql += (row ? ", (?" : "(?") + std::to_string(n) + ", ?" + std::to_string(n + 1) + ", ?" + std::to_string(n + 2) +
             ", ?" + std::to_string(n + 3) + ")";
    return sql;
  };
  // `count` keys as a condition: an OR of each key's equality, which both engines answer
  // with one search of the table's key each (a list of keys matched as a whole had
  // SQLite read the whole table).
  auto keys = [&](std::size_t count) {
    std::string sql;
    for (std::size_t key = 0, n = 1; key < count; ++key, n += 2)
      sql += (key ? " OR (NUMCP = ?" : "(NUMCP = ?") + std::to_string(n) + " AND " + column + " = ?" +
             std::to_string(n + 1) + ")";
    return sql;
  };
  auto bindKeys = [](Statement& s, const std::vector<Key>& keys) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      s.bind(int(2 * i + 1), std::string_view(keys[i].first)).bind(int(2 * i + 2), std::string_view(keys[i].second));
  };
  Changes sums(first, last);
  std::vector<Key> all, kept, gone;
  for (const auto& [key, change] : sums) all.push_back(key);
  {
    Statement s = db.prepare("SELECT NUMCP, " + column + ", MTDEB, MTCRE FROM " + table + " WHERE " + keys(all.size()));
    bindKeys(s, all);
    while (s.step())
      if (auto it = sums.find({s.text(0), s.text(1)}); it != sums.end())
        add(it->second, {amount(s.text(2), "MTDEB"), amount(s.text(3), "MTCRE")});
  }
  // A day whose movements are all gone loses its row; a month keeps it.
  for (const auto& [key, total] : sums) (&level != &kMonths && isZero(total) ? gone : kept).push_back(key);
  if (!gone.empty()) {
    Statement s = db.prepare("DELETE FROM " + table + " WHERE " + keys(gone.size()));
    bindKeys(s, gone);
    s.step();
  }
  if (kept.empty()) return;
  Statement s = db.prepare("INSERT INTO " + table + " (NUMCP, " + column + ", MTDEB, MTCRE) VALUES " + rows(kept.size()) +
                           " ON CONFLICT (NUMCP, " + column + ") DO UPDATE SET MTDEB = excluded.MTDEB, MTCRE = excluded.MTCRE");
  std::vector<std::string> amounts;  // bound as views: kept until the statement runs
  amounts.reserve(2 * kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const AccountSums& total = sums[kept[i]];
    amounts.push_back(total.debit.toString(0));
    amounts.push_back(total.credit.toString(0));
    const int at = int(4 * i);
    s.bind(at + 1, std::string_view(kept[i].first)).bind(at + 2, std::string_view(kept[i].second));
    s.bind(at + 3, std::string_view(amounts[2 * i])).bind(at + 4, std::string_view(amounts[2 * i + 1]));
  }
  s.step();
}

// Adds `sums` to the row of `key`.
void addTo(Database& db, const Level& level, const Key& key, const AccountSums& sums) {
  const Changes one{{key, sums}};
  storeChanges(db, level, one.begin(), one.end());
}

// What a unit changed in the totals, written as it commits, a batch of rows at a time.
struct PendingTotals : Database::FinDUnite {
  static constexpr std::size_t kBatch = 50;
  Changes months, days;
  void finir(Database& db) override {
    for (const auto& [level, changes] : {std::pair{&kMonths, &months}, std::pair{&kDays, &days}})
      for (auto from = changes->cbegin(); from != changes->cend();) {
        auto to = from;
        for (std::size_t n = 0; n < kBatch && to != changes->cend(); ++n) ++to;
        storeChanges(db, *level, from, to);
        from = to;
      }
  }
};

// The account's days whose DAY is after `low` (`lowOp` ">" or ">=") and before `high`
// (`highOp` "<" or "<="), as they will stand when the unit in progress commits.
AccountSums daysBetween(Database& db, const std::string& account, const char* lowOp, const std::string& low,
                        const char* highOp, const std::string& high) {
  Statement s = db.prepare(std::string("SELECT MTDEB, MTCRE FROM ACCOUNT_DAY_TOTALS WHERE NUMCP = ?1 AND DAY ") +
                           lowOp + " ?2 AND DAY " + highOp + " ?3");
  s.bind(1, std::string_view(account)).bind(2, std::string_view(low)).bind(3, std::string_view(high));
  AccountSums sums;
  while (s.step()) add(sums, {amount(s.text(0), "ACCOUNT_DAY_TOTALS.MTDEB"), amount(s.text(1), "ACCOUNT_DAY_TOTALS.MTCRE")});
  if (auto* pending = db.enAttente<PendingTotals>(kPendingKey)) {
    auto within = [](const std::string& day, const char* op, const std::string& bound, bool below) {
      const bool strict = op[1] == '\0';
      return below ? (strict ? day < bound : day <= bound) : (strict ? day > bound : day >= bound);
    };
    for (auto it = pending->days.lower_bound({account, ""}); it != pending->days.end() && it->first.first == account; ++it)
      if (within(it->first.second, lowOp, low, false) && within(it->first.second, highOp, high, true))
        add(sums, it->second);
  }
  return sums;
}

// Every movement's sums, by account and day in the order of INDX2, handed to `each`
// one day at a time with those of its pointed movements, so that a year of millions of
// movements is never held whole; the first movement whose INDX2 is not its account and
// day goes into `misfiled` when asked.
template <typename Each>
void movementDays(Database& db, std::optional<std::string>* misfiled, Each each) {
  Statement s = db.prepare("SELECT NUMCP, DTOPE, MTDEB, MTCRE, INDX2, UNIQ, RRAPB FROM MOUVE ORDER BY INDX2");
  Key current;
  AccountSums sums, pointed;
  bool any = false;
  while (s.step()) {
    Key key{s.text(0), s.text(1)};
    if (any && key != current) each(current, sums, pointed), sums = {}, pointed = {};
    current = std::move(key), any = true;
    const AccountSums moved{amount(s.text(2), "MOUVE.MTDEB"), amount(s.text(3), "MOUVE.MTCRE")};
    add(sums, moved);
    if (!s.text(6).empty()) add(pointed, moved);
    if (misfiled && !*misfiled && s.text(4) != current.first + "|" + current.second)
      *misfiled = "le mouvement " + s.text(5) + " est rangé sous « " + s.text(4) + " » au lieu de « " + current.first +
                  "|" + current.second + " »";
  }
  if (any) each(current, sums, pointed);
}

// The sums of every movement by account and period, each day's to `day` as well (with
// its pointed movements' sums).
template <typename Day>
std::map<Key, AccountSums> movementTotals(Database& db, std::optional<std::string>* misfiled, Day day) {
  std::map<Key, AccountSums> out;
  movementDays(db, misfiled, [&](const Key& key, const AccountSums& sums, const AccountSums& pointed) {
    add(out[{key.first, periodOf(key.second)}], sums);
    day(key, sums, pointed);
  });
  return out;
}

}  // namespace

void countMovement(Database& db, const std::string& account, const std::string& day, const AccountSums& amounts,
                   bool removed) {
  PendingTotals& pending = db.aFinir<PendingTotals>(kPendingKey);
  for (AccountSums* change : {&pending.months[{account, periodOf(day)}], &pending.days[{account, day}]}) {
    if (removed)
      subtract(*change, amounts);
    else
      add(*change, amounts);
  }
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
    for (const auto& [key, change] : pending->months)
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
    // A month the range cuts: its days in the range, a few rows however busy the account.
    const std::string low = cutLow ? first : period, high = cutHigh ? last : period + text::kAfterAll;
    add(sums, daysBetween(db, account, ">=", low, "<=", high));
  }
  return sums;
}

void countPointed(Database& db, const std::string& account, const std::string& day, const AccountSums& amounts) {
  if (db.profondeur() == 0) throw HostError("le pointage d'un mouvement attend une unité de travail en cours");
  addTo(db, kPointed, {account, day}, amounts);
}

AccountSums pointedSums(Database& db, const std::string& account, const Jour& to) {
  Statement s = db.prepare("SELECT MTDEB, MTCRE FROM POINTED_DAY_TOTALS WHERE NUMCP = ?1 AND DAY <= ?2");
  const std::string last = to ? jourIso(to) : "~";
  s.bind(1, std::string_view(account)).bind(2, std::string_view(last));
  AccountSums sums;
  while (s.step()) add(sums, {amount(s.text(0), "POINTED_DAY_TOTALS.MTDEB"), amount(s.text(1), "POINTED_DAY_TOTALS.MTCRE")});
  return sums;
}

void rebuildAccountTotals(Database& db) {
  Transaction unit(db);
  // The movements already hold what the unit in progress counted.
  if (auto* pending = db.enAttente<PendingTotals>(kPendingKey)) pending->months.clear(), pending->days.clear();
  db.exec("DELETE FROM ACCOUNT_TOTALS");
  // An earlier schema's upgrade fills the months before the days (or the pointed days)
  // have their table.
  const bool days = db.existe(kDays.table), pointedDays = db.existe(kPointed.table);
  if (days) db.exec("DELETE FROM ACCOUNT_DAY_TOTALS");
  if (pointedDays) db.exec("DELETE FROM POINTED_DAY_TOTALS");
  // A day met twice (a movement filed under another account or day) adds up.
  auto months = movementTotals(db, nullptr, [&](const Key& key, AccountSums sums, AccountSums pointed) {
    if (pointedDays && !isZero(pointed)) addTo(db, kPointed, key, pointed);
    if (days) addTo(db, kDays, key, sums);
  });
  for (const auto& [key, sums] : months) addTo(db, kMonths, key, sums);
  unit.commit();
}

std::optional<std::string> accountTotalsDifference(Database& db) {
  auto differs = [](const Key& key, const AccountSums& kept, const AccountSums& moved) {
    return "compte " + key.first + ", période « " + key.second + " » : totaux débit " + kept.debit.toString(2) +
           ", crédit " + kept.credit.toString(2) + " ; mouvements débit " + moved.debit.toString(2) + ", crédit " +
           moved.credit.toString(2);
  };
  // Each day of the movements against its row, then the rows against the days found:
  // a row left over holds a day without movements.
  std::optional<std::string> misfiled, day;
  long long days = 0, pointedDays = 0;
  auto months = movementTotals(db, &misfiled, [&](const Key& key, const AccountSums& moved, const AccountSums& pointed) {
    if (!isZero(pointed)) {
      ++pointedDays;
      AccountSums kept = stored(db, kPointed, key).value_or(AccountSums{});
      if (!day && (kept.debit != pointed.debit || kept.credit != pointed.credit))
        day = "pointés : " + differs(key, kept, pointed);
    }
    AccountSums kept = stored(db, kDays, key).value_or(AccountSums{});
    if (isZero(moved)) return;
    ++days;
    if (!day && (kept.debit != moved.debit || kept.credit != moved.credit)) day = differs(key, kept, moved);
  });
  if (misfiled) return misfiled;
  if (day) return day;
  for (const auto& [level, counted, what] : {std::tuple{&kDays, days, "jours de compte"},
                                             std::tuple{&kPointed, pointedDays, "jours de compte pointés"}}) {
    Statement rows = db.prepare(std::string("SELECT count(*) FROM ") + level->table);
    rows.step();
    if (rows.integer(0) != counted)
      return std::string("les totaux par jour comptent ") + std::to_string(rows.integer(0)) + " " + what +
             ", les mouvements " + std::to_string(counted);
  }
  std::map<Key, std::pair<AccountSums, AccountSums>> both;  // movements, totals
  for (const auto& [key, sums] : months) both[key].first = sums;
  Statement s = db.prepare("SELECT NUMCP, PERIOD, MTDEB, MTCRE FROM ACCOUNT_TOTALS");
  while (s.step())
    both[{s.text(0), s.text(1)}].second = {amount(s.text(2), "ACCOUNT_TOTALS.MTDEB"),
                                           amount(s.text(3), "ACCOUNT_TOTALS.MTCRE")};
  for (const auto& [key, sums] : both) {
    const auto& [moved, kept] = sums;
    if (moved.debit == kept.debit && moved.credit == kept.credit) continue;
    return differs(key, kept, moved);
  }
  return std::nullopt;
}

}  // namespace host
