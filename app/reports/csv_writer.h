// Reports as a spreadsheet reads them in France: UTF-8 with its byte-order mark, ';'
// between fields, a decimal comma, a line a row. The file appears whole or not at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/output_file.h"
#include "host/decimal.h"

namespace reports {

class CsvWriter {
 public:
  // Throws HostError when the file cannot be made.
  explicit CsvWriter(const std::string& path);

  // One row. A field holding ';', '"' or a line end is quoted; one a spreadsheet would
  // take for a formula ("=", "+", "-", "@" before anything but a number) is written
  // behind an apostrophe, so that opening the file never runs what a label holds.
  void row(const std::vector<std::string>& fields);
  // Puts the file in place. Throws HostError when it could not be written whole.
  void commit();

 private:
  app::OutputFile file_;
};

// "-1234,50": an amount as a field, with the currency's decimals.
std::string csvAmount(const host::Decimal& amount, int decimals = 2);
// One field as written in a row (quoted or guarded as row() says).
std::string csvField(std::string_view field);

}  // namespace reports
