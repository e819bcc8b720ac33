/*
 * Keeps an entry document's lines in a memory image of the line table and moves them between that
 * image and the saved line table. Saved rows are selected by their NUMERO prefix, copied into the
 * image and renumbered from 1, and they are written back the same way when the document is saved.
 * The line cycle methods move the line table's buffer and `current_` between image rows and run
 * the named steps around each move. `followLines` keeps a cache of each image row's displayed
 * text, with versions and a digest, so callers can redraw only what changed. The cache is
 * refreshed from the image's change mark. Per-line display variables are set only through
 * `setShown`, so a failed action can put them back through the snapshot.
 */
#include "model/sdocum.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>

#include "host/error.h"
#include "host/session.h"
#include "host/snapshot.h"
#include "model/shown.h"
#include "model/step.h"

namespace model {

using host::Champ;
using host::Colonne;
using host::Donnee;
using host::Evt;
using host::HostError;
using host::Table;
using host::Valeur;

namespace {

// Every value of a binding's buffer, to put rows back after the image is emptied.
using Record = std::vector<std::pair<std::string, Valeur>>;

// Copies each column's value by name. Callers use it to rebuild rows after the image is emptied or
// the buffer is blanked.
Record recordOf(Table& t) {
  Record r;
  for (const Colonne& c : t.colonnes()) r.emplace_back(c.name, t.valeur(c.name));
  return r;
}

// Order of a line from its NUMERO ("00000042|000003" -> 3); 0 when it has none.
int orderOf(const std::string& numero) {
  // For example, "A|12" gives 12 and "A|1x" gives 0; with no bar, or a bar at the very end, the
  // result is 0.
  std::size_t bar = numero.rfind('|');
  if (bar == std::string::npos || bar + 1 == numero.size()) return 0;
  int order = 0;
  for (std::size_t i = bar + 1; i < numero.size(); ++i) {
    if (numero[i] < '0' || numero[i] > '9') return 0;
    order = order * 10 + (numero[i] - '0');
  }
  return order;
}

}  // namespace

// The lambdas make virtual calls through `this` when the step runs, so a subclass's override is
// the one reached.
Sdocum::Sdocum(Evt* e) : Setape(e) {
  addBaseBranch("DIALOGUE", [this](Evt* ev) { dialogue(ev); });
  addBaseBranch("APRES_VALIDATION", [this](Evt* ev) { apres_validation(ev); });
  addBaseBranch("APRES_DEBUT_CREATION", [this](Evt* ev) { apres_debut_creation(ev); });
  addBaseBranch("APRES_ABANDON", [this](Evt* ev) { apres_abandon(ev); });
  addBaseBranch("CTRL_DEBUT_LIGNE", [this](Evt* ev) { ctrl_debut_ligne(ev); });
  addBaseBranch("DEBUT_CREATION_LIGNE", [this](Evt* ev) { debut_creation_ligne(ev); });
  addBaseBranch("VALIDATION_LIGNE", [this](Evt* ev) { validation_ligne(ev); });
  addBaseBranch("APRES_VALIDATION_LIGNE", [this](Evt* ev) { apres_validation_ligne(ev); });
  addBaseBranch("APRES_SUPPRESSION_LIGNE", [this](Evt* ev) { apres_suppression_ligne(ev); });
  addBaseBranch("APRES_ABANDON_LIGNE", [this](Evt* ev) { apres_abandon_ligne(ev); });
  addBaseBranch("EXTRACTION_DONNEES", [this](Evt* ev) { extraction_donnees(ev); });
  addBaseBranch("VALIDATION_DONNEES", [this](Evt* ev) { validation_donnees(ev); });
  addBaseBranch("SUPPRESSION_DONNEES", [this](Evt* ev) { suppression_donnees(ev); });
  addBaseBranch("SELECTION", [this](Evt* ev) { selection(ev); });
  addBaseBranch("CTRL_CACHE_COLONNE ", [this](Evt* ev) { ctrl_cache_colonne(ev); });
  addBaseBranch("CTRL_CUSTOM_COLONNE", [this](Evt* ev) { ctrl_custom_colonne(ev); });
  addBaseBranch("CTRL_DEBUT_MODIF_LISTE", [this](Evt* ev) { ctrl_debut_modif_liste(ev); });
  addBaseBranch("AJOUTER_LIGNE", [this](Evt* ev) { ajouter_ligne(ev); });
  addBaseBranch("RENUMEROTE_LIGNES", [this](Evt* ev) { renumerote_lignes(ev); });
}

Sdocum::~Sdocum() = default;

// Null arguments become empty strings. `line_` is set only here, which is why other methods treat
// a null `line_` as a document without lines.
void Sdocum::configureDocument(const char* headerGroups, const char* list, const char* lineTable) {
  header_groups_ = headerGroups ? headerGroups : "";
  list_ = list ? list : "";
  line_table_name_ = lineTable ? lineTable : "";
  line_ = tableNommee(line_table_name_);
  if (!line_) throw HostError("la table de lignes « " + line_table_name_ + " » n'est pas déclarée");
}

void Sdocum::controler(const char* name) {
  // Recorded before the base call so that `refusedControl` can report it.
  refused_control_ = name ? name : "";
  Automate::controler(name, "");
}

// ---------------------------------------------------------------------------- bindings

Table& Sdocum::image() {
  // Created on first use over "MEM:" plus the line table name, for example "MEM:MIRVAL". Its
  // request is set up once here.
  if (!image_) {
    image_ = std::make_unique<Table>(this, "", ("MEM:" + line_table_name_).c_str(), "MODEL_IMAGE");
    image_->initRequete();
    image_->activeRequete();
  }
  return *image_;
}

Table& Sdocum::saved() {
  // A binding separate from `line_`, so reading or deleting saved rows never moves the current
  // line's buffer.
  if (!saved_lines_) saved_lines_ = std::make_unique<Table>(this, "", line_table_name_.c_str(), "MODEL_LINES");
  return *saved_lines_;
}

std::string Sdocum::numero(const std::string& ident, int order) const {
  char digits[16];
  // The order is zero-padded to six digits: ident "42" with order 3 gives "42|000003". Text order
  // matches numeric order only while orders stay below 1000000.
  std::snprintf(digits, sizeof digits, "%06d", order);
  return prefix(ident) + digits;
}

std::vector<std::string> Sdocum::imageNumeros() {
  std::vector<std::string> out;
  if (!line_) return out;
  followLines();
  // The result follows `lines_`, which is keyed by rowid.
  out.reserve(lines_.size());
  for (const auto& [rowid, line] : lines_) out.push_back(line.numero);
  return out;
}

void Sdocum::followLines() {
  Table& img = image();
  const std::string currency = screenCurrency(*this);
  // `changesSince` returns no list when the rows changed since `lines_mark_` cannot be given. That
  // case leads to a full reread below.
  const unsigned long long mark = img.changeMark();
  std::optional<std::vector<long long>> changed = img.changesSince(lines_mark_);
  // Nothing to do when neither the image nor the screen currency moved since the last call.
  if (mark == lines_mark_ && currency == lines_currency_) return;
  // The buffer and the request of the image's binding are the model's own; a handler's
  // binding of the image has its own.
  AmountDecimals decimals;
  // Rebuilds one row's cached text under both "ALIAS.COL" and "COL". It also hashes "name=text"
  // pairs separated by NUL characters.
  const auto show = [&](long long rowid) {
    Line& line = lines_[rowid];
    line.numero = img.valeur("NUMERO").chaine();
    line.fields.clear();
    std::string held;
    for (const Colonne& c : img.colonnes()) {
      std::string text = shownText(img.valeur(c.name), *this, decimals);
      held += c.name + '=' + text + '\0';
      line.fields[line_->alias() + "." + c.name] = text;
      line.fields[c.name] = std::move(text);
    }
    // The document digest is a sum of per-line hashes, so the old hash is taken out before the new
    // one goes in. A new line starts at 0, so taking it out changes nothing.
    digest_ -= line.digest;
    line.digest = std::hash<std::string>{}(held);
    digest_ += line.digest;
    line.version = ++version_;
  };
  if (!changed || currency != lines_currency_) {
    // The counter is static, so it is shared by every Sdocum. A reading number is therefore never
    // handed out twice in the process, and a page's old reading never matches a new one.
    static std::atomic<unsigned long long> readings{0};
    reading_ = ++readings;
    lines_.clear();
    digest_ = 0;
    img.initRequete();
    img.activeRequete();
    // Reads from the first row while the read returns 0, caching each row again.
    for (int rc = img.suivant(3); rc == 0; rc = img.suivant(1)) show(*img.rang());
  } else {
    for (long long rowid : *changed) {
      if (img.litRang(rowid) == 0) {
        show(rowid);
      } else if (auto gone = lines_.find(rowid); gone != lines_.end()) {
        digest_ -= gone->second.digest;
        lines_.erase(gone);
      }
    }
  }
  lines_mark_ = mark;
  lines_currency_ = currency;
}

int Sdocum::nextOrder() {
  int last = 0;
  // For example, lines "X|000002" and "X|000005" give 6, and an empty image gives 1. Orders freed
  // by deletions are not reused.
  for (const std::string& existing : imageNumeros()) last = std::max(last, orderOf(existing));
  return last + 1;
}

void Sdocum::setShown(const std::string& numero, std::optional<Shown> shown) {
  auto it = shown_variables_.find(numero);
  // Only the first change to a numero in an action is recorded. The recorded state is its previous
  // values, or none if it had none. Later changes keep that first record.
  if (!shown_before_.count(numero))
    shown_before_.emplace(numero,
                          it == shown_variables_.end() ? std::nullopt : std::optional<ShownLine>(std::move(it->second)));
  // Each new set of values takes a fresh version, so `rowsSince` sends the line again.
  if (shown)
    shown_variables_.insert_or_assign(numero, ShownLine{std::move(*shown), ++version_});
  else if (it != shown_variables_.end())
    shown_variables_.erase(it);
}

bool Sdocum::readImageLine(const std::string& numero) {
  Table& img = image();
  Champ key("NUMERO", &img);
  // On a miss, `line_` is left as it was and false is returned.
  if (img.lit(3, key, '=', Valeur::texte(numero)) != 0) return false;
  line_->raz();
  line_->copier(img);
  return true;
}

void Sdocum::showLine(const std::string& numero) {
  // A stopped "SELECTION" keeps the values the line showed before.
  if (step(*this, "SELECTION") == Outcome::stopped) return;
  Shown shown;
  AmountDecimals decimals;
  for (const Donnee* d : variables()) shown[d->nom()] = shownText(d->valeur(), *this, decimals);
  setShown(numero, std::move(shown));
}

// ---------------------------------------------------------------------------- storage

void Sdocum::loadLines(bool extract) {
  if (!line_) return;
  // The image is emptied first, so it ends up holding only this document's lines.
  clearLines();
  std::string ident = identifiantDocument();
  Table& from = saved();
  Champ link("NUMERO", &from);
  from.initRequete();
  from.ajouteFiltre(link, '/', prefix(ident));
  from.activeRequete();
  Table& img = image();
  int order = 0;
  // Rows are copied in read order and renumbered from 1. For example, saved "42|000003" and
  // "42|000007" become "42|000001" and "42|000002".
  for (int rc = from.suivant(3); rc == 0; rc = from.suivant(1)) {
    img.raz();
    img.copier(from);
    img.affecter("NUMERO", Valeur::texte(numero(ident, ++order)));
    img.ecrit();
  }
  for (const std::string& n : imageNumeros()) {
    readImageLine(n);
    // A stop returns at once, leaving the buffer on that line.
    if (extract && step(*this, "EXTRACTION_DONNEES") == Outcome::stopped) return;
    showLine(n);
    if (stopped(*this)) return;
  }
  line_->raz();
}

void Sdocum::clearLines() {
  current_.reset();
  in_entry_ = false;
  in_list_ = false;
  while (!shown_variables_.empty()) setShown(shown_variables_.begin()->first, std::nullopt);
  if (!line_) return;
  Table& img = image();
  img.initRequete();
  img.vide();
  img.activeRequete();
  line_->raz();
}

void Sdocum::keepState(host::Snapshot& snapshot) {
  Setape::keepState(snapshot);
  snapshot.keep(current_, in_entry_, in_list_, line_stored_, refused_control_);
  // What the lines show is put back from what the action's first change of each
  // replaced: keeping costs nothing for the lines the action does not touch.
  shown_before_.clear();
  // Only the most recently kept action's callback restores anything. An older callback sees a
  // different `keeping_` and does nothing. Restored values take new versions, so pages that saw
  // the failed values redraw.
  snapshot.add([this, kept = ++keeping_] {
    if (kept != keeping_) return;
    for (auto& [numero, shown] : shown_before_)
      if (shown)
        shown_variables_.insert_or_assign(numero, ShownLine{std::move(shown->values), ++version_});
      else
        shown_variables_.erase(numero);
    shown_before_.clear();
  });
}

void Sdocum::deleteLines(const std::string& ident) {
  if (!line_) return;
  Table& old = saved();
  Champ link("NUMERO", &old);
  old.initRequete();
  old.ajouteFiltre(link, '/', prefix(ident));
  old.activeRequete();
  // Always the first one left: each line is deleted once its data are.
  while (old.suivant(3) == 0) {
    line_->raz();
    line_->copier(old);
    Outcome outcome = step(*this, "SUPPRESSION_DONNEES");
    if (outcome == Outcome::stopped) return;
    if (outcome == Outcome::refused)
      throw HostError("la suppression des données de la ligne « " + old.valeur("NUMERO").chaine() + " » a été refusée");
    old.supprime();
  }
}

void Sdocum::saveLines(const std::string& ident) {
  if (!line_) return;
  // The saved lines are all deleted before the image's lines are written, so lines dropped from
  // the image do not survive.
  deleteLines(ident);
  if (stopped(*this)) return;
  int order = 0;
  for (const std::string& n : imageNumeros()) {
    readImageLine(n);
    line_->affecter("NUMERO", Valeur::texte(numero(ident, ++order)));
    line_->ecrit();
    // The step runs after the row was written, so a refusal throws with that row and the earlier
    // ones already written.
    Outcome outcome = step(*this, "VALIDATION_DONNEES");
    if (outcome == Outcome::stopped) return;
    if (outcome == Outcome::refused)
      throw HostError("l'enregistrement des données de la ligne " + std::to_string(order) + " a été refusé");
  }
  line_->raz();
}

// ---------------------------------------------------------------------------- standard events

void Sdocum::dialogue(Evt* e) {
  if (e->nbParams() < 2) throw HostError("« DIALOGUE » attend deux paramètres, TYPE et REPONSE");
  std::string type = e->parametre(0).chaine();
  std::string question =
      type == "VA_CREAT" ? "Voulez-vous créer une nouvelle fiche ?" : "Confirmez-vous (« " + type + " ») ?";
  // The answer is written back into the REPONSE parameter as 1 or 0.
  e->parametre(1) = session().demander(question) ? 1 : 0;
}

void Sdocum::apres_validation(Evt*) {}
void Sdocum::apres_debut_creation(Evt*) {}
void Sdocum::apres_abandon(Evt*) {}
void Sdocum::ctrl_debut_ligne(Evt*) {}
void Sdocum::debut_creation_ligne(Evt*) {}
void Sdocum::apres_validation_ligne(Evt*) {}
void Sdocum::apres_suppression_ligne(Evt*) {}
void Sdocum::extraction_donnees(Evt*) {}
void Sdocum::validation_donnees(Evt*) {}
void Sdocum::suppression_donnees(Evt*) {}
void Sdocum::selection(Evt*) {}
void Sdocum::ctrl_cache_colonne(Evt*) {}
void Sdocum::ctrl_custom_colonne(Evt*) {}

void Sdocum::validation_ligne(Evt*) {
  // Acts only for a line in entry, so calling it outside the line cycle leaves the image
  // untouched.
  if (!in_entry_ || !current_ || !line_) return;
  Table& img = image();
  std::string n = *current_;
  // An empty `current_` marks a new line, which takes the next order at the end.
  if (n.empty()) n = numero(identifiantDocument(), nextOrder());
  Champ key("NUMERO", &img);
  // When no row has this NUMERO, the image buffer is blanked so the write adds a row. Otherwise
  // the found row is overwritten.
  if (img.lit(3, key, '=', Valeur::texte(n)) != 0) img.raz();
  img.copier(*line_);
  img.affecter("NUMERO", Valeur::texte(n));
  img.ecrit();
  line_->affecter("NUMERO", Valeur::texte(n));
  current_ = n;
  // Tells `validateLine` that the base ran. A handler that never calls the base leaves the line in
  // entry.
  line_stored_ = true;
}

void Sdocum::apres_abandon_ligne(Evt*) { discardLineEntry(); }

void Sdocum::ctrl_debut_modif_liste(Evt* e) {
  if (!beginLineChange()) rejeter(e);
}

// Neither `current_` nor the entry state change: the line only joins the image.
void Sdocum::ajouter_ligne(Evt*) {
  if (!line_) throw HostError("« AJOUTER_LIGNE » sans table de lignes");
  std::string n = numero(identifiantDocument(), nextOrder());
  line_->affecter("NUMERO", Valeur::texte(n));
  Table& img = image();
  img.raz();
  img.copier(*line_);
  img.ecrit();
}

void Sdocum::renumerote_lignes(Evt*) {
  if (!line_) return;
  std::string ident = identifiantDocument();
  Table& img = image();
  std::vector<Record> lines;
  // All rows are read before the image is emptied, because emptying it loses them. `numbers` keeps
  // the old NUMERO of each position.
  std::vector<std::string> numbers = imageNumeros();
  for (const std::string& n : numbers) {
    Champ key("NUMERO", &img);
    img.lit(3, key, '=', Valeur::texte(n));
    lines.push_back(recordOf(img));
  }
  img.initRequete();
  img.vide();
  img.activeRequete();
  std::map<std::string, Shown> shown;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // For example, "A|000002" and "A|000005" become "A|000001" and "A|000002". A new line, whose
    // `current_` is "", matches no old number.
    std::string n = numero(ident, static_cast<int>(i) + 1);
    img.raz();
    for (const auto& [name, value] : lines[i]) img.affecter(name, value);
    img.affecter("NUMERO", Valeur::texte(n));
    img.ecrit();
    if (auto it = shown_variables_.find(numbers[i]); it != shown_variables_.end()) shown[n] = it->second.values;
    if (current_ && *current_ == numbers[i]) {
      current_ = n;
      line_->affecter("NUMERO", Valeur::texte(n));
    }
  }
  while (!shown_variables_.empty()) setShown(shown_variables_.begin()->first, std::nullopt);
  for (auto& [n, values] : shown) setShown(n, std::move(values));
}

