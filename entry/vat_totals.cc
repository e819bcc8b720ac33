/*
 * Sums the lines' HT, TVA and TTC and shows them, then gives the TTC to every part's
 * linesTotalled. At saving, the totals are copied into the header. A piece is refused when its HT
 * total is zero.
 */
#include "entry/vat_totals.h"

namespace entry {

VatTotals::VatTotals(EntryScreen& screen) : Part(screen) {}

void VatTotals::provide(Handlers& handlers) { handlers.add("CALCUL_TOTAUX", this, &VatTotals::calcul_totaux); }

bool VatTotals::linesAccepted(Evt* e) {
  if (!(V_TOT_HT == 0)) return true;
  s_.refuser(e, "La saisie d'une pièce dont le total est nul n'est pas autorisée !", "");
  return false;
}

void VatTotals::saving() {
  s_.MIRVAE_HT = V_TOT_HT;
  s_.MIRVAE_TVA = V_TOT_TVA;
  s_.MIRVAE_TTC = V_TOT_TTC;
}

void VatTotals::calcul_totaux(Evt*) {
  const std::vector<Decimal> sums = s_.lineSums({"HT", "TVA", "TTC"});
  // lineSums returns the sums in the order the names were asked, so index 2 is TTC.
  const Decimal& ttc = sums[2];
  V_TOT_HT = sums[0];
  V_TOT_TVA = sums[1];
  V_TOT_TTC = ttc;
  s_.ecran()->affiche("GRP_TOT", "");
  for (Part* part : s_.parts_) part->linesTotalled(ttc);
}

}  // namespace entry
