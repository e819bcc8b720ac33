/*
 * Runs a module's branches by name and routes what they do through the session current when the
 * module was built. Branches added with addBranch come before base branches of the same name.
 * executer gives the event the branch's name while the handler runs and turns a HostError into an
 * error reported by the session. Calls to procedures and modules elsewhere go through Registre to
 * find a library name, then to the session, which runs, queues or opens them. Variables and tables
 * declare themselves here, and lookup by name, state snapshots and currency conversion walk those
 * lists.
 */
#include "host/automate.h"

#include <algorithm>

#include "host/currency.h"
#include "host/error.h"
#include "host/session.h"
#include "host/snapshot.h"
#include "host/table.h"

namespace host {

Automate::Automate(Evt* lancement) : launch_(lancement), session_(&Session::courante()) {
  // Without a launch event the automaton owns an empty one, so launch_ is never null.
  if (!launch_) {
    empty_launch_ = std::make_unique<EvtParamVal>(new InfoCode(0, 0, 0, 0, 0, 0));
    launch_ = empty_launch_.get();
  }
  main_table_ = std::make_unique<Table>(this, "", "", "");
}

Automate::~Automate() {
  main_table_.reset();
  // Variables and tables of a derived class are gone already; forget the rest.
  variables_.clear();
  tables_.clear();
}

Session& Automate::session() const { return *session_; }

// ---------------------------------------------------------------------------- branches

void Automate::addBranch(std::string name, Handler handler) {
  // Only a first add records the name in branch_order_; adding again replaces the handler but
  // keeps its place.
  if (branches_.find(name) == branches_.end()) branch_order_.push_back(name);
  branches_[std::move(name)] = std::move(handler);
}

// Base branches stay out of branch_order_ and are reached only when no own branch has the name.
void Automate::addBaseBranch(std::string name, Handler handler) { base_branches_[std::move(name)] = std::move(handler); }

bool Automate::aBranche(std::string_view name) const {
  return branches_.find(name) != branches_.end() || base_branches_.find(name) != base_branches_.end();
}

void Automate::executer(std::string_view name, Evt* e) {
  const Handler* found = nullptr;
  if (auto own = branches_.find(name); own != branches_.end())
    found = &own->second;
  else if (auto base = base_branches_.find(name); base != base_branches_.end())
    found = &base->second;
  if (!found) throw HostError("branche « " + std::string(name) + " » inconnue du module « " + code_ + " »");
  // With no event, an empty one serves for this call only.
  std::unique_ptr<Evt> empty;
  if (!e) {
    empty = std::make_unique<EvtParamVal>(new InfoCode(0, 0, 0, 0, 0, 0));
    e = empty.get();
  }
  // The caller's event name is put back after the handler returns or its HostError is reported, so
  // nested calls on one event keep their names.
  std::string previous = e->nom();
  e->setNom(std::string(name));
  // Reset so erreurMethode() reports only this branch's result.
  error_code_ = 0;
  Handler handler = *found;  // the branch table may change while it runs
  try {
    handler(e);
  } catch (HostError& error) {
    // Only HostError is caught: tagged with the branch name and handed to exception() through
    // adresseC, cleared afterwards so the event holds no pointer to the caught error.
    error.setEvenement(std::string(name));
    e->adresseC = &error;
    exception(e);
    e->adresseC = nullptr;
  }
  e->setNom(previous);
}

// ---------------------------------------------------------------------------- calls by name

void Automate::appelerProcedure(const char* base, const char* source, const char* module, const char* procedure,
                                Evt* e, int) {
  // Null parts read as empty; an empty library name means the procedure is a branch of this
  // module.
  std::string library = Registre::nomModule(base ? base : "", source ? source : "", module ? module : "");
  if (library.empty()) {
    executer(procedure, e);
    return;
  }
  Automate& callee = session_->bibliotheque(library);
  callee.executer(procedure, e);
  // The callee's error code becomes the caller's, so the caller sees the callee's failure.
  error_code_ = callee.erreurMethode();
}

void Automate::lancerProcedure(const char* base, const char* source, const char* module, const char* procedure,
                               Evt*, int) {
  if (!Registre::nomModule(base ? base : "", source ? source : "", module ? module : "").empty())
    throw HostError(std::string("seule une branche du module peut être mise en file (« ") + procedure + " »)");
  // Checked before queuing, so an unknown name fails now rather than when the queue reaches it.
  if (!aBranche(procedure)) throw HostError("branche « " + std::string(procedure) + " » inconnue du module « " + code_ + " »");
  session_->enfiler(this, procedure);
}

void Automate::appelerModule(const char* base, const char* source, const char* module, Evt* e) {
  std::string name = Registre::nomModule(base ? base : "", source ? source : "", module ? module : "");
  // The event stays the caller's here; lancerModule below takes it over instead.
  session_->executer(Registre::instance().creer(name, e));
}

void Automate::lancerModule(const char* base, const char* source, const char* module, Evt* e) {
  // Owned from the start so it is freed if creer throws; the new automaton then keeps it for its
  // own lifetime.
  std::unique_ptr<Evt> owned(e);
  std::string name = Registre::nomModule(base ? base : "", source ? source : "", module ? module : "");
  AutomatePtr automate = Registre::instance().creer(name, e);
  automate->empty_launch_ = std::move(owned);
  session_->ouvrir(std::move(automate));
}

// ---------------------------------------------------------------------------- results, refusals

void Automate::rejeter(Evt* e) {
  // A null event still marks the automaton refused.
  if (e) e->setRejete(true);
  refused_ = true;
}

void Automate::sortir(Evt*, int) { ended_ = true; }

void Automate::controler(const char* field, const char*) { screen_.setFocus(field ? field : ""); }

void Automate::exception(Evt* e) {
  HostError* error = e ? e->adresseC : nullptr;
  // Names the erring branch when an error is attached, else the event; without an error the
  // message is "erreur inconnue".
  session_->signalerErreur(error ? error->evenement() : (e ? e->nom() : ""),
                           error ? error->what() : "erreur inconnue");
}

// ---------------------------------------------------------------------------- user port

std::string Automate::libelle(std::string_view code) {
  std::vector<std::string> tables = label_tables_;
  // No label tables named: LIBE1 then LIBEL.
  if (tables.empty()) tables = {"LIBE1", "LIBEL"};
  return session_->libelle(tables, code);
}

void Automate::BoiteMessage(std::string_view text, int, void*) { session_->montrer(std::string(text)); }

std::string Automate::BoiteDialogue(std::string_view title, std::string_view text, int,
                                    const std::vector<std::string>& choices) {
  return session_->dialoguer(std::string(title), std::string(text), choices);
}

// ---------------------------------------------------------------------------- identity

void Automate::nomLibelles(const char* first, const char* second) {
  label_tables_.clear();
  // Null or empty names are skipped, so two of them bring back the default tables.
  if (first && *first) label_tables_.emplace_back(first);
  if (second && *second) label_tables_.emplace_back(second);
}

void Automate::nomTable(const char* name, void*) {
  main_table_name_ = name ? name : "";
  main_table_->renommer(main_table_name_);
}

std::string Automate::nomSource() const {
  // Example: code "VENTE-02" gives "VENTE"; a code without a dash is returned whole.
  std::size_t dash = code_.find('-');
  return dash == std::string::npos ? code_ : code_.substr(0, dash);
}

Table* Automate::table(bool) { return main_table_.get(); }

// ---------------------------------------------------------------------------- standard events

void Automate::debut(Evt*) {}
void Automate::selection_tri(Evt*) {}
void Automate::ctrl_defaut_colonne(Evt*) {}
void Automate::ctrl_basculer(Evt* e) {
  Devises& devises = euro();
  // Currency and rate are read before the refresh branch, which may change the current currency.
  std::string from = devises.courante();
  Decimal fromRate = devises.coursCourant();
  if (aBranche("CTRL_ACTUALISER_MODE")) {
    executer("CTRL_ACTUALISER_MODE", e);
    // A refresh that failed stops the switch before any amount is repriced.
    if (error_code_ != 0) return;
  }
  // The fourth parameter holds options; a 'D' among them leaves amounts unconverted.
  std::string options = e && e->nbParams() > 3 ? e->parametre(3).chaine() : std::string();
  std::string to = devises.courante();
  if (to != from && options.find('D') == std::string::npos) {
    Decimal toRate = devises.coursCourant();
    // A zero or negative source rate is refused before any amount changes.
    if (fromRate.sign() <= 0)
      throw HostError("cours « " + fromRate.toString(0) + " » de la monnaie « " + from + " » invalide");
    convertAmounts([&](const Decimal& amount) { return devises.reprice(amount, fromRate, toRate, to); });
  }
  if (aBranche("CTRL_ACTUALISER_BASCULE")) executer("CTRL_ACTUALISER_BASCULE", e);
}

void Automate::ctrl_actualiser_bascule(Evt*) {}

void Automate::convertAmounts(const std::function<Decimal(const Decimal&)>& convert) {
  // Names first: a cursor made below joins the automaton's tables.
  std::vector<std::string> images;
  // Only tables whose name starts with "MEM:", each name once even when several tables show it.
  for (const Table* t : tables_)
    if (t->nom().rfind("MEM:", 0) == 0 && std::find(images.begin(), images.end(), t->nom()) == images.end())
      images.push_back(t->nom());
  for (const std::string& name : images) {
    // A cursor of its own on the image's rows, so that no binding of the screen
    // loses its buffer or position.
    Table image(this, "", name.c_str(), "CONVERSION");
    image.initRequete();
    image.activeRequete();
    // suivant(3) gives the first row and suivant(1) the next, until a non-zero return; each row
    // has every Monnaie column converted, then is written back.
    for (int rc = image.suivant(3); rc == 0; rc = image.suivant(1)) {
      for (const Colonne& c : image.colonnes())
        if (c.genre == Genre::Monnaie) image.affecter(c.name, Valeur::montant(convert(image.valeur(c.name).decimal())));
      image.ecrit();
    }
  }
}

// ---------------------------------------------------------------------------- declarations

void Automate::keepState(Snapshot& snapshot) {
  Donnee::keepStates(variables_, snapshot);
  for (Table* t : tables_) t->keepState(snapshot);
  snapshot.keep(screen_, error_code_, refused_, ended_);
}

void Automate::declarerVariable(Donnee* d) { variables_.push_back(d); }

// std::erase removes every occurrence of the pointer.
void Automate::oublierVariable(Donnee* d) { std::erase(variables_, d); }

void Automate::declarerTable(Table* t) { tables_.push_back(t); }

void Automate::oublierTable(Table* t) { std::erase(tables_, t); }

Donnee* Automate::variable(std::string_view name) const {
  // The first declared with the name wins; nullptr when none has it.
  for (Donnee* d : variables_)
    if (d->nom() == name) return d;
  return nullptr;
}

Table* Automate::tableNommee(std::string_view alias) const {
  for (Table* t : tables_)
    if (t->alias() == alias) return t;
  return nullptr;
}

// ---------------------------------------------------------------------------- Univers, Message

std::string Univers::utilisateur() { return Session::courante().utilisateur(); }
std::string Univers::dossier() { return Session::courante().dossier(); }

void Message::nettoie(Automate* automate) { Session::courante().oublierMessages(automate); }

}  // namespace host
