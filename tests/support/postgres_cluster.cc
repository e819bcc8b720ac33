#include "tests/support/postgres_cluster.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/fixture.h"

namespace testing_support {

namespace {

const std::string kScript = std::string(MIRVAE_SOURCE_DIR) + "/tools/test_cluster.sh";

// The cluster that tools/test_cluster.sh started: the one a test run shares
// (MIRVAE_PG_CLUSTER names the file the run's set-up wrote), or else this binary's
// own, started at its first use and stopped when it ends.
class Cluster {
 public:
  Cluster() {
    if (const char* shared = std::getenv("MIRVAE_PG_CLUSTER"); shared && read(shared)) return;
    own_ = cheminTemporaire("mirvae-pg-cluster");
    runCommand(kScript + " start '" + own_ + "'");
    if (!read(own_)) why_ = "le serveur PostgreSQL de test n'a pu démarrer (" + kScript + ")";
  }
  ~Cluster() {
    if (!own_.empty()) runCommand(kScript + " stop '" + own_ + "'");
  }

  std::optional<std::string> dossier(std::string* why) {
    if (folder_.empty()) {
      *why = why_;
      return std::nullopt;
    }
    // Processes sharing the cluster each name their own schemas.
    return "postgresql:///tests?host=" + folder_ + "&user=postgres&schema=essai" + std::to_string(::getpid()) + "_" +
           std::to_string(++dossiers_);
  }

 private:
  // Whether `file` names a running cluster; a line starting with "!" says why there is none.
  bool read(const std::string& file) {
    std::string line;
    std::getline(std::ifstream(file), line);
    if (line.starts_with("! ")) why_ = line.substr(2);
    if (!line.starts_with("/")) return !why_.empty();
    folder_ = line;
    return true;
  }

  std::string own_, folder_, why_;
  int dossiers_ = 0;
};

}  // namespace

std::optional<std::string> dossierPostgres(std::string* why) {
  static Cluster cluster;
  return cluster.dossier(why);
}

}  // namespace testing_support
