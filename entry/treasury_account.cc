#include "entry/treasury_account.h"

#include <cctype>

#include "entry/line_account.h"
#include "host/currency.h"

namespace entry {

using host::euro;

TreasuryAccount::TreasuryAccount(EntryScreen& screen) : HeaderAccount(screen) {}

void TreasuryAccount::provide(Handlers& handlers) {
  HeaderAccount::provide(handlers);
  handlers.add("TYPE_DR", this, &TreasuryAccount::type_dr);
  handlers.add("CALCUL_SOLDE", this, &TreasuryAccount::calcul_solde);
  handlers.add("AFFICHER_SOLDE", this, &TreasuryAccount::afficher_solde);
}

// The accounts offered by number; the first one and its journal are proposed.
void TreasuryAccount::started() {
  COMPT1.initRequete();
  COMPT1.ajouteFiltre(COMPT1_NATUC, '?', nature());
  COMPT1.ajouteFiltre(COMPT1_CCTRA, '#', "O");
  COMPT1.choisitIndex("NUMCP");
  COMPT1.activeRequete();
  if (COMPT1.suivant(3) != 0) COMPT1.raz();
  readJournal();
}

// The core gave the new operation the journal of the first account: the account
// is that journal's.
void TreasuryAccount::creationStarted() {
  MIRVAE_TYPE_DR = "R";
  V_NUMJL = s_.JONAL_NUMJL;
  V_CPTRE = JONAL_CPTRE;
  s_.MIRVAE_NUMJL = V_NUMJL;
  s_.MIRVAE_NUMCP = V_CPTRE;
  VLIBCP1 = EntryScreen::lireOuVider(COMPT1, COMPT1_NUMCP, V_CPTRE) ? COMPT1_LIBCP.chaine() : std::string();
  V_TYPE_DR = MIRVAE_TYPE_DR;
  V_TOT1_DR = 0;
  V_TOT2_DR = 0;
  s_.procedure("CALCUL_SOLDE");
}

void TreasuryAccount::opened() {
  HeaderAccount::opened();
  V_TYPE_DR = MIRVAE_TYPE_DR;
  readJournal();
  s_.procedure("CALCUL_SOLDE");
}

bool TreasuryAccount::readJournal() {
  bool found = !COMPT1_NUMCP.estVide() && EntryScreen::lireOuVider(s_.JONAL, JONAL_CPTRE, COMPT1_NUMCP);
  if (!found) s_.JONAL.raz();
  V_NUMJL = s_.JONAL_NUMJL;
  V_CPTRE = JONAL_CPTRE;
  return found;
}

std::string TreasuryAccount::lineNature() const {
  if (PARAM_PRE19 == "1") return payment() ? "H" : "P";
  return payment() ? "F" : "C";
}

std::string TreasuryAccount::lineAccountRequired() const {
  if (PARAM_PRE19 != "1") return "La saisie d'un compte Tiers est obligatoire !";
  return payment() ? "La saisie d'un compte Charge est obligatoire !"
                   : "La saisie d'un compte Produit est obligatoire !";
}

// A pattern is for the choice window: the line takes one account.
bool TreasuryAccount::lineAccountAccepted(Evt* e, const std::string& account) {
  if (!account.ends_with('*')) return true;
  s_.refuser(e, "Vous devez choisir un n° de compte", "LST_MIRVAL.NUMCP");
  return false;
}

// A line carries VAT only on an account that takes it, and only when the dossier
// manages VAT; otherwise the line has no VAT code left behind either.
void TreasuryAccount::lineAccountRead() {
  bool vat = s_.TVA_GR_ACTIF == 1 && s_.line().NATUC().chaine().find('U') != std::string::npos;
  if (vat) {
    s_.ecran()->autorise("LST_MIRVAL.COTVA", "LST_MIRVAL.TVA", "CDTVA_CHOISIR", "");
    return;
  }
  s_.ecran()->interdit("LST_MIRVAL.COTVA", "LST_MIRVAL.TVA", "CDTVA_CHOISIR", "");
  if (s_.MIRVAL_COTVA.estVide() && s_.MIRVAL_TVA == 0) return;
  s_.MIRVAL_COTVA = "";
  s_.MIRVAL_TXTVA = 0;
  s_.procedure("CALCUL_MTT_LIGNE");
}

// What the operation takes out of the account and what it brings in.
void TreasuryAccount::linesTotalled(const Decimal& ttc) {
  V_TOT1_DR = payment() ? ttc : Decimal();
  V_TOT2_DR = payment() ? Decimal() : ttc;
  s_.procedure("AFFICHER_SOLDE");
}

// An account is taken with the journal that keeps it: without one, it is refused.
bool TreasuryAccount::accepts(Evt* e, const char* control) {
  if (EntryScreen::lireOuVider(s_.JONAL, JONAL_CPTRE, COMPT1_NUMCP)) return true;
  s_.lireJournal();
  s_.refuser(e, s_.kind().accountWithoutJournal, control);
  return false;
}

// A new operation is numbered in the journal of its account; a saved one keeps the
// journal its piece was numbered in.
void TreasuryAccount::chosen() {
  if (!s_.MIRVAE_NUMCP.estVide() && readJournal() && s_.enCreation()) {
    s_.MIRVAE_NUMJL = V_NUMJL;
    s_.ecran()->affiche("NUMJL", "");
  }
  s_.procedure("CALCUL_SOLDE");
}

// The account is one the screen would take, whatever set it. A new operation takes
// its account's journal, and a number of that journal; a saved one keeps the journal
// its piece was numbered in, and a journal is one account's: another account would be
// posted under the first one's journal.
bool TreasuryAccount::headerAccepted(Evt* e) {
  if (!HeaderAccount::headerAccepted(e)) return false;
  const bool known = EntryScreen::lireOuVider(s_.JONAL, s_.JONAL_NUMJL, s_.MIRVAE_NUMJL);
  if (known && JONAL_CPTRE == s_.MIRVAE_NUMCP) return true;
  if (!s_.enCreation()) {
    if (!known) return true;
    s_.refuser(e,
               "L'opération est numérotée dans le journal " + s_.MIRVAE_NUMJL.chaine() + " du compte " +
                   JONAL_CPTRE.chaine() + " : elle ne peut passer au compte " + s_.MIRVAE_NUMCP.chaine() +
                   ". Supprimez-la et saisissez-la sur ce compte.",
               "VLIBCP1");
    return false;
  }
  if (!EntryScreen::lireOuVider(s_.JONAL, JONAL_CPTRE, s_.MIRVAE_NUMCP)) {
    s_.refuser(e,
               "Le compte " + s_.MIRVAE_NUMCP.chaine() +
                   " n'est affecté à aucun journal de trésorerie : choisissez-en un qui l'est.",
               "VLIBCP1");
    return false;
  }
  // The number drawn in the other journal is given back there, and one of this journal drawn.
  s_.MIRVAE_NUMJL = s_.JONAL_NUMJL;
  s_.ecran()->affiche("NUMJL", "");
  s_.procedure("CONTROLER_P1");
  return s_.erreurMethode() == 0;
}

// The direction turns what the lines come to into an inflow or an outflow.
// The direction typed as "D"/"Dépense" or "R"/"Recette", in either case: anything
// else would be taken for a receipt, and a payment typed "d" posted the wrong way.
void TreasuryAccount::type_dr(Evt* e) {
  std::string typed = MIRVAE_TYPE_DR.chaine();
  char direction = typed.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0])));
  if (direction != 'D' && direction != 'R')
    return s_.refuser(e, "Le sens doit être D (dépense) ou R (recette) !", "MIRVAE.TYPE_DR");
  MIRVAE_TYPE_DR = std::string(1, direction);
  // The lines entered stay only if they suit the new direction as they would be typed
  // in it; what they settle was matched in the other one.
  if (!(MIRVAE_TYPE_DR == V_TYPE_DR)) {
    if (auto misfit = misfitLine())
      return s_.refuser(e, *misfit + " Changez son compte ou supprimez-la avant de changer le sens.", "MIRVAE.TYPE_DR");
    for (Part* part : s_.parts_)
      if (!part->linesSideChanging(e)) return;
    V_TYPE_DR = MIRVAE_TYPE_DR;
  }
  s_.procedure("CALCUL_TOTAUX");
}

