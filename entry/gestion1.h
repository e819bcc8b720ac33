// "MIRVAE-GESTION1": the entry screen of client invoices; a credit note names the
// invoice it corrects; each save keeps what the invoice says of its parties.
#pragma once

#include "entry/gestion_models.h"
#include "entry/header_account.h"
#include "entry/invoice_parties.h"
#include "entry/invoice_references.h"
#include "entry/line_account.h"
#include "entry/print_after_saving.h"
#include "entry/vat_totals.h"

namespace entry {

class MIRVAEGestion1 : public EntryScreen {
 public:
  // `e` may carry the IDENT of the operation to open and the mode string.
  explicit MIRVAEGestion1(host::Evt* e);

  // Revenue stands on the credit.
  bool lineOnDebit() override { return false; }

 private:
  EntryModels models_{*this};
  HeaderAccount header_{*this};
  AccountOfNature lineAccount_{*this};
  VatTotals totals_{*this};
  InvoiceParties parties_{*this};
  PrintAfterSaving print_{*this};
  InvoiceReference corrected_{*this, kCorrectedInvoice};
};

}  // namespace entry
