// What the page shows of the transcript, worded for the person at it: the texts the
// screens and the dossier write for maintainers name events, objects and records,
// and write amounts with a decimal point.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "host/session.h"

namespace app::web {

// `text` as a person reads it: no leading event name ("VALIDATION : "), no object
// name in parentheses ("(LST_V_HT)"), "@" a line break, amounts with a decimal
// comma, and no stand-in for a piece number not drawn yet.
std::string readable(std::string text);

// The words for an object or an action of the screens ("LST_V_HT": "Montant"), ""
// when there are none.
using Captions = std::function<std::string(const std::string& name)>;

// A transcript entry as the page's journal takes it: {"sorte", "texte"}. A refusal
// says which field or action, in words, and what it refused, with the "objet" the
// person must correct (the control that has the focus, else the one refused) and
// its "titre".
nlohmann::json journalEntry(const host::Entree& entry, const Captions& captions);

}  // namespace app::web
