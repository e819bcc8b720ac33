/*
 * A legal client invoice, plain PDF or Factur-X, is built straight from the dossier. A form or a
 * list of one of the six operation kinds is printed by calling the MIRVAE-INTERFACE module's
 * IMPRESSION procedure inside a session, with a request built here. imprimer first refuses options
 * the chosen print would ignore, then checks that the operation or account asked for exists and
 * fits. It returns the path of the file written.
 */
#include "app/print.h"

#include <filesystem>

#include "app/einvoice/cii.h"
#include "app/einvoice/facturx.h"
#include "app/einvoice/from_dossier.h"
#include "app/einvoice/legal_print.h"
#include "app/script.h"
#include "host/database.h"
#include "host/error.h"
#include "host/registry.h"
#include "host/session.h"
#include "host/table.h"
#include "model/impression.h"
#include "model/interface.h"
#include "dossier/dossier.h"
#include "kinds/operation_kinds.h"

namespace app {

namespace {

// rfind from position 0 tests the prefix only.
bool isForm(const std::string& print) { return print.rfind("fiche", 0) == 0; }

// The accounts of a nature letter, as the lists name them.
std::string natureName(const std::string& nature) {
  // A letter missing from this table is named as it stands, e.g. "de nature X".
  static const std::pair<const char*, const char*> kNames[] = {
      {"C", "client"}, {"F", "fournisseur"}, {"A", "de salarié"}, {"B", "de banque"}, {"I", "de caisse"}};
  for (const auto& [letter, name] : kNames)
    if (nature == letter) return name;
  return "de nature " + nature;
}

// The kind of a print name; HostError for a name that is no print.
const kinds::OperationKind& kindOf(const std::string& print) {
  // Exactly six characters, so "fiche12" and "liste0" are refused; print[5] - '0' gives the kind
  // number, e.g. "liste4" gives 4.
  bool known = print.size() == 6 && (print.rfind("fiche", 0) == 0 || print.rfind("liste", 0) == 0) &&
               print[5] >= '1' && print[5] <= '6';
  if (!known)
    throw host::HostError("impression « " + print + " » inconnue : fiche1 à fiche6, liste1 à liste6 ou facture");
  return kinds::operationKind(print[5] - '0');
}

// The request of a list, written as the kind's access screen writes its own; the
// operations it leaves out for a date that is no date are named on `warnings`.
std::string listRequest(const PrintRequest& r, const kinds::OperationKind& kind, std::ostream& warnings) {
  using host::Champ;
  using host::Valeur;
  // Kinds 4 and 5 are the bank and cash lists, the only ones with a direction; kind 6,
  // miscellaneous operations, takes no account.
  const bool treasury = kind.number == 4 || kind.number == 5;
  if (!r.account.empty() && kind.number == 6) throw host::HostError("la liste des opérations diverses n'a pas de compte");
  if (!r.direction.empty() && !treasury)
    throw host::HostError("seules les listes de banque et de caisse ont un sens (--direction)");
  if (!r.direction.empty() && r.direction != "D" && r.direction != "R")
    throw host::HostError("sens « " + r.direction + " » inconnu : D (dépense) ou R (recette)");
  // The table only composes the list's request: filters are added after initRequete, and the text
  // is taken by requete().
  host::Table main(nullptr, "", "MIRVAE", "");
  Champ TYPE("TYPE", &main), DTOPE("DTOPE", &main), NUMCP("NUMCP", &main), TYPE_DR("TYPE_DR", &main);
  main.initRequete();
  main.ajouteFiltre(TYPE, '=', kind.type);
  main.keepOnlyDates(DTOPE);
  // A bound that is not given stays an empty Valeur; the option's name goes with the text, so that
  // an unreadable date can be reported under that option.
  const Valeur from = r.from.empty() ? Valeur() : Valeur::depuisTexte(host::Genre::Date, r.from, "--from");
  const Valeur to = r.to.empty() ? Valeur() : Valeur::depuisTexte(host::Genre::Date, r.to, "--to");
  // Bounds the wrong way round would print an empty list as if there were nothing.
  if (!r.from.empty() && !r.to.empty() && host::comparer(from, to) > 0)
    throw host::HostError("la période du " + r.from + " au " + r.to + " finit avant de commencer");
  // '+' sets the first date kept and '-' the last, both against DTOPE.
  if (!r.from.empty()) main.ajouteFiltre(DTOPE, '+', from);
  if (!r.to.empty()) main.ajouteFiltre(DTOPE, '-', to);
  if (!r.account.empty()) main.ajouteFiltre(NUMCP, '=', r.account);
  if (!r.direction.empty()) main.ajouteFiltre(TYPE_DR, '=', r.direction);
  main.choisitIndex("INDX1");
  // At most 10 rows are named: with 13 unreadable dates, 10 are listed, then "et 3 autre(s)".
  const host::Table::UnreadableDates left = main.unreadableDates(DTOPE, 10);
  for (const std::string& row : left.named)
    warnings << "Opération absente de la liste, sa date est illisible : " << row << "\n";
  if (left.count > static_cast<long long>(left.named.size()))
    warnings << "et " << left.count - static_cast<long long>(left.named.size()) << " autre(s)\n";
  return main.requete();
}

// The IDENT `typed` stands for: itself when an operation has it, else the same
// number padded with zeros as identifiers are drawn ("1" for "00000001").
std::string storedIdent(host::Database& db, const std::string& typed) {
  constexpr std::size_t width = kinds::kIdentifierWidth;
  // Empty text, text of the full width or more, and text with anything but digits are returned as
  // typed.
  if (typed.empty() || typed.size() >= width ||
      typed.find_first_not_of("0123456789") != std::string::npos)
    return typed;
  host::Statement s = db.prepare("SELECT 1 FROM MIRVAE WHERE IDENT = ?");
  // An exact match wins, so an identifier stored as typed is never padded: with a width of 8, "42"
  // not found becomes "00000042".
  if (s.bind(1, typed).step()) return typed;
  return std::string(width - typed.size(), '0') + typed;
}

}  // namespace

einvoice::Invoice factureLegale(host::Database& db, const std::string& dossier, const std::string& ident,
                                bool electronic) {
  host::Statement s = db.prepare("SELECT TYPE FROM MIRVAE WHERE IDENT = ?");
  s.bind(1, ident);
  if (!s.step()) throw host::HostError("aucune opération « " + ident + " » dans le dossier");
  // Only kind 1, the client invoices, has a legal invoice.
  if (std::string type = s.text(0); type != kinds::operationKind(1).type)
    throw host::HostError("l'opération « " + ident + " » n'est pas une facture client (" + type +
                          ") : seules les factures clients ont une facture légale");
  return einvoice::issuedClientInvoice(db, ident, dossier, electronic);
}

std::string imprimer(const PrintRequest& r, std::ostream& warnings) {
  chargerModules();
  if (r.facturx && r.print != "facture") throw host::HostError("--facturx ne vaut que pour l'impression « facture »");
  // What a print does not read is refused rather than left aside: the user would take
  // the whole list for the one operation asked, or a form for a period's.
  const bool list = r.print.rfind("liste", 0) == 0;
  if (list && !r.ident.empty())
    throw host::HostError("une liste n'imprime pas une opération (IDENT « " + r.ident +
                          " ») : --from, --to, --account ou --direction la restreignent");
  // A form or an invoice reads one operation, so every list option is refused for them.
  if (!list)
    for (const auto& [option, given] : {std::pair{"--from", &r.from}, std::pair{"--to", &r.to},
                                        std::pair{"--account", &r.account}, std::pair{"--direction", &r.direction}})
      if (!given->empty()) throw host::HostError(std::string(option) + " ne va qu'avec une liste (liste1 à liste6)");
  if (r.print == "facture") {
    if (r.ident.empty()) throw host::HostError("une facture imprime une opération : donner son IDENT");
    auto db = dossier::ouvrirDossier(r.dossier);
    // Padded as for a form, so "42" finds the stored "00000042".
    const std::string ident = storedIdent(*db, r.ident);
    einvoice::Invoice invoice = factureLegale(*db, r.dossier, ident, r.facturx);
    std::string path = r.output;
    if (path.empty()) {
      std::error_code failed;
      // create_directories succeeds when the folder already exists; the file is then named after
      // the padded identifier, e.g. facture-00000042.pdf.
      std::filesystem::create_directories(dossierImpressions(r.dossier), failed);
      if (failed)
        throw host::HostError("impossible de créer le répertoire « " + dossierImpressions(r.dossier) + " » : " +
                              host::systemReason(failed.value()));
      path = dossierImpressions(r.dossier) + "/" + (r.facturx ? "facturx-" : "facture-") + ident + ".pdf";
    }
    if (r.facturx)
      einvoice::writeFacturxPdf(invoice, einvoice::ciiXml(invoice), path);
    else
      einvoice::writeLegalInvoicePdf(invoice, path);
    return path;
  }
  // Reached only for fiche and liste names, since the invoice branch has returned.
  const kinds::OperationKind& kind = kindOf(r.print);
  // Nobody answers: a print that asked a question would fail naming it.
  host::ReponsesPreparees nobody;
  host::Session session(dossier::ouvrirDossier(r.dossier), nobody, userName());
  std::string request;
  if (isForm(r.print)) {
    if (r.ident.empty()) throw host::HostError("une fiche imprime une opération : donner son IDENT");
    const std::string ident = storedIdent(session.base(), r.ident);
    // Counting by identifier and type refuses a form of the wrong kind as well as a missing
    // operation.
    host::Statement s = session.base().prepare("SELECT count(*) FROM MIRVAE WHERE IDENT = ? AND TYPE = ?");
    s.bind(1, ident).bind(2, std::string(kind.type));
    bool held = s.step() && s.integer(0) > 0;
    if (!held)
      throw host::HostError("aucune opération « " + r.ident + " » de ce type (" + kind.type + ") dans le dossier");
    request = model::requeteFiche(ident);
  } else {
    host::Statement account = session.base().prepare("SELECT NATUC, LIBCP FROM COMPT WHERE NUMCP = ?");
    // The account row is read only when --account is given; the same statement's row is used in
    // the nature check.
    if (!r.account.empty() && !account.bind(1, r.account).step())
      throw host::HostError("compte « " + r.account + " » inconnu du dossier (--account)");
    // The list's account is its operations' own (a client's for the client invoices):
    // another would print an empty list headed with it.
    if (!r.account.empty() && *kind.headerNature && account.text(0).find(kind.headerNature) == std::string::npos)
      throw host::HostError("le compte « " + r.account + " » (" + account.text(1) + ") n'est pas un compte " +
                            natureName(kind.headerNature) + " : « " + r.print + " » ne prend qu'un compte " +
                            natureName(kind.headerNature) + " (--account)");
    request = listRequest(r, kind, warnings);
  }
  model::DestinationGuard guard;
  if (r.output.empty())
    model::Imprimante::courante().versDossier(dossierImpressions(r.dossier));
  else
    model::Imprimante::courante().versFichier(r.output);
  bool printed = session.action([&] {
    host::AutomatePtr caller = host::Registre::instance().creer("MIRVAE-INTERFACE", nullptr);
    host::Chaine name(r.print), sql(request);
    // The procedure gets two parameters: the print name and the request text.
    host::EvtParamRef evt(2, &name, &sql);
    caller->appelerProcedure("*", "MIRVAE", "INTERFACE", "IMPRESSION", &evt, -1);
  });
  // When the session refuses the action, the last error in the transcript becomes the message.
  std::vector<std::string> errors = session.transcript().textes("erreur");
  if (!printed) throw host::HostError(errors.empty() ? "impression en échec" : errors.back());
  // The path comes from the printer, which chose it in the prints folder or took it from -o.
  return model::Imprimante::courante().dernierFichier();
}

}  // namespace app
