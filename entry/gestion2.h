// "MIRVAE-GESTION2": the entry screen of supplier invoices. It has the parts and the
// branches of a client invoice, and the supplier's own invoice number; its lines stand
// on the debit, and a line account may be a charge or a fixed asset.
#pragma once

#include "entry/gestion_models.h"
#include "entry/header_account.h"
#include "entry/line_account.h"
#include "entry/print_after_saving.h"
#include "entry/invoice_references.h"
#include "entry/vat_totals.h"

namespace entry {

class MIRVAEGestion2 : public EntryScreen {
 public:
  explicit MIRVAEGestion2(host::Evt* e);

  // Charges stand on the debit.
  bool lineOnDebit() override { return true; }
  // The account passes when it has any one of the nature letters; a charge account
  // ("H") may also be a fixed asset ("M").
  void controler_compt(host::Evt* e) override;

 private:
  EntryModels models_{*this};
  HeaderAccount header_{*this};
  AccountOfNature lineAccount_{*this};
  VatTotals totals_{*this};
  PrintAfterSaving print_{*this};
  InvoiceReference supplierNumber_{*this, kSupplierInvoiceNumber};
};

}  // namespace entry
