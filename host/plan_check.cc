#include "host/plan_check.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <optional>

#include "host/text.h"

namespace host {

namespace {

std::atomic<PlanCheck*> active{nullptr};

using Prepared = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

Prepared compile(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    raw = nullptr;
  }
  return Prepared(raw, sqlite3_finalize);
}

bool tableIn(sqlite3* db, const char* schema, const std::string& name) {
  Prepared s = compile(db, std::string("SELECT 1 FROM ") + schema +
                               ".sqlite_schema WHERE type = 'table' AND name = ? COLLATE NOCASE");
  if (!s) return false;
  sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
  return sqlite3_step(s.get()) == SQLITE_ROW;
}

// The words of a statement that may name a table or an alias, in order, quotes
// taken off; string literals are left out.
std::vector<std::string> identifiers(const std::string& sql) {
  std::vector<std::string> words;
  for (std::size_t i = 0; i < sql.size();) {
    char c = sql[i];
    if (c == '"' || c == '\'' || c == '`' || c == '[') {
      char close = c == '[' ? ']' : c;
      std::string word;
      for (++i; i < sql.size(); ++i) {
        if (sql[i] == close) {
          if (i + 1 < sql.size() && sql[i + 1] == close && close != ']') {
            word += close;
            ++i;
            continue;
          }
          break;
        }
        word += sql[i];
      }
      ++i;
      if (c != '\'') words.push_back(word);
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      std::size_t start = i;
      while (i < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[i])) || sql[i] == '_')) ++i;
      words.push_back(sql.substr(start, i - start));
    } else {
      ++i;
    }
  }
  return words;
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The dossier table a plan's step names, by its name or by its alias in `sql` ("FROM
// MOUVE m", "FROM MOUVE AS m"); nothing for a work table, a subquery or a name the
// statement does not give to a dossier table.
std::optional<std::string> dossierTable(sqlite3* db, const std::string& sql, const std::string& name) {
  auto judge = [db](const std::string& table) -> std::optional<std::string> {
    if (tableIn(db, "temp", table) || !tableIn(db, "main", table)) return std::nullopt;
    return table;
  };
  if (tableIn(db, "temp", name) || tableIn(db, "main", name)) return judge(name);
  std::vector<std::string> words = identifiers(sql);
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (!sameName(words[i], name)) continue;
    std::size_t before = i - 1;
    if (sameName(words[before], "AS") && before > 0) --before;
    if (auto table = judge(words[before])) return table;
  }
  return std::nullopt;
}

bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Whether `sql` (upper case) gives column `column` (upper case) of table `name` (its
// alias, or no prefix) the empty text: `[name.]column = ''`, either part quoted.
bool setsEmpty(const std::string& sql, const std::string& name, const std::string& column) {
  for (std::size_t at = sql.find(column); at != std::string::npos; at = sql.find(column, at + 1)) {
    std::size_t after = at + column.size();
    if (after < sql.size() && sql[after] == '"') ++after;
    while (after < sql.size() && std::isspace(static_cast<unsigned char>(sql[after]))) ++after;
    if (after >= sql.size() || sql[after] != '=') continue;
    ++after;
    while (after < sql.size() && std::isspace(static_cast<unsigned char>(sql[after]))) ++after;
    if (sql.compare(after, 2, "''") != 0 || (after + 2 < sql.size() && sql[after + 2] == '\'')) continue;
    std::size_t before = at;
    if (before > 0 && sql[before - 1] == '"') --before;
    if (before > 0 && sql[before - 1] == '.') {
      std::size_t prefix = before - 1;
      if (prefix > 0 && sql[prefix - 1] == '"') --prefix;
      if (prefix < name.size() || sql.compare(prefix - name.size(), name.size(), name) != 0) continue;
      before = prefix - name.size();
      if (before > 0 && sql[before - 1] == '"') --before;
    }
    if (before == 0 || !(wordChar(sql[before - 1]) || sql[before - 1] == '.' || sql[before - 1] == '"')) return true;
  }
  return false;
}

// Whether a step searches an index for the empty text alone ("SEARCH m USING INDEX
// MOUVE_RELET (RELET=?)" for "m.RELET = ''"): every constraint of the step an equality
// that `sql` gives the empty text, on the step's table (`name`, its alias, or no
// prefix). The empty text is what a row holds until it is marked (lettered,
// reconciled): such a search reads every row not yet marked, most of a year's, where
// the statement's other conditions would have read a few.
bool searchesEmptyText(const std::string& sql, const std::string& name, const std::string& detail) {
  const std::size_t open = detail.rfind(" ("), close = detail.rfind(')');
  if (detail.rfind("SEARCH ", 0) != 0 || open == std::string::npos || close == std::string::npos || close < open)
    return false;
  const std::string terms = detail.substr(open + 2, close - open - 2);
  const std::string upperSql = text::upper(sql), upperName = text::upper(name);
  bool any = false;
  for (std::size_t at = 0; at <= terms.size();) {
    std::size_t end = terms.find(" AND ", at);
    if (end == std::string::npos) end = terms.size();
    const std::string term = terms.substr(at, end - at);
    if (term.size() < 3 || !term.ends_with("=?")) return false;
    const std::string column = term.substr(0, term.size() - 2);
    if (!std::all_of(column.begin(), column.end(), wordChar)) return false;
    if (!setsEmpty(upperSql, upperName, text::upper(column))) return false;
    any = true;
    at = end + 5;
  }
  return any;
}

}  // namespace

