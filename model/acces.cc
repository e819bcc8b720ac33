#include "model/acces.h"

#include <algorithm>
#include <atomic>

#include "host/error.h"
#include "host/session.h"
#include "host/snapshot.h"
#include "host/table.h"
#include "model/shown.h"
#include "model/step.h"

namespace model {

using host::Evt;

namespace {
const char kList[] = "LST";
}

// ---------------------------------------------------------------------------- Scritere

Scritere::Scritere(Evt* e) : Traitecr(e) {
  addBaseBranch("ACTIVE_REQUETE", [this](Evt* ev) { active_requete(ev); });
}

void Scritere::active_requete(Evt*) {
  // Every row until the handler says otherwise.
  table(false)->initRequete();
  table(false)->activeRequete();
  out_of_date_ = true;
}

bool Scritere::startSteps() {
  return step(*this, "INIT") == Outcome::accepted && step(*this, "DEBUT") == Outcome::accepted;
}

void Scritere::demarrer() {
  if (!startSteps() || step(*this, "ACTIVE_REQUETE") == Outcome::stopped) {
    sortir(nullptr, 0);
    return;
  }
  refreshList();
  if (session().actionEchouee()) sortir(nullptr, 0);
}

void Scritere::reactiver() {
  // The row chosen before the screen that covered this one: the list read again
  // comes back on it, so that the person goes on from where they were.
  const int chosen = selected_;
  const std::size_t read = count_;
  const unsigned long long before = reading_;
  std::optional<host::Valeur> key;
  if (chosen > 0 && keyColumn_ >= 0) key = shown(chosen).key;
  if (step(*this, "DEBUT_ACTIVATION") == Outcome::stopped) return;
  refreshList();
  if (chosen > 0 && reading_ != before && count_ > 0 && !stopped(*this)) findAgain(chosen, read, key);
}

void Scritere::findAgain(int chosen, std::size_t read, const std::optional<host::Valeur>& key) {
  // Its rows are read again in their order up to it, no further than the rows read
  // before: a row gone, or moved out of them, leaves the one now in its place.
  int found = 0;
  for (std::size_t n = 1; key && !found; ++n) {
    if (n > count_ && (n > read || !readUntil(n))) break;
    if (host::comparer(shown(static_cast<int>(n)).key, *key) == 0) found = static_cast<int>(n);
  }
  if (!found) {
    readUntil(static_cast<std::size_t>(chosen));
    found = static_cast<int>(std::min(static_cast<std::size_t>(chosen), count_));
  }
  selectRow(found);
}

void Scritere::refreshList() {
  if (!out_of_date_ || stopped(*this)) return;
  fill();
}

void Scritere::fill() {
  host::Table& main = *table(false);
  out_of_date_ = false;
  // A new list: the one it replaces may still be kept for a failed action to put back.
  pages_.clear();
  static std::atomic<unsigned long long> readings{0};
  reading_ = ++readings;
  count_ = 0;
  complete_ = false;
  resume_.reset();
  selected_ = 0;
  alias_ = main.alias();
  columns_ = main.colonnes();
  variables_.clear();
  for (const host::Donnee* d : variables()) variables_.push_back(d->nom());
  int keys = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].key) {
      ++keys;
      keyColumn_ = static_cast<int>(i);
    }
  if (keys != 1) keyColumn_ = -1;

  if (!readPage()) return;
  const std::string list = kList;
  if (step(*this, list + (count_ == 0 ? "_LISTE_VIDE" : "_LISTE_PLEINE")) == Outcome::stopped) return;
  if (count_ > 0) selectRow(1);
}

