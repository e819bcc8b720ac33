/*
 * Turns a report request into a CSV or PDF file. writeReport opens the dossier in a session,
 * resolveScope settles the exercise and period from the options, and checkOptions refuses an
 * option the report does not read. The report's write function then fills a Sheet: CsvSheet sends
 * rows to a CsvWriter, PdfSheet to the current printer, laid out as layoutOf describes. Shared
 * helpers read stored days and amounts, list the accounts that moved and split an account's
 * figures into opening and period. The writing runs as one session action, and a CSV file is put
 * in place only after it succeeds.
 */
#include "app/reports/report.h"

#include <optional>

#include "app/reports/aged_balance.h"
#include "app/reports/csv_writer.h"
#include "app/reports/general_ledger.h"
#include "app/reports/journals.h"
#include "app/reports/trial_balance.h"
#include "app/script.h"
#include "dossier/dossier.h"
#include "host/account_totals.h"
#include "host/currency.h"
#include "host/database.h"
#include "host/error.h"
#include "host/session.h"
#include "model/impression.h"

namespace reports {

namespace {

// Ends the sum before the period on the day before it starts: 01/03/2024 gives 29/02/2024.
host::Jour dayBefore(const host::Jour& day) {
  return std::chrono::year_month_day(std::chrono::sys_days(*day) - std::chrono::days(1));
}

// A stored day that does not read gives an empty Jour, which the callers test as false.
host::Jour storedDay(const std::string& iso) {
  std::optional<host::Jour> day = host::lireJour(iso);
  return day ? *day : host::Jour();
}

// An empty option means not asked for and gives an empty Jour; anything else must read as a day,
// or the error names the option and the text typed.
host::Jour typedDay(const std::string& text, const char* what) {
  if (text.empty()) return {};
  std::optional<host::Jour> day = host::lireJour(text);
  if (!day || !*day) throw host::HostError(std::string(what) + " : « " + text + " » n'est pas une date (JJ/MM/AAAA)");
  return *day;
}

// "01/01/2024 au 31/12/2024"
std::string span(const host::Jour& from, const host::Jour& to) { return host::jourTexte(from) + " au " + host::jourTexte(to); }

struct Exercise {
  host::Jour start, end;
  // The exercise is named by the year of its end, so one ending 30/06/2024 is "2024".
  std::string name() const { return std::to_string(static_cast<int>(end->year())); }
  std::string text() const { return span(start, end); }
  // An empty day is held by no exercise.
  bool holds(const host::Jour& day) const { return day && *day >= *start && *day <= *end; }
};

// The exercises closed, then the current one.
std::vector<Exercise> exercises(host::Database& db) {
  std::vector<Exercise> all;
  // Closed exercises come from EXERCISE in start order, then the current one from PARAM. One
  // lacking either bound, or starting on a day already listed, is left out.
  for (const char* sql : {"SELECT PDDEX, PDFEX FROM EXERCISE ORDER BY PDDEX", "SELECT PDDEX, PDFEX FROM PARAM WHERE PNUME = 1"}) {
    host::Statement s = db.prepare(sql);
    while (s.step()) {
      Exercise e{storedDay(s.text(0)), storedDay(s.text(1))};
      bool known = false;
      for (const Exercise& other : all) known = known || other.start == e.start;
      if (e.start && e.end && !known) all.push_back(e);
    }
  }
  return all;
}

std::string held(const std::vector<Exercise>& all) {
  if (all.empty()) return "le dossier n'a aucun exercice";
  std::string text = "le dossier tient ";
  // Names are joined by commas with " et " before the last: "le dossier tient 2023 (…) et 2024
  // (…)".
  for (std::size_t i = 0; i < all.size(); ++i)
    text += (i == 0 ? "" : i + 1 == all.size() ? " et " : ", ") + all[i].name() + " (" + all[i].text() + ")";
  return text;
}

// An empty cell stays empty; a shown amount is read back as a Decimal and written with the
// currency's decimals and a comma.
std::string amountCsv(const std::string& cell, int decimals) {
  if (cell.empty()) return cell;
  return csvAmount(storedAmount(cell, "montant"), decimals);
}

// Rows into a CSV file: the column titles, then each row, amounts with a decimal comma.
class CsvSheet : public Sheet {
 public:
  CsvSheet(CsvWriter& file, const Report& report, int decimals)
      : file_(file), columns_(report.columns), decimals_(decimals) {
    std::vector<std::string> titles;
    for (const model::Zone& z : columns_) titles.push_back(z.title);
    file_.row(titles);
  }
  // Cells past the last column are dropped and missing ones left empty, so every row has as many
  // fields as there are titles; the row's kind makes no difference to a CSV row.
  void row(RowKind, const std::vector<std::string>& cells) override {
    std::vector<std::string> fields(columns_.size());
    for (std::size_t c = 0; c < cells.size() && c < fields.size(); ++c)
      fields[c] = columns_[c].format == model::Format::amount ? amountCsv(cells[c], decimals_) : cells[c];
    file_.row(fields);
  }

