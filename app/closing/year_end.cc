#include "app/closing/year_end.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <tuple>
#include <vector>

#include "host/account_totals.h"
#include "host/audit.h"
#include "host/clock.h"
#include "host/counter.h"
#include "host/currency.h"
#include "host/database.h"
#include "host/error.h"
#include "host/text.h"
#include "posting/settlement.h"
#include "services/piece_numbers.h"

namespace app::closing {

namespace {

using host::Decimal;
using host::Jour;
using namespace std::chrono;

constexpr int kPieceNumberWidth = 11;
constexpr int kLineNumberWidth = 4;
constexpr int kLetteringWidth = 9;
constexpr long long kNamedAtMost = 3;  // the faults of one kind a refusal names; it counts them all
constexpr const char* kOpeningJournal = "AN";

std::string firstText(host::Database& db, const std::string& sql, const std::vector<std::string>& values = {}) {
  host::Statement s = db.prepare(sql);
  for (std::size_t i = 0; i < values.size(); ++i) s.bind(static_cast<int>(i) + 1, std::string_view(values[i]));
  return s.step() ? s.text(0) : std::string();
}

Jour storedDay(const std::string& iso) {
  std::optional<Jour> day = host::lireJour(iso);
  return day ? *day : Jour();
}

Decimal amount(const std::string& text, const char* what) {
  return host::Valeur::depuisTexte(host::Genre::Monnaie, text, what).decimal();
}

bool inResult(const std::string& account) { return !account.empty() && (account[0] == '6' || account[0] == '7'); }

// The rows of `s` (a name in two columns, then a day) as one cause of refusal: the one
// row named with `one` (…"%"… replaced by its name), or how many with `many` and the
// first kNamedAtMost of them.
std::string faultsOf(host::Statement& s, const std::string& one, const std::string& many) {
  long long count = 0;
  std::string names;
  while (s.step()) {
    if (++count > kNamedAtMost) continue;
    names += (names.empty() ? "" : ", ") + s.text(0) + " " + s.text(1) + " du " + host::jourTexte(storedDay(s.text(2)));
  }
  if (count == 0) return "";
  if (count == 1) {
    std::string text = one;
    host::text::replaceAll(text, "%", names);
    return text;
  }
  return std::to_string(count) + " " + many + ", dont " + names + (count > kNamedAtMost ? "…" : "");
}

// A due date of the exercise still open at its end, carried over.
struct DueDate {
  long long nusys = 0, uniq = 0;
  long long settledBy = 0;  // the movement after the end that settled it; 0 while open
  std::string account, journal, day, terms, settlementJournal, type, method, label, group;
  Decimal rest;  // due at the end, keeping currency, signed: positive on the debit side
};

// A movement of the opening piece.
struct Line {
  std::string account, label, origin;
  Decimal balance;  // debit less credit
  const DueDate* due = nullptr;
};

// The due dates open at the exercise's end: those open now, and those a movement dated
// after the end settled, which were still due then for what it paid. The payment of
// a new year entered before the closing is thus carried as it would be entered after.
std::vector<DueDate> openDueDates(host::Database& db, const std::string& since, const std::string& to) {
  std::vector<DueDate> due;
  auto read = [&](const std::string& from, bool settled) {
    host::Statement s = db.prepare(
        "SELECT E.NUSYS, E.UNIQ, M.NUMCP, CASE WHEN M.JLNOR <> '' THEN M.JLNOR ELSE M.NUMJL END, E.DTECH, "
        "E.MTRES, E.CTYPR, E.NJLTR, E.CTYEC, E.BPECH, M.MTDEB, M.MTCRE, M.LIBEC, E.UNIQR, E.MTPAY, E.RELET " +
        from + " AND M.DTOPE >= ?1 AND M.DTOPE <= ?2");
    s.bind(1, std::string_view(since)).bind(2, std::string_view(to));
    while (s.step()) {
      Decimal rest = settled ? amount(s.text(14), "ECHEA.MTPAY") : amount(s.text(5), "ECHEA.MTRES");
      if (rest.isZero() || inResult(s.text(2))) continue;
      Decimal debit = amount(s.text(10), "MOUVE.MTDEB"), credit = amount(s.text(11), "MOUVE.MTCRE");
      bool debitSide = debit.sign() > 0 || credit.sign() < 0;
      due.push_back({s.integer(0), s.integer(1), s.integer(13), s.text(2), s.text(3), s.text(4), s.text(6), s.text(7),
                     s.text(8), s.text(9), s.text(12), s.text(15), debitSide ? rest : -rest});
    }
  };
  read("FROM ECHEA E JOIN MOUVE M ON M.UNIQ = E.UNIQ WHERE E.UNIQR = 0", false);
  // From the pieces dated after the end, each table through its index in that order
  // (SQLite would rather read every due date): the next year's first months only.
  read("FROM PIECE P CROSS JOIN MOUVE R CROSS JOIN ECHEA E CROSS JOIN MOUVE M WHERE P.DTOPE > ?2 "
       "AND R.NPIES = P.NPIES AND E.UNIQR = R.UNIQ AND M.UNIQ = E.UNIQ",
       true);
  std::sort(due.begin(), due.end(), [](const DueDate& a, const DueDate& b) {
    return std::tie(a.account, a.day, a.nusys) < std::tie(b.account, b.day, b.nusys);
  });
  return due;
}

// The lettering group an invoice's carried due date joins, in small letters: the group
// of its earlier settlements, or a new one.
std::string letteringGroup(host::Database& db, long long invoice) {
  host::Statement s = db.prepare("SELECT RELET FROM ECHEA WHERE UNIQ = ? AND RELET <> '' LIMIT 1");
  s.bind(1, invoice);
  std::string group = s.step() ? s.text(0)
                               : posting::letteringCode(std::stoll(host::nextIdentifier(db, "LETTRAGE", kLetteringWidth)) - 1);
  return host::text::lower(group);
}

void writeMovement(host::Database& db, const std::string& npies, int order, const std::string& journal,
                   const std::string& day, const std::string& currency, const Line& line) {
  const long long uniq = host::nextNumber(db, "MOUVE", host::UsedNumbers{.table = "MOUVE", .column = "UNIQ"});
  const std::string number = std::to_string(order);
  const std::string nligs = npies + std::string(kLineNumberWidth - number.size(), '0') + number;
  const Decimal debit = line.balance.sign() > 0 ? line.balance : Decimal();
  const Decimal credit = line.balance.sign() < 0 ? -line.balance : Decimal();
  const std::string debitText = debit.toString(0), creditText = credit.toString(0), indx2 = line.account + "|" + day;
  host::Statement m = db.prepare(
      "INSERT INTO MOUVE (UNIQ, NPIES, NLIGS, NUMCP, NUMJL, JLNOR, DTOPE, LIBEC, MONNAIE_IDENT, MTDEBS, MTCRES, "
      "MTDEB, MTCRE, INDX2) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?10, ?11, ?12)");
  m.bind(1, uniq).bind(2, std::string_view(npies)).bind(3, std::string_view(nligs));
  m.bind(4, std::string_view(line.account)).bind(5, std::string_view(journal)).bind(6, std::string_view(line.origin));
  m.bind(7, std::string_view(day)).bind(8, std::string_view(line.label)).bind(9, std::string_view(currency));
  m.bind(10, std::string_view(debitText)).bind(11, std::string_view(creditText)).bind(12, std::string_view(indx2));
  m.step();
  host::countMovement(db, line.account, day, {debit, credit}, false);
  if (!line.due) return;

  // The new due date asks what the old one still asked; the old one is closed by the
  // movement that carries it, both in the invoice's lettering group. A due date that a
  // movement after the end settled hands that settlement to the new one, in its group:
  // once lettered for good, the carrying movement is lettered with it.
  const DueDate& due = *line.due;
  const bool settled = due.settledBy != 0;
  const std::string group = settled ? due.group : letteringGroup(db, due.uniq), rest = due.rest.abs().toString(0);
  const std::string left = settled ? "0" : rest;
  const long long nusys = host::nextNumber(db, "ECHEA", host::UsedNumbers{.table = "ECHEA", .column = "NUSYS"});
  host::Statement e = db.prepare(
      "INSERT INTO ECHEA (NUSYS, UNIQ, NPIES, INDX1, UNIQR, DTECH, CTYPR, NJLTR, CTYEC, BPECH, MTECH, MTECHS, MTPAY, "
      "MTPAYS, MTRES, MTRESS, RELET) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?11, ?12, ?12, ?13, ?13, ?14)");
  const std::string indx1 = std::to_string(uniq), paid = settled ? rest : "0";
  e.bind(1, nusys).bind(2, uniq).bind(3, std::string_view(npies)).bind(4, std::string_view(indx1));
  e.bind(5, due.settledBy).bind(6, std::string_view(due.day)).bind(7, std::string_view(due.terms));
  e.bind(8, std::string_view(due.settlementJournal)).bind(9, std::string_view(due.type));
  e.bind(10, std::string_view(due.method)).bind(11, std::string_view(rest)).bind(12, std::string_view(paid));
  e.bind(13, std::string_view(left)).bind(14, std::string_view(group));
  e.step();
  if (settled) {
    host::Statement old = db.prepare("UPDATE ECHEA SET UNIQR = ?1 WHERE NUSYS = ?2");
    old.bind(1, uniq).bind(2, due.nusys);
    old.step();
    if (group.empty() || group != host::text::upper(group)) return;
    host::Statement lettered =
        db.prepare("UPDATE MOUVE SET RELET = ?1, DTLET = (SELECT DTLET FROM MOUVE WHERE UNIQ = ?2) WHERE UNIQ = ?3");
    lettered.bind(1, std::string_view(group)).bind(2, due.uniq).bind(3, uniq);
    lettered.step();
    return;
  }
  host::Statement old = db.prepare(
      "UPDATE ECHEA SET UNIQR = ?1, MTPAY = MTRES, MTPAYS = MTRESS, MTRES = '0', MTRESS = '0', RELET = ?2 "
      "WHERE NUSYS = ?3");
  old.bind(1, uniq).bind(2, std::string_view(group)).bind(3, due.nusys);
  old.step();
}

void execute(host::Database& db, const std::string& sql, const std::vector<std::string>& values) {
  host::Statement s = db.prepare(sql);
  for (std::size_t i = 0; i < values.size(); ++i) s.bind(static_cast<int>(i) + 1, std::string_view(values[i]));
  s.step();
}

}  // namespace

ClosedExercise closeExercise(host::Database& db, const std::string& user) {
  host::Transaction unit(db);
  ClosedExercise closed;
  std::string state, currency;
  Jour closing;
  {
    host::Statement p = db.prepare("SELECT PDDEX, PDFEX, PDTCL, PXCLO, MONNAIE_IDENT FROM PARAM WHERE PNUME = 1");
    if (!p.step()) throw host::HostError("le dossier n'a pas de paramètres (PARAM) : aucun exercice à clôturer");
    closed.start = storedDay(p.text(0));
    closed.end = storedDay(p.text(1));
    closing = storedDay(p.text(2));
    state = p.text(3);
    currency = p.text(4);
  }
  if (!closed.start || !closed.end || sys_days(*closed.end) < sys_days(*closed.start))
    throw host::HostError("les dates de l'exercice du dossier sont incohérentes : début <" +
                          host::jourTexte(closed.start) + ">, fin <" + host::jourTexte(closed.end) + ">");
  const std::string from = host::jourIso(closed.start), to = host::jourIso(closed.end);
  const std::string period = "du " + host::jourTexte(closed.start) + " au " + host::jourTexte(closed.end);

  std::vector<std::string> causes;
  auto cause = [&](const std::string& text) {
    if (!text.empty()) causes.push_back(text);
  };
  if (state == "O" || state == "C" || !firstText(db, "SELECT 1 FROM EXERCISE WHERE PDDEX = ?", {from}).empty())
    cause("il est déjà clôturé");
  // Its last day may still receive pieces until it is over.
  else if (sys_days(host::clock::today()) <= sys_days(*closed.end))
    cause("il n'est pas terminé : son dernier jour est le " + host::jourTexte(closed.end));
  {
    host::Statement s = db.prepare(
        "SELECT TYPE, NPIEC, DTOPE FROM MIRVAE WHERE NPIES = '' AND DTOPE BETWEEN ?1 AND ?2 ORDER BY DTOPE, IDENT");
    s.bind(1, std::string_view(from)).bind(2, std::string_view(to));
    cause(faultsOf(s, "l'opération % n'est pas comptabilisée", "opérations de l'exercice ne sont pas comptabilisées"));
  }
  {
    host::Statement s = db.prepare(
        "SELECT 'n° ' || NPIEC, '(journal ' || NUMJL || ')', DTOPE FROM PIECE WHERE NVALI = 0 AND DTOPE BETWEEN ?1 AND ?2 "
        "ORDER BY DTOPE, NPIES");
    s.bind(1, std::string_view(from)).bind(2, std::string_view(to));
    cause(faultsOf(s, "la pièce % n'est pas validée", "pièces de l'exercice ne sont pas validées"));
  }
  // A number held for an operation not saved yet would, once the counters roll over,
  // be taken for one of the new exercise. One whose process is gone (killed, stopped
  // mid-entry) is nobody's entry: it is cancelled into the register first.
  std::vector<std::string> holding;
  {
    host::Statement s = db.prepare("SELECT DISTINCT NUMJL FROM NUMPI_HELD WHERE CLE = 'N'");
    while (s.step()) holding.push_back(s.text(0));
  }
  for (const std::string& j : holding) services::cancelAbandonedNumbers(db, j, "N");
  std::string held = firstText(db, "SELECT NUMJL || ' n° ' || NUMERO FROM NUMPI_HELD WHERE CLE = 'N' LIMIT 1");
  if (!held.empty()) cause("le numéro de pièce du journal " + held + " est réservé par une saisie en cours");
  std::string journal = firstText(db, "SELECT NUMJL FROM JONAL WHERE TYPJL = 'R' ORDER BY NUMJL LIMIT 1");
  const bool newJournal = journal.empty();
  if (newJournal) {
    journal = kOpeningJournal;
    if (!firstText(db, "SELECT 1 FROM JONAL WHERE NUMJL = ?", {journal}).empty())
      cause("le journal " + journal + " existe sans être un journal d'à-nouveaux (nature R) : donnez-lui cette nature");
  }

  // The balances at the end of the exercise: since the start of the books, or of the
  // exercise when the one before was closed here and its opening piece carries the past.
  const Jour since = firstText(db, "SELECT 1 FROM EXERCISE WHERE PDFEX < ?", {from}).empty() ? Jour() : closed.start;
  std::vector<std::string> accounts;
  {
    host::Statement s = db.prepare("SELECT DISTINCT NUMCP FROM ACCOUNT_TOTALS WHERE PERIOD >= ?1 AND PERIOD <= ?2 "
                                   "ORDER BY NUMCP");
    const std::string low = host::jourIso(since).substr(0, 7), high = to.substr(0, 7);
    s.bind(1, std::string_view(low)).bind(2, std::string_view(high));
    while (s.step()) accounts.push_back(s.text(0));
  }
  std::map<std::string, Decimal> balances;  // outside classes 6 and 7, debit less credit
  for (const std::string& account : accounts) {
    host::AccountSums sums = host::accountSums(db, account, since, closed.end);
    if (inResult(account)) closed.result += sums.credit - sums.debit;
    else balances[account] = sums.debit - sums.credit;
  }
  std::string resultAccount;
  if (!closed.result.isZero()) {
    const bool profit = closed.result.sign() > 0;
    const std::string prefix = profit ? "120" : "129";
    resultAccount = firstText(db, "SELECT NUMCP FROM COMPT WHERE NUMCP >= ? AND NUMCP < ? ORDER BY NUMCP LIMIT 1",
                              {prefix, prefix + host::text::kAfterAll});
    if (resultAccount.empty())
      cause(std::string("le plan comptable n'a pas de compte ") +
            (profit ? "120000 (résultat de l'exercice : bénéfice)" : "129000 (résultat de l'exercice : perte)"));
  }
  if (!causes.empty()) {
    std::string text = "l'exercice " + period + " ne peut être clôturé : ";
    for (std::size_t i = 0; i < causes.size(); ++i) text += (i ? " ; " : "") + causes[i];
    throw host::HostError(text);
  }

  // The opening piece: each account's balance, a tiers account's due dates one by one.
  const std::vector<DueDate> due = openDueDates(db, host::jourIso(since), to);
  std::map<std::string, std::vector<const DueDate*>> dueOf;
  for (const DueDate& d : due) dueOf[d.account].push_back(&d);
  for (const auto& [account, list] : dueOf) balances.try_emplace(account);
  closed.nextStart = year_month_day{sys_days(*closed.end) + days(1)};
  closed.nextEnd = year_month_day{sys_days(*closed.nextStart + years(1)) - days(1)};
  const std::string day = host::jourIso(closed.nextStart), dayText = host::jourTexte(closed.nextStart);
  std::vector<Line> lines;
  Decimal total;
  for (const auto& [account, balance] : balances) {
    Decimal rest = balance;
    for (const DueDate* d : dueOf[account]) {
      lines.push_back({account, "Report " + d->label, d->journal, d->rest, d});
      rest -= d->rest;
    }
    if (!rest.isZero()) lines.push_back({account, "À-nouveau au " + dayText, journal, rest});
    total += balance;
  }
  if (!closed.result.isZero()) {
    lines.push_back({resultAccount, "Résultat de l'exercice " + period, journal, -closed.result});
    total -= closed.result;
  }
  if (!total.isZero())
    throw host::HostError("l'exercice " + period + " ne peut être clôturé : ses mouvements ne s'équilibrent pas (écart " +
                          host::frenchAmountText(total, 2) + ") ; mirvae verifier le montre");

  if (newJournal)
    execute(db, "INSERT INTO JONAL (NUMJL, LIBELLE, TYPJL, MONNAIE_IDENT) VALUES (?, 'À-nouveaux', 'R', ?)",
            {journal, currency});
  if (!lines.empty()) {
    closed.openingPiece = host::nextNumberText(
        db, "PIECE", kPieceNumberWidth, host::UsedNumbers{.table = "PIECE", .column = "NPIES", .width = kPieceNumberWidth});
    const std::string label = "À-nouveaux au " + dayText;
    execute(db,
            "INSERT INTO PIECE (NPIES, NPIEC, NIPIE, NUMJL, DTOPE, DTPIE, INPIE, LIBPI, CORIG, MONNAIE_IDENT, COURS, "
            "DTCRE) VALUES (?1, ?2, ?3, ?4, ?5, ?5, ?6, ?6, '*COMPTA*', ?7, 1, ?8)",
            {closed.openingPiece, journal + day.substr(0, 4), std::to_string(std::stoll(closed.openingPiece)), journal,
             day, label, currency, host::jourIso(host::clock::today())});
    for (const Line& line : lines) {
      writeMovement(db, closed.openingPiece, ++closed.movements, journal, day, currency, line);
      if (line.due) ++closed.dueDates;
    }
  }

  const std::string result = closed.result.toString(0), nextEnd = host::jourIso(closed.nextEnd);
  execute(db, "INSERT INTO EXERCISE (PDDEX, PDFEX, RESULT, CLOSED_AT, USERNAME, OPENING_NPIES) VALUES (?, ?, ?, ?, ?, ?)",
          {from, to, result, host::clock::utcNow(), user, closed.openingPiece});
  // Entry stays open as far as it was into the new exercise, and at least to its end.
  const bool moveClosing = !closing || sys_days(*closing) <= sys_days(*closed.end);
  execute(db, "UPDATE PARAM SET PDDEX = ?, PDFEX = ?, PDTCL = ?, PXCLO = 'N' WHERE PNUME = 1",
          {day, nextEnd, moveClosing ? nextEnd : host::jourIso(closing)});
  execute(db, "DELETE FROM NUMPI WHERE CLE = 'N'", {});
  execute(db, "UPDATE NUMPI SET CLE = 'N' WHERE CLE = 'N+1'", {});
  execute(db, "UPDATE NUMPI_HELD SET CLE = 'N' WHERE CLE = 'N+1'", {});
  host::audit::record(db, {host::audit::kExerciseClosed, "", from, "", "",
                           host::audit::json({{"PDDEX", from}, {"PDFEX", to}, {"RESULT", result},
                                              {"OPENING_NPIES", closed.openingPiece}, {"NEXT_PDDEX", day},
                                              {"NEXT_PDFEX", nextEnd}})},
                      user);
  unit.commit();
  return closed;
}

std::string describe(const ClosedExercise& closed) {
  std::string text = "Exercice du " + host::jourTexte(closed.start) + " au " + host::jourTexte(closed.end) +
                     " clôturé : " +
                     (closed.result.isZero() ? std::string("résultat nul")
                                             : (closed.result.sign() < 0 ? "perte de " : "bénéfice de ") +
                                                   host::frenchAmountText(closed.result.abs(), 2)) +
                     "\n";
  if (!closed.openingPiece.empty())
    text += "À-nouveaux : pièce " + closed.openingPiece + ", " + std::to_string(closed.movements) + " mouvements dont " +
            std::to_string(closed.dueDates) + " échéances reportées\n";
  return text + "Exercice ouvert : du " + host::jourTexte(closed.nextStart) + " au " + host::jourTexte(closed.nextEnd);
}

}  // namespace app::closing