bool TreasuryAccount::linesAccepted(Evt* e) {
  auto misfit = misfitLine();
  if (misfit) s_.refuser(e, *misfit, "MIRVAE.TYPE_DR");
  return !misfit;
}

std::optional<std::string> TreasuryAccount::misfitLine() {
  const std::string nature = lineNature();
  Table accounts(&s_, "", "COMPT", "COMPT_SENS");
  Champ numcp("NUMCP", &accounts), natuc("NATUC", &accounts);
  std::optional<std::string> misfit;
  int n = 0;
  s_.forEachLine([&](Table& line) {
    ++n;
    const Valeur account = line.valeur("NUMCP");
    // An account gone is the posting's to name.
    if (misfit || account.chaine().empty() || accounts.lit(3, numcp, '=', account) != 0) return;
    if (natuc.chaine().find(nature) != std::string::npos) return;
    misfit = "La ligne " + std::to_string(n) + " (compte " + account.chaine() + ") ne convient pas à " +
             (payment() ? "une dépense" : "une recette") + " : son compte n'est pas de nature <" +
             s_.natureLabel(nature) + ">.";
  });
  return misfit;
}

void TreasuryAccount::calcul_solde(Evt*) {
  Decimal balance;
  if (!s_.MIRVAE_NUMCP.estVide()) {
    Monnaie V_MTDEB("V_MTDEB", "", "", 4, &s_), V_MTCRE("V_MTCRE", "", "", 4, &s_);
    EvtParamRef cumuls(7, &s_.MIRVAE_NUMCP, "C", &s_.PARAM_PDDEX, &s_.DATE_CLOTURE, &V_MTDEB, &V_MTCRE,
                       &s_.PARAM_MONNAIE_IDENT);
    s_.appelerProcedure("", "COMPTA", "MOD_CAL_BIBLIOPROC", "CALCUL_CUMULS_COMPTE", &cumuls, -1);
    balance = V_MTDEB.decimal() - V_MTCRE.decimal();
    // The operation's own piece is replaced when it is saved: the operation counts
    // as it now stands, through the totals, and not twice.
    if (!s_.MIRVAE_NPIES.estVide()) {
      Table mouve(&s_, "", "MOUVE", "MOUVE_SOLDE");
      Champ npies("NPIES", &mouve), numcp("NUMCP", &mouve), dtope("DTOPE", &mouve), mtdeb("MTDEB", &mouve),
          mtcre("MTCRE", &mouve);
      mouve.initRequete();
      mouve.ajouteFiltre(npies, '=', s_.MIRVAE_NPIES);
      mouve.ajouteFiltre(numcp, '=', s_.MIRVAE_NUMCP);
      mouve.activeRequete();
      for (int rc = mouve.suivant(3); rc == 0; rc = mouve.suivant(1))
        if (!(dtope < s_.PARAM_PDDEX) && !(dtope > s_.DATE_CLOTURE)) balance -= mtdeb.decimal() - mtcre.decimal();
      mouve.initRequete();
    }
    // The ledger keeps the dossier's currency; the lines are in the operation's.
    const std::string keeping = s_.PARAM_MONNAIE_IDENT.chaine(), current = s_.MIRVAE_MONNAIE_IDENT.chaine();
    if (!current.empty() && current != keeping)
      balance = euro().arrondir(euro().convertir(balance, keeping, current, s_.MIRVAE_DTOPE.jour()), current);
  }
  V_SOLDE_INITIAL = balance;
  s_.procedure("AFFICHER_SOLDE");
}

void TreasuryAccount::afficher_solde(Evt*) {
  const kinds::ShownBalance shown =
      kinds::shownBalance(V_SOLDE_INITIAL.decimal() - V_TOT1_DR.decimal() + V_TOT2_DR.decimal());
  V_SOLDE = shown.amount;
  V_TSOLDE = shown.side;
  s_.ecran()->affiche("V_SOLDE", "");
  s_.ecran()->affiche("V_TSOLDE", "");
}

void TreasuryAccount::amountsConverted(const std::string& line,
                                       const std::function<Decimal(const Decimal&)>& convert) {
  if (line.empty()) V_SOLDE_INITIAL = convert(V_SOLDE_INITIAL.decimal());
}

}  // namespace entry
