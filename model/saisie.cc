/*
 * Runs the header side of an entry document. The constructors bind each standard event name to its
 * base method, and the start, validation, deletion and abandon sequences chain those events
 * through step. Each sequence reads the Outcome of a step to go on, to refuse with rejeter or to
 * leave with sortir. The mode and the saved_ and deletion_allowed_ flags are shared state: a base
 * method sets a flag and the sequence that ran its event reads it next. Lines are reached only
 * through the virtual hooks.
 */
#include "model/saisie.h"

#include "host/counter.h"
#include "host/error.h"
#include "host/session.h"
#include "host/snapshot.h"
#include "host/table.h"
#include "model/step.h"

namespace model {

using host::Chaine;
using host::Champ;
using host::Colonne;
using host::Entier;
using host::Evt;
using host::EvtParamRef;
using host::HostError;
using host::Table;
using host::Valeur;

namespace {

// Identifiers of headers are drawn from the counter named after the main table.
constexpr int kIdentWidth = 8;

// Any letter but 'C' or 'M', 'V' included, announces visualisation.
const char* modeStartEvent(char mode) {
  switch (mode) {
    case 'C': return "DEBUT_CREATION";
    case 'M': return "DEBUT_MODIFICATION";
    default: return "DEBUT_VISUALISATION";
  }
}

}  // namespace

// ---------------------------------------------------------------------------- AutomTab

AutomTab::AutomTab(Evt* e) : Automate(e) {
  addBaseBranch("DEBUT", [this](Evt* ev) { debut(ev); });
  addBaseBranch("SELECTION_TRI", [this](Evt* ev) { selection_tri(ev); });
  addBaseBranch("CTRL_DEFAUT_COLONNE", [this](Evt* ev) { ctrl_defaut_colonne(ev); });
  addBaseBranch("CTRL_BASCULER", [this](Evt* ev) { ctrl_basculer(ev); });
  addBaseBranch("CTRL_ACTUALISER_BASCULE", [this](Evt* ev) { ctrl_actualiser_bascule(ev); });
}

void AutomTab::planTri(const char* plan, const char* index) {
  sort_plan_ = plan ? plan : "";
  sort_index_ = index ? index : "";
}

// ---------------------------------------------------------------------------- Saisie

Saisie::Saisie(Evt* e) : AutomTab(e) {
  // The lambdas call virtual members, so a derived screen's override of, say, validation is what
  // the branch runs.
  addBaseBranch("AVANT_SUPPRESSION", [this](Evt* ev) { avant_suppression(ev); });
  addBaseBranch("DEBUT_VISUALISATION", [this](Evt* ev) { debut_visualisation(ev); });
  addBaseBranch("DEBUT_MODIFICATION", [this](Evt* ev) { debut_modification(ev); });
  addBaseBranch("DEBUT_CREATION", [this](Evt* ev) { debut_creation(ev); });
  addBaseBranch("FIN_CREATION", [this](Evt* ev) { fin_creation(ev); });
  addBaseBranch("VALIDATION", [this](Evt* ev) { validation(ev); });
  addBaseBranch("CTRL_OUVRE", [this](Evt* ev) { ctrl_ouvre(ev); });
  addBaseBranch("CTRL_ACTUALISER_MODE", [this](Evt* ev) { ctrl_actualiser_mode(ev); });
  addBaseBranch("CREATION", [this](Evt* ev) { creation(ev); });
  addBaseBranch("SUPPRESSION", [this](Evt* ev) { suppression(ev); });
}

// "VMCAv" gives allowed "VMCA" and start 'V'; "Vm" throws, since 'M' is not allowed; a repeated
// upper-case letter, or a lower-case one before the end, falls to the unknown-letter error.
void Saisie::modeSaisie(std::string_view modes) {
  std::string allowed;
  char start = 0;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    char c = modes[i];
    bool last = i + 1 == modes.size();
    if (std::string_view("CMVA").find(c) != std::string_view::npos && allowed.find(c) == std::string::npos)
      allowed += c;
    else if (last && std::string_view("cmv").find(c) != std::string_view::npos)
      start = static_cast<char>(c - 'a' + 'A');
    else
      throw HostError("mode de saisie « " + std::string(modes) + " » : lettre « " + std::string(1, c) + " » inconnue");
  }
  // Skipped when no letter was allowed, since an empty allowed set permits every mode.
  if (start && !allowed.empty() && allowed.find(start) == std::string::npos)
    throw HostError("mode de saisie « " + std::string(modes) + " » : le mode de départ n'est pas permis");
  allowed_ = allowed;
  start_ = start;
}

bool Saisie::modePermis(char m) const { return allowed_.empty() || allowed_.find(m) != std::string::npos; }

