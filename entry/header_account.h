// A part of the entry screens (entry/gestion.h): the counterparty account of the
// header, on client and supplier invoices; expense notes (entry/gestion3.h) and bank
// and cash operations (entry/treasury_account.h) build theirs on it.
#pragma once

#include <string>

#include "entry/gestion.h"

namespace entry {

// The header account of invoices and expense notes: the counterparty typed by its
// label (VLIBCP1) into MIRVAE.NUMCP, chosen among the accounts of the kind's nature.
class HeaderAccount : public Part {
 public:
  explicit HeaderAccount(EntryScreen& screen);

  void provide(Handlers& handlers) override;
  void started() override;
  void opened() override;
  bool headerAccepted(Evt* e) override;
  bool chooses(const std::string& control) override;
  bool takesModelAccount(const std::string& account) override;

  virtual void vlibcp1(Evt* e);
  virtual void compt1_choisir(Evt* e);

  Chaine VNUMCP1{"VNUMCP1", "", "", 0, &s_};
  Chaine VLIBCP1{"VLIBCP1", "", "", 0, &s_};
  Table COMPT1{&s_, "", "COMPT", "COMPT1"};
  Champ COMPT1_NUMCP{"NUMCP", &COMPT1};
  Champ COMPT1_LIBCP{"LIBCP", &COMPT1};
  Champ COMPT1_NATUC{"NATUC", &COMPT1};
  Champ COMPT1_CCTRA{"CCTRA", &COMPT1};

 protected:
  // The nature letter the header account must have.
  virtual std::string nature() { return s_.kind().headerNature; }
  // Whether the header takes the account `number`, which is of that nature and open
  // to entry: a kind may offer only some of those.
  virtual bool offers(const Donnee& number) { return true; }
};

}  // namespace entry