// ---------------------------------------------------------------------------- the line cycle

bool Sdocum::refusedInVisu() { return modeCourant() != "C" && modeCourant() != "M"; }

bool Sdocum::enterList() {
  // Nothing to cross when already in the list or in mode "V".
  if (in_list_ || modeCourant() == "V") return true;
  std::size_t from = 0;
  // The bound includes `size()` so the last group, after the final comma, is read. With
  // "P1,GRP1,LST" and list "LST", P1_SORTIE and GRP1_SORTIE run, then the loop stops at LST. Empty
  // groups from ",," are skipped.
  while (from <= header_groups_.size()) {
    std::size_t comma = header_groups_.find(',', from);
    std::string group = header_groups_.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    from = comma == std::string::npos ? header_groups_.size() + 1 : comma + 1;
    if (group.empty()) continue;
    if (group == list_) break;
    if (step(*this, group + "_SORTIE") != Outcome::accepted) return false;
  }
  if (step(*this, list_ + "_ENTREE") != Outcome::accepted) return false;
  in_list_ = true;
  return true;
}

bool Sdocum::newLine() {
  if (!line_) throw HostError("le document n'a pas de liste de lignes");
  // The checks run in this order, and the line in entry is validated before the buffer is blanked.
  if (refusedInVisu() || !enterList() || !closeLineEntry()) return false;
  line_->raz();
  current_ = "";
  in_entry_ = true;
  if (step(*this, "CTRL_DEBUT_LIGNE") == Outcome::accepted &&
      step(*this, "DEBUT_CREATION_LIGNE") == Outcome::accepted)
    return true;
  // If either step is not accepted, no line is current. The buffer stays blank.
  current_.reset();
  in_entry_ = false;
  return false;
}

