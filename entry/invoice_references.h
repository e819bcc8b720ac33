// A part of the entry screens (entry/gestion.h) that names another invoice beside the
// piece number, which stays the journal's: the number a supplier gave its invoice, on
// supplier invoices, and the invoice a client credit note corrects, on client invoices.
#pragma once

#include <optional>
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
// number: the credit note's legal print and XML name it. A client operation is a credit
// note when its total is below zero, as its legal print and XML say: only then may it
// name an invoice, and a label still the default one reads « Avoir client n° … » (else
// « Facture client n° … »); a label the user typed is kept. An invoice a saved credit
// note corrects is not removed and keeps its client, its number, a date not after the
// credit note's and a total not below zero: by these the credit note finds it.
extern const InvoiceReferenceKind kCorrectedInvoice;

// Checked when typed and again at validation (the tiers may have changed meanwhile);
// the dossier's unique index on a supplier's numbers only stops two users saving the
// same invoice at once. A label still the default one follows the sign of the total
// whenever the lines are totalled, when a copy is shown and at saving.
class InvoiceReference : public Part {
 public:
  InvoiceReference(EntryScreen& screen, const InvoiceReferenceKind& kind)
      : Part(screen), kind_(kind), MIRVAE_REFERENCE(&s_, kind.field, s_.table(false)) {}

  void provide(Handlers& handlers) override;
  bool documentAccepted(Evt* e) override;
  void creationShown() override;
  void linesTotalled(const Decimal& ttc) override;
  void saving() override;
  bool removalAccepted() override;
  void typed(Evt* e);

 private:
  // False, with `e` refused and the focus on the reference, when it breaks its rule.
  bool accepted(Evt* e);
  // The checks of an invoice that saved credit notes may correct: false once `e` is refused.
  bool acceptedAsCorrected(Evt* e);
  // Whether the dossier holds the operation as an invoice (its total not below zero)
  // naming the reference on screen, for the client on screen.
  bool savedAsInvoiceNamingIt();
  // Whether the lines on screen total below zero.
  bool creditNote();
  // A label still a default one (placeholder or drawn number, of either wording)
  // becomes the one of an invoice or of a credit note.
  void relabel(bool creditNote);
  // The number of a saved credit note that corrects the operation as the dossier holds
  // it, by the rule a credit note's reference is resolved with (its client's invoice of
  // that number, on or before the credit note, the latest), dated before `before` when
  // given; "" when none does, or the operation is not saved.
  std::string correctingCreditNote(const std::optional<host::Valeur>& before = std::nullopt);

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
  Champ OTHER_CORRECTED{"CORRECTED_INVOICE", &OTHER};
};

}  // namespace entry
