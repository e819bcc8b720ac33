// Layouts: how a print job's document looks on paper, kept apart from the job so
// that a layout can change without touching a job. A layout names the values it
// prints (model/impression.h: the job's variables, "TABLE.FIELD" for fields); the
// job only fills them. Layouts are registered by the print job's module name.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/impression.h"

namespace model {

enum class Format {
  text,    // as it is, wrapped on words (or anywhere in a word longer than the column)
  amount,  // "1 234,56", the currency's decimals, right-aligned
  rate,    // "19,6", right-aligned
  date,    // as it is, on one line
  code,    // a short text never broken (an account, a piece number): as it is, on one line
};

struct Zone {
  std::string title;  // the label or the column heading
  std::string name;   // the value printed
  Format format = Format::text;
  double width = 1;    // a column's share of the page width
  bool total = false;  // a list column summed at the end
  // A text a column is at least as wide as: by default a date for a date, eight digits
  // for a code.
  std::string least = {};
};

// A VAT breakdown under a form's lines: per rate, the sums of the lines' amounts.
struct VatBreakdown {
  std::string rate, base, vat;  // names of the line values
};

// Blocks of a list that are not rows of it: a heading inside the list prints its first
// column's value across the page; a subtotal prints its columns in bold. Neither counts
// in the list's totals.
inline constexpr const char* kHeadingBlock = "titre";
inline constexpr const char* kSubtotalBlock = "sous-total";

struct Layout {
  std::string title;
  // A form: the value that titles a record's pages instead when it has one (a credit
  // note among invoices).
  std::string recordTitle;
  // A form prints each record on pages of its own with its lines; a list prints one
  // row per record.
  bool form = false;
  std::vector<Zone> heading;         // labelled values under the title (a list: its criteria)
  std::vector<std::string> address;  // the account's name and address lines (none: no block)
  std::vector<Zone> columns;         // a form's lines, a list's rows
  std::optional<VatBreakdown> vat;
  std::vector<Zone> totals;          // a form's labelled amounts under its lines (a text left empty: none)
  std::string currency;              // name of the value holding the currency code
  // A list in groups (an account, a journal's month): the value naming the group a row
  // leaves the list in ("" between groups), printed "… (suite)" atop the next page when
  // a page ends inside it; and per column, the value holding the group's total so far
  // ("" none), printed at the foot of that page (« À reporter ») and under the group's
  // name (« Report »).
  std::string group;
  std::vector<std::string> carried;
  std::string empty;  // what a list that has no row prints instead ("" nothing)
};

// The company that prints, as the dossier holds it: lines it does not hold are empty
// and print nothing.
struct Company {
  std::string name;
  std::vector<std::string> address;
  std::string siren;
};

void registerLayout(const std::string& module, Layout layout);
// The layout of a print job's module; nullptr when none is registered.
const Layout* layoutFor(const std::string& module);

// A document laid out as its blocks come and written as an A4 PDF file at `path`.
// Each block is measured and paged when it is added, then set aside in a spool: a
// file beside `path` that has no name from the moment it is made, so that nothing of
// it is left behind whatever happens. Memory stays the same however long the
// document; finish() draws the pages from the spool, their count known ("Page n /
// N"; a list's pages also say the day they were printed, by the host clock, and repeat
// its title, criteria and column heads). `decimals` gives a currency code's decimals. Throws HostError when a file
// cannot be written; on a failure of finish() no file is left at `path`.
class PdfWriter {
 public:
  PdfWriter(const Layout& layout, Values heading, Company company,
            std::function<int(const std::string&)> decimals, std::string path);
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  void add(const Block& block);
  void finish();

 private:
  class Blocks;
  class Painter;
  const Layout& layout_;
  Values heading_;
  Company company_;
  std::function<int(const std::string&)> decimals_;
  std::string path_;
  std::string printedOn_;  // "Édité le 31/12/2024", the same on every page
  std::unique_ptr<Blocks> blocks_;  // set aside between the passes
  std::unique_ptr<Painter> measure_;  // the first pass, fed as blocks come
};

}  // namespace model
