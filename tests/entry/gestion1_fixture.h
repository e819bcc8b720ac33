// An entry screen driven as a user would, the client invoice screen unless a test
// sets `kind_`, on a fresh demo dossier (today 15/03/2024, exercise 2024, sales
// journal VT numbered automatically with the prefix "VT" and a monthly restart).
#pragma once

#include <string>
#include <vector>

#include "entry/gestion1.h"
#include "host/table.h"
#include "model/mains.h"
#include "tests/support/fixture.h"

namespace testing_support {

class Gestion1Test : public DossierTest {
 protected:
  // Opens a new creation, as from the menu.
  bool creer() { return model::ouvrir(session(), "MIRVAE-GESTION" + std::to_string(kind_)); }

  // Opens operation `ident` with a mode string, as the browser does.
  bool ouvrirFiche(const std::string& ident, const std::string& mode) {
    Processus lanceur(nullptr);
    return session().action([&] {
      lanceur.lancerModule("", "MIRVAE", ("GESTION" + std::to_string(kind_)).c_str(),
                           new host::EvtParamVal(2, ident, mode));
      session().executerFile();
    });
  }

  entry::EntryScreen& ecran() { return dynamic_cast<entry::EntryScreen&>(model::ecranDevant(session())); }

  bool saisir(const std::string& object, const std::string& text) {
    return model::saisir(session(), object, text);
  }
  std::string valeur(const std::string& object) { return model::valeur(session(), object); }
  // The values of `objects` as shown, joined by " | ".
  std::string valeurs(std::initializer_list<const char*> objects) {
    std::string out;
    for (const char* object : objects) out += (object == *objects.begin() ? "" : " | ") + valeur(object);
    return out;
  }
  bool appuyer(const std::string& action) { return model::appuyer(session(), action); }

  // A header that passes every check: the client, today's date, the first sales journal.
  bool client(const std::string& label = "Brasserie Lissandre") { return saisir("VLIBCP1", label); }
  // The counterparty of a demo operation of the kind, when the kind has one.
  bool tiers() {
    const char* names[] = {"Brasserie Lissandre", "Scierie Maurel Frères", "Bonnefon Lucas"};
    return kind_ > 3 || client(names[kind_ - 1]);
  }

  int kind_ = 1;

  // Types a line: account, then (when given) VAT code, then amount; validates it when asked.
  bool ligne(const std::string& account, const std::string& amount, const std::string& vatCode = "-",
             bool validate = true) {
    if (!model::nouvelleLigne(session())) return false;
    if (!saisir("LST_MIRVAL.NUMCP", account)) return false;
    if (vatCode != "-" && !saisir("LST_MIRVAL.COTVA", vatCode)) return false;
    if (!saisir("LST_V_HT", amount)) return false;
    return !validate || model::validerLigne(session());
  }

  // A client invoice of two lines: 100 at 20 % and 50 without VAT.
  bool facture() { return creer() && client() && ligne("708500", "100") && ligne("758000", "50"); }

  // Presses the validation button and answers the dialog of a creation with `choice`.
  bool enregistrer(const std::string& choice = "1") {
    user_.ajouterDialogue(choice);
    return appuyer("B_VALID_DOC");
  }

  long long nombre(const std::string& query) { return std::stoll(sql(query)); }

  // A saved client invoice written straight into the tables, as an earlier session left
  // it: lines L1 (708500, 100 at 20 %) and L2 (758000, 50).
  void operationEnregistree(const std::string& ident, const std::string& type = "FC",
                            const std::string& dtope = "2024-03-10", const std::string& npies = "") {
    base().exec("INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMCP, NUMJL, NPIEC, INPIE, NPIES, MONNAIE_IDENT, COURS, "
                "DTECH, SAISIE_MTT, HT, TVA, TTC, DATEC, HEUREC, DATEM, HEUREM, USERM) VALUES ('" + ident + "', '" +
                type + "', '" + dtope + "', '411001', 'VT', 'VT7', 'Facture client n° VT7', '" + npies + "', 'EUR', "
                "1, '" + dtope + "', '1', '150', '20', '170', '2024-03-10', '09:15:00', '2024-03-12', '16:40:05', "
                "'compta'); INSERT INTO MIRVAL (IDENT, NUMERO, NUMCP, LIBEC, COTVA, TXTVA, HT, TVA, TTC) VALUES "
                "('" + ident + "L1', '" + ident + "|000001', '708500', 'Ligne', 'V20', 20.0, '100', '20', '120'), "
                "('" + ident + "L2', '" + ident + "|000002', '758000', 'Ligne', '', 0.0, '50', '0', '50')");
  }
};

}  // namespace testing_support
