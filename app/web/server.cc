#include "app/web/server.h"

#include <httplib.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/screen_layouts.h"
#include "app/script.h"
#include "app/shell_word.h"
#include "app/web/closing.h"
#include "app/web/vat_return.h"
#include "app/web/received.h"
#include "app/web/reconciliation.h"
#include "app/web/report_download.h"
#include "app/web/request.h"
#include "app/web/sessions.h"
#include "app/web/signin.h"
#include "host/error.h"
#include "dossier/dossier.h"
#include "users/users.h"

extern const char* const serve_page;

namespace app::web {

namespace {

using nlohmann::json;

void sendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // A text that is not UTF-8 (a hand-edited dossier) is shown with replacement marks.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8");
}

}  // namespace

struct Server::Impl {
  explicit Impl(Options o)
      : options(std::move(o)),
        sessions(options.dossier, options.idleLimit, options.readyConnections),
        signIn(options.dossier, options.idleLimit) {}

  Options options;
  Sessions sessions;
  SignIn signIn;
  Listener http{options.limits, options.tlsCert, options.tlsKey};
  int port = 0;
  std::vector<std::string> origins;  // ownOrigins(), once the port is bound
  std::atomic<bool> stopping = false, serving = false;

  // Who sends `req`: the user signed in, or the system's user on a dossier without
  // users (from this computer only); nothing when the reply, a 401, is sent.
  std::optional<SignIn::Who> who(const httplib::Request& req, httplib::Response& res) {
    if (!signIn.required()) {
      if (isLoopback(req.remote_addr) && !req.has_header("X-Forwarded-For"))
        return SignIn::Who{userName(), users::Role::administrateur, false};
      sendJson(res, 403, {{"erreur", "ce dossier n'a pas d'utilisateur : il ne s'ouvre que sur cet ordinateur"}});
      return std::nullopt;
    }
    if (auto found = signIn.find(cookieValue(req.get_header_value("Cookie"), signIn.cookieName()))) return found;
    sendJson(res, 401, {{"erreur", "connectez-vous"}, {"connexion", true}});
    return std::nullopt;
  }

  // The screen session `id` of whoever sends `req`, or nothing when the reply (401,
  // 403 for another user's, 404) is sent.
  std::shared_ptr<SessionWorker> find(const std::string& id, const httplib::Request& req, httplib::Response& res,
                                      std::optional<SignIn::Who>* sender = nullptr) {
    auto user = who(req, res);
    if (!user) return nullptr;
    if (sender) *sender = user;
    bool others = false;
    if (auto session = sessions.find(id, user->name, &others, user->key)) return session;
    // A session another process holds: the proxy sent the tab elsewhere (its process
    // stopped, or the browser lost the cookie). It starts again here, what it saved kept.
    const std::string holder = others ? "" : sessions.holder(id);
    const std::string elsewhere = "cet onglet était ouvert sur le serveur « " + holder + " », que cette requête n'a pas atteint : ";
    // Another user's, left behind in a tab of this browser when their sign-in ended: it
    // is this user's tab now, and nobody can take that one back. Closed at once (a piece
    // number it drew is given back now, not hours later); the page says whose it was.
    std::string owner;
    if (others && sessions.takeLeftBehind(id, user->name, owner))
      sendJson(res, 404, {{"erreur", "session close"}, {"precedente", owner}});
    else if (others) sendJson(res, 403, {{"erreur", "cette session appartient à un autre utilisateur"}});
    else if (!holder.empty() && user->signedIn)
      sendJson(res, 401, {{"erreur", elsewhere + "connectez-vous de nouveau"}, {"connexion", true}});
    else if (!holder.empty()) sendJson(res, 404, {{"erreur", elsewhere + "rouvrez la page"}});
    else sendJson(res, 404, {{"erreur", sessions.expired(id) ? "session expirée" : "session inconnue"}});
    return nullptr;
  }

  // The sign-in's cookie, marked Secure when the page came over TLS; `token` empty
  // ends it.
  std::string cookie(const httplib::Request& req, const std::string& token) {
    std::string c = signIn.cookieName() + "=" + token + "; HttpOnly; SameSite=Strict; Path=/";
    if (token.empty()) c += "; Max-Age=0";
    if (overTls(req.get_header_value("X-Forwarded-Proto"), http.tls(), req.get_header_value("Host"),
                options.publicUrls))
      c += "; Secure";
    return c;
  }

