// A part of the entry screens (entry/gestion.h): the number a supplier gave its
// invoice, on supplier invoices. It is kept beside the piece number, which stays the
// journal's, and names the invoice in the supplier's own words (a reminder, a
// dispute, the books handed to the tax office).
#pragma once

#include "entry/gestion.h"

namespace entry {

// The supplier's number (MIRVAE.SUPPLIER_INVOICE), typed or imported. One supplier's
// number is entered once: the screen refuses it when typed and again at validation
// (the supplier may have changed meanwhile); the dossier's unique index only stops
// two users saving the same invoice at once.
class SupplierInvoiceNumber : public Part {
 public:
  explicit SupplierInvoiceNumber(EntryScreen& screen) : Part(screen) {}

  void provide(Handlers& handlers) override;
  bool documentAccepted(Evt* e) override;
  void supplier_invoice(Evt* e);

  Champ MIRVAE_SUPPLIER_INVOICE{&s_, "SUPPLIER_INVOICE", s_.table(false)};
  Table SAME_INVOICE{&s_, "", "MIRVAE", "SAME_INVOICE"};
  Champ SAME_INVOICE_TYPE{"TYPE", &SAME_INVOICE};
  Champ SAME_INVOICE_NUMCP{"NUMCP", &SAME_INVOICE};
  Champ SAME_INVOICE_SUPPLIER_INVOICE{"SUPPLIER_INVOICE", &SAME_INVOICE};
  Champ SAME_INVOICE_IDENT{"IDENT", &SAME_INVOICE};
  Champ SAME_INVOICE_NPIEC{"NPIEC", &SAME_INVOICE};
  Champ SAME_INVOICE_DTOPE{"DTOPE", &SAME_INVOICE};

 private:
  // False, with `e` refused and the focus on the number, when another operation of
  // the same supplier already has it.
  bool unique(Evt* e);
};

}  // namespace entry
