#include "app/screen_layouts.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

extern const char* const screen_layouts;

namespace app {

namespace {

using nlohmann::json;

const json& layouts() {
  static const json parsed = json::parse(screen_layouts);
  return parsed;
}

// The six kinds' screens are one model each; "$name" in the model stands for the
// kind's own piece of that name, or the one the kinds share.
const json* piece(const json& kind, const std::string& name) {
  if (kind.contains(name)) return &kind[name];
  const json& shared = layouts()["communs"];
  return shared.contains(name) ? &shared[name] : nullptr;
}

bool isPlaceholder(const json& value) {
  return value.is_string() && value.get_ref<const std::string&>().rfind("$", 0) == 0;
}

json expand(const json& model, const json& kind, const std::string& digit) {
  if (model.is_array()) {
    json out = json::array();
    for (const json& element : model) {
      if (!isPlaceholder(element)) {
        out.push_back(expand(element, kind, digit));
        continue;
      }
      const json* found = piece(kind, element.get<std::string>().substr(1));
      if (!found) continue;
      if (found->is_array()) {
        for (const json& e : *found) out.push_back(e);
      } else {
        out.push_back(*found);
      }
    }
    return out;
  }
  if (model.is_object()) {
    json out = json::object();
    for (const auto& [key, value] : model.items()) out[key] = expand(value, kind, digit);
    return out;
  }
  if (model.is_string()) {
    std::string text = model.get<std::string>();
    if (isPlaceholder(model)) {
      const json* found = piece(kind, text.substr(1));
      return found ? *found : json("");
    }
    if (auto at = text.find("$n"); at != std::string::npos) text.replace(at, 2, digit);
    return text;
  }
  return model;
}

std::optional<json> layoutOf(const std::string& code) {
  const json& all = layouts();
  if (all["ecrans"].contains(code)) {
    json layout = all["ecrans"][code];
    layout["code"] = code;
    return layout;
  }
  // The lists of accounts: one layout, each family's title and heading spliced in.
  if (const json& families = all["comptes"]["familles"]; families.contains(code)) {
    json layout = expand(all["comptes"]["liste"], families[code], "");
    layout["code"] = code;
    return layout;
  }
  for (const auto& [digit, kind] : all["sortes"].items()) {
    for (const char* model : {"acces", "gestion"}) {
      const json& m = all[model];
      std::string named = m["code"].get<std::string>();
      named.replace(named.find("$n"), 2, digit);
      if (named == code) return expand(m, kind, digit);
    }
  }
  return std::nullopt;
}

// A screen's layout as the server uses it, expanded once: every gesture reads it (what
// may be typed, which columns a list shows), and expanding the kinds' model each time
// cost more than the gesture's own work.
struct Known {
  json layout;
  std::string text;
  std::vector<std::string> columns;
};

// The layout of `code`, or nothing. Only layouts that exist are kept: the codes come
// from requests, and any text may be asked for.
const Known* known(const std::string& code) {
  static std::mutex mutex;
  static std::map<std::string, Known, std::less<>> kept;
  std::lock_guard lock(mutex);
  if (auto it = kept.find(code); it != kept.end()) return &it->second;
  std::optional<json> layout = layoutOf(code);
  if (!layout) return nullptr;
  Known k;
  k.text = layout->dump();
  if (layout->contains("liste"))
    for (const json& column : (*layout)["liste"].value("colonnes", json::array()))
      if (column.is_object() && column.contains("nom")) k.columns.push_back(column["nom"].get<std::string>());
  k.layout = std::move(*layout);
  return &kept.emplace(code, std::move(k)).first->second;
}

}  // namespace

std::optional<std::string> dispositionEcran(const std::string& code) {
  const Known* k = known(code);
  if (!k) return std::nullopt;
  return k->text;
}

std::vector<std::string> colonnesListe(const std::string& code) {
  const Known* k = known(code);
  return k ? k->columns : std::vector<std::string>();
}

std::optional<std::string> notForInput(const std::string& code, const std::string& object) {
  const Known* k = known(code);
  if (!k) return std::nullopt;
  const json* layout = &k->layout;
  auto caption = [](const json& field) { return field.value("titre", field.value("nom", std::string())); };
  std::vector<json> groups = layout->value("groupes", json::array());
  if (layout->contains("totaux")) groups.push_back((*layout)["totaux"]);
  for (const json& group : groups) {
    // A group's fields take input unless it, or the field, says "saisie": false.
    bool groupTakesInput = group.value("saisie", true);
    for (const json& field : group.value("champs", json::array()))
      if (field.value("nom", "") == object)
        return field.value("saisie", groupTakesInput) ? std::nullopt : std::optional(caption(field));
  }
  // A line's column is typed as "LST_" + its name, when the layout says it is typed.
  if (layout->contains("liste"))
    for (const json& column : (*layout)["liste"].value("colonnes", json::array()))
      if ("LST_" + column.value("nom", "") == object)
        return column.value("saisie", false) ? std::nullopt : std::optional(caption(column));
  return object;
}

TypedField typedField(const std::string& code, const std::string& object) {
  const Known* k = known(code);
  if (!k) return {};
  const json& layout = k->layout;
  std::vector<json> fields;
  std::vector<json> groups = layout.value("groupes", json::array());
  if (layout.contains("totaux")) groups.push_back(layout["totaux"]);
  for (const json& group : groups)
    for (const json& field : group.value("champs", json::array())) fields.push_back(field);
  if (layout.contains("liste"))
    for (const json& column : layout["liste"].value("colonnes", json::array()))
      if (column.is_object()) fields.push_back(json{{"nom", "LST_" + column.value("nom", "")}, {"titre", column.value("titre", "")}});
  for (const json& field : fields)
    if (field.value("nom", "") == object) return {field.value("titre", ""), field.value("puis", "")};
  return {};
}

}  // namespace app
