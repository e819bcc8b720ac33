/*
 * Serves the reconciliation page by dispatching on "action" to the bank module. "plan" and
 * "proposer" only read, and return before any day or bank account is chosen. Every other action
 * parses the day, lists the chart's bank and cash accounts and checks the chosen one against them
 * before doing its work. It then merges the whole listing for that account and day into the
 * answer, so the page is redrawn from what the database holds after the write.
 * reconciliationWrites tells the caller which actions write.
 */
#include "app/web/reconciliation.h"

#include <optional>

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
  // Takes accounts whose NATUC contains either letter, in ascending number order. That order
  // decides which account chosenBank takes when none is typed.
  json out = json::array();
  host::Statement s = db.prepare(
      "SELECT NUMCP, LIBCP FROM COMPT WHERE instr(NATUC, 'B') > 0 OR instr(NATUC, 'I') > 0 ORDER BY NUMCP");
  while (s.step()) out.push_back({{"compte", s.text(0)}, {"libelle", s.text(1)}});
  return out;
}

// said(1, ...) gives "1 ligne saisie" and said(3, ...) "3 lignes saisies". Zero takes the plural:
// "0 lignes saisies".
std::string said(size_t n, const std::string& one, const std::string& many) {
  return n == 1 ? "1 " + one : std::to_string(n) + " " + many;
}

// The account typed, the chart's first bank or cash account when none. An unknown one
// is refused: proposals("") would list every account's lines as its own.
std::string chosenBank(const json& accounts, const std::string& typed) {
  // A typed account must equal a listed number exactly. With nothing typed and no bank account in
  // the chart, the loop finds nothing and the empty name is refused, quoted as « ».
  if (typed.empty() && !accounts.empty()) return accounts[0]["compte"].get<std::string>();
  for (const json& a : accounts)
    if (a["compte"] == typed) return typed;
  throw host::HostError("« " + typed + " » n'est pas un compte de banque ou de caisse du plan");
}

// The accounts a line may be corrected to: tiers and general accounts, those the lists show.
json chart(host::Database& db) {
  json out = json::array();
  // A row whose CCTRA is NULL is left out as well, because a comparison with NULL is never true in
  // SQL.
  host::Statement s = db.prepare("SELECT NUMCP, LIBCP FROM COMPT WHERE CCTRA <> 'O' ORDER BY NUMCP");
  while (s.step()) out.push_back({{"compte", s.text(0)}, {"libelle", s.text(1)}});
  return out;
}

// Shared by "accepter" with a motif and by "regle", so both confirm a kept rule in the same words.
std::string ruleKept(const std::string& pattern, const std::string& account) {
  return "Règle gardée : un libellé contenant « " + pattern + " » va au compte " + account + ".";
}

// As with received invoices, only a JSON integer passes; a numeric string is refused.
long long lineOf(const json& request) {
  if (!request.contains("ligne") || !request["ligne"].is_number_integer())
    throw host::HostError("quelle ligne de relevé ? (« ligne » manque)");
  return request["ligne"].get<long long>();
}

// The fields a proposal shown alone ("proposer") shares with each line of the listing; listing
// adds the statement's own fields to it.
json proposed(const bank::Proposal& p) {
  json settles = json::array();
  for (const bank::Settled& s : p.settles) settles.push_back({{"piece", s.piece}, {"montant", s.amount.toString()}});
  return {{"ligne", p.line}, {"compte", p.account}, {"nom", p.accountName}, {"pourquoi", p.reason},
          {"echeances", settles}};
}

