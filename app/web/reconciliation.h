// The page "Rapprochement": the statement lines of a bank or cash account waiting to
// be entered, each beside the operation proposed for it, their entry, the rules kept
// for labels, and the account's reconciliation at a day (app/bank/matching.h).
#pragma once

#include <nlohmann/json.hpp>

#include "host/session.h"

namespace app::web {

// Plays on `session` what the page asks, {"action", "banque" (the bank or cash account;
// the first of the chart when empty), "jour" (JJ/MM/AAAA; today when empty)}:
// "liste" gives {"comptes" [{compte, libelle}], "banque", "jour", "lignes" [{ligne,
// jour, libelle, contrepartie, montant, devise, compte, nom, pourquoi}], "rapprochement"
// {comptable, hors_releve, non_saisies, releve, releve_banque, releve_jour}}; "accepter"
// {ligne} enters one line as proposed, "tout" every line that has a proposal (those
// refused in "refus", in words), "regle" {motif, compte} keeps a rule for the bank
// account; each says it in "succes", then the list as "liste" gives it. A refusal
// throws host::HostError with its reason.
nlohmann::json reconciliationAction(host::Session& session, const nlohmann::json& request);

// Whether `request` writes the dossier (all but "liste").
bool reconciliationWrites(const nlohmann::json& request);

}  // namespace app::web
