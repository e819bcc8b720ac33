// Parts of the entry screens (entry/gestion.h) that name another invoice: the number
// a supplier gave its invoice, on supplier invoices, and the invoice a client credit
// note corrects. Both are kept beside the piece number, which stays the journal's.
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

// The client invoice a credit note corrects (MIRVAE.CORRECTED_INVOICE), by its piece
// number: the legal invoice of the credit note names it. It must be an invoice of the
// same client, other than the operation itself; checked when typed and again at
// validation (the client may have changed meanwhile).
class CorrectedInvoice : public Part {
 public:
  explicit CorrectedInvoice(EntryScreen& screen) : Part(screen) {}

  void provide(Handlers& handlers) override;
  bool documentAccepted(Evt* e) override;
  void corrected_invoice(Evt* e);

  Champ MIRVAE_CORRECTED_INVOICE{&s_, "CORRECTED_INVOICE", s_.table(false)};
  Table CORRECTED{&s_, "", "MIRVAE", "CORRECTED"};
  Champ CORRECTED_TYPE{"TYPE", &CORRECTED};
  Champ CORRECTED_NUMCP{"NUMCP", &CORRECTED};
  Champ CORRECTED_NPIEC{"NPIEC", &CORRECTED};
  Champ CORRECTED_IDENT{"IDENT", &CORRECTED};

 private:
  // False, with `e` refused and the focus on the number, when no other invoice of
  // the client has that piece number.
  bool known(Evt* e);
};

}  // namespace entry
