/*
 * Totals the lines of an entry screen whose lines each carry a side, in two forms: the amounts the
 * posting will write, and the excluding-tax, VAT and including-tax sums. linesAccepted uses the
 * posting amounts to refuse a piece that is empty or unbalanced. saving copies both forms into the
 * header just before it is stored. The CALCUL_TOTAUX branch fills the displayed debit, credit and
 * balance from the list's MTDEBS and MTCRES columns.
 */
#include "entry/debit_credit_totals.h"

#include "host/currency.h"

namespace entry {

DebitCreditTotals::DebitCreditTotals(EntryScreen& screen) : Part(screen) {}

void DebitCreditTotals::provide(Handlers& handlers) {
  // The branch name must be unique across the screen and all its parts, or Handlers::add throws.
  handlers.add("CALCUL_TOTAUX", this, &DebitCreditTotals::calcul_totaux);
}

// What the posting writes: a VAT account's VAT alone, any other account's amount
// excluding tax and its VAT, each on the line's side.
DebitCreditTotals::Sums DebitCreditTotals::sums() {
  Sums sums;
  s_.forEachLine([&](Table& line) {
    Decimal ht = line.valeur("HT").decimal(), tva = line.valeur("TVA").decimal();
    // The line's account is looked up in COMPT by number. An account that is not found counts as a
    // non-VAT account. A nature containing 'T' marks a VAT account.
    bool vat = s_.COMPT.lit(3, s_.COMPT_NUMCP, '=', line.valeur("NUMCP").chaine()) == 0 &&
               s_.COMPT_NATUC.chaine().find('T') != std::string::npos;
    // For example, a line with HT 100 and TVA 20 posts 20 on a VAT account and 120 on any other
    // account.
    Decimal posted = vat ? tva : ht + tva;
    (line.valeur("SENS_DC").chaine() == "D" ? sums.debit : sums.credit) += posted;
    sums.ht += ht;
    sums.tva += tva;
    sums.ttc += line.valeur("TTC").decimal();
  });
  return sums;
}

bool DebitCreditTotals::linesAccepted(Evt* e) {
  Sums posted = sums();
  if (posted.debit.isZero() && posted.credit.isZero()) {
    s_.refuser(e, "La saisie d'une pièce dont le total est nul n'est pas autorisée !", "");
    return false;
  }
  // Balanced sums pass with no message; otherwise the amounts are shown with the decimals of the
  // operation's currency.
  if (posted.debit == posted.credit) return true;
  int decimals = host::euro().decimales(s_.MIRVAE_MONNAIE_IDENT.chaine());
  s_.refuser(e,
             "L'opération n'est pas équilibrée : débit " + posted.debit.toFixed(decimals) + ", crédit " +
                 posted.credit.toFixed(decimals) + ", écart " + (posted.debit - posted.credit).abs().toFixed(decimals) +
                 ".@La validation est impossible !",
             "");
  return false;
}

// The header holds the sums of its lines and the piece's debit and credit.
void DebitCreditTotals::saving() {
  Sums posted = sums();
  s_.MIRVAE_HT = posted.ht;
  s_.MIRVAE_TVA = posted.tva;
  s_.MIRVAE_TTC = posted.ttc;
  s_.table(false)->affecter("DEBPIS", Valeur::montant(posted.debit));
  s_.table(false)->affecter("CREPIS", Valeur::montant(posted.credit));
}

void DebitCreditTotals::calcul_totaux(Evt*) {
  // The sums come back in the order of the column names, so index 0 is the debit and index 1 the
  // credit.
  const std::vector<Decimal> sums = s_.lineSums({"MTDEBS", "MTCRES"});
  const Decimal &debit = sums[0], &credit = sums[1];
  V_TOT_DEB = debit;
  V_TOT_CRE = credit;
  // The balance is debit minus credit: 150 debit and 100 credit show 50, and the reverse shows
  // -50.
  V_SOLDE = debit - credit;
  s_.ecran()->affiche("GRP_TOT", "");
}

}  // namespace entry
