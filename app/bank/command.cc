/*
 * Registers the `releve` subcommand and, once it is parsed, carries out one of four actions: keep
 * a rule, enter one line, enter every proposed line, or list the waiting lines with their
 * proposals. The constructor binds each option to a member field, and `run` reads those fields
 * after parsing. `run` tests the requests in a fixed order (rule, one line, all) and lists the
 * lines when none of them was given.
 */
#include "app/bank/command.h"

#include "app/bank/acceptance.h"
#include "app/bank/matching.h"
#include "app/command_line.h"
#include "dossier/dossier.h"
#include "host/value.h"

namespace app::bank {

StatementCommand::StatementCommand(CLI::App& program)
    : command_(program.add_subcommand(
          "releve", "Liste les lignes de relevé bancaire à saisir avec leur proposition, en saisit une ou toutes, "
                    "ou garde une règle")) {
  command_->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());
  command_->add_option("--compte", account_, "Le compte de banque ou de caisse (tous sinon)");
  CLI::Option* accept = command_->add_option("--accepter", accept_, "Saisit la ligne de ce numéro telle que proposée");
  command_
      ->add_option("--contrepartie", counterpart_, "Avec --accepter : la saisit sur ce compte au lieu du compte proposé")
      ->needs(accept);
  command_->add_flag("--tout", all_, "Saisit toutes les lignes qui ont une proposition")->excludes(accept);
  CLI::Option* rule = command_->add_option("--regle", pattern_, "Garde une règle : le libellé contient ce motif");
  CLI::Option* target = command_->add_option("--vers", target_, "Le compte où la règle porte la ligne");
  // `--regle` and `--vers` each need the other, so a pattern never reaches `run` without its
  // target. `--regle` together with `--accepter` is refused when the command line is parsed.
  rule->needs(target)->excludes(accept);
  target->needs(rule);
}

std::optional<int> StatementCommand::run(std::ostream& out, const std::string& user) {
  // Returning nothing tells the caller that some other subcommand was chosen.
  if (!command_->parsed()) return std::nullopt;
  // The rule is tested first: nothing excludes `--tout`, so with both options only the rule is
  // kept.
  if (!pattern_.empty()) {
    long long ident = keepRule(*dossier::ouvrirDossier(dossier_), pattern_, target_, account_, user);
    out << "Règle n° " << ident << " : « " << pattern_ << " » → " << target_ << "\n";
    return 0;
  }
  auto said = [&](const Accepted& a) {
    out << "Ligne " << a.line << " saisie : pièce " << a.npiec << "\n";
  };
  if (accept_) {
    said(accept(dossier_, *accept_, user, counterpart_));
    return 0;
  }
  if (all_) {
    std::vector<std::string> refused;
    for (const Accepted& a : acceptAll(dossier_, account_, user, refused)) said(a);
    for (const std::string& why : refused) out << "Ligne " << why << "\n";
    // The exit status is 1 when any line was refused, even if others were entered.
    return refused.empty() ? 0 : 1;
  }
  auto waiting = proposals(*dossier::ouvrirDossier(dossier_), account_);
  if (waiting.empty()) out << "Aucune ligne de relevé à saisir\n";
  // A line each as a person reads it: "Ligne 3, 512100, 10/12/2026, -3060.00 : label",
  // then what is proposed and why.
  for (const Proposal& p : waiting)
    out << "Ligne " << p.line << ", " << p.bankAccount << ", "
        << host::jourTexte(host::lireJour(p.day).value_or(host::Jour())) << ", " << p.amount.toString()
        << (p.currency.empty() ? "" : " " + p.currency) << " : " << p.label << "\n  "
        << (p.account.empty() ? p.reason : "proposée : " + p.account + " " + p.accountName + " (" + p.reason + ")")
        << "\n";
  return 0;
}

}  // namespace app::bank
