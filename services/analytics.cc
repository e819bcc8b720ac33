/*
 * Answers "LECTURE" and "CHOIX" for one code table fixed by the subclass: interface table, source,
 * key and label columns, and window title. Both read through remplirInterface, which replaces the
 * interface table's contents with the matching source row.
 */
#include "services/analytics.h"

#include "host/session.h"
#include "services/common.h"

namespace services {

using namespace host;

AnalyticCodes::AnalyticCodes(Evt* e, const char* interfaceTable, const char* source, const char* key,
                             const char* label, const char* window)
    : Automate(e), interface_(interfaceTable), source_(source), key_(key), label_(label), window_(window) {
  nomBase("CP");
  addBranch("LECTURE", &AnalyticCodes::lecture);
  addBranch("CHOIX", &AnalyticCodes::choix);
}

bool AnalyticCodes::read(const std::string& code) {
  return remplirInterface(interface_, source_, key_, Valeur::texte(code));
}

void AnalyticCodes::lecture(Evt* e) {
  exigerParametres(e, 1);
  erreurMethode(read(e->parametre(0).chaine()) ? 0 : 1, e);
}

void AnalyticCodes::choix(Evt* e) {
  exigerParametres(e, 1);
  auto [codes, titles] = keysWithDetails(session().base(), std::string("SELECT ") + key_ + ", " + label_ + " FROM " +
                                                           source_ + " ORDER BY " + key_);
  // A pick not among the listed codes makes fenetreDeChoix throw, so only a listed code reaches
  // read.
  std::optional<std::string> pick = fenetreDeChoix(session(), window_, codes, titles);
  if (!pick) {
    read(e->parametre(0).chaine());
    erreurMethode(1, e);
    return;
  }
  read(*pick);
  e->parametre(0) = *pick;
}

}  // namespace services
