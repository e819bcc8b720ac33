// The accounting reports of an exercise (`mirvae etat`): the trial balance, the general
// ledger, the journals and the aged balance of clients and suppliers, each as a PDF
// list or a CSV file. A report is a title, its columns and a writer that reads the
// ledger in index order, an account or a piece at a time, and hands its rows on as
// they come: memory does not grow with the books.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/decimal.h"
#include "host/text.h"
#include "host/value.h"
#include "model/layout.h"

namespace host {
class Database;
}

namespace reports {

// What the user asked, as typed (dates JJ/MM/AAAA, "" when not given).
struct ReportOptions {
  std::string from, to, exercise, account, journal;
};

// What a report covers, resolved against the dossier.
struct Scope {
  host::Jour start, end;        // the exercise
  host::Jour from, to;          // the period, within it
  std::string openingPiece;     // NPIES of the exercise's opening entries, "" when none
  host::Jour openingDay;        // that piece's day
  std::string account;          // the accounts whose number begins so ("" all)
  std::string journal;          // one journal ("" all)
  bool toTyped = false;         // the period's end was asked for (not the exercise's)
};

// The exercise the options name (--exercice AAAA: the one that ends in AAAA; else the
// one holding --du, or --au, or the current one) and the period within it. HostError
// naming the exercises the dossier holds when none fits, or naming the bound that lies
// outside the exercise.
Scope resolveScope(host::Database& db, const ReportOptions& options);

// HostError when the dossier has no journal `journal` (no piece, no JONAL row).
void requireJournal(host::Database& db, const std::string& journal);
// HostError naming the exercises the dossier holds, closed or current, when none of
// them holds a day of the period from `from` to `to`.
void requireExerciseHolding(host::Database& db, const host::Jour& from, const host::Jour& to);

enum class RowKind { line, heading, subtotal };

// Where a report in groups stands after a row, should a page end there: the group the
// row leaves it in ("" between groups) and, per column, the group's totals so far as
// cells ("" none). A page that ends inside a group carries them over.
struct Carried {
  std::string group;
  std::vector<std::string> totals;
};

// Where a report's rows go. Each row has one cell per column of the report: an
// amount as exact decimal text ("-1234.5"), "" for a blank cell. A heading row has
// only its first cell.
class Sheet {
 public:
  virtual ~Sheet() = default;
  virtual void row(RowKind kind, const std::vector<std::string>& cells) = 0;
  // A row of a report in groups; only a page reads `after`.
  virtual void row(RowKind kind, const std::vector<std::string>& cells, const Carried& /*after*/) {
    row(kind, cells);
  }
};

struct Report {
  const char* name;   // as typed after `mirvae etat DOSSIER`
  const char* title;  // printed at the top of each page
  std::vector<model::Zone> columns;
  void (*write)(host::Database& db, const Scope& scope, Sheet& sheet);
  bool grouped = false;  // its rows say the group they leave it in, with its amount columns' totals
};

// A column of a report, `width` points of the page's 523 (never summed by the printer:
// the reports write their totals). An amount in the hundreds of thousands fills 69 in
// bold; a wider one reaches into the blank left of it.
model::Zone column(const char* title, const char* name, double width, model::Format format = model::Format::text);

// The four reports, by name; HostError naming them for another word.
const Report& reportNamed(const std::string& name);

struct ReportRequest {
  std::string dossier, name;
  ReportOptions options;
  bool csv = false;     // a CSV file rather than a PDF one
  std::string output;   // the file written
};

// Writes the report asked for at `r.output`, whole or not at all, every figure read
// in one unit so that the totals agree whoever posts meanwhile. HostError for a
// refusal (an exercise the dossier does not hold, a bound outside it, an option the
// report does not take); nothing is written then.
void writeReport(const ReportRequest& r);

// ---- shared by the reports

using host::text::kAfterAll;

// An amount's cell: "" when zero.
std::string cell(const host::Decimal& amount);
// "-1234.5" for any amount, zero included (a total).
std::string total(const host::Decimal& amount);

struct Sums {
  host::Decimal debit, credit;
  host::Decimal balance() const { return debit - credit; }
  bool empty() const { return debit.isZero() && credit.isZero(); }
  Sums& operator+=(const Sums& other);
  Sums& operator-=(const Sums& other);
};

// Calls `each` with the number and title of every account with movements in the
// exercise up to the period's end, in number order (the --compte prefix applied).
void forEachAccount(host::Database& db, const Scope& scope,
                    const std::function<void(const std::string& account, const std::string& title)>& each);

// An account's opening (what it holds before the period, or its opening entries when
// the period starts the exercise) and its movements in the period, apart from those.
struct AccountFigures {
  Sums opening, period;
};
AccountFigures accountFigures(host::Database& db, const Scope& scope, const std::string& account);

// A stored day as people read it, "31/12/2024" (as it is when it is none).
std::string shownDay(const std::string& iso);

// A stored amount, HostError naming table and column when it is none.
host::Decimal storedAmount(const std::string& text, const char* column);

}  // namespace reports