bool Scritere::readPage() {
  host::Table& main = *table(false);
  // The variables are the screen's own: no handler's local lives between rows.
  const std::vector<host::Donnee*> shownVariables = variables();
  const std::string selection = std::string(kList) + "_SELECTION";
  // Without a one-field key the request cannot be taken up again: it is read whole.
  const bool resumable = keyColumn_ >= 0;
  AmountDecimals decimals;
  auto page = std::make_shared<Page>();
  auto keep = [&] {
    if (page->size() == 0) return;
    page->values.shrink_to_fit();
    count_ += page->size();
    pages_.push_back(std::move(page));
    page = std::make_shared<Page>();
  };
  int rc;
  if (resume_) {
    main.replacer(*resume_);
    rc = main.suivant(1);
  } else {
    rc = main.suivant(3);
  }
  std::vector<host::Table::Position> ahead;
  while (rc == 0) {
    // The rows the page still wants are read first, then described one by one.
    ahead.assign(1, main.position());
    while (ahead.size() < kPage - page->size() && (rc = main.suivant(1)) == 0) ahead.push_back(main.position());
    rowsAhead(main, ahead);
    for (const host::Table::Position& here : ahead) {
      main.replacer(here);
      Outcome outcome = step(*this, selection);
      if (outcome == Outcome::stopped) return false;
      if (outcome == Outcome::accepted) {
        if (page->size() == 0) {
          page->ends.reserve(kPage);
          if (keyColumn_ >= 0) page->keys.reserve(kPage);
        }
        for (std::size_t i = 0; i < columns_.size(); ++i) {
          host::Valeur v = main.valeur(columns_[i].name);
          page->values += shownText(v, *this, decimals);
          page->values += '\0';
          if (static_cast<int>(i) == keyColumn_) page->keys.push_back(std::move(v));
        }
        for (const host::Donnee* d : shownVariables) {
          page->values += shownText(d->valeur(), *this, decimals);
          page->values += '\0';
        }
        page->ends.push_back(page->values.size());
      }
      if (page->size() == kPage) {
        keep();
        if (resumable) {
          resume_ = here;
          return true;
        }
      }
    }
    if (rc == 0) {
      main.replacer(ahead.back());
      rc = main.suivant(1);
    }
  }
  keep();
  complete_ = true;
  resume_.reset();
  return true;
}

bool Scritere::readUntil(std::size_t n) {
  bool read = false;
  while (count_ < n && !complete_) {
    if (!readPage()) return false;
    read = true;
  }
  // Reading moved the main table's buffer: it goes back on the selected row.
  if (read && selected_ > 0) selectRow(selected_);
  return count_ >= n;
}

void Scritere::keepState(host::Snapshot& snapshot) {
  Traitecr::keepState(snapshot);
  snapshot.keep(out_of_date_, alias_, columns_, variables_, keyColumn_, pages_, count_, complete_, resume_,
                selected_, reading_);
}

Scritere::Shown Scritere::shown(int n) const {
  checkRow(n);
  static const host::Valeur none;
  auto at = static_cast<std::size_t>(n - 1);
  const Page& page = *pages_[at / kPage];
  std::size_t i = at % kPage, begin = i == 0 ? 0 : page.ends[i - 1];
  return {std::string_view(page.values).substr(begin, page.ends[i] - begin), i < page.keys.size() ? page.keys[i] : none};
}

void Scritere::checkRow(int n) const {
  if (n < 1 || static_cast<std::size_t>(n) > count_)
    throw host::HostError("la liste « " + std::string(kList) + " » n'a pas de ligne " + std::to_string(n));
}

namespace {

// A row's values as the list packs them, each ended by a zero byte: the fields, then
// the variables.
std::vector<std::string_view> unpacked(std::string_view packed) {
  std::vector<std::string_view> values;
  for (std::size_t at = 0; at < packed.size();) {
    std::size_t end = std::min(packed.find('\0', at), packed.size());
    values.push_back(packed.substr(at, end - at));
    at = end + 1;
  }
  return values;
}

}  // namespace

RowText Scritere::row(int n) const {
  const std::vector<std::string_view> values = unpacked(shown(n).values);
  RowText text;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    text[alias_ + "." + columns_[c].name] = values.at(c);
    text[columns_[c].name] = values.at(c);
  }
  // A variable shadows a field of the same bare name; "TABLE.FIELD" stays the field.
  for (std::size_t v = 0; v < variables_.size(); ++v) text[variables_[v]] = values.at(columns_.size() + v);
  return text;
}

std::vector<RowText> Scritere::rows() const {
  std::vector<RowText> out;
  out.reserve(count_);
  for (std::size_t n = 1; n <= count_; ++n) out.push_back(row(static_cast<int>(n)));
  return out;
}

