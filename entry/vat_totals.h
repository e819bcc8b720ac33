// A part of the entry screens (entry/gestion.h): the totals of lines that carry VAT,
// on every kind but miscellaneous operations (entry/debit_credit_totals.h).
#pragma once

#include "entry/gestion.h"

namespace entry {

// The totals of lines that carry VAT: excluding tax, VAT and including tax, shown in
// "GRP_TOT" and saved into the header.
class VatTotals : public Part {
 public:
  explicit VatTotals(EntryScreen& screen);

  void provide(Handlers& handlers) override;
  bool linesAccepted(Evt* e) override;
  void saving() override;

  void calcul_totaux(Evt* e);

  Monnaie V_TOT_HT{"V_TOT_HT", "", "", 0, &s_};
  Monnaie V_TOT_TVA{"V_TOT_TVA", "", "", 0, &s_};
  Monnaie V_TOT_TTC{"V_TOT_TTC", "", "", 0, &s_};
};

}  // namespace entry
