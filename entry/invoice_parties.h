// A part of the entry screens (entry/gestion.h), on client invoices: what the invoice
// says of its two parties, kept with it at each save (host/invoice_parties.h), so that
// a copy printed or sent later says what the original said.
#pragma once

#include "entry/gestion.h"
#include "host/invoice_parties.h"
#include "host/session.h"

namespace entry {

// Each save issues the invoice again, with the client's card and the company's options
// as they are then; its removal takes what it kept along.
class InvoiceParties : public Part {
 public:
  explicit InvoiceParties(EntryScreen& screen) : Part(screen) {}

  void provide(Handlers&) override {}
  void saved() override { host::keepInvoiceParties(s_.session().base(), s_.MIRVAE_IDENT.chaine()); }
  void removing() override { host::forgetInvoiceParties(s_.session().base(), s_.MIRVAE_IDENT.chaine()); }
};

}  // namespace entry