  void signInRoutes() {
    http.Get("/api/connexion", [this](const httplib::Request& req, httplib::Response& res) {
      json state{{"requise", signIn.required()}, {"utilisateur", nullptr}};
      auto found = signIn.find(cookieValue(req.get_header_value("Cookie"), signIn.cookieName()));
      if (!state["requise"]) found = SignIn::Who{userName(), users::Role::administrateur};
      if (found) state.update({{"utilisateur", found->name}, {"role", users::roleName(found->role)}});
      if (found && !users::allows(found->role, users::Act::Write)) state["interdits"] = writingButtons();
      sendJson(res, 200, state);
    });
    http.Post("/api/connexion", [this](const httplib::Request& req, httplib::Response& res) {
      json body = json::parse(req.body, nullptr, false);
      if (!body.is_object() || !body["nom"].is_string() || !body["mot_de_passe"].is_string())
        return sendJson(res, 400, {{"erreur", "attendu : {\"nom\": ..., \"mot_de_passe\": ...}"}});
      auto outcome = signIn.connect(body["nom"], body["mot_de_passe"],
                                    clientAddress(req.remote_addr, req.get_header_value("X-Forwarded-For"),
                                                  !options.publicUrls.empty()));
      if (!outcome.token)
        return sendJson(res, outcome.refusal.rfind("trop", 0) == 0 ? 429 : 401, {{"erreur", outcome.refusal}});
      res.set_header("Set-Cookie", cookie(req, *outcome.token));
      auto user = signIn.find(*outcome.token);
      if (!user) return sendJson(res, 401, {{"erreur", "nom ou mot de passe incorrect"}});
      sendJson(res, 200, {{"utilisateur", user->name}, {"role", users::roleName(user->role)}});
    });
    http.Post("/api/deconnexion", [this](const httplib::Request& req, httplib::Response& res) {
      signIn.disconnect(cookieValue(req.get_header_value("Cookie"), signIn.cookieName()));
      res.set_header("Set-Cookie", cookie(req, ""));
      sendJson(res, 200, {{"deconnecte", true}});
    });
  }

  // A page of the session's own: the request {"action", ...} played by `action` in the
  // session, refused before it runs when it `writes` and the user's role may not `act`.
  void pageRoute(const std::string& folder, users::Act act, bool (*writes)(const json&),
                 json (*action)(host::Session&, const json&)) {
    http.Post(R"(/api/sessions/([0-9a-f]+)/)" + folder, [=, this](const httplib::Request& req, httplib::Response& res) {
      std::optional<SignIn::Who> user;
      auto session = find(req.matches[1], req, res, &user);
      if (!session) return;
      json request = json::parse(req.body, nullptr, false);
      if (!request.is_object()) return sendJson(res, 400, {{"erreur", "requête illisible"}});
      const bool allowed = users::allows(user->role, act);
      if (!allowed && writes(request))
        return sendJson(res, 403, {{"erreur", users::refusal(user->name, user->role, act)}});
      const std::optional<unsigned long long> number = requestNumber(request);
      json answer = session->run(
          [&](Tab& tab) { return tab.run([&](host::Session& s) { return action(s, request); }, number); });
      // What the page shows may be read by all; what it would write, the page offers
      // greyed, with the reason, to whom may not (no question asked before a refusal).
      if (!allowed) answer["interdit"] = users::refusal(user->name, user->role, act);
      sendJson(res, 200, answer);
    });
  }

