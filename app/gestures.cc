#include "app/gestures.h"

#include <algorithm>

#include "host/error.h"
#include "model/acces.h"
#include "model/mains.h"

namespace app {

bool perform(host::Session& s, const Gesture& g) {
  using Kind = Gesture::Kind;
  switch (g.kind) {
    case Kind::Open: return model::ouvrir(s, g.name);
    case Kind::Close: model::fermer(s); return true;
    case Kind::Type: return model::saisir(s, g.name, g.text);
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
  auto* list = dynamic_cast<model::Scritere*>(&model::ecranDevant(s));
  if (!list) throw host::HostError("l'écran n'a pas de liste d'accès");
  std::size_t upTo = static_cast<std::size_t>(std::max(1, g.row));
  return s.action([&] { list->readUntil(upTo); });
}

}  // namespace app