bool Sdocum::goToLine(int n) {
  if (!line_) throw HostError("le document n'a pas de liste de lignes");
  std::vector<std::string> numbers = imageNumeros();
  // The range is checked against the lines before any step runs.
  if (n < 1 || n > static_cast<int>(numbers.size()))
    throw HostError("la liste « " + list_ + " » n'a pas de ligne " + std::to_string(n));
  if (!enterList() || !closeLineEntry()) return false;
  // Validating the line left may have changed the lines.
  numbers = imageNumeros();
  if (n > static_cast<int>(numbers.size())) return false;
  readImageLine(numbers[n - 1]);
  current_ = numbers[n - 1];
  // The line is shown but not in entry. Typing goes through `beginLineChange`.
  in_entry_ = false;
  showLine(numbers[n - 1]);
  if (step(*this, "CTRL_DEBUT_LIGNE") == Outcome::accepted) return true;
  current_.reset();
  return false;
}

bool Sdocum::beginLineChange() {
  if (in_entry_) return true;
  // Only an existing line or a new line can enter modification, and only outside visualisation.
  if (refusedInVisu() || !current_) return false;
  in_entry_ = true;
  return true;
}

bool Sdocum::validateLine() {
  if (!in_entry_) return true;
  // Reset before the step so that a flag left over from an earlier validation cannot count.
  line_stored_ = false;
  if (step(*this, "VALIDATION_LIGNE") == Outcome::stopped || !line_stored_) return false;
  line_stored_ = false;
  in_entry_ = false;
  // `current_` has been set by the base, to the line's final NUMERO when it was new.
  showLine(*current_);
  return step(*this, "APRES_VALIDATION_LIGNE") != Outcome::stopped;
}

