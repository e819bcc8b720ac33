// The browser front end: a local web server that shows the screens of a dossier to
// a person, through the same user's hands as the scripts (app/gestures.h).
//
// One browser tab is one screen session (app/web/tab.h), opened when the page
// starts and named by the id the page then sends with every request, on a thread of
// its own (app/web/session_worker.h). It belongs to the user signed in when it was
// opened (app/web/signin.h): the cookie of the sign-in goes with every request. A
// dossier without users needs no sign-in, and is served to this computer only.
//
// The API (JSON):
//   GET    /                                  the page
//   GET    /api/connexion                     who is signed in: {"requise", "utilisateur", "role"}
//   POST   /api/connexion                     signs in {"nom", "mot_de_passe"}; sets the cookie
//   POST   /api/deconnexion                   signs out
//   GET    /api/dispositions/CODE             the layout of screen CODE
//   POST   /api/sessions                      opens a session; answers its id and state
//   GET    /api/sessions/ID                   the state of the screens
//   POST   /api/sessions/ID/gestes            one gesture with its answers (app/web/request.h)
//   DELETE /api/sessions/ID                   closes the session
//   POST   /api/sessions/ID/depart            its page is leaving: closed soon unless
//                                             the page, loaded again, comes back to it
//   GET    /api/sessions/ID/impressions/FILE  a print of the session (application/pdf)
// A gesture is answered with a reply (app/web/tab.h); the prints it names are
// served by the last route to that session only. A gesture, or a request of the
// session's pages, with its "numero" (app/web/request.h) is played once: sent again,
// it is answered as the first time (Tab::act). Errors answer {"erreur": ...}: 400
// a malformed request, 401 no sign-in (with "connexion": true) or a password refused,
// 403 a request from another origin, another user's session, or a gesture the
// user's role may not make, 421 one naming another host in its Host header
// (Options::publicUrls), 404 an unknown session or file, or "session expirée"
// for a session left unused longer than Options::idleLimit; a session another
// process holds is answered 401 with "connexion": true (404 on a dossier without
// users), naming that process; 413 a body over kMaxRequest, 429 too many tries, 503 too many sessions open (in all, or the user's).
// No other site may show the page in a frame, and no answer is read as another type
// than it says.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/web/listener.h"

namespace app::web {

struct Options {
  std::string dossier;
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: a free port
  // Only a loopback address is bound unless this is set: the screens give whoever
  // reaches the port the dossier's books. Refused until the dossier has a user.
  bool allowRemote = false;
  // A screen session nobody used for this long is closed: its tab is told "session
  // expirée" and starts again. A sign-in unused this long ends too.
  std::chrono::milliseconds idleLimit = std::chrono::hours(8);
  // The name this process gives itself among those serving the dossier (letters,
  // digits, ".", "-", "_" and ":"; the host's name and the port when empty). Every
  // answer carries it in the cookie kProcessCookie, so that a reverse proxy can send a
  // tab's requests back to the process that holds its screen session.
  std::string name = {};
  // On a server dossier, this many connections are opened and readied when the
  // server starts, and kept for the tabs (app/web/tab.h, IdleConnections::ready).
  std::size_t readyConnections = 0;

  // The network. The URLs a reverse proxy serves the page at ("https://compta.example.org/"):
  // with the address and localhost, the only names a request may give in its Host and
  // Origin headers. TLS when both PEM files are given. The time and size a request is
  // read in, and the connections held (app/web/listener.h).
  std::vector<std::string> publicUrls = {};
  std::string tlsCert = {}, tlsKey = {};
  Limits limits = {};
};

// The cookie that names the process that answered (Options::name).
inline constexpr const char* kProcessCookie = "mirvae_serveur";

class Server {
 public:
  // Loads the modules and checks the options; throws HostError for an address that
  // is not local without allowRemote, allowRemote on a dossier without users, or a
  // dossier that cannot be opened.
  explicit Server(Options options);
  // Stops serving and closes every session.
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds the port; returns the port bound. Throws HostError when it cannot.
  int bind();
  // Serves until stop() (returns at once when it was called before); bind() first.
  void serve();
  // Stops serving. From any thread.
  void stop();
  // The address a person opens: "http://127.0.0.1:8080/".
  std::string address() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace app::web
