#include "tests/support/postgres_cluster.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/fixture.h"

namespace testing_support {

namespace {

const std::string kScript = std::string(MIRVAE_SOURCE_DIR) + "/tools/test_cluster.sh";

// The dossiers of the cluster that the script's start wrote into `file` (its folder),
// or why there is none: its line starting with "!", or nothing when the file is missing.
std::optional<std::string> dossierIn(const std::string& file, std::string* why) {
  std::string line;
  std::getline(std::ifstream(file), line);
  if (!line.starts_with("/")) {
    *why = line.starts_with("! ") ? line.substr(2) : "le serveur PostgreSQL de test n'a pu démarrer (" + kScript + ")";
    return std::nullopt;
  }
  // Processes sharing the cluster each name their own schemas.
  static int dossiers = 0;
  return "postgresql:///tests?host=" + line + "&user=postgres&schema=essai" + std::to_string(::getpid()) + "_" +
         std::to_string(++dossiers);
}

}  // namespace

OwnCluster::OwnCluster(const std::string& options) : file_(cheminTemporaire("mirvae-pg-cluster")) {
  runCommand("MIRVAE_PG_OPTIONS='" + options + "' " + kScript + " start '" + file_ + "'");
}

OwnCluster::~OwnCluster() { runCommand(kScript + " stop '" + file_ + "'"); }

std::optional<std::string> OwnCluster::dossier(std::string* why) { return dossierIn(file_, why); }

void OwnCluster::crash() { runCommand(kScript + " crash '" + file_ + "'"); }

std::optional<std::string> dossierPostgres(std::string* why) {
  static const char* shared = std::getenv("MIRVAE_PG_CLUSTER");
  if (shared)
    if (auto url = dossierIn(shared, why)) return url;
  static OwnCluster own("");
  return own.dossier(why);
}

}  // namespace testing_support
