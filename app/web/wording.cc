#include "app/web/wording.h"

#include <regex>

#include "host/text.h"

namespace app::web {

namespace {

using nlohmann::json;

// An object's name: a variable, a field or a list column, in capitals with at
// least an underscore, a dot or a digit ("V_HT", "MIRVAE.NPIEC", "VLIBCP1"), which
// no word of a sentence has.
const char* const kObjectName = R"((?:[A-Z][A-Z0-9]*[_.0-9][A-Z0-9_.]*))";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string readable(std::string text) {
  static const std::regex event(R"(^[A-Z][A-Z0-9_]* : )");
  static const std::regex object(std::string(R"( ?\()") + kObjectName + R"(\))");
  static const std::regex decimal(R"((\d)\.(\d))");
  text = std::regex_replace(text, event, "", std::regex_constants::format_first_only);
  text = std::regex_replace(text, object, "");
  text = std::regex_replace(text, decimal, "$1,$2");
  text = replaceAll(text, "@", "\n");
  return replaceAll(text, host::text::kPiecePlaceholder, "(numéro donné à l'entrée des lignes)");
}

json journalEntry(const host::Entree& entry, const Captions& captions) {
  if (entry.sorte == "message" || entry.sorte == "erreur") return {{"sorte", entry.sorte}, {"texte", readable(entry.texte)}};
  if (entry.sorte != "refus") return {{"sorte", entry.sorte}, {"texte", entry.texte}};
  // "OBJECT = typed", "ACTION" or "choix OBJECT", with " (FOCUS)" when the control
  // that has the focus is another.
  static const std::regex refusal(std::string(R"(^(.*?)(?: \(()") + kObjectName + R"()\))?$)");
  std::smatch parts;
  std::regex_match(entry.texte, parts, refusal);
  std::string what = parts[1], focus = parts[2];
  auto named = [&](const std::string& name) {
    std::string caption = captions(name);
    return caption.empty() ? "Ce champ" : caption;
  };
  std::string object, text;
  if (std::size_t eq = what.find(" = "); eq != std::string::npos) {
    object = what.substr(0, eq);
    text = named(object) + " : « " + readable(what.substr(eq + 3)) + " » n'est pas accepté";
  } else if (what.rfind("choix ", 0) == 0) {
    object = what.substr(6);
    text = named(object) + " : aucun choix n'est offert ici";
  } else {
    std::string caption = captions(what);
    if (caption.empty() && !what.empty() && what[0] >= 'a' && what[0] <= 'z') caption = char(what[0] - 'a' + 'A') + what.substr(1);
    text = "« " + (caption.empty() ? what : caption) + " » n'a pas abouti";
  }
  // The field to correct, when the screen sent the focus to another one; the
  // screen's message says why.
  if (!focus.empty() && focus != object) {
    object = focus;
    if (std::string caption = captions(focus); !caption.empty()) text += " ; à corriger : " + caption;
  }
  json out{{"sorte", "refus"}, {"texte", text + "."}};
  if (!object.empty()) out["objet"] = object, out["titre"] = captions(object);
  return out;
}

}  // namespace app::web
