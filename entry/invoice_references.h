// A part of the entry screens (entry/gestion.h) that names another invoice beside the
// piece number, which stays the journal's: the number a supplier gave its invoice, on
// supplier invoices, and the invoice a client credit note corrects, on client invoices.
#pragma once

#include <string>

#include "entry/gestion.h"

namespace entry {

// What differs between the references an operation may carry.
struct InvoiceReferenceKind {
  const char* field;   // the MIRVAE column typed, and the screen's branch of the same name
  const char* column;  // the column of the kind's other operations it is looked up in
  // True: the reference must name another operation of the same tiers (a credit note's
  // invoice); false: no other operation of the same tiers may have it (a supplier's
  // number is entered once).
  bool mustExist;
  // The label an operation carrying the reference has by default, in place of its
  // kind's ("[PIECE]" standing for its number); nullptr when the reference leaves the
  // label alone.
  const char* label;
};

// The supplier's own number (MIRVAE.SUPPLIER_INVOICE), typed or imported.
extern const InvoiceReferenceKind kSupplierInvoiceNumber;
// The client invoice a credit note corrects (MIRVAE.CORRECTED_INVOICE), by its piece
// number: the credit note's legal print and XML name it. A label still the default
// one follows it, « Avoir client n° … » once typed and « Facture client n° … » again once
// emptied; a label the user typed is kept. A total below zero without the reference
// changes no label at saving: the label kept is the one the user saw.
extern const InvoiceReferenceKind kCorrectedInvoice;

// Checked when typed and again at validation (the tiers may have changed meanwhile);
// the dossier's unique index on a supplier's numbers only stops two users saving the
// same invoice at once. The label follows the reference when typed and when a copy of
// an operation is shown (it keeps the reference, and takes its kind's default label).
class InvoiceReference : public Part {
 public:
  InvoiceReference(EntryScreen& screen, const InvoiceReferenceKind& kind)
      : Part(screen), kind_(kind), MIRVAE_REFERENCE(&s_, kind.field, s_.table(false)) {}

  void provide(Handlers& handlers) override;
  bool documentAccepted(Evt* e) override;
  void creationShown() override;
  void typed(Evt* e);

 private:
  // False, with `e` refused and the focus on the reference, when it breaks its rule.
  bool accepted(Evt* e);
  // A label still its default (placeholder or drawn number) becomes the one the
  // reference, typed or emptied, calls for.
  void relabel();

  const InvoiceReferenceKind& kind_;
  Champ MIRVAE_REFERENCE;
  Table OTHER{&s_, "", "MIRVAE", "OTHER_INVOICE"};
  Champ OTHER_TYPE{"TYPE", &OTHER};
  Champ OTHER_NUMCP{"NUMCP", &OTHER};
  Champ OTHER_REFERENCE{kind_.column, &OTHER};
  Champ OTHER_IDENT{"IDENT", &OTHER};
  Champ OTHER_NPIEC{"NPIEC", &OTHER};
  Champ OTHER_DTOPE{"DTOPE", &OTHER};
  Champ OTHER_TTC{"TTC", &OTHER};
};

}  // namespace entry
