// mirvae: makes dossiers, plays session scripts, runs the demo, prints and exports
// the ledger.
#include <CLI/CLI.hpp>
#include <unistd.h>

#include <iostream>
#include <optional>

#include "app/audit_commands.h"
#include "app/bank/command.h"
#include "app/cancelled_numbers.h"
#include "app/closing/command.h"
#include "app/closing/vat_return.h"
#include "app/closing/year_end.h"
#include "app/command_line.h"
#include "app/copy_command.h"
#include "app/dossier_commands.h"
#include "app/exports.h"
#include "app/generate.h"
#include "app/output_file.h"
#include "app/print.h"
#include "app/reports/report.h"
#include "app/script.h"
#include "app/serve.h"
#include "app/shell_word.h"
#include "app/user_commands.h"
#include "host/account_totals.h"
#include "host/audit.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/memory.h"
#include "host/registry.h"
#include "dossier/dossier.h"

int main(int argc, char** argv) {
  host::keepFreedMemory();
  // Every message the program writes to standard error is made safe for the terminal.
  app::VisibleOutput errors(std::cerr);
  CLI::App program{"Opérations simplifiées : saisie, contrôle et comptabilisation des opérations courantes"};
  // CLI11 then demands exactly one subcommand: a bare `mirvae`, or two subcommands at once, is a
  // usage error.
  program.require_subcommand(1);

  // These variables are shared: `dossier` serves init, run, demo, ledger, verifier, export,
  // generate and cloturer, and only the parsed subcommand's values are read below.
  std::string dossier, script, format, output;
  bool demo = false;

  CLI::App* init = program.add_subcommand(
      "init", "Crée un dossier (fichier SQLite, ou schéma d'un serveur PostgreSQL) : celui d'une société "
              "(--company) ou de démonstration (--demo), l'un des deux");
  init->add_option("DOSSIER", dossier, "Fichier du dossier à créer, ou postgresql://…?schema=NOM")->required();
  init->add_flag("--demo", demo, "Remplit le dossier avec la société de démonstration");
  // A dossier with neither a company nor the demo's would hold no chart, no journal and
  // no exercise: nothing could be entered in it, nor could it be made again in place.
  init->callback([&] {
    // --company is not declared in this function, so it is counted by name on init. The callback
    // runs while parsing, once every option is in place.
    if (demo || init->count("--company")) return;
    const std::string named = app::dossierInCommand(dossier);
    // A ValidationError thrown from the callback is reported by CLI11 as a usage error, with both
    // suggested commands, before any dossier is made.
    throw CLI::ValidationError("il manque --company ou --demo",
                               "« mirvae init " + named + " --company \"Raison sociale\" » crée le dossier d'une "
                               "société (plan comptable, TVA, journaux, paramètres), « mirvae init " + named +
                               " --demo » celui de la société de démonstration");
  });

  program.add_subcommand("modules", "Liste les modules enregistrés, dans l'ordre de chargement");

  CLI::App* run = program.add_subcommand("run", "Joue un script de session sur un dossier");
  // run, ledger, verifier, export and the other readers check the dossier with existingDossier,
  // while init and generate, which create one, do not.
  run->add_option("DOSSIER", dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());
  run->add_option("SCRIPT", script, "Script de session")->required()->check(app::existingFile());

  CLI::App* demoCommand = program.add_subcommand("demo", "Crée un dossier de démonstration et y saisit une opération de chaque sorte");
  // Optional here: with no --dossier, the demo is made in demo.db.
  demoCommand->add_option("--dossier", dossier, "Fichier du dossier de démonstration (remplacé s'il existe)");

  CLI::App* ledger = program.add_subcommand("ledger", "Imprime les pièces et mouvements du grand livre");
  ledger->add_option("DOSSIER", dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());

  CLI::App* verifier = program.add_subcommand("verifier", "Vérifie que les totaux des comptes sont ceux des mouvements");
  verifier->add_option("DOSSIER", dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());

  CLI::App* exportCommand = program.add_subcommand("export", "Exporte le grand livre (hledger), le fichier des écritures comptables (fec) ou une facture client (cii, ubl)");
  exportCommand->add_option("DOSSIER", dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());
  // Two formats for two readers: none is taken for the user.
  exportCommand->add_option("--format", format, "Format d'export : hledger (journal), fec (écritures comptables), cii ou ubl (facture électronique)")
      ->required()
      ->check(app::oneOf({"hledger", "fec", "cii", "ubl"}));
  exportCommand->add_option("-o,--output", output, "Fichier de sortie (sinon la sortie standard)");

  long operations = 0;
  unsigned seed = 1;
  CLI::App* generate =
      program.add_subcommand("generate", "Crée un dossier de société rempli d'une année d'opérations (mesures)");
  // generate takes a file only (fileDossier, not existingDossier), and generateCompanyYear refuses
  // a path that already exists.
  generate->add_option("DOSSIER", dossier, "Fichier du dossier à créer")->required()->check(app::fileDossier());
  // Required, from 1 to 100000000, so the 0 it starts at is never used.
  generate->add_option("--operations", operations, "Nombre d'opérations de l'exercice")->required()->check(app::between(1, 100000000));
  // capture_default_str shows the starting 1 in the help, and 1 is also what generation uses when
  // --seed is absent.
  generate->add_option("--seed", seed, "Graine du tirage : la même graine donne les mêmes écritures")
      ->capture_default_str()
      ->check(app::between(0, 2147483647));

  // These command objects are built before userCommands, which fetches subcommands such as "set",
  // "import" and "received" by name.
  app::DossierCommands dossierCommands(program, *init, *exportCommand);
  app::AuditCommands auditCommands(program);
  app::CopyCommand copyCommand(program);
  app::PrintRequest print;
  CLI::App* printCommand = program.add_subcommand(
      "print", "Imprime une opération (fiche1 à fiche6), une liste (liste1 à liste6) ou une facture client (facture) en PDF");
  printCommand->add_option("DOSSIER", print.dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());
  // The print name is not checked here: imprimer refuses any name other than fiche1 to fiche6,
  // liste1 to liste6 and facture.
  printCommand->add_option("IMPRESSION", print.print, "fiche1 ... fiche6, liste1 ... liste6, facture")->required();
  printCommand->add_option("IDENT", print.ident, "Identifiant de l'opération (fiche, facture)");
  printCommand->add_flag("--facturx", print.facturx, "Facture : au format Factur-X (PDF/A-3 portant la facture en XML)");
  printCommand->add_option("--from", print.from, "Liste : date de début (JJ/MM/AAAA)");
  printCommand->add_option("--to", print.to, "Liste : date de fin (JJ/MM/AAAA)");
  printCommand->add_option("--account", print.account, "Liste : numéro de compte");
  // D or R is checked by imprimer, and only for the bank and cash lists.
  printCommand->add_option("--direction", print.direction, "Liste de banque ou de caisse : D dépenses, R recettes");
  printCommand->add_option("-o,--output", print.output, "Fichier PDF (sinon le dossier d'impressions du dossier)");

  app::CancelledRequest cancelled;
  CLI::App* cancelledCommand =
      program.add_subcommand("annulations", "Liste ou imprime le registre des numéros de pièces annulés");
  cancelledCommand->add_option("DOSSIER", cancelled.dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")
      ->required()
      ->check(app::existingDossier());
  cancelledCommand->add_option("--journal", cancelled.journal, "Code du journal (tous sinon)");
  cancelledCommand->add_option("--from", cancelled.from, "Date d'opération de début (JJ/MM/AAAA)");
  cancelledCommand->add_option("--to", cancelled.to, "Date d'opération de fin (JJ/MM/AAAA)");
  // With -o the register goes to a PDF; without it, the register is listed on standard output.
  cancelledCommand->add_option("-o,--output", cancelled.output,
                               "Imprime le registre dans ce fichier PDF (sinon il s'affiche)");

  CLI::App* closeCommand = program.add_subcommand(
      "cloturer", "Clôture l'exercice : son résultat, les à-nouveaux et l'ouverture de l'exercice suivant");
  closeCommand->add_option("DOSSIER", dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());

  app::closing::VatRequest vat;
  CLI::App* vatCommand = program.add_subcommand(
      "tva", "Montre la déclaration de TVA d'un mois ou d'un trimestre (CA3), l'exporte, l'imprime ou la dépose");
  vatCommand->add_option("DOSSIER", vat.dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());
  vatCommand->add_option("--periode", vat.month, "Mois déclaré (MM/AAAA)");
  vatCommand->add_option("--trimestre", vat.quarter, "Trimestre déclaré (T/AAAA, T de 1 à 4)");
  vatCommand->add_option("--csv", vat.csv, "Écrit la déclaration dans ce fichier CSV");
  vatCommand->add_option("-o,--output", vat.pdf, "Imprime la déclaration dans ce fichier PDF");
  vatCommand->add_flag("--deposer", vat.file,
                       "Dépose la déclaration : enregistre l'écriture de TVA proposée et garde la période déclarée");

  reports::ReportRequest report;
  CLI::App* reportCommand = program.add_subcommand(
      "etat", "Imprime un état comptable en PDF (ou CSV) : balance, grand-livre, journaux, balance-agee");
  reportCommand->add_option("DOSSIER", report.dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());
  reportCommand->add_option("ETAT", report.name, "balance, grand-livre, journaux ou balance-agee")
      ->required()
      ->check(app::oneOf({"balance", "grand-livre", "journaux", "balance-agee"}));
  reportCommand->add_option("--du", report.options.from, "Date de début (JJ/MM/AAAA ; le début de l'exercice sinon)");
  reportCommand->add_option("--au", report.options.to, "Date de fin (JJ/MM/AAAA ; la fin de l'exercice sinon)");
  reportCommand->add_option("--exercice", report.options.exercise, "Exercice, par l'année de sa clôture (AAAA)");
  reportCommand->add_option("--compte", report.options.account, "Les comptes dont le numéro commence ainsi");
  reportCommand->add_option("--journal", report.options.journal, "Journaux : ce journal seulement");
  reportCommand->add_flag("--csv", report.csv, "Écrit un fichier CSV plutôt qu'un PDF");
  // Unlike the print and export commands, etat has no default destination, so -o is required.
  reportCommand->add_option("-o,--output", report.output, "Fichier écrit")->required();

  app::ServeOptions serve;
  // Set before the option is added, so 8 stays in effect when --connexions is absent, as its help
  // says.
  serve.readyConnections = 8;
  CLI::App* serveCommand = program.add_subcommand("serve", "Montre les écrans du dossier dans un navigateur");
  serveCommand->add_option("DOSSIER", serve.dossier, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(app::existingDossier());
  // 0 lets the system pick a free port.
  serveCommand->add_option("--port", serve.port, "Port (0 : un port libre)")->check(app::between(0, 65535));
  serveCommand->add_option("--host", serve.host, "Adresse d'écoute");
  serveCommand->add_flag("--allow-remote", serve.allowRemote, "Accepte une adresse d'écoute qui n'est pas locale");
  serveCommand->add_option("--nom", serve.name,
                           "Nom de ce processus parmi ceux qui servent le dossier (cookie mirvae_serveur ; "
                           "par défaut : machine:port)");
  serveCommand->add_option("--connexions", serve.readyConnections,
                           "Sur un serveur PostgreSQL : connexions ouvertes et préparées au démarrage, "
                           "gardées pour les onglets (8 par défaut)")
      ->check(app::between(0, 200));
  // The network: the names a reverse proxy gives, or TLS served directly.
  serveCommand->add_option("--public-url", serve.publicUrls,
                           "Adresse publique du serveur derrière un mandataire (https://compta.example.org/) ; répétable");
  serveCommand->add_option("--tls-cert", serve.tlsCert, "Certificat TLS (PEM) : sert en https")->check(app::existingFile());
  serveCommand->add_option("--tls-key", serve.tlsKey, "Clé privée du certificat TLS (PEM)")->check(app::existingFile());

  app::closing::ValidationCommand validation(program);
  app::bank::StatementCommand statements(program);  // mirvae releve

  // CLI11's get_subcommand throws for a name not yet added, so this must come after every command
  // object. It pairs each listed command with the users::Act it is run under.
  app::UserCommands userCommands(program, {{run, users::Act::Write},
                                           {program.get_subcommand("set"), users::Act::SetOptions},
                                           {program.get_subcommand("import"), users::Act::Import},
                                           {program.get_subcommand("received"), users::Act::Write},
                                           {validation.command(), users::Act::Close},
                                           {statements.command(), users::Act::Write},
                                           {closeCommand, users::Act::Close},
                                           {vatCommand, users::Act::Print},
                                           {reportCommand, users::Act::Print}});

  app::speakFrench(program);
  // On a parse error or --help, CLI11_PARSE returns from main with CLI11's exit status, and
  // nothing below runs.
  CLI11_PARSE(program, argc, argv);

  // So is every message on standard output, unless it carries an export's bytes.
  std::optional<app::VisibleOutput> messages;
  // Made only when no export was parsed. Being an optional in main's scope, the wrapper lasts
  // until main returns.
  if (!exportCommand->parsed()) messages.emplace(std::cout);
  try {
    // Modules are loaded before any command runs, so the "modules" listing and the screens the
    // commands open find them registered.
    app::chargerModules();
    // What a command changes outside a session's screens (options, imports, users) is
    // recorded in the audit trail under the name it acts as.
    host::audit::actOutsideSessionAs(userCommands.actingUser());
    // A command object that returns a status ends main with it; an empty optional passes on to the
    // next. userCommands also gets standard input and whether it is a terminal.
    if (auto status = userCommands.run(std::cin, ::isatty(STDIN_FILENO), std::cout)) return *status;
    if (auto status = dossierCommands.run(std::cout, std::cerr, userCommands.actingUser())) return *status;
    if (auto status = auditCommands.run(std::cout)) return *status;
    if (auto status = copyCommand.run(std::cout)) return *status;
    if (auto status = validation.run(std::cout, userCommands.actingUser())) return *status;
    if (auto status = statements.run(std::cout, userCommands.actingUser())) return *status;
    if (init->parsed()) {
      // The dossier is created as of today's date from host::clock.
      dossier::creerDossier(dossier, demo, host::clock::today());
      std::cout << "Dossier créé : " << host::Database::nomAffiche(dossier) << (demo ? " (démonstration)" : "") << "\n";
      return 0;
    }
    if (generate->parsed()) {
      app::generateCompanyYear(dossier, operations, seed);
      // The path is shown as typed, since generate only takes a file.
      std::cout << "Dossier généré : " << dossier << " (" << operations << " opérations)\n";
      // A row count per table of the new books follows the line above.
      app::describeGenerated(dossier, std::cout);
      return 0;
    }
    if (program.got_subcommand("modules")) {
      // Names come in the registry's order, which the help calls the order of loading.
      for (const auto& name : host::Registre::instance().modules()) std::cout << name << "\n";
      return 0;
    }
    if (printCommand->parsed()) {
      std::string file = app::imprimer(print, std::cerr);  // a refusal says nothing of a print
      std::cout << "Impression : " << file << "\n";
      return 0;
    }
    if (cancelledCommand->parsed()) {
      if (!cancelled.output.empty()) {
        const std::string file = app::imprimerAnnulations(cancelled);  // a refusal says nothing of a print
        std::cout << "Impression : " << file << "\n";
        return 0;
      }
      // The opened dossier lasts to the end of this full expression, long enough for the listing.
      app::listerAnnulations(*dossier::ouvrirDossier(cancelled.dossier), cancelled, std::cout);
      return 0;
    }
    if (closeCommand->parsed()) {
      // closeExercise runs under the acting user, and describe turns its result into the single
      // line printed.
      std::cout << app::closing::describe(
                       app::closing::closeExercise(*dossier::ouvrirDossier(dossier), userCommands.actingUser()))
                << "\n";
      return 0;
    }
    // The VAT command picks its own exit status, since it shows, exports, prints or files
    // depending on its options.
    if (vatCommand->parsed()) return app::closing::runVatCommand(vat, std::cout, userCommands.actingUser());
    if (reportCommand->parsed()) {
      reports::writeReport(report);
      std::cout << "État : " << report.output << "\n";
      return 0;
    }
    if (serveCommand->parsed()) return app::servir(serve, std::cout);
    // The script's exit status is the program's.
    if (run->parsed()) return app::jouerFichier(dossier, script, std::cout, userCommands.actingUser());
    // The default demo path matches what the demo subcommand's help promises: an existing file
    // there is replaced.
    if (demoCommand->parsed()) return app::demo(dossier.empty() ? "demo.db" : dossier, std::cout);
    if (ledger->parsed()) {
      auto db = dossier::ouvrirDossier(dossier);
      app::imprimerGrandLivre(*db, std::cout);
      return 0;
    }
    if (verifier->parsed()) {
      // An empty optional means every account total matches its movements; otherwise it carries
      // the difference, and the exit status is 1.
      auto difference = host::accountTotalsDifference(*dossier::ouvrirDossier(dossier));
      if (difference) {
        std::cerr << "mirvae : les totaux des comptes ne sont pas ceux des mouvements : " << *difference << "\n";
        return 1;
      }
      std::cout << "Totaux des comptes : conformes aux mouvements\n";
      return 0;
    }
    if (exportCommand->parsed()) {
      auto db = dossier::ouvrirDossier(dossier);
      // Without -o the journal goes to standard output. It was left unwrapped at the start, so the
      // exported bytes pass through unchanged.
      if (output.empty()) {
        app::exporterHledger(*db, std::cout);
        return 0;
      }
      // Put in place once whole: a failed export leaves the file as it was.
      app::OutputFile file(output);
      // If the export throws, the file is never committed: its destructor removes the aside copy,
      // and the catch below reports the error.
      app::exporterHledger(*db, file.stream());
      file.commit();
      return 0;
    }
  } catch (const std::exception& e) {
    std::cerr << "mirvae : " << e.what() << "\n";
    return 1;
  }
  // Reached only when no branch above took the parsed subcommand.
  return 0;
}