 private:
  CsvWriter& file_;
  const std::vector<model::Zone>& columns_;
  int decimals_;
};

// Rows into the printer, as blocks its layout lays out, amounts with the decimals of
// `currency`, the dossier's keeping currency. Headings and totals wait for the first
// line: a report with none prints that it has none rather than totals of nothing.
class PdfSheet : public Sheet {
 public:
  PdfSheet(model::Imprimante& printer, const Report& report, std::string currency)
      : printer_(printer), columns_(report.columns), currency_(std::move(currency)) {}
  // Without a carried part, the block's carried group and totals stay empty.
  void row(RowKind kind, const std::vector<std::string>& cells) override { row(kind, cells, Carried{}); }
  void row(RowKind kind, const std::vector<std::string>& cells, const Carried& after) override {
    model::Block block{kind == RowKind::heading    ? model::kHeadingBlock
                       : kind == RowKind::subtotal ? model::kSubtotalBlock
                                                   : "ligne",
                       "",
                       {}};
    for (std::size_t c = 0; c < cells.size() && c < columns_.size(); ++c)
      block.values.emplace_back(columns_[c].name, cells[c]);
    // Every block names the currency and the carried group, even an empty one, besides its
    // columns' values.
    block.values.emplace_back(kCurrency, currency_);
    block.values.emplace_back(kGroup, after.group);
    // Carried totals are named after their column with the REPORT_ prefix, as layoutOf lists them.
    for (std::size_t c = 0; c < after.totals.size() && c < columns_.size(); ++c)
      block.values.emplace_back(carriedName(columns_[c]), after.totals[c]);
    // The first line writes the held blocks ahead of itself, in the order they came; every later
    // row is written at once.
    if (kind != RowKind::line && !anyLine_) return waiting_.push_back(std::move(block));
    anyLine_ = true;
    for (model::Block& before : waiting_) printer_.ecrire("", std::move(before));
    waiting_.clear();
    printer_.ecrire("", std::move(block));
  }
  // These names are shared with layoutOf, which tells the layout where to find the currency and
  // the group.
  static constexpr const char* kCurrency = "VMONNAIE";
  static constexpr const char* kGroup = "VGROUPE";
  static std::string carriedName(const model::Zone& column) { return "REPORT_" + column.name; }

