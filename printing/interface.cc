/*
 * Binds the interface module to base CP and table MIRVAE.
 */
#include "printing/interface.h"

namespace printing {

using host::Evt;

MIRVAEInterface::MIRVAEInterface(Evt* e) : Interface2(e) {
  nomBase("CP");
  nomTable("MIRVAE", nullptr);
  directoryAlias_ = "[ZEFDEV]\\COMPTA";
}

}  // namespace printing
