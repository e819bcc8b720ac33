/*
 * Registers the VAT code choice as the "CHOIX" branch of an automaton on the "CP" base. choix
 * lists the codes of the requested type, each with its rate in force today. It then shows them in
 * a choice window and writes back the pick together with an error code.
 */
#include "services/cpcdtva.h"

#include <algorithm>

#include "host/clock.h"
#include "host/database.h"
#include "host/session.h"
#include "host/value.h"
#include "services/common.h"

namespace services {

using namespace host;

Cpcdtva::Cpcdtva(Evt* e) : Automate(e) {
  nomBase("CP");
  addBranch("CHOIX", &Cpcdtva::choix);
}

void Cpcdtva::choix(Evt* e) {
  exigerParametres(e, 3);
  std::string type = e->parametre(2).chaine();
  // Each code shows its rate in force today and its title: a person picks a VAT
  // code by its rate.
  Statement s = session().base().prepare(
      "SELECT COTVA, LIBELLE, (SELECT TXTVA FROM HISTVA h WHERE h.COTVA = CDTVA.COTVA AND h.DTDEB <= ?1 "
      "ORDER BY DTDEB DESC LIMIT 1) FROM CDTVA WHERE ?2 = '' OR TYTVA = ?2 ORDER BY COTVA");
  std::string today = jourIso(clock::today());
  s.bind(1, std::string_view(today));
  // The single ?2 serves both tests, so an empty type matches every row.
  s.bind(2, std::string_view(type));
  std::vector<std::string> codes, details;
  while (s.step()) {
    codes.push_back(s.text(0));
    std::string rate = s.text(2);
    // A stored "20.0" shows as "20 %" and "5.5" as "5,5 %". A code with no rate in force yet shows
    // its title alone.
    if (rate.ends_with(".0")) rate.resize(rate.size() - 2);
    std::replace(rate.begin(), rate.end(), '.', ',');
    details.push_back(rate.empty() ? s.text(1) : rate + " % — " + s.text(1));
  }
  std::string window = type == "V" ? "Codes de TVA collectée" : type == "A" ? "Codes de TVA déductible"
                       : type.empty() ? "Codes de TVA" : "Codes de TVA de type " + type;
  std::optional<std::string> pick = fenetreDeChoix(session(), window, codes, details);
  if (pick) e->parametre(0) = *pick;
  int error = pick ? 0 : 2;
  e->parametre(1) = error;
  erreurMethode(error, e);
}

}  // namespace services
