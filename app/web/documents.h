// What a tab knows of the documents on its screens: whether the one in front holds
// work not saved, so that nothing is closed or left without a question, and whether
// another tab shows the same saved document, so that two people do not change it at
// once unawares. And the documents a saved client invoice is offered as.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "host/database.h"
#include "host/session.h"
#include "model/saisie.h"

namespace app::web {

// The identifier of the document on screen, "" for none yet.
std::string identOf(model::Saisie& document);

// The saved documents each tab of a server shows ("MIRVAE 00000012"). From any
// thread.
class OpenDocuments {
 public:
  // Records what `tab` shows now; returns those of them another tab shows too.
  std::set<std::string> show(const void* tab, std::set<std::string> shown);
  void forget(const void* tab);

 private:
  std::mutex mutex_;
  std::map<const void*, std::set<std::string>> shown_;
};

// One tab's documents, followed from one reply to the next.
class DocumentWatch {
 public:
  // Tells `open` (when given; it outlives the watch) what the tab shows.
  explicit DocumentWatch(OpenDocuments* open) : open_(open) {}
  ~DocumentWatch();
  DocumentWatch(const DocumentWatch&) = delete;
  DocumentWatch& operator=(const DocumentWatch&) = delete;

  // After a gesture (or none) on `session`: `clean` when it saved or abandoned the
  // document in front, `modal` when it did work on a modal screen that document
  // opened. Sets on state["ecran"], for a document in front, "modifie" (it holds
  // work not saved) and "partage" (another tab shows it); state["modifie_dessous"],
  // whether a document under the one in front holds work not saved; and
  // state["non_enregistres"], every document or card that does, bottom first, by its
  // screen's "code" and its operation's "piece" number ("" when it has none).
  void follow(host::Session& session, nlohmann::json& state, bool clean, bool modal);
  // The document in front, followed already, holds work not saved from now on (the
  // program typed it for the person); returns whether there was one.
  bool touch(host::Session& session);

 private:
  // What a document held when it was opened, saved or abandoned, and whether work
  // was done on a modal screen it opened since.
  struct Baseline {
    std::string mode, ident, held;
    bool touched = false;
  };

  OpenDocuments* open_;
  std::map<const host::Automate*, Baseline> baselines_;
};

// The legal invoice and its Factur-X of the client invoice `ident` of `dossier`, made
// into `folder` beside its form when the person saved it asking for its print: the
// journal entries that offer them ({"sorte": "document", "texte", "nom"}), each file
// also put in `made` (name -> path); when one cannot be made (a mention the law
// requires and the dossier lacks, or for the Factur-X a VAT the European rules
// refuse), a message that says why instead.
nlohmann::json offerLegalInvoice(host::Database& db, const std::string& dossier, const std::string& ident,
                                 const std::string& folder, std::map<std::string, std::string>& made);

}  // namespace app::web
