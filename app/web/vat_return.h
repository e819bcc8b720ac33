// The VAT return as the closing page shows and files it (app/closing/vat_return.h).
#pragma once

#include <nlohmann/json.hpp>

#include "host/session.h"

namespace app::web {

// Plays on `session` what the page asks of the VAT return, {"action", "periode" (a
// month MM/AAAA) or "trimestre" (T/AAAA)}: "voir" its figures ({"titre", "lignes":
// [{"numero", "libelle", "base", "tva"}], "ecriture": [{"compte", "libelle", "sens",
// "montant"}], or "motif" when no settlement can be proposed, or "deposee" saying
// when and by whom a return filed was}); "deposer" files it
// ({"succes"}). A refusal throws host::HostError with its reason.
nlohmann::json vatReturnAction(host::Session& session, const nlohmann::json& request);

// Whether `request` files the return (users::Act::Close), rather than shows it (Print).
bool vatReturnFiles(const nlohmann::json& request);

}  // namespace app::web
