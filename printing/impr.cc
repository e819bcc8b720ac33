#include "printing/impr.h"

#include <algorithm>

#include "host/currency.h"
#include "host/error.h"
#include "host/text.h"

namespace printing {

using namespace host;

namespace {

// The accounts library reads `number` into I_CPCOMPT; `accounts`, the job's binding
// of it, is then on that record (blank for an account it could not read).
void readAccount(Automate& job, Donnee& number, Table& accounts) {
  EvtParamRef evt(1, &number);
  job.appelerProcedure("*1", "CPCOMPT", "INTERFACE", "LECTURE", &evt, -1);
  accounts.initRequete();
  accounts.activeRequete();
  if (accounts.suivant(3) != 0) accounts.raz();
}

// The dossier parameters library loads its parameters.
void readParameters(Automate& job) {
  EvtParamVal empty(new InfoCode(0, 0, 0, 0, 0, 0));
  job.appelerProcedure("*1", "CPPARAM", "INTERFACE", "LECTURE", &empty, -1);
}

// A bank or cash operation's direction as the prints name it ("" for another kind).
std::string directionText(const Donnee& typeDr) {
  return typeDr == "D" ? "Dépense" : typeDr == "R" ? "Recette" : "";
}

// For an operation in a currency other than the keeping one: its rate, and what `total`
// (an amount of the operation, its sign kept) went to the ledger for in the keeping
// currency: its piece's movements on the operation's own account, or all its debits for
// an operation without one. Both "" in the keeping currency, the counter-value "" too
// while the operation is not posted.
void readCounterValue(Automate& job, Table& operation, const Decimal& total, Chaine& rate, Chaine& counterValue) {
  rate = "";
  counterValue = "";
  Champ currency("MONNAIE_IDENT", &operation), cours("COURS", &operation), day("DTOPE", &operation),
      npies("NPIES", &operation), account("NUMCP", &operation);
  Devises& devises = euro();
  const std::string keeping = devises.tenue(), ident = currency.chaine();
  if (ident.empty() || ident == keeping) return;
  try {
    std::string shown = devises.pieceRate(ident, cours.decimal(), day.jour()).toString(0);
    std::replace(shown.begin(), shown.end(), '.', ',');
    rate = "1 " + std::string(Devises::kReference) + " = " + shown + " " + ident;
  } catch (const HostError&) {
    // No rate known for its day: the form prints the currency alone.
  }
  if (npies.estVide()) return;
  Table movements(&job, "", "MOUVE", "MOUVE_COUNTERVALUE");
  Champ piece("NPIES", &movements), numcp("NUMCP", &movements), debit("MTDEB", &movements),
      credit("MTCRE", &movements);
  movements.initRequete();
  movements.ajouteFiltre(piece, '=', npies);
  if (!account.estVide()) movements.ajouteFiltre(numcp, '=', account);
  movements.activeRequete();
  Decimal ledger;
  for (int rc = movements.suivant(3); rc == 0; rc = movements.suivant(1))
    ledger += account.estVide() ? debit.decimal() : debit.decimal() - credit.decimal();
  movements.initRequete();
  ledger = total.sign() < 0 ? -ledger.abs() : ledger.abs();
  counterValue = frenchAmountText(ledger, devises.decimales(keeping)) + " " + keeping;
}

}  // namespace

// ---------------------------------------------------------------------------- forms

AccountFormPrint::AccountFormPrint(Evt* e) : Edition_etat2(e) {
  nomBase("CP");
  nomTable("MIRVAE", nullptr);
}

void AccountFormPrint::registerBranches() {
  addBranch("DEBUT", &AccountFormPrint::debut);
  addBranch("DEBUT_FICHE", &AccountFormPrint::debut_fiche);
  addBranch("LST_CORPS_IMPRIME", &AccountFormPrint::lst_corps_imprime);
}

void AccountFormPrint::debut(Evt* e) {
  readParameters(*this);
  Edition_etat2::debut(e);
}

void AccountFormPrint::debut_fiche(Evt* e) {
  Impetat::debut_fiche(e);
  readAccount(*this, NUMCP, I_CPCOMPT);
  VNOM = LIBCP;
  VADRESSE = ADRE1;
  VADRESSE2 = ADRE2;
  VCPVILLE = CPOCP + " " + VILCP;
  VTYPE_DR = directionText(TYPE_DR);
  // A credit note carries its amounts below zero, as on its legal print; a client's
  // names the invoice it corrects.
  const bool creditNote = TTC.decimal().sign() < 0;
  VTITRE = !creditNote ? "" : TYPE == "FC" ? "Avoir client" : TYPE == "FF" ? "Avoir fournisseur" : "";
  VAVOIR = !creditNote || CORRECTED_INVOICE.estVide() ? std::string() : "la facture n° " + CORRECTED_INVOICE.chaine();
  // The number the supplier gave its document, by which an auditor finds the paper.
  VREFERENCE = SUPPLIER_INVOICE.estVide() ? std::string()
               : (TTC.decimal().sign() < 0 ? "Avoir fournisseur n° " : "Facture fournisseur n° ") +
                     SUPPLIER_INVOICE.chaine();
  readCounterValue(*this, *table(false), TTC.decimal(), VCOURS, VCONTREVALEUR);
}

void AccountFormPrint::lst_corps_imprime(Evt*) {
  readAccount(*this, MIRVAL_NUMCP, I_CPCOMPT);
  VLIBCP = LIBCP;
}

MIRVAEImpr_fiche6::MIRVAEImpr_fiche6(Evt* e) : Edition_etat2(e) {
  nomBase("CP");
  nomTable("MIRVAE", nullptr);
  addBranch("DEBUT", &MIRVAEImpr_fiche6::debut);
  addBranch("DEBUT_FICHE", &MIRVAEImpr_fiche6::debut_fiche);
  addBranch("LST_CORPS_IMPRIME", &MIRVAEImpr_fiche6::lst_corps_imprime);
}

void MIRVAEImpr_fiche6::debut(Evt* e) {
  readParameters(*this);
  Edition_etat2::debut(e);
}

void MIRVAEImpr_fiche6::debut_fiche(Evt* e) {
  Impetat::debut_fiche(e);
  readCounterValue(*this, *table(false), DEBPIS.decimal(), VCOURS, VCONTREVALEUR);
}

void MIRVAEImpr_fiche6::lst_corps_imprime(Evt*) {
  readAccount(*this, MIRVAL_NUMCP, I_CPCOMPT);
  VLIBCP = LIBCP;
}

// ---------------------------------------------------------------------------- lists

ListPrint::ListPrint(Evt* e) : Edition_etat2(e) {
  nomBase("CP");
  nomTable("MIRVAE", nullptr);
}

void ListPrint::cherche(Evt* e) {
  Chaine P_CRITERE("P_CRITERE", "", "", 4, nullptr);
  Chaine P_VALEUR("P_VALEUR", "", "", 4, nullptr);
  Entier I("I", "", "", 4, nullptr);
  e->param(0, P_CRITERE, 0);
  e->param(1, P_VALEUR, 1);
  std::string marker = P_CRITERE.chaine() + " '";
  const std::string request = VREQUETE_SQL.chaine();
  I = static_cast<long long>(text::position(request, marker));
  if (I.entier() != 0) {
    I = I.entier() + static_cast<long long>(text::length(marker));
    P_VALEUR = text::substring(request, static_cast<long>(I.entier()), static_cast<long>(text::length(request)));
    const std::string rest = P_VALEUR.chaine();
    P_VALEUR = text::substring(rest, 1, static_cast<long>(text::position(rest, "'")) - 1);
  } else {
    P_VALEUR = "";
  }
}

void ListPrint::find(const char* criterion, Chaine& value) {
  EvtParamRef evt(2, criterion, &value);
  appelerProcedure("", "", "", "CHERCHE", &evt, 0);
}

void ListPrint::readCriteria() {
  VREQUETE_SQL = table(false)->requete();
  find("DTOPE >=", VDATEMIN);
  VDATEMIN = VDATEMIN == "" ? std::string("...") : Date::eDate(VDATEMIN.chaine(), "/");
  find("DTOPE <=", VDATEMAX);
  VDATEMAX = VDATEMAX == "" ? std::string("31/12/9999") : Date::eDate(VDATEMAX.chaine(), "/");
  find("POSTED =", VPOSTED);
  VPOSTED = VPOSTED == "O" ? "comptabilisées" : VPOSTED == "N" ? "non comptabilisées" : VPOSTED.chaine();
  find("NPIEC =", VNPIEC);
}

AccountListPrint::AccountListPrint(Evt* e) : ListPrint(e) {}

void AccountListPrint::registerBranches() {
  addBranch("DEBUT", &AccountListPrint::debut);
  addBranch("CHERCHE", &AccountListPrint::cherche);
  addBranch("LST_CORPS_IMPRIME", &AccountListPrint::lst_corps_imprime);
}

void AccountListPrint::debut(Evt* e) {
  Edition_etat2::debut(e);
  readParameters(*this);
  readCriteria();
  VLIBCP = "";
  find("NUMCP =", VNUMCP);
  if (VNUMCP != "") {
    readAccount(*this, VNUMCP, I_CPCOMPT);
    VLIBCP = LIBCP;
  }
}

void AccountListPrint::lst_corps_imprime(Evt*) {
  readAccount(*this, NUMCP, I_CPCOMPT);
  VLIBCP1 = LIBCP;
}

TreasuryListPrint::TreasuryListPrint(Evt* e) : ListPrint(e) {}

void TreasuryListPrint::registerBranches() {
  addBranch("DEBUT", &TreasuryListPrint::debut);
  addBranch("CHERCHE", &TreasuryListPrint::cherche);
  addBranch("LST_DEBUT1_IMPRIME", &TreasuryListPrint::lst_debut1_imprime);
  addBranch("LST_DEBUT_FICHE", &TreasuryListPrint::lst_debut_fiche);
}

void TreasuryListPrint::debut(Evt* e) {
  Edition_etat2::debut(e);
  readParameters(*this);
  readCriteria();
  find("TYPE_DR =", VTYPE);
  VLIBCP = "";
  find("NUMCP =", VNUMCP);
  if (VNUMCP != "") {
    readAccount(*this, VNUMCP, I_CPCOMPT);
    VLIBCP = LIBCP;
  }
}

void TreasuryListPrint::lst_debut1_imprime(Evt*) {
  readAccount(*this, NUMCP, I_CPCOMPT);
  VLIBCP1 = LIBCP;
}

void TreasuryListPrint::lst_debut_fiche(Evt*) {
  if (TYPE_DR == "D") {
    VTYPE_DR = directionText(TYPE_DR);
    VTTC = -TTC.decimal();
    VTVA = -TVA.decimal();
    VHT = -HT.decimal();
  } else if (TYPE_DR == "R") {
    VTYPE_DR = directionText(TYPE_DR);
    VTTC = TTC.decimal();
    VTVA = TVA.decimal();
    VHT = HT.decimal();
  }
}

MIRVAEImpr_liste6::MIRVAEImpr_liste6(Evt* e) : ListPrint(e) {
  addBranch("DEBUT", &MIRVAEImpr_liste6::debut);
  addBranch("CHERCHE", &MIRVAEImpr_liste6::cherche);
  addBranch("LST_CORPS_IMPRIME", &MIRVAEImpr_liste6::lst_corps_imprime);
}

void MIRVAEImpr_liste6::debut(Evt* e) {
  Edition_etat2::debut(e);
  readParameters(*this);
  readCriteria();
}

void MIRVAEImpr_liste6::lst_corps_imprime(Evt*) {}

}  // namespace printing
