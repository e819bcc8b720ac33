#include "app/web/web_user.h"

#include <algorithm>
#include <stdexcept>

#include "app/web/screen_json.h"
#include "host/automate.h"

namespace app::web {

namespace {

using nlohmann::json;

// Stops the action for an answer the page has not given yet; the session then
// undoes the action whole. Not a HostError: no branch of a screen may catch it and
// carry on.
struct AnswerMissing : std::runtime_error {
  using runtime_error::runtime_error;
};

}  // namespace

void WebUser::begin(std::vector<Answer> answers) {
  answers_ = std::move(answers);
  used_ = 0;
  played_.clear();
  replayed_ = 0;
  waiting_.reset();
  mistake_.reset();
  drawings_ = json::array();
}

bool WebUser::oui(const std::string& question) {
  return next("question", {{"sorte", "question"}, {"texte", question}}) == "oui";
}

std::string WebUser::dialogue(const std::string& title, const std::string& text,
                              const std::vector<std::string>& choices) {
  return next("dialogue", {{"sorte", "dialogue"}, {"titre", title}, {"texte", text}, {"choix", choices}}).value();
}

std::optional<std::string> WebUser::choisir(const std::string& window, const std::vector<std::string>& rows,
                                            const std::vector<std::string>& details) {
  json asked{{"sorte", "choix"}, {"texte", window}, {"choix", rows}};
  if (!details.empty()) asked["details"] = details;
  return next("choix", std::move(asked));
}

void WebUser::piloter(host::Session& session, host::Automate& screen) {
  if (waiting_) throw AnswerMissing(kAnswerMissing + screen.code());
  std::size_t at = used_;
  if (replayed_ < played_.size()) {
    at = played_[replayed_++];
  } else if (used_ < answers_.size() && answers_[used_].sorte == "ecran") {
    played_.push_back(used_++);
    replayed_ = played_.size();
  } else {
    stopOnScreen(session, screen, at, std::nullopt);
  }
  // The screen may be gone (closed and freed) after any gesture: look for it among
  // the open screens by address before asking it anything.
  auto open = [&] {
    auto screens = session.ecrans();
    return std::find(screens.begin(), screens.end(), &screen) != screens.end() && !screen.estTermine();
  };
  const std::vector<Gesture>& gestures = answers_[at].gestes;
  for (std::size_t i = 0; i < gestures.size(); ++i) {
    bool accepted = false;
    try {
      if (!open()) throw BadRequest("geste après la fermeture de l'écran « " + screen.code() + " »");
      refuseTypingWhereShownOnly(session, gestures[i]);
      accepted = perform(session, gestures[i]);
    } catch (const host::HostError& e) {
      // A gesture the screen cannot take (an object it does not know) is the page's
      // mistake, as at the top.
      mistake_ = e.what();
      throw AnswerMissing(kAnswerMissing + screen.code());
    }
    if (!accepted) stopOnScreen(session, screen, at, i);
  }
  if (open()) stopOnScreen(session, screen, at, std::nullopt);
}

// The host plays the action again itself (another process wrote): the modal screens
// get the same entries again, in order; the questions answered are in the session's
// journal.
void WebUser::actionCommencee() {
  played_.clear();
  replayed_ = 0;
}

void WebUser::actionRecommencee() { replayed_ = 0; }

void WebUser::dessiner(host::Automate& screen, host::Ecran::Dessin dessin) {
  if (dessin.affichages.empty() && dessin.fonctions.empty()) return;
  json functions = json::array();
  for (const auto& [n, list] : dessin.fonctions) functions.push_back({{"fonction", n}, {"liste", list}});
  drawings_.push_back({{"ecran", screen.code()}, {"affichages", dessin.affichages}, {"fonctions", functions}});
}

std::optional<std::string> WebUser::next(const std::string& kind, json asked) {
  if (!waiting_ && used_ < answers_.size() && answers_[used_].sorte == kind) return answers_[used_++].valeur;
  if (!waiting_) {
    asked["rang"] = used_;
    waiting_ = std::move(asked);
  }
  throw AnswerMissing(kAnswerMissing + (*waiting_)["sorte"].get<std::string>());
}

// The state is taken now, before the action is undone.
void WebUser::stopOnScreen(host::Session& session, host::Automate& screen, std::size_t rank,
                           std::optional<std::size_t> refused) {
  waiting_ = json{{"sorte", "ecran"},
                  {"rang", rank},
                  {"etat", screensState(session)},
                  {"refus", refused ? json(*refused) : json(nullptr)}};
  throw AnswerMissing(kAnswerMissing + screen.code());
}

}  // namespace app::web
