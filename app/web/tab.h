// One browser tab's session: its own host::Session on the dossier, with its
// automata, work tables and transcript, the person at the page as its user, and the
// prints it made.
//
// A reply (JSON) is the state of the screens (app/web/screen_json.h) with
// "accepte" (whether the gesture was accepted and ran to its end), "attente" (what
// it waits for, app/web/web_user.h; null when nothing), "journal" (what the
// transcript took since it began, worded for a person: [{"sorte", "texte"}], a
// refusal with the "objet" it concerns and that object's "titre"), "dessins" (what
// the screens had to show again), "impressions" (the file names of what it printed,
// landed with it), "enregistrements" (the documents the gesture saved:
// [{"table", "ident", "npiec", "npies"}]) and "suppressions" (those it deleted:
// [{"table", "ident", "npiec"}]). A client invoice saved and printed by the
// same gesture is offered besides as its legal invoice and its Factur-X: entries of
// "journal" of the sorte "document", each with the "nom" of a print of the tab.
// The screen in front, when it is a document, tells whether it holds work not saved
// ("modifie") and whether another tab shows the same saved document ("partage"),
// app/web/documents.h; "modifie_dessous" tells whether a screen under it holds work
// not saved. Any screen in front says which showing of it the reply draws ("vue"): a
// number that changes when the screen is another one, shows another document, or
// moves on from the one it saved or removed. A gesture that names a screen and its showing
// (app/web/request.h) is played on that one alone.
//
// A tab belongs to the thread that makes it (the session and the printer are that
// thread's): that thread alone plays on it and destroys it.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/script.h"
#include "app/web/documents.h"
#include "app/web/request.h"
#include "app/web/web_user.h"
#include "host/session.h"
#include "model/impression.h"

namespace app::web {

// On a server, a tab that closes leaves its connection open, with its work tables and
// compiled requests, for the next tab opened on the same dossier in this process:
// opening one costs the server a tenth of a second of work otherwise. One lost
// meanwhile is let go when taken. It must outlive the tabs that take from it.
class IdleConnections {
 public:
  // A connection to `dossier`: one kept, or a new one.
  std::unique_ptr<host::Database> take(const std::string& dossier);
  void give(std::unique_ptr<host::Database> db);
  // Opens `count` connections to the server dossier `dossier`, readies each as a tab's
  // first gestures would, and keeps them (up to `count` a dossier from then on): the
  // users of a server started before they come find their first gestures as quick as
  // the next ones, rather than twenty new connections making their work tables and
  // compiling their requests at once, or waiting for the others' saves to draw their
  // first lines' identifiers. Each kind's list is opened, a new operation started, and
  // both closed, writing nothing; then the lines' identifiers are drawn ahead, as a
  // save draws the next ones. A connection that fails is let go.
  void ready(const std::string& dossier, std::size_t count);

 private:
  static constexpr std::size_t kKept = 8;  // a dossier's, unless more were readied
  std::mutex mutex_;
  std::map<std::string, std::vector<std::unique_ptr<host::Database>>> idle_;
  std::size_t kept_ = kKept;
};

class Tab {
 public:
  // Opens a session on `dossier` for `user` (whose name what the tab saves carries)
  // that prints into the dossier's print folder, and tells `open` (when given; it
  // outlives the tab) the documents it shows. With `readOnly` (why, in French),
  // nothing of the dossier is written: a gesture that would write fails with it.
  // With `idle`, a server's connection is taken from it, and given back to it when the
  // tab closes (unless the tab only reads). Throws HostError when the dossier cannot
  // be opened.
  explicit Tab(const std::string& dossier, OpenDocuments* open = nullptr, const std::string& user = userName(),
               const std::string& readOnly = "", IdleConnections* idle = nullptr);
  // Closes the screens left open; what they had not saved is lost.
  ~Tab();
  Tab(const Tab&) = delete;
  Tab& operator=(const Tab&) = delete;

  // The reply with the screens as they are, nothing played ("accepte" left out).
  nlohmann::json state();
  // Plays the request's gesture with its answers and replies. Throws StaleGesture,
  // playing nothing, when the screen it names is no longer in front as named;
  // BadRequest, or the hands' HostError, for a mistake of the page (no screen in
  // front, an object the screen does not know, on a modal screen too).
  //
  // A numbered request (Request::number) is played once: one that comes again with
  // the number of the last one played (its answer was lost, and the browser or the
  // page sent it again) is answered as that one was, its reply or its refusal,
  // nothing played; one with an older number throws StaleGesture, nothing played.
  // Every reply says under "numero" the number of the last one played (0: none yet).
  nlohmann::json act(Request request);
  // Runs `work` on the session as a gesture of the person and replies as act does,
  // with what `work` returned under "resultat"; a document `work` opened in front
  // holds work not saved. Numbered (`number`), it is played once, as act plays a
  // numbered request, from the same count.
  nlohmann::json run(const std::function<nlohmann::json(host::Session&)>& work,
                     std::optional<unsigned long long> number = std::nullopt);
  // Where the print that a reply of this tab named `name` is; nothing for any other
  // name: no path, no other tab's print, no file of the folder it did not make.
  std::optional<std::string> print(const std::string& name) const;

 private:
  nlohmann::json reply(std::size_t from, std::optional<bool> accepted, const Request* request);
  // What `play` replies, or throws, as the request numbered `number`; played once
  // (act). Without a number, played as always.
  nlohmann::json once(std::optional<unsigned long long> number, const std::function<nlohmann::json()>& play);
  nlohmann::json playGesture(const Request& request);
  nlohmann::json runWork(const std::function<nlohmann::json(host::Session&)>& work);
  // Numbers the showing of each open screen anew where it changed (`movedOn`: the
  // screen in front saved or removed its document); returns the front one's.
  unsigned long long markViews(bool movedOn);

  struct View {
    std::string showing;  // the screen's code, and its document's mode and identifier
    unsigned long long number;
  };
  std::map<const host::Automate*, View> views_;
  unsigned long long lastView_ = 0;

  // The last numbered request played (0: none yet) and its answer: its reply, or what
  // it threw. The page sends one at a time, in order: that one alone may come again.
  struct Answered {
    unsigned long long number = 0;
    nlohmann::json reply;
    std::exception_ptr failure;
  };
  Answered last_;

  std::string dossier_;
  DocumentWatch documents_;
  WebUser user_;
  std::map<std::string, std::string> prints_;  // file name -> path
  model::DestinationGuard printing_;
  std::unique_ptr<host::Session> session_;
  IdleConnections* idle_;  // where its connection goes when it closes, if anywhere
};

// Whether `request` is known to write the dossier (a save, a creation, an entry screen
// opened by its name, a settlement, on its screen or on a modal screen it plays): a
// user who may only read is refused it before it runs.
bool writes(const Request& request);
// The buttons whose press writes the dossier: the page offers them greyed to such a user.
const std::vector<std::string>& writingButtons();

}  // namespace app::web
