/*
 * Serves the entry screen of operation kind 6, where a line takes an account of any nature and its
 * own debit or credit side. AnyAccount binds the line's account fields to COMPT and, once an
 * account is read, shows its nature label and switches the VAT fields. The typed side is kept in
 * MIRVAL_SENS_DC, and CALCUL_DC turns it and the line amount into MIRVAL_MTDEBS or MIRVAL_MTCRES.
 * Validation checks the account, amounts, VAT code and side before the line gets an identifier.
 */
#include "entry/gestion6.h"

#include <cctype>

namespace entry {

using host::Ecran;

namespace {

// Label shown for a side letter; any other value, empty included, shows nothing.
const char* senseLabel(const Donnee& sense) {
  if (sense == "D") return "Débit";
  if (sense == "C") return "Crédit";
  return "";
}

// Said when a line has no account yet: "La saisie d'un compte général est obligatoire !".
constexpr const char* kAnyNature = "général";

}  // namespace

// ---------------------------------------------------------------------------- line account

AnyAccount::AnyAccount(EntryScreen& screen) : LineAccount(screen, "LST_VLIBCP", "COMPT_CHOISIR") {
  // Binds the line's own number and label variables and the COMPT fields that the line account
  // reads and checks.
  bind({.number = &VNUMCP,
        .label = &VLIBCP,
        .accounts = &s_.COMPT,
        .NUMCP = &s_.COMPT_NUMCP,
        .LIBCP = &s_.COMPT_LIBCP,
        .NATUC = &s_.COMPT_NATUC,
        .CCTRA = &s_.COMPT_CCTRA,
        .COTVA = &COMPT_COTVA,
        .CPOST = &COMPT_CPOST,
        .CCRIT = &COMPT_CCRIT});
}

void AnyAccount::started() {
  s_.V_SAISIE_COMPT = "NUMCP";
  VLIBNATUC = kAnyNature;
}

void AnyAccount::lineAccountRead() {
  // Only the first nature letter names the label, so a nature of "UH" shows the label of "U".
  VLIBNATUC = s_.natureLabel(s_.COMPT_NATUC.chaine().substr(0, 1));
  Ecran* ecran = s_.ecran();
  if (vatAccount()) {
    // The amount of a VAT account is its VAT.
    ecran->interdit("LST_V_HT", "LST_MIRVAL.COTVA", "CDTVA_CHOISIR", "");
    ecran->autorise("LST_MIRVAL.TVA", "");
    s_.MIRVAL_COTVA = "";
    s_.MIRVAL_TXTVA = 0;
    s_.MIRVAL_HT = 0;
    // TTC takes the VAT, so a VAT line of 20 totals 20, with HT and rate at zero.
    s_.MIRVAL_TTC = s_.MIRVAL_TVA;
    s_.V_HT = 0;
    return;
  }
  ecran->autorise("LST_V_HT", "");
  if (s_.TVA_GR_ACTIF == 0) return;
  // Only an account whose nature holds "U" may carry a VAT code and amount.
  if (s_.COMPT_NATUC.chaine().find('U') != std::string::npos)
    ecran->autorise("LST_MIRVAL.COTVA", "LST_MIRVAL.TVA", "CDTVA_CHOISIR", "");
  else
    ecran->interdit("LST_MIRVAL.COTVA", "LST_MIRVAL.TVA", "CDTVA_CHOISIR", "");
}

// ---------------------------------------------------------------------------- screen

MIRVAEGestion6::MIRVAEGestion6(Evt* e) : EntryScreen(e, kinds::operationKind(6)) {
  registerBranches(branchesWithout(
      kInvoiceBranches, {{"VLIBCP1", "NUMCP", "COMPT1_CHOISIR", "LST_VLIBCP2", "COMPT2_CHOISIR"}},
      {"COMPT_CHOISIR", "LST_VLIBCP", "LST_VLIBSENS_DC", "CALCUL_DC", "TYPLB_CHOISIR", "TESTS_VALIDATION",
       "EXTRACTION_TABLE_MIRVAJUS", "SUPPRESSION_TABLE_MIRVAJUS", "VALIDATION_TABLE_MIRVAJUS"}));
}

void MIRVAEGestion6::provide(Handlers& handlers) {
  EntryScreen::provide(handlers);
  handlers.add("LST_VLIBSENS_DC", this, &MIRVAEGestion6::lst_vlibsens_dc);
  handlers.add("CALCUL_DC", this, &MIRVAEGestion6::calcul_dc);
}

void MIRVAEGestion6::completeModelLine(host::Table& model) {
  // A debit amount wins when both columns are set; with both at zero the side is left as it was.
  if (!model.valeur("COL_MTDEB").decimal().isZero())
    MIRVAL_SENS_DC = "D";
  else if (!model.valeur("COL_MTCRE").decimal().isZero())
    MIRVAL_SENS_DC = "C";
}

void MIRVAEGestion6::selection(Evt* e) {
  EntryScreen::selection(e);
  lineAccount_.VLIBSENS_DC = senseLabel(MIRVAL_SENS_DC);
}

void MIRVAEGestion6::debut_creation_ligne(Evt* e) {
  EntryScreen::debut_creation_ligne(e);
  lineAccount_.VLIBSENS_DC = "";
  lineAccount_.VLIBNATUC = kAnyNature;
}

// The amount of a VAT account is typed as VAT: it is the whole line.
void MIRVAEGestion6::lst_mirval_tva(Evt* e) {
  if (!lineAccount_.vatAccount()) return EntryScreen::lst_mirval_tva(e);
  MIRVAL_HT = 0;
  MIRVAL_TTC = MIRVAL_TVA;
  procedure("CALCUL_DC");
  afficherLigne();
}

// The side typed as "D"/"Débit" or "C"/"Crédit".
void MIRVAEGestion6::lst_vlibsens_dc(Evt* e) {
  std::string typed = lineAccount_.VLIBSENS_DC.chaine();
  // Only the first character counts, upper-cased, so "c" and "credit" both give "C".
  char sense = typed.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0])));
  if (sense != 'D' && sense != 'C' && !typed.empty())
    return refuser(e, "Le sens doit être D (débit) ou C (crédit) !", "LST_VLIBSENS_DC");
  // An empty entry clears the side, which line validation then refuses.
  MIRVAL_SENS_DC = sense ? std::string(1, sense) : std::string();
  lineAccount_.VLIBSENS_DC = senseLabel(MIRVAL_SENS_DC);
  procedure("CALCUL_DC");
  afficherLigne();
}

