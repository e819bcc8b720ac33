// A throw-away PostgreSQL cluster for the tests (tools/test_cluster.sh): under ctest,
// the one the run starts before its tests and stops after them; a test binary run by
// hand starts its own at its first use and stops it when it ends.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// The name of a new, empty dossier on the cluster (a URL naming a schema of its own),
// or nothing, with `why` saying what is missing (PostgreSQL's programs, an unprivileged
// user to run them as root) or what failed.
std::optional<std::string> dossierPostgres(std::string* why);

// Declares `name`, such a dossier, or skips the test saying why there is none.
#define MIRVAE_POSTGRES_OR_SKIP(name)                                                   \
  std::string name##Why;                                                                \
  const std::optional<std::string> name = testing_support::dossierPostgres(&name##Why); \
  if (!name) GTEST_SKIP() << name##Why

// A cluster of a test's own, whose server is started with `options` ("-c name=value")
// and can be killed; stopped and removed with the object.
class OwnCluster {
 public:
  explicit OwnCluster(const std::string& options);
  ~OwnCluster();
  OwnCluster(const OwnCluster&) = delete;
  OwnCluster& operator=(const OwnCluster&) = delete;

  // As dossierPostgres.
  std::optional<std::string> dossier(std::string* why);
  // Kills the server as a power cut would, then starts it again.
  void crash();

 private:
  std::string file_;
};

}  // namespace testing_support
