// `mirvae copier SOURCE DESTINATION`: a dossier moved between engines (a file, a
// server's schema, either way), the books checked on both sides before it is said done.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

namespace app {

class CopyCommand {
 public:
  // Adds `copier` to `program`.
  explicit CopyCommand(CLI::App& program);

  // Runs the command when it was parsed; nothing otherwise. Prints what was copied and
  // the checks passed; throws HostError saying why nothing was made: a refused source or
  // destination, or books that do not hold on the source or differ on the copy.
  std::optional<int> run(std::ostream& out);

 private:
  CLI::App* command_;
  std::string source_, destination_;
};

}  // namespace app
