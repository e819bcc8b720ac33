// `mirvae serve`: the browser front end (app/web/server.h) as a command.
#pragma once

#include <ostream>

#include "app/web/server.h"

namespace app {

using ServeOptions = web::Options;

// Binds, prints the address to open, serves until Ctrl+C, SIGTERM or SIGHUP, then
// lets the actions under way end, closes every session and the dossier, says so and
// returns 0.
int servir(const ServeOptions& options, std::ostream& out);

}  // namespace app
