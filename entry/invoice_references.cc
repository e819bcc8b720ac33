#include "entry/invoice_references.h"

namespace entry {

const InvoiceReferenceKind kSupplierInvoiceNumber{"SUPPLIER_INVOICE", "SUPPLIER_INVOICE", false};
const InvoiceReferenceKind kCorrectedInvoice{"CORRECTED_INVOICE", "NPIEC", true};

void InvoiceReference::provide(Handlers& handlers) { handlers.add(kind_.field, this, &InvoiceReference::typed); }

void InvoiceReference::typed(Evt* e) { accepted(e); }

bool InvoiceReference::documentAccepted(Evt* e) { return accepted(e); }

bool InvoiceReference::accepted(Evt* e) {
  if (MIRVAE_REFERENCE.estVide() || s_.MIRVAE_NUMCP.estVide()) return true;
  OTHER.initRequete();
  OTHER.ajouteFiltre(OTHER_TYPE, '=', s_.kind().type);
  OTHER.ajouteFiltre(OTHER_NUMCP, '=', s_.MIRVAE_NUMCP);
  OTHER.ajouteFiltre(OTHER_REFERENCE, '=', MIRVAE_REFERENCE);
  OTHER.ajouteFiltre(OTHER_IDENT, '#', s_.MIRVAE_IDENT);
  OTHER.activeRequete();
  const bool found = OTHER.suivant(3) == 0;
  if (found == kind_.mustExist) return true;
  s_.refuser(e,
             kind_.mustExist ? "La pièce n° " + MIRVAE_REFERENCE.chaine() + " n'est pas une facture de ce client !"
                             : "La facture n° " + MIRVAE_REFERENCE.chaine() + " de ce fournisseur est déjà saisie (pièce " +
                                   OTHER_NPIEC.chaine() + " du " + OTHER_DTOPE.chaine() + ") !",
             kind_.field);
  return false;
}

}  // namespace entry
