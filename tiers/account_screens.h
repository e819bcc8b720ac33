// The screens a person keeps the chart and the tiers with: a list of the accounts of
// one family (clients, suppliers, staff, or the general accounts of the chart) and
// the card that creates, edits, closes or reopens one account.
//
// The card keeps the account as typed in its variables and writes it in one action,
// when "B_ENREGISTRER" is pressed, after the checks the import of tiers makes
// (tiers/account_rules.h). The row is written back only if nobody changed it since
// the card read it (host/table.h). A closed account (CCTRA "O") stays in the books
// but is offered nowhere: neither in the lists of operations nor in a choice window.
#pragma once

#include <optional>
#include <string>

#include "host/table.h"
#include "host/value.h"
#include "model/acces.h"
#include "model/traitecr.h"
#include "tiers/account_rules.h"

namespace tiers {

// One family of accounts, and how its screens name it.
struct AccountFamily {
  char code;             // 'C', 'F', 'A', or 'G' for the chart's general accounts
  const char* nature;    // the nature its accounts take ("" for general accounts)
  const char* root;      // the beginning of its numbers ("" for general accounts)
  const char* one;       // "Client", as a person names one of them
};
// The family of code `code`; throws HostError for another letter.
const AccountFamily& accountFamily(char code);

// The card of one account. Launch parameters, by position: the family's code, the
// number of the account to edit ("" to create one), and, by reference, what receives
// the number of the account once saved.
class AccountCard : public model::Traitecr, public model::RecordCard {
 public:
  explicit AccountCard(host::Evt* e);

  std::string cardMode() const override { return creating() ? "C" : "M"; }
  std::string cardHeld() override;

  void debut(host::Evt* e) override;
  void libcp(host::Evt* e);
  void ctrl_choisir(host::Evt* e);
  void b_enregistrer(host::Evt* e);
  void b_clore(host::Evt* e);
  void b_rouvrir(host::Evt* e);
  void b_abandonner(host::Evt* e);

  host::Chaine P_SORTE{"P_SORTE", "Famille du compte", "", 0, this};
  host::Chaine P_NUMCP{"P_NUMCP", "Compte à modifier", "", 0, this};
  host::Chaine P_RETOUR{"P_RETOUR", "Compte enregistré", "", 0, this};

  host::Chaine NUMCP{"NUMCP", "", "", 0, this};
  host::Chaine LIBCP{"LIBCP", "", "", 0, this};
  host::Chaine NATUC{"NATUC", "", "", 0, this};
  host::Chaine COTVA{"COTVA", "", "", 0, this};
  host::Chaine ADRE1{"ADRE1", "", "", 0, this};
  host::Chaine ADRE2{"ADRE2", "", "", 0, this};
  host::Chaine CPOCP{"CPOCP", "", "", 0, this};
  host::Chaine VILCP{"VILCP", "", "", 0, this};
  host::Chaine COUNTRY{"COUNTRY", "", "", 0, this};
  host::Chaine SIREN{"SIREN", "", "", 0, this};
  host::Chaine VAT_NUMBER{"VAT_NUMBER", "", "", 0, this};
  host::Chaine CTYPR{"CTYPR", "", "", 0, this};
  host::Chaine IBAN{"IBAN", "", "", 0, this};
  host::Chaine JLTRT{"JLTRT", "", "", 0, this};
  host::Chaine CHARGE_ACCOUNT{"CHARGE_ACCOUNT", "", "", 0, this};
  host::Chaine V_ETAT{"V_ETAT", "", "", 0, this};
  host::Chaine V_PROPOSE{"V_PROPOSE", "Numéro proposé d'après le libellé", "", 0, this};

 private:
  const AccountFamily& family() const { return accountFamily(P_SORTE.chaine().empty() ? 'G' : P_SORTE.chaine()[0]); }
  bool creating() const { return P_NUMCP.estVide(); }
  // The columns this family's card shows, with the variable that holds each.
  std::vector<std::pair<const char*, host::Chaine*>> columns();
  // Writes CCTRA `closed` and leaves; refused with the reason when it cannot.
  void setClosed(host::Evt* e, bool closed);
  void refuse(host::Evt* e, const std::string& why, const char* control);
  void say(const std::string& text);
  void showState();

  host::Table COMPT{this, "", "COMPT", ""};
  host::Champ COMPT_NUMCP{"NUMCP", &COMPT};
  host::Champ COMPT_CCTRA{"CCTRA", &COMPT};
};

// The list of one family's accounts, in number order: those whose title (or number,
// when a digit is typed first) begins with what is searched, closed ones only when
// asked for. "CREER" opens a blank card, "GERER" the card of the row selected.
class AccountList : public model::Acces2 {
 public:
  void debut(host::Evt* e) override;
  void active_requete(host::Evt* e) override;
  void lst_selection(host::Evt* e);
  void vrecherche(host::Evt* e);
  void vclos(host::Evt* e);
  void creer(host::Evt* e) override;
  void gerer(host::Evt* e) override;

 protected:
  AccountList(host::Evt* e, char family);

 private:
  void openCard(const std::string& number);

  const AccountFamily& family_;
  host::Chaine VRECHERCHE{"VRECHERCHE", "", "", 0, this};
  host::Chaine VCLOS{"VCLOS", "", "", 0, this};
  host::Chaine V_ETAT{"V_ETAT", "", "", 0, this};
  host::Champ NUMCP{this, "NUMCP", table(false)};
  host::Champ LIBCP{this, "LIBCP", table(false)};
  host::Champ NATUC{this, "NATUC", table(false)};
  host::Champ CCTRA{this, "CCTRA", table(false)};
};

class ClientList : public AccountList {
 public:
  explicit ClientList(host::Evt* e) : AccountList(e, 'C') {}
};
class SupplierList : public AccountList {
 public:
  explicit SupplierList(host::Evt* e) : AccountList(e, 'F') {}
};
class StaffList : public AccountList {
 public:
  explicit StaffList(host::Evt* e) : AccountList(e, 'A') {}
};
class GeneralAccountList : public AccountList {
 public:
  explicit GeneralAccountList(host::Evt* e) : AccountList(e, 'G') {}
};

// Declares the screens by name ("TIERS-ACCOUNT", "TIERS-CLIENTS", "TIERS-SUPPLIERS",
// "TIERS-STAFF", "TIERS-GENERAL"), once per process.
void chargerTiers();

}  // namespace tiers
