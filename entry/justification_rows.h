// A part of the entry screens (entry/gestion.h): the due dates a line settles, on
// bank, cash and miscellaneous operations.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "entry/gestion.h"

namespace entry {

// The due dates a line settles (MIRVAJUS), kept in the session's work table
// MIRVAJUS_M01 while the operation is entered and saved, read back and removed with
// it, line by line.
class JustificationRows : public Part {
 public:
  // The branches of the part, in the order they are registered.
  static constexpr std::string_view kBranches[] = {"EXTRACTION_TABLE_MIRVAJUS", "SUPPRESSION_TABLE_MIRVAJUS",
                                                   "VALIDATION_TABLE_MIRVAJUS"};

  explicit JustificationRows(EntryScreen& screen);

  void provide(Handlers& handlers) override;
  void lineExtracted() override;
  void lineSaved() override;
  void lineDeleted() override;
  // A line deleted from the list, or lines leaving the screen, settle nothing any
  // more: their working rows go, and the due dates they held are offered again.
  void lineRemoved() override;
  void linesLeaving() override;
  // A saved operation read again takes back the rows it was saved with.
  void linesReread() override;
  // A line that settles due dates settled them on its side: it cannot change sides.
  bool linesSideChanging(Evt* e) override;
  // What a line settles is typed in the document's currency (MTREGS); the keeping
  // currency's amounts stay as they are.
  void amountsConverted(const std::string& line, const std::function<Decimal(const Decimal&)>& convert) override;

  void extraction_table_mirvajus(Evt* e);
  void suppression_table_mirvajus(Evt* e);
  void validation_table_mirvajus(Evt* e);
  // Drops the working rows of the current line.
  void discardWorkingRows();

  Table MIRVAJUS{&s_, "", "MIRVAJUS", ""};
  Table MIRVAJUS_M01{&s_, "", "MIRVAJUS_M01", ""};
  Champ MIRVAJUS_IDENTR{"IDENTR", &MIRVAJUS};
  Champ MIRVAJUS_M01_IDENTR{"IDENTR", &MIRVAJUS_M01};
  Champ MIRVAJUS_M01_MTREGS{"MTREGS", &MIRVAJUS_M01};

 private:
  // The IDENT of each line on screen.
  std::vector<std::string> linesOnScreen();
};

}  // namespace entry
