#include "entry/invoice_references.h"

#include <optional>

#include "host/text.h"

namespace entry {

const InvoiceReferenceKind kSupplierInvoiceNumber{"SUPPLIER_INVOICE", "SUPPLIER_INVOICE", false, nullptr};
const InvoiceReferenceKind kCorrectedInvoice{"CORRECTED_INVOICE", "NPIEC", true, "Avoir client n° [PIECE]"};

void InvoiceReference::provide(Handlers& handlers) { handlers.add(kind_.field, this, &InvoiceReference::typed); }

void InvoiceReference::typed(Evt* e) {
  // Blanks around a number are none of it: « F-1 » typed with them is the invoice F-1,
  // found as such when it is entered again, by hand or from its electronic invoice.
  if (const std::string bare = host::text::trim(MIRVAE_REFERENCE.chaine()); bare != MIRVAE_REFERENCE.chaine()) {
    MIRVAE_REFERENCE = bare;
    s_.ecran()->affiche(kind_.field, "");
  }
  accepted(e);
}

void InvoiceReference::creationShown() { relabel(creditNote()); }

void InvoiceReference::linesTotalled(const Decimal& ttc) {
  if (!s_.enVisualisation()) relabel(ttc.sign() < 0);
}

void InvoiceReference::saving() { relabel(creditNote()); }

bool InvoiceReference::documentAccepted(Evt* e) {
  if (kind_.label == nullptr) return accepted(e);
  // The legal print and the XML of an operation whose total is not below zero are an
  // invoice's: they have no place for an invoice it would correct. An invoice saved
  // with one before this rule keeps it, unread by either, while its reference and its
  // client stay: the user must not destroy it to change anything else.
  if (!MIRVAE_REFERENCE.estVide() && !creditNote()) {
    if (!savedAsInvoiceNamingIt()) {
      s_.refuser(e,
                 "Seul un avoir (total négatif) corrige une facture : videz « Avoir sur la facture n° » ou saisissez "
                 "l'avoir en montants négatifs.",
                 kind_.field);
      return false;
    }
  } else if (!accepted(e)) {
    return false;
  }
  return acceptedAsCorrected(e);
}

bool InvoiceReference::savedAsInvoiceNamingIt() {
  return OTHER.lit(3, OTHER_IDENT, '=', s_.MIRVAE_IDENT) == 0 && OTHER_TTC.decimal().sign() >= 0 &&
         OTHER_CORRECTED == MIRVAE_REFERENCE && OTHER_NUMCP == s_.MIRVAE_NUMCP;
}

bool InvoiceReference::acceptedAsCorrected(Evt* e) {
  if (s_.enCreation()) return true;
  // The credit note finds the invoice it corrects by its client and number, among the
  // invoices (a total not below zero) dated on or before itself: a change of any of
  // these would leave it naming an invoice that is not this one, or none.
  const auto refused = [&](const std::string& number, const std::string& rule, const char* control) {
    if (number.empty()) return false;
    s_.refuser(e, "Cette facture est corrigée par l'avoir n° " + number + " : " + rule + " !", control);
    return true;
  };
  if (OTHER.lit(3, OTHER_IDENT, '=', s_.MIRVAE_IDENT) != 0) return true;
  const bool otherClient = !(OTHER_NUMCP == s_.MIRVAE_NUMCP), otherNumber = !(OTHER_NPIEC == s_.MIRVAE_NPIEC),
             later = s_.MIRVAE_DTOPE > OTHER_DTOPE;
  if (otherClient && refused(correctingCreditNote(), "son client ne peut pas changer", "VLIBCP1")) return false;
  if (otherNumber && refused(correctingCreditNote(), "son numéro ne peut pas changer", "NPIEC")) return false;
  if (later && refused(correctingCreditNote(s_.MIRVAE_DTOPE.valeur()),
                       "sa date ne peut pas passer après celle de l'avoir", "DTOPE"))
    return false;
  // No one line makes the total: the document as a whole is refused, as a total of zero is.
  return !(creditNote() && refused(correctingCreditNote(), "son total ne peut pas devenir négatif", ""));
}

bool InvoiceReference::removalAccepted() {
  if (kind_.label == nullptr) return true;
  const std::string creditNote = correctingCreditNote();
  if (creditNote.empty()) return true;
  s_.messageOk("Cette facture est corrigée par l'avoir n° " + creditNote + " : la suppression est impossible !");
  return false;
}

bool InvoiceReference::creditNote() {
  Decimal ttc;
  s_.forEachLine([&](Table& line) { ttc += line.valeur("TTC").decimal(); });
  return ttc.sign() < 0;
}

std::string InvoiceReference::correctingCreditNote(const std::optional<host::Valeur>& before) {
  if (OTHER.lit(3, OTHER_IDENT, '=', s_.MIRVAE_IDENT) != 0) return "";
  if (OTHER_TTC.decimal().sign() < 0 || OTHER_NPIEC.estVide()) return "";
  const host::Valeur ident = OTHER_IDENT.valeur(), numcp = OTHER_NUMCP.valeur(), number = OTHER_NPIEC.valeur(),
                     day = OTHER_DTOPE.valeur();
  // Numbers start again each exercise: a later invoice of the client with the same
  // number is the one the credit notes dated from its day on correct.
  std::optional<host::Valeur> next;
  OTHER.initRequete();
  OTHER.ajouteFiltre(OTHER_TYPE, '=', s_.kind().type);
  OTHER.ajouteFiltre(OTHER_NUMCP, '=', numcp);
  OTHER.ajouteFiltre(OTHER_NPIEC, '=', number);
  OTHER.ajouteFiltre(OTHER_IDENT, '#', ident);
  OTHER.ajouteFiltre(OTHER_DTOPE, '+', day);
  OTHER.activeRequete();
  for (int rc = OTHER.suivant(3); rc == 0; rc = OTHER.suivant(1)) {
    const host::Valeur other = OTHER_DTOPE.valeur();
    if (OTHER_TTC.decimal().sign() < 0 || host::comparer(other, day) <= 0) continue;
    if (!next || host::comparer(other, *next) < 0) next = other;
  }
  OTHER.initRequete();
  OTHER.ajouteFiltre(OTHER_TYPE, '=', s_.kind().type);
  OTHER.ajouteFiltre(OTHER_NUMCP, '=', numcp);
  OTHER.ajouteFiltre(OTHER_CORRECTED, '=', number);
  OTHER.ajouteFiltre(OTHER_DTOPE, '+', day);
  OTHER.activeRequete();
  for (int rc = OTHER.suivant(3); rc == 0; rc = OTHER.suivant(1)) {
    const host::Valeur dated = OTHER_DTOPE.valeur();
    if (OTHER_TTC.decimal().sign() < 0 && (!next || host::comparer(dated, *next) < 0) &&
        (!before || host::comparer(dated, *before) < 0))
      return OTHER_NPIEC.chaine();
  }
  return "";
}

bool InvoiceReference::accepted(Evt* e) {
  if (MIRVAE_REFERENCE.estVide() || s_.MIRVAE_NUMCP.estVide()) return true;
  OTHER.initRequete();
  OTHER.ajouteFiltre(OTHER_TYPE, '=', s_.kind().type);
  OTHER.ajouteFiltre(OTHER_NUMCP, '=', s_.MIRVAE_NUMCP);
  OTHER.ajouteFiltre(OTHER_REFERENCE, '=', MIRVAE_REFERENCE);
  OTHER.ajouteFiltre(OTHER_IDENT, '#', s_.MIRVAE_IDENT);
  OTHER.activeRequete();
  // A credit note corrects an invoice already issued: one of the client's credit notes
  // (its total below zero) bears the number but is no invoice to correct.
  bool found = false, creditNote = false, later = false;
  for (int rc = OTHER.suivant(3); rc == 0; rc = OTHER.suivant(1)) {
    if (!kind_.mustExist) found = true;
    else if (OTHER_TTC.decimal().sign() < 0) creditNote = true;
    else if (!s_.MIRVAE_DTOPE.estVide() && OTHER_DTOPE > s_.MIRVAE_DTOPE) later = true;
    else found = true;
    if (found) break;
  }
  if (found == kind_.mustExist) return true;
  const std::string number = MIRVAE_REFERENCE.chaine();
  s_.refuser(e,
             !kind_.mustExist ? "La facture n° " + number + " de ce fournisseur est déjà saisie (pièce " +
                                    OTHER_NPIEC.chaine() + " du " + OTHER_DTOPE.chaine() + ") !"
             : later          ? "La facture n° " + number + " de ce client est datée après l'avoir !"
             : creditNote     ? "La pièce n° " + number + " est elle-même un avoir, non une facture de ce client !"
                              : "La pièce n° " + number + " n'est pas une facture de ce client !",
             kind_.field);
  return false;
}

void InvoiceReference::relabel(bool creditNote) {
  if (kind_.label == nullptr) return;
  const std::string invoice = s_.defaultLabel();
  const std::string from = creditNote ? invoice : kind_.label, to = creditNote ? kind_.label : invoice;
  const std::string label = s_.MIRVAE_INPIE.chaine(), number = s_.MIRVAE_NPIEC.chaine();
  // The number, once drawn or typed, has taken the placeholder's place.
  auto numbered = [&](std::string text) {
    if (!number.empty()) host::text::replaceAll(text, host::text::kPiecePlaceholder, number);
    return text;
  };
  if (label == from) s_.MIRVAE_INPIE = to;
  else if (label == numbered(from)) s_.MIRVAE_INPIE = numbered(to);
  else return;
  s_.ecran()->affiche("INPIE", "");
}

}  // namespace entry
