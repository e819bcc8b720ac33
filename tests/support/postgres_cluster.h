// A throw-away PostgreSQL cluster for the tests of one test binary: made at its first
// use in a temporary folder, listening only on a socket in that folder, and stopped
// and removed when the binary ends, whether its tests passed or not.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// The name of a new, empty dossier on the cluster (a URL naming a schema of its own),
// or nothing, with `why` saying what is missing (PostgreSQL's programs, an unprivileged
// user to run them as root) or what failed.
std::optional<std::string> dossierPostgres(std::string* why);

}  // namespace testing_support