json listing(host::Database& db, const json& accounts, const std::string& bankAccount, const std::chrono::year_month_day& day) {
  json lines = json::array();
  // The balances come from the same vector and balances[i] is read beside waiting[i], so this
  // relies on one balance per proposal, in the same order.
  const std::vector<bank::Proposal> waiting = bank::proposals(db, bankAccount);
  const std::vector<bank::RunningBalance> balances = bank::runningBalances(db, waiting);
  for (std::size_t i = 0; i < waiting.size(); ++i) {
    const bank::Proposal& p = waiting[i];
    json line = proposed(p);
    // A day that cannot be read is shown as the text of a default host::Jour rather than failing
    // the whole list.
    line.update({{"jour", host::jourTexte(host::lireJour(p.day).value_or(host::Jour()))}, {"libelle", p.label},
                 {"contrepartie", p.counterparty}, {"montant", p.amount.toString()}, {"devise", p.currency},
                 {"solde_releve", balances[i].statement.toString()},
                 {"solde_comptable", balances[i].ledger.toString()}});
    lines.push_back(std::move(line));
  }
  const std::string iso = host::jourIso(day);
  bank::Reconciliation r = bank::reconciliation(db, bankAccount, iso);
  // "releve_banque" and "releve_jour" start empty and stay so when no statement of this account
  // closes on or before the day.
  json figures{{"comptable", r.ledger.toString()}, {"hors_releve", r.notOnStatement.toString()},
               {"non_saisies", r.notEntered.toString()}, {"releve", r.statement.toString()},
               {"releve_banque", ""}, {"releve_jour", ""}};
  // What the bank itself last said, to be read beside what the books make of it.
  host::Statement s = db.prepare(
      "SELECT CLOSING_BALANCE, CLOSING_DATE FROM BANK_STATEMENT WHERE NUMCP = ? AND CLOSING_DATE <= ? "
      "ORDER BY CLOSING_DATE DESC, IDENT DESC LIMIT 1");
  // The closing date is compared with the ISO text of the day; among statements closing the same
  // day, the highest IDENT wins.
  s.bind(1, bankAccount).bind(2, iso);
  if (s.step())
    figures.update({{"releve_banque", host::Decimal::parse(s.text(0)).value_or(host::Decimal()).toString()},
                    {"releve_jour", host::jourTexte(host::lireJour(s.text(1)).value_or(host::Jour()))}});
  return {{"comptes", accounts}, {"banque", bankAccount}, {"jour", host::jourTexte(day)}, {"lignes", lines},
          {"rapprochement", figures}};
}

}  // namespace

// An empty or unknown action counts as writing; reconciliationAction then refuses it.
bool reconciliationWrites(const json& request) {
  const std::string action = request.value("action", "");
  return action != "liste" && action != "plan" && action != "proposer";
}

json reconciliationAction(host::Session& session, const json& request) {
  // "jour" is read here but parsed only below, so a malformed day does not fail "plan" or
  // "proposer".
  const std::string action = request.value("action", ""), typed = request.value("jour", "");
  // What a correction reads, without the list around it.
  if (action == "plan") return {{"plan", chart(session.base())}};
  if (action == "proposer")
    return {{"proposition", proposed(bank::proposal(session.base(), lineOf(request), request.value("compte", "")))}};
  const auto day = typed.empty() ? host::clock::today() : closing::typedDay(typed, "jour du rapprochement");
  host::Database& db = session.base();
  const json accounts = bankAccounts(db);
  // Chosen before any write, so an unknown account refuses "accepter", "tout" and "regle" before
  // anything is done.
  const std::string bankAccount = chosenBank(accounts, request.value("banque", ""));
  json out;
  if (action == "accepter") {
    // Corrected, the line goes to the account the person chose; a rule asked for beside
    // the correction is kept once the line is entered, never for a line refused.
    const std::string account = request.value("compte", "");
    // A "motif" key asks for a rule even when its text is empty; only its absence means no rule.
    const std::optional<std::string> pattern =
        request.contains("motif") ? std::optional(request.value("motif", "")) : std::nullopt;
    if (pattern && account.empty()) throw host::HostError("une règle porte vers un compte : contrepartie manquante");
    // The rule is checked before the line is entered, so an unusable rule leaves the line
    // unentered.
    if (pattern) bank::checkRule(db, *pattern, account);
    const bank::Proposal p = bank::proposal(db, lineOf(request), account);
    bank::Accepted done = bank::accept(session.dossier(), p, session.utilisateur());
    std::string said = "Ligne n° " + std::to_string(done.line) + " saisie : pièce " + done.npiec + ".";
    // Reached only once bank::accept has returned: if it throws, no rule is kept.
    if (pattern) {
      bank::keepRule(db, *pattern, account, p.bankAccount, session.utilisateur());
      said += " " + ruleKept(*pattern, account);
    }
    out["succes"] = said;
  } else if (action == "tout") {
    std::vector<std::string> refused;
    // acceptAll fills `refused`, returned as "refus"; "succes" counts only the lines entered.
    std::vector<bank::Accepted> done = bank::acceptAll(session.dossier(), bankAccount, session.utilisateur(), refused);
    out["succes"] = said(done.size(), "ligne saisie", "lignes saisies") + ".";
    out["refus"] = refused;
  } else if (action == "regle") {
    // Empty "motif" or "compte" values are passed on as they are; the rule is kept for the chosen
    // bank account.
    const std::string pattern = request.value("motif", ""), account = request.value("compte", "");
    bank::keepRule(db, pattern, account, bankAccount, session.utilisateur());
    out["succes"] = ruleKept(pattern, account);
  } else if (action != "liste") {
    throw host::HostError("action « " + action + " » inconnue pour le rapprochement");
  }
  // update merges the listing's keys into `out`, beside "succes" and "refus".
  out.update(listing(db, accounts, bankAccount, day));
  return out;
}

}  // namespace app::web
