/*
 * Posts miscellaneous operations as kind 6, with no counterpart procedure, posting each line on
 * its own side.
 */
#include "posting/creer_piece_od.h"

namespace posting {

MIRVAECreer_piece_od::MIRVAECreer_piece_od(host::Evt* e) : PostingProcess(e, kinds::operationKind(6)) {
  registerBranches(nullptr);
}

Side MIRVAECreer_piece_od::lineSide() {
  return MIRVAL_SENS_DC == "D" ? Side::Debit : Side::Credit;
}

host::Valeur MIRVAECreer_piece_od::vatAccount() {
  if (CDTVA_TYTVA != "V") return CDTVA_DETVA.valeur();
  return salesVatAccount(VatBasis::Debits);
}

bool MIRVAECreer_piece_od::sendLine() {
  // A line whose three amounts are all zero writes nothing and counts as sent.
  if (MIRVAL_HT.decimal().isZero() && MIRVAL_TVA.decimal().isZero() && MIRVAL_TTC.decimal().isZero()) return true;
  lireCompte(MIRVAL_NUMCP);
  // An account whose NATUC contains 'T' is handled as a VAT account; V_NUMCP is set so that
  // sendVatMovement books on it.
  if (COMPT_NATUC.chaine().find('T') != std::string::npos) {
    V_NUMCP = MIRVAL_NUMCP;
    return sendVatMovement();
  }
  if (!sendExcludingTaxMovement()) return false;
  return MIRVAL_TVA.decimal().isZero() || sendVatOfCode();
}

}  // namespace posting
