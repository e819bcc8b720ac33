/*
 * Implements the accounting library's procedures and the modules that it runs to their end. The
 * Compta constructor binds each procedure name to a member with addBranch, then adds the ledger's
 * and the piece numbers' procedures. Every procedure first checks its parameter count with
 * exigerParametres, reads its inputs from the Evt parameters and writes its results back into
 * them. Compta's PARAM and MEM02 tables are shared state: lireParametres loads the dossier row,
 * and verif_dossier and options_dossier read it afterwards. The modules query the session's
 * database directly and talk to the user through the session's windows.
 */
#include "services/compta.h"

#include <chrono>

#include "host/account_totals.h"
#include "host/audit.h"
#include "host/clock.h"
#include "host/currency.h"
#include "host/database.h"
#include "host/error.h"
#include "host/session.h"
#include "host/text.h"
#include "services/common.h"
#include "services/ledger.h"
#include "services/messages.h"
#include "services/piece_numbers.h"
#include "users/users.h"

namespace services {

using namespace host;
using namespace std::chrono;

namespace {

// The option flags in the order "OPTIONS_DOSSIER" hands them out.
constexpr const char* kOptions[] = {"OPT_TVA",    "OPT_TVA1",   "OPT_QTE",    "OPT_QTE1", "OPT_QTE2",
                                    "OPT_ANA",    "OPT_ANA1",   "OPT_ANA2",   "OPT_ECHCLI", "OPT_ECHFOU",
                                    "OPT_ECHAUT", "OPT_ECH",    "OPT_DEVISE", "OPT_REGT"};
// The count follows the array, so options_dossier requires at least one out parameter per listed
// flag, 14 here, and adding a flag raises it.
constexpr int kOptionCount = sizeof kOptions / sizeof kOptions[0];

// A year-month "YYYYMM" with a real month.
bool isYearMonth(const std::string& text) {
  // The digit test comes first, so stoi never sees a sign or a letter. "202413" passes it but
  // fails on month 13, while "202412" is accepted.
  if (text.size() != 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  int month = std::stoi(text.substr(4, 2));
  return month >= 1 && month <= 12;
}

// Turns an empty date parameter into a HostError that names the date, so callers can dereference
// the Jour without a check.
Jour requiredDay(const Donnee& d, const char* what) {
  Jour day = d.jour();
  if (!day) throw HostError(std::string(what) + " non renseignée");
  return day;
}

std::string money(const Decimal& amount, int decimals) { return amount.toFixed(decimals); }

}  // namespace

// ---------------------------------------------------------------------------- procedures

Compta::Compta(Evt* e) : Automate(e) {
  nomBase("CP");
  nomLibelles("LIBE1", "LIBEL");
  addBranch("VERIF_DOSSIER", &Compta::verif_dossier);
  addBranch("CALCUL_DATE_NOUVEL_EX", &Compta::calcul_date_nouvel_ex);
  addBranch("TABLE_ANNEE_MOIS", &Compta::table_annee_mois);
  addBranch("OPTIONS_DOSSIER", &Compta::options_dossier);
  addBranch("LECTURE_HISTO_TXTVA", &Compta::lecture_histo_txtva);
  addBranch("INCREMENTE_NUMERO_PIECE", &Compta::incremente_numero_piece);
  addBranch("PREFIXE_NUMERO_PIECE", &Compta::prefixe_numero_piece);
  addBranch("LIBELLE_NATURE_COMPTE", &Compta::libelle_nature_compte);
  addBranch("CALCUL_CUMULS_COMPTE", &Compta::calcul_cumuls_compte);
  addBranch("MESS_ON", &Compta::mess_on);
  ajouterProceduresPieces(*this);
  addPieceNumberProcedures(*this);
}

// Reads the PARAM row whose PNUME is 1. A lit result of 0 means the row was read, and the PARAM
// fields then hold it for the caller.
bool Compta::lireParametres() { return PARAM.lit(3, PNUME, '=', Valeur::entier(1)) == 0; }

void Compta::verif_dossier(Evt* e) {
  exigerParametres(e, 1);
  Donnee& flag = e->parametre(0);
  // The flag is cleared first, so every early return reports 0.
  flag = 0;
  if (!lireParametres()) {
    session().montrer(libelle("0028"));
    return;
  }
  Jour start = PARAM.valeur("PDDEX").jour(), end = PARAM.valeur("PDFEX").jour(),
       closing = PARAM.valeur("PDTCL").jour();
  // A missing date, an end before the start or a closing before the start leaves the flag at 0
  // after the message. Equal dates pass.
  if (!start || !end || !closing || sys_days(*end) < sys_days(*start) || sys_days(*closing) < sys_days(*start)) {
    session().montrer("Les dates de l'exercice du dossier sont incohérentes :@début <" + jourTexte(start) +
                      ">, fin <" + jourTexte(end) + ">, clôture <" + jourTexte(closing) + "> !");
    return;
  }
  flag = 1;
}

void Compta::calcul_date_nouvel_ex(Evt* e) {
  exigerParametres(e, 2);
  Jour end = requiredDay(e->parametre(0), "date de fin d'exercice");
  // The arithmetic goes through sys_days, so the month and the year roll over: the last day of a
  // year gives the first day of the next.
  e->parametre(1) = Valeur::date(year_month_day{sys_days(*end) + days(1)});
}

void Compta::table_annee_mois(Evt* e) {
  exigerParametres(e, 3);
  Jour start = requiredDay(e->parametre(0), "date de début d'exercice");
  Jour closing = requiredDay(e->parametre(2), "date de clôture");
  MEM02.initRequete();
  // The table is reset and emptied before writing, so no month from an earlier call remains.
  MEM02.vide();
  year_month current = start->year() / start->month();
  year_month last = closing->year() / closing->month();
  // year_month comparison and months(1) carry over the year. A start in November and a closing in
  // February write four rows, 11, 12, 01 and 02. A closing month before the start month writes
  // none.
  for (; current <= last; current += months(1)) {
    // Each row is cleared before ANMOI is set, so no field of the previously written row carries
    // over.
    MEM02.raz();
    ANMOI = host::yearMonth(current / day(1));
    MEM02.ecrit();
  }
}

void Compta::options_dossier(Evt* e) {
  exigerParametres(e, kOptionCount);
  // Unlike verif_dossier, a missing PARAM row is an error here, since no flag could be given.
  if (!lireParametres()) throw HostError("paramètres du dossier introuvables : options inconnues");
  // Any non-empty option text counts as set. Only an empty value gives 0.
  for (int i = 0; i < kOptionCount; ++i) e->parametre(i) = PARAM.valeur(kOptions[i]).estVide() ? 0 : 1;
}

void Compta::lecture_histo_txtva(Evt* e) {
  exigerParametres(e, 3);
  std::string code = e->parametre(0).chaine();
  Jour day = e->parametre(1).jour();
  if (!day) day = clock::today();
  // Only rows starting on or before the day are kept, and the latest of them wins. With rates
  // starting in January and July, a day in March reads the January rate.
  Statement s = session().base().prepare(
      "SELECT TXTVA FROM HISTVA WHERE COTVA = ? AND DTDEB <= ? ORDER BY DTDEB DESC LIMIT 1");
  s.bind(1, std::string_view(code));
  s.bind(2, std::string_view(jourIso(day)));
  bool found = s.step();
  double rate = found ? s.real(0) : 0;
  e->parametre(2) = Valeur::reel(rate);
  // The method result tells a missing rate apart from a real rate of 0, which the out parameter
  // alone cannot do.
  erreurMethode(found ? 0 : 1, e);
}

void Compta::incremente_numero_piece(Evt* e) {
  exigerParametres(e, 4);
  std::string journal = e->parametre(0).chaine();
  std::string key = e->parametre(1).chaine();
  // Bad keys are refused before the database is touched, so a typo never creates a counter row.
  if (key != "N" && key != "N+1" && !isYearMonth(key))
    throw HostError("clé « " + key + " » du compteur de pièces du journal « " + journal + " » invalide");
  Database& db = session().base();
  if (colonne(db, "SELECT NUMJL FROM JONAL WHERE NUMJL = ?", {journal}).empty())
    throw HostError("journal « " + journal + " » inexistant");

  // Inside a user action the unit of work already holds the dossier. Outside one, a
  // unit of our own is taken without waiting: a counter that another process is
  // drawing from is reported at once, and the user tries again.
  bool own = db.profondeur() == 0;
  // When no unit of work is open and this one cannot be taken at once, error 2 is returned:
  // nothing is drawn and there is nothing to roll back.
  if (own && !db.essayer()) {
    e->parametre(3) = 2;
    return;
  }
  try {
    // Abandoned numbers are settled inside the same unit before the counter is read, so the value
    // read already reflects them.
    cancelAbandonedNumbers(db, journal, key);
    std::vector<std::string> last =
        colonne(db, "SELECT NUMERO FROM NUMPI WHERE NUMJL = ? AND CLE = ?", {journal, key});
    // A key with no counter row starts at 1. Otherwise the next number is the stored one plus one:
    // a stored "41" gives 42.
    long long next = (last.empty() ? 0 : std::stoll(last.front())) + 1;
    int error = 0;
    // A failed counter write does not undo the draw. The number is still handed out, with error 1,
    // and the own unit is still committed.
    try {
      Statement s = db.prepare(
          "INSERT INTO NUMPI (NUMJL, CLE, NUMERO) VALUES (?, ?, ?) "
          "ON CONFLICT (NUMJL, CLE) DO UPDATE SET NUMERO = excluded.NUMERO");
      s.bind(1, std::string_view(journal)).bind(2, std::string_view(key)).bind(3, next);
      s.step();
    } catch (const HostError&) {
      error = 1;
    }
    // The commit precedes writing the parameters. When it throws, the handler below rolls back,
    // and the caller's parameters stay untouched.
    if (own) db.commit();
    e->parametre(2) = next;
    e->parametre(3) = error;
  } catch (...) {
    // Only a unit this procedure opened is rolled back. An outer unit is left to its owner, who
    // gets the rethrown error.
    if (own) db.rollback();
    throw;
  }
}

void Compta::prefixe_numero_piece(Evt* e) {
  exigerParametres(e, 3);
  std::string prefix = e->parametre(0).chaine();
  std::string moano = e->parametre(1).chaine();
  // The check makes the substr positions below exist. With "VT[AA][MM]-" and "202403", the prefix
  // is "VT2403-".
  if (!isYearMonth(moano)) throw HostError("année et mois « " + moano + " » invalides (AAAAMM attendu)");
  host::text::replaceAll(prefix, "[AAAA]", moano.substr(0, 4));
  host::text::replaceAll(prefix, "[AA]", moano.substr(2, 2));
  host::text::replaceAll(prefix, "[MM]", moano.substr(4, 2));
  e->parametre(2) = prefix;
}

void Compta::libelle_nature_compte(Evt* e) {
  exigerParametres(e, 2);
  // Blanks are skipped and letters keep their order: "CF" gives C's label, " / ", then F's. A
  // repeated letter repeats its label.
  std::string letters = text::trim(e->parametre(0).chaine());
  std::string label;
  for (char letter : letters) {
    if (letter == ' ') continue;
    std::string one;
    try {
      one = libelle(std::string("NATURE_") + letter);
    } catch (const HostError&) {
      // The lookup's own HostError is replaced by one that names the letter.
      throw HostError(std::string("nature de compte « ") + letter + " » inconnue");
    }
    label += (label.empty() ? "" : " / ") + one;
  }
  e->parametre(1) = label;
}

void Compta::calcul_cumuls_compte(Evt* e) {
  exigerParametres(e, 6);
  std::string account = e->parametre(0).chaine();
  Jour from = e->parametre(2).jour(), to = e->parametre(3).jour();
  AccountSums sums = accountSums(session().base(), account, from, to);
  Decimal debit = sums.debit, credit = sums.credit;
  Devises& devises = euro();
  std::string keeping = devises.tenue();
  // The seventh parameter is optional. When it is absent or empty, the totals stay in the keeping
  // currency, unconverted.
  std::string wanted = e->nbParams() > 6 ? e->parametre(6).chaine() : keeping;
  if (!wanted.empty() && wanted != keeping) {
    // Each total is converted first and then rounded once, in the wanted currency's rules.
    debit = devises.arrondir(devises.convertir(debit, keeping, wanted, to), wanted);
    credit = devises.arrondir(devises.convertir(credit, keeping, wanted, to), wanted);
  }
  e->parametre(4) = debit;
  e->parametre(5) = credit;
}

void Compta::mess_on(Evt* e) {
  bool yes = questionOuiNon(*this, e);
  // The second parameter is written only when the caller passed it.
  if (e->nbParams() > 1) e->parametre(1) = yes ? 1 : 0;
}

// ---------------------------------------------------------------------------- modules

void Visuecri::faire(Evt* e) {
  exigerParametres(e, 1);
  std::string piece = e->parametre(0).chaine();
  Database& db = session().base();
  std::string text;
  {
    // The header is read in its own scope, so its statement is finished before the movements are
    // queried.
    Statement head = db.prepare("SELECT NUMJL, NPIEC, DTOPE, LIBPI, INPIE FROM PIECE WHERE NPIES = ?");
    head.bind(1, std::string_view(piece));
    if (head.step()) {
      // An empty LIBPI falls back to INPIE.
      std::string label = head.text(3).empty() ? head.text(4) : head.text(3);
      text = "Pièce <" + piece + "> - journal " + head.text(0) + " - n° " + head.text(1) + " du " +
             Valeur::depuisTexte(Genre::Date, head.text(2), "PIECE.DTOPE").chaine() + "@" + label;
    }
  }
  // An empty text means no PIECE row matched, since a found header always fills it.
  if (text.empty()) {
    session().montrer("La pièce <" + piece + "> est inexistante !");
    return;
  }

  Devises& devises = euro();
  // Every amount is shown with the keeping currency's decimals.
  int decimals = devises.decimales(devises.tenue());
  Decimal debit, credit;
  {
    // NLIGS orders the lines, and UNIQ keeps equal line numbers in a stable order.
    Statement lines = db.prepare("SELECT NUMCP, LIBEC, MTDEB, MTCRE FROM MOUVE WHERE NPIES = ? ORDER BY NLIGS, UNIQ");
    lines.bind(1, std::string_view(piece));
    while (lines.step()) {
      // Amounts are summed as exact decimals, so the totals show any gap between debit and credit
      // unrounded.
      Decimal d = Valeur::depuisTexte(Genre::Monnaie, lines.text(2), "MOUVE.MTDEB").decimal();
      Decimal c = Valeur::depuisTexte(Genre::Monnaie, lines.text(3), "MOUVE.MTCRE").decimal();
      debit += d;
      credit += c;
      text += "@" + lines.text(0) + " " + lines.text(1) + " : débit " + money(d, decimals) + ", crédit " +
              money(c, decimals);
    }
  }
  text += "@Total : débit " + money(debit, decimals) + ", crédit " + money(credit, decimals);
  session().montrer(text);
}

void Lance_reouverture_annu::faire(Evt* e) {
  // The module reads PARAM through its own table, not through Compta's.
  Table param(this, "", "PARAM", "");
  Champ pnume("PNUME", &param), pxclo("PXCLO", &param);
  if (param.lit(3, pnume, '=', Valeur::entier(1)) != 0) {
    session().montrer(libelle("0028"));
    return;
  }
  // What cannot be reopened is refused, as a change the user asked for and did not get,
  // in its own words: the step of the process that refused is nothing to the user.
  auto refuse = [this](const std::string& why) { session().signalerErreur("", why); };
  // PXCLO "O" is refused, "C" goes on, and any other value returns without a word.
  if (pxclo == "O") return refuse("L'exercice est clôturé définitivement : sa réouverture est impossible.");
  if (pxclo != "C") return;  // open already: nothing to reopen
  // Reopening undoes a closing: only who may close may do it.
  try {
    users::authorize(session().base(), session().utilisateur(), users::Act::Close);
  } catch (const HostError& e) {
    return refuse(std::string("réouverture de l'exercice refusée : ") + e.what());
  }
  // The ISO forms bound the query and go into the audit record; the text forms go into the user's
  // messages.
  const std::string start = jourIso(param.valeur("PDDEX").jour()), end = jourIso(param.valeur("PDFEX").jour());
  std::string period = jourTexte(param.valeur("PDDEX").jour()) + " au " + jourTexte(param.valeur("PDFEX").jour());
  // A validated piece is final: an exercise holding one stays closed.
  Database& db = session().base();
  std::vector<std::string> validated =
      colonne(db, "SELECT count(*) FROM PIECE WHERE IMPUT = 'O' AND DTOPE BETWEEN ? AND ?", {start, end});
  // count(*) always yields one row, so front() exists. Any count other than "0" refuses the
  // reopening.
  if (validated.front() != "0")
    return refuse("L'exercice du " + period + " compte " + validated.front() +
                  " pièce(s) validée(s) : sa réouverture est impossible.");
  // Declining returns before the unit opens, so nothing is changed.
  if (!session().demander("L'exercice du " + period + " est clôturé.@Confirmez-vous sa réouverture ?")) return;
  // The PARAM write and its audit record are committed together in one unit.
  Transaction unit(db);
  pxclo = "N";
  param.ecrit();
  audit::record(db, {audit::kExerciseReopened, "", start, "", "", audit::json({{"PDDEX", start}, {"PDFEX", end}})});
  db.forcer();  // the user is told it is done: it is on the disk
  unit.commit();
  session().montrer("L'exercice du " + period + " est rouvert.");
}

void Choix_modele_ecritures::faire(Evt* e) {
  exigerParametres(e, 4);
  std::string journal = e->parametre(3).chaine();
  // An empty journal lists every model; otherwise only the journal's models are listed.
  auto [codes, titles] =
      journal.empty()
          ? keysWithDetails(session().base(), "SELECT CODE, LIBELLE FROM MODTE ORDER BY CODE")
          : keysWithDetails(session().base(), "SELECT CODE, LIBELLE FROM MODTE WHERE NUMJL = ? ORDER BY CODE", {journal});
  std::optional<std::string> pick = fenetreDeChoix(
      session(), journal.empty() ? "Modèles d'écritures" : "Modèles d'écritures du journal " + journal, codes, titles);
  if (pick) e->parametre(1) = *pick;
  // A pick writes the code and 1. A cancel keeps the code and writes 0.
  e->parametre(0) = pick ? 1 : 0;
}

Choix_table::Choix_table(Evt* e, const char* window, const char* table, const char* code, const char* label)
    : Traitmnt(e), window_(window), table_(table), code_(code), label_(label) {}

void Choix_table::faire(Evt* e) {
  exigerParametres(e, 2);
  // The table and column names come from the subclass constants and are joined into the SQL. Rows
  // are ordered by label, not by code.
  auto [codes, titles] = keysWithDetails(session().base(), std::string("SELECT ") + code_ + ", " + label_ + " FROM " +
                                                           table_ + " ORDER BY " + label_);
  std::optional<std::string> pick = fenetreDeChoix(session(), window_, codes, titles);
  if (pick) e->parametre(0) = *pick;
  // The result is text, and 0 means picked, the opposite sense of Choix_modele_ecritures's flag.
  e->parametre(1) = pick ? "0" : "1";
}

}  // namespace services
