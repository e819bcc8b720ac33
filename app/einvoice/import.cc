#include "app/einvoice/import.h"

#include <optional>
#include <vector>

#include "app/einvoice/from_dossier.h"
#include "app/gestures.h"
#include "app/script.h"
#include "dossier/dossier.h"
#include "host/automate.h"
#include "host/error.h"
#include "host/session.h"
#include "host/text.h"
#include "host/value.h"
#include "model/mains.h"

namespace einvoice {

namespace {

using host::Decimal;
using host::HostError;

std::string guillemets(const std::string& s) { return "« " + s + " »"; }

// A VAT number as people write it, spaces and case aside.
std::string compact(const std::string& s) {
  std::string out;
  for (char c : host::text::upper(s))
    if (c != ' ' && c != '.' && c != '-') out += c;
  return out;
}

// The SIREN of a party: given, or read from a French VAT number (FR, two check
// digits, the SIREN).
std::string sirenOf(const Party& p) {
  if (!p.siren.empty()) return compact(p.siren);
  std::string vat = compact(p.vatNumber);
  return vat.size() == 13 && vat.rfind("FR", 0) == 0 ? vat.substr(4) : "";
}

// Whether the two parties' identifiers name two companies: a SIREN or a VAT number
// that both carry and that differ. A party that carries none contradicts nothing.
bool otherCompany(const Party& a, const Party& b) {
  std::string sirenA = sirenOf(a), sirenB = sirenOf(b), vatA = compact(a.vatNumber), vatB = compact(b.vatNumber);
  return (!sirenA.empty() && !sirenB.empty() && sirenA != sirenB) || (!vatA.empty() && !vatB.empty() && vatA != vatB);
}

// « name » with the SIREN and VAT number that are known.
std::string who(const Party& p) {
  std::string siren = sirenOf(p), vat = p.vatNumber;
  std::string ids = (siren.empty() ? "" : "SIREN " + siren) + (siren.empty() || vat.empty() ? "" : ", ") +
                    (vat.empty() ? "" : "TVA " + vat);
  return guillemets(p.name) + (ids.empty() ? "" : " (" + ids + ")");
}

std::string text(host::Database& db, const std::string& sql, std::initializer_list<std::string> values) {
  host::Statement s = db.prepare(sql);
  int i = 0;
  for (const std::string& v : values) s.bind(++i, v);
  return s.step() ? s.text(0) : std::string();
}

// The company is the buyer when its SIREN, VAT number or name is the invoice's, and
// no identifier both carry names another company.
void checkBuyer(host::Database& db, const Invoice& inv) {
  Party company;
  company.name = dossier::companyOption(db, "company_name");
  company.siren = dossier::companyOption(db, "company_siren");
  company.vatNumber = dossier::companyOption(db, "company_vat_number");
  const Party& buyer = inv.buyer;
  if (company.siren.empty() && company.vatNumber.empty() && company.name.empty())
    throw HostError("le dossier ne dit pas qui est la société : mirvae set DOSSIER company_siren (ou company_vat_number, "
                    "company_name) avant d'importer ses factures");
  auto lower = [](const std::string& s) { return host::text::lower(host::text::trim(s)); };
  bool same = (!company.siren.empty() && sirenOf(buyer) == sirenOf(company)) ||
              (!company.vatNumber.empty() && compact(buyer.vatNumber) == compact(company.vatNumber)) ||
              (!company.name.empty() && lower(buyer.name) == lower(company.name));
  if (same && !otherCompany(buyer, company)) return;
  throw HostError("la facture est adressée à " + who(buyer) + ", pas à la société du dossier " + who(company));
}

// A supplier of the dossier, open to entry, as findSupplier weighs it.
struct Supplier {
  std::string number, chargeAccount;
  Party party;  // its name, SIREN and VAT number as its card gives them
};

// The suppliers open to entry (or, `closed`, those left out of the lists) whose
// `condition` holds for `value`, by account number; `value` "" asks for all of them.
std::vector<Supplier> suppliers(host::Database& db, const std::string& condition, const std::string& value,
                                bool closed = false) {
  host::Statement s = db.prepare("SELECT NUMCP, LIBCP, CHARGE_ACCOUNT, SIREN, VAT_NUMBER FROM COMPT "
                                 "WHERE instr(NATUC, 'F') > 0 AND CCTRA " + std::string(closed ? "=" : "<>") +
                                 " 'O'" +
                                 (value.empty() ? std::string() : " AND " + condition) + " ORDER BY NUMCP");
  if (!value.empty()) s.bind(1, value);
  std::vector<Supplier> out;
  while (s.step()) {
    Supplier& found = out.emplace_back();
    found.number = s.text(0), found.chargeAccount = s.text(2);
    found.party.name = s.text(1), found.party.siren = s.text(3), found.party.vatNumber = s.text(4);
  }
  return out;
}

// The supplier's account, found by the identifiers the invoice gives (SIREN, read from
// a SIRET or a French VAT number too, then VAT number), its name only when no supplier
// carries them: case, accents and punctuation aside, and only one tiers of that name
// that no identifier shows to be another company. Typing the name on the screen
// would take the first tiers of that name, whichever company it is.
void findSupplier(host::Database& db, const Invoice& inv, Entry& entry) {
  const Party& seller = inv.seller;
  const std::string siren = sirenOf(seller), vat = compact(seller.vatNumber), name = host::text::folded(seller.name);
  std::vector<Supplier> found;
  if (!siren.empty()) found = suppliers(db, "SIREN = ?", siren);
  if (found.empty() && !vat.empty()) found = suppliers(db, "VAT_NUMBER = ?", vat);  // kept in capitals, no blanks
  const bool byName = found.empty();
  // Its identifiers on a tiers closed to entry: that one is to be reopened, not created
  // again, nor a namesake taken.
  for (const auto& [condition, value] : {std::pair{"SIREN = ?", siren}, std::pair{"VAT_NUMBER = ?", vat}}) {
    const std::vector<Supplier> closed = byName && !value.empty() ? suppliers(db, condition, value, true)
                                                                 : std::vector<Supplier>{};
    if (!closed.empty())
      throw HostError("le fournisseur de la facture, " + who(seller) + ", est le tiers " + who(closed.front().party) +
                      " (compte " + closed.front().number + "), fermé à la saisie : rouvrez-le avant d'importer "
                      "ses factures");
  }
  if (byName && !name.empty())
    for (Supplier& s : suppliers(db, "", ""))
      if (host::text::folded(s.party.name) == name) found.push_back(std::move(s));
  if (found.empty()) {
    std::vector<std::string> tried;
    if (!siren.empty()) tried.push_back("le SIREN " + siren);
    if (!vat.empty()) tried.push_back("le numéro de TVA " + vat);
    if (!name.empty()) tried.push_back("le nom " + guillemets(seller.name));
    std::string what;
    for (const std::string& t : tried) what += (what.empty() ? "" : ", ni ") + t;
    throw HostError("aucun fournisseur du dossier n'a " + (what.empty() ? "de nom" : what) +
                    " : créez le tiers fournisseur " + who(seller) +
                    " avec son compte de charge, par exemple avec mirvae import DOSSIER tiers FICHIER");
  }
  // A namesake whose own SIREN or VAT number is not the invoice's is another company:
  // the name alone, or an identifier typed wrong on either side, would book the invoice to it.
  std::vector<Supplier> same;
  for (const Supplier& s : found)
    if (!otherCompany(seller, s.party)) same.push_back(s);
  if (same.empty())
    throw HostError("le fournisseur de la facture, " + who(seller) + ", n'est pas le tiers " +
                    who(found.front().party) + " (compte " + found.front().number +
                    ") : corrigez la fiche du tiers ou créez ce fournisseur");
  if (byName && same.size() > 1) {
    std::string accounts;
    for (const Supplier& s : same) accounts += (accounts.empty() ? "" : ", ") + s.number;
    throw HostError("plusieurs fournisseurs du dossier portent le nom " + guillemets(seller.name) + " (comptes " +
                    accounts + ") et la facture ne donne aucun SIREN ni numéro de TVA que l'un d'eux porte : "
                    "portez-le sur la fiche du bon tiers, ou saisissez la facture à la main");
  }
  entry.supplier = same.front().number;
  entry.supplierName = same.front().party.name;
  entry.chargeAccount = same.front().chargeAccount;
  if (entry.chargeAccount.empty())
    throw HostError("le fournisseur " + guillemets(entry.supplierName) + " (compte " + entry.supplier +
                    ") n'a pas de compte de charge par défaut : donnez-lui en un sur sa fiche (ou compte_charge dans "
                    "l'import des tiers) avant d'importer ses factures");
}

// The purchase VAT code of each rate at the invoice date: the charge account's own
// code when it has that rate, else the first code that has it. A rate of zero with no
// code of its own goes without one.
std::string vatCode(host::Database& db, const VatSubtotal& v, const Entry& entry) {
  host::Statement s = db.prepare(
      "SELECT c.COTVA, (SELECT h.TXTVA FROM HISTVA h WHERE h.COTVA = c.COTVA AND h.DTDEB <= ?1 "
      "  ORDER BY h.DTDEB DESC LIMIT 1) "
      "FROM CDTVA c WHERE c.TYTVA <> 'V' ORDER BY c.COTVA = (SELECT COTVA FROM COMPT WHERE NUMCP = ?2) DESC, c.COTVA");
  s.bind(1, entry.day).bind(2, entry.chargeAccount);
  while (s.step())
    if (!s.isNull(1) && Decimal::fromDouble(s.real(1)) == v.rate) return s.text(0);
  if (v.rate.isZero()) return "";
  throw HostError("aucun code de TVA sur achats du dossier n'a le taux de " + v.rate.toString(0) + " % au " +
                  entry.date + " : créez-en un avant d'importer cette facture");
}

void checkCurrency(host::Database& db, const Invoice& inv, Entry& entry) {
  std::string keeping = text(db, "SELECT MONNAIE_IDENT FROM PARAM WHERE PNUME = 1", {});
  if (inv.currency == (keeping.empty() ? "EUR" : keeping)) return;
  entry.currency = inv.currency;
  if (unitsPerKeepingUnit(db, inv.currency, entry.day)) return;
  throw HostError("la devise " + guillemets(inv.currency) + " n'a pas de cours au " + entry.date +
                  " dans le dossier : importez ses cours (mirvae import DOSSIER rates FICHIER)");
}

// What the entry screen refuses of the invoice's date: a day outside the dossier's
// open exercise, or in a month the purchase journal has closed.
void checkDate(host::Database& db, const Invoice& inv, const Entry& entry) {
  host::Statement open = db.prepare("SELECT PDDEX, PDTCL FROM PARAM WHERE PNUME = 1");
  if (open.step()) {
    const std::string first = open.text(0), last = open.text(1);
    auto shown = [](const std::string& iso) { return host::jourTexte(host::lireJour(iso).value_or(host::Jour())); };
    if (!first.empty() && entry.day < first)
      throw HostError("la facture n° " + inv.number + " est du " + entry.date + ", avant l'exercice du dossier, ouvert le " +
                      shown(first) + " : elle ne peut y être saisie");
    if (!last.empty() && entry.day > last)
      throw HostError("la facture n° " + inv.number + " est du " + entry.date +
                      ", après la date de clôture du dossier, le " + shown(last) + " : elle ne peut y être saisie");
  }
  // The journal a new supplier invoice goes to: the first purchase journal.
  host::Statement journal = db.prepare("SELECT NUMJL, CLOAM FROM JONAL WHERE TYPJL = 'A' ORDER BY NUMJL LIMIT 1");
  if (journal.step() && host::yearMonth(inv.issueDate) <= journal.text(1))
    throw HostError("le journal " + journal.text(0) + " est clos pour le " + entry.date + ", date de la facture n° " +
                    inv.number + " : elle ne peut y être saisie");
}

// The screen keeps amounts to the cent: one with more decimals would be saved rounded,
// other than the invoice says.
void checkCents(const Invoice& inv, const Entry& entry) {
  auto check = [&](const Decimal& amount) {
    if (amount.rounded(2) != amount)
      throw HostError("la facture n° " + inv.number + " donne le montant " + amount.toString() +
                      ", au-delà du centime : la saisie ne peut le reprendre");
  };
  for (const Row& row : entry.rows) {
    check(row.net);
    check(row.vat);
  }
  check(entry.ttc);
}

}  // namespace

Entry propose(host::Database& db, const Invoice& inv) {
  checkBuyer(db, inv);
  Entry entry;
  entry.date = host::jourTexte(inv.issueDate);
  entry.day = host::jourIso(inv.issueDate);
  entry.dueDate = host::jourTexte(inv.dueDate.value_or(inv.issueDate));
  findSupplier(db, inv, entry);
  entry.entered = text(db,
                       "SELECT IDENT FROM MIRVAE WHERE TYPE = 'FF' AND NUMCP = ? AND SUPPLIER_INVOICE = ? AND "
                       "SUPPLIER_INVOICE <> ''",
                       {entry.supplier, inv.number});
  checkDate(db, inv, entry);
  checkCurrency(db, inv, entry);
  // A credit note takes back what an invoice gave: its amounts enter negative.
  Decimal sign = inv.typeCode == "381" ? Decimal(-1) : Decimal(1);
  for (const VatSubtotal& v : inv.vat) {
    if (v.base.isZero() && v.vat.isZero()) continue;  // a rate whose lines cancel out
    entry.rows.push_back({vatCode(db, v, entry), v.base * sign, v.vat * sign});
    entry.ht += v.base * sign;
    entry.tva += v.vat * sign;
  }
  entry.ttc = inv.grandTotal * sign;
  if (entry.rows.empty()) throw HostError("la facture n° " + inv.number + " ne totalise rien : aucune ligne à saisir");
  checkCents(inv, entry);
  return entry;
}

std::string alreadyEntered(host::Database& db, const Invoice& inv, const Entry& entry) {
  host::Statement before = db.prepare("SELECT NPIEC, DTOPE FROM MIRVAE WHERE IDENT = ?");
  before.bind(1, entry.entered);
  before.step();
  return "la facture n° " + inv.number + " du fournisseur " + guillemets(entry.supplierName) +
         " est déjà saisie (pièce " + before.text(0) + " du " +
         host::jourTexte(host::lireJour(before.text(1)).value_or(host::Jour())) + ")";
}

namespace {

// The user at the keyboard during an import: saves when asked what to do, and stops
// the import at any other question, whose text becomes the reason it gives.
class ImportAgent : public host::UserAgent {
 public:
  bool oui(const std::string& question) override { throw HostError("question " + guillemets(question)); }
  std::string dialogue(const std::string&, const std::string& text, const std::vector<std::string>& choices) override {
    for (const std::string& c : choices)
      if (c.rfind("1", 0) == 0) return "1";
    throw HostError("question " + guillemets(text));
  }
  std::optional<std::string> choisir(const std::string&, const std::vector<std::string>&,
                                     const std::vector<std::string>&) override {
    return std::nullopt;
  }
  // A line's analytic breakdown opens on its own where the account requires one: the
  // breakdown the screen proposes (the account's section or key) is taken.
  void piloter(host::Session& session, host::Automate& screen) override {
    if (model::appuyer(session, "VALID_DOC") && session.ecranCourant() == &screen && !screen.estTermine())
      model::fermer(session);
  }
};

// Plays one gesture; a refusal throws with what the screen said.
void play(host::Session& session, const app::Gesture& gesture, const std::string& what) {
  const host::Transcript& t = session.transcript();
  std::size_t from = t.oubliees() + t.entrees().size();
  if (app::perform(session, gesture)) return;
  std::string said;
  for (const host::Entree& e : t.depuis(from))
    if (e.sorte == "message" || e.sorte == "refus" || e.sorte == "erreur" || e.sorte == "question")
      said += (said.empty() ? "" : " ; ") + e.texte;
  throw HostError("l'écran de saisie refuse " + what + (said.empty() ? "" : " : " + said));
}

Decimal shown(host::Session& session, const char* object) {
  return Decimal::parse(model::valeur(session, object)).value_or(Decimal());
}

}  // namespace

void typeEntry(host::Session& session, const Invoice& inv, const Entry& entry) {
  using Kind = app::Gesture::Kind;
  play(session, {Kind::Open, "MIRVAE-ACCES2"}, "l'ouverture des factures fournisseurs");
  play(session, {Kind::Press, "CREER"}, "la création");
  play(session, {Kind::Type, "MIRVAE.DTOPE", entry.date}, "la date " + entry.date);
  // By its number: the supplier found, never the first tiers of its name.
  play(session, {Kind::Type, "MIRVAE.NUMCP", entry.supplier},
       "le fournisseur " + guillemets(entry.supplierName) + " (compte " + entry.supplier + ")");
  play(session, {Kind::Type, "MIRVAE.DTECH", entry.dueDate}, "l'échéance " + entry.dueDate);
  play(session, {Kind::Type, "MIRVAE.SUPPLIER_INVOICE", inv.number}, "le numéro de facture " + guillemets(inv.number));
  if (!entry.currency.empty())
    play(session, {Kind::Type, "MIRVAE.MONNAIE_IDENT", entry.currency}, "la devise " + entry.currency);
  for (const Row& row : entry.rows) {
    std::string rate = "la ligne au code de TVA " + guillemets(row.vatCode);
    play(session, {Kind::NewLine}, rate);
    play(session, {Kind::Type, "LST_MIRVAL.NUMCP", entry.chargeAccount}, "le compte de charge " + entry.chargeAccount);
    play(session, {Kind::Type, "LST_V_HT", row.net.toString()}, rate);
    play(session, {Kind::Type, "LST_MIRVAL.COTVA", row.vatCode}, rate);
    play(session, {Kind::Type, "LST_MIRVAL.TVA", row.vat.toString()}, rate);
    play(session, {Kind::ValidateLine}, rate);
  }
  // The screen's totals are the invoice's, or nothing is saved.
  struct Total {
    const char *object, *caption;
    const Decimal& wanted;
  };
  for (const Total& t : {Total{"V_TOT_HT", "hors taxes", entry.ht}, Total{"V_TOT_TVA", "de TVA", entry.tva},
                         Total{"V_TOT_TTC", "TVA comprise", entry.ttc}})
    if (shown(session, t.object) != t.wanted)
      throw HostError(std::string("l'écran de saisie totalise ") + model::valeur(session, t.object) + " " + t.caption +
                      ", la facture " + t.wanted.toString() + " : rien n'est enregistré");
}

Imported importInvoice(const std::string& dossier, const Invoice& inv, const std::string& user) {
  app::chargerModules();
  auto db = dossier::ouvrirDossier(dossier);
  Entry entry = propose(*db, inv);
  if (!entry.entered.empty()) throw HostError(alreadyEntered(*db, inv, entry));

  ImportAgent agent;
  host::Session session(std::move(db), agent, user);
  using Kind = app::Gesture::Kind;
  try {
    typeEntry(session, inv, entry);
    play(session, {Kind::Press, "B_VALID_DOC"}, "l'enregistrement");
    session.fermerTout();
    // The operation as saved: its piece number was drawn by the save.
    host::Statement saved = session.base().prepare(
        "SELECT IDENT, NPIEC FROM MIRVAE WHERE TYPE = 'FF' AND NUMCP = ? AND SUPPLIER_INVOICE = ? AND "
        "SUPPLIER_INVOICE <> ''");
    saved.bind(1, entry.supplier).bind(2, inv.number);
    if (!saved.step()) throw HostError("la facture n° " + inv.number + " n'a pas été enregistrée");
    return {saved.text(0), saved.text(1), entry.supplier};
  } catch (...) {
    session.fermerTout();
    throw;
  }
}

}  // namespace einvoice
