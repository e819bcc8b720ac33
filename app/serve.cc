#include "app/serve.h"

namespace app {

int servir(const ServeOptions& options, std::ostream& out) {
  web::Server server(options);
  server.bind();
  out << "Ouvrez " << server.address() << " dans un navigateur (Ctrl+C pour arrêter).\n";
  out.flush();
  server.serve();
  return 0;
}

}  // namespace app
