#include "app/exports.h"

#include <iomanip>
#include <optional>
#include <sstream>

#include "host/currency.h"
#include "host/decimal.h"
#include "host/error.h"
#include "host/text.h"
#include "host/value.h"

namespace app {

using host::Decimal;
using host::Statement;

namespace {

// The row a statement stands on, read as the exports need it. One column is the
// row's key (the first, unless told otherwise): a value that cannot be written out
// faithfully (an amount that is not one, a date that is not a day, a text that is
// not clean UTF-8) is reported by table, row and column, so that a person can find
// it and put it right.
class StoredRow {
 public:
  // `key` is the column that names the row.
  StoredRow(const char* table, Statement& s, int key = 0) : table_(table), s_(s), key_(key) {}

  std::string text(int column) const {
    std::string value = s_.text(column);
    if (auto why = host::text::damage(value)) malformed(column, *why);
    return value;
  }
  Decimal amount(int column) const {
    std::string value = text(column);
    if (value.empty()) return Decimal();
    auto parsed = Decimal::parse(value);
    if (!parsed) malformed(column, "« " + value + " » n'est pas un montant");
    return *parsed;
  }
  // A stored day, in its stored form (YYYY-MM-DD).
  std::string day(int column) const {
    std::string value = text(column);
    auto parsed = host::lireJour(value);
    if (!parsed || !*parsed || host::jourIso(*parsed) != value)
      malformed(column, "« " + value + " » n'est pas une date AAAA-MM-JJ");
    return value;
  }

 private:
  [[noreturn]] void malformed(int column, const std::string& why) const {
    std::string key = s_.text(key_);
    if (host::text::damage(key)) key = "?";
    throw host::HostError("valeur illisible dans le grand livre : table " + std::string(table_) + ", ligne " +
                          s_.columnName(key_) + " = " + key + ", colonne " + s_.columnName(column) + " : " + why);
  }

  const char* table_;
  Statement& s_;
  int key_;
};

// `text` cut to `keep` characters, then padded with blanks to `width` characters:
// a column of a listing counts what a person sees, not bytes.
std::string column(const std::string& text, std::size_t width, std::size_t keep) {
  std::string out = host::text::substring(text, 1, static_cast<long>(keep));
  std::size_t shown = host::text::length(out);
  if (shown < width) out.append(width - shown, ' ');
  return out;
}

std::string keepingCurrency(host::Database& db) {
  Statement s = db.prepare("SELECT PNUME, MONNAIE_IDENT FROM PARAM WHERE PNUME = 1");
  std::string currency = s.step() ? StoredRow("PARAM", s).text(1) : "";
  return currency.empty() ? "EUR" : currency;
}

// Decimals of the keeping currency, in which the ledger's amounts are.
int keepingDecimals(host::Database& db, const std::string& currency) {
  Statement s = db.prepare("SELECT DECIMALES FROM MONNAIE WHERE IDENT = ?");
  s.bind(1, currency);
  int decimals = s.step() ? static_cast<int>(s.integer(0)) : 2;
  return decimals;
}

struct Piece {
  std::string npies, npiec, numjl, dtope, label;
};

// The pieces in number order, one at a time.
class Pieces {
 public:
  explicit Pieces(host::Database& db)
      : s_(db.prepare("SELECT NPIES, NPIEC, NUMJL, DTOPE, LIBPI, INPIE FROM PIECE ORDER BY NPIES")) {}
  bool next(Piece& p) {
    if (!s_.step()) return false;
    StoredRow row("PIECE", s_);
    std::string label = row.text(4);
    p = {row.text(0), row.text(1), row.text(2), row.day(3), label.empty() ? row.text(5) : label};
    return true;
  }

 private:
  Statement s_;
};

// The rows of a table that name their piece in column 1 (NPIES), in piece order,
// stepped beside the pieces: the whole ledger is read in one pass over each table's
// piece index, whatever its size. A row whose piece is gone is passed over, as it
// is when the ledger is read piece by piece.
class PieceRows {
 public:
  PieceRows(host::Database& db, const char* sql) : s_(db.prepare(sql)) { next(); }
  // True when the current row belongs to piece `npies`.
  bool at(const std::string& npies) {
    while (more_ && npies_ < npies) next();
    return more_ && npies_ == npies;
  }
  void next() {
    more_ = s_.step();
    if (more_) npies_ = s_.text(1);
  }
  Statement& row() { return s_; }