  void routes() {
    http.set_payload_max_length(kMaxRequest);
    // No other site may show the page in a frame of its own (to make the person click
    // on the books unawares), and no answer is read as another type than it says.
    http.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (cookieValue(req.get_header_value("Cookie"), kProcessCookie) != options.name)
        res.set_header("Set-Cookie", std::string(kProcessCookie) + "=" + options.name + "; SameSite=Strict; Path=/");
      res.set_header("X-Frame-Options", "DENY");
      res.set_header("Content-Security-Policy", "frame-ancestors 'none'");
      res.set_header("X-Content-Type-Options", "nosniff");
    });
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      std::optional<std::string> origin;
      if (req.has_header("Origin")) origin = req.get_header_value("Origin");
      if (!knownHost(req.get_header_value("Host"), origins)) {
        sendJson(res, 421, {{"erreur", "nom d'hôte « " + req.get_header_value("Host") +
                                           " » inconnu de ce serveur (--public-url donne les adresses publiques)"}});
      } else if (foreignOrigin(origin, origins)) {
        sendJson(res, 403, {{"erreur", "requête d'une autre origine refusée"}});
      } else {
        return httplib::Server::HandlerResponse::Unhandled;
      }
      return httplib::Server::HandlerResponse::Handled;
    });
    // What the library answers by itself (a body too large, a path no route takes)
    // gets its reason in JSON too.
    http.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
          if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          const char* why = res.status == 413   ? "requête trop grosse (64 Kio au plus)"
                            : res.status == 404 ? "adresse inconnue"
                                                : "requête refusée";
          sendJson(res, res.status, {{"erreur", why}});
          return httplib::Server::HandlerResponse::Handled;
        }));
    // A mistake of the page (BadRequest, the hands' HostError, a field of the wrong
    // type) is the page's to mend; anything else is the server's. A gesture made on a
    // screen no longer in front is the page's to draw again.
    http.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
      std::string why = "erreur inconnue";
      int status = 500;
      try {
        std::rethrow_exception(ep);
      } catch (const StaleGesture& e) {
        return sendJson(res, 409, {{"erreur", e.what()}, {"redessiner", true}});
      } catch (const host::HostError& e) {
        why = e.what(), status = 400;
      } catch (const json::exception&) {
        // A field of the request read as a type the page never sends ({"action": 5}):
        // the page's to mend, and the reading library's own words would be English.
        why = "requête refusée : un de ses champs n'a pas le type attendu (un texte, un nombre…)", status = 400;
      } catch (const std::exception& e) {
        why = e.what();
      }
      sendJson(res, status, {{"erreur", why}});
    });

    http.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(serve_page, "text/html; charset=utf-8");
    });
    http.Get(R"(/api/dispositions/([A-Z0-9_-]+))", [](const httplib::Request& req, httplib::Response& res) {
      if (auto layout = dispositionEcran(req.matches[1])) return res.set_content(*layout, "application/json; charset=utf-8");
      sendJson(res, 404, {{"erreur", "aucune disposition pour « " + std::string(req.matches[1]) + " »"}});
    });
    signInRoutes();
    http.Post("/api/sessions", [this](const httplib::Request& req, httplib::Response& res) {
      auto user = who(req, res);
      if (!user) return;
      std::string refusal,
          readOnly = users::allows(user->role, users::Act::Write) ? "" : users::refusal(user->name, user->role, users::Act::Write);
      auto opened = sessions.open(user->name, readOnly, user->signedIn ? Sessions::kPerUser : Sessions::kMaxSessions,
                                  refusal, user->key);
      if (!opened) return sendJson(res, 503, {{"erreur", refusal}});
      json state = opened->second->run([](Tab& tab) { return tab.state(); });
      state["session"] = opened->first;
      sendJson(res, 201, state);
    });
    http.Get(R"(/api/sessions/([0-9a-f]+))", [this](const httplib::Request& req, httplib::Response& res) {
      if (auto session = find(req.matches[1], req, res)) sendJson(res, 200, session->run([](Tab& tab) { return tab.state(); }));
    });
    http.Delete(R"(/api/sessions/([0-9a-f]+))", [this](const httplib::Request& req, httplib::Response& res) {
      if (!find(req.matches[1], req, res)) return;
      sessions.take(req.matches[1]);  // and closed, here
      sendJson(res, 200, {{"fermee", true}});
    });
    // The page is leaving: closed, or loaded again and then back at once with the
    // same id (app/web/sessions.h).
    http.Post(R"(/api/sessions/([0-9a-f]+)/depart)", [this](const httplib::Request& req, httplib::Response& res) {
      if (auto session = find(req.matches[1], req, res)) {
        session->leave();
        sendJson(res, 200, {{"depart", true}});
      }
    });
    http.Post(R"(/api/sessions/([0-9a-f]+)/gestes)", [this](const httplib::Request& req, httplib::Response& res) {
      std::optional<SignIn::Who> user;
      auto session = find(req.matches[1], req, res, &user);
      if (!session) return;
      Request request = parseRequest(req.body);
      // Refused before it runs; what slips by is refused by the session itself (Tab).
      if (!users::allows(user->role, users::Act::Write) && writes(request))
        return sendJson(res, 403, {{"erreur", users::refusal(user->name, user->role, users::Act::Write)}});
      sendJson(res, 200, session->run([&](Tab& tab) { return tab.act(std::move(request)); }));
    });
    // The folder of supplier invoices received (app/web/received.h), and the page
    // "Clôture" (app/web/closing.h) with its VAT return (app/web/vat_return.h).
    pageRoute("recues", users::Act::Write, receivedWrites, receivedAction);
    pageRoute("cloture", users::Act::Close, closingWrites, closingAction);
    pageRoute("tva", users::Act::Close, vatReturnFiles, vatReturnAction);
    // The bank statement lines' entry and the reconciliation (app/web/reconciliation.h).
    pageRoute("rapprochement", users::Act::Write, reconciliationWrites, reconciliationAction);
    // The accounting reports (app/web/report_download.h), for whoever may print.
    http.Get(R"(/api/sessions/([0-9a-f]+)/etats/([a-z-]+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::optional<SignIn::Who> user;
      if (!find(req.matches[1], req, res, &user)) return;
      if (!users::allows(user->role, users::Act::Print))
        return sendJson(res, 403, {{"erreur", users::refusal(user->name, user->role, users::Act::Print)}});
      ReportFile file = downloadReport(options.dossier, req.matches[2], [&](const char* key) { return req.get_param_value(key); });
      res.set_header("Content-Disposition", "attachment; filename=\"" + file.name + "\"");
      res.set_content(std::move(file.content), file.type);
    });
    http.Get(R"(/api/sessions/([0-9a-f]+)/impressions/(.*))", [this](const httplib::Request& req,
                                                                     httplib::Response& res) {
      auto session = find(req.matches[1], req, res);
      if (!session) return;
      std::string name = req.matches[2];
      json found = session->run([&](Tab& tab) {
        auto path = tab.print(name);
        return path ? json(*path) : json(nullptr);
      });
      std::ifstream file(found.is_string() ? found.get<std::string>() : std::string(), std::ios::binary);
      if (!found.is_string() || !file) return sendJson(res, 404, {{"erreur", "impression inconnue : " + name}});
      std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      res.set_content(std::move(content), "application/pdf");
    });
  }
};

