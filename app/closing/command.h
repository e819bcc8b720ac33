// `mirvae valider`: the pieces made definitive up to a day (--jusqu-au), or a
// journal's month closed (--journal, --mois).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

namespace app::closing {

class ValidationCommand {
 public:
  // Adds `valider` to `program`.
  explicit ValidationCommand(CLI::App& program);

  CLI::App* command() const { return command_; }

  // Runs it, when parsed, as `user` and says what was done on `out`; nothing
  // otherwise. A refusal is a HostError naming its cause.
  std::optional<int> run(std::ostream& out, const std::string& user);

 private:
  CLI::App* command_;
  std::string dossier_, until_, journal_, month_;
};

}  // namespace app::closing
