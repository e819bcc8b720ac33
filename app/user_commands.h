// The commands that manage the people of a dossier (`mirvae user add|passwd|disable|
// list`), and the name every command that changes a dossier acts as (`--user`).
//
// The command line trusts whoever can write the dossier's file (they hold the books
// anyway): it asks no password of the user it acts as, only that the name be one of
// the dossier's users whose role allows the command. Passwords matter to the server.
#pragma once

#include <CLI/CLI.hpp>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "users/users.h"

namespace app {

class UserCommands {
 public:
  // Adds `user` and its four commands to `program`, and `--user NAME` to each of
  // `acting`, a command that changes its dossier (DOSSIER, its first argument) and
  // the act the rule of the roles asks of it.
  UserCommands(CLI::App& program, std::vector<std::pair<CLI::App*, users::Act>> acting);

  // Who the command parsed acts as: its --user, the system's user otherwise.
  const std::string& actingUser() const { return acting_user_; }

  // Refuses (HostError) a command of `acting` that its user may not run on a
  // dossier that has users; runs a `user` command, its password read from `in`
  // (without echo, twice, when `terminal`; one line otherwise); nothing for others.
  std::optional<int> run(std::istream& in, bool terminal, std::ostream& out);

 private:
  CLI::App *add_, *passwd_, *disable_, *list_;
  std::vector<std::pair<CLI::App*, users::Act>> acting_;
  std::string dossier_, name_, role_, acting_user_;
};

}  // namespace app
