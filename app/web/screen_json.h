// The screens of a session as the page draws them.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "app/web/request.h"
#include "host/automate.h"
#include "host/session.h"

namespace app::web {

// The state of `session`'s screens: "pile", the codes of the open screens, bottom
// first; "ecran", the one in front (null when none) with its "code", "focus",
// "objets" (each with "nom", "valeur", "interdit", "cache" and "titre" when it has
// one), "actions" (the buttons a person presses, never an event of the screens'
// cycles) and "liste" (an access list, a document's lines or a free list, when it
// has one). An access list says which "lecture" of it its rows are, and from which
// row "depuis" (0: all of them): when `held` says the page holds rows of the same
// reading of the list in front, only the rows after those are sent. A document's
// lines say their "lecture" and "version", the key of each line in order ("cles")
// and, when `held` gives the page's, only the rows changed since ("depuis" that
// version, "changees" their keys; "depuis" 0: "lignes" holds them all).
nlohmann::json screensState(host::Session& session, const HeldList* held = nullptr);

// The name the page knows a control of `screen` by: a screen names its main table's
// fields by their column alone ("NPIEC") where the page names them after the table
// ("MIRVAE.NPIEC"), as "objets" does; any other name is given back as it is.
std::string pageName(host::Automate& screen, const std::string& name);

}  // namespace app::web
