// How many characters a person may type into a text of the dossier. The columns keep
// any length on either engine, but a text far longer than any a person writes has no
// place on a form, in a list or in the ledger's exports, and the server refuses an
// indexed one (a piece number, a supplier's number) past a few thousand bytes: such a
// text is refused as it is typed, at its field, never cut nor left to the save.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

// Any typed text without a width of its own: a label (a line's may describe its goods
// at length), a tiers' name, a code. Even in letters of four bytes, one such text, or a
// column indexed with its sort key, stays within what the server indexes.
inline constexpr std::size_t kLongestTypedText = 255;
// A piece number typed by hand: room for a prefix, a year and month and a counter, and
// still legible where a list prints it narrowed to its column, never broken. The
// invoice a credit note corrects needs no width of its own: it must be a saved number.
inline constexpr std::size_t kLongestPieceNumber = 20;
// The number a supplier gave its invoice, typed or read from its electronic invoice.
inline constexpr std::size_t kLongestSupplierNumber = 100;

// The most characters a person may type into `column` of `table` (the table's own
// name, not an alias); kLongestTypedText for a column without a width of its own, or
// for a screen variable (an empty table).
inline std::size_t longestTyped(std::string_view table, std::string_view column) {
  if (table == "MIRVAE" && column == "NPIEC") return kLongestPieceNumber;
  if (table == "MIRVAE" && column == "SUPPLIER_INVOICE") return kLongestSupplierNumber;
  return kLongestTypedText;
}

}  // namespace host
