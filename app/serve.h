// `mirvae serve`: the browser front end (app/web/server.h) as a command.
#pragma once

#include <ostream>

#include "app/web/server.h"

namespace app {

using ServeOptions = web::Options;

// Binds, prints the address to open, serves until killed.
int servir(const ServeOptions& options, std::ostream& out);

}  // namespace app
