/*
 * Loads a currency of the dossier into the I_MONNAIE interface. LECTURE loads the code it is
 * passed, and CHOIX loads the one the user picks from MONNAIE's codes and names, then returns it
 * in the first parameter. An empty or unknown code throws HostError.
 */
#include "services/monnaie.h"

#include "host/error.h"
#include "host/session.h"
#include "services/common.h"

namespace services {

using namespace host;

namespace {

void readCurrency(const std::string& code) {
  if (code.empty()) throw HostError("monnaie non renseignée");
  if (!remplirInterface("I_MONNAIE", "MONNAIE", "IDENT", Valeur::texte(code)))
    throw HostError("monnaie « " + code + " » inconnue du dossier");
}

}  // namespace

Monnaie::Monnaie(Evt* e) : Automate(e) {
  nomBase("CP");
  addBranch("LECTURE", &Monnaie::lecture);
  addBranch("CHOIX", &Monnaie::choix);
}

void Monnaie::lecture(Evt* e) {
  exigerParametres(e, 1);
  readCurrency(e->parametre(0).chaine());
}

void Monnaie::choix(Evt* e) {
  exigerParametres(e, 1);
  auto [codes, names] = keysWithDetails(session().base(), "SELECT IDENT, LIBELLE FROM MONNAIE ORDER BY IDENT");
  std::optional<std::string> pick = fenetreDeChoix(session(), "Monnaies", codes, names);
  if (!pick) {
    // A dismissed window gives status 2 and leaves the parameter as it was.
    erreurMethode(2, e);
    return;
  }
  readCurrency(*pick);
  e->parametre(0) = *pick;
}

}  // namespace services