 private:
  model::Imprimante& printer_;
  const std::vector<model::Zone>& columns_;
  std::string currency_;
  bool anyLine_ = false;
  std::vector<model::Block> waiting_;
};

// The dossier's keeping currency, in which the ledger's amounts are.
std::string keepingCurrency(host::Database& db) {
  host::Statement s = db.prepare("SELECT MONNAIE_IDENT FROM PARAM WHERE PNUME = 1");
  std::string currency = s.step() ? s.text(0) : "";
  // A dossier with no keeping currency set falls back to host::Devises::kReference.
  return currency.empty() ? std::string(host::Devises::kReference) : currency;
}

model::Layout layoutOf(const Report& report) {
  model::Layout l;
  l.title = report.title;
  // These heading fields are filled by name in writeReport's heading.
  l.heading = {column("Exercice", "VEXERCICE", 1), column("Période", "VPERIODE", 1), column("Situation", "VSITUATION", 1),
               column("Comptes", "VCOMPTE", 1),    column("Journal", "VJOURNAL", 1),  column("État", "VETAT", 1)};
  l.columns = report.columns;
  l.currency = PdfSheet::kCurrency;
  l.empty = "Aucun mouvement";
  // Only a grouped report gets a group field and carried names; a column that is no amount gets an
  // empty name, keeping each name at its column's position.
  if (report.grouped) {
    l.group = PdfSheet::kGroup;
    for (const model::Zone& z : report.columns)
      l.carried.push_back(z.format == model::Format::amount ? PdfSheet::carriedName(z) : "");
  }
  return l;
}

// "Provisoire" and why, when the period of a report of the books holds pieces not yet
// validated, as the FEC names its file: their figures may still change.
std::string provisional(host::Database& db, const Report& report, const Scope& scope) {
  // The aged balance is never marked provisional.
  if (std::string(report.name) == "balance-agee") return "";
  host::Statement open = db.prepare(
      "SELECT count(*) FROM PIECE WHERE NVALI = 0 AND DTOPE BETWEEN ?1 AND ?2 AND (?3 = '' OR NUMJL = ?3)");
  // An empty journal option counts the pieces of every journal; NVALI = 0 is a piece not
  // validated.
  open.bind(1, host::jourIso(scope.from)).bind(2, host::jourIso(scope.to)).bind(3, scope.journal);
  const long long count = open.step() ? open.integer(0) : 0;
  if (count == 0) return "";
  // For example 3 pieces give "Provisoire : 3 pièces de la période ne sont pas validées".
  return "Provisoire : " + std::to_string(count) + (count == 1 ? " pièce de la période n'est pas validée"
                                                                : " pièces de la période ne sont pas validées");
}

// An option the report would not read is refused rather than ignored, in words that
// fit the command line's options and the page's fields alike (both say "du", "au").
void checkOptions(host::Database& db, const Report& report, const ReportOptions& options, const Scope& scope) {
  const std::string name = report.name;
  // The aged balance is a state on one day: a start would be printed and not read.
  if (!options.from.empty() && name == "balance-agee")
    throw host::HostError("la date de début (du) ne vaut pas pour l'état « balance-agee », qui montre ce qui reste dû "
                          "au jour de la date de fin (au) : laissez-la vide");
  // A journal is read only by "journaux" and must be one the dossier holds.
  if (!scope.journal.empty()) {
    if (name != "journaux") throw host::HostError("le choix d'un journal (journal) ne vaut que pour l'état « journaux »");
    requireJournal(db, scope.journal);
  }
  // The journals show whole pieces, so a choice of accounts is refused for them.
  if (!scope.account.empty() && name == "journaux")
    throw host::HostError(
        "le choix d'un compte (compte) ne vaut pas pour l'état « journaux », qui montre chaque pièce entière");
}

}  // namespace

void requireJournal(host::Database& db, const std::string& journal) {
  // A journal is held when a piece uses it or JONAL lists it; one row found is enough.
  host::Statement s = db.prepare("SELECT 1 FROM PIECE WHERE NUMJL = ?1 UNION ALL SELECT 1 FROM JONAL WHERE NUMJL = ?1");
  if (!s.bind(1, journal).step()) throw host::HostError("le journal « " + journal + " » n'est pas dans le dossier");
}

// Passes when any exercise overlaps the period, even in part; both days must be set, as they are
// dereferenced.
void requireExerciseHolding(host::Database& db, const host::Jour& from, const host::Jour& to) {
  const std::vector<Exercise> all = exercises(db);
  for (const Exercise& e : all)
    if (*e.start <= *to && *from <= *e.end) return;
  throw host::HostError("aucun exercice du dossier ne tient la période du " + span(from, to) + " : " + held(all));
}

Scope resolveScope(host::Database& db, const ReportOptions& o) {
  const std::vector<Exercise> all = exercises(db);
  // Both typed days are read and put in order before any exercise is chosen.
  const host::Jour from = typedDay(o.from, "date de début"), to = typedDay(o.to, "date de fin");
  if (from && to && *from > *to)
    throw host::HostError("la période du " + o.from + " au " + o.to + " finit avant de commencer");
  const Exercise* chosen = nullptr;
  // An exercise option picks by name; otherwise the exercise holding the start, or the end when no
  // start was typed; otherwise the last listed, the current one when it is known.
  if (!o.exercise.empty()) {
    for (const Exercise& e : all)
      if (!chosen && e.name() == o.exercise) chosen = &e;
    if (!chosen) throw host::HostError("l'exercice " + o.exercise + " n'est pas dans le dossier : " + held(all));
  } else if (from || to) {
    for (const Exercise& e : all)
      if (!chosen && e.holds(from ? from : to)) chosen = &e;
    if (!chosen)
      throw host::HostError("aucun exercice du dossier ne tient le " + host::jourTexte(from ? from : to) + " : " +
                            held(all));
  } else if (!all.empty()) {
    chosen = &all.back();
  }
  // Reached only when the dossier has no exercise at all, so the message is held()'s "le dossier
  // n'a aucun exercice".
  if (!chosen) throw host::HostError(held(all));
  // Each typed day must fall in the chosen exercise, so a period never spans two: with exercise
  // 2024 running 01/01/2024 to 31/12/2024, a start of 15/12/2023 throws.
  for (const host::Jour& bound : {from, to})
    if (bound && !chosen->holds(bound))
      throw host::HostError("le " + host::jourTexte(bound) + " n'est pas dans l'exercice " + chosen->name() + " (" +
                            chosen->text() + ")");
  Scope scope;
  scope.start = chosen->start;
  scope.end = chosen->end;
  // A bound not typed takes the exercise's start or end.
  scope.from = from ? from : chosen->start;
  scope.to = to ? to : chosen->end;
  scope.account = o.account;
  scope.journal = o.journal;
  // Whether the end was typed decides, in agedAsOf, between that day and the earlier of the
  // exercise's end and today.
  scope.toTyped = static_cast<bool>(to);
  // The opening entries are the piece the closing of the exercise before made.
  host::Statement s = db.prepare(
      "SELECT p.NPIES, p.DTOPE FROM EXERCISE e JOIN PIECE p ON p.NPIES = e.OPENING_NPIES "
      "WHERE e.PDFEX < ?1 ORDER BY e.PDFEX DESC LIMIT 1");
  // The latest exercise ending before this one's start gives the opening piece; with none,
  // openingPiece stays empty and every reader skips the opening piece.
  if (s.bind(1, host::jourIso(scope.start)).step()) {
    scope.openingPiece = s.text(0);
    scope.openingDay = storedDay(s.text(1));
  }
  return scope;
}

model::Zone column(const char* title, const char* name, double width, model::Format format) {
  // Columns built here never carry a total of their own.
  return model::Zone{.title = title, .name = name, .format = format, .width = width, .total = false};
}

const Report& reportNamed(const std::string& name) {
  // The names are those the error lists.
  for (const Report* r : {&trialBalance(), &generalLedger(), &journals(), &agedBalance()})
    if (name == r->name) return *r;
  throw host::HostError("état « " + name + " » inconnu : balance, grand-livre, journaux ou balance-agee");
}

// cell leaves a zero blank, so a movement shows only its side, while total writes a zero as well.
std::string cell(const host::Decimal& amount) { return amount.isZero() ? std::string() : amount.toString(0); }
std::string total(const host::Decimal& amount) { return amount.toString(0); }

Sums& Sums::operator+=(const Sums& other) {
  debit += other.debit;
  credit += other.credit;
  return *this;
}

Sums& Sums::operator-=(const Sums& other) {
  debit -= other.debit;
  credit -= other.credit;
  return *this;
}

std::string shownDay(const std::string& iso) {
  std::optional<host::Jour> day = host::lireJour(iso);
  // A stored day that does not read is shown as it is stored.
  return day ? host::jourTexte(*day) : iso;
}

host::Decimal storedAmount(const std::string& text, const char* column) {
  // An empty stored amount is zero; one that does not parse throws naming its column.
  if (text.empty()) return host::Decimal();
  std::optional<host::Decimal> amount = host::Decimal::parse(text);
  if (!amount) throw host::HostError("« " + text + " » n'est pas un montant : " + column);
  return *amount;
}

void forEachAccount(host::Database& db, const Scope& scope,
                    const std::function<void(const std::string& account, const std::string& title)>& each) {
  // The monthly totals name every account that moved, a row an account and month.
  host::Statement s = db.prepare(
      "SELECT a.NUMCP, coalesce(max(c.LIBCP), '') FROM ACCOUNT_TOTALS a LEFT JOIN COMPT c ON c.NUMCP = a.NUMCP "
      "WHERE a.NUMCP >= ?1 AND a.NUMCP < ?2 AND a.PERIOD >= ?3 AND a.PERIOD <= ?4 GROUP BY a.NUMCP ORDER BY a.NUMCP");
  // The range runs from the account option to that option followed by kAfterAll; an empty option
  // starts at the lowest key.
  s.bind(1, scope.account).bind(2, scope.account + kAfterAll);
  // Months run from the exercise's start, not the period's, so an account that moved only before
  // the period still appears; "YYYY-MM" is cut from the ISO day.
  s.bind(3, host::jourIso(scope.start).substr(0, 7)).bind(4, host::jourIso(scope.to).substr(0, 7));
  while (s.step()) each(s.text(0), s.text(1));
}

AccountFigures accountFigures(host::Database& db, const Scope& scope, const std::string& account) {
  auto sums = [&](const host::Jour& from, const host::Jour& to) {
    host::AccountSums a = host::accountSums(db, account, from, to);
    return Sums{a.debit, a.credit};
  };
  AccountFigures f;
  // The opening is what moved from the exercise's start to the day before the period; a period
  // starting on the exercise's first day has none.
  if (*scope.from > *scope.start) f.opening = sums(scope.start, dayBefore(scope.from));
  f.period = sums(scope.from, scope.to);
  // When the opening piece falls inside the period, its movements on the account move from the
  // period to the opening: an opening debit of 100 within a period debit of 150 gives an opening
  // of 100 and a period of 50.
  if (!scope.openingPiece.empty() && scope.openingDay && *scope.openingDay >= *scope.from &&
      *scope.openingDay <= *scope.to) {
    Sums carried;
    host::Statement s = db.prepare("SELECT MTDEB, MTCRE FROM MOUVE WHERE NPIES = ?1 AND NUMCP = ?2");
    s.bind(1, scope.openingPiece).bind(2, account);
    while (s.step()) carried += {storedAmount(s.text(0), "MOUVE.MTDEB"), storedAmount(s.text(1), "MOUVE.MTCRE")};
    f.opening += carried;
    f.period -= carried;
  }
  return f;
}

void writeReport(const ReportRequest& r) {
  const Report& report = reportNamed(r.name);
  host::ReponsesPreparees nobody;
  host::Session session(dossier::ouvrirDossier(r.dossier), nobody, app::userName());
  host::Database& db = session.base();
  const Scope scope = resolveScope(db, r.options);
  // Options are checked against the resolved scope, so a date that does not read or lies outside
  // every exercise is reported first.
  checkOptions(db, report, r.options, scope);
  std::optional<CsvWriter> csv;
  model::DestinationGuard guard;
  model::Imprimante& printer = model::Imprimante::courante();
  const std::string module = std::string("MIRVAE-IMPR_") + report.name;
  // For a PDF the layout is registered under a module named after the report and the printer
  // pointed at the output before the action; a CSV file is only made inside it.
  if (!r.csv) {
    model::registerLayout(module, layoutOf(report));
    printer.versFichier(r.output);
  }
  // One unit: every figure is read from the same state of the books.
  bool written = session.action([&] {
    if (r.csv) {
      csv.emplace(r.output);
      // The CSV amounts take the decimals of the dossier's keeping currency.
      CsvSheet sheet(*csv, report, host::euro().decimales(keepingCurrency(db)));
      report.write(db, scope, sheet);
      return;
    }
    printer.commencer(module, "");
    // The aged balance is what was owed on one day: its heading names that day alone.
    const bool aged = std::string(report.name) == "balance-agee";
    // The aged balance names only the day it is drawn at; every other report names its exercise
    // and period instead.
    printer.entete({{"VEXERCICE", aged ? "" : span(scope.start, scope.end)},
                    {"VPERIODE", aged ? "" : span(scope.from, scope.to)},
                    {"VSITUATION", aged ? "au " + host::jourTexte(agedAsOf(scope)) : ""},
                    {"VCOMPTE", scope.account.empty() ? "" : scope.account + "…"},
                    {"VJOURNAL", scope.journal},
                    {"VETAT", provisional(db, report, scope)}});
    PdfSheet sheet(printer, report, keepingCurrency(db));
    report.write(db, scope, sheet);
    printer.terminer();
  });
  // A failed action throws the last error in the session's transcript, or a generic message when
  // there is none.
  std::vector<std::string> errors = session.transcript().textes("erreur");
  if (!written) throw host::HostError(errors.empty() ? "état en échec" : errors.back());
  // The CSV file is put in place only after the action succeeded; after a failure the throw above
  // comes first, so it is never committed.
  if (csv) csv->commit();
}

}  // namespace reports
