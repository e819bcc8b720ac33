// The person at the page, as the session's user (host::UserAgent).
//
// The screens ask synchronously, and nobody waits for a person inside an action: the
// page sends, with a gesture, the answers to what it asks (app/web/request.h), and
// this user gives them in order. The first thing asked without an answer stops the
// action, which the session undoes whole; waiting() then names it, with "rang", the
// place in the answers where its answer goes. The page asks the person and plays the
// action again with the answer; the action commits once, when it runs to its end
// with every answer given.
//
// A modal screen the action opens (the analytic breakdown, the justification of a
// bank line) takes the entry {"sorte": "ecran"} in its place: its gestures are
// played on the screen, and the questions they ask take the entries after it. When
// the screen is still open after them (or none was given), or refuses one, the
// action stops and waiting() is {"sorte": "ecran", "rang": R, "etat": S, "refus":
// null|i}: S the screens as the modal screen left them (app/web/screen_json.h), i the
// gesture it refused (the page drops it and those after it).
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/web/request.h"
#include "host/session.h"

namespace app::web {

// Part of the error the transcript takes when an action stops for an answer: no
// error for the person.
inline constexpr const char* kAnswerMissing = "réponse attendue : ";

class WebUser : public host::UserAgent {
 public:
  // The answers to what the next gesture asks; forgets what the last one waited for,
  // its mistake and its drawings.
  void begin(std::vector<Answer> answers);

  // What the gesture stopped for (null when it was not stopped).
  const std::optional<nlohmann::json>& waiting() const { return waiting_; }
  // Why a gesture of a modal screen's entry could not be played (an object the screen
  // does not know, a gesture after the screen closed): the request was malformed.
  const std::optional<std::string>& mistake() const { return mistake_; }
  // What the open screens had to show again since begin(), for the page to draw:
  // [{"ecran", "affichages", "fonctions"}].
  const nlohmann::json& drawings() const { return drawings_; }

  bool oui(const std::string& question) override;
  std::string dialogue(const std::string& title, const std::string& text,
                       const std::vector<std::string>& choices) override;
  std::optional<std::string> choisir(const std::string& window, const std::vector<std::string>& rows,
                                     const std::vector<std::string>& details) override;
  void piloter(host::Session& session, host::Automate& screen) override;
  void actionCommencee() override;
  void actionRecommencee() override;
  void dessiner(host::Automate& screen, host::Ecran::Dessin dessin) override;

 private:
  std::optional<std::string> next(const std::string& kind, nlohmann::json asked);
  [[noreturn]] void stopOnScreen(host::Session& session, host::Automate& screen, std::size_t rank,
                                 std::optional<std::size_t> refused);

  std::vector<Answer> answers_;
  std::size_t used_ = 0;
  std::vector<std::size_t> played_;  // the modal entries played since the action began
  std::size_t replayed_ = 0;         // how many of them the action played again
  std::optional<nlohmann::json> waiting_;
  std::optional<std::string> mistake_;
  nlohmann::json drawings_ = nlohmann::json::array();
};

}  // namespace app::web