std::vector<RowText> Scritere::rows(const std::set<std::string>& keys, std::size_t from) const {
  // Where each key's value lies among a row's packed values, by row()'s rule: the
  // fields first, then the variables, which shadow a field's bare name.
  std::vector<std::pair<std::string, std::size_t>> wanted;
  auto place = [&](const std::string& key) -> std::optional<std::size_t> {
    for (std::size_t v = variables_.size(); v-- > 0;)
      if (variables_[v] == key) return columns_.size() + v;
    for (std::size_t c = 0; c < columns_.size(); ++c)
      if (key == columns_[c].name || key == alias_ + "." + columns_[c].name) return c;
    return std::nullopt;
  };
  for (const std::string& key : keys)
    if (std::optional<std::size_t> at = place(key)) wanted.emplace_back(key, *at);
  std::vector<RowText> out;
  out.reserve(count_ - std::min(from, count_));
  for (std::size_t n = from + 1; n <= count_; ++n) {
    const std::vector<std::string_view> values = unpacked(shown(static_cast<int>(n)).values);
    RowText text;
    for (const auto& [key, at] : wanted) text.emplace(key, values.at(at));
    out.push_back(std::move(text));
  }
  return out;
}

void Scritere::selectRow(int n) {
  if (!readRow(n)) return readAgainWithout(n);
  selected_ = n;
}

bool Scritere::selectionStands() {
  if (selected_ == 0 || readRow(selected_)) return true;
  readAgainWithout(selected_);
  return false;
}

bool Scritere::readRow(int n) {
  const Shown chosen = shown(n);
  host::Table& main = *table(false);
  if (keyColumn_ >= 0) {
    host::Champ key(columns_[keyColumn_].name.c_str(), &main);
    return main.lit(3, key, '=', chosen.key) == 0;
  }
  // Without a one-field key the row cannot be read again: its values are put back.
  RowText text = row(n);
  main.raz();
  for (const host::Colonne& c : columns_)
    main.affecter(c.name, host::Valeur::depuisTexte(c.genre, text.at(alias_ + "." + c.name), c.name));
  return true;
}

void Scritere::readAgainWithout(int n) {
  // The person stays where they were in the list, on the row now there, told why: an
  // action on the row they chose must not land silently on another.
  BoiteMessage(goneRowText(), 0, nullptr);
  // Read again as when the screen comes back in front, what it shows beside the list
  // (a balance) with it.
  if (step(*this, "DEBUT_ACTIVATION") == Outcome::stopped) return;
  out_of_date_ = true;
  refreshList();
  if (stopped(*this)) return;
  // None left: nothing for an action to act on.
  if (count_ == 0) return table(false)->raz();
  readUntil(static_cast<std::size_t>(n));
  selectRow(static_cast<int>(std::min(static_cast<std::size_t>(n), count_)));
}

std::string Scritere::goneRowText() const {
  return "La ligne choisie a été supprimée par un autre utilisateur : la liste est relue.";
}

// ---------------------------------------------------------------------------- Acces

Acces::Acces(Evt* e) : Scritere(e) {
  addBaseBranch("AVANT_DEBUT", [this](Evt* ev) { avant_debut(ev); });
  addBaseBranch("DEBUT_ACTIVATION", [this](Evt* ev) { debut_activation(ev); });
  addBaseBranch("CREER", [this](Evt* ev) { creer(ev); });
  addBaseBranch("MODIFIER", [this](Evt* ev) { modifier(ev); });
  addBaseBranch("GERER", [this](Evt* ev) { gerer(ev); });
  addBaseBranch("IMPR_FICHE", [this](Evt* ev) { impr_fiche(ev); });
  addBaseBranch("IMPR_LISTE", [this](Evt* ev) { impr_liste(ev); });
}

void Acces::init(Evt* e) { Traitecr::init(e); }
void Acces::avant_debut(Evt*) {}
void Acces::debut_activation(Evt*) { appelerProcedure("", "", "", "ACTIVE_REQUETE", nullptr, 0); }
void Acces::creer(Evt*) {}
void Acces::modifier(Evt*) {}
void Acces::gerer(Evt*) {}
void Acces::impr_fiche(Evt*) {}
void Acces::impr_liste(Evt*) {}

bool Acces::startSteps() {
  return step(*this, "INIT") == Outcome::accepted && step(*this, "AVANT_DEBUT") == Outcome::accepted &&
         step(*this, "DEBUT") == Outcome::accepted;
}

// ---------------------------------------------------------------------------- Acces2

Acces2::Acces2(Evt* e) : Acces(e) {}

void Acces2::avant_debut(Evt* e) { Acces::avant_debut(e); }

}  // namespace model