 private:
  Statement s_;
  bool more_ = false;
  std::string npies_;  // of the current row
};

}  // namespace

void imprimerGrandLivre(host::Database& db, std::ostream& out) {
  std::string currency = keepingCurrency(db);
  const int decimals = keepingDecimals(db, currency);
  Pieces pieces(db);
  Piece p;
  if (!pieces.next(p)) {
    out << "Grand livre vide.\n";
    return;
  }
  // Each movement with its analytic rows, in the movement's order.
  PieceRows movements(db,
                      "SELECT m.UNIQ AS UNIQ, m.NPIES AS NPIES, m.NLIGS AS NLIGS, m.NUMCP AS NUMCP, m.LIBEC AS LIBEC, "
                      "m.MTDEB AS MTDEB, m.MTCRE AS MTCRE, v.CSECT AS CSECT, v.MTADE AS MTADE, v.MTACR AS MTACR "
                      "FROM MOUVE m LEFT JOIN VTSEC v ON v.MOUVE_UNIQ = m.UNIQ "
                      "ORDER BY m.NPIES, m.NLIGS, m.UNIQ, v.UNIQ");
  PieceRows dueDates(db,
                     "SELECT NUSYS, NPIES, DTECH, MTECH, UNIQR, MTPAY, MTRES, RELET, "
                     "coalesce((SELECT NPIES FROM MOUVE WHERE MOUVE.UNIQ = ECHEA.UNIQR), '') FROM ECHEA "
                     "ORDER BY NPIES, NUSYS");
  // An amount's column: blank for none.
  auto shown = [decimals](const Decimal& amount) {
    return amount.isZero() ? std::string() : host::amountText(amount, decimals);
  };
  // A piece is written once whole: a value it cannot read stops the listing before it.
  std::ostringstream listing;
  Decimal totalDebit, totalCredit;
  do {
    listing.str("");
    listing << "Pièce " << p.npies << "  journal " << p.numjl << "  n° " << p.npiec << "  du " << p.dtope << "  "
            << p.label << "\n";
    std::optional<long long> movement;  // the one whose line is written
    for (; movements.at(p.npies); movements.next()) {
      Statement& m = movements.row();
      if (movement != m.integer(0)) {
        movement = m.integer(0);
        StoredRow row("MOUVE", m);
        Decimal debit = row.amount(5), credit = row.amount(6);
        totalDebit += debit;
        totalCredit += credit;
        listing << "    " << column(row.text(2), 16, 16) << column(row.text(3), 10, 10)
                << column(row.text(4), 36, 34) << std::right << std::setw(14) << shown(debit) << std::setw(14)
                << shown(credit) << "\n";
      }
      // The movement's analytic rows, each on its side.
      if (m.isNull(7)) continue;
      StoredRow section("VTSEC", m, 7);
      listing << "    " << std::left << std::setw(26) << "" << column("section " + section.text(7), 36, 34)
              << std::right << std::setw(14) << shown(section.amount(8)) << std::setw(14) << shown(section.amount(9))
              << "\n";
    }
    // Each due date with its state: open, paid in part (the rest is the next due date
    // of the same movement) or settled, with the piece that paid it and its lettering.
    for (; dueDates.at(p.npies); dueDates.next()) {
      Statement& e = dueDates.row();
      StoredRow row("ECHEA", e);
      listing << "    échéance du " << row.day(2) << " : " << host::amountText(row.amount(3), decimals);
      if (e.integer(4) == 0)
        listing << ", ouverte";
      else if (row.amount(6).isZero())
        listing << ", réglée (" << host::amountText(row.amount(5), decimals) << ") par la pièce " << row.text(8)
                << ", lettrage " << row.text(7);
      else
        listing << ", payée en partie (" << host::amountText(row.amount(5), decimals) << ") par la pièce "
                << row.text(8) << ", reste " << host::amountText(row.amount(6), decimals);
      listing << "\n";
    }
    out << listing.view();
  } while (pieces.next(p));
  out << "Total des mouvements : débit " << host::amountText(totalDebit, decimals) << " " << currency << ", crédit "
      << host::amountText(totalCredit, decimals) << " " << currency << "\n";
}

namespace {

// A label as hledger reads the whole of it in a description: a ";" would start a
// comment there and a "|" part the payee from the note, so each becomes the full-width
// character that looks like it.
std::string hledgerDescription(std::string label) {
  host::text::replaceAll(label, ";", "\uFF1B");
  host::text::replaceAll(label, "|", "\uFF5C");
  return label;
}

// A piece number as hledger reads the whole of it in a transaction's code, which the
// first ")" ends: a hand-typed "EX-1) ;2" would leave the rest, the label with it, to
// a comment. The ")" becomes the full-width character that looks like it.
std::string hledgerCode(std::string number) {
  host::text::replaceAll(number, ")", "\uFF09");
  return number;
}

}  // namespace

void exporterHledger(host::Database& db, std::ostream& out) {
  std::string currency = keepingCurrency(db);
  const int decimals = keepingDecimals(db, currency);
  out << "; ledger of the dossier, amounts in " << currency << "\n\n";
  Pieces pieces(db);
  PieceRows movements(db, "SELECT UNIQ, NPIES, NUMCP, MTDEB, MTCRE FROM MOUVE ORDER BY NPIES, NLIGS, UNIQ");
  std::string transaction;  // written once whole
  for (Piece p; pieces.next(p);) {
    transaction =
        p.dtope + " (" + hledgerCode(p.npiec.empty() ? p.npies : p.npiec) + ") " + hledgerDescription(p.label) + "\n";
    transaction += "    ; piece: " + p.npies + ", journal: " + p.numjl + "\n";
    for (; movements.at(p.npies); movements.next()) {
      StoredRow row("MOUVE", movements.row());
      Decimal value = row.amount(3) - row.amount(4);
      transaction += "    " + row.text(2) + "    " + host::amountText(value, decimals) + " " + currency + "\n";
    }
    out << transaction << "\n";
  }
}

}  // namespace app
