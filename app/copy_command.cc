#include "app/copy_command.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "app/command_line.h"
#include "app/exports.h"
#include "dossier/dossier.h"
#include "host/account_totals.h"
#include "host/audit.h"
#include "host/error.h"
#include "host/output_guard.h"

namespace app {

namespace {

// What the checks of a dossier find: what `mirvae verifier` checks, the audit trail's
// chain, and the ledger as `mirvae ledger` prints it.
struct Books {
  std::optional<std::string> totals;
  host::audit::Check trail;
  std::string ledger;
};

Books read(host::Database& db) {
  Books books{host::accountTotalsDifference(db), host::audit::verify(db), ""};
  std::ostringstream ledger;
  imprimerGrandLivre(db, ledger);
  books.ledger = ledger.str();
  return books;
}

// What fails in `books`, or "" when they hold.
std::string fault(const Books& books) {
  if (books.totals) return "les totaux des comptes ne sont pas ceux des mouvements : " + *books.totals;
  if (books.trail.broken) return "le journal d'audit est rompu : " + books.trail.fault;
  return "";
}

// What the copy's books show that the source's do not, or "" when they are the same.
std::string difference(const Books& source, const Books& copy) {
  if (std::string wrong = fault(copy); !wrong.empty()) return "sur la copie, " + wrong;
  if (copy.trail.now.count != source.trail.now.count || copy.trail.now.hash != source.trail.now.hash)
    return "le journal d'audit de la copie (" + std::to_string(copy.trail.now.count) +
           " lignes) n'est pas celui de la source (" + std::to_string(source.trail.now.count) + " lignes)";
  if (copy.ledger == source.ledger) return "";
  std::istringstream a(source.ledger), b(copy.ledger);
  std::string left, right;
  int line = 0;
  for (bool more = true; more;) {
    ++line;
    bool l = static_cast<bool>(std::getline(a, left)), r = static_cast<bool>(std::getline(b, right));
    if (!l) left = "(fin du grand livre)";
    if (!r) right = "(fin du grand livre)";
    more = (l || r) && left == right;
  }
  return "le grand livre de la copie diffère de celui de la source à la ligne " + std::to_string(line) + " : « " +
         right + " » au lieu de « " + left + " »";
}

long long lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

bool sameDossier(const std::string& a, const std::string& b) {
  std::error_code unknown;
  return a == b || (!host::Database::surServeur(a) && !host::Database::surServeur(b) &&
                    std::filesystem::equivalent(a, b, unknown));
}

}  // namespace

CopyCommand::CopyCommand(CLI::App& program) {
  command_ = program.add_subcommand(
      "copier", "Copie un dossier dans un nouveau fichier ou un schéma d'un serveur PostgreSQL, livres vérifiés des deux côtés");
  command_->add_option("SOURCE", source_, "Dossier copié : fichier, ou postgresql://…?schema=NOM")
      ->required()
      ->check(existingDossier());
  command_->add_option("DESTINATION", destination_, "Dossier à créer : fichier, ou postgresql://…?schema=NOM")
      ->required();
}

std::optional<int> CopyCommand::run(std::ostream& out) {
  if (!command_->parsed()) return std::nullopt;
  const std::string from = host::Database::nomAffiche(source_), to = host::Database::nomAffiche(destination_);
  if (sameDossier(source_, destination_))
    throw host::HostError("« " + from + " » est à la fois la source et la destination : rien n'est copié");
  // Refused before the source is opened, which could bring it to this program's version
  // (and make its journal, which a destination named after it would then meet). A copy
  // put at a dossier's journal's name would be read as that dossier's writes, and lost.
  if (!host::Database::surServeur(destination_)) {
    host::refuseOutputOverDossier(destination_);
    if (std::filesystem::exists(destination_))
      throw host::HostError("le fichier « " + destination_ + " » existe déjà : rien n'est copié");
  }
  auto source = dossier::ouvrirDossier(source_);
  // The source is read in one state, however its users write meanwhile.
  source->begin(host::Database::Verrou::differe, host::Database::Sync::whenAsked);
  struct Reading {
    host::Database& db;
    ~Reading() { db.rollback(); }
  } reading{*source};
  const Books books = read(*source);
  if (std::string wrong = fault(books); !wrong.empty())
    throw host::HostError("la source « " + from + " » ne passe pas la vérification, " + wrong + " : rien n'est copié");
  dossier::Copy copy = dossier::copyDossier(*source, destination_, [&](host::Database& made) {
    if (std::string wrong = difference(books, read(made)); !wrong.empty()) throw host::HostError(wrong);
  });

  long long rows = 0, empty = 0;
  for (const auto& [table, count] : copy.rows) {
    rows += count;
    empty += count == 0;
  }
  out << "Copie de « " << from << " » vers « " << to << " » : " << copy.rows.size() << " tables, " << rows
      << " lignes\n";
  for (const auto& [table, count] : copy.rows)
    if (count) out << "  " << table << " : " << count << " ligne" << (count > 1 ? "s" : "") << "\n";
  out << "  et " << empty << " tables vides\n";
  out << "Non copiés : les connexions, les essais de connexion et les onglets ouverts, propres aux processus qui "
         "servent la source.\n";
  if (!copy.unknown.empty()) {
    out << "Non copiées, inconnues du dictionnaire du dossier :";
    for (const std::string& table : copy.unknown) out << " " << table;
    out << "\n";
  }
  out << "Vérifié sur la source et la copie : totaux des comptes conformes aux mouvements ; journal d'audit intact, "
      << books.trail.now.count << " lignes, même dernière empreinte ; grand livre identique, " << lines(books.ledger)
      << " lignes.\nDossier copié : " << to << "\n";
  return 0;
}

}  // namespace app
