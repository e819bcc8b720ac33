/*
 * Runs a browse screen over the operations of one kind and handles its events. The constructor
 * names the screen and table, and registerBranches ties each event name to its handler.
 * AVANT_DEBUT checks the dossier, then DEBUT reads the dossier parameters, fills the period combo
 * (MEM04) from the year-months in MEM02, and computes the first date bounds. Period, date, piece
 * and posting-state inputs all end in requery(), and active_requete rebuilds the main table's
 * request from these shared fields. The actions take the selected row's IDENT or NPIES to open the
 * entry module, print, or show the ledger piece.
 */
#include "browser/acces.h"

#include <optional>

#include "host/error.h"
#include "host/session.h"
#include "host/text.h"
#include "model/dossier_parameters.h"
#include "model/interface.h"

namespace browser {

using namespace host;

// kind_ keeps only a reference, so the OperationKind passed in must outlive this screen.
MIRVAEAcces::MIRVAEAcces(Evt* e, const kinds::OperationKind& kind) : Acces2(e), kind_(kind) {
  nomBase("CP");
  nomLibelles("LIBE1", "LIBEL");
  nomEcran(kind_.accessScreen().c_str());
  nomTable("MIRVAE", nullptr);
}

void MIRVAEAcces::registerBranches(const std::function<void()>& accountBranches) {
  // Several of these names are later passed to appelerProcedure with empty module arguments:
  // CALCULER_DATES, ACTIVE_REQUETE and CONTROLER_DOSSIER.
  addBranch("INIT", &MIRVAEAcces::init);
  addBranch("DEBUT_ACTIVATION", &MIRVAEAcces::debut_activation);
  addBranch("ACTIVE_REQUETE", &MIRVAEAcces::active_requete);
  addBranch("AVANT_DEBUT", &MIRVAEAcces::avant_debut);
  addBranch("DEBUT", &MIRVAEAcces::debut);
  addBranch("VMOIAN_SELECTION", &MIRVAEAcces::vmoian_selection);
  addBranch("VMOIAN", &MIRVAEAcces::vmoian);
  addBranch("VMOIAN_FERME", &MIRVAEAcces::vmoian_ferme);
  addBranch("CALCULER_DATES", &MIRVAEAcces::calculer_dates);
  addBranch("VDATE_DEBUT", &MIRVAEAcces::vdate_debut);
  addBranch("VDATE_FIN", &MIRVAEAcces::vdate_fin);
  addBranch("VIMPUT", &MIRVAEAcces::vimput);
  accountBranches();
  addBranch("VNPIEC_TOUS", &MIRVAEAcces::vnpiec_tous);
  addBranch("VNPIEC", &MIRVAEAcces::vnpiec);
  addBranch("LST_LISTE_VIDE", &MIRVAEAcces::lst_liste_vide);
  addBranch("LST_LISTE_PLEINE", &MIRVAEAcces::lst_liste_pleine);
  addBranch("LST_SELECTION", &MIRVAEAcces::lst_selection);
  addBranch("GERER", &MIRVAEAcces::gerer);
  addBranch("MODIFIER", &MIRVAEAcces::modifier);
  addBranch("CREER", &MIRVAEAcces::creer);
  addBranch("IMPR_FICHE", &MIRVAEAcces::impr_fiche);
  addBranch("IMPR_LISTE", &MIRVAEAcces::impr_liste);
  addBranch("CONTROLER_DOSSIER", &MIRVAEAcces::controler_dossier);
  addBranch("VISU_PIECE", &MIRVAEAcces::visu_piece);
}

// ---------------------------------------------------------------------------- helpers

void MIRVAEAcces::messageOk(const std::string& text) {
  EvtParamRef evt(1, text);
  appelerProcedure("*", "CPMESSAG", "INTERFACE", "MESS_OK", &evt, -1);
}

// The message is shown first, then the focus returns to `control`, and only then is the input
// rejected.
void MIRVAEAcces::refuseInput(Evt* e, const std::string& message, const char* control) {
  messageOk(message);
  controler(control, "");
  rejeter(e);
}

void MIRVAEAcces::quitter(Evt* e) {
  Message::nettoie(this);
  sortir(e, 0);
}

std::string MIRVAEAcces::anneeMoisNouvelExercice() { return host::yearMonth(DATE_DEBUT_NOUVEL_E.jour()); }

// ---------------------------------------------------------------------------- start

void MIRVAEAcces::init(Evt* e) { Acces::init(e); }

void MIRVAEAcces::avant_debut(Evt* e) {
  // VERIF_DOSSIER fills the flag. When it is 0 the screen is left before Acces2::avant_debut runs.
  Entier FLAG_VERIF_DOS("FLAG_VERIF_DOS", "Les paramètres du dossier sont-ils corrects ? 0/1", "", 4, nullptr);
  EvtParamRef evt(1, &FLAG_VERIF_DOS);
  appelerProcedure("COMPTA", "COMPTA", "MOD_CAL_BIBLIOPROC", "VERIF_DOSSIER", &evt, -1);
  if (FLAG_VERIF_DOS == 0) {
    quitter(e);
    return;
  }
  Acces2::avant_debut(e);
}

void MIRVAEAcces::debut(Evt* e) {
  // The record is cleared before the read, so a failed read leaves no earlier values behind. On
  // failure debut stops with nothing else set.
  PARAM.raz();
  if (!model::readDossierParameters(*this, PARAM, PARAM_PNUME, e)) return;
  if (PARAM_PRE18 != "O") {
    messageOk("L'option < Gestion simplifiée des opérations > n'est pas active !");
    quitter(e);
    return;
  }
  // DATE_DEBUT_NOUVEL_E is passed to both calls below, and nouvelExercice is computed from it only
  // after they return.
  DATE_CLOTURE = PARAM_PDTCL;
  {
    EvtParamRef evt(2, &PARAM_PDFEX, &DATE_DEBUT_NOUVEL_E);
    appelerProcedure("COMPTA", "COMPTA", "MOD_CAL_BIBLIOPROC", "CALCUL_DATE_NOUVEL_EX", &evt, -1);
  }
  {
    EvtParamRef evt(3, &PARAM_PDDEX, &DATE_DEBUT_NOUVEL_E, &DATE_CLOTURE);
    appelerProcedure("COMPTA", "COMPTA", "MOD_CAL_BIBLIOPROC", "TABLE_ANNEE_MOIS", &evt, -1);
  }

  // The period combo: every year-month of the dossier, then no period, then the
  // two exercises.
  const Valeur nouvelExercice = Valeur::entier(std::stoll(anneeMoisNouvelExercice()));
  // vide() drops the rows of any earlier fill before the combo is rebuilt.
  MEM04.initRequete();
  MEM04.vide();
  MEM02.initRequete();
  MEM02.activeRequete();
  // The first call passes 3 and each later call passes 1. The loop ends at the first nonzero code.
  for (int rc = MEM02.suivant(3); rc == 0; rc = MEM02.suivant(1)) {
    MEM04.raz();
    MEM04_ANMOI = MEM02_ANMOI;
    // For example, if the new exercise starts at 202407, then ANMOI 202406 gives "N" and 202407
    // gives "N+1".
    int order = comparer(Valeur::entier(MEM02_ANMOI.entier()), nouvelExercice);
    MEM04_EXERCICE = order < 0 ? "N" : "N+1";
    // Character positions 5–6 and 1–4 swap the parts, so "202406" is shown as "06/2024".
    MEM04_MOIAN = MEM02_ANMOI(5, 6) + "/" + MEM02_ANMOI(1, 4);
    MEM04.ecrit();
  }
  // The blank row is the "no period" choice. calculer_dates maps it to no lower bound and an upper
  // bound at the closing date.
  MEM04.raz();
  MEM04_ANMOI = "";
  MEM04.ecrit();
  for (const char* exercice : {"N", "N+1"}) {
    MEM04.raz();
    // The leading space is kept because periodNamed returns the same text and calculer_dates
    // compares against it.
    MEM04_ANMOI = std::string(" Exercice ") + exercice;
    MEM04_MOIAN = std::string(" Exercice ") + exercice;
    MEM04_EXERCICE = exercice;
    MEM04.ecrit();
  }
  MEM04.initRequete();
  MEM04.activeRequete();

  // The bounds are computed from whatever VMOIAN holds before the user has picked anything.
  appelerProcedure("", "", "", "CALCULER_DATES", nullptr, 0);
  openAccounts();

  // The screen starts with the piece filter off.
  VNPIEC_TOUS = "O";
  Automate::debut(e);
}

// ---------------------------------------------------------------------------- period

void MIRVAEAcces::vmoian_selection(Evt*) {
  // Rows after the new exercise's first month overlap it; the three rows without a
  // month compare as 0 and so are never overlapping.
  long long anmoi = 0;
  try {
    // entier() throws on the exercise rows, and the catch maps them to 0. The comparison is
    // strict, so for a start of 202407, 202408 gives "O" and 202407 gives "N".
    anmoi = MEM04_ANMOI.entier();
  } catch (const HostError&) {
    anmoi = 0;
  }
  MOANO_CHEV = anmoi > std::stoll(anneeMoisNouvelExercice()) ? "O" : "N";
}

namespace {

// The combo's row that a typed period names: the two exercises in any case and
// spacing, a month as MM/AAAA (M/AAAA too), nothing for no period; nullopt for a
// text that names none (a combo never gave one, a keyboard does).
std::optional<std::string> periodNamed(std::string_view entered) {
  const std::string typed = text::trim(entered), upper = text::upper(typed);
  if (upper.empty()) return "";
  // "EXERCICE " is nine characters, so "exercice n+1" becomes " Exercice N+1".
  if (upper == "EXERCICE N" || upper == "EXERCICE N+1") return " Exercice " + upper.substr(9);
  const std::size_t slash = typed.find('/');
  // The slash must sit at index 1 or 2, with exactly four characters after it, and the text may
  // hold only digits and that one slash. "6/2024" passes (slash 1, size 6). A text with no slash
  // fails, because find returns npos.
  if ((slash != 1 && slash != 2) || typed.size() != slash + 5 ||
      typed.find_first_not_of("0123456789/") != std::string::npos || typed.find('/', slash + 1) != std::string::npos)
    return std::nullopt;
  // The month is one or two digits, so stoi always gets a number here.
  const int month = std::stoi(typed.substr(0, slash));
  if (month < 1 || month > 12) return std::nullopt;
  // "6/2024" becomes "06/2024", and "12/2024" stays as it is.
  return (month < 10 ? "0" : "") + std::to_string(month) + typed.substr(slash);
}

}  // namespace

void MIRVAEAcces::vmoian(Evt* e) {
  std::optional<std::string> period = periodNamed(VMOIAN.chaine());
  if (!period) {
    refuseInput(e, "« " + VMOIAN.chaine() + " » n'est ni un mois MM/AAAA, ni « Exercice N », ni « Exercice N+1 »",
                "VMOIAN");
    return;
  }
  // The typed text is replaced by its combo form so that calculer_dates matches it exactly.
  VMOIAN = *period;
  appelerProcedure("", "", "", "CALCULER_DATES", nullptr, 0);
  ecran()->affiche("GRP1", "");
  requery();
}

// Closing the combo goes through the same check and requery as typing in it.
void MIRVAEAcces::vmoian_ferme(Evt* e) { vmoian(e); }

void MIRVAEAcces::calculer_dates(Evt*) {
  if (VMOIAN == "") {
    VDATE_MIN = "";
    VDATE_MAX = DATE_CLOTURE;
  } else if (VMOIAN == " Exercice N") {
    VDATE_MIN = PARAM_PDDEX;
    VDATE_MAX = PARAM_PDFEX;
  } else if (VMOIAN == " Exercice N+1") {
    VDATE_MIN = DATE_DEBUT_NOUVEL_E;
    VDATE_MAX = DATE_CLOTURE;
  } else {
    // For "06/2024", VDATE_MIN is "01/06/2024" and VDATE_MAX is the end of that month,
    // "30/06/2024".
    VDATE_MIN = "01/" + VMOIAN.chaine();
    VDATE_MAX = Date::dJour(Date::finMois(Date::jDate(VDATE_MIN.chaine())));
  }
  // The start and end fields are reset to the new bounds, so dates the user typed earlier are
  // dropped.
  VDATE_DEBUT = VDATE_MIN;
  VDATE_FIN = VDATE_MAX;
}

void MIRVAEAcces::verifierBorne(Evt* e, Date& date, const char* start, const char* control) {
  // A date outside the bounds is refused without a requery, and the message names both bounds.
  if (date < VDATE_MIN || date > VDATE_MAX) {
    refuseInput(e, start + VDATE_MIN + " et le " + VDATE_MAX + " !", control);
    return;
  }
  requery();
}

void MIRVAEAcces::vdate_debut(Evt* e) {
  verifierBorne(e, VDATE_DEBUT, "La date début doit être comprise entre le ", "VDATE_DEBUT");
}

void MIRVAEAcces::vdate_fin(Evt* e) {
  verifierBorne(e, VDATE_FIN, "La date fin doit être comprise entre le ", "VDATE_FIN");
}

// ---------------------------------------------------------------------------- filters

void MIRVAEAcces::vimput(Evt*) { requery(); }

void MIRVAEAcces::vnpiec(Evt*) {
  // An empty piece number turns "all pieces" on, and any number turns it off. The group redrawn is
  // the kind's pieceGroup().
  VNPIEC_TOUS = VNPIEC == "" ? "O" : "";
  ecran()->affiche(pieceGroup(), "");
  requery();
}

void MIRVAEAcces::vnpiec_tous(Evt*) {
  // Unchecking "all" leaves VNPIEC as it was.
  if (VNPIEC_TOUS == "O") VNPIEC = "";
  ecran()->affiche(pieceGroup(), "");
  requery();
}

// ---------------------------------------------------------------------------- list

void MIRVAEAcces::active_requete(Evt* e) {
  // The base request runs first, then initRequete starts the main request afresh. Filters are
  // added in this order: type, dates, the kind's accounts, piece, posting state.
  Scritere::active_requete(e);
  Table& main = *table(false);
  main.initRequete();
  main.ajouteFiltre(TYPE, '=', kind_.type, 'A');
  main.keepOnlyDates(DTOPE);
  // Each date bound is added only when the field tests true, so the "no period" choice sets no
  // lower bound.
  if (VDATE_DEBUT) main.ajouteFiltre(DTOPE, '+', VDATE_DEBUT, 'A');
  if (VDATE_FIN) main.ajouteFiltre(DTOPE, '-', VDATE_FIN, 'A');
  filterOnAccounts(main);
  if (VNPIEC) main.ajouteFiltre(NPIEC, '=', VNPIEC, 'A');
  // The dossier keeps each operation's posting state (its piece validated for good,
  // or gone with the closing of a past exercise), so that an index gives only the
  // rows of the state asked for: a state no row has costs no more than one that
  // fills a page. Any other text asks for every state.
  if (VIMPUT == "O" || VIMPUT == "N") main.ajouteFiltre(POSTED, '=', VIMPUT, 'A');
  main.choisitIndex("INDX1", 'A');
  main.activeRequete();
  // Passing false means the message appears only when the set of left-out rows has changed.
  reportUnreadableDates(false);
  ecran()->affiche("LST", "");
}

// An operation whose date was edited by hand into no date belongs to no period: no
// list can hold it, so the user is told which, by table, row, column and value, each
// time the operations left out change and before each list print.
void MIRVAEAcces::reportUnreadableDates(bool always) {
  // At most ten rows are named. For example, with 13 left out the text ends with "@et 3 autres".
  constexpr std::size_t kNamed = 10;
  const Table::UnreadableDates left = table(false)->unreadableDates(DTOPE, kNamed);
  std::string text;
  if (left.count > 0) {
    text = left.count == 1 ? "Cette opération ne peut figurer dans la liste, sa date est illisible :"
                           : "Ces opérations ne peuvent figurer dans la liste, leur date est illisible :";
    for (const std::string& row : left.named) text += "@" + row;
    const long long more = left.count - static_cast<long long>(left.named.size());
    if (more > 0) text += "@et " + std::to_string(more) + (more == 1 ? " autre" : " autres");
    text += left.count == 1 ? "@Corrigez sa date pour la retrouver." : "@Corrigez leur date pour les retrouver.";
  }
  const bool changed = text != unreadableShown_;
  // An empty text is stored too, so rows that vanish and later return are reported again.
  unreadableShown_ = text;
  if (!text.empty() && (always || changed)) messageOk(text);
}

void MIRVAEAcces::debut_activation(Evt*) { requery(); }

void MIRVAEAcces::lst_selection(Evt* e) { describeRow(e); }

std::string MIRVAEAcces::goneRowText() const {
  return "L'opération choisie a été supprimée par un autre utilisateur : la liste est relue.";
}

std::string MIRVAEAcces::rowAccountTitle(Table& accounts, Champ& number, Champ& title) {
  // A code of 0 means the account was found. Otherwise raz() clears the account record, so no
  // stale title stays with the row.
  if (accounts.lit(3, number, '=', NUMCP) == 0) return title.chaine();
  accounts.raz();
  return kind_.rowUnknownTitle + NUMCP + "> inexistant !";
}

void MIRVAEAcces::readAccountsAhead(Table& main, const std::vector<Table::Position>& rows, Table& accounts,
                                    Champ& number) {
  std::vector<Valeur> numbers;
  numbers.reserve(rows.size());
  // Each position is revisited on main to read its NUMCP, and all the numbers then go to a single
  // prelit call.
  for (const Table::Position& row : rows) {
    main.replacer(row);
    numbers.push_back(NUMCP.valeur());
  }
  accounts.prelit(number, numbers);
}

// An empty list disables the three actions that need a row, and a full list enables them again.
void MIRVAEAcces::lst_liste_vide(Evt*) { ecran()->interdit("GERER", "MODIFIER", "VISU_PIECE", ""); }

void MIRVAEAcces::lst_liste_pleine(Evt*) { ecran()->autorise("GERER", "MODIFIER", "VISU_PIECE", ""); }

// ---------------------------------------------------------------------------- dossier control

void MIRVAEAcces::controler_dossier(Evt* e) {
  int code = 0;
  // Code 0 lets modifier and creer go on. With "C", the reopening module runs only when MESS_ON
  // leaves erreurMethode() at 1. PARAM is then reread, and the code drops to 0 only if PXCLO is
  // now "N". With "O", the message is shown and the code stays 1.
  if (PARAM_PXCLO == "C") {
    code = 1;
    EvtParamRef question(1, libelle("02401") + libelle("024011"));
    appelerProcedure("*", "CPMESSAG", "INTERFACE", "MESS_ON", &question, -1);
    if (erreurMethode() == 1) {
      Chaine moduleName(kind_.accessModule());
      EvtParamRef evt(1, &moduleName);
      appelerModule("", "COMPTA", "LANCE_REOUVERTURE_ANNU", &evt);
      PARAM.lit(3, PARAM_PNUME, '=', Valeur::entier(1));
      if (PARAM_PXCLO == "N") code = 0;
    }
  } else if (PARAM_PXCLO == "O") {
    messageOk(libelle("0240"));
    code = 1;
  }
  erreurMethode(code, e);
}

// ---------------------------------------------------------------------------- actions

void MIRVAEAcces::ouvrirGestion(const char* mode) {
  Chaine V_MODE("V_MODE", "", "", 4, nullptr);
  V_MODE = mode;
  lancerModule("", "MIRVAE", kind_.entryModule().c_str(), new EvtParamVal(2, &IDENT, &V_MODE));
}

void MIRVAEAcces::gerer(Evt*) {
  if (!selectionStands()) return;
  VIDENT = IDENT;
  // The entry mode depends on the closing state read from PARAM_PXCLO.
  ouvrirGestion(PARAM_PXCLO == "C" || PARAM_PXCLO == "O" ? "Vv" : "VMCAv");
}

void MIRVAEAcces::modifier(Evt*) {
  appelerProcedure("", "", "", "CONTROLER_DOSSIER", nullptr, 0);
  // The dossier check runs through appelerProcedure, and its result is read back through
  // erreurMethode() before the selection is checked.
  if (erreurMethode() != 0 || !selectionStands()) return;
  VIDENT = IDENT;
  ouvrirGestion("VMCAm");
}

void MIRVAEAcces::creer(Evt*) {
  appelerProcedure("", "", "", "CONTROLER_DOSSIER", nullptr, 0);
  if (erreurMethode() != 0) return;
  // VIDENT is cleared because no existing operation is chosen.
  VIDENT = "";
  ouvrirGestion("VMCAc");
}

void MIRVAEAcces::impr_fiche(Evt*) {
  if (!selectionStands()) return;
  Chaine V_REQUETE("V_REQUETE", "", "", 4, nullptr);
  V_REQUETE = model::requeteFiche(IDENT.chaine());
  Chaine name(kind_.printForm());
  EvtParamRef evt(2, &name, &V_REQUETE);
  appelerProcedure("*", "MIRVAE", "INTERFACE", "IMPRESSION", &evt, -1);
}

void MIRVAEAcces::impr_liste(Evt*) {
  Chaine V_REQUETE("V_REQUETE", "", "", 4, nullptr);
  // The list is printed with the live request text, so it matches the filters on screen. Passing
  // true warns even when the left-out rows have not changed.
  V_REQUETE = table(false)->requete();
  reportUnreadableDates(true);
  Chaine name(kind_.printList());
  EvtParamRef evt(2, &name, &V_REQUETE);
  appelerProcedure("*", "MIRVAE", "INTERFACE", "IMPRESSION", &evt, -1);
}

void MIRVAEAcces::visu_piece(Evt*) {
  if (!selectionStands()) return;
  // An empty NPIES blocks the action, and a number with no PIECE record is refused before VISUECRI
  // opens.
  if (NPIES == "") {
    BoiteMessage("Opération refusée car la pièce n'a pas été comptabilisée.", 0, nullptr);
    return;
  }
  if (PIECE.lit(3, PIECE_NPIES, '=', NPIES) != 0) {
    BoiteMessage("Opération impossible car la pièce <" + NPIES + "> est inexistante !", 0, nullptr);
    return;
  }
  EvtParamRef evt(1, &NPIES);
  appelerModule("", "COMPTA", "VISUECRI", &evt);
}

}  // namespace browser
