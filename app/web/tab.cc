#include "app/web/tab.h"

#include <algorithm>
#include <filesystem>

#include "app/gestures.h"
#include "app/screen_layouts.h"
#include "app/script.h"
#include "app/web/screen_json.h"
#include "app/web/wording.h"
#include "dossier/dossier.h"
#include "host/counter.h"
#include "host/database.h"
#include "kinds/operation_kinds.h"
#include "model/saisie.h"
#include "model/traitecr.h"

namespace app::web {

using nlohmann::json;

namespace {

// The caption of an object or an action: the screen's own, else its layout's; the
// modal screen's first, when an action waits on one.
std::string captionOf(const json& state, const std::string& name) {
  if (state.contains("attente") && state["attente"].is_object() && state["attente"].contains("etat"))
    if (std::string modal = captionOf(state["attente"]["etat"], name); !modal.empty()) return modal;
  const std::string bare = name.rfind("LST_", 0) == 0 ? name.substr(4) : name;
  if (state.contains("ecran") && state["ecran"].is_object())
    for (const json& o : state["ecran"].value("objets", json::array()))
      if (o["nom"] == name && o.contains("titre")) return o["titre"];
  std::string found;
  auto search = [&](auto& self, const json& node) -> void {
    if (!found.empty()) return;
    if (node.is_object()) {
      if (node.contains("titre") && node["titre"].is_string() &&
          ((node.contains("nom") && (node["nom"] == name || node["nom"] == bare)) ||
           (node.contains("action") && node["action"] == name)))
        found = node["titre"];
      for (const auto& [key, child] : node.items()) self(self, child);
    } else if (node.is_array()) {
      for (const json& child : node) self(self, child);
    }
  };
  const json pile = state.value("pile", json::array());
  for (auto code = pile.rbegin(); code != pile.rend() && found.empty(); ++code)
    if (auto layout = dispositionEcran(*code)) search(search, json::parse(*layout));
  return found;
}

// What a screen shows, as far as a gesture made on it goes: its code, and the mode
// and the identifier of the document or the card it holds.
std::string showingOf(host::Automate& screen) {
  std::string showing = screen.code();
  if (auto* document = dynamic_cast<model::Saisie*>(&screen)) {
    showing += "\n" + document->modeCourant() + " " + identOf(*document);
  } else if (auto* card = dynamic_cast<model::RecordCard*>(&screen)) {
    showing += "\n" + card->cardMode();
  }
  return showing;
}

// The screen `code` as the person knows it: its layout's title, else its code.
std::string screenTitle(const std::string& code) {
  if (auto layout = dispositionEcran(code)) {
    json parsed = json::parse(*layout, nullptr, false);
    if (parsed.is_object() && parsed.contains("titre") && parsed["titre"].is_string()) return parsed["titre"];
  }
  return code;
}

}  // namespace

std::unique_ptr<host::Database> IdleConnections::take(const std::string& dossier) {
  for (;;) {
    std::unique_ptr<host::Database> db;
    {
      std::lock_guard lock(mutex_);
      auto& idle = idle_[dossier];
      if (idle.empty()) break;
      db = std::move(idle.back());
      idle.pop_back();
    }
    try {
      db->existe("DOSSIER_INFO");
      return db;
    } catch (const host::HostError&) {
      // Lost meanwhile (the server restarted): let go.
    }
  }
  return dossier::ouvrirDossier(dossier);
}

void IdleConnections::give(std::unique_ptr<host::Database> db) {
  std::lock_guard lock(mutex_);
  auto& idle = idle_[db->chemin()];
  if (idle.size() < kept_) idle.push_back(std::move(db));
}

void IdleConnections::ready(const std::string& dossier, std::size_t count) {
  chargerModules();
  {
    std::lock_guard lock(mutex_);
    kept_ = std::max(kept_, count);
  }
  for (std::size_t made = 0; made < count; ++made) {
    try {
      WebUser nobody;
      host::Session session(dossier::ouvrirDossier(dossier), nobody, "");
      for (int kind = 1; kind <= 6; ++kind) {
        nobody.begin({});
        perform(session, {Gesture::Kind::Open, kinds::operationKind(kind).accessModule()});
        perform(session, {Gesture::Kind::Press, "CREER"});
        session.fermerTout();
      }
      session.action([&] {
        for (const char* table : kinds::kRowsTypedAhead)
          host::holdIdentifiersAhead(session.base(), table, kinds::kIdentifierWidth);
      });
      give(session.rendreBase());
    } catch (const std::exception&) {
      // The server unreachable, or a screen that refused: the tabs open their own.
    }
  }
}

Tab::Tab(const std::string& dossier, OpenDocuments* open, const std::string& user, const std::string& readOnly,
         IdleConnections* idle)
    : dossier_(dossier),
      documents_(open),
      session_(std::make_unique<host::Session>(idle ? idle->take(dossier) : dossier::ouvrirDossier(dossier), user_,
                                               user)),
      idle_(readOnly.empty() && host::Database::surServeur(dossier) ? idle : nullptr) {
  if (!readOnly.empty()) session_->base().lectureSeule(readOnly);
  model::Imprimante::courante().versDossier(dossierImpressions(dossier));
}

const std::vector<std::string>& writingButtons() {
  // The buttons that create, save, close or reopen an account, or settle: each
  // writes the dossier at once or leads straight to a save.
  static const std::vector<std::string> writing = {"CREER",     "MODIFIER",  "B_VALID_DOC",     "VALID_DOC",
                                                   "B_ENREGISTRER", "B_CLORE", "B_ROUVRIR", "BT_MT_REGLEMENT",
                                                   "BT_SOLDE",  "VALID",     "SUPPRESSION"};
  return writing;
}

bool writes(const Request& request) {
  auto writing = [](const Gesture& g) {
    const auto& names = writingButtons();
    return g.kind == Gesture::Kind::Press && std::find(names.begin(), names.end(), g.name) != names.end();
  };
  if (writing(request.gesture)) return true;
  // An entry screen opened by its name opens to create an operation: its number is
  // drawn at once. One is consulted from its list only.
  if (request.gesture.kind == Gesture::Kind::Open)
    for (int kind = 1; kind <= 6; ++kind)
      if (request.gesture.name == "MIRVAE-" + kinds::operationKind(kind).entryModule()) return true;
  for (const Answer& answer : request.answers)
    if (std::any_of(answer.gestes.begin(), answer.gestes.end(), writing)) return true;
  return false;
}

Tab::~Tab() {
  session_->fermerTout();
  if (!idle_) return;
  try {
    idle_->give(session_->rendreBase());
  } catch (const host::HostError&) {
    // Lost with its unit: it goes with the session.
  }
}

json Tab::state() {
  user_.begin({});
  const host::Transcript& transcript = session_->transcript();
  json out = reply(transcript.oubliees() + transcript.entrees().size(), std::nullopt, nullptr);
  out["numero"] = last_.number;
  return out;
}

json Tab::once(std::optional<unsigned long long> number, const std::function<json()>& play) {
  if (number && *number == last_.number) {
    // Its answer was lost: played again, a line would be added or removed twice.
    if (last_.failure) std::rethrow_exception(last_.failure);
    return last_.reply;
  }
  if (number && *number < last_.number)
    throw StaleGesture("Une action envoyée avant la dernière faite arrive en retard : elle n'est pas faite, et la page est redessinée.");
  json out;
  try {
    out = play();
  } catch (...) {
    if (number) last_ = {*number, json(), std::current_exception()};
    throw;
  }
  if (number) last_ = {*number, json(), nullptr};
  out["numero"] = last_.number;
  if (number) last_.reply = out;
  return out;
}

json Tab::act(Request request) {
  return once(request.number, [&] { return playGesture(request); });
}

json Tab::playGesture(const Request& request) {
  user_.begin(request.answers);
  const host::Transcript& transcript = session_->transcript();
  std::size_t from = transcript.oubliees() + transcript.entrees().size();
  if (request.aimed) {
    // A gesture sent again once its answer was lost (the browser does so), or made on
    // what the page showed before that answer: played on the screen in front now, a
    // save would type into the next blank invoice.
    host::Automate* front = session_->ecranCourant();
    auto seen = front ? views_.find(front) : views_.end();
    if (seen == views_.end() || front->code() != request.aimed->code || seen->second.number != request.aimed->view)
      throw StaleGesture("L'écran « " + screenTitle(request.aimed->code) + " » n'est plus tel que la page le montrait : elle est redessinée.");
  }
  refuseTypingWhereShownOnly(*session_, request.gesture);
  bool accepted = perform(*session_, request.gesture);
  if (user_.mistake()) throw BadRequest(*user_.mistake());
  return reply(from, accepted, &request);
}

json Tab::run(const std::function<json(host::Session&)>& work, std::optional<unsigned long long> number) {
  return once(number, [&] { return runWork(work); });
}

json Tab::runWork(const std::function<json(host::Session&)>& work) {
  user_.begin({});
  const host::Transcript& transcript = session_->transcript();
  std::size_t from = transcript.oubliees() + transcript.entrees().size();
  const host::Automate* front = session_->ecranCourant();
  json result = work(*session_);
  json out = reply(from, true, nullptr);
  // A document the work opened and typed holds work the person has not saved.
  if (session_->ecranCourant() != front && out["ecran"].is_object() && documents_.touch(*session_))
    out["ecran"]["modifie"] = true;
  out["resultat"] = std::move(result);
  return out;
}

std::optional<std::string> Tab::print(const std::string& name) const {
  auto it = prints_.find(name);
  if (it == prints_.end()) return std::nullopt;
  return it->second;
}

json Tab::reply(std::size_t from, std::optional<bool> accepted, const Request* request) {
  // The reply reads the same rows many times over (a currency for each amount shown).
  host::Database::LectureTenue kept(session_->base());
  json out = screensState(*session_, request && request->held ? &*request->held : nullptr);
  const std::optional<json>& waiting = user_.waiting();
  if (accepted) out["accepte"] = *accepted && !waiting;
  out["attente"] = waiting ? *waiting : json(nullptr);
  for (const char* key : {"titre", "texte"})
    if (waiting && waiting->contains(key) && (*waiting)[key].is_string())
      out["attente"][key] = readable((*waiting)[key].get<std::string>());
  const Captions captions = [&out](const std::string& name) { return captionOf(out, name); };
  json entries = json::array(), prints = json::array(), saved = json::array(), removed = json::array();
  std::string formFolder;  // where the form of a client invoice was printed, "" when none was
  for (const host::Entree& e : session_->transcript().depuis(from)) {
    // The stop of an action waiting for an answer is not an error for the person.
    if (waiting && e.sorte == "erreur" && e.texte.find(kAnswerMissing) != std::string::npos) continue;
    entries.push_back(journalEntry(e, captions));
    if (json& entry = entries.back(); entry.contains("objet") && session_->ecranCourant())
      entry["objet"] = pageName(*session_->ecranCourant(), entry["objet"].get<std::string>());
    if (e.sorte == "enregistrement") {
      // "MIRVAE 00000012": the operation's number and its ledger piece's, as saved.
      std::size_t space = e.texte.find(' ');
      json document{{"table", e.texte.substr(0, space)}, {"ident", e.texte.substr(space + 1)}};
      host::Statement row = session_->base().prepare("SELECT * FROM " + host::quoteIdent(document["table"].get<std::string>()) +
                                                     " WHERE IDENT = ?1");
      row.bind(1, document["ident"].get<std::string>());
      if (row.step())
        for (int c = 0; c < row.columnCount(); ++c)
          if (row.columnName(c) == "NPIEC" || row.columnName(c) == "NPIES") document[row.columnName(c) == "NPIEC" ? "npiec" : "npies"] = row.text(c);
      // Posted only if the ledger holds its piece: one it refused leaves the number alone.
      if (document.contains("npies") && !document["npies"].get<std::string>().empty()) {
        host::Statement piece = session_->base().prepare("SELECT 1 FROM PIECE WHERE NPIES = ?");
        piece.bind(1, document["npies"].get<std::string>());
        if (!piece.step()) document["npies"] = "", document["non_comptabilisee"] = true;
      }
      saved.push_back(std::move(document));
    }
    if (e.sorte == "suppression") {
      // "MIRVAE 00000012 VT3": the operation's table, number and piece number.
      std::size_t space = e.texte.find(' '), next = e.texte.find(' ', space + 1);
      json document{{"table", e.texte.substr(0, space)}, {"ident", e.texte.substr(space + 1, next - space - 1)}};
      if (next != std::string::npos) document["npiec"] = e.texte.substr(next + 1);
      removed.push_back(std::move(document));
    }
    // The prints the action wrote, landed with it: "fiche1 : FOLDER/fiche1-002.pdf".
    std::size_t at = e.texte.find(" : ");
    if (e.sorte != "impression" || at == std::string::npos) continue;
    std::string path = e.texte.substr(at + 3);
    std::string name = std::filesystem::path(path).filename().string();
    prints_[name] = path;
    prints.push_back(name);
    if (e.texte.rfind("fiche1 : ", 0) == 0) formFolder = std::filesystem::path(path).parent_path().string();
  }
  if (!formFolder.empty())
    for (const json& document : saved)
      if (document["table"] == "MIRVAE")
        for (json& offer : offerLegalInvoice(session_->base(), dossier_, document["ident"], formFolder, prints_))
          entries.push_back(std::move(offer));
  out["journal"] = std::move(entries);
  out["dessins"] = user_.drawings();
  out["impressions"] = std::move(prints);
  out["enregistrements"] = saved;
  out["suppressions"] = std::move(removed);
  // A document saved or abandoned is clean again; one whose modal screen was worked
  // on holds that work.
  bool ran = request && accepted.value_or(false) && !waiting;
  bool abandoned = ran && request->gesture.kind == Gesture::Kind::Press &&
                   (request->gesture.name == "B_ABAND_DOC" || request->gesture.name == "ABAND_DOC");
  bool modal = ran && std::any_of(request->answers.begin(), request->answers.end(),
                                  [](const Answer& a) { return a.sorte == "ecran" && !a.gestes.empty(); });
  documents_.follow(*session_, out, !saved.empty() || abandoned, modal);
  const unsigned long long view = markViews(!saved.empty() || !out["suppressions"].empty());
  if (out["ecran"].is_object()) out["ecran"]["vue"] = view;
  return out;
}

unsigned long long Tab::markViews(bool movedOn) {
  std::map<const host::Automate*, View> kept;
  host::Automate* front = session_->ecranCourant();
  for (host::Automate* screen : session_->ecrans()) {
    std::string showing = showingOf(*screen);
    auto before = views_.find(screen);
    bool same = before != views_.end() && before->second.showing == showing && !(screen == front && movedOn);
    kept[screen] = same ? before->second : View{std::move(showing), ++lastView_};
  }
  views_ = std::move(kept);
  return front ? views_[front].number : 0;
}

}  // namespace app::web
