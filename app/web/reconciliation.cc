#include "app/web/reconciliation.h"

#include "app/bank/acceptance.h"
#include "app/bank/matching.h"
#include "app/closing/validation.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/value.h"

namespace app::web {

using nlohmann::json;

namespace {

// The bank and cash accounts of the chart, by number.
json bankAccounts(host::Database& db) {
  json out = json::array();
  host::Statement s = db.prepare(
      "SELECT NUMCP, LIBCP FROM COMPT WHERE instr(NATUC, 'B') > 0 OR instr(NATUC, 'I') > 0 ORDER BY NUMCP");
  while (s.step()) out.push_back({{"compte", s.text(0)}, {"libelle", s.text(1)}});
  return out;
}

std::string said(size_t n, const std::string& one, const std::string& many) {
  return n == 1 ? "1 " + one : std::to_string(n) + " " + many;
}

// The account typed, the chart's first bank or cash account when none. An unknown one
// is refused: proposals("") would list every account's lines as its own.
std::string chosenBank(const json& accounts, const std::string& typed) {
  if (typed.empty() && !accounts.empty()) return accounts[0]["compte"].get<std::string>();
  for (const json& a : accounts)
    if (a["compte"] == typed) return typed;
  throw host::HostError("« " + typed + " » n'est pas un compte de banque ou de caisse du plan");
}

json listing(host::Database& db, const json& accounts, const std::string& bankAccount, const std::chrono::year_month_day& day) {
  json lines = json::array();
  for (const bank::Proposal& p : bank::proposals(db, bankAccount))
    lines.push_back({{"ligne", p.line}, {"jour", host::jourTexte(host::lireJour(p.day).value_or(host::Jour()))},
                     {"libelle", p.label}, {"contrepartie", p.counterparty}, {"montant", p.amount.toString()},
                     {"devise", p.currency}, {"compte", p.account}, {"nom", p.accountName}, {"pourquoi", p.reason}});
  const std::string iso = host::jourIso(day);
  bank::Reconciliation r = bank::reconciliation(db, bankAccount, iso);
  json figures{{"comptable", r.ledger.toString()}, {"hors_releve", r.notOnStatement.toString()},
               {"non_saisies", r.notEntered.toString()}, {"releve", r.statement.toString()},
               {"releve_banque", ""}, {"releve_jour", ""}};
  // What the bank itself last said, to be read beside what the books make of it.
  host::Statement s = db.prepare(
      "SELECT CLOSING_BALANCE, CLOSING_DATE FROM BANK_STATEMENT WHERE NUMCP = ? AND CLOSING_DATE <= ? "
      "ORDER BY CLOSING_DATE DESC, IDENT DESC LIMIT 1");
  s.bind(1, bankAccount).bind(2, iso);
  if (s.step())
    figures.update({{"releve_banque", host::Decimal::parse(s.text(0)).value_or(host::Decimal()).toString()},
                    {"releve_jour", host::jourTexte(host::lireJour(s.text(1)).value_or(host::Jour()))}});
  return {{"comptes", accounts}, {"banque", bankAccount}, {"jour", host::jourTexte(day)}, {"lignes", lines},
          {"rapprochement", figures}};
}

}  // namespace

bool reconciliationWrites(const json& request) { return request.value("action", "") != "liste"; }

json reconciliationAction(host::Session& session, const json& request) {
  const std::string action = request.value("action", ""), typed = request.value("jour", "");
  const auto day = typed.empty() ? host::clock::today() : closing::typedDay(typed, "jour du rapprochement");
  host::Database& db = session.base();
  const json accounts = bankAccounts(db);
  const std::string bankAccount = chosenBank(accounts, request.value("banque", ""));
  json out;
  if (action == "accepter") {
    if (!request.contains("ligne") || !request["ligne"].is_number_integer())
      throw host::HostError("quelle ligne de relevé ? (« ligne » manque)");
    bank::Accepted done = bank::accept(session.dossier(), request["ligne"].get<long long>(), session.utilisateur());
    out["succes"] = "Ligne n° " + std::to_string(done.line) + " saisie : pièce " + done.npiec + ".";
  } else if (action == "tout") {
    std::vector<std::string> refused;
    std::vector<bank::Accepted> done = bank::acceptAll(session.dossier(), bankAccount, session.utilisateur(), refused);
    out["succes"] = said(done.size(), "ligne saisie", "lignes saisies") + ".";
    out["refus"] = refused;
  } else if (action == "regle") {
    const std::string pattern = request.value("motif", ""), account = request.value("compte", "");
    bank::keepRule(db, pattern, account, bankAccount, session.utilisateur());
    out["succes"] = "Règle gardée : un libellé contenant « " + pattern + " » va au compte " + account + ".";
  } else if (action != "liste") {
    throw host::HostError("action « " + action + " » inconnue pour le rapprochement");
  }
  out.update(listing(db, accounts, bankAccount, day));
  return out;
}

}  // namespace app::web
