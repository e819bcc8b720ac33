// The audit trail's commands: `audit verify`, `audit anchor` and `audit list`, and
// the anchor a FEC export leaves beside its file.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "host/database.h"

namespace app {

class AuditCommands {
 public:
  // Adds `audit` and its three commands to `program`.
  explicit AuditCommands(CLI::App& program);

  // Runs the command parsed when it is one of these; nothing otherwise. `verify`
  // gives 1 when the chain or the anchor no longer holds. Throws HostError as the
  // other commands do (a dossier or an anchor that cannot be read).
  std::optional<int> run(std::ostream& out);

 private:
  CLI::App *verify_, *anchor_, *list_;
  std::string dossier_, file_, from_, to_, user_, operation_;
};

// Writes the trail's anchor of `db` (its dossier, count of rows and last hash) on
// `out`, a file (OutputFile) for the administrator to keep outside the dossier.
void writeAnchor(host::Database& db, std::ostream& out);

}  // namespace app
