/*
 * Reads the parameters row and makes the screen leave when the dossier has none.
 */
#include "model/dossier_parameters.h"

namespace model {

bool readDossierParameters(host::Automate& screen, host::Table& param, host::Champ& pnume, host::Evt* e) {
  // A return code of 0 from lit means the row was found and read.
  if (param.lit(3, pnume, '=', host::Valeur::entier(1)) == 0) return true;
  host::EvtParamVal message(1, screen.libelle("0028"));
  screen.appelerProcedure("*", "CPMESSAG", "INTERFACE", "MESS_OK", &message, -1);
  host::Message::nettoie(&screen);
  screen.sortir(e, 0);
  return false;
}

}  // namespace model