PlanCheck::PlanCheck(std::set<std::string> ignored) : ignored_(std::move(ignored)) {
  PlanCheck* none = nullptr;
  if (!active.compare_exchange_strong(none, this)) std::abort();  // one check at a time
}

PlanCheck::~PlanCheck() { active.store(nullptr); }

void PlanCheck::observe(sqlite3* db, const std::string& sql) {
  if (PlanCheck* check = active.load()) check->explain(db, sql);
}

void PlanCheck::explain(sqlite3* db, const std::string& sql) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!explained_.insert(sql).second) return;
  Prepared plan = compile(db, "EXPLAIN QUERY PLAN " + sql);
  if (!plan) return;  // a statement SQLite does not explain (one of several, a pragma)
  std::vector<std::string> steps;
  bool sorts = false;
  while (sqlite3_step(plan.get()) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(plan.get(), 3);
    steps.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    sorts = sorts || steps.back().find("TEMP B-TREE") != std::string::npos;
  }
  // The first rows of a table in the order a scan gives them ("ORDER BY rowid LIMIT
  // 1", the last row of the trail) are read at once: with no condition to pass rows
  // over, nothing to sort and nothing to gather, the scan stops at its limit.
  std::vector<std::string> words = identifiers(sql);
  auto has = [&words](const char* word) {
    return std::any_of(words.begin(), words.end(), [word](const std::string& w) { return sameName(w, word); });
  };
  bool readsOn = has("WHERE") || has("DISTINCT");
  for (const char* gathers : {"count", "sum", "total", "avg", "min", "max", "group_concat"})
    readsOn = readsOn || has(gathers);
  if (!sorts && !readsOn && has("LIMIT")) return;
  for (const std::string& detail : steps) {
    const bool scan = detail.rfind("SCAN ", 0) == 0;
    if (!scan && detail.rfind("SEARCH ", 0) != 0) continue;
    const std::size_t from = scan ? 5 : 7;
    std::string name = detail.substr(from, detail.find(' ', from) - from);
    if (!scan && !searchesEmptyText(sql, name, detail)) continue;
    std::optional<std::string> table = dossierTable(db, sql, name);
    if (!table) continue;
    bool small = false;
    for (const std::string& ignored : ignored_) small = small || sameName(ignored, *table);
    if (!small) scans_.insert({*table, sql, detail});
  }
}

std::vector<PlanCheck::Scan> PlanCheck::scans() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {scans_.begin(), scans_.end()};
}

void PlanCheck::ran(sqlite3_stmt* stmt) {
  const long long steps = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_VM_STEP, 1);
  PlanCheck* check = active.load();
  if (!check || steps == 0) return;
  std::lock_guard<std::mutex> lock(check->mutex_);
  long long& most = check->heaviest_[sqlite3_sql(stmt)];
  most = std::max(most, steps);
}

std::map<std::string, long long> PlanCheck::heaviestRuns() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heaviest_;
}

std::vector<std::string> PlanCheck::statements() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {explained_.begin(), explained_.end()};
}

}  // namespace host
