/*
 * Turns report fields into the rows the header describes: csvField guards and quotes each field,
 * csvAmount gives amounts a decimal comma, and CsvWriter joins the fields with ';', ends each row
 * with CR LF and writes into an OutputFile that only commit() puts in place.
 */
#include "app/reports/csv_writer.h"

#include <algorithm>

#include "host/currency.h"

namespace reports {

namespace {

// "-1234,5", "12": what csvAmount writes, which a spreadsheet reads as a number.
bool number(std::string_view s) {
  // A leading minus is dropped before the test, so "-12,5" is checked as "12,5"; a lone "-"
  // becomes empty and is no number.
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (s.empty() || s.front() == ',' || s.back() == ',') return false;
  return std::count(s.begin(), s.end(), ',') <= 1 &&
         std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || c == ','; });
}

}  // namespace

std::string csvField(std::string_view field) {
  std::string out(field);
  // Only the first character decides: "-12,50" stays bare because number() accepts it, while "-A"
  // or "=1+1" gets an apostrophe in front.
  if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos && !number(field))
    out.insert(0, 1, '\'');
  if (out.find_first_of(";\"\r\n") == std::string::npos) return out;
  std::string quoted = "\"";
  for (char c : out) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string csvAmount(const host::Decimal& amount, int decimals) {
  std::string out = host::amountText(amount, decimals);
  std::replace(out.begin(), out.end(), '.', ',');
  return out;
}

// The mark is written before any row, so it opens the file.
CsvWriter::CsvWriter(const std::string& path) : file_(path) { file_.stream() << "\xEF\xBB\xBF"; }

void CsvWriter::row(const std::vector<std::string>& fields) {
  std::ostream& out = file_.stream();
  for (std::size_t i = 0; i < fields.size(); ++i) out << (i ? ";" : "") << csvField(fields[i]);
  out << "\r\n";
}

void CsvWriter::commit() { file_.commit(); }

}  // namespace reports