bool Sdocum::closeLineEntry() { return validateLine(); }

void Sdocum::discardLineEntry() {
  if (!in_entry_) return;
  in_entry_ = false;
  // An existing line is read again from the image, dropping what was typed, and stays current. A
  // new line, or one no longer in the image, leaves no line current.
  if (current_ && !current_->empty() && readImageLine(*current_)) return;
  current_.reset();
  if (line_) line_->raz();
}

bool Sdocum::deleteLine() {
  if (refusedInVisu() || !current_) return false;
  // A new line has no image row or shown values to remove.
  if (!current_->empty()) {
    Table& img = image();
    Champ key("NUMERO", &img);
    if (img.lit(3, key, '=', Valeur::texte(*current_)) == 0) img.supprime();
    setShown(*current_, std::nullopt);
  }
  current_.reset();
  in_entry_ = false;
  // The buffer keeps the deleted line until its handler ran: what hangs on the line
  // goes with it.
  const Outcome outcome = step(*this, "APRES_SUPPRESSION_LIGNE");
  line_->raz();
  return outcome != Outcome::stopped;
}

void Sdocum::catchUpList() {
  // Runs only when the screen reports a redisplay of this list.
  if (!line_ || !ecran()->takeRedisplay(list_)) return;
  // The line in entry is saved whole, because reading the other lines overwrites the buffer.
  Record inEntry = recordOf(*line_);
  for (const std::string& n : imageNumeros()) {
    if (current_ && *current_ == n) continue;
    readImageLine(n);
    showLine(n);
    if (stopped(*this)) return;
  }
  line_->raz();
  for (const auto& [name, value] : inEntry) line_->affecter(name, value);
  if (!current_) return;
  // A new line has no NUMERO to keep shown values under, so only "SELECTION" runs for it.
  if (current_->empty())
    step(*this, "SELECTION");
  else
    showLine(*current_);
}

