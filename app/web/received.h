// The folder of supplier invoices received, as the page shows it (app/einvoice/folder.h).
#pragma once

#include <nlohmann/json.hpp>

#include "host/session.h"

namespace app::web {

// Plays on `session` what the page asks of the folder, {"action", "ident", "motif"}:
// "liste" the invoices waiting ({"recues": [{"ident", "fichier", "fournisseur",
// "numero", "date", "total", "etat"}]}); "voir" one as received beside its proposed
// entry ({"facture", "proposition"}, or "motif" when it cannot be entered);
// "accepter" enters it as proposed; "ecarter" sets it aside for its "motif";
// "corriger" types it on a new supplier invoice in front, unsaved. What was done is
// said in {"succes"}; a refusal throws host::HostError with its reason.
nlohmann::json receivedAction(host::Session& session, const nlohmann::json& request);

// Whether `request` writes the dossier (all but "liste" and "voir").
bool receivedWrites(const nlohmann::json& request);

}  // namespace app::web
