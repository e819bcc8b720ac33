#include "posting/verifier_modif_piece.h"

#include "host/database.h"
#include "host/session.h"

using namespace host;

namespace posting {

MIRVAEVerifier_modif_piece::MIRVAEVerifier_modif_piece(Evt* e) : Traitmnt(e) {
  nomBase("CP");
  nomLibelles("LIBE1", "LIBEL");
  nomTable("MIRVAE", nullptr);
  lancement()->param(0, P_FLAG_E, 1);
  lancement()->param(1, P_NPIES, 0);
  if (lancement()->nbParams() > 2) lancement()->param(2, P_CHANGE, 0);
  addBranch("DEBUT", &MIRVAEVerifier_modif_piece::debut);
  addBranch("FAIRE", &MIRVAEVerifier_modif_piece::faire);
}

void MIRVAEVerifier_modif_piece::debut(Evt* e) {
  if (PARAM.lit(3, PARAM_PNUME, '=', Valeur::entier(1)) != 0) sortir(e, 0);
}

void MIRVAEVerifier_modif_piece::faire(Evt* e) {
  P_FLAG_E = 0;
  if (P_NPIES.estVide()) return sortir(e, 0);
  if (PIECE.lit(3, PIECE_NPIES, '=', P_NPIES) != 0) {
    P_FLAG_E = -1;
    return sortir(e, 0);
  }
  if (PIECE_IMPUT == "O") {
    refuser("Cette pièce est validée définitivement.");
    return sortir(e, 0);
  }
  // The settlement of a filed return is part of it: changed, the return would name a
  // piece that is gone, and the next one would read the new piece as a late entry.
  const std::string vatReturn = filedVatReturn();
  if (!vatReturn.empty()) {
    refuser("Cette pièce règle la déclaration de TVA déposée " + vatReturn + ".");
    return sortir(e, 0);
  }

  // A settlement letters what it settles: said first, it names the piece that settled.
  lireMouvements();
  for (int rc = MOUVE.suivant(3); rc == 0 && P_FLAG_E == 0; rc = MOUVE.suivant(1)) {
    ECHEA.initRequete();
    ECHEA.ajouteFiltre(ECHEA_INDX1, '=', MOUVE_UNIQ);
    ECHEA.activeRequete();
    for (int due = ECHEA.suivant(3); due == 0; due = ECHEA.suivant(1)) {
      if (!(ECHEA_UNIQR == 0)) {
        refuser("Cette pièce est totalement ou partiellement réglée" + settledBy() + ".");
        break;
      }
    }
  }

  if (P_FLAG_E == 0) {
    lireMouvements();
    for (int rc = MOUVE.suivant(3); rc == 0; rc = MOUVE.suivant(1)) {
      if (!MOUVE_RELET.estVide() || !MOUVE_RRAPB.estVide()) {
        refuser("Cette pièce contient un mouvement lettré ou pointé.");
        break;
      }
    }
  }

  // A piece that may change leaves the end of the process to the model's course.
  if (P_FLAG_E == 1) sortir(e, 0);
}

void MIRVAEVerifier_modif_piece::refuser(const std::string& reason) {
  P_FLAG_E = 1;
  EvtParamVal texte(1, reason + (P_CHANGE == "S" ? "@La suppression est impossible !" : "@La modification est impossible !"));
  appelerProcedure("*", "CPMESSAG", "INTERFACE", "MESS_OK", &texte, -1);
}

// The piece whose movement settled the due date in ECHEA, by its number and journal
// (" par la pièce 3 du journal BQ1"); "" when it cannot be read.
std::string MIRVAEVerifier_modif_piece::settledBy() {
  if (PAYING.lit(3, PAYING_UNIQ, '=', ECHEA_UNIQR) != 0 ||
      PAYING_PIECE.lit(3, PAYING_PIECE_NPIES, '=', PAYING_NPIES) != 0 || PAYING_PIECE_NPIEC.estVide())
    return "";
  return " par la pièce " + PAYING_PIECE_NPIEC.chaine() + " du journal " + PAYING_PIECE_NUMJL.chaine();
}

// The period of the filed VAT return the piece settles ("du 01/01/2026 au 31/03/2026");
// "" when it settles none.
std::string MIRVAEVerifier_modif_piece::filedVatReturn() {
  Statement filed = session().base().prepare("SELECT PERIOD_START, PERIOD_END FROM VAT_RETURN WHERE NPIES = ?1");
  filed.bind(1, P_NPIES.chaine());
  if (!filed.step()) return "";
  auto day = [&](int column) { return jourTexte(lireJour(filed.text(column)).value_or(Jour())); };
  return "du " + day(0) + " au " + day(1);
}

// The piece's movements: their NLIGS begins with its number.
void MIRVAEVerifier_modif_piece::lireMouvements() {
  MOUVE.initRequete();
  MOUVE.ajouteFiltre(MOUVE_NLIGS, '/', PIECE_NPIES);
  MOUVE.choisitIndex("NLIGS");
  MOUVE.activeRequete();
}

}  // namespace posting
