/*
 * Serves the closing page's JSON requests. `closingWrites` says whether a request changes the
 * dossier. `closingAction` checks the action, works out the cut-off day and validates up to it
 * when asked. It always answers with the validation state at that day.
 */
#include "app/web/closing.h"

#include "app/closing/validation.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/value.h"

namespace app::web {

using nlohmann::json;
using namespace std::chrono;

// A missing or unknown action counts as a write; only an explicit "etat" reads.
bool closingWrites(const json& request) { return request.value("action", "") != "etat"; }

json closingAction(host::Session& session, const json& request) {
  const std::string action = request.value("action", ""), typed = request.value("date", "");
  if (action != "etat" && action != "valider")
    throw host::HostError("action « " + action + " » inconnue pour la clôture");
  const year_month_day today = host::clock::today();
  // Default cut-off: the first of this month minus one day. For example, the 15th of a month gives
  // the last day of the month before.
  const year_month_day until = typed.empty()
                                   ? year_month_day(sys_days(today.year() / today.month() / 1) - days(1))
                                   : closing::typedDay(typed, "date de validation");
  json out;
  if (action == "valider")
    out["succes"] = closing::said(closing::validate(session.base(), until, session.utilisateur()));
  closing::ValidationState state = closing::validationState(session.base(), until);
  out.update({{"date", host::jourTexte(until)}, {"derniere", state.lastUntil}, {"en_attente", state.pending}});
  return out;
}

}  // namespace app::web
