// A part of the entry screens (entry/gestion.h): the counterparty account of the
// header, on client and supplier invoices; expense notes (entry/gestion3.h) and bank
// and cash operations (entry/treasury_account.h) build theirs on it.
#pragma once

#include <optional>
#include <string>

#include "entry/gestion.h"

namespace entry {

// The header account of invoices and expense notes: the counterparty typed by its
// label (VLIBCP1) or by its number (MIRVAE.NUMCP), chosen among the accounts of the
// kind's nature. Both roads take it through the same checks, and so does the save,
// whatever set the number.
class HeaderAccount : public Part {
 public:
  explicit HeaderAccount(EntryScreen& screen);

  void provide(Handlers& handlers) override;
  void started() override;
  void opened() override;
  bool headerAccepted(Evt* e) override;
  bool chooses(const std::string& control) override;
  bool takesModelAccount(const std::string& account) override;

  void vlibcp1(Evt* e);
  void numcp(Evt* e);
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
  // The account in COMPT1, checked by the kind's rules, is about to become the
  // header's: false once `e` is refused on `control`, nothing changed.
  virtual bool accepts(Evt* /*e*/, const char* /*control*/) { return true; }
  // The header's account was chosen, or emptied.
  virtual void chosen() {}
  // Why the header may not take account `number` as the dossier now holds it: of
  // another nature, or not one the kind offers; nothing when it may.
  std::optional<std::string> refusedNow(const std::string& number);

 private:
  // Takes as the header's account the one whose `column` (of COMPT1, `key`) is
  // `typed` in `control`; an empty text empties it. Refused, number and label stay
  // as they were.
  void choose(Evt* e, const char* column, Champ& key, Donnee& typed, const char* control);
};

}  // namespace entry
