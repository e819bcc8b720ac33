/*
 * Posts supplier invoices (kind 2) and expense notes (kind 3) through one constructor that
 * registers CREER_LIGNE_TIERS for the counterpart row.
 */
#include "posting/creer_piece_ff.h"

namespace posting {

MIRVAECreer_piece_ff::MIRVAECreer_piece_ff(host::Evt* e) : MIRVAECreer_piece_ff(e, 2) {}

MIRVAECreer_piece_ff::MIRVAECreer_piece_ff(host::Evt* e, int kind) : PostingProcess(e, kinds::operationKind(kind)) {
  registerBranches("CREER_LIGNE_TIERS");
}

MIRVAECreer_piece_ndf::MIRVAECreer_piece_ndf(host::Evt* e) : MIRVAECreer_piece_ff(e, 3) {}

}  // namespace posting
