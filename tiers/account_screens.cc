/*
 * Screens for one family of accounts at a time (clients, suppliers, staff, or the chart's general
 * accounts): a list that filters COMPT by the family's nature and opens a card, and a card that
 * creates, edits, closes or reopens one account. The list launches the card with the family code
 * and account number as launch parameters, which the card's constructor copies before `debut`
 * reads the row. On save, the card gathers only its family's columns, passes them through
 * `accountFlaw`, writes the completed values and records them in the audit trail. Closing and
 * reopening go through `closingFlaw` and only touch CCTRA.
 */
#include "tiers/account_screens.h"

#include "host/audit.h"
#include "host/error.h"
#include "host/registry.h"
#include "host/session.h"
#include "host/text.h"
#include "model/step.h"

namespace tiers {

using host::Evt;

namespace {

// Each family has a code, a nature, a number root and a display name; 'G' has an empty nature and
// root, so its accounts take any number and no forced nature.
const AccountFamily kFamilies[] = {
    {'C', "C", "411", "Client"},
    {'F', "F", "401", "Fournisseur"},
    {'A', "A", "421", "Salarié"},
    {'G', "", "", "Compte"},
};

// The columns each family's card shows; the tiers columns are a client's, a
// supplier's or a staff member's only, the charge account a supplier's.
enum Shown : unsigned { kGeneral = 1, kClient = 2, kSupplier = 4, kStaff = 8, kTiers = kClient | kSupplier | kStaff };
struct CardColumn {
  const char* name;
  unsigned families;
};
const CardColumn kCardColumns[] = {
    {"LIBCP", kGeneral | kTiers},    {"NATUC", kGeneral},           {"COTVA", kGeneral},
    {"ADRE1", kTiers},               {"ADRE2", kTiers},             {"CPOCP", kTiers},
    {"VILCP", kTiers},               {"COUNTRY", kClient | kSupplier}, {"SIREN", kClient | kSupplier},
    {"VAT_NUMBER", kClient | kSupplier}, {"CTYPR", kTiers},         {"JLTRT", kTiers},
    {"IBAN", kTiers},                {"CHARGE_ACCOUNT", kSupplier},
};

// Any code other than C, F or A counts as general, as 'G' does.
unsigned bitOf(const AccountFamily& family) {
  return family.code == 'C' ? kClient : family.code == 'F' ? kSupplier : family.code == 'A' ? kStaff : kGeneral;
}

// Capitalises an ASCII lowercase first letter and adds a period: "libellé vide" gives "Libellé
// vide."; a first byte outside a–z is left as it is.
std::string sentence(const std::string& reason) {
  std::string text = reason;
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text + ".";
}

// Shows `text` to the person in front of `screen`.
void tell(host::Automate& screen, const std::string& text) {
  host::EvtParamRef evt(1, text);
  screen.appelerProcedure("*", "CPMESSAG", "INTERFACE", "MESS_OK", &evt, -1);
}

}  // namespace

const AccountFamily& accountFamily(char code) {
  for (const AccountFamily& f : kFamilies)
    if (f.code == code) return f;
  throw host::HostError(std::string("famille de comptes « ") + code + " » inconnue (C, F, A ou G)");
}

// ---------------------------------------------------------------------------- the card

AccountCard::AccountCard(Evt* e) : Traitecr(e) {
  // Copies up to three launch parameters in order, so a launch with fewer leaves the rest
  // untouched; the flag is set for P_RETOUR alone, the parameter `b_enregistrer` fills with the
  // saved number.
  if (Evt* launch = lancement()) {
    host::Donnee* params[] = {&P_SORTE, &P_NUMCP, &P_RETOUR};
    const int count = std::min<int>(launch->nbParams(), std::size(params));
    for (int i = 0; i < count; ++i) launch->param(i, *params[i], params[i] == &P_RETOUR);
  }
  nomBase("CP");
  nomEcran("TIERS_ACCOUNT");
  addBranch("DEBUT", [this](Evt* ev) { debut(ev); });
  addBranch("LIBCP", &AccountCard::libcp);
  addBranch("CTRL_CHOISIR", &AccountCard::ctrl_choisir);
  addBranch("B_ENREGISTRER", &AccountCard::b_enregistrer);
  addBranch("B_CLORE", &AccountCard::b_clore);
  addBranch("B_ROUVRIR", &AccountCard::b_rouvrir);
  addBranch("B_ABANDONNER", &AccountCard::b_abandonner);
}

std::vector<std::pair<const char*, host::Chaine*>> AccountCard::columns() {
  std::vector<std::pair<const char*, host::Chaine*>> out;
  for (const CardColumn& c : kCardColumns)
    if (c.families & bitOf(family())) out.emplace_back(c.name, static_cast<host::Chaine*>(variable(c.name)));
  return out;
}

// Joins NUMCP and the shown columns with the 0x1F separator, so ("AB","C") and ("A","BC") give
// different strings.
std::string AccountCard::cardHeld() {
  std::string held = NUMCP.chaine();
  for (auto& [column, value] : columns()) held += '\x1f' + value->chaine();
  return held;
}

void AccountCard::say(const std::string& text) { tell(*this, text); }

void AccountCard::refuse(Evt* e, const std::string& why, const char* control) {
  say(why);
  controler(control, "");
  rejeter(e);
}

void AccountCard::showState() {
  // V_ETAT reads, for example, "Nouveau client" for a new account of family C.
  const bool closed = !creating() && COMPT_CCTRA == "O";
  // Shown, never typed: what the card holds, and which family a new account joins.
  V_ETAT = creating() ? "Nouveau " + host::text::lower(family().one) : closed ? "Clos" : "Ouvert";
  ecran()->interdit("V_ETAT");
  // A new card hides both buttons, a closed one only B_CLORE, an open one only B_ROUVRIR.
  if (creating()) ecran()->cacher("B_CLORE", "B_ROUVRIR");
  else if (closed) ecran()->cacher("B_CLORE");
  else ecran()->cacher("B_ROUVRIR");
}

void AccountCard::debut(Evt* e) {
  ecran()->cacher("P_SORTE", "P_NUMCP", "P_RETOUR", "V_PROPOSE");
  for (const CardColumn& c : kCardColumns)
    if (!(c.families & bitOf(family()))) ecran()->cacher(c.name);
  if (creating()) {
    COMPT.raz();
  } else {
    // A nonzero return from `lit` is taken as the row being gone; the empty control focuses no
    // field.
    if (COMPT.lit(3, COMPT_NUMCP, '=', P_NUMCP) != 0) return refuse(e, "Le compte " + P_NUMCP.chaine() + " n'existe plus.", "");
    NUMCP = P_NUMCP;
    for (auto& [column, value] : columns()) *value = COMPT.valeur(column).chaine();
    // The number is the row's key, so an existing account's number cannot be retyped here.
    ecran()->interdit("NUMCP");
  }
  showState();
}

// A new account is offered a number made from its title, until the person types
// one of their own.
void AccountCard::libcp(Evt*) {
  // The number is rewritten only while it is empty or still the last proposal: a title "Bar" after
  // "Brasserie Dupré" turns 411BRASSERI into 411BAR, but a number typed by the person stays. The
  // general family has no root and gets no proposal.
  if (!creating() || family().root[0] == 0 || (!NUMCP.estVide() && NUMCP != V_PROPOSE.chaine())) return;
  NUMCP = proposedNumber(session().base(), family().root, LIBCP.chaine());
  V_PROPOSE = NUMCP;
  ecran()->affiche("NUMCP");
}

// A supplier's charge account is chosen among the chart's class-6 accounts.
void AccountCard::ctrl_choisir(Evt* e) {
  // Any other control gets the "no choice list" answer; only CHARGE_ACCOUNT gets the account
  // choice, with the pattern "6*".
  if (e->parametre(0).chaine() != "CHARGE_ACCOUNT") return model::sayNoChoiceList(*this);
  host::EvtParamRef choice(5, &CHARGE_ACCOUNT, "6*", "", "NUMCP", "N");
  appelerProcedure("*", "CPCOMPT", "INTERFACE", "CHOIX_INTITULE_REDUIT", &choice, -1);
}

void AccountCard::b_enregistrer(Evt* e) {
  const AccountFamily& f = family();
  AccountValues v;
  v["NUMCP"] = host::text::upper(host::text::trim(NUMCP.chaine()));
  for (auto& [column, value] : columns()) v[column] = host::text::trim(value->chaine());
  if (creating()) {
    // The general family's empty root matches any number.
    if (v["NUMCP"].rfind(f.root, 0) != 0)
      return refuse(e, std::string("Le numéro d'un compte ") + host::text::lower(f.one) + " commence par " + f.root + ".",
                    "NUMCP");
    if (COMPT.lit(3, COMPT_NUMCP, '=', v["NUMCP"]) == 0) {
      // The lookup loaded the existing row into COMPT, so it is reset, as `debut` does for a new
      // card.
      COMPT.raz();
      return refuse(e, "Le compte " + v["NUMCP"] + " existe déjà.", "NUMCP");
    }
    // A tiers card forces its nature only at creation; on update NATUC is not one of its columns,
    // so `accountFlaw` reads the stored nature.
    if (f.nature[0]) v["NATUC"] = f.nature;
  }
  // A client, a supplier or a staff member is kept on its own card, where its tiers
  // columns are, and listed there.
  if (!f.nature[0] && v["NATUC"].find_first_of("CFA") != std::string::npos)
    return refuse(e, "Un compte client (C), fournisseur (F) ou salarié (A) se crée dans la liste de sa famille.",
                  "NATUC");
  const AccountUse use = f.nature[0] ? AccountUse::tiers : AccountUse::chart;
  // `accountFlaw` may complete `v` (a derived nature, blanks removed, capitals), so the values
  // written and audited below are the completed ones.
  if (auto flaw = accountFlaw(session().base(), use, v)) return refuse(e, sentence(flaw->why), flaw->column.c_str());
  // The trail keeps the card as it was read and as it is saved: an IBAN changed
  // here changes where the bank matching looks for this tiers.
  std::vector<std::pair<std::string, std::string>> before, after;
  for (const auto& [column, value] : v) {
    // Nothing is kept as "before" for a new account, so its audit entry has an empty first state.
    if (!creating()) before.emplace_back(column, COMPT.valeur(column).stockage());
    after.emplace_back(column, value);
    COMPT.affecter(column, host::Valeur::texte(value));
  }
  // Written back only if nobody changed the row since the card read it.
  COMPT.ecrit();
  host::audit::record(session().base(), {host::audit::kAccountSaved, host::text::lower(f.one), v["NUMCP"], "",
                                         before.empty() ? "" : host::audit::json(before), host::audit::json(after)});
  P_RETOUR = v["NUMCP"];
  say(std::string(f.one) + " « " + v["LIBCP"] + " » enregistré, compte " + v["NUMCP"] + ".");
  sortir(e, 0);
}

// Closing is refused for an unsaved account; reopening skips `closingFlaw` and stores an empty
// CCTRA rather than "N".
void AccountCard::setClosed(Evt* e, bool closed) {
  if (creating()) return rejeter(e);
  const std::string number = P_NUMCP.chaine();
  if (closed)
    if (auto why = closingFlaw(session().base(), number)) return refuse(e, sentence(*why), "");
  const std::string was = COMPT.valeur("CCTRA").stockage();
  COMPT.affecter("CCTRA", host::Valeur::texte(closed ? "O" : ""));
  COMPT.ecrit();
  host::audit::record(session().base(),
                      {closed ? host::audit::kAccountClosed : host::audit::kAccountReopened,
                       host::text::lower(family().one), number, "", host::audit::json({{"CCTRA", was}}),
                       host::audit::json({{"CCTRA", closed ? "O" : ""}})});
  say("Compte " + number + (closed ? " clos : il n'est plus proposé à la saisie." : " rouvert."));
  sortir(e, 0);
}

void AccountCard::b_clore(Evt* e) { setClosed(e, true); }
void AccountCard::b_rouvrir(Evt* e) { setClosed(e, false); }
void AccountCard::b_abandonner(Evt* e) { sortir(e, 0); }

// ---------------------------------------------------------------------------- the list

AccountList::AccountList(Evt* e, char family) : Acces2(e), family_(accountFamily(family)) {
  nomBase("CP");
  nomTable("COMPT", nullptr);
  addBranch("DEBUT", &AccountList::debut);
  addBranch("LST_SELECTION", &AccountList::lst_selection);
  addBranch("VRECHERCHE", &AccountList::vrecherche);
  addBranch("VCLOS", &AccountList::vclos);
}

void AccountList::debut(Evt*) {
  // By default the list leaves closed accounts out.
  VCLOS = "N";
  ecran()->cacher("MODIFIER", "IMPR_FICHE", "IMPR_LISTE");
  // The list shows the accounts; their fields are typed on the card, not here.
  for (const host::Colonne& c : table(false)->colonnes()) ecran()->cacher(("COMPT." + c.name).c_str());
}

void AccountList::active_requete(Evt* e) {
  Scritere::active_requete(e);
  host::Table& main = *table(false);
  main.initRequete();
  // The general family has no nature, so its query is not filtered on NATUC; `lst_selection`
  // rejects its tiers rows instead.
  if (family_.nature[0]) main.ajouteFiltre(NATUC, '?', family_.nature, 'A');
  // Unless VCLOS is O, CCTRA is filtered against O so closed accounts stay out.
  if (VCLOS != "O") main.ajouteFiltre(CCTRA, '#', "O", 'A');
  // Sought as the choice windows seek, whatever the case: « dupont » finds « Dupont ».
  if (const std::string typed = host::text::trim(VRECHERCHE.chaine()); !typed.empty())
    main.keepBeginningAnyCase(typed[0] >= '0' && typed[0] <= '9' ? NUMCP : LIBCP, typed);
  main.choisitIndex("NUMCP", 'A');
  main.activeRequete();
  ecran()->affiche("LST");
}

void AccountList::lst_selection(Evt* e) {
  // The chart's general accounts are those of no tiers' nature.
  if (!family_.nature[0] && NATUC.chaine().find_first_of("CFA") != std::string::npos) return rejeter(e);
  V_ETAT = CCTRA == "O" ? "clos" : "";
}

void AccountList::vrecherche(Evt*) { appelerProcedure("", "", "", "ACTIVE_REQUETE", nullptr, 0); }
void AccountList::vclos(Evt* e) {
  const std::string typed = host::text::upper(host::text::trim(VCLOS.chaine()));
  // Empty, O and N are accepted in any case; empty is stored as N.
  if (!typed.empty() && typed != "O" && typed != "N") {
    tell(*this, "Comptes clos aussi : « " + VCLOS.chaine() + " » n'est pas accepté ; tapez O (oui) ou N (non).");
    return rejeter(e);
  }
  VCLOS = typed == "O" ? "O" : "N";
  appelerProcedure("", "", "", "ACTIVE_REQUETE", nullptr, 0);
}

void AccountList::openCard(const std::string& number) {
  // The names match the card's launch parameters P_SORTE and P_NUMCP; `creer` passes an empty
  // number.
  host::Chaine family("P_SORTE", "", "", 0, nullptr), account("P_NUMCP", "", "", 0, nullptr);
  family = std::string(1, family_.code);
  account = number;
  lancerModule("", "TIERS", "ACCOUNT", new host::EvtParamVal(2, &family, &account));
}

void AccountList::creer(Evt*) { openCard(""); }
void AccountList::gerer(Evt* e) {
  // A zero selected row means the list shows nothing to open.
  if (selectedRow() == 0) {
    tell(*this, "Aucune fiche choisie : la liste est vide.");
    return rejeter(e);
  }
  openCard(NUMCP.chaine());
}

// ---------------------------------------------------------------------------- registration

void chargerTiers() {
  // The flag makes later calls register nothing more; the static modules live until the program
  // ends.
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  static const host::Module card("Compte", "TIERS-ACCOUNT", &host::fabriquer<AccountCard>, false, "");
  static const host::Module clients("Clients", "TIERS-CLIENTS", &host::fabriquer<ClientList>, false, "");
  static const host::Module suppliers("Fournisseurs", "TIERS-SUPPLIERS", &host::fabriquer<SupplierList>, false, "");
  static const host::Module staff("Salariés", "TIERS-STAFF", &host::fabriquer<StaffList>, false, "");
  static const host::Module general("Comptes généraux", "TIERS-GENERAL", &host::fabriquer<GeneralAccountList>, false,
                                    "");
}

}  // namespace tiers
