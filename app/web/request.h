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
// (those follow the entry in "reponses") and never "ouvrir".
#pragma once

#include <cstddef>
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

struct Request {
  Gesture gesture;
  std::vector<Answer> answers;
};

// Reads the body of a gesture request. Throws BadRequest, with the reason the page is
// told, for anything but the shape above; a body nested deeper than that shape
// needs is refused as it is read, before it costs anything.
Request parseRequest(const std::string& body);

// Refuses, with a BadRequest the page is told, a gesture typing into an object that
// the layout of the screen in front of `session` shows only (a total, a balance) or
// does not show for input: a person never types into what the screen computes.
void refuseTypingWhereShownOnly(host::Session& session, const Gesture& gesture);

// The origin of the server's own page at `host`:`port`: "http://127.0.0.1:8080",
// "http://[::1]:8080".
std::string ownOrigin(const std::string& host, int port);

// Whether a request bearing `origin` (its Origin header; none when it sent none) comes
// from a page of another site than the server's own at `host`:`port`, named by its
// address or as localhost. Such a page may not drive the screens through the
// person's browser.
bool foreignOrigin(const std::optional<std::string>& origin, const std::string& host, int port);

}  // namespace app::web
