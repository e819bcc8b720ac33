// A part of the entry screens (entry/gestion.h): the form printed after saving, on
// invoices and expense notes.
#pragma once

#include <string>

#include "entry/gestion.h"

namespace entry {

// The form printed after saving, when the user chose "3Enregistrer et ~Imprimer".
class PrintAfterSaving : public Part {
 public:
  explicit PrintAfterSaving(EntryScreen& screen) : Part(screen) {}

  void provide(Handlers&) override {}
  void choiceMade(const std::string& choice) override { V_IMPR_FICHE = choice == "3" ? 1 : 0; }
  void saved() override {
    if (V_IMPR_FICHE == 1) s_.procedure("IMPR_FICHE");
    V_IMPR_FICHE = 0;
  }

  Entier V_IMPR_FICHE{"V_IMPR_FICHE", "", "", 0, &s_};
};

}  // namespace entry
