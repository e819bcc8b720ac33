#include "entry/header_account.h"

namespace entry {

HeaderAccount::HeaderAccount(EntryScreen& screen) : Part(screen) {}

void HeaderAccount::provide(Handlers& handlers) {
  handlers.add("VLIBCP1", this, &HeaderAccount::vlibcp1);
  handlers.add("NUMCP", this, &HeaderAccount::numcp);
  handlers.add("COMPT1_CHOISIR", this, &HeaderAccount::compt1_choisir);
}

void HeaderAccount::started() {
  COMPT1.initRequete();
  COMPT1.ajouteFiltre(COMPT1_NATUC, '?', nature());
  COMPT1.ajouteFiltre(COMPT1_CCTRA, '#', "O");
  COMPT1.choisitIndex("LIBCP");
  COMPT1.activeRequete();
}

void HeaderAccount::opened() {
  if (!EntryScreen::lireOuVider(COMPT1, COMPT1_NUMCP, s_.MIRVAE_NUMCP))
    VLIBCP1 = s_.enCreation() ? std::string()
                              : s_.kind().headerUnknownOpen + s_.MIRVAE_NUMCP.chaine() + "> inexistant !";
  else
    VLIBCP1 = COMPT1_LIBCP;
}

bool HeaderAccount::headerAccepted(Evt* e) {
  if (s_.MIRVAE_NUMCP.estVide()) {
    s_.refuser(e, s_.kind().headerRequired, "VLIBCP1");
    return false;
  }
  // Another user may have closed the account since it was typed, and the number may
  // have come by a road that checked nothing (a script, a model).
  std::optional<std::string> refused = s_.accountRefusedNow(s_.MIRVAE_NUMCP.chaine());
  if (!refused) refused = refusedNow(s_.MIRVAE_NUMCP.chaine());
  if (refused) s_.refuser(e, *refused, "VLIBCP1");
  return !refused;
}

std::optional<std::string> HeaderAccount::refusedNow(const std::string& number) {
  if (EntryScreen::readAccountOfNature(COMPT1, COMPT1_NUMCP, COMPT1_NATUC, COMPT1_CCTRA, number, nature().c_str()) &&
      offers(COMPT1_NUMCP))
    return std::nullopt;
  return "Le compte " + number + " n'est pas de nature <" + s_.natureLabel(nature()) +
         "> : choisissez-en un de cette nature.";
}

bool HeaderAccount::chooses(const std::string& control) {
  if (control != "VLIBCP1") return false;
  s_.procedure("COMPT1_CHOISIR");
  return true;
}

// A read by key ignores a binding's request: whether the account is one the header
// may take is asked of the dossier with the list's filters.
bool HeaderAccount::takesModelAccount(const std::string& account) {
  if (!EntryScreen::readAccountOfNature(COMPT1, COMPT1_NUMCP, COMPT1_NATUC, COMPT1_CCTRA, account, nature().c_str()))
    return false;
  s_.MIRVAE_NUMCP = COMPT1_NUMCP;
  VLIBCP1 = COMPT1_LIBCP;
  return true;
}

void HeaderAccount::vlibcp1(Evt* e) { choose(e, "LIBCP", COMPT1_LIBCP, VLIBCP1, "VLIBCP1"); }

void HeaderAccount::numcp(Evt* e) { choose(e, "NUMCP", COMPT1_NUMCP, s_.MIRVAE_NUMCP, "MIRVAE.NUMCP"); }

void HeaderAccount::choose(Evt* e, const char* column, Champ& key, Donnee& typed, const char* control) {
  if (typed.estVide()) {
    s_.MIRVAE_NUMCP = "";
    VLIBCP1 = "";
    s_.ecran()->affiche("VLIBCP1", "NUMCP", "");
    return chosen();
  }
  if (COMPT1.lit(3, key, '=', typed) != 0) return s_.refuser(e, s_.kind().headerMissing, control);
  EvtParamVal controle(3, column, &typed, nature());
  s_.procedure("CONTROLER_COMPT", &controle);
  if (s_.erreurMethode() != 0) {
    s_.controler(control);
    s_.rejeter(e);
    return;
  }
  // An account of the nature the kind does not offer is refused as one of another nature.
  if (!offers(s_.COMPT_NUMCP))
    return s_.refuser(e, "Le compte n'est pas de nature <" + s_.natureLabel(nature()) + "> !", control);
  if (!accepts(e, control)) return;
  s_.MIRVAE_NUMCP = s_.COMPT_NUMCP;
  VLIBCP1 = COMPT1_LIBCP;
  s_.ecran()->affiche("VLIBCP1", "NUMCP", "");
  chosen();
}

void HeaderAccount::compt1_choisir(Evt*) {
  if (s_.enVisualisation()) {
    s_.messageOk("Opération interdite en mode visualisation !");
    return;
  }
  EvtParamRef choix(5, &VLIBCP1, &COMPT1_LIBCP, nature(), "LIBCP", "N");
  s_.appelerProcedure("*", "CPCOMPT", "INTERFACE", "CHOIX_INTITULE_REDUIT", &choix, -1);
  s_.enFile("VLIBCP1");
}

}  // namespace entry