Server::Server(Options options) {
  if (!isLoopback(options.host) && !options.allowRemote)
    throw host::HostError("l'adresse « " + options.host +
                          " » n'est pas locale : quiconque atteint le port lirait et écrirait les comptes du dossier ; "
                          "--allow-remote pour servir quand même");
  for (const std::string& url : options.publicUrls) originOf(url);  // a mistyped one is named now
  if (options.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_:") !=
      std::string::npos)
    throw host::HostError("--nom « " + options.name + " » : lettres sans accent, chiffres, « . », « - », « _ » et « : » seulement");
  chargerModules();
  auto db = dossier::ouvrirDossier(options.dossier);  // a dossier that cannot be opened is named now
  if (options.allowRemote && !users::anyUser(*db))
    throw host::HostError("--allow-remote : le dossier n'a pas encore d'utilisateur, n'importe qui ouvrirait ses comptes ; "
                          "créez-en un d'abord (mirvae user add " + dossierInCommand(options.dossier) + " NOM --role administrateur)");
  impl_ = std::make_unique<Impl>(std::move(options));
  impl_->routes();
}

Server::~Server() {
  stop();
  impl_->sessions.clear();
}

int Server::bind() {
  const Options& o = impl_->options;
  if (o.port == 0) {
    impl_->port = impl_->http.bind_to_any_port(o.host);
  } else if (impl_->http.bind_to_port(o.host, o.port)) {
    impl_->port = o.port;
  } else {
    impl_->port = -1;
  }
  if (impl_->port <= 0) throw host::HostError("le port " + std::to_string(o.port) + " de « " + o.host + " » est pris ou interdit");
  impl_->http.lengthenQueue();
  impl_->origins = ownOrigins(o.host, impl_->port, impl_->http.tls(), o.publicUrls);
  if (o.name.empty()) {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) std::snprintf(host, sizeof host, "mirvae");
    impl_->options.name = std::string(host) + ":" + std::to_string(impl_->port);
  }
  impl_->sessions.name(impl_->options.name);
  return impl_->port;
}

void Server::serve() {
  impl_->serving = true;
  if (!impl_->stopping) impl_->http.listen_after_bind();
  impl_->serving = false;
}

void Server::stop() {
  impl_->stopping = true;
  // The server only stops once it listens: one asked to stop as it starts would
  // otherwise listen for ever.
  while (impl_->serving && !impl_->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->http.stop();
  impl_->http.closeAll();
}

std::string Server::address() const { return ownOrigin(impl_->options.host, impl_->port, impl_->http.tls()) + "/"; }

}  // namespace app::web
