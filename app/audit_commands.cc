/*
 * Implements the audit command and its three subcommands: verify checks the chain of a dossier's
 * audit journal and, given an anchor file, compares it with that anchor; anchor writes such a
 * file; list prints the journal's rows under optional filters. The constructor registers the
 * subcommands and their options into shared members, and run acts on whichever one the command
 * line parsed. readAnchor reads the format that writeAnchor writes, one key and value per line,
 * and refuses a file belonging to another dossier.
 */
#include "app/audit_commands.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "app/cancelled_numbers.h"
#include "app/command_line.h"
#include "app/output_file.h"
#include "dossier/dossier.h"
#include "host/audit.h"
#include "host/error.h"
#include "host/text.h"
#include "host/value.h"

namespace app {

namespace {

// The anchor kept in `path`, which must be one of `db`'s dossier.
host::audit::Anchor readAnchor(host::Database& db, const std::string& path) {
  std::ifstream in(path);
  if (!in) throw host::HostError("l'ancre « " + path + " » ne se lit pas");
  std::string line, dossier, count, hash;
  // Each line is split into a key and a value. Unknown keys, such as the leading "#" line, are
  // ignored, and a key given twice keeps its last value.
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    words >> key >> value;
    if (key == "dossier") dossier = value;
    if (key == "lignes") count = value;
    if (key == "empreinte") hash = value;
  }
  long long rows = 0;
  const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), rows);
  // The count must be a whole non-negative integer with nothing after it, and the hash must be
  // exactly 64 characters; a count such as 12x or a truncated hash is refused.
  if (count.empty() || error != std::errc() || end != count.data() + count.size() || rows < 0 || hash.size() != 64)
    throw host::HostError("« " + path + " » n'est pas une ancre du journal d'audit (lignes, empreinte)");
  // An anchor of another dossier is refused before any comparison is made.
  if (dossier != dossier::dossierId(db))
    throw host::HostError("l'ancre « " + path + " » est celle d'un autre dossier");
  return {rows, hash};
}

// "YYYY-MM-DDTHH:MM:SS.mmmZ" as "DD/MM/YYYY HH:MM:SS".
std::string shownInstant(const std::string& at) {
  // The first ten characters must read as a day, and the text must reach the seconds at positions
  // 11 to 18; anything else is shown as stored.
  std::optional<host::Jour> day = host::lireJour(at.substr(0, 10));
  if (!day || !*day || at.size() < 19) return at;
  return host::jourTexte(*day) + " " + at.substr(11, 8);
}

}  // namespace

AuditCommands::AuditCommands(CLI::App& program) {
  CLI::App* audit = program.add_subcommand("audit", "Vérifie, ancre ou liste le journal d'audit du dossier");
  // Exactly one of verify, anchor or list must follow audit.
  audit->require_subcommand(1);
  verify_ = audit->add_subcommand("verify", "Vérifie la chaîne du journal d'audit (et son ancre)");
  // All three subcommands write into the same members, which is sound because only one of them is
  // parsed per run.
  verify_->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(existingDossier());
  verify_->add_option("--anchor", file_, "Ancre gardée hors du dossier (mirvae audit anchor)")->check(existingFile());
  anchor_ = audit->add_subcommand("anchor", "Écrit l'ancre du journal d'audit, à garder hors du dossier");
  anchor_->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(existingDossier());
  // FICHIER is not checked for existence, since the anchor file may not exist yet.
  anchor_->add_option("FICHIER", file_, "Fichier de l'ancre")->required();
  list_ = audit->add_subcommand("list", "Liste le journal d'audit");
  list_->add_option("DOSSIER", dossier_, "Fichier du dossier, ou postgresql://…?schema=NOM")->required()->check(existingDossier());
  list_->add_option("--du", from_, "Premier jour (JJ/MM/AAAA, en temps universel)");
  list_->add_option("--au", to_, "Dernier jour (JJ/MM/AAAA, en temps universel)");
  list_->add_option("--utilisateur", user_, "Nom de l'utilisateur")->transform(composedText());
  list_->add_option("--operation", operation_, "Identifiant de l'opération (IDENT)");
}

