#include "entry/invoice_references.h"

namespace entry {

void SupplierInvoiceNumber::provide(Handlers& handlers) {
  handlers.add("SUPPLIER_INVOICE", this, &SupplierInvoiceNumber::supplier_invoice);
}

void SupplierInvoiceNumber::supplier_invoice(Evt* e) { unique(e); }

bool SupplierInvoiceNumber::documentAccepted(Evt* e) { return unique(e); }

bool SupplierInvoiceNumber::unique(Evt* e) {
  if (MIRVAE_SUPPLIER_INVOICE.estVide() || s_.MIRVAE_NUMCP.estVide()) return true;
  SAME_INVOICE.initRequete();
  SAME_INVOICE.ajouteFiltre(SAME_INVOICE_TYPE, '=', s_.kind().type);
  SAME_INVOICE.ajouteFiltre(SAME_INVOICE_NUMCP, '=', s_.MIRVAE_NUMCP);
  SAME_INVOICE.ajouteFiltre(SAME_INVOICE_SUPPLIER_INVOICE, '=', MIRVAE_SUPPLIER_INVOICE);
  SAME_INVOICE.ajouteFiltre(SAME_INVOICE_IDENT, '#', s_.MIRVAE_IDENT);
  SAME_INVOICE.activeRequete();
  if (SAME_INVOICE.suivant(3) != 0) return true;
  s_.refuser(e,
             "La facture n° " + MIRVAE_SUPPLIER_INVOICE.chaine() + " de ce fournisseur est déjà saisie (pièce " +
                 SAME_INVOICE_NPIEC.chaine() + " du " + SAME_INVOICE_DTOPE.chaine() + ") !",
             "SUPPLIER_INVOICE");
  return false;
}

void CorrectedInvoice::provide(Handlers& handlers) {
  handlers.add("CORRECTED_INVOICE", this, &CorrectedInvoice::corrected_invoice);
}

void CorrectedInvoice::corrected_invoice(Evt* e) { known(e); }

bool CorrectedInvoice::documentAccepted(Evt* e) { return known(e); }

bool CorrectedInvoice::known(Evt* e) {
  if (MIRVAE_CORRECTED_INVOICE.estVide()) return true;
  CORRECTED.initRequete();
  CORRECTED.ajouteFiltre(CORRECTED_TYPE, '=', s_.kind().type);
  CORRECTED.ajouteFiltre(CORRECTED_NUMCP, '=', s_.MIRVAE_NUMCP);
  CORRECTED.ajouteFiltre(CORRECTED_NPIEC, '=', MIRVAE_CORRECTED_INVOICE);
  CORRECTED.ajouteFiltre(CORRECTED_IDENT, '#', s_.MIRVAE_IDENT);
  CORRECTED.activeRequete();
  if (CORRECTED.suivant(3) == 0) return true;
  s_.refuser(e, "La pièce n° " + MIRVAE_CORRECTED_INVOICE.chaine() + " n'est pas une facture de ce client !",
             "CORRECTED_INVOICE");
  return false;
}

}  // namespace entry
