/*
 * Prints the journals. writeJournals takes the one journal asked for, or walks the journals that
 * hold pieces in NUMJL order through nextJournal. writeJournal lists each piece of the period with
 * its movements, closing every month and then the journal with a subtotal. Each row hands the
 * sheet the totals a page ending after it should carry. The journals' sums add up to the final
 * total.
 */
#include "app/reports/journals.h"

#include <optional>

#include "host/database.h"

namespace reports {

namespace {

// The journal after `journal` that holds pieces, or nothing: each step is one seek in
// the pieces' journal index, however many pieces each journal holds.
std::optional<std::string> nextJournal(host::Database& db, const std::string& journal) {
  // min() over the codes above the last one visited; the empty code starts before every journal,
  // and a NULL min means none is left. A journal with no piece at all is never reached.
  host::Statement s = db.prepare("SELECT min(NUMJL) FROM PIECE WHERE NUMJL > ?1");
  if (!s.bind(1, journal).step() || s.isNull(0)) return std::nullopt;
  return s.text(0);
}

std::string journalTitle(host::Database& db, const std::string& journal) {
  host::Statement s = db.prepare("SELECT LIBELLE FROM JONAL WHERE NUMJL = ?1");
  // A journal missing from JONAL, or with an empty label, is titled by its code alone.
  std::string title = s.bind(1, journal).step() ? s.text(0) : "";
  return "Journal " + journal + (title.empty() ? "" : " " + title);
}

Carried carried(const std::string& group, const Sums& sums) {
  return {group, {"", "", "", "", total(sums.debit), total(sums.credit)}};
}

// The default Carried leaves the carried group and totals empty.
void subtotal(Sheet& sheet, const std::string& label, const Sums& sums, const Carried& after = {}) {
  sheet.row(RowKind::subtotal, {"", "", "", label, total(sums.debit), total(sums.credit)}, after);
}

// The journal's pieces of the period in day order, each with its movements. A page
// ending inside a month carries the month's totals so far, between two months the
// journal's.
Sums writeJournal(host::Database& db, const Scope& scope, const std::string& journal, Sheet& sheet) {
  Sums ofJournal, ofMonth;
  std::string month;  // "2024-03" of the pieces being listed
  std::string title;  // the journal's, once it has a piece
  // month holds "YYYY-MM", so "2024-03" shows as "03/2024".
  auto shownMonth = [&] { return month.substr(5, 2) + "/" + month.substr(0, 4); };
  // Does nothing before the first piece; otherwise writes the month's subtotal, which carries the
  // journal's totals so far, then starts the next month from zero.
  auto endMonth = [&] {
    if (month.empty()) return;
    subtotal(sheet, "Total " + journal + " " + shownMonth(), ofMonth, carried(title, ofJournal));
    ofMonth = {};
  };
  host::Statement pieces = db.prepare(
      "SELECT NPIES, NPIEC, DTOPE FROM PIECE WHERE NUMJL = ?1 AND DTOPE >= ?2 AND DTOPE <= ?3 ORDER BY DTOPE, NPIES");
  pieces.bind(1, journal).bind(2, host::jourIso(scope.from)).bind(3, host::jourIso(scope.to));
  while (pieces.step()) {
    const std::string npies = pieces.text(0), npiec = pieces.text(1), day = pieces.text(2);
    // The title is read and the heading written only once a piece of the period shows up, so a
    // journal with none writes nothing and returns zero sums.
    if (month.empty()) {
      title = journalTitle(db, journal);
      sheet.row(RowKind::heading, {title}, {title, {}});
    }
    // DTOPE is stored as an ISO day, so its first seven characters are the month; a change of
    // month closes the one before.
    if (day.substr(0, 7) != month) {
      endMonth();
      month = day.substr(0, 7);
    }
    // A piece's movements come in line order, each shown with the piece's day and number.
    host::Statement lines = db.prepare("SELECT NUMCP, LIBEC, MTDEB, MTCRE FROM MOUVE WHERE NPIES = ?1 ORDER BY NLIGS");
    lines.bind(1, npies);
    while (lines.step()) {
      const Sums line{storedAmount(lines.text(2), "MOUVE.MTDEB"), storedAmount(lines.text(3), "MOUVE.MTCRE")};
      // Each line goes into both sums: the month's for the month subtotal and the line's carried
      // totals, the journal's for the journal subtotal.
      ofMonth += line;
      ofJournal += line;
      sheet.row(RowKind::line,
                {shownDay(day), npiec, lines.text(0), lines.text(1), cell(line.debit), cell(line.credit)},
                carried(title + ", " + shownMonth(), ofMonth));
    }
  }
  // The last month is closed after the loop; the journal's total is written only when at least one
  // piece was listed.
  endMonth();
  if (!month.empty()) subtotal(sheet, "Total journal " + journal, ofJournal);
  return ofJournal;
}

void writeJournals(host::Database& db, const Scope& scope, Sheet& sheet) {
  Sums all;
  // A journal asked for has already been checked by checkOptions through requireJournal before any
  // report is written.
  if (!scope.journal.empty()) {
    all = writeJournal(db, scope, scope.journal, sheet);
  } else {
    for (std::optional<std::string> j = nextJournal(db, ""); j; j = nextJournal(db, *j))
      all += writeJournal(db, scope, *j, sheet);
  }
  // The grand total is always handed to the sheet, even when no journal listed a piece.
  subtotal(sheet, "Total général", all);
}

}  // namespace

const Report& journals() {
  using model::Format;
  auto amount = [](const char* title, const char* name) { return column(title, name, 66, Format::amount); };
  static const Report report{"journaux",
                             "Journaux",
                             {column("Date", "DTOPE", 50, Format::date),
                              column("Pièce", "NPIEC", 50, Format::code),
                              column("Compte", "NUMCP", 55, Format::code),
                              column("Libellé", "LIBEC", 236), amount("Débit", "MTDEB"),
                              amount("Crédit", "MTCRE")},
                             writeJournals,
                             true};
  return report;
}

}  // namespace reports
