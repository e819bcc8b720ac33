// The account part of each kind's access screen.
#include "browser/acces.h"

namespace browser {

using namespace host;

// ---------------------------------------------------------------------------- kinds 1 and 2

CounterpartyBrowser::CounterpartyBrowser(Evt* e, const kinds::OperationKind& kind) : MIRVAEAcces(e, kind) {
  // Each name is a screen control; an event on it runs the handler bound here, and COMPT1_CHOISIR
  // is the button that opens the account window.
  registerBranches([this] {
    addBranch("VNUMCP_TOUS", &CounterpartyBrowser::vnumcp_tous);
    addBranch("VLIBCP1", &CounterpartyBrowser::vlibcp1);
    addBranch("VNUMCP1", &CounterpartyBrowser::vnumcp1);
    addBranch("COMPT1_CHOISIR", &CounterpartyBrowser::compt1_choisir);
  });
}

void CounterpartyBrowser::openAccounts() {
  // Starts with the "all accounts" box ticked. vnumcp_tous tests for this same "O" before it
  // clears the chosen account.
  VNUMCP_TOUS = "O";
  COMPT1.initRequete();
  COMPT1.ajouteFiltre(COMPT1_NATUC, '?', kind_.headerNature, 'A');
  COMPT1.ajouteFiltre(COMPT1_CCTRA, '#', "O", 'A');
  // Ordered by title. choose later looks typed entries up in this request, so an account left out
  // by these filters cannot be chosen.
  COMPT1.choisitIndex("LIBCP", 'A');
  COMPT1.activeRequete();
}

void CounterpartyBrowser::filterOnAccounts(Table& main) {
  // An empty VNUMCP1 adds no filter, so the list holds the operations of every account.
  if (VNUMCP1) main.ajouteFiltre(NUMCP, '=', VNUMCP1, 'A');
}

void CounterpartyBrowser::describeRow(Evt*) { VLIBCP2 = rowAccountTitle(COMPT2, COMPT2_NUMCP, COMPT2_LIBCP); }

void CounterpartyBrowser::vnumcp_tous(Evt*) {
  // Only ticking the box clears the choice. Unticking it with no account chosen leaves the list
  // unfiltered.
  if (VNUMCP_TOUS == "O") {
    VNUMCP1 = "";
    VLIBCP1 = "";
  }
  // The panel is shown again before requery so that the cleared fields appear with the new list.
  ecran()->affiche("P1", "");
  requery();
}

void CounterpartyBrowser::vlibcp1(Evt* e) { choose(e, COMPT1_LIBCP, VLIBCP1, "VLIBCP1"); }

void CounterpartyBrowser::vnumcp1(Evt* e) { choose(e, COMPT1_NUMCP, VNUMCP1, "VNUMCP1"); }

// Shared by the title and number fields: `by` is the column to match, `typed` is the field
// entered, and `control` names the field to refuse on.
void CounterpartyBrowser::choose(Evt* e, Champ& by, const Chaine& typed, const char* control) {
  // Clearing either field drops the account and ticks "all" again.
  if (typed == "") {
    VNUMCP1 = "";
    VLIBCP1 = "";
    VNUMCP_TOUS = "O";
  } else {
    // A title or a number names only an account the screen offers: of the kind's
    // nature, not closed.
    if (COMPT1.readInRequest(by, typed) != 0) {
      // The early return skips requery, so the list stays as it was until the entry is corrected.
      refuseInput(e, kind_.headerMissing, control);
      return;
    }
    // Both fields come from the row found, so they agree whichever one was typed, and the box is
    // unticked.
    VNUMCP1 = COMPT1_NUMCP;
    VLIBCP1 = COMPT1_LIBCP;
    VNUMCP_TOUS = "";
  }
  ecran()->affiche("P1", "");
  requery();
}

void CounterpartyBrowser::compt1_choisir(Evt*) {
  EvtParamRef evt(5, &VLIBCP1, &COMPT1_LIBCP, kind_.headerNature, "LIBCP", "N");
  appelerProcedure("*", "CPCOMPT", "INTERFACE", "CHOIX_INTITULE_REDUIT", &evt, -1);
  // Runs the VLIBCP1 branch, so a title picked in the window goes through the same check in choose
  // as a typed one.
  appelerProcedure("", "", "", "VLIBCP1", nullptr, 0);
}

// ---------------------------------------------------------------------------- kind 3

namespace {
// Staff accounts are the "421" accounts of nature "A"; the suppliers are of nature "F".
constexpr const char* kStaffPrefix = "421";
constexpr const char* kStaffNature = "A";
constexpr const char* kSupplierNature = "F";
}  // namespace

// Kind 3 has two account lists, staff and supplier, each with its own title field, number field
// and window.
MIRVAEAcces3::MIRVAEAcces3(Evt* e) : MIRVAEAcces(e, kinds::operationKind(3)) {
  registerBranches([this] {
    addBranch("VNUMCP_TOUS", &MIRVAEAcces3::vnumcp_tous);
    addBranch("VLIBCP1P", &MIRVAEAcces3::vlibcp1p);
    addBranch("VNUMCP1P", &MIRVAEAcces3::vnumcp1p);
    addBranch("COMPT1P_CHOISIR", &MIRVAEAcces3::compt1p_choisir);
    addBranch("VLIBCP1F", &MIRVAEAcces3::vlibcp1f);
    addBranch("VNUMCP1F", &MIRVAEAcces3::vnumcp1f);
    addBranch("COMPT1F_CHOISIR", &MIRVAEAcces3::compt1f_choisir);
  });
}

// Bundles one side's fields, table, message and control names, so a single choose serves both
// sides; choose writes the screen's fields through it.
MIRVAEAcces3::Side MIRVAEAcces3::staff() {
  return {VNUMCP1P, VLIBCP1P, COMPT1P, COMPT1P_NUMCP, COMPT1P_LIBCP, "P", "Le compte Personnel est inexistant !",
          "VLIBCP1P", "VNUMCP1P"};
}

MIRVAEAcces3::Side MIRVAEAcces3::supplier() {
  return {VNUMCP1F, VLIBCP1F, COMPT1F, COMPT1F_NUMCP, COMPT1F_LIBCP, "F", "Le compte Fournisseur est inexistant !",
          "VLIBCP1F", "VNUMCP1F"};
}

void MIRVAEAcces3::openAccounts() {
  // Here "T" stands for all. choose sets it to the side's own filter letter otherwise.
  VNUMCP_TOUS = "T";
  COMPT1P.initRequete();
  // The '/' filter on NUMCP keeps only numbers under the 421 prefix.
  COMPT1P.ajouteFiltre(COMPT1P_NUMCP, '/', kStaffPrefix, 'A');
  COMPT1P.ajouteFiltre(COMPT1P_NATUC, '?', kStaffNature, 'A');
  COMPT1P.ajouteFiltre(COMPT1P_CCTRA, '#', "O", 'A');
  COMPT1P.choisitIndex("LIBCP", 'A');
  COMPT1P.activeRequete();
  COMPT1F.initRequete();
  COMPT1F.ajouteFiltre(COMPT1F_NATUC, '?', kSupplierNature, 'A');
  COMPT1F.ajouteFiltre(COMPT1F_CCTRA, '#', "O", 'A');
  COMPT1F.choisitIndex("LIBCP", 'A');
  COMPT1F.activeRequete();
}

void MIRVAEAcces3::filterOnAccounts(Table& main) {
  // At most one of these is set, because choose clears the other side each time.
  if (VNUMCP1P) main.ajouteFiltre(NUMCP, '=', VNUMCP1P, 'A');
  if (VNUMCP1F) main.ajouteFiltre(NUMCP, '=', VNUMCP1F, 'A');
}

void MIRVAEAcces3::describeRow(Evt*) { VLIBCP2 = rowAccountTitle(COMPT2, COMPT2_NUMCP, COMPT2_LIBCP); }

void MIRVAEAcces3::vnumcp_tous(Evt*) {
  // Clears both sides, since "all" means neither the staff nor the supplier filter applies.
  if (VNUMCP_TOUS == "T") {
    VNUMCP1P = "";
    VLIBCP1P = "";
    VNUMCP1F = "";
    VLIBCP1F = "";
  }
  ecran()->affiche("P1", "");
  requery();
}

// `byNumber` picks the typed field, the column it is matched against and the control refused on;
// `other` is the side to empty.
void MIRVAEAcces3::choose(Evt* e, const Side& side, const Side& other, bool byNumber) {
  const Chaine& typed = byNumber ? side.number : side.title;
  if (typed == "") {
    side.number = "";
    side.title = "";
    VNUMCP_TOUS = "T";
  } else {
    if (side.accounts.readInRequest(byNumber ? side.accountNumber : side.accountTitle, typed) != 0) {
      refuseInput(e, side.missing, byNumber ? side.numberControl : side.control);
      return;
    }
    side.number = side.accountNumber;
    side.title = side.accountTitle;
    // Records which side now limits the list, "P" or "F", in place of "T".
    VNUMCP_TOUS = side.filter;
  }
  // Never both accounts: an operation has one counterparty, so the two filters
  // together would always give an empty list.
  other.number = "";
  other.title = "";
  ecran()->affiche("P1", "");
  requery();
}

void MIRVAEAcces3::vlibcp1p(Evt* e) { choose(e, staff(), supplier(), false); }

void MIRVAEAcces3::vnumcp1p(Evt* e) { choose(e, staff(), supplier(), true); }

void MIRVAEAcces3::vlibcp1f(Evt* e) { choose(e, supplier(), staff(), false); }

void MIRVAEAcces3::vnumcp1f(Evt* e) { choose(e, supplier(), staff(), true); }

void MIRVAEAcces3::compt1p_choisir(Evt*) {
  // The pattern "421*" keeps the window to staff numbers, matching what openAccounts offers.
  const std::string pattern = std::string(kStaffPrefix) + "*";
  EvtParamRef evt(5, &VNUMCP1P, pattern, kStaffNature, "NUMCP", "N");
  appelerProcedure("*", "CPCOMPT", "INTERFACE", "CHOIX_INTITULE_REDUIT", &evt, -1);
  // The window offers only the screen's accounts; one closed meanwhile reads as none,
  // and the list is then no longer limited to an account.
  VLIBCP1P = COMPT1P.readInRequest(COMPT1P_NUMCP, VNUMCP1P) == 0 ? COMPT1P_LIBCP.chaine() : std::string();
  // With an empty title, vlibcp1p takes the empty branch of choose: both staff fields are cleared
  // and "T" is ticked again.
  appelerProcedure("", "", "", "VLIBCP1P", nullptr, 0);
}

void MIRVAEAcces3::compt1f_choisir(Evt*) {
  // The supplier window works by title, like kinds 1 and 2.
  EvtParamRef evt(5, &VLIBCP1F, &COMPT1F_LIBCP, kSupplierNature, "LIBCP", "N");
  appelerProcedure("*", "CPCOMPT", "INTERFACE", "CHOIX_INTITULE_REDUIT", &evt, -1);
  appelerProcedure("", "", "", "VLIBCP1F", nullptr, 0);
}

// ---------------------------------------------------------------------------- kinds 4 and 5

TreasuryBrowser::TreasuryBrowser(Evt* e, const kinds::OperationKind& kind) : MIRVAEAcces(e, kind) {
  registerBranches([this] {
    addBranch("VTYPE_DR", &TreasuryBrowser::vtype_dr);
    addBranch("VLIBCP1", &TreasuryBrowser::vlibcp1);
    addBranch("VNUMCP1", &TreasuryBrowser::vnumcp1);
    addBranch("COMPT1_CHOISIR", &TreasuryBrowser::compt1_choisir);
    addBranch("CALCUL_SOLDE", &TreasuryBrowser::calcul_solde);
  });
}

// Unlike kinds 1 to 3 there is no "all" box. The request is ordered by number so that the screen
// opens on the lowest open account.
void TreasuryBrowser::openAccounts() {
  COMPT1.initRequete();
  COMPT1.ajouteFiltre(COMPT1_NATUC, '?', kind_.headerNature, 'A');
  COMPT1.ajouteFiltre(COMPT1_CCTRA, '#', "O", 'A');
  COMPT1.choisitIndex("NUMCP", 'A');
  COMPT1.activeRequete();
  // When no row is found, both fields stay empty and the balance computed next is that of no
  // account.
  if (COMPT1.suivant(3) == 0) {
    VNUMCP1 = COMPT1_NUMCP;
    VLIBCP1 = COMPT1_LIBCP;
  }
  appelerProcedure("", "", "", "CALCUL_SOLDE", nullptr, 0);
}

void TreasuryBrowser::filterOnAccounts(Table& main) {
  // An empty VTYPE_DR adds no filter, so receipts and payments are listed together.
  if (VTYPE_DR) main.ajouteFiltre(TYPE_DR, '=', VTYPE_DR, 'A');
  if (VNUMCP1) main.ajouteFiltre(NUMCP, '=', VNUMCP1, 'A');
}

void TreasuryBrowser::describeRow(Evt*) {
  // A payment leaves the account: its amounts are shown as outflows.
  const bool payment = TYPE_DR == "D";
  // For example, a payment with TTC 120 shows V_TTC −120, while a receipt of 120 shows 120.
  V_TTC = payment ? -TTC.decimal() : TTC.decimal();
  V_TVA = payment ? -TVA.decimal() : TVA.decimal();
  V_HT = payment ? -HT.decimal() : HT.decimal();
}

void TreasuryBrowser::debut_activation(Evt*) {
  // Recomputed on each activation, since operations saved elsewhere change the ledger's totals.
  appelerProcedure("", "", "", "CALCUL_SOLDE", nullptr, 0);
  requery();
}

// The direction changes only the list, not the account, so the balance is left as it is.
void TreasuryBrowser::vtype_dr(Evt*) { requery(); }

void TreasuryBrowser::vlibcp1(Evt* e) { choose(e, COMPT1_LIBCP, VLIBCP1, "VLIBCP1"); }

void TreasuryBrowser::vnumcp1(Evt* e) { choose(e, COMPT1_NUMCP, VNUMCP1, "VNUMCP1"); }

void TreasuryBrowser::choose(Evt* e, Champ& by, const Chaine& typed, const char* control) {
  if (typed == "") {
    VNUMCP1 = "";
    VLIBCP1 = "";
    // With no account the balance is set straight to zero instead of calling CALCUL_SOLDE.
    V_SOLDE = 0;
    V_TSOLDE = "";
  } else {
    // Only an open account of the list's own kind: a bank, or a cash account.
    if (COMPT1.readInRequest(by, typed) != 0) {
      refuseInput(e, kind_.headerMissing, control);
      return;
    }
    VNUMCP1 = COMPT1_NUMCP;
    VLIBCP1 = COMPT1_LIBCP;
    // The balance follows the newly chosen account before the list is requeried.
    appelerProcedure("", "", "", "CALCUL_SOLDE", nullptr, 0);
  }
  ecran()->affiche("P1", "");
  requery();
}

void TreasuryBrowser::compt1_choisir(Evt*) {
  EvtParamRef evt(5, &VNUMCP1, &COMPT1_NUMCP, kind_.headerNature, "NUMCP", "N");
  appelerProcedure("*", "CPCOMPT", "INTERFACE", "CHOIX_INTITULE_REDUIT", &evt, -1);
  // As for kind 3's staff: only an account the screen offers.
  if (COMPT1.readInRequest(COMPT1_NUMCP, VNUMCP1) != 0) COMPT1.raz();
  // After raz both fields are emptied, and the VLIBCP1 branch then clears the account and zeroes
  // the balance.
  VNUMCP1 = COMPT1_NUMCP;
  VLIBCP1 = COMPT1_LIBCP;
  appelerProcedure("", "", "", "VLIBCP1", nullptr, 0);
}

void TreasuryBrowser::calcul_solde(Evt*) {
  // The balance is that of the account the list shows (none when no account is
  // chosen), over the exercise up to the closing date. The ledger gives it in the
  // keeping currency and it is shown in that currency: an operation opened in
  // another currency meanwhile must not change what the account holds.
  Decimal balance;
  if (VNUMCP1) {
    Monnaie V_MTDEB("V_MTDEB", "", "", 4, nullptr);
    Monnaie V_MTCRE("V_MTCRE", "", "", 4, nullptr);
    // Passes the account, the exercise start and the closing date; the debit and credit totals
    // come back in the two Monnaie fields.
    EvtParamRef evt(7, &VNUMCP1, "C", &PARAM_PDDEX, &DATE_CLOTURE, &V_MTDEB, &V_MTCRE, &PARAM_MONNAIE_IDENT);
    appelerProcedure("", "COMPTA", "MOD_CAL_BIBLIOPROC", "CALCUL_CUMULS_COMPTE", &evt, -1);
    // Debit minus credit: 1500 debit and 400 credit give 1100.
    balance = V_MTDEB.decimal() - V_MTCRE.decimal();
  }
  // shownBalance splits the signed balance into an amount and a side, which go to V_SOLDE and
  // V_TSOLDE.
  const kinds::ShownBalance shown = kinds::shownBalance(balance);
  V_SOLDE = shown.amount;
  V_TSOLDE = shown.side;
  ecran()->affiche("V_SOLDE", "");
  ecran()->affiche("V_TSOLDE", "");
}

// ---------------------------------------------------------------------------- kind 6

MIRVAEAcces6::MIRVAEAcces6(Evt* e) : MIRVAEAcces(e, kinds::operationKind(6)) {
  // Kind 6 has no account controls, so nothing is registered.
  registerBranches([] {});
}

}  // namespace browser
