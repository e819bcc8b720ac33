#include "host/invoice_parties.h"

#include <array>

#include "host/database.h"
#include "host/text.h"

namespace host {

namespace {

// What the legal print and the electronic invoices read of the company's options.
constexpr std::array kCompanyOptions = {"company_name",       "company_address", "company_postcode", "company_town",
                                        "company_country",    "company_siren",   "company_siret",
                                        "company_vat_number", "company_legal_form", "company_capital",
                                        "company_rcs",        "company_late_rate"};
// And of the client's card: its name, address and country, what names it a business
// (SIREN, VAT number), its payment terms.
constexpr std::array kCardColumns = {"LIBCP", "ADRE1", "ADRE2", "CPOCP", "VILCP", "COUNTRY", "SIREN", "VAT_NUMBER", "CTYPR"};

// The columns of INVOICE_PARTIES after IDENT, and what each is now, read from a client
// invoice `m` joined to its card `c`.
std::string columns() {
  std::string out;
  for (const char* option : kCompanyOptions) out += (out.empty() ? "" : ", ") + text::upper(option);
  for (const char* column : kCardColumns) out += std::string(", ") + column;
  return out;
}

std::string currentValues() {
  std::string out;
  for (const char* option : kCompanyOptions)
    out += std::string(out.empty() ? "" : ", ") + "coalesce((SELECT VALEUR FROM DOSSIER_INFO WHERE CLE = '" + option +
           "'), '')";
  for (const char* column : kCardColumns) out += std::string(", c.") + column;
  return out + " FROM MIRVAE m JOIN COMPT c ON c.NUMCP = m.NUMCP WHERE m.TYPE = 'FC'";
}

}  // namespace

std::map<std::string, std::string> invoiceParties(Database& db, const std::string& ident, bool* kept) {
  std::map<std::string, std::string> parties;
  auto read = [&](Statement& row) {
    int at = 0;
    for (const char* option : kCompanyOptions) parties[text::upper(option)] = row.text(at++);
    for (const char* column : kCardColumns) parties[column] = row.text(at++);
  };
  Statement saved = db.prepare("SELECT " + columns() + " FROM INVOICE_PARTIES WHERE IDENT = ?");
  const bool found = saved.bind(1, ident).step();
  if (kept) *kept = found;
  if (found) {
    read(saved);
    return parties;
  }
  Statement now = db.prepare("SELECT " + currentValues() + " AND m.IDENT = ?");
  if (now.bind(1, ident).step()) read(now);
  return parties;
}

void keepInvoiceParties(Database& db, const std::string& ident) {
  forgetInvoiceParties(db, ident);
  db.prepare("INSERT INTO INVOICE_PARTIES (IDENT, " + columns() + ") SELECT m.IDENT, " + currentValues() +
             " AND m.IDENT = ?")
      .bind(1, ident)
      .step();
}

void forgetInvoiceParties(Database& db, const std::string& ident) {
  db.prepare("DELETE FROM INVOICE_PARTIES WHERE IDENT = ?").bind(1, ident).step();
}

void keepMissingInvoiceParties(Database& db) {
  db.exec("INSERT INTO INVOICE_PARTIES (IDENT, " + columns() + ") SELECT m.IDENT, " + currentValues() +
          " AND NOT EXISTS (SELECT 1 FROM INVOICE_PARTIES k WHERE k.IDENT = m.IDENT)");
}

}  // namespace host
