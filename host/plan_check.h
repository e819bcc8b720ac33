// A watch on the plans SQLite chooses. While a PlanCheck lives, every statement the
// process prepares on a dossier (through a Database, and the print jobs' own requests)
// is explained (EXPLAIN QUERY PLAN) once per distinct text, and each full read of a
// dossier table it would make (a SCAN of the table or of a whole index of it, or a
// SEARCH of an index for nothing but the empty text, which every row holds until it is
// marked: the unlettered movements of a year) is kept, with the statement that makes
// it. The session's work tables (temporary) are not dossier tables and are never kept,
// nor is a scan that stops at its first rows (a LIMIT with no condition, no sort and
// no total).
//
// A request that scans costs time in proportion to the dossier: the check lets the
// tests and the benchmarks see such a request before the books grow. It costs
// nothing while no check lives.
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct sqlite3;

namespace host {

class PlanCheck {
 public:
  struct Scan {
    std::string table;  // as the dossier names it
    std::string sql;    // the statement, as it was prepared
    std::string detail; // SQLite's words for the step ("SCAN MOUVE USING INDEX ...")
    bool operator<(const Scan& other) const {
      return std::tie(sql, table, detail) < std::tie(other.sql, other.table, other.detail);
    }
  };

  // Watches until destroyed; a scan of one of `ignored` is not kept (tables of a
  // handful of rows by nature, read whole at no cost). One check at a time.
  explicit PlanCheck(std::set<std::string> ignored = {});
  ~PlanCheck();
  PlanCheck(const PlanCheck&) = delete;
  PlanCheck& operator=(const PlanCheck&) = delete;

  // The scans seen so far, each once, ordered by statement.
  std::vector<Scan> scans() const;
  // Every distinct statement explained so far.
  std::vector<std::string> statements() const;

  // Called for each statement compiled on `db`; does nothing while no check lives.
  static void observe(sqlite3* db, const std::string& sql);

 private:
  void explain(sqlite3* db, const std::string& sql);

  std::set<std::string> ignored_;
  mutable std::mutex mutex_;
  std::set<std::string> explained_;
  std::set<Scan> scans_;
};

}  // namespace host
