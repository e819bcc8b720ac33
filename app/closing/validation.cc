/*
 * Makes the books definitive in two ways, each inside one host::Transaction that is committed only
 * once every check has passed. validate numbers the unvalidated pieces up to a day, then writes a
 * VALIDATION row and an audit record. closeMonth moves a journal's JONAL.CLOAM forward and audits
 * the old and new values. Both refuse a day or month not yet over and any step back before the
 * last run or closing. Both also refuse while operationsNotPosted finds an unposted operation from
 * PARAM.PDDEX onward, and closeMonth further needs every piece of the journal validated.
 * validationState only reads, and the said() overloads word each result for the command.
 */
#include "app/closing/validation.h"

#include <vector>

#include "host/audit.h"
#include "host/clock.h"
#include "host/database.h"
#include "host/error.h"
#include "host/value.h"

namespace app::closing {

using namespace std::chrono;

namespace {

// count(*) OVER () is computed before LIMIT, so the refusal names at most kNamed items but counts
// all of them. With 8 open items it names 5, says 8, and ends with "…".
constexpr int kNamed = 5;  // the open items a refusal names before it counts the rest

std::string shown(const std::string& iso) {
  auto day = host::lireJour(iso);
  return day && *day ? host::jourTexte(*day) : iso;
}

// An unknown type still gives readable text, as "opération " followed by its code.
std::string kindName(const std::string& type) {
  static const std::pair<const char*, const char*> kinds[] = {
      {"FC", "facture client"},      {"FF", "facture fournisseur"}, {"NDF", "note de frais"},
      {"BQ", "opération de banque"}, {"CA", "opération de caisse"}, {"OD", "opération diverse"}};
  for (const auto& [code, name] : kinds)
    if (type == code) return name;
  return "opération " + type;
}

// "la facture client VT12 du 03/05/2024 (00000042)", ... and how many in all, for the
// operations dated from `from` to `to` (of `journal`, or of any) that reached no piece
// of the ledger; "" when there is none.
std::string operationsNotPosted(host::Database& db, const std::string& from, const std::string& to,
                                const std::string& journal) {
  // The operations not validated, by the browsers' index of the posting state; those
  // among them that have a piece are posted.
  host::Statement s = db.prepare(
      "SELECT e.TYPE, e.NPIEC, e.DTOPE, e.IDENT, count(*) OVER () FROM MIRVAE e "
      "WHERE e.TYPE IN ('FC', 'FF', 'NDF', 'BQ', 'CA', 'OD') AND e.POSTED IN ('N', '') "
      "  AND e.DTOPE BETWEEN ?1 AND ?2 AND (?3 = '' OR e.NUMJL = ?3) "
      "  AND (e.NPIES = '' OR NOT EXISTS (SELECT 1 FROM PIECE p WHERE p.NPIES = e.NPIES)) "
      "ORDER BY e.DTOPE, e.IDENT LIMIT " + std::to_string(kNamed));
  // ?3 left empty matches every journal, which is how validate checks them all.
  s.bind(1, from).bind(2, to).bind(3, journal);
  std::string named;
  long long count = 0;
  while (s.step()) {
    named += (named.empty() ? "" : ", ") + kindName(s.text(0)) + " " + s.text(1) + " du " + shown(s.text(2)) + " (" +
             s.text(3) + ")";
    // Each row carries the same total, so keeping the last one read is enough.
    count = s.integer(4);
  }
  // No row leaves count at 0, which is the "" that tells the callers nothing is missing.
  if (count == 0) return "";
  return std::to_string(count) + (count == 1 ? " opération n'est pas comptabilisée : " : " opérations ne sont pas comptabilisées : ") +
         named + (count > kNamed ? "…" : "");
}

// The column name is pasted between double quotes into the SQL rather than bound, since a column
// cannot be a parameter. A missing PARAM row 1 throws.
std::string param(host::Database& db, const char* column) {
  host::Statement s = db.prepare(std::string("SELECT \"") + column + "\" FROM PARAM WHERE PNUME = 1");
  if (!s.step()) throw host::HostError("les paramètres du dossier manquent (PARAM)");
  return s.text(0);
}

}  // namespace

// A day that reads as the empty Jour is refused like unreadable text.
year_month_day typedDay(const std::string& text, const std::string& what) {
  auto day = host::lireJour(text);
  if (!day || !*day) throw host::HostError(what + " : « " + text + " » n'est pas une date (JJ/MM/AAAA)");
  return **day;
}

// Prefixing "01/" lets lireJour read a month as its first day: "03/2024" becomes 01/03/2024 and
// gives 2024/March. The slash test refuses a text without a slash whatever lireJour makes of it.
year_month typedMonth(const std::string& text, const std::string& what) {
  auto day = host::lireJour("01/" + text);
  if (text.find('/') == std::string::npos || !day || !*day)
    throw host::HostError(what + " : « " + text + " » n'est pas un mois (MM/AAAA)");
  return (*day)->year() / (*day)->month();
}

Validated validate(host::Database& db, const year_month_day& until, const std::string& user) {
  Validated done{.until = host::jourIso(until)};
  const std::string day = host::jourTexte(until);
  // What is not lived yet may still change: a piece dated tomorrow stays open.
  if (until > host::clock::today())
    throw host::HostError("validation refusée : le " + day + " n'est pas encore passé");
  host::Transaction unit(db);
  // The latest run gives both the next NUMBER and the lowest day allowed. Both days are stored
  // text compared as text. An until equal to the last run's is allowed and picks up pieces added
  // since.
  host::Statement last = db.prepare("SELECT NUMBER, UNTIL FROM VALIDATION ORDER BY NUMBER DESC LIMIT 1");
  long long number = 0;
  if (last.step()) {
    number = last.integer(0);
    if (done.until < last.text(1))
      throw host::HostError("validation refusée : le " + day + " est avant le " + shown(last.text(1)) +
                            ", jour de la dernière validation");
  }
  // The posting check covers every journal, from the exercise's start up to until.
  std::string notPosted = operationsNotPosted(db, param(db, "PDDEX"), done.until, "");
  if (!notPosted.empty()) throw host::HostError("validation refusée jusqu'au " + day + " : " + notPosted);

  // The numbering continues from the highest NVALI so far, or from 0 in a new dossier, leaving no
  // gap.
  host::Statement top = db.prepare("SELECT coalesce(max(NVALI), 0) FROM PIECE");
  top.step();
  const long long base = top.integer(0);
  // A piece is validated once it has its place in the order (NVALI), which the FEC
  // follows; they take it in the order a person reads the journals: by day, journal,
  // then piece number with VT2 before VT10.
  host::Statement mark = db.prepare(
      "UPDATE PIECE SET IMPUT = 'O', DTVAL = ?1, NVALI = n.NUM FROM ("
      "  SELECT NPIES, ?2 + row_number() OVER (ORDER BY DTOPE, NUMJL, rtrim(NPIEC, '0123456789'), "
      "    length(NPIEC), NPIEC, NPIES) AS NUM FROM PIECE WHERE NVALI = 0 AND DTOPE <= ?3) n "
      "WHERE PIECE.NPIES = n.NPIES");
  // DTVAL records today by the host clock, not until. Each number is base plus the piece's rank
  // among the NVALI = 0 pieces dated up to until.
  mark.bind(1, host::jourIso(host::clock::today())).bind(2, base).bind(3, done.until);
  mark.step();
  // The rows the update changed are taken as the pieces made definitive.
  done.pieces = db.changements();
  if (done.pieces == 0) {  // nothing written: the unit rolls back empty
    // anyDated lets said() tell "all already validated" apart from "none dated up to that day".
    host::Statement dated = db.prepare("SELECT 1 FROM PIECE WHERE DTOPE <= ? LIMIT 1");
    done.anyDated = dated.bind(1, done.until).step();
    return done;
  }

  // For example, with last NUMBER 6, base 40 and 3 pieces, this is run 7 and NVALI 41 to 43.
  done.number = number + 1;
  done.firstNvali = base + 1;
  done.lastNvali = base + done.pieces;
  host::Statement row = db.prepare(
      "INSERT INTO VALIDATION (NUMBER, UNTIL, DONE_AT, USERNAME, PIECES) VALUES (?1, ?2, ?3, ?4, ?5)");
  row.bind(1, done.number).bind(2, done.until).bind(3, host::clock::utcNow()).bind(4, user).bind(5, done.pieces);
  row.step();
  host::audit::record(db,
                      {host::audit::kValidation, "", std::to_string(done.number), "", "",
                       host::audit::json({{"UNTIL", done.until},
                                          {"PIECES", std::to_string(done.pieces)},
                                          {"NVALI_FIRST", std::to_string(done.firstNvali)},
                                          {"NVALI_LAST", std::to_string(done.lastNvali)}})},
                      user);
  db.forcer();
  unit.commit();
  return done;
}

// Nothing validated gives one of two sentences, chosen by anyDated.
std::string said(const Validated& done) {
  const std::string day = shown(done.until);
  if (done.pieces == 0)
    return "Aucune pièce à valider jusqu'au " + day +
           (done.anyDated ? " : toutes le sont déjà." : " : aucune pièce n'est datée d'ici là.");
  return std::to_string(done.pieces) + (done.pieces == 1 ? " pièce validée" : " pièces validées") + " jusqu'au " +
         day + " (n° " + std::to_string(done.firstNvali) + " à " + std::to_string(done.lastNvali) + ").";
}

// Reads only: lastUntil in shown form, or "" before any run, and the count of pieces still without
// NVALI up to until.
ValidationState validationState(host::Database& db, const year_month_day& until) {
  ValidationState state;
  host::Statement last = db.prepare("SELECT UNTIL FROM VALIDATION ORDER BY NUMBER DESC LIMIT 1");
  if (last.step()) state.lastUntil = shown(last.text(0));
  host::Statement open = db.prepare("SELECT count(*) FROM PIECE WHERE NVALI = 0 AND DTOPE <= ?");
  open.bind(1, host::jourIso(until));
  open.step();
  state.pending = open.integer(0);
  return state;
}

MonthClosed closeMonth(host::Database& db, const std::string& journal, const year_month& month,
                       const std::string& user) {
  // monthText is YYYYMM, as the substr calls show, so March 2024 gives "202403", shown as
  // "03/2024". end is the month's last day in stored form.
  const std::string monthText = host::yearMonth(year_month_day(month / 1));
  const std::string shownMonth = monthText.substr(4) + "/" + monthText.substr(0, 4);
  const std::string end = host::jourIso(year_month_day(month / last));
  host::Transaction unit(db);
  host::Statement j = db.prepare("SELECT CLOAM FROM JONAL WHERE NUMJL = ?");
  j.bind(1, journal);
  if (!j.step()) throw host::HostError("le journal « " + journal + " » n'existe pas");
  // before is the journal's current CLOAM. Left empty, it compares below any month, so a first
  // closing passes the check against going back.
  MonthClosed done{journal, j.text(0), monthText};
  const std::string refused = "clôture du journal " + journal + " au mois " + shownMonth + " refusée : ";
  // Its last day may still receive pieces until it is over, and a closing never goes back.
  if (year_month_day(month / last) >= host::clock::today())
    throw host::HostError(refused + "il n'est pas terminé : son dernier jour est le " +
                          host::jourTexte(year_month_day(month / last)));
  // YYYYMM texts compare as text in calendar order.
  if (monthText < done.before)
    throw host::HostError(refused + "il est déjà clos jusqu'au mois " + done.before.substr(4) + "/" +
                          done.before.substr(0, 4) + ", et une clôture ne revient pas en arrière");
  // Re-closing the month already closed returns before any write, and said() reports it as already
  // closed.
  if (monthText == done.before) return done;

  // The same named-then-counted shape as operationsNotPosted, for the journal's pieces up to the
  // month's end that have no NVALI.
  host::Statement open = db.prepare(
      "SELECT NPIEC, DTOPE, count(*) OVER () FROM PIECE WHERE NUMJL = ?1 AND DTOPE <= ?2 AND NVALI = 0 "
      "ORDER BY DTOPE, NPIEC LIMIT " + std::to_string(kNamed));
  open.bind(1, journal).bind(2, end);
  std::string named;
  long long count = 0;
  while (open.step()) {
    named += (named.empty() ? "" : ", ") + open.text(0) + " du " + shown(open.text(1));
    count = open.integer(2);
  }
  if (count > 0)
    throw host::HostError(refused + std::to_string(count) +
                          (count == 1 ? " pièce n'est pas validée : " : " pièces ne sont pas validées : ") + named +
                          (count > kNamed ? "…" : ""));
  // Here the posting check is limited to this journal, from the exercise's start to the month's
  // end.
  std::string notPosted = operationsNotPosted(db, param(db, "PDDEX"), end, journal);
  if (!notPosted.empty()) throw host::HostError(refused + notPosted);

  // The audit record written next keeps the CLOAM before and after this update.
  host::Statement set = db.prepare("UPDATE JONAL SET CLOAM = ? WHERE NUMJL = ?");
  set.bind(1, monthText).bind(2, journal);
  set.step();
  host::audit::record(db,
                      {host::audit::kJournalClosed, journal, monthText, "", host::audit::json({{"CLOAM", done.before}}),
                       host::audit::json({{"CLOAM", monthText}})},
                      user);
  db.forcer();
  unit.commit();
  return done;
}

// When before equals month, nothing was written, and the sentence says the journal was already
// closed.
std::string said(const MonthClosed& done) {
  const std::string month = done.month.substr(4) + "/" + done.month.substr(0, 4);
  if (done.before == done.month) return "Le journal " + done.journal + " est déjà clos jusqu'au mois " + month + ".";
  return "Journal " + done.journal + " clos jusqu'au mois " + month + " : il ne prend plus d'écriture datée d'ici là.";
}

}  // namespace app::closing
