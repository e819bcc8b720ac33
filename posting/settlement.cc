#include "posting/settlement.h"

#include <algorithm>
#include <chrono>

#include "host/audit.h"
#include "host/clock.h"
#include "host/currency.h"
#include "host/error.h"
#include "host/session.h"
#include "host/text.h"
#include "model/piece_counter.h"

namespace posting {

namespace {

constexpr const char* kRoundingLabel = "Arrondissage s/ rgt pièce ";
constexpr const char* kExchangeLabel = "Ecart change s/ rgt pièce ";

// Stops the posting with `text`: nothing of the operation is saved.
[[noreturn]] void stop(const std::string& text) { throw host::HostError(text); }

// Moves the rows of `table` lettered `from` (in either case) to `to`, each keeping its
// case: small letters while its group is open, capitals once it is lettered for good.
void relabel(host::Table& table, host::Champ& relet, const std::string& from, const std::string& to) {
  for (const std::string& code : {host::text::lower(from), from}) {
    table.initRequete();
    table.ajouteFiltre(relet, '=', code);
    table.activeRequete();
    for (int rc = table.suivant(3); rc == 0; rc = table.suivant(3)) {
      relet = code == from ? to : host::text::lower(to);
      table.ecrit();
    }
    table.initRequete();
  }
}

// Moves the row in `table`'s buffer, if lettered `from`, to `to` as relabel() does.
void relabelHeld(host::Table& table, host::Champ& relet, const std::string& from, const std::string& to) {
  if (host::text::upper(relet.chaine()) != from) return;
  relet = relet.chaine() == from ? to : host::text::lower(to);
  table.ecrit();
}

host::Decimal movementAmount(host::Champ& debit, host::Champ& credit) {
  return (debit.decimal() - credit.decimal()).abs();
}

// The smallest amount of a currency: 0.01 for two decimals, 1 for none.
host::Decimal smallestUnit(const std::string& currency) {
  host::Decimal unit(1);
  for (int d = host::euro().decimales(currency); d > 0; --d) unit /= host::Decimal(10);
  return unit;
}

}  // namespace

std::string letteringCode(long long n) {
  std::string code;
  for (long long rest = n; rest > 0 || code.size() < 3; rest /= 26) code.insert(code.begin(), char('A' + rest % 26));
  return code;
}

Settlement::Settlement(host::Automate& owner, host::Table& param)
    : owner_(&owner),
      PARAM_MONNAIE_IDENT("MONNAIE_IDENT", &param),
      PARAM_PCECC("PCECC", &param),
      PARAM_PCECP("PCECP", &param),
      PARAM_PCEEC("PCEEC", &param),
      PARAM_PCEEP("PCEEP", &param),
      PARAM_PJOCHAN("PJOCHAN", &param),
      PARAM_PJOEURO("PJOEURO", &param),
      PARAM_PDDEX("PDDEX", &param),
      PARAM_PDFEX("PDFEX", &param) {}

void Settlement::begin(const Operation& operation) {
  operation_ = operation;
  groups_.clear();
  difference_movements_.clear();
  end();
}

void Settlement::end() {
  EAEUR.initRequete();
  EAEUR.ajouteFiltre(EAEUR_NINST, '=', operation_.instance);
  EAEUR.vide();
}

bool Settlement::openLine(const std::string& ident, const host::Donnee& movement, const std::string& account,
                          const host::Decimal& amount) {
  if (MOUVE.lit(3, MOUVE_UNIQ, '=', movement) != 0) return false;
  MIRVAJUS.initRequete();
  MIRVAJUS.ajouteFiltre(MIRVAJUS_IDENTR, '=', ident);
  MIRVAJUS.activeRequete();
  // A line is justified whole or not at all: what its rows settle is what it pays.
  host::Decimal justified;
  line_rows_left_ = 0;
  for (int row = MIRVAJUS.suivant(3); row == 0; row = MIRVAJUS.suivant(1)) {
    justified += MIRVAJUS_MTREGS.decimal();
    ++line_rows_left_;
  }
  if (line_rows_left_ > 0 && justified != amount.abs())
    stop("La ligne " + account + " de " + host::euro().texte(amount, operation_.currency) + " justifie " +
         host::euro().texte(justified, operation_.currency) +
         " d'échéances : justifiez-la à nouveau avant d'enregistrer l'opération.");
  line_remaining_ = movementAmount(MOUVE_MTDEB, MOUVE_MTCRE);
  line_account_ = account;
  line_started_ = false;
  return true;
}

bool Settlement::nextRow() {
  const int rc = line_started_ ? MIRVAJUS.suivant(1) : MIRVAJUS.suivant(3);
  line_started_ = true;
  if (rc == 0) return true;
  MIRVAJUS.initRequete();
  return false;
}

host::Decimal Settlement::lineShare() {
  host::Decimal share = --line_rows_left_ == 0 ? line_remaining_ : MIRVAJUS_MTREG.decimal();
  line_remaining_ -= share;
  return share;
}

void Settlement::settleDueDate() {
  const std::string nusys = MIRVAJUS_NUSYS.chaine();
  // The share of the line movement comes first: every row takes its own, even one
  // that settles nothing.
  const host::Decimal share = lineShare();
  const int sign = MIRVAJUS_MTREG.decimal().sign() < 0 ? -1 : 1;
  if (ECHEA.lit(3, ECHEA_NUSYS, '=', MIRVAJUS_NUSYS) != 0)
    stop("Une échéance justifiée sur cette opération n'existe plus dans la comptabilité : "
         "justifiez la ligne à nouveau.");
  if (MOUVE1.lit(3, MOUVE1_UNIQ, '=', ECHEA_UNIQ) != 0)
    stop("Lecture impossible sur < MOUVE1.UNIQ,EgalA,ECHEA.UNIQ > = " + ECHEA_UNIQ.chaine());
  // A settlement stands on the other side of the due date it settles, a credit note
  // netted against it (a negative row) on the same side: a row the other way round
  // was matched while the operation had the other direction.
  const bool lineDebit = (MOUVE_MTDEB.decimal() - MOUVE_MTCRE.decimal()).sign() > 0;
  const bool dueDateDebit = (MOUVE1_MTDEB.decimal() - MOUVE1_MTCRE.decimal()).sign() > 0;
  if ((sign > 0) != (lineDebit != dueDateDebit))
    stop("La ligne " + line_account_ + " règle l'échéance n° " + nusys +
         " dans le sens où sa pièce l'a portée : le sens de l'opération a changé depuis sa justification. "
         "Justifiez la ligne à nouveau.");
  const std::string npies = MOUVE1_NLIGS.chaine().substr(0, 11);
  if (PIECE1.lit(3, PIECE1_NPIES, '=', npies) != 0)
    stop("Lecture impossible sur < PIECE1.NPIES,EgalA,Gauche(MOUVE1.NLIGS,11) > = " + npies);
  const std::string due = "L'" + dueDateName();
  if (!(ECHEA_UNIQR == 0)) stop(due + " est déjà réglée : justifiez la ligne à nouveau.");

  host::Devises& devises = host::euro();
  const std::string keeping = PARAM_MONNAIE_IDENT.chaine(), invoice = PIECE1_MONNAIE_IDENT.chaine(),
                    settlement = operation_.currency;
  // What the due date still asks for; a due date never paid keeps its first amounts.
  const bool untouched = ECHEA_MTRES == 0 && ECHEA_MTRESS == 0 && ECHEA_MTPAY == 0;
  DBL_RESTE_A_PAYER_EN_MONNAIE_TENUE = (untouched ? ECHEA_MTECH : ECHEA_MTRES).decimal().abs();
  DBL_RESTE_A_PAYER_EN_MONNAIE_FACTURE = (untouched ? ECHEA_MTECHS : ECHEA_MTRESS).decimal().abs();
  // Amounts from here on are magnitudes in the due date's own direction: a credit note
  // netted against a payment is settled by a negative row.
  DBL_MT_REGT_EN_MONNAIE_REGT = MIRVAJUS_MTREGS.decimal().abs();
  DBL_MT_REGT_EN_MONNAIE_TENUE = share * host::Decimal(sign);
  const host::Decimal exchange = MIRVAJUS_MTECHG.decimal() * host::Decimal(sign);
  const host::Decimal rounding = MIRVAJUS_MTEEUR.decimal() * host::Decimal(sign);
  host::Decimal valued = DBL_MT_REGT_EN_MONNAIE_TENUE.decimal() + exchange + rounding;
  host::Decimal inInvoice;
  if (settlement == invoice) {
    inInvoice = DBL_MT_REGT_EN_MONNAIE_REGT.decimal();
  } else if (invoice == keeping) {
    inInvoice = valued;
  } else {
    const host::Jour day = PIECE1_DTPIE.jour();
    const host::Decimal invoiceRate = devises.pieceRate(invoice, PIECE1_COURS.decimal(), day);
    inInvoice = devises.reprice(valued, devises.cours(keeping, day), invoiceRate, invoice);
  }
  if (inInvoice.sign() <= 0) stop(due + " ne peut être réglée d'un montant nul ou négatif.");
  const host::Decimal rest = DBL_RESTE_A_PAYER_EN_MONNAIE_FACTURE.decimal();
  // More than the due date still asks for is refused, whoever hands the settlement
  // over: the excess would be booked as a rounding gain and the invoice lettered as
  // paid. Paid in the invoice's own currency, the amounts compare exactly; converted
  // from another, the settlement may pass the rest by its rounding alone, which its
  // value in keeping currency shows within one unit.
  const host::Decimal restKeeping = DBL_RESTE_A_PAYER_EN_MONNAIE_TENUE.decimal();
  if (settlement == invoice ? inInvoice > rest : valued > restKeeping + smallestUnit(keeping))
    stop(due + " ne demande plus que " + devises.texte(rest, invoice) + " " + invoice +
         " : le règlement de " + devises.texte(inInvoice, invoice) + " " + invoice +
         " la dépasse. Justifiez la ligne à nouveau.");
  const bool full = inInvoice >= rest;
  if (full) {
    // The last open due date of the invoice takes what the invoice movement still has
    // open, to the cent, so that a settled invoice leaves nothing on its account.
    ECHEA2.initRequete();
    ECHEA2.ajouteFiltre(ECHEA2_UNIQ, '=', ECHEA_UNIQ);
    ECHEA2.activeRequete();
    bool last = true;
    host::Decimal paid;
    for (int rc = ECHEA2.suivant(3); rc == 0; rc = ECHEA2.suivant(1)) {
      if (ECHEA2_NUSYS == ECHEA_NUSYS) continue;
      if (ECHEA2_UNIQR == 0) last = false;
      else paid += ECHEA2_MTPAY.decimal();
    }
    ECHEA2.initRequete();
    DBL_MT_ECHEANCE_EN_MONNAIE_TENUE =
        last ? movementAmount(MOUVE1_MTDEB, MOUVE1_MTCRE) - paid : DBL_RESTE_A_PAYER_EN_MONNAIE_TENUE.decimal();
    DBL_MT_ECHEANCE_EN_MONNAIE_FACTURE = rest;
  } else {
    DBL_MT_ECHEANCE_EN_MONNAIE_TENUE = valued;
    DBL_MT_ECHEANCE_EN_MONNAIE_FACTURE = inInvoice;
  }
  const host::Decimal settledKeeping = DBL_MT_ECHEANCE_EN_MONNAIE_TENUE.decimal();
  const host::Decimal left = DBL_RESTE_A_PAYER_EN_MONNAIE_TENUE.decimal() - settledKeeping;
  if (!full && left.sign() <= 0)
    stop(due + " serait soldée en euros sans l'être dans sa monnaie : justifiez la ligne à nouveau.");

  const std::string group = settlementGroup();
  const long long settled = ECHEA_NUSYS.entier();
  ECHEA_UNIQR = MOUVE_UNIQ;
  ECHEA_MTPAY = settledKeeping;
  ECHEA_MTPAYS = DBL_MT_ECHEANCE_EN_MONNAIE_FACTURE.decimal();
  ECHEA_MTRES = full ? host::Decimal() : left;
  ECHEA_MTRESS = full ? host::Decimal() : rest - inInvoice;
  ECHEA_RELET = host::text::lower(group);
  ECHEA.ecrit();
  host::audit::record(owner_->session().base(),
                      {host::audit::kSettlement, operation_.kind, operation_.ident, operation_.number,
                       host::audit::json({{"NUSYS", nusys}, {"NPIES", npies}, {"MTRES", restKeeping.toString(0)},
                                          {"MTRESS", rest.toString(0)}}),
                       host::audit::row(ECHEA, {"NUSYS", "UNIQR", "MTPAY", "MTPAYS", "MTRES", "MTRESS", "RELET"})});
  if (!full) {
    // The rest stays due on the same movement, which is thus still offered.
    host::Chaine ident("ident", "", "", 4, owner_);
    host::Entier largeur(8);
    host::EvtParamRef params(6, "CP", "NDOC", "ECHEA", "", &largeur, &ident);
    owner_->appelerProcedure("*", "ZEFNDOC", "INTERFACE", "ATTRIBUE_NUMERO", &params, -1);
    owner_->appelerProcedure("*", "ZEFNDOC", "INTERFACE", "VALIDE_NUMERO", &params, -1);
    ECHEA2.copier(ECHEA);
    ECHEA.raz();
    ECHEA.copier(ECHEA2);
    ECHEA_NUSYS = host::Valeur::entier(std::stoll(ident.chaine()));
    ECHEA_UNIQR = 0;
    ECHEA_MTECH = left;
    ECHEA_MTECHS = rest - inInvoice;
    ECHEA.affecter("ECART", host::Valeur::montant(host::Decimal()));
    ECHEA_MTPAY = host::Decimal();
    ECHEA_MTPAYS = host::Decimal();
    ECHEA_MTRES = left;
    ECHEA_MTRESS = rest - inInvoice;
    ECHEA_RELET = "";
    ECHEA.ecrit();
  }
  MOUVE_RELET = host::text::lower(group);
  MOUVE.ecrit();

  // What the settlement leaves over or short on the tiers account in keeping currency:
  // the exchange difference as the screen valued it, the rest as rounding.
  const host::Decimal difference = settledKeeping - DBL_MT_REGT_EN_MONNAIE_TENUE.decimal();
  const bool invoiceDebit = !(MOUVE1_MTDEB == 0);
  const host::Decimal exchangePart = difference.isZero() ? host::Decimal() : exchange;
  addDifference(PARAM_PJOCHAN.chaine().c_str(), kExchangeLabel, exchangePart, invoiceDebit, settled);
  addDifference(PARAM_PJOEURO.chaine().c_str(), kRoundingLabel, difference - exchangePart, invoiceDebit, settled);
}

// A positive difference is still due on the invoice: the tiers account takes it on
// the side that settles; a negative one was settled beyond it and goes back.
void Settlement::addDifference(const char* journal, const char* label, const host::Decimal& amount,
                               bool invoiceDebit, long long nusys) {
  if (amount.isZero()) return;
  const bool tiersDebit = (amount.sign() > 0) != invoiceDebit;
  EAEUR.raz();
  EAEUR_NINST = operation_.instance;
  EAEUR_NUMJL = journal;
  EAEUR_NPICPTA = PIECE1_NPIES;
  EAEUR_NUMCP = MOUVE1_NUMCP;
  EAEUR_LIBECR = std::string(label) + PIECE1_NPIEC.chaine();
  EAEUR_MONTANT = amount.abs();
  EAEUR_SENS = tiersDebit ? "D" : "C";
  EAEUR_NUMENG = host::Valeur::entier(nusys);
  EAEUR.ecrit();
}

std::string Settlement::settlementGroup() {
  std::string group = host::text::upper(MOUVE_RELET.chaine());
  std::vector<std::string> earlier;
  ECHEA2.initRequete();
  ECHEA2.ajouteFiltre(ECHEA2_UNIQ, '=', ECHEA_UNIQ);
  ECHEA2.activeRequete();
  for (int rc = ECHEA2.suivant(3); rc == 0; rc = ECHEA2.suivant(1))
    if (!ECHEA2_RELET.estVide()) earlier.push_back(host::text::upper(ECHEA2_RELET.chaine()));
  ECHEA2.initRequete();
  for (const std::string& code : earlier) {
    if (code == group) continue;
    if (group.empty()) group = code;
    else renameGroup(code, group);
  }
  if (group.empty()) {
    host::Chaine number("number", "", "", 4, owner_);
    host::Entier largeur(9);
    host::EvtParamRef params(6, "CP", "NDOC", "LETTRAGE", "", &largeur, &number);
    owner_->appelerProcedure("*", "ZEFNDOC", "INTERFACE", "ATTRIBUE_NUMERO", &params, -1);
    owner_->appelerProcedure("*", "ZEFNDOC", "INTERFACE", "VALIDE_NUMERO", &params, -1);
    group = letteringCode(std::stoll(number.chaine()) - 1);
  }
  if (std::find(groups_.begin(), groups_.end(), group) == groups_.end()) groups_.push_back(group);
  return group;
}

void Settlement::renameGroup(const std::string& from, const std::string& to) {
  // The due date being settled (a carried one is already in its invoice's group) and
  // the line movement may be of the group: each is moved through its own binding,
  // which thus holds the row as this settlement left it and still finds another
  // user's change since it read it.
  relabelHeld(ECHEA, ECHEA_RELET, from, to);
  relabelHeld(MOUVE, MOUVE_RELET, from, to);
  relabel(ECHEA2, ECHEA2_RELET, from, to);
  relabel(MOUVE2, MOUVE2_RELET, from, to);
  groups_.erase(std::remove(groups_.begin(), groups_.end(), from), groups_.end());
}

void Settlement::closeGroups() {
  for (const std::string& group : std::vector<std::string>(groups_)) closeGroupIfSettled(group);
}

void Settlement::closeGroupIfSettled(const std::string& group) {
  // The invoices of the group, and whether each is settled to its last due date.
  std::vector<long long> invoices;
  for (const std::string& code : {host::text::lower(group), group}) {
    ECHEA2.initRequete();
    ECHEA2.ajouteFiltre(ECHEA2_RELET, '=', code);
    ECHEA2.activeRequete();
    for (int rc = ECHEA2.suivant(3); rc == 0; rc = ECHEA2.suivant(1))
      if (std::find(invoices.begin(), invoices.end(), ECHEA2_UNIQ.entier()) == invoices.end())
        invoices.push_back(ECHEA2_UNIQ.entier());
  }
  for (long long uniq : invoices) {
    ECHEA2.initRequete();
    ECHEA2.ajouteFiltre(ECHEA2_UNIQ, '=', host::Valeur::entier(uniq));
    ECHEA2.ajouteFiltre(ECHEA2_UNIQR, '=', host::Valeur::entier(0));
    ECHEA2.activeRequete();
    bool open = ECHEA2.nombre() > 0;
    ECHEA2.initRequete();
    if (open) return;
  }
  // Every movement of the group: its settlements in small letters, and the invoices.
  std::vector<long long> members = invoices;
  MOUVE2.initRequete();
  MOUVE2.ajouteFiltre(MOUVE2_RELET, '=', host::text::lower(group));
  MOUVE2.activeRequete();
  for (int rc = MOUVE2.suivant(3); rc == 0; rc = MOUVE2.suivant(1)) members.push_back(MOUVE2_UNIQ.entier());
  MOUVE2.initRequete();
  // A group may hold an invoice of a closed exercise, carried over by the opening
  // entries: its own year's movements are carried there too, so the group balances
  // on the current exercise's movements.
  host::Decimal balance;
  for (long long uniq : members) {
    if (MOUVE2.lit(3, MOUVE2_UNIQ, '=', host::Valeur::entier(uniq)) != 0 || MOUVE2_DTOPE < PARAM_PDDEX) continue;
    balance += MOUVE2_MTDEB.decimal() - MOUVE2_MTCRE.decimal();
  }
  // Settled invoices that leave a balance are a fault of the settlement itself: the
  // operation is not saved rather than lettered wrong.
  if (!balance.isZero())
    stop("Le lettrage " + group + " ne s'équilibre pas (" + balance.toString(2) +
         ") : le règlement n'est pas enregistré.");
  const host::Valeur today = host::Valeur::date(host::clock::today());
  for (long long uniq : members) {
    if (MOUVE2.lit(3, MOUVE2_UNIQ, '=', host::Valeur::entier(uniq)) != 0) continue;
    MOUVE2_RELET = group;
    MOUVE2_DTLET = today;
    MOUVE2.ecrit();
  }
  // Its due dates take the capitals with them.
  ECHEA2.initRequete();
  ECHEA2.ajouteFiltre(ECHEA2_RELET, '=', host::text::lower(group));
  ECHEA2.activeRequete();
  for (int rc = ECHEA2.suivant(3); rc == 0; rc = ECHEA2.suivant(3)) {
    ECHEA2_RELET = group;
    ECHEA2.ecrit();
  }
  ECHEA2.initRequete();
}

bool Settlement::hasDifferences() {
  EAEUR.initRequete();
  EAEUR.ajouteFiltre(EAEUR_NINST, '=', operation_.instance);
  EAEUR.activeRequete();
  return EAEUR.nombre() > 0;
}

std::vector<std::string> Settlement::differenceJournals() {
  std::vector<std::string> journals;
  host::Table rows(owner_, "", "EAEUR", "EAEUR_JOURNALS");
  host::Champ ninst("NINST", &rows), numjl("NUMJL", &rows);
  rows.initRequete();
  rows.ajouteFiltre(ninst, '=', operation_.instance);
  rows.activeRequete();
  for (int rc = rows.suivant(3); rc == 0; rc = rows.suivant(1))
    if (std::find(journals.begin(), journals.end(), numjl.chaine()) == journals.end()) journals.push_back(numjl.chaine());
  return journals;
}

Settlement::DifferencePiece Settlement::differencePiece(const std::string& journal) {
  const bool exchange = journal == PARAM_PJOCHAN.chaine();
  DifferencePiece piece;
  piece.number = differencePieceNumber(journal);
  piece.label = (exchange ? "Ecarts de change s/ rgt " : "Ecarts d'arrondi s/ rgt ") + operation_.number;
  piece.currency = PARAM_MONNAIE_IDENT.chaine();
  EAEUR.initRequete();
  EAEUR.ajouteFiltre(EAEUR_NINST, '=', operation_.instance);
  EAEUR.ajouteFiltre(EAEUR_NUMJL, '=', journal);
  EAEUR.activeRequete();
  for (int rc = EAEUR.suivant(3); rc == 0; rc = EAEUR.suivant(1)) {
    const bool tiersDebit = EAEUR_SENS == "D";
    // The firm's side is the other one: a debit is a loss, a credit a gain.
    const host::Champ& account = exchange ? (tiersDebit ? PARAM_PCECP : PARAM_PCECC)
                                          : (tiersDebit ? PARAM_PCEEP : PARAM_PCEEC);
    piece.rows.push_back({EAEUR_NUMCP.chaine(), account.chaine(), EAEUR_LIBECR.chaine(), tiersDebit,
                          EAEUR_MONTANT.decimal(), EAEUR_NUMENG.entier()});
  }
  EAEUR.initRequete();
  return piece;
}

void Settlement::differencePosted(long long movement, long long dueDate) {
  difference_movements_.emplace_back(movement, dueDate);
}

std::string Settlement::differencePieceNumber(const std::string& journal) {
  if (JONAL.lit(3, JONAL_NUMJL, '=', journal) != 0)
    stop("Le journal « " + journal + " » des écarts de règlement n'existe pas : l'opération n'est pas enregistrée.");
  // The counter's period: its key, and the days whose pieces share its numbers.
  const model::CounterPeriod counted =
      model::counterPeriod(JONAL_RAZPI == "O", operation_.day, PARAM_PDDEX.jour(), PARAM_PDFEX.jour());
  host::Chaine period("V_MOIS_NUMERO_PIECE", "", "", 4, owner_);
  period = counted.key;
  host::Chaine prefix("V_PREFIXE_PIECE", "", "", 4, owner_);
  if (!JONAL_PREFIXPI.estVide()) {
    host::Chaine pattern(JONAL_PREFIXPI.chaine()), moano(host::yearMonth(operation_.day));
    host::EvtParamRef params(3, &pattern, &moano, &prefix);
    owner_->appelerProcedure("COMPTA", "COMPTA", "MOD_CAL_BIBLIOPROC", "PREFIXE_NUMERO_PIECE", &params, -1);
  }
  host::Table used(owner_, "", "PIECE", "PIECE_NUMBERED");
  host::Champ usedJournal("NUMJL", &used), usedNumber("NPIEC", &used), usedDay("DTOPE", &used);
  host::Chaine numjl(journal);
  host::Double number("V_NUMERO_PIECE", "N° pièce calculé", "-#,###,###,##0", 4, owner_);
  host::Entier failure("V_ERREUR_NUMERO_PIECE", "", "", 4, owner_);
  // Each draw moves the counter on: numbers typed by hand ahead of it are passed over.
  for (;;) {
    host::EvtParamRef counter(4, &numjl, &period, &number, &failure);
    owner_->appelerProcedure("COMPTA", "COMPTA", "MOD_CAL_BIBLIOPROC", "INCREMENTE_NUMERO_PIECE", &counter, -1);
    if (owner_->erreurMethode() != 0 || !(failure == 0))
      stop("Le compteur des pièces du journal « " + journal +
           " » n'a pu numéroter la pièce des écarts : l'opération n'est pas enregistrée.");
    const std::string npiec = prefix.chaine() + std::to_string(number.entier());
    used.initRequete();
    used.ajouteFiltre(usedJournal, '=', journal);
    used.ajouteFiltre(usedNumber, '=', npiec);
    if (counted.from) used.ajouteFiltre(usedDay, '+', host::Valeur::date(counted.from));
    if (counted.to) used.ajouteFiltre(usedDay, '-', host::Valeur::date(counted.to));
    used.activeRequete();
    const bool taken = used.nombre() > 0;
    used.initRequete();
    if (!taken) return npiec;
  }
}

std::string Settlement::dueDateName() {
  std::string name = "échéance du " + host::jourTexte(ECHEA.valeur("DTECH").jour());
  if (MOUVE1.lit(3, MOUVE1_UNIQ, '=', ECHEA_UNIQ) == 0 &&
      PIECE1.lit(3, PIECE1_NPIES, '=', MOUVE1_NLIGS.chaine().substr(0, 11)) == 0)
    name += " de la pièce " + PIECE1_NPIEC.chaine();
  return name;
}

void Settlement::letterDifferences() {
  for (const auto& [uniq, nusys] : difference_movements_) {
    if (ECHEA.lit(3, ECHEA_NUSYS, '=', host::Valeur::entier(nusys)) != 0)
      stop("L'écart d'une échéance réglée n'a pu être lettré : l'opération n'est pas enregistrée.");
    if (MOUVE2.lit(3, MOUVE2_UNIQ, '=', host::Valeur::entier(uniq)) != 0)
      stop("L'écart de l'" + dueDateName() + " n'a pu être lettré : l'opération n'est pas enregistrée.");
    MOUVE2_RELET = host::text::lower(ECHEA_RELET.chaine());
    MOUVE2.ecrit();
  }
  closeGroups();
}

}  // namespace posting
