/*
 * Drives the screen that breaks one operation line's amount down over analytic sections. The
 * constructor reads the launch parameters and maps each screen event name to a handler. debut
 * loads the post and key and fills the line's starting rows, and the row handlers check each
 * section and amount as it is entered. Rows are kept in MIRVAANA_M01, or in the memory image
 * MEM_MIRVAANA while the list is on screen, and calcul_total_ventile recomputes the footer totals
 * after every change to them. A distribution key spreads the line through spreadByKey, and
 * takeRemainder and firstRowTakesRemainder bring the rounded shares back to the line's amount.
 * Only after validation are the chosen post and key copied back into the parameters the caller
 * passed by reference.
 */
#include "analytic/gest_ana.h"

#include "host/currency.h"
#include "host/error.h"
#include <algorithm>
#include <vector>

#include "host/session.h"
#include "model/dossier_parameters.h"

namespace analytic {

using host::EvtParamRef;
using host::EvtParamVal;

namespace {
// Modules that lire calls: posts are read into I_CPPOANA, distribution keys into I_CPCRITA and
// sections into I_CPSECAN.
constexpr const char* kPosts = "CPPOANA";
constexpr const char* kKeys = "CPCRITA";
constexpr const char* kSections = "CPSECAN";
// This is both the list column that a section refusal focuses and the name of the branch that
// checks it, so cpsecan_choisir can run that check by name.
constexpr const char* kSectionColumn = "LST_MIRVAANA_M01.CSECT";
}  // namespace

MIRVAEGest_ana::MIRVAEGest_ana(Evt* e) : Gestion_document2(e) {
  Evt* launch = lancement();
  // The order here is the order of the caller's parameters: the i-th one passed fills params[i].
  Donnee* params[] = {&PIDENT, &PMODE, &P_DTOPE, &P_COURS, &P_CPOST, &P_CCRIT,
                      &P_CSECT, &P_MTDEBS, &P_MTCRES, &P_SIGNE, &P_SAISIE_OBLIGATOIRE};
  // A caller passing fewer parameters leaves the remaining fields at their defaults, and any
  // parameter past the eleventh is not read.
  int count = std::min<int>(launch->nbParams(), std::size(params));
  // The post and the key go back to the caller; the rest is read once.
  for (int i = 0; i < count; ++i) launch->param(i, *params[i], params[i] == &P_CPOST || params[i] == &P_CCRIT);
  nomBase("CP");
  nomLibelles("LIBE1", "LIBEL");
  nomEcran("+GEST_ANA");
  modeSaisie(PMODE);
  nomTable("MIRVAL_M01", nullptr);
  configureDocument("P1,LST", "LST", "MIRVAANA_M01");

  // Each name is an event raised by the screen or by appelerProcedure in this code; the branch
  // runs the handler of the same name.
  addBranch("INIT", [this](Evt* ev) { init(ev); });
  addBranch("DEBUT", [this](Evt* ev) { debut(ev); });
  addBranch("V_CPOST", &MIRVAEGest_ana::v_cpost);
  addBranch("CPPOANA_CHOISIR", &MIRVAEGest_ana::cppoana_choisir);
  addBranch("V_CCRIT", &MIRVAEGest_ana::v_ccrit);
  addBranch("CPCRITA_CHOISIR", &MIRVAEGest_ana::cpcrita_choisir);
  addBranch("SELECTION", [this](Evt* ev) { selection(ev); });
  addBranch("CTRL_DEBUT_LIGNE", [this](Evt* ev) { ctrl_debut_ligne(ev); });
  addBranch("DEBUT_CREATION_LIGNE", [this](Evt* ev) { debut_creation_ligne(ev); });
  addBranch("LST_MIRVAANA_M01.CSECT", &MIRVAEGest_ana::lst_mirvaana_m01_csect);
  addBranch("CPSECAN_CHOISIR", &MIRVAEGest_ana::cpsecan_choisir);
  addBranch("VALIDATION", [this](Evt* ev) { validation(ev); });
  addBranch("APRES_VALIDATION", [this](Evt* ev) { apres_validation(ev); });
  addBranch("B_ABAND_DOC", &MIRVAEGest_ana::b_aband_doc);
  addBranch("APRES_ABANDON", [this](Evt* ev) { apres_abandon(ev); });
  addBranch("VALIDATION_LIGNE", [this](Evt* ev) { validation_ligne(ev); });
  addBranch("APRES_VALIDATION_LIGNE", [this](Evt* ev) { apres_validation_ligne(ev); });
  addBranch("APRES_SUPPRESSION_LIGNE", [this](Evt* ev) { apres_suppression_ligne(ev); });
  addBranch("BT_SOLDE", &MIRVAEGest_ana::bt_solde);
  addBranch("CALCUL_TOTAL_VENTILE", &MIRVAEGest_ana::calcul_total_ventile);
  addBranch("SECTIONS_PAR_CLE", &MIRVAEGest_ana::sections_par_cle);
  addBranch("CREAT_VENTILATION_AUTO", &MIRVAEGest_ana::creat_ventilation_auto);
  addBranch("MODIF_VENTILATION_AUTO", &MIRVAEGest_ana::modif_ventilation_auto);
  addBranch("CTRL_CHOISIR", [this](Evt* ev) { ctrl_choisir(ev); });
}

// ---------------------------------------------------------------------------- helpers

void MIRVAEGest_ana::messageOk(const std::string& text) {
  EvtParamVal message(1, text);
  appelerProcedure("*", "CPMESSAG", "INTERFACE", "MESS_OK", &message, -1);
}

// Shows the message, moves focus to control, then rejects the event and sets method error 1, so
// the branch that called it ends refused.
void MIRVAEGest_ana::refuser(Evt* e, const std::string& message, const char* control) {
  messageOk(message);
  controler(control);
  rejeter(e);
  erreurMethode(1, e);
}

bool MIRVAEGest_ana::lire(const char* module, const char* procedure, Donnee& code, Table& record) {
  EvtParamRef param(1, &code);
  appelerProcedure("*1", module, "INTERFACE", procedure, &param, -1);
  // The procedure's outcome is the method error it leaves behind: 0 means the code was found.
  bool found = erreurMethode() == 0;
  record.initRequete();
  record.activeRequete();
  // suivant(3) reads the first row of the query just activated and returns 0 when there is one. A
  // missing code or an empty result leaves record blank, so its fields read empty afterwards.
  if (!found || record.suivant(3) != 0) {
    record.raz();
    return false;
  }
  return true;
}

// ATTRIBUE_NUMERO fills ident through the reference parameter, 8 wide, and VALIDE_NUMERO is then
// run on the same parameters to confirm that number.
void MIRVAEGest_ana::nouvelIdentifiant(Donnee& ident) {
  Entier largeur(8);
  EvtParamRef params(6, "CP", "NDOC", "MIRVAANA", "", &largeur, &ident);
  appelerProcedure("*", "ZEFNDOC", "INTERFACE", "ATTRIBUE_NUMERO", &params, -1);
  appelerProcedure("*", "ZEFNDOC", "INTERFACE", "VALIDE_NUMERO", &params, -1);
}

void MIRVAEGest_ana::openForChange() {
  // The screen opens in modification: only a model that asks for the change to be
  // announced gets it.
  if (aBranche("CTRL_DEBUT_MODIF")) appelerProcedure("", "", "", "CTRL_DEBUT_MODIF", nullptr, 0);
}

// Filters on NUMERO against the line's prefix, PIDENT followed by '|'; for PIDENT 12 the prefix is
// 12|, the form every row of the line is stored under.
void MIRVAEGest_ana::selectStoredRows() {
  MIRVAANA_M01.initRequete();
  MIRVAANA_M01.ajouteFiltre(MIRVAANA_M01_NUMERO, '/', PIDENT.chaine() + "|");
  MIRVAANA_M01.activeRequete();
}

// Restarts an unfiltered query on the image, so the next suivant(3) reads its first row.
void MIRVAEGest_ana::selectImage(Table& image) {
  image.initRequete();
  image.activeRequete();
}

// ---------------------------------------------------------------------------- start

void MIRVAEGest_ana::init(Evt* e) { Gestion_document::init(e); }

void MIRVAEGest_ana::debut(Evt* e) {
  // Without the dossier parameters the screen does not start; the currency identifier read next
  // comes from PARAM.
  if (!model::readDossierParameters(*this, PARAM, PARAM_PNUME, e)) return;
  EvtParamRef devise(1, &PARAM_MONNAIE_IDENT);
  appelerProcedure("*1", "MONNAIE", "INTERFACE", "LECTURE", &devise, -1);
  Automate::debut(e);
  // The amounts come in the currency of the line's operation, already in force.
  Chaine courante(session().devises() ? session().devises()->courante() : PARAM_MONNAIE_IDENT.chaine());
  Chaine options("D");
  EvtParamRef bascule(4, &courante, &P_DTOPE, &P_COURS, &options);
  // Hands the currency, the line's date and its rate to the model's CTRL_BASCULER before any
  // amount below is computed.
  appelerProcedure("", "", "", "CTRL_BASCULER", &bascule, 0);

  // The line amount as shown is both sides summed times P_SIGNE: a debit of 100, a credit of 0 and
  // sign -1 give V_MTLIG -100.
  V_MTLIG = (P_MTDEBS.decimal() + P_MTCRES.decimal()) * Decimal(P_SIGNE.entier());
  V_CPOST = P_CPOST;
  V_CCRIT = P_CCRIT;
  // An empty code clears the record instead of reading it, so the post and key tables show
  // nothing.
  if (P_CPOST.chaine().empty()) I_CPPOANA.raz();
  else lire(kPosts, "LECTURE", V_CPOST, I_CPPOANA);
  if (P_CCRIT.chaine().empty()) I_CPCRITA.raz();
  else lire(kKeys, "LECTURE", V_CCRIT, I_CPCRITA);

  // The main table is restricted to the line itself, through its IDENT.
  table(false)->initRequete();
  table(false)->ajouteFiltre(MIRVAL_M01_IDENT, '=', PIDENT);
  table(false)->activeRequete();
  selectStoredRows();
  // Chooses the starting rows. Stored rows are kept and rescaled to the current amount; failing
  // that, a key read above spreads the line; failing that, a section passed by the caller takes
  // the whole line as one row. With none of these, the line starts with no rows.
  if (MIRVAANA_M01.suivant(3) == 0) {
    appelerProcedure("", "", "", "MODIF_VENTILATION_AUTO", nullptr, 0);
  } else if (!I_CPCRITA_IDENT.chaine().empty()) {
    appelerProcedure("", "", "", "CREAT_VENTILATION_AUTO", nullptr, 0);
  } else if (!P_CSECT.chaine().empty()) {
    MIRVAANA_M01.raz();
    nouvelIdentifiant(MIRVAANA_M01_IDENT);
    // The NUMERO is the line's prefix plus the identifier just drawn, the same form that
    // creat_ventilation_auto writes.
    MIRVAANA_M01_NUMERO = PIDENT.chaine() + "|" + MIRVAANA_M01_IDENT.chaine();
    MIRVAANA_M01_CSECT = P_CSECT;
    // Both sides are copied as passed, so this single row holds the line's full amount.
    MIRVAANA_M01_MTADE = P_MTDEBS;
    MIRVAANA_M01_MTACR = P_MTCRES;
    MIRVAANA_M01.ecrit();
  }
  MIRVAANA_M01.raz();
  appelerProcedure("", "", "", "CALCUL_TOTAL_VENTILE", nullptr, 0);
}

// ---------------------------------------------------------------------------- totals

void MIRVAEGest_ana::calcul_total_ventile(Evt*) {
  Decimal debit, credit;
  auto add = [&](Table& rows, Champ& mtade, Champ& mtacr) {
    // suivant(3) reads the first row and suivant(1) each next one; the loop stops on the first
    // nonzero return.
    for (int rc = rows.suivant(3); rc == 0; rc = rows.suivant(1)) {
      debit += mtade.decimal();
      credit += mtacr.decimal();
    }
  };
  selectImage(MEM_MIRVAANA);
  // Before the document is shown its rows are only stored; once it is, the image
  // is the breakdown, even when the user deleted every row of it.
  if (MEM_MIRVAANA.nombre() > 0 || !modeCourant().empty()) {
    add(MEM_MIRVAANA, MEM_MIRVAANA_MTADE, MEM_MIRVAANA_MTACR);
  } else {
    // A Table object of its own, named MIRVAANA_TOTAL, reads the stored rows, leaving the query of
    // the MIRVAANA_M01 member as it is.
    Table stored(this, "", "MIRVAANA_M01", "MIRVAANA_TOTAL");
    Champ numero("NUMERO", &stored), mtade("MTADE", &stored), mtacr("MTACR", &stored);
    stored.initRequete();
    stored.ajouteFiltre(numero, '/', PIDENT.chaine() + "|");
    stored.activeRequete();
    add(stored, mtade, mtacr);
  }
  V_TOT_DEBS = debit;
  V_TOT_CRES = credit;
  // Each side's remainder is the line minus its rows: with P_MTDEBS 100 and debit rows of 60 and
  // 30, V_TOT_DEBS is 90 and V_RESTE_DEBS is 10. A negative remainder means the rows exceed the
  // line.
  V_RESTE_DEBS = P_MTDEBS.decimal() - debit;
  V_RESTE_CRES = P_MTCRES.decimal() - credit;
  Decimal sign(P_SIGNE.entier());
  // The signed totals follow V_MTLIG's convention: with P_SIGNE -1, the example gives V_TOT_ANA
  // -90 and V_RESTE_ANA -10.
  V_TOT_ANA = (debit + credit) * sign;
  V_RESTE_ANA = (V_RESTE_DEBS.decimal() + V_RESTE_CRES.decimal()) * sign;
  ecran()->affiche("CHAMP_PIED", "");
}

// ---------------------------------------------------------------------------- rows

void MIRVAEGest_ana::selection(Evt*) {
  // Reads the current row's section, so I_CPSECAN's closed flag matches that row, and shows the
  // row's amount signed the way V_MTLIG is.
  lire(kSections, "LECTURE", MIRVAANA_M01_CSECT, I_CPSECAN);
  V_MTANA = (MIRVAANA_M01_MTADE.decimal() + MIRVAANA_M01_MTACR.decimal()) * Decimal(P_SIGNE.entier());
}

void MIRVAEGest_ana::ctrl_debut_ligne(Evt* e) {
  Sdocum::ctrl_debut_ligne(e);
  // selection runs again here, so the closed check below sees the section of the row about to be
  // entered.
  selection(e);
  ecran()->autorise("BT_SOLDE", "");
  // A closed section's row keeps its amount.
  if (I_CPSECAN_SCLOT == "O")
    ecran()->interdit("LST_MIRVAANA_M01.MTADE", "LST_MIRVAANA_M01.MTACR", "LST_V_MTANA", "BT_SOLDE", "");
  else
    ecran()->autorise("LST_MIRVAANA_M01.MTADE", "LST_MIRVAANA_M01.MTACR", "LST_V_MTANA", "");
}

void MIRVAEGest_ana::debut_creation_ligne(Evt* e) {
  Sdocum::debut_creation_ligne(e);
  V_MTANA = Decimal();
  // A new row has no section yet; BT_SOLDE is enabled again only once lst_mirvaana_m01_csect
  // accepts one.
  ecran()->interdit("BT_SOLDE", "");
}

void MIRVAEGest_ana::lst_mirvaana_m01_csect(Evt* e) {
  // The section text is taken before lire, which passes the code by reference. An empty section
  // passes the lookup and only skips the checks below.
  std::string section = MIRVAANA_M01_CSECT.chaine();
  if (!lire(kSections, "LECTURE", MIRVAANA_M01_CSECT, I_CPSECAN) && !section.empty())
    return refuser(e, "La section est inexistante !", kSectionColumn);
  ecran()->fonction(20, "LST");
  // An empty section returns here without enabling BT_SOLDE; validation_ligne refuses it later.
  if (section.empty()) return;
  // MEM_MIRVAANA2 is a second cursor on the same memory image, used to scan the other rows. The
  // edited row is skipped by its NUMERO, so re-entering its own section is not a duplicate.
  selectImage(MEM_MIRVAANA2);
  for (int rc = MEM_MIRVAANA2.suivant(3); rc == 0; rc = MEM_MIRVAANA2.suivant(1))
    if (MEM_MIRVAANA2_NUMERO.chaine() != MIRVAANA_M01_NUMERO.chaine() && MEM_MIRVAANA2_CSECT.chaine() == section)
      return refuser(e, "La section a déjà été saisie !", kSectionColumn);
  // CLOAN "O" exempts the section from the closed flag and from both date limits. Otherwise an
  // empty date sets no limit, and a date equal to P_DTOPE passes.
  if (I_CPSECAN_CLOAN != "O") {
    if (I_CPSECAN_SCLOT == "O") return refuser(e, "Cette section est clôturée...Saisie impossible !", kSectionColumn);
    if (!I_CPSECAN_DTOUV.estVide() && I_CPSECAN_DTOUV > P_DTOPE)
      return refuser(e,
                     "La date d'ouverture de la section est postérieure à la date d'opération...Saisie impossible !",
                     kSectionColumn);
    if (!I_CPSECAN_DTCLO.estVide() && I_CPSECAN_DTCLO < P_DTOPE)
      return refuser(e, "La date de clôture de la section est antérieure à la date d'opération...Saisie impossible ",
                     kSectionColumn);
  }
  ecran()->autorise("BT_SOLDE", "");
}

void MIRVAEGest_ana::validation_ligne(Evt* e) {
  if (MIRVAANA_M01_CSECT.chaine().empty())
    return refuser(e, "La saisie d'une section est obligatoire !", kSectionColumn);
  // V_MTANA is shown signed, so multiplying by P_SIGNE turns it back into the stored amount,
  // placed on the movement's side only. With sign -1 and V_MTANA -40 on a debit line, MTADE gets
  // 40 and MTACR gets 0.
  Decimal amount = V_MTANA.decimal() * Decimal(P_SIGNE.entier());
  MIRVAANA_M01_MTADE = debitMovement() ? amount : Decimal();
  MIRVAANA_M01_MTACR = debitMovement() ? Decimal() : amount;
  if (MIRVAANA_M01_MTADE == 0 && MIRVAANA_M01_MTACR == 0)
    return refuser(e, "La saisie d'un montant est obligatoire !", kSectionColumn);
  // A row being modified keeps its identifier; only a new row draws one.
  if (MIRVAANA_M01_IDENT.chaine().empty()) nouvelIdentifiant(MIRVAANA_M01_IDENT);
  Sdocum::validation_ligne(e);
}

void MIRVAEGest_ana::apres_validation_ligne(Evt*) {
  appelerProcedure("", "", "", "CALCUL_TOTAL_VENTILE", nullptr, 0);
}

void MIRVAEGest_ana::apres_suppression_ligne(Evt*) {
  appelerProcedure("", "", "", "CALCUL_TOTAL_VENTILE", nullptr, 0);
}

// Fills the current row, on the movement's side, with what the other rows leave of the line.
void MIRVAEGest_ana::bt_solde(Evt*) {
  if (MIRVAANA_M01_CSECT.chaine().empty()) return;
  Monnaie V_SOLDE_DEB("V_SOLDE_DEB", "", "", 4, this), V_SOLDE_CRE("V_SOLDE_CRE", "", "", 4, this);
  Decimal debit, credit;
  selectImage(MEM_MIRVAANA2);
  for (int rc = MEM_MIRVAANA2.suivant(3); rc == 0; rc = MEM_MIRVAANA2.suivant(1)) {
    // The current row is skipped by NUMERO, so its old amount does not count.
    if (MEM_MIRVAANA2_NUMERO.chaine() == MIRVAANA_M01_NUMERO.chaine()) continue;
    debit += MEM_MIRVAANA2_MTADE.decimal();
    credit += MEM_MIRVAANA2_MTACR.decimal();
  }
  V_SOLDE_DEB = debit;
  V_SOLDE_CRE = credit;
  EvtParamVal liste(1, "LST");
  // The list is put into modification before the row's amount changes.
  appelerProcedure("", "", "", "CTRL_DEBUT_MODIF_LISTE", &liste, 0);
  // What the other rows already cover is never taken back from this one.
  if (debitMovement())
    MIRVAANA_M01_MTADE = V_SOLDE_DEB >= P_MTDEBS ? Decimal() : P_MTDEBS.decimal() - debit;
  else
    MIRVAANA_M01_MTACR = V_SOLDE_CRE >= P_MTCRES ? Decimal() : P_MTCRES.decimal() - credit;
  // With P_MTDEBS 100 and the other rows covering 70, MTADE becomes 30; with 120 covered it
  // becomes 0. V_MTANA then follows, signed.
  V_MTANA = (MIRVAANA_M01_MTADE.decimal() + MIRVAANA_M01_MTACR.decimal()) * Decimal(P_SIGNE.entier());
  ecran()->fonction(20, "LST");
}

// ---------------------------------------------------------------------------- document

void MIRVAEGest_ana::validation(Evt* e) {
  // Only a started breakdown must add up: rows of 60 against a line of 100 are refused, but a line
  // with no rows passes this check.
  bool brokenDown = V_TOT_DEBS != 0 || V_TOT_CRES != 0;
  bool remains = V_RESTE_DEBS != 0 || V_RESTE_CRES != 0;
  if (brokenDown && remains) return refuser(e, "Le total ventilé est différent du montant du mouvement !", "LST");
  // Where the caller requires it, a nonzero line must have a post chosen; a line whose two sides
  // are zero is never held to this.
  if (P_SAISIE_OBLIGATOIRE == "O" && I_CPPOANA_IDENT.chaine().empty() && (P_MTDEBS != 0 || P_MTCRES != 0))
    return refuser(e, "La saisie de la ventilation analytique est obligatoire pour ce compte !", "V_CPOST");
  Gestion_document2::validation(e);
}

// The chosen post and key reach the caller's reference parameters only here, after a validated
// document.
void MIRVAEGest_ana::apres_validation(Evt*) {
  P_CPOST = V_CPOST;
  P_CCRIT = V_CCRIT;
}

// In view mode the screen exits at once, without running the ABAND_DOC procedure.
void MIRVAEGest_ana::b_aband_doc(Evt* e) {
  if (consultation()) {
    sortir(e, 0);
    return;
  }
  appelerProcedure("", "", "", "ABAND_DOC", nullptr, 0);
}

// Abandoning brings the post and key back to what the caller passed and rereads them, so the
// header shows them again.
void MIRVAEGest_ana::apres_abandon(Evt* e) {
  Sdocum::apres_abandon(e);
  V_CPOST = P_CPOST;
  lire(kPosts, "LECTURE", V_CPOST, I_CPPOANA);
  V_CCRIT = P_CCRIT;
  lire(kKeys, "LECTURE", V_CCRIT, I_CPCRITA);
  ecran()->affiche("P1", "");
}

void MIRVAEGest_ana::ctrl_choisir(Evt* e) {
  // A choice asked on the section column goes to the section picker; any other field goes to the
  // base class's choice.
  if (e && e->nbParams() > 0 && e->parametre(0).chaine() == kSectionColumn) {
    appelerProcedure("", "", "", "CPSECAN_CHOISIR", nullptr, 0);
    return;
  }
  Gestion_document2::ctrl_choisir(e);
}

// ---------------------------------------------------------------------------- posts, keys, sections

void MIRVAEGest_ana::v_cpost(Evt* e) {
  // An unknown non-empty post is refused, while an empty one has I_CPPOANA cleared by lire and is
  // accepted.
  if (!lire(kPosts, "LECTURE", V_CPOST, I_CPPOANA) && !V_CPOST.chaine().empty())
    return refuser(e, "Le poste est inexistant !", "V_CPOST");
  ecran()->affiche("TBL_POANA", "");
}

void MIRVAEGest_ana::v_ccrit(Evt* e) {
  if (!lire(kKeys, "LECTURE", V_CCRIT, I_CPCRITA) && !V_CCRIT.chaine().empty())
    return refuser(e, "La clé de répartition est inexistante !", "V_CCRIT");
  ecran()->affiche("TBL_CRITA", "");
  // A key typed spreads the line as one chosen does; none leaves the rows to the hand.
  if (!V_CCRIT.chaine().empty()) spreadByChosenKey();
}

void MIRVAEGest_ana::cppoana_choisir(Evt*) {
  if (consultation()) return messageOk("Opération interdite en mode visualisation !");
  // CHOIX lets the user pick a post, written into V_CPOST. An empty label afterwards means nothing
  // was picked, so the post is cleared.
  lire(kPosts, "CHOIX", V_CPOST, I_CPPOANA);
  openForChange();
  if (I_CPPOANA_LPOST.chaine().empty()) {
    I_CPPOANA.raz();
    V_CPOST = "";
  }
  ecran()->affiche("V_CPOST", "TBL_POANA", "");
}

void MIRVAEGest_ana::cpcrita_choisir(Evt*) {
  if (consultation()) return messageOk("Opération interdite en mode visualisation !");
  // This works as the post choice does, but the rows are then spread again by the key whatever the
  // outcome, even when the choice was cleared.
  lire(kKeys, "CHOIX", V_CCRIT, I_CPCRITA);
  openForChange();
  if (I_CPCRITA_LCRIT.chaine().empty()) {
    I_CPCRITA.raz();
    V_CCRIT = "";
  }
  ecran()->affiche("V_CCRIT", "TBL_CRITA", "");
  spreadByChosenKey();
}

// The rows are replaced first, then the totals are recomputed, then the list is redisplayed, so
// the footer and the list both show the new rows.
void MIRVAEGest_ana::spreadByChosenKey() {
  appelerProcedure("", "", "", "SECTIONS_PAR_CLE", nullptr, 0);
  appelerProcedure("", "", "", "CALCUL_TOTAL_VENTILE", nullptr, 0);
  ecran()->affiche("LST", "");
}

void MIRVAEGest_ana::cpsecan_choisir(Evt* e) {
  if (consultation()) return messageOk("Opération interdite en mode visualisation !");
  // The chosen section is written into the current row, then put through the same branch a typed
  // section goes through, so all of its checks apply.
  lire(kSections, "CHOIX", MIRVAANA_M01_CSECT, I_CPSECAN);
  EvtParamVal liste(1, "LST");
  appelerProcedure("", "", "", "CTRL_DEBUT_MODIF_LISTE", &liste, 0);
  if (I_CPSECAN_LSECT.chaine().empty()) MIRVAANA_M01_CSECT = "";
  appelerProcedure("", "", "", kSectionColumn, e, 0);
}

// ---------------------------------------------------------------------------- spreads

std::string MIRVAEGest_ana::keySectionRefusal(const std::string& section) {
  // Applies the same checks as lst_mirvaana_m01_csect except the duplicate test, and returns the
  // refusal as text instead of rejecting an event.
  Chaine code(section);
  if (!lire(kSections, "LECTURE", code, I_CPSECAN)) return "La section " + section + " est inexistante !";
  if (I_CPSECAN_CLOAN == "O") return "";
  if (I_CPSECAN_SCLOT == "O") return "La section " + section + " est clôturée !";
  if (!I_CPSECAN_DTOUV.estVide() && I_CPSECAN_DTOUV > P_DTOPE)
    return "La date d'ouverture de la section " + section + " est postérieure à la date d'opération !";
  if (!I_CPSECAN_DTCLO.estVide() && I_CPSECAN_DTCLO < P_DTOPE)
    return "La date de clôture de la section " + section + " est antérieure à la date d'opération !";
  return "";
}

void MIRVAEGest_ana::spreadByKey(const std::function<void(const std::string&, const Decimal&)>& add) {
  Double TOT_VENTIL("TOT_VENTIL", "", "", 4, this);
  std::vector<std::pair<std::string, Decimal>> shares;
  Decimal total;
  VENSE.initRequete();
  VENSE.ajouteFiltre(VENSE_CCRIT, '=', I_CPCRITA_IDENT);
  VENSE.activeRequete();
  // Collects every share of the key in I_CPCRITA_IDENT along with their total.
  for (int rc = VENSE.suivant(3); rc == 0; rc = VENSE.suivant(1)) {
    shares.emplace_back(VENSE_CSECT.chaine(), VENSE_MTVEN.decimal());
    total += VENSE_MTVEN.decimal();
  }
  TOT_VENTIL = total;
  // A key whose shares total zero spreads nothing, which also keeps the division below from being
  // by zero.
  if (total == Decimal()) return;
  std::vector<std::pair<std::string, Decimal>> rows;
  for (const auto& [section, share] : shares) {
    // Zero shares and refused sections are left out, and each refusal is shown. Their shares still
    // count in total, so the kept rows fall short and takeRemainder gives the shortfall to the
    // first kept row.
    if (share == Decimal()) continue;
    std::string refusal = keySectionRefusal(section);
    if (!refusal.empty()) {
      messageOk(refusal);
      continue;
    }
    // Each row is the line times its share of the total, rounded to 2 decimals: 100 over shares 1,
    // 1 and 1 gives 33.33 three times, 99.99 in all.
    rows.emplace_back(section, (movement() * share / total).rounded(2));
  }
  std::vector<Decimal> amounts;
  for (const auto& row : rows) amounts.push_back(row.second);
  takeRemainder(amounts, movement());
  // A row without amount is no row: a share that rounds to nothing is left out.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!amounts[i].isZero()) add(rows[i].first, amounts[i]);
}

void MIRVAEGest_ana::takeRemainder(std::vector<Decimal>& amounts, const Decimal& line) {
  if (amounts.empty()) return;
  // excess is the rows' sum minus the line; it is negative when the rows fall short of a positive
  // line.
  Decimal excess = -line;
  for (const Decimal& amount : amounts) excess += amount;
  // Rows short of the line: the first row takes what is missing.
  const bool negative = line < Decimal();
  if (excess.isZero() || (excess < Decimal()) != negative) {
    amounts.front() -= excess;
    return;
  }
  // Rows over the line: the first row gives what it has, then the next, so that no row
  // is left of the other sign than its line, and a row left with nothing is dropped.
  for (Decimal& amount : amounts) {
    if (excess.isZero()) break;
    const Decimal given = negative ? std::max(excess, amount) : std::min(excess, amount);
    amount -= given;
    excess -= given;
  }
}

void MIRVAEGest_ana::firstRowTakesRemainder(Table& rows, Champ& mtade, Champ& mtacr) {
  Double TOT_VENTIL_M("TOT_VENTIL_M", "", "", 4, this);
  Decimal spread;
  for (int rc = rows.suivant(3); rc == 0; rc = rows.suivant(1)) spread += mtade.decimal() + mtacr.decimal();
  TOT_VENTIL_M = spread;
  // Nothing is adjusted when the rows match the movement or when there is no first row. Otherwise
  // suivant(3) has put the cursor back on the first row.
  if (spread == movement() || rows.suivant(3) != 0) return;
  Champ& side = sideOf(mtade, mtacr);
  // The first row's side absorbs the difference: rows totalling 101 against a movement of 100 take
  // 1 off it.
  side = side.decimal() - (spread - movement());
  rows.ecrit();
}

void MIRVAEGest_ana::sections_par_cle(Evt*) {
  selectImage(MEM_MIRVAANA);
  // The image is emptied first, so the key's rows replace whatever rows were on screen.
  MEM_MIRVAANA.vide();
  spreadByKey([this](const std::string& section, const Decimal& amount) {
    MIRVAANA_M01.raz();
    nouvelIdentifiant(MIRVAANA_M01_IDENT);
    // Each added row gets only the line's prefix here; RENUMEROTE_LIGNES runs once all rows are
    // added.
    MIRVAANA_M01_NUMERO = PIDENT.chaine() + "|";
    MIRVAANA_M01_CSECT = section;
    sideOf(MIRVAANA_M01_MTADE, MIRVAANA_M01_MTACR) = amount;
    appelerProcedure("", "", "", "AJOUTER_LIGNE", nullptr, 0);
  });
  appelerProcedure("", "", "", "RENUMEROTE_LIGNES", nullptr, 0);
  // The image is queried again so that firstRowTakesRemainder reads the rows from the first.
  selectImage(MEM_MIRVAANA);
  firstRowTakesRemainder(MEM_MIRVAANA, MEM_MIRVAANA_MTADE, MEM_MIRVAANA_MTACR);
}

void MIRVAEGest_ana::creat_ventilation_auto(Evt*) {
  // Each row is stored under the line's prefix with an order of its own, its
  // identifier, so that the line's rows are found by that prefix and told apart.
  spreadByKey([this](const std::string& section, const Decimal& amount) {
    MIRVAANA_M01.raz();
    nouvelIdentifiant(MIRVAANA_M01_IDENT);
    MIRVAANA_M01_NUMERO = PIDENT.chaine() + "|" + MIRVAANA_M01_IDENT.chaine();
    MIRVAANA_M01_CSECT = section;
    sideOf(MIRVAANA_M01_MTADE, MIRVAANA_M01_MTACR) = amount;
    MIRVAANA_M01.ecrit();
  });
  // The stored rows are queried again, so the correction reaches this line's first row.
  selectStoredRows();
  firstRowTakesRemainder(MIRVAANA_M01, MIRVAANA_M01_MTADE, MIRVAANA_M01_MTACR);
}

void MIRVAEGest_ana::modif_ventilation_auto(Evt*) {
  Double V_TOT_VENTIL("V_TOT_VENTIL", "Total ventilation", "", 4, this);
  Double V_TOT_VENTIL_M("V_TOT_VENTIL_M", "", "", 4, this);
  Double V_DIF_VENTIL("V_DIF_VENTIL", "Différence entre ventilation et écriture", "", 4, this);
  // side is the row's field on the movement's side, and other is the opposite field.
  Champ& side = sideOf(MIRVAANA_M01_MTADE, MIRVAANA_M01_MTACR);
  Champ& other = debitMovement() ? MIRVAANA_M01_MTACR : MIRVAANA_M01_MTADE;
  Decimal total;
  selectStoredRows();
  for (int rc = MIRVAANA_M01.suivant(3); rc == 0; rc = MIRVAANA_M01.suivant(1)) {
    // A row still holding its amount on the other side, as when the line changed from credit to
    // debit, has that amount moved over and is rewritten.
    if (other != 0) {
      side = other.decimal();
      other = Decimal();
      MIRVAANA_M01.ecrit();
    }
    total += side.decimal();
  }
  V_TOT_VENTIL = total;
  V_TOT_VENTIL_M = total;
  // With rows of 60 and 40 and a movement that is now 50, the difference is 50 and the rows are
  // rescaled below.
  Decimal difference = total - movement();
  V_DIF_VENTIL = difference;
  if (difference == Decimal()) return;
  // Rows that total nothing have no proportion to keep: the first row takes it all.
  std::vector<Decimal> amounts;
  for (int rc = MIRVAANA_M01.suivant(3); rc == 0; rc = MIRVAANA_M01.suivant(1))
    amounts.push_back(total.isZero() ? Decimal() : (movement() * side.decimal() / total).rounded(2));
  takeRemainder(amounts, movement());
  std::size_t i = 0;
  // i follows the rows in the same order the amounts were built in.
  for (int rc = MIRVAANA_M01.suivant(3); rc == 0 && i < amounts.size(); rc = MIRVAANA_M01.suivant(1), ++i) {
    // A row rescaled to zero is deleted, unless the movement itself is zero; in that case every
    // row stays at zero.
    if (amounts[i].isZero() && !movement().isZero()) {
      MIRVAANA_M01.supprime();
      continue;
    }
    side = amounts[i];
    MIRVAANA_M01.ecrit();
  }
}

}  // namespace analytic
