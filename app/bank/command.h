// `mirvae releve`: the statement lines waiting in a bank or cash account with their
// proposals; one (--accepter N, on another counterpart with --contrepartie COMPTE) or
// all (--tout) entered as proposed; a rule kept
// (--regle MOTIF --vers COMPTE).
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

namespace app::bank {

class StatementCommand {
 public:
  // Adds `releve` to `program`.
  explicit StatementCommand(CLI::App& program);

  CLI::App* command() const { return command_; }

  // Runs it, when parsed, as `user` and says what was done on `out`; nothing
  // otherwise. A refusal is a HostError naming its cause.
  std::optional<int> run(std::ostream& out, const std::string& user);

 private:
  CLI::App* command_;
  std::string dossier_, account_, pattern_, target_, counterpart_;
  std::optional<long long> accept_;
  bool all_ = false;
};

}  // namespace app::bank