bool Sdocum::abandonLine() { return step(*this, "APRES_ABANDON_LIGNE") != Outcome::stopped; }

std::vector<RowText> Sdocum::rows() {
  std::vector<RowText> out;
  if (!line_) return out;
  followLines();
  for (const auto& [rowid, line] : lines_) {
    // A shown variable with the same name as a field replaces the field's text.
    RowText& row = out.emplace_back(line.fields);
    if (auto it = shown_variables_.find(line.numero); it != shown_variables_.end())
      for (const auto& [name, text] : it->second.values) row[name] = text;
  }
  return out;
}

std::size_t Sdocum::lineCount() {
  if (!line_) return 0;
  followLines();
  return lines_.size();
}

Sdocum::ShownLines Sdocum::rowsSince(unsigned long long reading, unsigned long long version) {
  ShownLines out;
  if (!line_) return out;
  followLines();
  out.reading = reading_;
  out.version = version_;
  // A different reading means the page holds other rowids, so every line is sent.
  if (reading != reading_) version = 0;
  out.keys.reserve(lines_.size());
  for (const auto& [rowid, line] : lines_) {
    out.keys.push_back(rowid);
    auto shown = shown_variables_.find(line.numero);
    // A line is skipped only when both its fields and its shown values are no newer than the page.
    // For example, with a page at version 10, a line whose fields changed at 7 and whose shown
    // values changed at 12 is sent.
    if (line.version <= version && (shown == shown_variables_.end() || shown->second.version <= version)) continue;
    RowText& row = out.changed.emplace_back(rowid, line.fields).second;
    if (shown != shown_variables_.end())
      for (const auto& [name, text] : shown->second.values) row[name] = text;
  }
  return out;
}

unsigned long long Sdocum::linesDigest() {
  if (!line_) return 0;
  followLines();
  return digest_;
}

int Sdocum::currentLine() {
  if (!current_ || current_->empty() || !line_) return 0;
  followLines();
  // The position counts from 1 in `lines_` order. 0 means the NUMERO is not among the lines.
  int n = 0;
  for (const auto& [rowid, line] : lines_) {
    ++n;
    if (line.numero == *current_) return n;
  }
  return 0;
}

}  // namespace model
