#include "services/cpcompt.h"

#include <map>

#include "host/database.h"
#include "host/error.h"
#include "host/session.h"
#include "services/common.h"

namespace services {

using namespace host;

namespace {

// The title of the accounts' window, in words: "Comptes clients", "Comptes de charges
// ou d'immobilisations".
std::string windowTitle(const std::string& natures) {
  static const std::map<char, const char*> kWords = {
      {'A', "de personnel"},     {'B', "de banque"},          {'C', "clients"},     {'D', "divers"},
      {'F', "fournisseurs"},     {'H', "de charges"},         {'I', "de caisse"},   {'M', "d'immobilisations"},
      {'P', "de produits"},      {'Q', "analytiques"},        {'T', "de TVA"},      {'U', "soumis à TVA"},
      {'R', "d'effets à recevoir"}, {'S', "d'effets à payer"}};
  std::string window = "Comptes", joint = " ";
  for (char letter : natures) {
    auto word = kWords.find(letter);
    if (word == kWords.end()) continue;
    window += joint + word->second;
    joint = " ou ";
  }
  return window;
}

// The row a window of one tiers nature ends with, which creates such an account on
// the spot and picks it: "C" clients, "F" suppliers, "A" staff.
const char* creationRow(const std::string& natures) {
  return natures == "C" ? kNewClientRow : natures == "F" ? kNewSupplierRow : natures == "A" ? kNewStaffRow : nullptr;
}

// Opens the card of a new account of nature `nature` over the window; the new
// account's number, or nothing when the person gave up.
std::optional<std::string> createAccount(Automate& caller, const std::string& nature) {
  Chaine family("P_SORTE", "", "", 0, nullptr), none("P_NUMCP", "", "", 0, nullptr),
      created("P_RETOUR", "", "", 0, nullptr);
  family = nature;
  EvtParamRef launch(3, &family, &none, &created);
  caller.appelerModule("", "TIERS", "ACCOUNT", &launch);
  if (created.estVide()) return std::nullopt;
  return created.chaine();
}

}  // namespace

Cpcompt::Cpcompt(Evt* e) : Automate(e) {
  nomBase("CP");
  addBranch("CHOIX_INTITULE_REDUIT", &Cpcompt::choix_intitule_reduit);
  addBranch("LECTURE", &Cpcompt::lecture);
}

void Cpcompt::choix_intitule_reduit(Evt* e) {
  exigerParametres(e, 4);
  std::string start = e->parametre(1).chaine();
  std::string natures = e->parametre(2).chaine();
  std::string column = e->parametre(3).chaine();
  if (column != "NUMCP" && column != "LIBCP")
    throw HostError("colonne « " + column + " » inconnue de la fenêtre de choix des comptes");
  // A pattern ending with "*" narrows the window: the one the caller gives, to the
  // accounts whose number begins with it; else the beginning the user typed in the
  // value itself, to the values of the column that begin with it.
  auto pattern = [](const std::string& text) {
    return !text.empty() && text.back() == '*' ? text.substr(0, text.size() - 1) : std::string();
  };
  std::string numbers = pattern(start);
  std::string typed = numbers.empty() ? pattern(e->parametre(0).chaine()) : std::string();
  std::string prefix = numbers.empty() ? typed : numbers;

  // Each row shows the other column beside the one it gives back: the title beside the
  // number, the number beside the title.
  std::vector<std::string> rows, details;
  {
    Statement s = session().base().prepare("SELECT NUMCP, LIBCP, NATUC FROM COMPT WHERE CCTRA <> 'O' ORDER BY " +
                                           column + ", NUMCP");
    while (s.step()) {
      std::string number = s.text(0), title = s.text(1), nature = s.text(2);
      const std::string& value = column == "NUMCP" ? number : title;
      bool natureFits = natures.empty() || nature.find_first_of(natures) != std::string::npos;
      if (!natureFits || !number.starts_with(numbers) || !value.starts_with(typed)) continue;
      rows.push_back(value);
      details.push_back(column == "NUMCP" ? title : number);
    }
  }

  const char* creation = creationRow(natures);
  if (creation) {
    rows.push_back(creation);
    details.push_back("");
  }

  std::string window = windowTitle(natures);
  if (!prefix.empty()) window += " commençant par " + prefix;
  std::optional<std::string> pick = fenetreDeChoix(session(), window, rows, details);
  if (pick && creation && *pick == creation) {
    pick = createAccount(*this, natures);
    if (pick && column == "LIBCP") {
      Statement title = session().base().prepare("SELECT LIBCP FROM COMPT WHERE NUMCP = ?");
      title.bind(1, *pick);
      title.step();
      pick = title.text(0);
    }
  }
  if (!pick) {
    erreurMethode(1, e);
    return;
  }
  e->parametre(0) = *pick;
}

void Cpcompt::lecture(Evt* e) {
  exigerParametres(e, 1);
  bool found = remplirInterface("I_CPCOMPT", "COMPT", "NUMCP", Valeur::texte(e->parametre(0).chaine()));
  erreurMethode(found ? 0 : 1, e);
}

}  // namespace services
