#include "app/web/documents.h"

#include <filesystem>

#include "app/einvoice/cii.h"
#include "app/einvoice/facturx.h"
#include "app/einvoice/from_dossier.h"
#include "app/einvoice/legal_print.h"
#include "app/print.h"
#include "host/automate.h"
#include "host/error.h"
#include "host/table.h"
#include "host/text.h"
#include "model/sdocum.h"
#include "model/traitecr.h"

namespace app::web {

namespace {

using nlohmann::json;

// The saved document a screen shows ("MIRVAE 00000012"), "" for none (a creation
// not saved yet, a screen that is no document).
std::string documentShown(host::Automate& screen) {
  auto* document = dynamic_cast<model::Saisie*>(&screen);
  if (!document || document->modeCourant().empty()) return "";
  std::string ident = identOf(*document);
  return ident.empty() ? "" : document->nomTable() + " " + ident;
}

// What a document holds that its user may change: its header, the fields of its
// lines (their count and digest, not what a line shows beside them, which follows
// where the person is), and the line in entry.
std::string held(model::Saisie& document) {
  json out = json::array();
  if (host::Table* header = document.table(false))
    for (const host::Colonne& c : header->colonnes()) out.push_back(header->valeur(c.name).chaine());
  if (auto* lines = dynamic_cast<model::Sdocum*>(&document)) {
    out.push_back(std::to_string(lines->lineCount()) + " " + std::to_string(lines->linesDigest()));
    if (lines->lineInEntry() && lines->lineTable())
      for (const host::Colonne& c : lines->lineTable()->colonnes()) out.push_back(lines->lineTable()->valeur(c.name).chaine());
  }
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The operation's piece number as its header holds it, "" for none (a card, a screen
// whose table has none, a number not drawn yet).
std::string pieceOf(model::Saisie& document) {
  host::Table* header = document.table(false);
  if (!header) return "";
  for (const host::Colonne& c : header->colonnes())
    if (c.name == "NPIEC") {
      std::string piece = header->valeur(c.name).chaine();
      return piece.find(host::text::kPiecePlaceholder) == std::string::npos ? piece : "";
    }
  return "";
}

}  // namespace

std::string identOf(model::Saisie& document) {
  host::Table* header = document.table(false);
  if (!header || header->nom().empty()) return "";
  for (const host::Colonne& c : header->colonnes())
    if (c.name == "IDENT") return document.identifiantDocument();
  return "";
}

std::set<std::string> OpenDocuments::show(const void* tab, std::set<std::string> shown) {
  std::lock_guard lock(mutex_);
  std::set<std::string> elsewhere;
  for (const auto& [other, documents] : shown_)
    if (other != tab)
      for (const std::string& d : documents)
        if (shown.count(d)) elsewhere.insert(d);
  shown_[tab] = std::move(shown);
  return elsewhere;
}

void OpenDocuments::forget(const void* tab) {
  std::lock_guard lock(mutex_);
  shown_.erase(tab);
}

DocumentWatch::~DocumentWatch() {
  if (open_) open_->forget(this);
}

// A document is clean when it opens (or changes mode), once it is saved and once
// it is abandoned (a record's card likewise): it holds work not saved when what it holds differs from then,
// when a line is in entry, or when work was done on a modal screen it opened (the
// breakdown of a line, kept in the session's work tables). A screen under the one in
// front may hold such work too: leaving the page would lose it as well.
void DocumentWatch::follow(host::Session& session, json& state, bool clean, bool modal) {
  std::set<std::string> shown;
  std::map<const host::Automate*, Baseline> kept;
  host::Automate* front = session.ecranCourant();
  bool below = false;  // a screen under the one in front holds work not saved
  json unsaved = json::array();
  for (host::Automate* screen : session.ecrans()) {
    if (std::string d = documentShown(*screen); !d.empty()) shown.insert(d);
    auto* document = dynamic_cast<model::Saisie*>(screen);
    auto* card = dynamic_cast<model::RecordCard*>(screen);
    if (!document && !card) continue;
    Baseline now = document ? Baseline{document->modeCourant(), identOf(*document), held(*document)}
                            : Baseline{card->cardMode(), "", card->cardHeld()};
    auto before = baselines_.find(screen);
    bool fresh = before == baselines_.end() || before->second.mode != now.mode || before->second.ident != now.ident ||
                 (screen == front && clean);
    Baseline& b = kept[screen] = fresh ? now : before->second;
    if (screen == front && modal && !fresh) b.touched = true;
    auto* lines = dynamic_cast<model::Sdocum*>(screen);
    bool changing = now.mode == "C" || now.mode == "M";
    bool modified = changing && (b.touched || b.held != now.held || (lines && lines->lineInEntry()));
    if (screen == front) state["ecran"]["modifie"] = modified;
    else below = below || modified;
    if (modified) unsaved.push_back({{"code", screen->code()}, {"piece", document ? pieceOf(*document) : ""}});
  }
  state["modifie_dessous"] = below;
  state["non_enregistres"] = std::move(unsaved);
  baselines_ = std::move(kept);
  std::set<std::string> elsewhere = open_ ? open_->show(this, shown) : std::set<std::string>{};
  if (front && state["ecran"].is_object()) state["ecran"]["partage"] = elsewhere.count(documentShown(*front)) > 0;
}

bool DocumentWatch::touch(host::Session& session) {
  auto b = baselines_.find(session.ecranCourant());
  if (b == baselines_.end()) return false;
  b->second.touched = true;
  return true;
}

json offerLegalInvoice(host::Database& db, const std::string& dossier, const std::string& ident,
                       const std::string& folder, std::map<std::string, std::string>& made) {
  json offers = json::array();
  try {
    einvoice::Invoice invoice = factureLegale(db, dossier, ident);
    // An invoice whose VAT the European rules refuse still prints; it is never sent.
    std::string unsendable;
    try {
      einvoice::requireVatWithinRules(invoice);
    } catch (const host::HostError& e) {
      unsendable = e.what();
    }
    for (bool facturx : {false, true}) {
      if (facturx && !unsendable.empty()) {
        offers.push_back({{"sorte", "message"}, {"texte", "Factur-X non produite : " + unsendable}});
        continue;
      }
      std::string name = (facturx ? "facturx-" : "facture-") + ident + ".pdf";
      std::string path = (std::filesystem::path(folder) / name).string();
      if (facturx)
        einvoice::writeFacturxPdf(invoice, einvoice::ciiXml(invoice), path);
      else
        einvoice::writeLegalInvoicePdf(invoice, path);
      made[name] = path;
      offers.push_back({{"sorte", "document"}, {"nom", name},
                        {"texte", (facturx ? "Factur-X " : "Facture ") + invoice.number}});
    }
  } catch (const std::exception& e) {
    // The invoice is saved whatever happens here: the person is told what is missing.
    offers.push_back({{"sorte", "message"}, {"texte", std::string("Facture non imprimée : ") + e.what()}});
  }
  return offers;
}

}  // namespace app::web
