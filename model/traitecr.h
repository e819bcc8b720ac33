// Free screens (Traitecr): a screen with its own objects and no standard list.
//
// Start: "INIT", then "DEBUT"; a handler that leaves (sortir) stops the start.
// The screen then waits for user actions (model/mains.h): each one sets a value
// or presses an action, and runs the branch of that name. Before a value is typed
// into a control, "CTRL_DEBUT_MODIF" runs for it (the control enters modification);
// its base accepts, and a refusal refuses the input. A start step that is
// refused or fails makes the screen leave.
//
// Cycles run inside the user action that opened the screen (see model/mains.h):
// what the start writes lands with that action or not at all.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/row_text.h"
#include "model/traitmnt.h"

namespace model {

class Traitecr : public Traitbas {
 public:
  explicit Traitecr(host::Evt* e);

  // Name of the screen description ("+GEST_JUS"); kept, not drawn.
  void nomEcran(const char* name) { screen_name_ = name ? name : ""; }
  const std::string& nomEcran() const { return screen_name_; }

  // "INIT": the base does nothing.
  virtual void init(host::Evt* e);
  // "CTRL_DEBUT_MODIF": a control is about to be modified. The base accepts.
  virtual void ctrl_debut_modif(host::Evt* e);

  bool estEcran() const override { return true; }
  void demarrer() override;

 private:
  std::string screen_name_;
};

// A free screen that shows one list of rows (the justification's due dates). Its
// columns are reached as "<list>_<TABLE>.<FIELD>" ("LST_MIRVAJUS_M02.MTREGS"): the
// value typed goes into the record of the current row, and the branch of that full
// name runs; the screen writes the row back.
class FreeList {
 public:
  virtual ~FreeList() = default;
  // The list's name ("LST").
  virtual std::string listName() const = 0;
  // The rows, in list order.
  virtual std::vector<RowText> rows() = 0;
  // How many rows rows() gives, without drawing them: each gesture that goes to a row
  // asks it.
  virtual std::size_t rowCount() { return rows().size(); }
  // Makes row n (from 1) current; false when the screen refuses.
  virtual bool goToRow(int n) = 0;
  // The currency of the amounts of `column` ("LST_MIRVAJUS_M02.MTREG") when it is not
  // the screen's (screenCurrency), "" otherwise: a list may hold two currencies.
  virtual std::string columnCurrency(const std::string& column) const { return ""; }
};

// A free screen that edits one record (a card): what the person may change on it,
// so that leaving it once that changed asks first, as a document does.
class RecordCard {
 public:
  virtual ~RecordCard() = default;
  // "C" while it creates a record, "M" while it changes one.
  virtual std::string cardMode() const = 0;
  // What the person may change on it, as one text.
  virtual std::string cardHeld() = 0;
};

}  // namespace model