void MIRVAEGestion6::calcul_dc(Evt*) {
  // With TTC 120 and side "C", MTCRES becomes 120 and MTDEBS zero; an empty side zeroes both.
  Decimal amount = lineAccount_.vatAccount() ? MIRVAL_TVA.decimal() : MIRVAL_TTC.decimal();
  bool debit = MIRVAL_SENS_DC == "D", credit = MIRVAL_SENS_DC == "C";
  MIRVAL_MTDEBS = debit ? amount : Decimal();
  MIRVAL_MTCRES = credit ? amount : Decimal();
}

void MIRVAEGestion6::validation_ligne(Evt* e) {
  // The VAT case needs the account read into COMPT first; with no number it is false.
  bool vat = !MIRVAL_NUMCP.estVide() && lireOuVider(COMPT, COMPT_NUMCP, MIRVAL_NUMCP) &&
             lineAccount_.vatAccount();
  if (MIRVAL_NUMCP.estVide())
    return refuser(e, "La saisie d'un compte " + lineAccount_.VLIBNATUC.chaine() + " est obligatoire !", "LST_VLIBCP");
  if (MIRVAL_NUMCP.chaine().ends_with('*')) return refuser(e, "Vous devez choisir un n° de compte", "LST_VLIBCP");
  if (vat && MIRVAL_TVA == 0) return refuser(e, "La saisie d'un montant TVA est obligatoire !", "LST_MIRVAL.TVA");
  // A VAT account has no amount excluding tax and no VAT code of its own.
  if (!vat && V_HT == 0)
    return refuser(e, "La saisie d'un montant " + V_SAISIE_MTT.chaine() + " est obligatoire !", "LST_V_HT");
  if (!vat && !(MIRVAL_TVA == 0) && MIRVAL_COTVA.estVide())
    return refuser(e, "La saisie d'un code TVA est obligatoire !", "LST_MIRVAL.COTVA");
  if (MIRVAL_SENS_DC.estVide()) return refuser(e, "La saisie d'un sens D/C est obligatoire !", "LST_MIRVAL.SENS_DC");
  // The posted amounts follow the amounts, whichever was typed last.
  procedure("CALCUL_DC");
  if (MIRVAL_IDENT.estVide()) nouvelIdentifiant("MIRVAL", MIRVAL_IDENT);
  // Calls Sdocum::validation_ligne directly, not EntryScreen's, once the checks above pass.
  Sdocum::validation_ligne(e);
}

}  // namespace entry
