/*
 * Posts client invoices as operation kind 1, with CREER_LIGNE_TIERS writing the counterpart.
 */
#include "posting/creer_piece_fc.h"

namespace posting {

MIRVAECreer_piece_fc::MIRVAECreer_piece_fc(host::Evt* e) : PostingProcess(e, kinds::operationKind(1)) {
  registerBranches("CREER_LIGNE_TIERS");
}

}  // namespace posting
