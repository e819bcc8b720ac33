/*
 * Answers the page's requests on the folder of received supplier invoices by calling the einvoice
 * folder and shaping its results as JSON. receivedAction dispatches on "action": "liste" needs no
 * invoice, while every other action first reads an integer "ident" through identOf, so a request
 * without one is refused before anything is read or written. Texts from the received file, and
 * reasons that may quote them, pass through shown before reaching the page; amounts go out as
 * their decimal strings. receivedWrites separates the two reading actions from all others.
 */
#include "app/web/received.h"

#include "app/einvoice/folder.h"
#include "host/error.h"
#include "host/text.h"
#include "host/value.h"

namespace app::web {

using nlohmann::json;

namespace {

// A text of the file as received, or a reason that quotes one: an invisible character
// in it (a right-to-left override) would show the page's words reversed or hidden, so
// each is written out ("\u202e"), as the terminal shows it.
std::string shown(const std::string& text) { return host::text::visible(text); }

// Every text taken from the supplier's file goes through shown. A missing due date becomes an
// empty string rather than null, so "echeance" is always a string. "avoir" is true only for the
// one type code compared.
json invoiceJson(const einvoice::Invoice& inv) {
  json lines = json::array(), vat = json::array();
  for (const einvoice::Line& l : inv.lines)
    lines.push_back({{"libelle", shown(l.label)}, {"quantite", l.quantity.toString()}, {"net", l.net.toString()},
                     {"taux", l.vatRate.toString()}});
  for (const einvoice::VatSubtotal& v : inv.vat)
    vat.push_back({{"taux", v.rate.toString()}, {"base", v.base.toString()}, {"tva", v.vat.toString()}});
  return {{"fournisseur", shown(inv.seller.name)}, {"siren", shown(inv.seller.siren)},
          {"tva_intra", shown(inv.seller.vatNumber)}, {"acheteur", shown(inv.buyer.name)},
          {"numero", shown(inv.number)}, {"avoir", inv.typeCode == "381"},
          {"date", host::jourTexte(inv.issueDate)},
          {"echeance", inv.dueDate ? host::jourTexte(*inv.dueDate) : ""},
          {"devise", inv.currency},         {"lignes", lines},           {"tva", vat},
          {"ht", inv.taxBasis.toString()},  {"total_tva", inv.taxTotal.toString()},
          {"ttc", inv.grandTotal.toString()}};
}

// Every row carries the entry's single charge account. The supplier is its code and name joined by
// a space. These texts are not passed through shown.
json entryJson(const einvoice::Entry& e) {
  json rows = json::array();
  for (const einvoice::Row& r : e.rows)
    rows.push_back({{"compte", e.chargeAccount}, {"code_tva", r.vatCode}, {"ht", r.net.toString()},
                    {"tva", r.vat.toString()}});
  return {{"fournisseur", e.supplier + " " + e.supplierName}, {"date", e.date}, {"echeance", e.dueDate},
          {"devise", e.currency}, {"lignes", rows}, {"ht", e.ht.toString()}, {"tva", e.tva.toString()},
          {"ttc", e.ttc.toString()}};
}

// Only a JSON integer is accepted: a string such as "12", or 12.5, is refused with the same reason
// as a missing key.
long long identOf(const json& request) {
  if (!request.contains("ident") || !request["ident"].is_number_integer())
    throw host::HostError("quelle facture reçue ? (« ident » manque)");
  return request["ident"].get<long long>();
}

}  // namespace

// An empty or unknown action also counts as writing; receivedAction then refuses it.
bool receivedWrites(const json& request) {
  std::string action = request.value("action", "");
  return action != "liste" && action != "voir";
}

json receivedAction(host::Session& session, const json& request) {
  const std::string action = request.value("action", "");
  host::Database& db = session.base();
  if (action == "liste") {
    json out = json::array();
    for (const einvoice::Received& r : einvoice::invoicesToReview(db))
      out.push_back({{"ident", r.ident}, {"fichier", shown(r.fileName)}, {"fournisseur", shown(r.seller)},
                     {"numero", shown(r.number)}, {"date", r.date}, {"total", r.total}, {"etat", shown(r.state)}});
    return {{"recues", out}};
  }
  // Read only after "liste" has returned, so the listing needs no ident. With an empty action and
  // a valid ident, control passes every branch below and ends in the "inconnue" refusal.
  const long long ident = identOf(request);
  const std::string which = "Facture reçue n° " + std::to_string(ident);
  if (action == "voir") {
    einvoice::Invoice inv = einvoice::receivedInvoice(db, ident);
    json out{{"facture", invoiceJson(inv)}};
    // A proposal that cannot be made does not fail the view: its HostError reason goes to "motif"
    // beside the invoice. Any other exception type still propagates.
    try {
      out["proposition"] = entryJson(einvoice::propose(db, inv));
    } catch (const host::HostError& e) {
      out["motif"] = shown(e.what());
    }
    return out;
  }
  if (action == "accepter") {
    einvoice::Imported done = einvoice::acceptReceived(session.dossier(), ident, session.utilisateur());
    return {{"succes", which + " saisie : pièce " + done.npiec + " (fournisseur " + done.supplier + ")."}};
  }
  if (action == "ecarter") {
    einvoice::setAsideReceived(db, ident, session.utilisateur(), request.value("motif", ""));
    return {{"succes", which + " écartée."}};
  }
  // The proposal is rebuilt from the database here, not taken from the request. Both checks run
  // before anything is typed: an invoice already entered is refused, and so is any screen already
  // in front.
  if (action == "corriger") {
    einvoice::Invoice inv = einvoice::receivedInvoice(db, ident);
    einvoice::Entry entry = einvoice::propose(db, inv);
    if (!entry.entered.empty()) throw host::HostError(which + " est déjà saisie");
    if (session.ecranCourant()) throw host::HostError("fermez d'abord les écrans ouverts, puis corrigez la facture");
    try {
      einvoice::typeEntry(session, inv, entry);
    } catch (...) {
      session.fermerTout();  // nothing half-typed is left in front
      throw;
    }
    return {{"succes", which + " proposée à l'écran : corrigez-la puis enregistrez-la."}};
  }
  throw host::HostError("action « " + action + " » inconnue pour les factures reçues");
}

}  // namespace app::web
