// A part of the entry screens (entry/gestion.h): the bank or cash account in the
// header of bank and cash operations.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "entry/header_account.h"

namespace entry {

// The bank or cash account of bank and cash operations, with the journal that keeps
// it (JONAL.CPTRE), the operation's direction (TYPE_DR: "R" a receipt, "D" a
// payment) and the account's running balance.
//
// The balance shown is the account's as it will stand once this operation is saved:
// the ledger's over the exercise up to the closing date, less what the operation's
// own posted piece put on the account (it is replaced at saving), plus the operation
// as it now stands.
class TreasuryAccount : public HeaderAccount {
 public:
  explicit TreasuryAccount(EntryScreen& screen);

  void provide(Handlers& handlers) override;
  void started() override;
  void creationStarted() override;
  void opened() override;
  bool headerAccepted(Evt* e) override;
  bool lineAccountAccepted(Evt* e, const std::string& account) override;
  // Every line's account has the nature of the operation's direction.
  bool linesAccepted(Evt* e) override;
  void lineAccountRead() override;
  void linesTotalled(const Decimal& ttc) override;
  // The opening balance is shown in the document's currency.
  void amountsConverted(const std::string& line, const std::function<Decimal(const Decimal&)>& convert) override;

  // The direction typed: refused, the lines left as they stand, when a line's
  // account is not of the new direction's nature or a part refuses the change.
  void type_dr(Evt* e);
  void calcul_solde(Evt* e);
  void afficher_solde(Evt* e);

  bool payment() const { return MIRVAE_TYPE_DR == "D"; }
  // The nature letter a line account must have: with lines on expense and revenue
  // accounts (PRE19 "1"), a charge for a payment and a revenue for a receipt;
  // otherwise a supplier for a payment and a client for a receipt.
  std::string lineNature() const;
  // The message for a line without account, by the same choice.
  std::string lineAccountRequired() const;

  Chaine V_CPTRE{"V_CPTRE", "", "", 0, &s_};
  Chaine V_NUMCP_AVANT_MODIF{"V_NUMCP_AVANT_MODIF", "", "", 0, &s_};
  Chaine V_NUMJL{"V_NUMJL", "", "", 0, &s_};
  Chaine V_TSOLDE{"V_TSOLDE", "", "", 0, &s_};
  Chaine V_TYPE_DR{"V_TYPE_DR", "", "", 0, &s_};  // the direction the lines were entered in
  Monnaie V_SOLDE{"V_SOLDE", "", "", 0, &s_};
  Monnaie V_SOLDE_INITIAL{"V_SOLDE_INITIAL", "", "", 0, &s_};
  Monnaie V_TOT1_DR{"V_TOT1_DR", "", "", 0, &s_};
  Monnaie V_TOT2_DR{"V_TOT2_DR", "", "", 0, &s_};
  Champ JONAL_CPTRE{"CPTRE", &s_.JONAL};
  Champ MIRVAE_TYPE_DR{&s_, "TYPE_DR", s_.table(false)};
  Champ PARAM_PRE19{"PRE19", &s_.PARAM};
  Champ PARAM_PFO13{"PFO13", &s_.PARAM};

 protected:
  bool accepts(Evt* e, const char* control) override;
  void chosen() override;

 private:
  // The treasury journal of the account in COMPT1 into V_NUMJL and V_CPTRE (both
  // empty when none keeps it); false when none does.
  bool readJournal();
  // The words for the first line whose account is not of the nature the direction
  // asks for; nothing when every line's is.
  std::optional<std::string> misfitLine();
};

}  // namespace entry
