// A dossier's name inside a command the user is told to type.
#pragma once

#include <string>

#include "host/database.h"

namespace app {

// `dossier` as messages show it (a server's URL without its password), between single
// quotes when the shell would read one of its characters (the `&` of a URL, a space).
inline std::string dossierInCommand(const std::string& dossier) {
  std::string shown = host::Database::nomAffiche(dossier);
  if (!shown.empty() && shown.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "-_./:@,+=%") == std::string::npos)
    return shown;
  std::string quoted = "'";
  for (char c : shown) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace app
