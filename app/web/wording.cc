#include "app/web/wording.h"

#include <string_view>

#include "host/text.h"

namespace app::web {

namespace {

using nlohmann::json;

bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

// A name in capitals, digits, underscores and dots ("IBAN", "V_HT", "MIRVAE.NPIEC").
bool isCapitalName(std::string_view name) {
  if (name.empty() || !upper(name[0])) return false;
  for (char c : name)
    if (!upper(c) && !digit(c) && c != '_' && c != '.') return false;
  return true;
}

// An object's name: a variable, a field or a list column, in capitals with at
// least an underscore, a dot or a digit after its first letter ("V_HT",
// "MIRVAE.NPIEC", "VLIBCP1"), which no word of a sentence has.
bool isObjectName(std::string_view name) {
  return isCapitalName(name) && name.find_first_of("_.0123456789", 1) != std::string_view::npos;
}

// The control a refusal names after its action: any name in capitals ("IBAN", "JLTRT"
// as well as "V_HT"); after a typed text, whose own end may be a word in brackets, only
// an object's name.
bool isControlName(std::string_view name, std::string_view before) {
  return before.find(" = ") != std::string_view::npos ? isObjectName(name) : isCapitalName(name);
}

// The text without its leading event name ("VALIDATION : ").
std::string withoutEvent(const std::string& text) {
  std::size_t end = 0;
  while (end < text.size() && (upper(text[end]) || digit(text[end]) || text[end] == '_')) ++end;
  if (end == 0 || !upper(text[0]) || text.compare(end, 3, " : ") != 0) return text;
  return text.substr(end + 3);
}

// The text without the object names it gives in parentheses (" (LST_V_HT)").
std::string withoutObjects(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t close = text[at] == '(' ? text.find(')', at) : std::string::npos;
    if (close != std::string::npos && isObjectName(std::string_view(text).substr(at + 1, close - at - 1))) {
      if (!out.empty() && out.back() == ' ') out.pop_back();
      at = close + 1;
      continue;
    }
    out += text[at++];
  }
  return out;
}

// A number's decimal point becomes the decimal comma, except in what a message quotes
// between « and » (a text typed, which the person must find as written), in a number
// named by « n° » (a reference: an invoice « 2026.117 ») and in a run of several dots
// (« 1.2.2026 », a version).
std::string withDecimalCommas(std::string text) {
  constexpr std::string_view kOpen = "«", kClose = "»", kNumber = "n°";
  int quoted = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, kOpen.size(), kOpen) == 0) ++quoted;
    if (text.compare(at, kClose.size(), kClose) == 0 && quoted > 0) --quoted;
    if (!digit(text[at])) {
      ++at;
      continue;
    }
    std::size_t end = at, dot = std::string::npos, dots = 0;
    for (; end < text.size(); ++end) {
      if (digit(text[end])) continue;
      if (text[end] != '.' || end + 1 >= text.size() || !digit(text[end + 1])) break;
      dot = end, ++dots;
    }
    std::size_t before = text.find_last_not_of(' ', at == 0 ? std::string::npos : at - 1);
    bool reference = before != std::string::npos && before + 1 >= kNumber.size() &&
                     text.compare(before + 1 - kNumber.size(), kNumber.size(), kNumber) == 0;
    if (!quoted && !reference && dots == 1) text[dot] = ',';
    at = end;
  }
  return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

std::string readable(std::string text) {
  text = withDecimalCommas(withoutObjects(withoutEvent(text)));
  text = replaceAll(text, "@", "\n");
  return replaceAll(text, host::text::kPiecePlaceholder, "(numéro donné à l'entrée des lignes)");
}

json journalEntry(const host::Entree& entry, const Captions& captions) {
  if (entry.sorte == "message" || entry.sorte == "erreur") return {{"sorte", entry.sorte}, {"texte", readable(entry.texte)}};
  if (entry.sorte != "refus") return {{"sorte", entry.sorte}, {"texte", entry.texte}};
  // "OBJECT = typed", "ACTION" or "choix OBJECT", with " (FOCUS)" when the control
  // that has the focus is another.
  std::string what = entry.texte, focus;
  if (std::size_t open = what.rfind(" ("); open != std::string::npos && what.back() == ')' &&
                                             isControlName(std::string_view(what).substr(open + 2, what.size() - open - 3),
                                                           std::string_view(what).substr(0, open))) {
    focus = what.substr(open + 2, what.size() - open - 3);
    what.resize(open);
  }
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
  // The field to correct, when the screen sent the focus to another one (not the same
  // header field named by its column alone, "DTOPE" for "MIRVAE.DTOPE"); the screen's
  // message says why.
  const bool same = focus.size() < object.size() && object.compare(object.size() - focus.size(), focus.size(), focus) == 0 &&
                    object[object.size() - focus.size() - 1] == '.';
  if (!focus.empty() && focus != object && !same) {
    object = focus;
    if (std::string caption = captions(focus); !caption.empty()) text += " ; à corriger : " + caption;
  }
  json out{{"sorte", "refus"}, {"texte", text + "."}};
  if (!object.empty()) out["objet"] = object, out["titre"] = captions(object);
  return out;
}

}  // namespace app::web
