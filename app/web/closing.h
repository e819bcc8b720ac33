// The page "Clôture": where the validation of the pieces stands, and the validation
// itself (app/closing/validation.h).
#pragma once

#include <nlohmann/json.hpp>

#include "host/session.h"

namespace app::web {

// Plays on `session` what the page asks, {"action", "date"} (date JJ/MM/AAAA; the last
// day of the month before today when empty): "etat" gives {"date", "derniere" (the
// last validation's day, "" before any), "en_attente" (pieces not yet validated up
// to the date)}; "valider" validates up to the date and says it in {"succes"}, then
// the state as "etat" gives it. A refusal throws host::HostError with its reason.
nlohmann::json closingAction(host::Session& session, const nlohmann::json& request);

// Whether `request` writes the dossier (all but "etat").
bool closingWrites(const nlohmann::json& request);

}  // namespace app::web