// Returns nullopt when no audit subcommand was parsed, and otherwise the exit code.
std::optional<int> AuditCommands::run(std::ostream& out) {
  if (verify_->parsed()) {
    auto db = dossier::ouvrirDossier(dossier_);
    std::optional<host::audit::Anchor> kept;
    if (!file_.empty()) kept = readAnchor(*db, file_);
    host::audit::Check check = host::audit::verify(*db, kept);
    out << "Journal d'audit : " << check.rows << " ligne(s), dernière empreinte " << check.now.hash << "\n";
    if (kept) out << "Ancre « " << file_ << " » : " << kept->count << " ligne(s), empreinte " << kept->hash << "\n";
    // A broken chain gives exit code 1 after the counts are printed; an intact one gives 0.
    if (check.broken) {
      out << "Journal d'audit rompu : " << check.fault << ".\n";
      return 1;
    }
    out << (kept ? "Chaîne intacte, conforme à l'ancre." : "Chaîne intacte.") << "\n";
    return 0;
  }
  if (anchor_->parsed()) {
    // Written aside and put in place whole: the anchor kept so far stays until then.
    auto db = dossier::ouvrirDossier(dossier_);
    OutputFile file(file_);
    writeAnchor(*db, file.stream());
    file.commit();
    out << "Ancre du journal d'audit : " << file_ << " (à garder hors du dossier)\n";
    return 0;
  }
  if (list_->parsed()) {
    auto db = dossier::ouvrirDossier(dossier_);
    // An empty parameter disables its filter. The days compare as text against the first ten
    // characters of AT.
    host::Statement s = db->prepare(
        "SELECT SEQ, AT, USERNAME, ACTION, KIND, IDENT, NPIEC, BEFORE, AFTER FROM AUDIT "
        "WHERE (?1 = '' OR substr(AT, 1, 10) >= ?1) AND (?2 = '' OR substr(AT, 1, 10) <= ?2) "
        "AND (?3 = '' OR USERNAME = ?3) AND (?4 = '' OR IDENT = ?4) ORDER BY SEQ");
    const auto [from, to] = isoPeriod(from_, to_, "--du", "--au");
    s.bind(1, from).bind(2, to).bind(3, user_).bind(4, operation_);
    int count = 0;
    while (s.step()) {
      ++count;
      // Every stored text escaped, the line feed too: a name given at the sign-in or a
      // row written by hand must not draw a line of its own.
      auto field = [&](int column) { return host::text::visibleInLine(s.text(column)); };
      out << s.integer(0) << "  " << host::text::visibleInLine(shownInstant(s.text(1))) << "  " << field(2) << "  "
          << field(3);
      // Kind, IDENT and NPIEC are printed only when stored.
      for (int column : {4, 5, 6})
        if (!s.text(column).empty()) out << "  " << field(column);
      out << "\n";
      if (!s.text(7).empty()) out << "    avant : " << field(7) << "\n";
      if (!s.text(8).empty()) out << "    après : " << field(8) << "\n";
    }
    out << (count ? std::to_string(count) + " ligne(s) du journal d'audit" : std::string("Aucune ligne du journal d'audit"))
        << " (heures en temps universel).\n";
    return 0;
  }
  return std::nullopt;
}

// Writes the format that readAnchor reads: a "#" line it skips, then the dossier, lignes and
// empreinte lines.
void writeAnchor(host::Database& db, std::ostream& out) {
  host::audit::Anchor now = host::audit::anchor(db);
  out << "# Ancre du journal d'audit : à garder hors du dossier ; mirvae audit verify DOSSIER --anchor FICHIER\n"
      << "dossier " << dossier::dossierId(db) << "\nlignes " << now.count << "\nempreinte " << now.hash << "\n";
}

}  // namespace app
