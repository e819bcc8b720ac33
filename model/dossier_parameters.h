// The dossier's parameters (PARAM, the row PNUME 1): its options, currencies and
// dates, which a screen that works on the books reads when it starts.
#pragma once

#include "host/automate.h"
#include "host/table.h"

namespace model {

// Reads the parameters row into `param`, by its number field `pnume`. A dossier
// without one cannot be worked on: `screen` tells the user so (label "0028") and
// leaves, the messages it still had to show dropped and `e` ended with code 0. True
// when the row was read; false when the screen left, and its start stops there.
bool readDossierParameters(host::Automate& screen, host::Table& param, host::Champ& pnume, host::Evt* e);

}  // namespace model
