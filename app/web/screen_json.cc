#include "app/web/screen_json.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/screen_layouts.h"
#include "host/automate.h"
#include "host/table.h"
#include "host/value.h"
#include "model/acces.h"
#include "model/mains.h"
#include "model/saisie.h"
#include "model/sdocum.h"
#include "model/traitecr.h"

namespace app::web {

namespace {

using nlohmann::json;

// The names of the screen's objects a person acts on, as the hands name them.
std::vector<std::string> fieldsOf(host::Automate& screen) {
  std::vector<std::string> names;
  if (host::Table* main = screen.table(false); main && !main->nom().empty())
    for (const host::Colonne& c : main->colonnes()) names.push_back(main->alias() + "." + c.name);
  for (const host::Donnee* d : screen.variables()) names.push_back(d->nom());
  // The fields of a document's current line, as its list names them ("LST_MIRVAL.NUMCP").
  if (auto* document = dynamic_cast<model::Sdocum*>(&screen); document && document->lineTable())
    for (const host::Colonne& c : document->lineTable()->colonnes())
      names.push_back(document->listName() + "_" + document->lineTable()->alias() + "." + c.name);
  return names;
}

// The buttons of the screens: the commands of the access lists and of the modal
// screens, and the branches the screens name as buttons ("B_VALID_DOC",
// "BT_ANALYTIQUE"). A document's own validation ("VALID_DOC") is a button where the
// screen names none of its own. The other branches are the events of the screens'
// cycles and the branches of their objects, run by the hands at their moment, never
// pressed.
std::vector<std::string> actionsOf(host::Automate& screen) {
  static const std::set<std::string> kCommands = {"CREER",      "MODIFIER",   "GERER", "SUPPRESSION", "VISU_PIECE",
                                                  "IMPR_FICHE", "IMPR_LISTE", "VALID", "ABAND"};
  std::vector<std::string> out;
  const std::vector<std::string>& own = screen.branches();
  for (const std::string& b : own)
    if (kCommands.count(b) || b.rfind("B_", 0) == 0 || b.rfind("BT_", 0) == 0) out.push_back(b);
  if (screen.aBranche("VALID_DOC") && !screen.aBranche("B_VALID_DOC")) out.push_back("VALID_DOC");
  // Removing the document shown, the model's own action, where the screen guards it
  // (its "AVANT_SUPPRESSION") and its modes allow it.
  auto* document = dynamic_cast<model::Saisie*>(&screen);
  if (document && std::ranges::count(own, "AVANT_SUPPRESSION") && document->modePermis('A') &&
      (document->modeCourant() == "M" || document->modeCourant() == "V"))
    out.push_back("SUPPRESSION");
  return out;
}

// The names a row is looked up by for the columns `columns`: each name, and the name
// after the table's ("NUMCP" for "MIRVAE.NUMCP"), as the page looks them up.
std::set<std::string> namesOf(const std::vector<std::string>& columns) {
  std::set<std::string> names;
  for (const std::string& column : columns) {
    names.insert(column);
    if (std::size_t dot = column.find('.'); dot != std::string::npos) names.insert(column.substr(dot + 1));
  }
  return names;
}

// The rows of the screen in front as the page draws them: where its layout names the
// list's columns, those alone (by their name, else by the name after the table's),
// since the page reads nothing else of a row; a list of a hundred client invoices was
// ten times its size, each field twice and the criteria on every row. Whole rows
// where no layout names columns: the page then shows what the first row has.
json rowsJson(const std::vector<model::RowText>& rows, const std::vector<std::string>& columns) {
  json out = json::array();
  for (const auto& row : rows) {
    if (columns.empty()) {
      out.push_back(row);
      continue;
    }
    json shown = json::object();
    for (const std::string& column : columns) {
      auto field = row.find(column);
      if (std::size_t dot = column.find('.'); field == row.end() && dot != std::string::npos)
        field = row.find(column.substr(dot + 1));
      if (field != row.end()) shown[field->first] = field->second;
    }
    out.push_back(std::move(shown));
  }
  return out;
}

}  // namespace

std::string pageName(host::Automate& screen, const std::string& name) {
  host::Table* main = screen.table(false);
  if (!main || main->nom().empty()) return name;
  for (const host::Donnee* d : screen.variables())
    if (d->nom() == name) return name;
  for (const host::Colonne& c : main->colonnes())
    if (c.name == name) return main->alias() + "." + name;
  return name;
}

json screensState(host::Session& session, const HeldList* held) {
  json state;
  state["pile"] = json::array();
  for (host::Automate* open : session.ecrans()) state["pile"].push_back(open->code());
  host::Automate* front = session.ecranCourant();
  if (!front) {
    state["ecran"] = nullptr;
    return state;
  }
  json screen;
  screen["code"] = front->code();
  screen["focus"] = pageName(*front, front->ecran()->focus());
  json objects = json::array();
  for (const std::string& name : fieldsOf(*front)) {
    json object{{"nom", name},
                {"interdit", model::estInterdit(session, name)},
                {"cache", model::estCache(session, name)}};
    if (std::string caption = front->ecran()->titreDe(name); !caption.empty()) object["titre"] = caption;
    try {
      object["valeur"] = model::valeur(session, name);
    } catch (const std::exception&) {
      object["valeur"] = "";
    }
    objects.push_back(std::move(object));
  }
  screen["objets"] = std::move(objects);
  json actions = json::array();
  for (const std::string& a : actionsOf(*front))
    actions.push_back({{"nom", a}, {"interdit", model::estInterdit(session, a)}, {"cache", model::estCache(session, a)}});
  screen["actions"] = std::move(actions);
  const std::vector<std::string> columns = colonnesListe(front->code());
  if (auto* list = dynamic_cast<model::Scritere*>(front)) {
    // Only what is drawn is taken out of the list's rows, read on as the person scrolls,
    // and only what the page does not hold yet: a list a person has read far down is
    // not sent again at each gesture.
    std::size_t from = 0;
    if (held && held->reading == list->reading() && !columns.empty())
      from = std::min<std::size_t>(held->count, list->rowCount());
    screen["liste"] = {{"sorte", "acces"},
                       {"lecture", list->reading()},
                       {"depuis", from},
                       {"lignes", rowsJson(columns.empty() ? list->rows() : list->rows(namesOf(columns), from), columns)},
                       {"complete", list->complete()},
                       {"choisie", list->selectedRow()}};
  } else if (auto* document = dynamic_cast<model::Sdocum*>(front)) {
    // Every line's key, in order, and the rows of the lines changed since what the
    // page holds ("depuis", the version it holds; 0: all of them): a line typed in an
    // operation of a thousand sends that line, not the thousand.
    const model::Sdocum::ShownLines lines = held ? document->rowsSince(held->reading, held->version)
                                                 : document->rowsSince(0, 0);
    std::vector<model::RowText> changed;
    json keys = json::array();
    for (const auto& [key, row] : lines.changed) {
      keys.push_back(key);
      changed.push_back(row);
    }
    const bool whole = changed.size() == lines.keys.size();
    screen["liste"] = {{"sorte", "lignes"},
                       {"nom", document->listName()},
                       {"lecture", lines.reading},
                       {"version", lines.version},
                       {"depuis", whole ? 0 : held->version},
                       {"cles", lines.keys},
                       {"changees", whole ? json::array() : std::move(keys)},
                       {"lignes", rowsJson(changed, columns)},
                       {"courante", document->currentLine()},
                       {"gestes", {"nouvelle_ligne", "valider_ligne", "supprimer_ligne", "abandonner_ligne"}}};
  } else if (auto* list = dynamic_cast<model::FreeList*>(front)) {
    // Its rows are the screen's own: a row is only opened, its amounts typed in place.
    screen["liste"] = {{"sorte", "libre"},
                       {"nom", list->listName()},
                       {"lignes", rowsJson(list->rows(), columns)},
                       {"gestes", json::array()}};
  }
  state["ecran"] = std::move(screen);
  return state;
}

}  // namespace app::web
