/*
 * Message procedures of the host's modules. Cpmessag shows a text, asks a yes/no question, offers
 * an OK-or-memo dialog, or shows a memo's label. MirvaeBiblioproc reports a failed read or write
 * of data with the screen, step and code its caller gives. Each branch checks its parameter count
 * before it talks to the person through the session.
 */
#include "services/messages.h"

#include "host/error.h"
#include "host/session.h"
#include "services/common.h"

namespace services {

using namespace host;

Cpmessag::Cpmessag(Evt* e) : Automate(e) {
  nomLibelles("LIBE1", "LIBEL");
  addBranch("MESS_OK", &Cpmessag::mess_ok);
  addBranch("MESS_ON", &Cpmessag::mess_on);
  addBranch("MESS_OK2", &Cpmessag::mess_ok2);
  addBranch("MESS_OK3", &Cpmessag::mess_ok3);
}

void Cpmessag::mess_ok(Evt* e) {
  exigerParametres(e, 1);
  session().montrer(e->parametre(0).chaine());
}

void Cpmessag::mess_on(Evt* e) { questionOuiNon(*this, e); }

void Cpmessag::mess_ok2(Evt* e) {
  exigerParametres(e, 2);
  std::string answer = session().dialoguer("Information", e->parametre(0).chaine(), {"1~OK", "2~Voir le mémo"});
  // The dialog's answer is written back into the second parameter for the caller to test.
  e->parametre(1) = answer;
}

void Cpmessag::mess_ok3(Evt* e) {
  exigerParametres(e, 1);
  std::string memo = e->parametre(0).chaine();
  std::string text;
  try {
    text = libelle(memo);
  } catch (const HostError&) {
    text = "Le mémo « " + memo + " » est introuvable.";
  }
  session().montrer(text);
}

MirvaeBiblioproc::MirvaeBiblioproc(Evt* e) : Automate(e) {
  nomBase("MIRVAE");
  addBranch("ERREUR_TABLE", &MirvaeBiblioproc::erreur_table);
}

void MirvaeBiblioproc::erreur_table(Evt* e) {
  exigerParametres(e, 3);
  // The person is told what it means for them; the codes are for whoever they ask.
  session().montrer("Une donnée n'a pas pu être lue ou écrite.@(Pour l'assistance : écran " +
                    e->parametre(0).chaine() + ", étape " + e->parametre(1).chaine() + ", code " +
                    e->parametre(2).chaine() + ".)");
}

bool questionOuiNon(Automate& self, Evt* e) {
  exigerParametres(e, 1);
  bool yes = self.session().demander(e->parametre(0).chaine());
  // Besides the return value, the answer reaches the procedure's caller as the method's status: 1
  // for yes, 0 for no.
  self.erreurMethode(yes ? 1 : 0, e);
  return yes;
}

}  // namespace services
