/*
 * Runs session scripts on a dossier. jouer loads the modules and parses the whole script before
 * opening anything. It then plays the script through a ScriptPlayer inside a Session, whose prints
 * go to the folder given by dossierImpressions. demo rebuilds a demonstration dossier, plays the
 * built-in script on it and prints the resulting ledger. Parse and play errors reach the output
 * stream with the script's name and line, and make the status 1.
 */
#include "app/script.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/exports.h"
#include "app/script_format.h"
#include "app/script_player.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/session.h"
#include "model/impression.h"
#include "dossier/dossier.h"
#include "registration/library.h"
#include "services/services.h"
#include "tiers/account_screens.h"

extern const char* const demo_script;

namespace app {

std::string userName() {
  const char* user = std::getenv("USER");
  // An unset or empty USER gives "mirvae".
  return user && *user ? user : "mirvae";
}

std::string dossierImpressions(const std::string& dossier) {
  if (host::Database::surServeur(dossier)) {
    // "schema=" is looked for only after '?'. With no '?' or no schema, both finds give npos and
    // the name is "dossier-impressions".
    std::size_t schema = dossier.find("schema=", dossier.find('?'));
    if (schema == std::string::npos) return "dossier-impressions";
    // Skips the seven characters of "schema=". For "…?schema=abc&x=1" the result is
    // "abc-impressions"; with no '&' after it, the rest of the text is taken.
    schema += 7;
    return dossier.substr(schema, dossier.find('&', schema) - schema) + "-impressions";
  }
  std::filesystem::path path(dossier);
  // A file dossier "books/a.db" prints into "books/a-impressions".
  return (path.parent_path() / (path.stem().string() + "-impressions")).string();
}

void chargerModules() {
  registration::chargerBibliotheque();
  tiers::chargerTiers();
  services::chargerServices();
}

int jouerFichier(const std::string& dossier, const std::string& script, std::ostream& out, const std::string& user) {
  std::ifstream in(script);
  if (!in) throw host::HostError("script « " + script + " » illisible");
  return jouer(dossier, in, script, out, user);
}

int jouer(const std::string& dossier, std::istream& script, const std::string& scriptName, std::ostream& out,
          const std::string& user) {
  chargerModules();
  std::vector<Instruction> lines;
  try {
    // A script that does not parse is refused before the dossier is opened, so none of its lines
    // acts.
    lines = parseScript(script);
  } catch (const ScriptError& e) {
    out << e.describe(scriptName) << "\n";
    return 1;
  }
  ScriptPlayer player(std::move(lines), out);
  host::Session session(dossier::ouvrirDossier(dossier), player, user);
  model::DestinationGuard printing;
  model::Imprimante::courante().versDossier(dossierImpressions(dossier));
  int status = 0;
  try {
    player.play(session);
  } catch (const ScriptError& e) {
    out << e.describe(scriptName) << "\n";
    status = 1;
  }
  // The script's end is its session's: the screens it left open close as a tab's do.
  session.fermerTout();
  out << player.bilan() << "\n";
  return status;
}

int demo(const std::string& path, std::ostream& out) {
  chargerModules();
  // Only a dossier is ever replaced: a mistyped path must not cost a person a file.
  if (std::filesystem::exists(path)) {
    try {
      dossier::ouvrirDossier(path);
    } catch (const host::HostError& error) {
      throw host::HostError("« " + path + " » existe et n'est pas remplacé : " + error.what());
    }
    // Opening the path first proves it is a dossier. Only then are it and its -wal and -shm
    // companions removed, so nothing of the old database's journal sits beside the new one.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  }
  dossier::creerDossier(path, true, host::clock::today());
  out << "Dossier de démonstration créé : " << path << "\n\n";

  std::istringstream script(demo_script);
  int result = jouer(path, script, "démo", out);

  out << "\nGrand livre\n\n";
  // The dossier is opened anew after the script's session has closed, so the ledger shows what the
  // script saved, whatever its status was.
  imprimerGrandLivre(*dossier::ouvrirDossier(path), out);
  out << "\nLe dossier de démonstration est " << std::filesystem::absolute(path).string()
      << " (mirvae ledger, mirvae export ou sqlite3 le lisent).\n";
  return result;
}

}  // namespace app
