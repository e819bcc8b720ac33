// What the page sends: one gesture with the answers to what it asks, read and checked
// whole before anything of it is played, and the rules a request must meet at all.
//
// A gesture (JSON) is {"geste": NAME, ...}: "ouvrir" (module), "fermer", "saisir"
// (objet, texte), "appuyer" (objet), "choix" (objet), "nouvelle_ligne",
// "aller_ligne" (ligne), "valider_ligne", "supprimer_ligne", "abandonner_ligne",
// "choisir_ligne" (ligne), "lire_plus" (ligne: reads an access list on to that row).
// Its "reponses" answer what the action asks, in the order it asks: each is
// {"sorte": "question"|"dialogue"|"choix", "valeur": "oui"|"non"|code|key|null},
// or, for a modal screen the action opens, {"sorte": "ecran", "gestes": [...]}: the
// gestures made on it so far, shaped as top-level ones without their own answers
// (those follow the entry in "reponses") and never "ouvrir". "tenue", when there,
// says which rows of the access list in front the page holds: {"lecture", "nombre"}.
// "ecran" and "vue", when there, say which showing of which screen the gesture was
// made on (app/web/screen_json.h): it is played on that one alone. "numero", when
// there, is the gesture's own number in its tab (from 1, rising), the same when the
// page or the browser sends it again: it is played once (app/web/tab.h).
#pragma once

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/gestures.h"
#include "host/error.h"

namespace app::web {

// A body over this size is refused before it is read.
inline constexpr std::size_t kMaxRequest = 64 * 1024;

// A mistake of the page (a malformed request, an object the screen does not know):
// answered 400 with its reason.
struct BadRequest : host::HostError {
  using HostError::HostError;
};

// An answer to what the action asks: a question's "oui"/"non", a dialog's code, a
// choice window's key (none: cancelled), or the gestures made so far on a modal
// screen.
struct Answer {
  std::string sorte;
  std::optional<std::string> valeur;
  std::vector<Gesture> gestes;
};

// The rows of the list in front that the page holds: the first `count` of an access
// list's reading `reading`, or a document's lines as its reading `reading` and
// `version` gave them (app/web/screen_json.h).
struct HeldList {
  unsigned long long reading = 0;
  std::size_t count = 0;
  unsigned long long version = 0;
};

// A gesture made on a screen that is no longer in front as the page showed it (the
// answer to the gesture before was lost, and the page drew what came before it):
// answered 409, the page to draw the screens again.
struct StaleGesture : BadRequest {
  using BadRequest::BadRequest;
};

// The screen a gesture was made on: its code and its showing.
struct AimedScreen {
  std::string code;
  unsigned long long view = 0;
};

struct Request {
  Gesture gesture;
  std::vector<Answer> answers;
  std::optional<HeldList> held;
  std::optional<AimedScreen> aimed;
  std::optional<unsigned long long> number;  // "numero"
};

// Reads the body of a gesture request. Throws BadRequest, with the reason the page is
// told, for anything but the shape above; a body nested deeper than that shape
// needs is refused as it is read, before it costs anything.
Request parseRequest(const std::string& body);

// The number a request acting on a tab carries ("numero": a whole number from 1), or
// none when it carries none. Throws BadRequest for any other "numero".
std::optional<unsigned long long> requestNumber(const nlohmann::json& request);

// Refuses, with a BadRequest the page is told, a gesture typing into an object that
// the layout of the screen in front of `session` shows only (a total, a balance) or
// does not show for input: a person never types into what the screen computes.
void refuseTypingWhereShownOnly(host::Session& session, const Gesture& gesture);

// Whether `host`, an address to bind, is this machine's loopback.
bool isLoopback(const std::string& host);
// The address a request comes from: behind a proxy on this machine (`behindProxy`,
// the server told its public address, and `peer` the loopback), the one the proxy
// says it forwards for, the last of `forwardedFor` (X-Forwarded-For: the one the
// proxy added, those before it the client's word); else `peer` itself. Without a
// proxy, the header is anyone's word: a program of this machine would choose the
// address its sign-ins are counted and kept under.
std::string clientAddress(const std::string& peer, const std::string& forwardedFor, bool behindProxy);

// The origin of `url` as a browser writes it in an Origin header: scheme and host in
// lower case, the port only when it is not the scheme's own ("https://compta.example.org",
// "http://[::1]:8080"); the path is left out. Throws HostError for anything but an http
// or https URL with a host.
std::string originOf(const std::string& url);

// The origin of the server's own page at `host`:`port`: "http://127.0.0.1:8080",
// "http://[::1]:8080" ("https" over TLS).
std::string ownOrigin(const std::string& host, int port, bool tls = false);

// Every origin the server's pages are reached at: its address `host`:`port`, localhost
// (and 127.0.0.1 and [::1] when the address is loopback or every address), and the
// origin of each public URL a reverse proxy serves it at. These are the only names the
// server answers to: a page of any other (another site, another port of this
// machine) is foreign, and a request naming another host in its Host header may come
// from a name pointed at this machine by someone else's DNS.
std::vector<std::string> ownOrigins(const std::string& host, int port, bool tls,
                                    const std::vector<std::string>& publicUrls);

// Whether a request bearing `origin` (its Origin header; none when it sent none) comes
// from a page of another origin than `own`. Such a page may not drive the screens
// through the person's browser.
bool foreignOrigin(const std::optional<std::string>& origin, const std::vector<std::string>& own);

// Whether `host`, a request's Host header, names one of the origins `own` (its host,
// and its port when the origin has one). Case does not count.
bool knownHost(const std::string& host, const std::vector<std::string>& own);

}  // namespace app::web
