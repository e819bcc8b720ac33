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

}  // namespace testing_support
