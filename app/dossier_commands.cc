/*
 * Gives the dossier commands their options and runs whichever of them was parsed. The constructor
 * binds every option to a member, so run() reads only those members and the parsed state of
 * `init`, `export`, `set`, `show`, `import` and `received`; it must therefore be called after
 * parsing. Each branch opens the dossier itself and returns 0. The exceptions are a CSV import
 * with refused lines and no `--skip-bad`, which returns 1, and a command that is none of these,
 * which returns nullopt. Checks that refuse mismatched options are placed before the branch those
 * options would otherwise reach.
 */
#include "app/dossier_commands.h"

#include <algorithm>
#include <array>
#include <filesystem>

#include "app/audit_commands.h"
#include "app/bank/import.h"
#include "app/command_line.h"
#include "app/dossier_setup.h"
#include "app/einvoice/cii.h"
#include "app/einvoice/folder.h"
#include "app/einvoice/from_dossier.h"
#include "app/einvoice/import.h"
#include "app/einvoice/reader.h"
#include "app/einvoice/ubl.h"
#include "app/fec_export.h"
#include "app/output_file.h"
#include "app/shell_word.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/text.h"
#include "host/value.h"
#include "dossier/dossier.h"

namespace app {

DossierCommands::DossierCommands(CLI::App& program, CLI::App& init, CLI::App& exportCommand)
    : init_(&init), export_(&exportCommand) {
  // get_option looks up `--demo` on `init`, so that option must already be on it when this
  // constructor runs; the parser refuses `--company` and `--demo` together.
  CLI::Option* company = init.add_option("--company", company_,
                                         "Crée le dossier d'une société : plan comptable, TVA, journaux, paramètres")
                             ->excludes(init.get_option("--demo"));
  // Through needs(company), the parser refuses a start date or a currency given without
  // `--company`.
  init.add_option("--exercise-start", exerciseStart_,
                  "Premier jour de l'exercice de douze mois (JJ/MM/AAAA ; 1er janvier de l'année en cours sinon)")
      ->needs(company);
  init.add_option("--currency", currency_, "Devise de tenue du dossier")->capture_default_str()->needs(company);

  set_ = program.add_subcommand("set", "Change une option du dossier (mirvae show les liste)");
  // The same member receives the DOSSIER of `set`, `show`, `import` and `received`; run() reads it
  // in whichever branch was parsed.
  set_->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(existingDossier());
  set_->add_option("OPTION", option_, "Option du dossier (mirvae show les liste)")->required();
  set_->add_option("VALEUR", value_, "Valeur")->required();

  show_ = program.add_subcommand("show", "Montre la société et les options du dossier");
  show_->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(existingDossier());

  import_ = program.add_subcommand(
      "import",
      "Importe des comptes, des tiers, des devises ou leurs cours (CSV), saisit une facture fournisseur électronique "
      "ou garde les lignes d'un relevé bancaire");
  import_->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(existingDossier());
  import_->add_option("TYPE", kind_, "accounts, tiers, rates, currencies, facture ou releve")
      ->required()
      ->check(oneOf({"accounts", "tiers", "rates", "currencies", "facture", "releve"}));
  import_->add_option("FICHIER", file_,
                      "Fichier CSV (UTF-8 ou Windows-1252, séparé par ; ou ,) ; facture : CII, UBL ou PDF Factur-X ; "
                      "releve : relevé bancaire CFONB 120, camt.053 ou OFX")
      ->required()
      ->check(existingFile());
  import_->add_flag("--skip-bad", skipBad_, "Écrit les lignes saines et signale les autres");
  import_->add_option("--compte", account_,
                      "releve : le compte de banque ou de caisse du dossier (celui des relevés précédents sinon)");
  import_->add_flag("--to-review", toReview_,
                    "facture : la range dans les factures reçues à revoir au lieu de la saisir");

  received_ = program.add_subcommand(
      "received", "Liste les factures fournisseurs reçues à revoir, en saisit une telle que proposée ou l'écarte");
  received_->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(existingDossier());
  CLI::Option* accept = received_->add_option("--accept", accept_, "Saisit la facture reçue de ce numéro");
  // The parser refuses `--accept` and `--set-aside` together, and `--reason` without
  // `--set-aside`.
  CLI::Option* setAside =
      received_->add_option("--set-aside", setAside_, "Écarte la facture reçue de ce numéro")->excludes(accept);
  received_->add_option("--reason", reason_, "Pourquoi elle est écartée")->needs(setAside);

  // These options are added to `export` whatever its format; run() refuses `--year`, `--separator`
  // and IDENT when `--format` names one they do not go with.
  exportCommand.add_option("--year", year_, "fec : l'exercice qui se termine cette année (l'exercice en cours sinon)")
      ->check(between(1, 9999));
  exportCommand.add_option("--separator", separator_, "fec : séparateur des colonnes")
      ->check(oneOf({"tab", "|"}))
      ->capture_default_str();
  exportCommand.add_option("IDENT", invoice_, "cii, ubl : identifiant de la facture client");
}

std::optional<int> DossierCommands::run(std::ostream& out, std::ostream& err, const std::string& user) {
  // `init` without `--company` is not handled here, so it falls through to the end and returns
  // nullopt.
  if (init_->parsed() && init_->count("--company")) {
    std::string path = init_->get_option("DOSSIER")->as<std::string>();
    Company company{.name = company_, .exerciseStart = {}, .currency = currency_};
    auto today = host::clock::today();
    // Unless `--exercise-start` is given, the exercise begins on 1 January of the clock's current
    // year.
    company.exerciseStart = std::chrono::year_month_day{today.year(), std::chrono::January, std::chrono::day(1)};
    if (!exerciseStart_.empty()) {
      auto day = host::lireJour(exerciseStart_);
      // The date is refused unless both the outer and the inner optional of lireJour's result hold
      // a value.
      if (!day || !*day) throw host::HostError("« " + exerciseStart_ + " » n'est pas une date (JJ/MM/AAAA)");
      company.exerciseStart = **day;
    }
    creerSociete(path, company);
    out << "Dossier créé : " << host::Database::nomAffiche(path) << " (" << company_ << ")\n";
    return 0;
  }
  if (set_->parsed()) {
    definirOption(*dossier::ouvrirDossier(dossier_), option_, value_);
    return 0;
  }
  if (show_->parsed()) {
    afficherOptions(*dossier::ouvrirDossier(dossier_), out);
    return 0;
  }
  // Checked before the `--to-review` branch, which would otherwise take a file of any kind as a
  // received invoice.
  if (import_->parsed() && toReview_ && kind_ != "facture")
    throw host::HostError("seule une facture se range dans les factures reçues (--to-review)");
  if (import_->parsed() && toReview_) {
    long long ident = einvoice::receiveInvoice(*dossier::ouvrirDossier(dossier_), file_, user);
    out << "Facture reçue n° " << ident << " rangée à revoir\n";
    return 0;
  }
  if (received_->parsed() && accept_) {
    // Unlike the other branches, acceptReceived is given the dossier's name rather than an opened
    // database.
    einvoice::Imported done = einvoice::acceptReceived(dossier_, *accept_, user);
    out << "Facture reçue n° " << *accept_ << " saisie : pièce " << done.npiec << " (fournisseur " << done.supplier
        << ")\n";
    return 0;
  }
  if (received_->parsed() && setAside_) {
    einvoice::setAsideReceived(*dossier::ouvrirDossier(dossier_), *setAside_, user, reason_);
    out << "Facture reçue n° " << *setAside_ << " écartée\n";
    return 0;
  }
  // Reached with neither `--accept` nor `--set-aside`: the invoices awaiting review are listed.
  if (received_->parsed()) {
    auto waiting = einvoice::invoicesToReview(*dossier::ouvrirDossier(dossier_));
    // On an empty list only this line is printed, since the loops below have no rows.
    if (waiting.empty()) out << "Aucune facture reçue à revoir\n";
    // In columns padded with blanks: a tab would reach the terminal escaped.
    std::vector<std::array<std::string, 6>> rows;
    // Each column is as wide as its longest text, measured with host::text::length, and every cell
    // but the last is padded to that width plus two blanks. Example: with a widest ident of "123",
    // the ident "12" is followed by 3 − 2 + 2 = 3 blanks.
    std::array<std::size_t, 6> width{};
    for (const einvoice::Received& r : waiting) {
      rows.push_back({std::to_string(r.ident), r.seller, r.number, r.date, r.total, r.state});
      for (std::size_t c = 0; c < width.size(); ++c) width[c] = std::max(width[c], host::text::length(rows.back()[c]));
    }
    for (const auto& row : rows) {
      for (std::size_t c = 0; c + 1 < row.size(); ++c)
        out << row[c] << std::string(width[c] - host::text::length(row[c]) + 2, ' ');
      out << row.back() << "\n";
    }
    return 0;
  }
  // Checked before the `releve` branch, so `--compte` given with a CSV kind is refused rather than
  // ignored.
  if (import_->parsed() && !account_.empty() && kind_ != "releve")
    throw host::HostError("--compte ne va qu'avec un relevé bancaire (releve)");
  if (import_->parsed() && kind_ == "releve") {
    bank::Imported done = bank::importStatements(*dossier::ouvrirDossier(dossier_), file_, account_, user);
    out << "Relevé " << std::filesystem::path(file_).filename().string() << " importé";
    if (done.statements > 1) out << " (" << done.statements << " relevés)";
    out << " : " << done.lines << " ligne(s), solde " << done.closingBalance.toString() << " " << done.currency
        << " au " << host::jourTexte(done.closingDate) << " (compte " << done.account << ")\n";
    return 0;
  }
  if (import_->parsed() && kind_ == "facture") {
    einvoice::Invoice invoice = einvoice::readInvoiceFile(file_);
    einvoice::Imported done = einvoice::importInvoice(dossier_, invoice, user);
    out << "Facture n° " << invoice.number << " de " << invoice.seller.name << " saisie : pièce " << done.npiec
        << " (fournisseur " << done.supplier << ")\n";
    return 0;
  }
  if (import_->parsed()) {
    // oneOf has already limited kind_, and `facture` and `releve` returned above, so any value
    // that is not accounts, tiers or rates is currencies.
    ImportKind kind = kind_ == "accounts" ? ImportKind::accounts
                      : kind_ == "tiers"  ? ImportKind::tiers
                      : kind_ == "rates"  ? ImportKind::rates
                                          : ImportKind::currencies;
    ImportReport report = importer(*dossier::ouvrirDossier(dossier_), kind, file_, skipBad_);
    // Every refused line goes to `err`, prefixed with the file's name. Without `--skip-bad`,
    // importer commits nothing and reports zero lines written, so the command ends with 1.
    for (const auto& why : report.refused) err << file_ << " : " << why << "\n";
    if (!report.refused.empty() && !skipBad_) {
      err << "mirvae : " << report.refused.size() << " ligne(s) refusée(s) : rien n'est importé\n";
      return 1;
    }
    out << report.written << " ligne(s) importée(s)";
    if (!report.refused.empty()) out << ", " << report.refused.size() << " refusée(s)";
    out << "\n";
    return 0;
  }
  // When `export` was not parsed the format is empty, so the checks below pass, and the cii, ubl
  // and fec branches are skipped.
  const std::string format = export_->parsed() ? export_->get_option("--format")->as<std::string>() : "";
  if (format != "cii" && format != "ubl" && !invoice_.empty())
    throw host::HostError("l'identifiant d'une facture ne va qu'avec --format cii ou ubl");
  // Only a non-empty format other than fec makes `--year` or `--separator` an error.
  for (const char* option : {"--year", "--separator"})
    if (!format.empty() && format != "fec" && export_->count(option))
      throw host::HostError(std::string(option) + " ne va qu'avec --format fec");
  if (format == "cii" || format == "ubl") {
    std::string dossier = export_->get_option("DOSSIER")->as<std::string>();
    // The message gives the command line to type, with the dossier written as a shell word by
    // dossierInCommand.
    if (invoice_.empty())
      throw host::HostError("il manque l'identifiant de la facture : mirvae export " + dossierInCommand(dossier) + " --format " + format +
                            " IDENT");
    einvoice::Invoice invoice = einvoice::issuedClientInvoice(*dossier::ouvrirDossier(dossier), invoice_, dossier, true);
    const std::string xml = format == "cii" ? einvoice::ciiXml(invoice) : einvoice::ublXml(invoice);
    // Without `--output` the XML goes to `out`.
    if (!export_->count("--output")) {
      out << xml;
      return 0;
    }
    OutputFile file(export_->get_option("--output")->as<std::string>());
    file.stream() << xml;
    file.commit();
    return 0;
  }
  if (format == "fec") {
    std::string dossier = export_->get_option("DOSSIER")->as<std::string>();
    auto db = dossier::ouvrirDossier(dossier);
    const FecRequest request{.year = year_, .separator = separator_ == "|" ? '|' : '\t'};
    std::string name = fecFileName(*db, request);
    std::string target = export_->count("--output") ? export_->get_option("--output")->as<std::string>() : "";
    // With no target, or a folder as target, the file takes the name fecFileName gives. Example:
    // target "exports" and name N give "exports/N". An empty name, meaning there is no SIREN,
    // sends the FEC to `out` when no target was given, and is refused when the target is a folder.
    if (target.empty() || std::filesystem::is_directory(target)) {
      if (name.empty()) {
        if (target.empty()) {
          exporterFec(*db, request, out);
          return 0;
        }
        throw host::HostError("le dossier n'a pas de SIREN pour nommer le fichier : mirvae set " + dossierInCommand(dossier) +
                              " company_siren ..., ou -o FICHIER");
      }
      target = target.empty() ? name : (std::filesystem::path(target) / name).string();
    }
    OutputFile file(target);
    // The file and its anchor read the books in one state, however users save meanwhile:
    // the anchor vouches for the pieces the file holds, no more.
    db->begin(host::Database::Verrou::differe, host::Database::Sync::whenAsked);
    struct Reading {
      host::Database& db;
      ~Reading() { db.rollback(); }
    } reading{*db};
    // exporterFec returns the number of lines it wrote, printed once both files are in place.
    int lines = exporterFec(*db, request, file.stream());
    // The trail as it stood at the export, kept with the file the tax office gets: both
    // are written aside and checked before either takes its name, so that a refusal
    // leaves neither the file nor its anchor replaced.
    OutputFile anchor(target + ".ancre");
    writeAnchor(*db, anchor.stream());
    file.close();
    anchor.close();
    file.commit();
    anchor.commit();
    // The names as given, escaped: this command's output is not (it may carry the file).
    const std::string shown = host::text::visible(target);
    out << "Fichier des écritures comptables : " << shown << " (" << lines << " lignes)\n";
    out << "Ancre du journal d'audit : " << shown << ".ancre\n";
    return 0;
  }
  // None of these commands was parsed; the caller's other commands are tried.
  return std::nullopt;
}

}  // namespace app
