#include "app/web/tab.h"

#include <filesystem>

#include "app/gestures.h"
#include "app/script.h"
#include "app/web/screen_json.h"
#include "dossier/dossier.h"

namespace app::web {

using nlohmann::json;

Tab::Tab(const std::string& dossier)
    : session_(std::make_unique<host::Session>(dossier::ouvrirDossier(dossier), user_, userName())) {
  model::Imprimante::courante().versDossier(dossierImpressions(dossier));
}

Tab::~Tab() { session_->fermerTout(); }

json Tab::state() {
  user_.begin({});
  const host::Transcript& transcript = session_->transcript();
  return reply(transcript.oubliees() + transcript.entrees().size(), std::nullopt);
}

json Tab::act(Request request) {
  user_.begin(std::move(request.answers));
  const host::Transcript& transcript = session_->transcript();
  std::size_t from = transcript.oubliees() + transcript.entrees().size();
  refuseTypingWhereShownOnly(*session_, request.gesture);
  bool accepted = perform(*session_, request.gesture);
  if (user_.mistake()) throw BadRequest(*user_.mistake());
  return reply(from, accepted);
}

std::optional<std::string> Tab::print(const std::string& name) const {
  auto it = prints_.find(name);
  if (it == prints_.end()) return std::nullopt;
  return it->second;
}

json Tab::reply(std::size_t from, std::optional<bool> accepted) {
  json out = screensState(*session_);
  const std::optional<json>& waiting = user_.waiting();
  if (accepted) out["accepte"] = *accepted && !waiting;
  out["attente"] = waiting ? *waiting : json(nullptr);
  json entries = json::array(), prints = json::array();
  for (const host::Entree& e : session_->transcript().depuis(from)) {
    // The stop of an action waiting for an answer is not an error for the person.
    if (waiting && e.sorte == "erreur" && e.texte.find(kAnswerMissing) != std::string::npos) continue;
    entries.push_back({{"sorte", e.sorte}, {"texte", e.texte}});
    // The prints the action wrote, landed with it: "fiche1 : FOLDER/fiche1-002.pdf".
    std::size_t at = e.texte.find(" : ");
    if (e.sorte != "impression" || at == std::string::npos) continue;
    std::string path = e.texte.substr(at + 3);
    std::string name = std::filesystem::path(path).filename().string();
    prints_[name] = path;
    prints.push_back(name);
  }
  out["journal"] = std::move(entries);
  out["dessins"] = user_.drawings();
  out["impressions"] = std::move(prints);
  return out;
}

}  // namespace app::web
