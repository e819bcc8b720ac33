/*
 * Answers the closing page's VAT return requests as JSON: it reads the period, then either files
 * the return or shows its statement lines. For a period not yet filed, it also gives the proposed
 * settlement entry, or the reason none can be offered.
 */
#include "app/web/vat_return.h"

#include "app/closing/vat_return.h"
#include "host/currency.h"
#include "host/error.h"

namespace app::web {

using nlohmann::json;

namespace {

closing::VatPeriod periodOf(const json& request) {
  const std::string month = request.value("periode", ""), quarter = request.value("trimestre", "");
  // Exactly one of the two must be given: both empty or both filled is refused.
  if (month.empty() == quarter.empty())
    throw host::HostError("dites la période de la déclaration : un mois (MM/AAAA) ou un trimestre (T/AAAA)");
  return month.empty() ? closing::quarterPeriod(quarter) : closing::monthPeriod(month);
}

}  // namespace

json vatReturnAction(host::Session& session, const json& request) {
  const std::string action = request.value("action", "");
  // The period is read before the action is checked, so a bad period is refused even for an
  // unknown action.
  const closing::VatPeriod period = periodOf(request);
  if (action == "deposer") {
    const std::string npiec = closing::fileVatReturn(session.dossier(), period, session.utilisateur());
    return {{"succes", "Déclaration de TVA " + period.name + " déposée" +
                           (npiec.empty() ? "." : " : écriture de TVA, pièce " + npiec + ".")}};
  }
  if (action != "voir") throw host::HostError("action « " + action + " » inconnue pour la déclaration de TVA");
  const closing::VatReturn figures = closing::computeVatReturn(session.base(), period);
  // An absent amount shows as an empty cell, not as zero.
  auto amount = [&](const std::optional<host::Decimal>& x) {
    return x ? host::amountText(*x, figures.decimals) : std::string();
  };
  json out{{"titre", "Déclaration de TVA " + period.name}, {"lignes", json::array()}};
  for (const closing::StatementLine& line : closing::statementLines(figures))
    out["lignes"].push_back(
        {{"numero", line.number}, {"libelle", line.title}, {"base", amount(line.base)}, {"tva", amount(line.vat)}});
  // A filed period shows only when it was filed, with no settlement or reason.
  if (const std::string filed = closing::filing(session.base(), period); !filed.empty()) {
    out["deposee"] = filed;
    return out;
  }
  try {
    closing::checkFileable(session.base(), period);  // a period not over, or out of turn, is not offered
    out["ecriture"] = json::array();
    for (const closing::SettlementLine& line : closing::settlementLines(session.base(), figures))
      out["ecriture"].push_back({{"compte", line.account},
                                 {"libelle", line.title},
                                 {"sens", line.debit ? "D" : "C"},
                                 {"montant", amount(line.amount)}});
  } catch (const host::HostError& why) {
    // Drops any settlement lines pushed before the throw, so only the reason is shown.
    out.erase("ecriture");
    out["motif"] = why.what();
  }
  return out;
}

// Only "deposer" counts as filing; any other action, unknown ones included, gives false.
bool vatReturnFiles(const json& request) { return request.value("action", "") == "deposer"; }

}  // namespace app::web
