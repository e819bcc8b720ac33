/*
 * Runs a process with no screen: DEBUT, then FAIRE only if DEBUT did not leave, then it always
 * leaves.
 */
#include "model/traitmnt.h"

namespace model {

using host::Evt;

Traitmnt::Traitmnt(Evt* e) : Traitbas(e) {
  addBaseBranch("DEBUT", [this](Evt* ev) { debut(ev); });
  addBaseBranch("FAIRE", [this](Evt* ev) { faire(ev); });
}

void Traitmnt::faire(Evt*) {}

void Traitmnt::demarrer() {
  executer("DEBUT", lancement());
  if (!estTermine()) executer("FAIRE", lancement());
  sortir(nullptr, 0);
}

}  // namespace model
