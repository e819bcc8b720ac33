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
// jour, libelle, contrepartie, montant, devise, compte, nom, pourquoi, echeances
// [{piece, montant}], solde_releve, solde_comptable}], "rapprochement" {comptable,
// hors_releve, non_saisies, releve, releve_banque, releve_jour}}. Reading only,
// without the list: "plan" gives {"plan" [{compte, libelle}]}, the accounts a line may
// be corrected to; "proposer" {ligne, compte} gives {"proposition"} (a line's fields
// from ligne to echeances) with that counterpart. Then the list: "accepter" {ligne,
// compte?, motif?} enters one line as proposed or with the counterpart `compte`, and
// keeps the rule "a label containing `motif` goes to `compte`" once it is entered;
// "tout" every line that has a proposal (those refused in "refus", in words); "regle"
// {motif, compte} keeps a rule for the bank account; each says it in "succes". A
// refusal throws host::HostError with its reason, nothing written.
nlohmann::json reconciliationAction(host::Session& session, const nlohmann::json& request);

// Whether `request` writes the dossier (all but "liste", "plan" and "proposer").
bool reconciliationWrites(const nlohmann::json& request);

}  // namespace app::web
