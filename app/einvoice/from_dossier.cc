#include "app/einvoice/from_dossier.h"

#include <algorithm>
#include <map>

#include "app/shell_word.h"
#include "host/currency.h"
#include "host/error.h"
#include "host/invoice_parties.h"
#include "host/text.h"
#include "host/value.h"

namespace einvoice {

namespace {

using host::Decimal;

// The first row of a query, its parameters and columns by position; empty when none.
std::vector<std::string> row(host::Database& db, const std::string& sql, const std::vector<std::string>& params) {
  host::Statement s = db.prepare(sql);
  for (std::size_t i = 0; i < params.size(); ++i) s.bind(int(i) + 1, params[i]);
  std::vector<std::string> out;
  if (s.step())
    for (int c = 0; c < s.columnCount(); ++c) out.push_back(s.text(c));
  return out;
}

Decimal amount(const std::string& text, const std::string& what) {
  std::optional<Decimal> value = Decimal::parse(text.empty() ? "0" : text);
  if (!value) throw host::HostError(what + " : montant illisible « " + text + " »");
  return *value;
}

// A rate kept as a REAL, read through the text the dossier gives of it ("19.6").
Decimal rate(const std::string& text) { return amount(text, "taux"); }

std::chrono::year_month_day day(const std::string& iso, const std::string& what) {
  auto d = host::lireJour(iso);
  if (!d || !*d) throw host::HostError(what + " : date illisible « " + iso + " »");
  return **d;
}

// The seller as the invoice keeps the company's options.
Party seller(const std::map<std::string, std::string>& kept) {
  Party p;
  p.name = kept.at("COMPANY_NAME");
  p.siren = kept.at("COMPANY_SIREN");
  p.siret = kept.at("COMPANY_SIRET");
  p.vatNumber = kept.at("COMPANY_VAT_NUMBER");
  p.legalForm = kept.at("COMPANY_LEGAL_FORM");
  p.capital = kept.at("COMPANY_CAPITAL");
  p.rcsTown = kept.at("COMPANY_RCS");
  p.address = {kept.at("COMPANY_ADDRESS"), "", kept.at("COMPANY_POSTCODE"), kept.at("COMPANY_TOWN"),
               kept.at("COMPANY_COUNTRY")};
  if (p.address.country.empty()) p.address.country = "FR";
  return p;
}

}  // namespace

Invoice clientInvoice(host::Database& db, const std::string& ident) {
  auto op = row(db,
                "SELECT NPIEC, DTOPE, DTECH, MONNAIE_IDENT, COURS, HT, TVA, TTC, CORRECTED_INVOICE, NUMCP "
                "FROM MIRVAE WHERE IDENT = ? AND TYPE = 'FC'",
                {ident});
  if (op.empty()) throw host::HostError("aucune facture client n'a l'identifiant « " + ident + " »");
  const std::string what = "la facture client " + ident;
  if (op[0].empty() || op[0].front() == '[') throw host::HostError(what + " n'a pas encore de numéro de pièce");
  Invoice inv;
  inv.number = op[0];
  inv.issueDate = day(op[1], what);
  if (!op[2].empty()) inv.dueDate = day(op[2], what);
  inv.currency = op[3].empty() ? "EUR" : op[3];
  const Decimal ht = amount(op[5], what), tva = amount(op[6], what), ttc = amount(op[7], what);
  // A credit note carries its amounts below zero; the invoice model carries them as
  // positive figures under the type that says they are owed back.
  const Decimal sign = ttc.sign() < 0 ? -1 : 1;
  if (sign.sign() < 0) {
    inv.typeCode = "381";
    inv.precedingNumber = op[8];
    // The invoice the entry screen accepted: its client's, no credit note, on or before the credit
    // note's day; numbers start again each exercise, so the latest of them.
    auto corrected = row(db,
                         "SELECT DTOPE FROM MIRVAE WHERE TYPE = 'FC' AND NPIEC = ? AND IDENT <> ? AND NUMCP = ? "
                         "AND TTC NOT LIKE '-%' AND DTOPE <= ? ORDER BY DTOPE DESC LIMIT 1",
                         {op[8], ident, op[9], op[1]});
    if (!op[8].empty() && !corrected.empty()) inv.precedingDate = day(corrected[0], what);
  }

  // The parties as the invoice was issued, not as the card and the options say since.
  const std::map<std::string, std::string> kept = host::invoiceParties(db, ident);
  if (kept.empty()) throw host::HostError(what + " : le client " + op[9] + " n'est pas au plan comptable");
  inv.seller = seller(kept);
  inv.buyer.name = kept.at("LIBCP");
  inv.buyer.address = {kept.at("ADRE1"), kept.at("ADRE2"), kept.at("CPOCP"), kept.at("VILCP"),
                       kept.at("COUNTRY").empty() ? "FR" : kept.at("COUNTRY")};
  inv.buyer.siren = kept.at("SIREN");
  inv.buyer.vatNumber = kept.at("VAT_NUMBER");
  inv.paymentTerms = kept.at("CTYPR");

  inv.latePaymentRate = kept.at("COMPANY_LATE_RATE");
  if (!inv.latePaymentRate.empty())
    inv.notes.push_back("Pénalités de retard : taux annuel de " + inv.latePaymentRate + " %");
  if (isBusiness(inv.buyer)) {
    inv.notes.push_back("Indemnité forfaitaire pour frais de recouvrement en cas de retard de paiement : 40 €");
    inv.notes.push_back("Pas d'escompte pour paiement anticipé");
  }

  // The lines, in the order they were typed; each one's VAT rate is its code's rate on
  // the operation's day, as the entry screen took it.
  host::Statement lines = db.prepare(
      "SELECT MIRVAL.LIBEC, COMPT.LIBCP, MIRVAL.COTVA, MIRVAL.TXTVA, MIRVAL.HT, MIRVAL.TVA, "
      "(SELECT TXTVA FROM HISTVA WHERE HISTVA.COTVA = MIRVAL.COTVA AND DTDEB <= ?2 ORDER BY DTDEB DESC LIMIT 1) "
      "FROM MIRVAL LEFT JOIN COMPT ON COMPT.NUMCP = MIRVAL.NUMCP "
      "WHERE NUMERO > ?1 || '|' AND NUMERO < ?1 || '}' ORDER BY NUMERO");
  lines.bind(1, ident).bind(2, op[1]);
  std::map<std::pair<std::string, Decimal>, VatSubtotal> vat;
  std::vector<Decimal> lineVats;
  while (lines.step()) {
    Line line;
    line.id = std::to_string(inv.lines.size() + 1);
    line.label = host::text::trim(lines.text(0)).empty() ? lines.text(1) : lines.text(0);
    line.net = amount(lines.text(4), what) * sign;
    // A price is never below zero: a line that takes off (a discount, or what a
    // credit note gives back the other way) is a quantity of -1 at its price.
    line.quantity = line.net.sign() < 0 ? -1 : 1;
    line.unitPrice = line.net.abs();
    line.vatRate = rate(lines.isNull(6) ? lines.text(3) : lines.text(6));
    // A line without VAT is taxed at zero: the dossier does not say why.
    line.vatCategory = line.vatRate.isZero() ? "Z" : "S";
    VatSubtotal& sub = vat[{line.vatCategory, line.vatRate}];
    sub.category = line.vatCategory;
    sub.rate = line.vatRate;
    sub.base += line.net;
    sub.vat += lineVats.emplace_back(amount(lines.text(5), what) * sign);
    inv.lines.push_back(std::move(line));
  }
  if (inv.lines.empty()) throw host::HostError(what + " n'a pas de ligne");
  for (auto& [key, sub] : vat) {
    inv.lineTotal += sub.base;
    inv.taxTotal += sub.vat;
    inv.vat.push_back(std::move(sub));
  }
  if (inv.lineTotal != ht * sign || inv.taxTotal != tva * sign || ht + tva != ttc)
    throw host::HostError(what + " : ses lignes (HT " + inv.lineTotal.toString() + ", TVA " + inv.taxTotal.toString() +
                          ") ne font pas ses totaux (HT " + (ht * sign).toString() + ", TVA " + (tva * sign).toString() +
                          ", TTC " + (ttc * sign).toString() + ")");
  inv.taxBasis = inv.lineTotal;
  inv.grandTotal = ttc * sign;
  inv.duePayable = inv.grandTotal;

  // The VAT of an invoice in another currency, in the accounting currency, as the
  // posting books it and the VAT return declares it: each line's VAT at the operation's
  // own rate, rounded line by line. The total rounded once may be a cent away.
  auto accounting = row(db, "SELECT MONNAIE_CMP_IDENT FROM PARAM WHERE PNUME = 1", {});
  if (!accounting.empty() && !accounting[0].empty() && accounting[0] != inv.currency) {
    inv.taxCurrency = accounting[0];
    auto known = [&](const std::string& currency) {
      std::optional<Decimal> units = unitsPerKeepingUnit(db, currency, op[1]);
      if (!units) throw host::HostError("la monnaie " + currency + " n'a pas de cours au " + op[1]);
      return *units;
    };
    const Decimal own = rate(op[4]).sign() > 0 ? rate(op[4]) : known(inv.currency);
    const Decimal taxRate = known(inv.taxCurrency);
    for (const Decimal& lineVat : lineVats) inv.taxTotalInTaxCurrency += (lineVat * taxRate / own).rounded(2);
  }
  return inv;
}

std::optional<Decimal> unitsPerKeepingUnit(host::Database& db, const std::string& currency, const std::string& isoDay) {
  auto keeping = row(db, "SELECT MONNAIE_IDENT FROM PARAM WHERE PNUME = 1", {});
  if (currency == (keeping.empty() || keeping[0].empty() ? std::string("EUR") : keeping[0])) return Decimal(1);
  // A fixed parity is given for one euro, whose rate a dossier kept in another
  // currency holds.
  auto fixed = row(db, "SELECT COURS_FIXE FROM MONNAIE WHERE IDENT = ? AND COURS_FIXE > 0", {currency});
  if (!fixed.empty()) {
    std::optional<Decimal> euro = currency == "EUR" ? std::optional<Decimal>() : unitsPerKeepingUnit(db, "EUR", isoDay);
    if (!euro) return std::nullopt;
    return rate(fixed[0]) * *euro;
  }
  auto latest = row(db,
                    "SELECT COURS FROM MONNAIE_COURS WHERE IDENT = ? AND DTCOURS <= ? AND COURS > 0 "
                    "ORDER BY DTCOURS DESC LIMIT 1",
                    {currency, isoDay});
  if (latest.empty()) return std::nullopt;
  return rate(latest[0]);
}

std::vector<std::string> missingMentions(const Invoice& inv, const std::string& dossier) {
  const Party& s = inv.seller;
  const struct {
    const std::string& value;
    const char *what, *option;
  } seller[] = {
      {s.name, "la raison sociale du vendeur", "company_name"},
      {s.address.line1, "l'adresse du vendeur", "company_address"},
      {s.address.postcode, "le code postal du vendeur", "company_postcode"},
      {s.address.town, "la ville du vendeur", "company_town"},
      {s.siren, "le SIREN du vendeur", "company_siren"},
      {s.siret, "le SIRET du vendeur", "company_siret"},
      {s.legalForm, "la forme juridique du vendeur", "company_legal_form"},
      {s.capital, "le capital social du vendeur", "company_capital"},
      {s.rcsTown, "la ville d'immatriculation (RCS) du vendeur", "company_rcs"},
      {s.vatNumber, "le numéro de TVA intracommunautaire du vendeur", "company_vat_number"},
      {inv.latePaymentRate, "le taux des pénalités de retard", "company_late_rate"},
  };
  std::vector<std::string> missing;
  // A credit note owes nothing, so it states no late-payment penalties.
  const bool creditNote = inv.typeCode == "381";
  for (const auto& m : seller)
    if (m.value.empty() && !(creditNote && &m.value == &inv.latePaymentRate)) missing.push_back(std::string(m.what) + " : mirvae set " + app::dossierInCommand(dossier) + " " + m.option + " ...");
  const Address& a = inv.buyer.address;
  if (a.line1.empty() || a.postcode.empty() || a.town.empty())
    missing.push_back("l'adresse complète du client « " + inv.buyer.name + " » : sa fiche de tiers (adresse, code postal, ville)");
  if (creditNote && inv.precedingNumber.empty())
    missing.push_back("la facture que l'avoir corrige : son numéro de pièce sur l'avoir (Avoir sur la facture n°)");
  return missing;
}

Invoice issuedClientInvoice(host::Database& db, const std::string& ident, const std::string& dossier, bool electronic) {
  Invoice invoice = clientInvoice(db, ident);
  if (electronic) requireVatWithinRules(invoice);
  bool kept = false;
  host::invoiceParties(db, ident, &kept);
  if (kept && missingMentions(invoice, dossier).empty()) return invoice;
  // Refused as it stands, it was never printed nor sent: what the card and the options
  // say now is what it is issued with, and keeps.
  host::Transaction unit(db);
  host::keepInvoiceParties(db, ident);
  invoice = clientInvoice(db, ident);
  requireMentions(invoice, dossier);
  unit.commit();
  return invoice;
}

void requireVatWithinRules(const Invoice& invoice) {
  for (const VatSubtotal& v : invoice.vat) {
    // The rules compare amounts without their sign, the rate's VAT rounded to the cent;
    // a standard rate's may stray by less than one unit, a zero rate's not at all.
    const bool standard = v.category == "S";
    const Decimal due = standard ? (v.base.abs() * v.rate / 100).rounded(2) : Decimal();
    const Decimal gap = (v.vat.abs() - due).abs();
    if (standard ? gap < 1 : gap.isZero()) continue;
    const auto lines = std::count_if(invoice.lines.begin(), invoice.lines.end(), [&](const Line& l) {
      return l.vatCategory == v.category && l.vatRate == v.rate;
    });
    auto shown = [](const Decimal& amount) { return host::frenchAmountText(amount, 2); };
    std::string rate = v.rate.toString(0);
    std::replace(rate.begin(), rate.end(), '.', ',');
    throw host::HostError(
        "la facture " + invoice.number + " ne peut partir en facture électronique : sa TVA à " + rate + " % (" +
        shown(v.vat.abs()) + ") s'écarte de " + shown(gap) + " de sa base × taux (" + shown(v.base.abs()) + " × " +
        rate + " % = " + shown(due) + "), au-delà de l'écart que les règles admettent (" +
        (standard ? "moins de 1,00" : "aucun") + ") ; la TVA de " +
        (lines == 1 ? std::string("sa ligne") : "ses " + std::to_string(lines) + " lignes") +
        " à ce taux, arrondie ou corrigée ligne à ligne, en est la cause : corrigez la TVA de lignes à ce taux "
        "(colonne « TVA ») pour ramener leur total " +
        (standard ? "à moins de 1,00 de " + shown(due) : std::string("à zéro")) + ", ou scindez la facture");
  }
}

void requireMentions(const Invoice& invoice, const std::string& dossier) {
  std::vector<std::string> missing = missingMentions(invoice, dossier);
  if (missing.empty()) return;
  std::string text = "la facture " + invoice.number + " ne peut être émise, il manque ";
  for (std::size_t i = 0; i < missing.size(); ++i) text += (i ? " ; " : "") + missing[i];
  throw host::HostError(text);
}

}  // namespace einvoice
