// The checks of the header and of the document as a whole, and the account check
// shared by the header and the lines. A failed check shows its message, puts the
// focus on the faulty control, refuses its event and leaves the method result at 1.
#include "entry/gestion.h"

#include "host/database.h"
#include "host/session.h"
#include "host/text.h"
#include "kinds/operation_kinds.h"
#include "model/piece_counter.h"

namespace entry {

namespace {

// Whether a required text holds nothing but blanks, or nothing at all.
bool blank(const host::Donnee& text) { return host::text::trim(text.chaine()).empty(); }

}  // namespace

void EntryScreen::dtope(Evt* e) {
  if (!MIRVAE_DTOPE.estVide() && MIRVAE_DTOPE < PARAM_PDDEX) return refuser(e, libelle("0134"), "");
  if (!MIRVAE_DTOPE.estVide() && MIRVAE_DTOPE > PARAM_PDTCL) return refuser(e, libelle("0135"), "");
  // The due date follows the operation date.
  MIRVAE_DTECH = MIRVAE_DTOPE;
  ecran()->affiche("DTECH", "");
}

void EntryScreen::controler_compt(Evt* e) {
  Chaine P_1("P_1", "", "", 4, this), P_2("P_2", "", "", 4, this), P_3("P_3", "", "", 4, this);
  e->param(0, P_1, 0);
  e->param(1, P_2, 0);
  e->param(2, P_3, 0);
  erreurMethode(0, e);
  if (P_2.estVide()) return;

  Chaine V_CNATC("V_CNATC", "", "", 4, this), V_INATC("V_INATC", "", "", 4, this);
  V_CNATC = P_3;
  V_INATC = natureLabel(V_CNATC.chaine());
  if (auto why = readAccountForCheck(P_1.chaine(), P_2)) return refuserCompte(e, *why);
  if (COMPT_NATUC.position(V_CNATC.chaine()) == 0) {
    COMPT.raz();
    refuserCompte(e, "Le compte n'est pas de nature <" + V_INATC.chaine() + "> !");
  }
}

std::string EntryScreen::natureLabel(const std::string& letter) {
  Chaine V_CNATC("V_CNATC", "", "", 4, this), V_INATC("V_INATC", "", "", 4, this);
  V_CNATC = letter;
  EvtParamRef nature(2, &V_CNATC, &V_INATC);
  compta("LIBELLE_NATURE_COMPTE", &nature);
  return V_INATC.chaine();
}

namespace {

std::string closedToEntry(const std::string& number) { return "Le compte " + number + " est fermé à la saisie."; }

}  // namespace

std::optional<std::string> EntryScreen::readAccountForCheck(const std::string& column, const Donnee& value) {
  Champ colonne(column.c_str(), &COMPT);
  if (COMPT.lit(3, colonne, '=', value) != 0) return "Le compte est inexistant !";
  // An account left out of the lists (CCTRA "O") is said to be so, whatever its nature.
  if (COMPT_CCTRA == "O") {
    const std::string number = COMPT_NUMCP.chaine();
    COMPT.raz();
    return closedToEntry(number);
  }
  // The account again, among those the lists offer.
  COMPT.initRequete();
  COMPT.ajouteFiltre(COMPT_CCTRA, '#', "O");
  COMPT.ajouteFiltre(colonne, '=', value);
  COMPT.choisitIndex(column.c_str());
  COMPT.activeRequete();
  if (COMPT.suivant(3) != 0) COMPT.raz();
  return std::nullopt;
}

std::optional<std::string> EntryScreen::accountRefusedNow(const std::string& number) {
  host::Statement account = session().base().prepare("SELECT CCTRA FROM COMPT WHERE NUMCP = ?1");
  account.bind(1, number);
  if (!account.step()) return "Le compte " + number + " est inexistant !";
  if (account.text(0) == "O") return closedToEntry(number);
  return std::nullopt;
}

void EntryScreen::refuserCompte(Evt* e, const std::string& message) {
  messageOk(message);
  erreurMethode(1, e);
}

void EntryScreen::p1_sortie(Evt*) {}

void EntryScreen::grp1_sortie(Evt*) {
  procedure("CONTROLER_P1");
  if (erreurMethode() != 0) return;
  procedure("CONTROLER_GRP1");
}

void EntryScreen::controler_p1(Evt* e) {
  erreurMethode(1, e);
  if (MIRVAE_DTOPE.estVide()) return refuser(e, "La saisie d'une date d'opération est obligatoire !", "DTOPE");
  // The exercise's first day and the closing date are the dossier's as the save reads
  // them: another user may have moved them since the date was typed.
  if (PARAM.lit(3, PARAM_PNUME, '=', Valeur::entier(1)) == 0) {
    const std::string day = host::jourTexte(MIRVAE_DTOPE.jour());
    if (!PARAM_PDDEX.estVide() && MIRVAE_DTOPE < PARAM_PDDEX)
      return refuser(e,
                     "La date d'opération du " + day + " précède le début de l'exercice (" +
                         host::jourTexte(PARAM_PDDEX.jour()) + ") : saisissez une date de l'exercice.",
                     "DTOPE");
    if (!PARAM_PDTCL.estVide() && MIRVAE_DTOPE > PARAM_PDTCL)
      return refuser(e,
                     "La date d'opération du " + day + " dépasse la date de clôture de la saisie (" +
                         host::jourTexte(PARAM_PDTCL.jour()) + ") : saisissez une date antérieure.",
                     "DTOPE");
  }
  // The piece of an invoice or an expense note carries a due date: one without a day
  // would never fall due, nor age, nor be settled in its turn.
  if (kind_.dueDate != kinds::CreationDueDate::None && blank(MIRVAE_DTECH))
    return refuser(e, "La saisie d'une date d'échéance est obligatoire !", "DTECH");
  // The journal may have been typed: only one of the kind's nature takes the operation.
  if (!lireJournal() || JONAL_TYPJL != kind_.journalNature)
    return refuser(e, "Le journal <" + MIRVAE_NUMJL.chaine() + "> n'existe pas ou n'est pas de la nature attendue !",
                   "NUMJL");
  // Year-months compare as text: "YYYYMM".
  if (anneeMois() <= JONAL_CLOAM.chaine())
    return refuser(e, "Le journal <" + JONAL_NUMJL.chaine() + "> est clos pour cette date !", "DTOPE");
  // Blanks alone are no number, nor a label below: the ledger and its exports would
  // carry the piece without either. A journal numbered by hand draws none: the number
  // still to be drawn (the operation moved from a journal that does) would go into the
  // books as its number.
  if (blank(MIRVAE_NPIEC) || (MIRVAE_NPIEC.chaine() == host::text::kPiecePlaceholder && JONAL_NUMEROPI != "A"))
    return refuser(e, "La saisie d'un numéro de pièce est obligatoire !", "NPIEC");
  if (!numberFollowsDate(e) || !numberUnique(e)) return;
  erreurMethode(0, e);
}

// A piece number is one operation's in its journal and period: the counter's for a
// journal numbered automatically, the exercise for one numbered by hand. A number typed
// that another operation carries there is refused.
bool EntryScreen::numberUnique(Evt* e) {
  if (MIRVAE_NPIEC == host::text::kPiecePlaceholder) return true;
  host::Jour from = PARAM_PDDEX.jour(), to = PARAM_PDFEX.jour();
  if (JONAL_NUMEROPI == "A") {
    const model::CounterPeriod p =
        model::counterPeriod(JONAL_RAZPI == "O", MIRVAE_DTOPE.jour(), PARAM_PDDEX.jour(), PARAM_PDFEX.jour());
    from = p.from, to = p.to;
  }
  std::string types;
  for (int kind = 1; kind <= 6; ++kind) types += std::string(kind > 1 ? ", '" : "'") + kinds::operationKind(kind).type + "'";
  host::Statement same = session().base().prepare(
      "SELECT DTOPE FROM MIRVAE WHERE TYPE IN (" + types + ") AND NPIEC = ?1 AND NUMJL = ?2 AND IDENT <> ?3 AND "
      "DTOPE >= ?4 AND DTOPE <= ?5 LIMIT 1");
  same.bind(1, MIRVAE_NPIEC.chaine()).bind(2, JONAL_NUMJL.chaine()).bind(3, MIRVAE_IDENT.chaine());
  same.bind(4, from ? host::jourIso(from) : "").bind(5, to ? host::jourIso(to) : "9999-12-31");
  if (!same.step()) return true;
  refuser(e,
          "Le numéro de pièce " + MIRVAE_NPIEC.chaine() + " est déjà celui de l'opération du " +
              host::jourTexte(host::lireJour(same.text(0)).value_or(host::Jour())) + " dans le journal " +
              JONAL_NUMJL.chaine() + " !",
          "NPIEC");
  return false;
}

// A number drawn from a journal's counter belongs to that journal and to the period of
// the date it was drawn for. A new operation whose date or journal changed since takes
// a number of its own period, the first given back; a saved one keeps its number, so
// its date stays in that number's period: elsewhere it would take another's number.
bool EntryScreen::numberFollowsDate(Evt* e) {
  auto periodOf = [&](const host::Jour& day) {
    return model::counterPeriod(JONAL_RAZPI == "O", day, PARAM_PDDEX.jour(), PARAM_PDFEX.jour());
  };
  const std::string key = periodOf(MIRVAE_DTOPE.jour()).key;
  if (enCreation()) {
    if (held_.number == 0 || (held_.journal == JONAL_NUMJL.chaine() && held_.key == key)) return true;
    const std::string drawn = held_.npiec;
    giveUpHeldNumber(kNumberReplaced);
    // A journal numbered by hand: the number is the person's to type.
    MIRVAE_NPIEC = JONAL_NUMEROPI == "A" ? host::text::kPiecePlaceholder : "";
    ecran()->affiche("NPIEC", "");
    if (MIRVAE_NPIEC.estVide()) {
      refuser(e, "La saisie d'un numéro de pièce est obligatoire !", "NPIEC");
      return false;
    }
    procedure("INCREMENTE_NUMERO_PIECE");
    if (refuse()) return false;
    if (std::size_t at = MIRVAE_INPIE.chaine().find(drawn); !drawn.empty() && at != std::string::npos)
      MIRVAE_INPIE = MIRVAE_INPIE.chaine().replace(at, drawn.size(), MIRVAE_NPIEC.chaine());
    ecran()->affiche("NPIEC", "INPIE", "");
    return true;
  }
  if (JONAL_NUMEROPI != "A" || STORED_MIRVAE.lit(3, STORED_MIRVAE_IDENT, '=', MIRVAE_IDENT) != 0) return true;
  const model::CounterPeriod numbered = periodOf(STORED_MIRVAE.valeur("DTOPE").jour());
  if (STORED_MIRVAE.valeur("NUMJL").chaine() != JONAL_NUMJL.chaine() || numbered.key == key) return true;
  const std::string within = numbered.from && numbered.to ? " du " + host::jourTexte(numbered.from) + " au " +
                                                                host::jourTexte(numbered.to)
                                                          : "";
  refuser(e,
          "La pièce " + MIRVAE_NPIEC.chaine() + " est numérotée dans la période" + within +
              " : sa date ne peut en sortir. Supprimez l'opération et saisissez-la de nouveau.",
          "DTOPE");
  return false;
}

void EntryScreen::controler_grp1(Evt* e) {
  erreurMethode(1, e);
  for (Part* part : parts_)
    if (!part->headerAccepted(e)) return;
  if (blank(MIRVAE_INPIE)) return refuser(e, "La saisie d'un libellé de pièce est obligatoire !", "INPIE");
  erreurMethode(0, e);
}

void EntryScreen::controler_lst(Evt* e) {
  erreurMethode(1, e);
  MEM_MIRVAL.initRequete();
  if (MEM_MIRVAL.nombre() == 0) return refuser(e, "Aucune ligne n'a été saisie.@La validation est impossible !", "");
  for (Part* part : parts_)
    if (!part->linesAccepted(e)) return;
  erreurMethode(0, e);
}

// After the kinds' own checks of the lines, which may say it in their words.
bool EntryScreen::lineAccountsOpen(Evt* e) {
  std::optional<std::string> refused;
  MEM_MIRVAL.initRequete();
  MEM_MIRVAL.activeRequete();
  for (int rc = MEM_MIRVAL.suivant(3); rc == 0 && !refused; rc = MEM_MIRVAL.suivant(1))
    if (const std::string number = MEM_MIRVAL.valeur("NUMCP").chaine(); !number.empty())
      refused = accountRefusedNow(number);
  MEM_MIRVAL.initRequete();
  if (refused) refuser(e, *refused, "");
  return !refused;
}

}  // namespace entry
