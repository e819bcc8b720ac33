// The file of accounting entries a French company hands to the tax office: every
// movement of one exercise, one line each, in the 18 columns the law fixes.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "host/database.h"

namespace app {

struct FecRequest {
  // The exercise that ends in this year; the dossier's current one when absent.
  std::optional<int> year;
  char separator = '\t';  // '\t' or '|'
};

// SIRENFECYYYYMMDD.txt (the exercise's last day) when the dossier holds its SIREN,
// "" otherwise; SIRENFECYYYYMMDD_provisoire.txt while a piece of the exercise is not
// validated.
std::string fecFileName(host::Database& db, const FecRequest& request);

// Writes the file to `out`, ISO 8859-15 text, a header line then one line a
// movement, and returns the count of movements written. The ledger is read once, a
// piece at a time, and checked as the tax office would: every piece balances, every
// required field is filled, every entry date is inside the exercise, every account
// begins with three digits, no code, number or date holds the separator or a control
// character. The first fault is a HostError that names it; the pieces before it are
// already on `out`, its own is not, and the file is not to be kept (OutputFile). A
// stored name or label does not stop the file: the separator in it is written "/"
// (or ","), a control character a space, a letter the encoding lacks as fecSpelling()
// gives it, and each such change is told once on `notes` when the file is whole,
// with the account, journal or piece it belongs to.
//
// Each ledger account is written as CompteNum with its title; CompAuxNum and
// CompAuxLib stay empty, since the chart holds clients, suppliers and staff as
// accounts of their own rather than beneath a collective account. The pieces
// validated come first, in the order they were (PIECE.NVALI), with the day they were
// as ValidDate; then those not yet validated, by their ledger number, with the day
// the ledger took them, and the file is then told provisional on `notes`, with how
// many. EcritureNum numbers them 1, 2, 3... in that order.
int exporterFec(host::Database& db, const FecRequest& request, std::ostream& out, std::ostream& notes = std::cerr);

// How `text` (valid UTF-8) is written in the file, still in UTF-8: the characters
// ISO 8859-15 has as they are, typographic quotes and dashes plain, a letter with a
// diacritic the encoding lacks as its base letter ("Přístav" as "Prístav"), any other
// character as "?". `respelled`, when given, tells whether anything beyond the
// typographic marks changed.
std::string fecSpelling(std::string_view text, bool* respelled = nullptr);

}  // namespace app
