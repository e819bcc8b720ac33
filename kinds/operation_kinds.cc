/*
 * Holds the fixed data for the six kinds of operation, one row each, and two lookups over it. Rows
 * 1 to 3 are the invoice and expense-note kinds: they filter VAT codes, propose a due date, and
 * offer printing on validation. Rows 4 and 5 are the treasury kinds and take their journal and
 * currency from the treasury journal. Row 6 has no header account, so its texts about that account
 * are empty. operationKind finds a row by its number, and shownBalance turns a signed balance into
 * the unsigned amount and side that the treasury screens show.
 */
#include "kinds/operation_kinds.h"

#include <string>

#include "host/error.h"

namespace kinds {

namespace {

// Validation choices for kinds 1 to 3, which can print the new operation; each entry's leading
// digit is the answer the dialog returns.
constexpr std::array<const char*, 4> kChoicesWithPrint = {
    "1~Enregistrer", "2Enregistrer et ~Créer une nouvelle pièce", "3Enregistrer et ~Imprimer", "0~Abandonner"};
// Validation choices for kinds 4 to 6, which offer no print: three entries, with nullptr filling
// the fourth slot of the fixed-size array so that readers stop there.
constexpr std::array<const char*, 4> kChoicesWithoutPrint = {
    "1~Enregistrer", "2Enregistrer et ~Créer une nouvelle pièce", "0~Abandonner", nullptr};

// Shared by kinds 2 and 3, which both draw their journal from the purchase nature "A".
constexpr const char* kNoPurchaseJournal = "Aucun journal de nature Achat n'a été défini!@Opération impossible.";
// Shared by kinds 4 and 5, which both need a journal of treasury nature "T".
constexpr const char* kNoTreasuryJournal =
    "Aucun journal de nature Trésorerie n'a été défini!@Opération impossible.";

// Where a kind decides per operation (the expense note by its type of counterparty,
// bank and cash by their direction), the row holds the value of a new operation and
// the kind's own handlers choose the others.
const OperationKind kKinds[] = {
    {.number = 1,
     .type = "FC",
     .journalNature = "V",
     .noJournal = "Aucun journal de nature Vente n'a été défini!@Opération impossible.",
     .headerNature = "C",
     .lineNature = "P",
     .vatCodeFilter = '=',
     .vatCodeType = "V",
     .vatCodeRefused = "n'est pas un code de vente !",
     .vatChoiceType = "V",
     .defaultLabel = "Facture client n° [PIECE]",
     .amountTyped = "1",
     .journal = CreationJournal::FirstOfNature,
     .currency = CreationCurrency::Dossier,
     .dueDate = CreationDueDate::OperationDate,
     .choices = kChoicesWithPrint,
     .headerRequired = "La saisie d'un client est obligatoire !",
     .headerMissing = "Le compte Client est inexistant !",
     .headerUnknownOpen = "Compte Client <",
     .rowUnknownTitle = "Client <",
     .lineAccountRequired = "La saisie d'un compte produit est obligatoire !"},
    {.number = 2,
     .type = "FF",
     .journalNature = "A",
     .noJournal = kNoPurchaseJournal,
     .headerNature = "F",
     .lineNature = "H",
     .vatCodeFilter = '#',
     .vatCodeType = "V",
     .vatCodeRefused = "n'est pas un code d'achat !",
     .vatChoiceType = "A",
     .defaultLabel = "Facture fournisseur n° [PIECE]",
     .amountTyped = "1",
     .journal = CreationJournal::FirstOfNature,
     .currency = CreationCurrency::Dossier,
     .dueDate = CreationDueDate::Today,
     .choices = kChoicesWithPrint,
     .headerRequired = "La saisie d'un fournisseur est obligatoire !",
     .headerMissing = "Le compte Fournisseur est inexistant !",
     .headerUnknownOpen = "Compte Fournisseur <",
     .rowUnknownTitle = "Fournisseur <",
     .lineAccountRequired = "La saisie d'un compte charge est obligatoire !"},
    {.number = 3,
     .type = "NDF",
     .journalNature = "A",
     .noJournal = kNoPurchaseJournal,
     .headerNature = "A",
     .lineNature = "H",
     .vatCodeFilter = '=',
     .vatCodeType = "A",
     .vatCodeRefused = "n'est pas un code d'achat !",
     .vatChoiceType = "A",
     .defaultLabel = "Note de frais personnel n° [PIECE]",
     .amountTyped = "1",
     .journal = CreationJournal::FirstOfNature,
     .currency = CreationCurrency::Dossier,
     .dueDate = CreationDueDate::Today,
     .choices = kChoicesWithPrint,
     .headerRequired = "La saisie d'un tiers est obligatoire !",
     .headerMissing = "Le compte Tiers est inexistant !",
     .headerUnknownOpen = "Compte Tiers <",
     .rowUnknownTitle = "Tiers <",
     .lineAccountRequired = "La saisie d'un compte charge est obligatoire !",
     .lineAccountPattern = "625*"},
    {.number = 4,
     .type = "BQ",
     .journalNature = "T",
     .noJournal = kNoTreasuryJournal,
     .headerNature = "B",
     .lineNature = "",
     .vatCodeFilter = 0,
     .vatCodeType = "",
     .vatChoiceType = "V",
     .defaultLabel = "Opération bancaire",
     .amountTyped = "2",
     .journal = CreationJournal::OfFirstTreasury,
     .currency = CreationCurrency::Journal,
     .dueDate = CreationDueDate::None,
     .choices = kChoicesWithoutPrint,
     .headerRequired = "La saisie d'une banque est obligatoire !",
     .headerMissing = "Le compte Banque est inexistant !",
     .headerUnknownOpen = "Compte Banque <",
     .rowUnknownTitle = "Banque <",
     .lineAccountRequired = "",
     .accountWithoutJournal = "Le compte Banque n'est affecté à aucun journal de trésorerie !"},
    {.number = 5,
     .type = "CA",
     .journalNature = "T",
     .noJournal = kNoTreasuryJournal,
     .headerNature = "I",
     .lineNature = "",
     .vatCodeFilter = 0,
     .vatCodeType = "",
     .vatChoiceType = "V",
     .defaultLabel = "Opération de caisse",
     .amountTyped = "2",
     .journal = CreationJournal::OfFirstTreasury,
     .currency = CreationCurrency::Journal,
     .dueDate = CreationDueDate::None,
     .choices = kChoicesWithoutPrint,
     .headerRequired = "La saisie d'une caisse est obligatoire !",
     .headerMissing = "Le compte Caisse est inexistant !",
     .headerUnknownOpen = "Compte Caisse <",
     .rowUnknownTitle = "Caisse <",
     .lineAccountRequired = "",
     .accountWithoutJournal = "Le compte Caisse n'est affecté à aucun journal de trésorerie !"},
    {.number = 6,
     .type = "OD",
     .journalNature = "O",
     .noJournal = "Aucun journal de nature OD n'a été défini!@Opération impossible.",
     .headerNature = "",
     .lineNature = "",
     .vatCodeFilter = 0,
     .vatCodeType = "",
     .vatChoiceType = "V",
     .defaultLabel = "Opération diverse",
     .amountTyped = "2",
     .journal = CreationJournal::FirstOfNature,
     .currency = CreationCurrency::Journal,
     .dueDate = CreationDueDate::None,
     .choices = kChoicesWithoutPrint,
     .headerRequired = "",
     .headerMissing = "",
     .headerUnknownOpen = "",
     .rowUnknownTitle = "",
     .lineAccountRequired = ""},
};

}  // namespace

// A linear scan of the six rows. The returned reference points into static storage, so a caller
// may keep it for the whole run.
const OperationKind& operationKind(int number) {
  // Matches on the row's number field, not its position in the array. The numbers are distinct, so
  // the first match is the only one.
  for (const OperationKind& kind : kKinds)
    if (kind.number == number) return kind;
  // Any number outside 1 to 6, such as 0 or 7, ends here, and the message quotes the number that
  // was asked for.
  throw host::HostError("type d'opération « " + std::to_string(number) + " » inconnu (1 à 6 attendu)");
}

// The sign of debit minus credit picks the side, and the amount is always returned without its
// sign.
ShownBalance shownBalance(const host::Decimal& debitMinusCredit) {
  // A credit balance is negated for display. For example, -150.00 gives {150.00, "C"}.
  if (debitMinusCredit < host::Decimal()) return {-debitMinusCredit, "C"};
  // A positive value keeps its sign and takes side "D", so 150.00 gives {150.00, "D"}. A zero
  // balance gives an empty side, so no side letter is shown for it.
  return {debitMinusCredit, debitMinusCredit.isZero() ? "" : "D"};
}

}  // namespace kinds
