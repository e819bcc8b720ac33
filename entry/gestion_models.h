// A part of the entry screens (entry/gestion.h): the entry models, on every kind but
// expense notes.
#pragma once

#include <string>
#include <string_view>

#include "entry/gestion.h"

namespace entry {

// Entry models of the accounting application (MODTE, MODLI): a model chosen by its
// code on a new operation fills its piece number, label, header account and lines.
class EntryModels : public Part {
 public:
  // The branches of the part, in the order they are registered.
  static constexpr std::string_view kBranches[] = {"V_CMODEL", "V_CMODEL_CHOISIR", "MODTE_CHOISIR", "MODTE_GENERER"};

  // `offeredOnCreation`: whether a new operation opens with the model controls allowed.
  explicit EntryModels(EntryScreen& screen, bool offeredOnCreation = true);

  void provide(Handlers& handlers) override;
  void creationStarted() override;
  void creationShown() override;
  void modificationStarted() override;
  void choiceMade(const std::string& choice) override;

  void v_cmodel(Evt* e);
  void v_cmodel_choisir(Evt* e);
  void modte_choisir(Evt* e);
  void modte_generer(Evt* e);

  Chaine V_CMODEL{"V_CMODEL", "", "!(11)", 0, &s_};
  Table MODTE{&s_, "", "MODTE", ""};
  Table MODLI{&s_, "", "MODLI", ""};
  Champ MODTE_CODE{"CODE", &MODTE};
  Champ MODTE_NUMJL{"NUMJL", &MODTE};
  Champ MODTE_NPIEC{"NPIEC", &MODTE};
  Champ MODTE_INPIE{"INPIE", &MODTE};
  Champ MODLI_NLIGNE{"NLIGNE", &MODLI};
  Champ MODLI_COL_NUMCP{"COL_NUMCP", &MODLI};
  Champ MODLI_COL_LIBEC{"COL_LIBEC", &MODLI};
  Champ MODLI_COL_COTVA{"COL_COTVA", &MODLI};

 private:
  // Adds a line of the current model line on the account the line account part read.
  void addModelLine();

  bool offered_on_creation_;
};

}  // namespace entry
