// Client invoices typed on the screens, sent as CII and UBL: each passes the standard's
// schema and rules and says the operation's amounts; a missing legal mention stops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/database.h"
#include "tests/einvoice/standard.h"
#include "tests/support/fixture.h"

namespace {

std::string mirvae(const std::string& args, int expected = 0) {
  auto r = testing_support::runCommand(std::string("'") + MIRVAE_BINARY + "' " + args);
  EXPECT_EQ(r.status, expected) << args << "\n" << r.out;
  return r.out;
}

std::string joined(const std::string& xml, const std::string& path) {
  std::string out;
  for (const std::string& text : einvoice_test::nodes(xml, path)) out += (out.empty() ? "" : " ") + text;
  return out;
}

std::string line(const char* account, const char* amount, const char* label = "") {
  return "line new\ntype LST_MIRVAL.NUMCP " + std::string(account) + "\ntype LST_MIRVAL.LIBEC \"" + label +
         "\"\ntype LST_V_HT " + amount + "\nline validate\n";
}

TEST(ClientInvoiceTest, EveryInvoiceTypedPassesTheStandardAndSaysTheOperationsAmounts) {
  SKIP_WITHOUT_EINVOICING_ARTEFACTS();
  const std::string dossier = testing_support::cheminTemporaire("einvoice"), d = "'" + dossier + "' ";
  const std::string file = dossier + ".txt";
  // The demo types an invoice at two rates, a credit note and a dollar invoice without
  // VAT; then one at three rates and none, with a long label; the dollar client is abroad.
  mirvae("demo --dossier " + d);
  std::ofstream(file) << "open MIRVAE-ACCES1\npress CREER\ntype VLIBCP1 \"Cabinet Vaillergues\"\n" +
                             line("706300", "1234.56", "Rénovation de l'escalier à quart tournant, chêne massif, "
                                                       "marches vernies, garde-corps à barreaudage forgé") +
                             line("708500", "80.10") + line("706400", "999.99") + line("758000", "12.34") +
                             "answer dialog 1\npress B_VALID_DOC\nexpect no error\n";
  mirvae("run " + d + file);
  std::ofstream(file) << "compte;nom;pays\n411006;Hartwell Interiors Inc.;US\n";
  mirvae("import " + d + "tiers " + file);
  for (const auto& [option, value] :
       {std::pair{"company_address", "3 rue des Tanneurs"}, {"company_postcode", "24000"}, {"company_town", "Périgueux"},
        {"company_siren", "732829320"}, {"company_siret", "73282932000074"}, {"company_legal_form", "SARL"},
        {"company_capital", "10000"}, {"company_rcs", "Périgueux"}, {"company_vat_number", "FR44732829320"},
        {"company_late_rate", "12.5"}})
    mirvae("set " + d + option + " '" + value + "'");
  auto db = host::Database::ouvrir(dossier);
  db->exec("UPDATE MIRVAE SET CORRECTED_INVOICE = (SELECT min(NPIEC) FROM MIRVAE WHERE TYPE = 'FC') WHERE TTC < 0");

  // Each operation's totals (net, VAT, with VAT, due), then its VAT per rate (VAT, base, rate).
  host::Statement ops = db->prepare(
      "SELECT IDENT, printf('%.2f %.2f %.2f %.2f', abs(HT), abs(TVA), abs(TTC), abs(TTC)), (SELECT group_concat(t, ' ') "
      "FROM (SELECT printf('%.2f %.2f %g', abs(sum(TVA)), abs(sum(HT)), TXTVA) t FROM MIRVAL WHERE NUMERO LIKE "
      "MIRVAE.IDENT || '|%' GROUP BY TXTVA ORDER BY TXTVA = 0, TXTVA)) FROM MIRVAE WHERE TYPE = 'FC' ORDER BY IDENT");
  std::vector<std::string> ciis, ubls, idents;
  while (ops.step()) {
    idents.push_back(ops.text(0));
    ciis.push_back(mirvae("export " + d + "--format cii " + idents.back()));
    ubls.push_back(mirvae("export " + d + "--format ubl " + idents.back()));
    const std::string sums = "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/*";
    EXPECT_EQ(joined(ciis.back(), sums + "[self::ram:TaxBasisTotalAmount or self::ram:GrandTotalAmount or "
                                         "self::ram:DuePayableAmount or @currencyID = //ram:InvoiceCurrencyCode]"),
              ops.text(1));
    EXPECT_EQ(joined(ciis.back(), "//ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax/*[self::ram:"
                                  "CalculatedAmount or self::ram:BasisAmount or self::ram:RateApplicablePercent]"),
              ops.text(2));
  }
  ASSERT_EQ(ciis.size(), 4u);
  EXPECT_EQ(joined(ciis[1], "/*/rsm:ExchangedDocument/ram:TypeCode | //ram:InvoiceReferencedDocument/ram:IssuerAssignedID"),
            "381 " + joined(ciis[0], "/*/rsm:ExchangedDocument/ram:ID"));
  // The oracle itself refuses an invoice whose figures do not add up.
  ciis.push_back(ciis[0]);
  ciis.back().replace(ciis.back().find("<ram:GrandTotalAmount>") + 22, 1, "9");
  auto found = einvoice_test::findings(einvoice_test::Syntax::cii, ciis);
  EXPECT_EQ(found, decltype(found)({{}, {}, {}, {}, found[4]}));
  EXPECT_FALSE(found[4].empty());
  EXPECT_EQ(einvoice_test::findings(einvoice_test::Syntax::ubl, ubls), decltype(found)(4));

  // A mention the law requires and the dossier lacks: nothing is written, the option is named.
  mirvae("set " + d + "company_siret ''");
  EXPECT_NE(mirvae("export " + d + "--format cii " + idents[0] + " -o '" + file + ".xml'", 1)
                .find("il manque le SIRET du vendeur : mirvae set " + dossier + " company_siret ..."),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file + ".xml"));
  for (const std::string& f : {dossier, file, dossier + "-wal", dossier + "-shm"}) std::filesystem::remove(f);
}

}  // namespace
