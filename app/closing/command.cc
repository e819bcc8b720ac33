/*
 * Adds the `valider` subcommand to a CLI11 program and runs it once parsed. The constructor binds
 * the dossier argument and the three options to the members. run then opens the dossier and either
 * validates up to a day or closes a journal's month, and writes what said() returns.
 */
#include "app/closing/command.h"

#include "app/closing/validation.h"
#include "app/command_line.h"
#include "dossier/dossier.h"
#include "host/error.h"

namespace app::closing {

ValidationCommand::ValidationCommand(CLI::App& program)
    : command_(program.add_subcommand(
          "valider", "Valide les pièces jusqu'à une date (elles deviennent définitives), ou clôt le mois d'un journal")) {
  command_->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(existingDossier());
  CLI::Option* until =
      command_->add_option("--jusqu-au", until_, "Date jusqu'à laquelle les pièces sont validées (JJ/MM/AAAA)");
  CLI::Option* journal = command_->add_option("--journal", journal_, "Journal dont le mois est clos (avec --mois)");
  CLI::Option* month = command_->add_option("--mois", month_, "Mois clos du journal, et ceux d'avant (MM/AAAA)");
  // Because --journal and --mois need each other and --jusqu-au excludes both, a parse leaves
  // --jusqu-au alone, the journal and month together, or neither; run refuses the last case.
  journal->needs(month);
  month->needs(journal);
  until->excludes(journal)->excludes(month);
}

std::optional<int> ValidationCommand::run(std::ostream& out, const std::string& user) {
  // An unparsed subcommand gives nullopt, so the caller can tell this command was not the one
  // typed.
  if (!command_->parsed()) return std::nullopt;
  if (until_.empty() && journal_.empty())
    throw host::HostError("valider quoi ? --jusqu-au JJ/MM/AAAA, ou --journal CODE --mois MM/AAAA");
  auto db = dossier::ouvrirDossier(dossier_);
  // An empty journal_ here means --jusqu-au was given. typedDay and typedMonth throw with the
  // option named before anything is written.
  if (journal_.empty()) out << said(validate(*db, typedDay(until_, "--jusqu-au"), user)) << "\n";
  else out << said(closeMonth(*db, journal_, typedMonth(month_, "--mois"), user)) << "\n";
  return 0;
}

}  // namespace app::closing
