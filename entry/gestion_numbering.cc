// Piece numbering. The journal of the operation says whether its pieces are numbered
// by hand or drawn from its counter, with prefixes built from the operation's year
// and month. "[PIECE]" stands for a number not drawn yet: in NPIEC until the number
// is drawn, in INPIE until the number replaces it.
#include "entry/gestion.h"
#include "host/session.h"
#include "host/snapshot.h"
#include "host/text.h"
#include "model/piece_counter.h"

namespace entry {

using host::text::kPiecePlaceholder;


void EntryScreen::npiec_entree(Evt*) { procedure("PREFIXE_NUMERO_PIECE"); }

void EntryScreen::prefixe_numero_piece(Evt*) {
  lireJournal();
  if (JONAL_NUMEROPI == "A" || JONAL_PREFIXPI.estVide()) return;
  // The prefix is made of the operation's year and month: none before the date is known.
  std::string yearMonth = anneeMois();
  if (yearMonth.empty()) return;
  if (MIRVAE_NPIEC == kPiecePlaceholder) {
    MIRVAE_NPIEC = prefixe(JONAL_PREFIXPI, yearMonth);
    ecran()->affiche("NPIEC", "");
  }
}

void EntryScreen::npiec(Evt* e) {
  lireJournal();
  bool automatique = JONAL_NUMEROPI == "A";
  if (MIRVAE_NPIEC.estVide() && !automatique) {
    messageOk(libelle("0413"));
    host::Message::nettoie(this);
    controler("NPIEC");
    rejeter(e);
    return;
  }
  if (!MIRVAE_NPIEC.estVide() && !automatique && MIRVAE_INPIE.position(kPiecePlaceholder) > 0) {
    remplacerPieceDansLibelle();
    ecran()->affiche("INPIE", "");
  }
  if (MIRVAE_NPIEC != kPiecePlaceholder && automatique) {
    bool oui = question("Le journal " + MIRVAE_NUMJL.chaine() + " est défini avec une numérotation automatique." +
                        "@Confirmez-vous la saisie du N° pièce ?");
    V_CHOIX = oui ? 1 : 0;
    if (V_CHOIX != "1") {
      MIRVAE_NPIEC = kPiecePlaceholder;
      ecran()->affiche("NPIEC", "");
      controler("NPIEC");
      rejeter(e);
    }
  }
}

void EntryScreen::inpie_entree(Evt*) { procedure("PREFIXE_INTITULE_PIECE"); }

void EntryScreen::prefixe_intitule_piece(Evt*) {
  lireJournal();
  if (JONAL_PREFIXIN.estVide()) return;
  std::string yearMonth = anneeMois();
  if (yearMonth.empty()) return;
  if (MIRVAE_INPIE.estVide()) {
    MIRVAE_INPIE = prefixe(JONAL_PREFIXIN, yearMonth) + " " + MIRVAE_NPIEC.chaine();
    ecran()->affiche("INPIE", "");
  }
}

// The number is drawn when the user leaves the header for the lines: the date and
// the journal are known by then.
void EntryScreen::lst_entree(Evt*) {
  if (!enCreation()) return;
  procedure("INCREMENTE_NUMERO_PIECE");
  if (refuse()) return;
  if (MIRVAE_INPIE.position(kPiecePlaceholder) > 0) remplacerPieceDansLibelle();
  ecran()->affiche("NPIEC", "INPIE", "");
}

void EntryScreen::incremente_numero_piece(Evt* e) {
  lireJournal();
  if (MIRVAE_NPIEC != kPiecePlaceholder || JONAL_NUMEROPI != "A") return;
  // The counter's period comes from the date: nothing is drawn before it is known.
  std::string yearMonth = anneeMois();
  if (yearMonth.empty()) return;
  // A number drawn before for this operation, then typed over, is not kept beside the new one.
  giveUpHeldNumber(kNumberReplaced);

  Chaine V_MOIS_NUMERO_PIECE("V_MOIS_NUMERO_PIECE", "", "", 4, this);
  Double V_NUMERO_PIECE("V_NUMERO_PIECE", "N° pièce calculé", "-#,###,###,##0", 4, this);
  Entier V_ERREUR_NUMERO_PIECE("V_ERREUR_NUMERO_PIECE", "", "", 4, this);
  V_MOIS_NUMERO_PIECE =
      model::counterPeriod(JONAL_RAZPI == "O", MIRVAE_DTOPE.jour(), PARAM_PDDEX.jour(), PARAM_PDFEX.jour()).key;
  Chaine journal(JONAL_NUMJL.chaine());
  EvtParamRef compteur(4, &journal, &V_MOIS_NUMERO_PIECE, &V_NUMERO_PIECE, &V_ERREUR_NUMERO_PIECE);
  compta("INCREMENTE_NUMERO_PIECE", &compteur);

  if (V_ERREUR_NUMERO_PIECE == 1) messageOk("N° de pièce impossible à modifier dans la table NUMPI");
  if (V_ERREUR_NUMERO_PIECE == 2) {
    messageOk("La numérotation automatique de la pièce@est déjà réservée...Recommencez");
    controler("NPIEC");
    rejeter(e);
    return;
  }
  MIRVAE_NPIEC = std::to_string(V_NUMERO_PIECE.entier());
  if (!JONAL_PREFIXPI.estVide()) MIRVAE_NPIEC = prefixe(JONAL_PREFIXPI, yearMonth) + MIRVAE_NPIEC.chaine();
  // A number the counter did not keep (error 1) is not the counter's to give back.
  if (V_ERREUR_NUMERO_PIECE != 0) return;
  held_ = {journal.chaine(), V_MOIS_NUMERO_PIECE.chaine(), MIRVAE_NPIEC.chaine(), V_NUMERO_PIECE.entier()};
  Chaine npiec(held_.npiec);
  EvtParamRef holding(5, &journal, &V_MOIS_NUMERO_PIECE, &V_NUMERO_PIECE, &npiec, &MIRVAE_DTOPE);
  compta("HOLD_PIECE_NUMBER", &holding);
}

void EntryScreen::keepHeldNumber() {
  if (held_.number == 0) return;
  if (MIRVAE_NPIEC.chaine() != held_.npiec) return giveUpHeldNumber(kNumberReplaced);
  Chaine journal(held_.journal), key(held_.key);
  Entier number(held_.number);
  EvtParamRef kept(3, &journal, &key, &number);
  compta("RELEASE_PIECE_NUMBER", &kept);
  held_ = {};
}

void EntryScreen::giveUpHeldNumber(const char* reason) {
  if (held_.number == 0) return;
  Chaine journal(held_.journal), key(held_.key), why(reason);
  Entier number(held_.number), givenBack(0);
  EvtParamRef cancelled(5, &journal, &key, &number, &why, &givenBack);
  compta("CANCEL_PIECE_NUMBER", &cancelled);
  held_ = {};
}

void EntryScreen::aband_doc(Evt* e) {
  const bool creation = enCreation();
  if (creation) giveUpHeldNumber(kNumberAbandoned);
  for (Part* part : parts_) part->linesLeaving();
  Gestion_document2::aband_doc(e);
  if (creation || estTermine()) return;
  for (Part* part : parts_) part->linesReread();
  // The lines read again as saved take back their saved breakdown, not the one given up.
  forEachLine([this](Table& line) {
    if (!line.valeur("IDENT").estVide()) readSavedBreakdown(line.valeur("IDENT").chaine());
  });
}

// The session closes the screen: the creation it still showed is given up, in a unit of
// its own when the close comes outside a user action (the tab or session ended).
void EntryScreen::closing() {
  session().dansUnite([this] {
    for (Part* part : parts_) part->linesLeaving();
  });
  if (held_.number == 0) return;
  // Given up on a copy: an attempt played again finds the number still held.
  HeldNumber held = held_;
  session().dansUnite([this, held] {
    held_ = held;
    giveUpHeldNumber(kNumberClosed);
  });
}

void EntryScreen::keepState(host::Snapshot& snapshot) {
  Gestion_document2::keepState(snapshot);
  snapshot.keep(held_);
}

}  // namespace entry
