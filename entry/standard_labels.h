// A part of the entry screens (entry/gestion.h): the standard piece labels and the
// last check of the lines' accounts, on bank, cash and miscellaneous operations.
#pragma once

#include <string>

#include "entry/gestion.h"

namespace entry {

// What bank, cash and miscellaneous operations share: the piece label chosen among
// the dossier's standard labels, and the last check of the lines' accounts before
// saving (an account left generic, gone from the chart, or closed to entries).
class StandardLabels : public Part {
 public:
  explicit StandardLabels(EntryScreen& screen);

  void provide(Handlers& handlers) override;
  bool chooses(const std::string& control) override;
  bool documentAccepted(Evt* e) override;

  void typlb_choisir(Evt* e);
  void tests_validation(Evt* e);

  Table TYPLB{&s_, "", "TYPLB", ""};
  Champ TYPLB_CTYLB{"CTYLB", &TYPLB};
  Champ TYPLB_ITYLB{"ITYLB", &TYPLB};
};

}  // namespace entry
