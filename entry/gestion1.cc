/*
 * Builds the client invoice screen on operation kind 1 and registers its invoice branches.
 */
#include "entry/gestion1.h"

namespace entry {

MIRVAEGestion1::MIRVAEGestion1(host::Evt* e) : EntryScreen(e, kinds::operationKind(1)) {
  registerBranches(branchesWithout(kInvoiceBranches, {}, {"CORRECTED_INVOICE"}));
}

}  // namespace entry
