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
// tests and the benchmarks see such a request before the books grow. A plan that
// seeks may still read rows it does not give (every row sharing a key before the one
// sought): the check also keeps the costliest run of each statement, in steps of
// SQLite's virtual machine, which grow with the rows read. It costs nothing while no
// check lives.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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
  // The most steps one run of each statement took since the check began, by statement.
  std::map<std::string, long long> heaviestRuns() const;

  // Called for each statement compiled on `db`; does nothing while no check lives.
  static void observe(sqlite3* db, const std::string& sql);
  // Called as a run of `stmt` ends (the statement is reset or finalized): takes the
  // steps it made since its last run, and keeps them while a check lives.
  static void ran(sqlite3_stmt* stmt);

 private:
  void explain(sqlite3* db, const std::string& sql);

  std::set<std::string> ignored_;
  mutable std::mutex mutex_;
  std::set<std::string> explained_;
  std::set<Scan> scans_;
  std::map<std::string, long long> heaviest_;
};

}  // namespace host
