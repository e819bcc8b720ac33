// A part of the entry screens (entry/gestion.h): the debit and credit totals of
// miscellaneous operations, whose lines each carry their side.
#pragma once

#include "entry/gestion.h"

namespace entry {

// The totals of lines that carry a side: debit, credit and their difference. They
// are the movements the posting will write, so a piece that would not balance is
// refused before it is saved, with the amounts that differ.
class DebitCreditTotals : public Part {
 public:
  explicit DebitCreditTotals(EntryScreen& screen);

  void provide(Handlers& handlers) override;
  bool linesAccepted(Evt* e) override;
  void saving() override;

  void calcul_totaux(Evt* e);

  Monnaie V_TOT_DEB{"V_TOT_DEB", "", "", 0, &s_};
  Monnaie V_TOT_CRE{"V_TOT_CRE", "", "", 0, &s_};
  Monnaie V_SOLDE{"V_SOLDE", "", "", 0, &s_};

 private:
  // The debit and credit the posting will write for the lines, and their sums.
  struct Sums {
    Decimal debit, credit, ht, tva, ttc;
  };
  Sums sums();
};

}  // namespace entry