void Saisie::avant_suppression(Evt*) { deletion_allowed_ = true; }
void Saisie::debut_visualisation(Evt*) {}
void Saisie::debut_modification(Evt*) {}
void Saisie::debut_creation(Evt*) {}
void Saisie::fin_creation(Evt*) {}
void Saisie::ctrl_ouvre(Evt*) { sayNoChoiceList(*this); }
void Saisie::ctrl_actualiser_mode(Evt*) {}

std::string Saisie::identifiantDocument() { return table(false)->valeur("IDENT").chaine(); }

void Saisie::enterMode(char m, bool announce) {
  mode_ = m;
  if (announce) step(*this, modeStartEvent(m));
}

// Values are read out first and assigned back after raz, so the buffer drops the record it came
// from while the entered values survive.
void Saisie::makeNew(Table& t) {
  std::vector<std::pair<std::string, Valeur>> values;
  for (const Colonne& c : t.colonnes()) values.emplace_back(c.name, t.valeur(c.name));
  t.raz();
  for (const auto& [name, value] : values) t.affecter(name, value);
}

void Saisie::keepState(host::Snapshot& snapshot) {
  AutomTab::keepState(snapshot);
  snapshot.keep(saved_, deletion_allowed_, mode_);
}

// The request is forgotten even when it does not apply, so one made in creation or visualisation
// does not fire in a later action.
void Saisie::applyVisuRequest() {
  if (!ecran()->visuDemandee()) return;
  ecran()->oublierVisu();
  // A creation has nothing saved to show; visualisation applies to a saved document.
  if (mode_ != 'M') return;
  discardLineEntry();
  enterMode('V');
}

void Saisie::demarrer() {
  if (step(*this, "INIT") != Outcome::accepted || step(*this, "AVANT_DEBUT") != Outcome::accepted ||
      step(*this, "DEBUT") != Outcome::accepted) {
    sortir(nullptr, 0);
    return;
  }
  Evt* launch = lancement();
  std::string ident = launch->nbParams() > 0 ? launch->parametre(0).chaine() : std::string();
  // With no fixed start mode, no identifier means 'C' and an identifier means 'V'; a fixed 'V' or
  // 'M' without an identifier still creates.
  char start = start_ ? start_ : (ident.empty() ? 'C' : 'V');
  if (start == 'C' || ident.empty()) {
    if (step(*this, "CREATION") != Outcome::accepted) sortir(nullptr, 0);
  } else if (!openDocument(ident)) {
    sortir(nullptr, 0);
  } else if (start == 'M') {
    step(*this, "MODIFICATION");
    applyVisuRequest();
    // A refused request to modify leaves the document shown as it is.
    if (!mode_ && !stopped(*this)) enterMode('V');
  } else {
    enterMode('V');
  }
  if (session().actionEchouee()) sortir(nullptr, 0);
}

bool Saisie::openDocument(const std::string& ident) {
  Table& header = *table(false);
  Champ key("IDENT", &header);
  if (header.lit(3, key, '=', Valeur::texte(ident)) != 0) {
    session().montrer("Cette fiche est introuvable : elle a pu être supprimée entre-temps.");
    return false;
  }
  // A refusal gets a message; a stop leaves without one. Either way the document is not shown.
  Outcome sorted = step(*this, "SELECTION_TRI");
  if (sorted == Outcome::refused)
    session().montrer("Cette fiche ne s'ouvre pas depuis cet écran.");
  if (sorted != Outcome::accepted) return false;
  loadLines(true);
  if (stopped(*this)) return false;
  // Only a stop in DEBUT_FICHE fails the opening; a refusal there still leaves the document shown.
  return step(*this, "DEBUT_FICHE") != Outcome::stopped;
}

void Saisie::creation(Evt* e) {
  // A pending line that is refused blocks the new creation and keeps the current document.
  if (!modePermis('C') || !closeLineEntry()) {
    rejeter(e);
    return;
  }
  table(false)->raz();
  clearLines();
  enterMode('C');
  if (step(*this, "DEBUT_FICHE") == Outcome::stopped) return;
  step(*this, "APRES_DEBUT_CREATION");
}

void Saisie::validation(Evt*) {
  // In visualisation this returns without setting saved_, which valid_doc then treats as a
  // refusal.
  if (mode_ != 'C' && mode_ != 'M') return;
  Table& header = *table(false);
  std::string ident;
  if (mode_ == 'C') {
    // Made a new record again: an earlier attempt that was undone must not turn
    // this insert into an update of a row that no longer exists.
    makeNew(header);
    ident = host::nextIdentifier(session().base(), nomTable(), kIdentWidth);
    header.affecter("IDENT", Valeur::texte(ident));
  } else {
    ident = identifiantDocument();
  }
  header.ecrit();
  saveLines(ident);
  if (stopped(*this)) return;
  saved_ = true;
  // The user is about to be told the document is saved; one kept in the session's
  // work tables (an analytic breakdown, saved with its line) is not in the dossier.
  if (host::estTableDeTravail(nomTable())) return;
  // Work tables return above with saved_ already true, so they skip both this forced write and the
  // transcript entry.
  session().base().forcer();
  // The transcript tells a front end which document landed ("MIRVAE 00000012"),
  // once the whole action has: the steps after this one may still undo it.
  host::Session& session = this->session();
  // The lambda holds the session by reference and its own copy of the text, so it reads no member
  // of this screen when the action ends.
  session.aLaFinDeLAction([&session, saved = nomTable() + " " + ident](bool committed) {
    if (committed) session.transcript().ajouter("enregistrement", saved);
  });
}

