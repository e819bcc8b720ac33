/*
 * Each gesture kind maps to one call of the user's hands in model/mains.h, and the result says
 * whether the action was accepted. A Type gesture also passes the caption of the field, read from
 * the screen in front at that moment. ReadOn has no hand of its own, so it reads the front
 * screen's access list on to the row asked.
 */
#include "app/gestures.h"

#include <algorithm>

#include "app/screen_layouts.h"
#include "host/error.h"
#include "model/acces.h"
#include "model/mains.h"

namespace app {

namespace {

// The words a refusal of what is typed into `object` names it by, as the page labels
// the field: its layout's caption, else the screen's own.
std::string captionOf(host::Session& s, const std::string& object) {
  host::Automate* front = s.ecranCourant();
  if (!front) return "";
  // The layout is found by the front screen's code and the object's name; an empty caption there
  // falls back to the screen's own title for the object.
  std::string layout = typedField(front->code(), object).caption;
  return layout.empty() ? front->ecran()->titreDe(object) : layout;
}

}  // namespace

bool perform(host::Session& s, const Gesture& g) {
  using Kind = Gesture::Kind;
  switch (g.kind) {
    case Kind::Open: return model::ouvrir(s, g.name);
    case Kind::Close: model::fermer(s); return true;
    case Kind::Type: return model::saisir(s, g.name, g.text, captionOf(s, g.name));
    case Kind::Press: return model::appuyer(s, g.name);
    case Kind::Choices: return model::ouvrirChoix(s, g.name);
    case Kind::NewLine: return model::nouvelleLigne(s);
    case Kind::GoToLine: return model::allerLigne(s, g.row);
    case Kind::ValidateLine: return model::validerLigne(s);
    case Kind::DeleteLine: return model::supprimerLigne(s);
    case Kind::AbandonLine: return model::abandonnerLigne(s);
    case Kind::Select: return model::choisirLigne(s, g.row);
    case Kind::ReadOn: break;
  }
  // Only ReadOn gets here, since every other case returns. A front screen without an access list
  // is a caller's mistake, so it throws instead of returning false.
  auto* list = dynamic_cast<model::Scritere*>(&model::ecranDevant(s));
  if (!list) throw host::HostError("l'écran n'a pas de liste d'accès");
  // A row of 0 or below still reads one row: row -3 gives 1, row 25 gives 25.
  std::size_t upTo = static_cast<std::size_t>(std::max(1, g.row));
  return s.action([&] { list->readUntil(upTo); });
}

}  // namespace app