void Saisie::suppression(Evt* e) {
  // A document not yet saved, or a mode string without 'A', cannot be deleted.
  if (mode_ == 0 || mode_ == 'C' || !modePermis('A')) {
    rejeter(e);
    return;
  }
  discardLineEntry();
  // Cleared just before the step, so only a handler that reaches the base avant_suppression allows
  // this deletion.
  deletion_allowed_ = false;
  if (step(*this, "AVANT_SUPPRESSION") == Outcome::stopped) return;
  if (!deletion_allowed_) {
    rejeter(e);
    return;
  }
  // Cleared again so the permission does not carry over to a later deletion.
  deletion_allowed_ = false;
  const std::string ident = identifiantDocument();
  deleteLines(ident);
  if (stopped(*this)) return;
  // The transcript tells a front end which document went ("MIRVAE 00000012 VT3": its
  // table, its number and the piece number it carried), once the whole action has.
  Table& header = *table(false);
  std::string gone = nomTable() + " " + ident;
  // The piece number is added only when the main table has an NPIEC column.
  for (const host::Colonne& c : header.colonnes())
    if (c.name == "NPIEC") gone += " " + header.valeur("NPIEC").chaine();
  header.supprime();
  session().base().forcer();
  host::Session& session = this->session();
  session.aLaFinDeLAction([&session, gone](bool committed) {
    if (committed) session.transcript().ajouter("suppression", gone);
  });
  clearLines();
  // The document is gone: nothing is left to show.
  sortir(e, 0);
}

// ---------------------------------------------------------------------------- Setape

Setape::Setape(Evt* e) : Saisie(e) {
  addBaseBranch("MODIFICATION", [this](Evt* ev) { modification(ev); });
  addBaseBranch("VALID_DOC", [this](Evt* ev) { valid_doc(ev); });
  addBaseBranch("ABAND_DOC", [this](Evt* ev) { aband_doc(ev); });
}

void Setape::modification(Evt* e) {
  // Already in modification, the request is accepted and does nothing; from visualisation, or
  // before any mode, it switches and announces DEBUT_MODIFICATION.
  std::string mode = modeCourant();
  if (mode == "M") return;
  if (mode == "C" || !modePermis('M')) {
    rejeter(e);
    return;
  }
  enterMode('M');
}

void Setape::valid_doc(Evt* e) {
  // The mode is taken before validating, so the creation branch below follows what the document
  // was, not what handlers switched it to.
  std::string mode = modeCourant();
  if ((mode != "C" && mode != "M") || !closeLineEntry()) {
    rejeter(e);
    return;
  }
  // Cleared so only a call to Saisie::validation during this step counts as a save; a handler that
  // returns early leaves it false and the action is refused.
  saved_ = false;
  if (step(*this, "VALIDATION") == Outcome::stopped) return;
  if (!saved_) {
    rejeter(e);
    return;
  }
  saved_ = false;
  if (step(*this, "APRES_VALIDATION") == Outcome::stopped) return;
  // The lines as saved, with their final numbers.
  loadLines(false);
  if (mode == "C") {
    if (step(*this, "FIN_CREATION") == Outcome::stopped) return;
    Chaine type("VA_CREAT");
    Entier reponse(1);
    // Two parameters, TYPE and REPONSE. REPONSE starts at 1, so a dialogue handler that does not
    // answer goes on to a new creation.
    EvtParamRef question(2, &type, &reponse);
    if (step(*this, "DIALOGUE", &question) == Outcome::stopped) return;
    if (reponse.entier() != 0)
      step(*this, "CREATION");
    else if (modePermis('V'))
      enterMode('V');
    else
      sortir(e, 0);
  }
  applyVisuRequest();
}

void Setape::aband_doc(Evt* e) {
  discardLineEntry();
  // An unsaved document has nothing to restore, so its lines are dropped and the screen leaves.
  if (modeCourant() == "C" || modeCourant().empty()) {
    clearLines();
    sortir(e, 0);
    return;
  }
  Table& header = *table(false);
  Champ key("IDENT", &header);
  // Reading the header again replaces the edited buffer with the stored record; loadLines then
  // does the same for the lines.
  if (header.lit(3, key, '=', Valeur::texte(identifiantDocument())) != 0) {
    // Removed meanwhile by someone else: nothing left to show.
    sortir(e, 0);
    return;
  }
  loadLines(false);
  step(*this, "APRES_ABANDON");
}

}  // namespace model
