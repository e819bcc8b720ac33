// Client invoices typed on the screens, sent as CII and UBL.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/database.h"
#include "tests/einvoice/standard.h"
#include "tests/support/fixture.h"

namespace {

using einvoice_test::texts;

std::string mirvae(const std::string& args, int expected = 0) {
  auto [status, out] = testing_support::runCommand(std::string("'") + MIRVAE_BINARY + "' " + args);
  EXPECT_EQ(status, expected) << args << "\n" << out;
  return out;
}

// What the law asks an invoice to say of its seller, beside the demo's company name.
const char* const kSellerMentions[] = {
    "company_address '3 rue des Tanneurs'", "company_postcode 24000", "company_town Périgueux",
    "company_siren 732829320", "company_siret 73282932000074", "company_legal_form SARL", "company_capital 10000",
    "company_rcs Périgueux", "company_vat_number FR44732829320", "company_late_rate 12.5"};

TEST(ClientInvoiceTest, EveryInvoiceTypedPassesTheStandardAndSaysTheOperationsAmounts) {
  SKIP_WITHOUT_EINVOICING_ARTEFACTS();
  const std::string dossier = testing_support::cheminTemporaire("einvoice"), d = "'" + dossier + "' ", file = dossier + ".txt";
  // The demo's invoice at two rates, credit note, dollar invoice without VAT; one at three (a
  // discount among its lines) and none; a dollar one at four.
  mirvae("demo --dossier " + d);
  // The demo's credit note names its invoice; another client's invoice is refused.
  std::ofstream(file) << "open MIRVAE-ACCES1\npress CREER\ntype VLIBCP1 \"Cabinet Vaillergues\"\n"
                         "type MIRVAE.CORRECTED_INVOICE VT1\nexpect refused CORRECTED_INVOICE\ntype MIRVAE.CORRECTED_INVOICE \"\"\n";
  for (const char* line : {"706300\ntype LST_MIRVAL.LIBEC \"Rénovation de l'escalier à quart tournant, chêne massif, "
                           "marches vernies, garde-corps à barreaudage forgé\"\ntype LST_V_HT 1234.56",
                           "706300\ntype LST_MIRVAL.LIBEC \"Remise fidélité\"\ntype LST_V_HT -34.56",
                           "708500\ntype LST_V_HT 80.10", "706400\ntype LST_V_HT 999.99", "758000\ntype LST_V_HT 12.34"})
    std::ofstream(file, std::ios::app) << "line new\ntype LST_MIRVAL.NUMCP " << line << "\nline validate\n";
  std::ofstream(file, std::ios::app) << "answer dialog 1\npress B_VALID_DOC\nexpect no error\nclose\npress CREER\n"
                                         "type VLIBCP1 \"SCI Berthomieu\"\ntype MIRVAE.MONNAIE_IDENT USD\n"
                                         "type MIRVAE.COURS 0.8523\n";
  for (const char* line : {"707000\ntype LST_V_HT 1000", "706300\ntype LST_V_HT 333.33", "706400\ntype LST_V_HT 10.01",
                           "707100\ntype LST_V_HT 0.05"})
    std::ofstream(file, std::ios::app) << "line new\ntype LST_MIRVAL.NUMCP " << line << "\nline validate\n";
  std::ofstream(file, std::ios::app) << "answer dialog 1\npress B_VALID_DOC\nexpect no error\n";
  mirvae("run " + d + file);
  std::ofstream(file) << "compte;nom;pays\n411006;Hartwell Interiors Inc.;US\n";
  mirvae("import " + d + "tiers " + file);
  for (const char* option : kSellerMentions) mirvae("set " + d + option);
  // A mention the law requires and the dossier lacks: nothing is written, the option is named.
  // A credit note states no late-payment penalties, so it does not need their rate.
  mirvae("set " + d + "company_siret ''");
  mirvae("set " + d + "company_late_rate ''");
  for (const char* ident : {"00000001", "00000002"})
    EXPECT_EQ(mirvae("export " + d + "--format cii " + ident + " -o '" + file + ".xml'", 1),
              std::string("mirvae : la facture VT") + ident[7] + " ne peut être émise, il manque le SIRET du vendeur : "
                  "mirvae set " + dossier + " company_siret ..." +
                  (ident[7] == '2' ? "" : " ; le taux des pénalités de retard : mirvae set " + dossier + " company_late_rate ...") +
                  "\n");
  EXPECT_FALSE(std::filesystem::exists(file + ".xml"));
  mirvae("set " + d + "company_siret 73282932000074");
  mirvae("set " + d + "company_late_rate 12.5");
  auto db = host::Database::ouvrir(dossier);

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
    EXPECT_EQ(texts(ciis.back(), "//ram:SpecifiedTradeSettlementHeaderMonetarySummation/*[self::ram:TaxBasisTotalAmount"
                                 " or self::ram:GrandTotalAmount or self::ram:DuePayableAmount or @currencyID = "
                                 "//ram:InvoiceCurrencyCode]") + " " +
                  texts(ciis.back(), "//ram:ApplicableHeaderTradeSettlement/ram:ApplicableTradeTax/*[self::ram:"
                                     "CalculatedAmount or self::ram:BasisAmount or self::ram:RateApplicablePercent]"),
              ops.text(1) + " " + ops.text(2));
  }
  EXPECT_EQ(texts(ciis.at(1), "/*/rsm:ExchangedDocument/ram:TypeCode | //ram:InvoiceReferencedDocument/ram:IssuerAssignedID"),
            "381 " + texts(ciis.at(0), "/*/rsm:ExchangedDocument/ram:ID"));
  // Numbers start again each exercise: another client's invoice, and one of the client's own
  // issued after the credit note, bear the same number; the credit note still names its own.
  db->exec("INSERT INTO MIRVAE (IDENT, TYPE, NPIEC, NUMCP, DTOPE, TTC) SELECT '9999999' || n, 'FC', NPIEC, "
           "CASE n WHEN 1 THEN '411003' ELSE NUMCP END, CASE n WHEN 1 THEN '2000-01-01' ELSE '2099-01-01' END, '10' "
           "FROM MIRVAE, (SELECT 1 n UNION SELECT 2) WHERE IDENT = '" + idents.at(0) + "'");
  const char* issued = "//*[local-name() = 'DateTimeString']";
  EXPECT_EQ(texts(mirvae("export " + d + "--format cii " + idents.at(1)),
                  "//ram:InvoiceReferencedDocument" + std::string(issued)),
            texts(ciis.at(0), "/*/rsm:ExchangedDocument/ram:IssueDateTime" + std::string(issued)));
  EXPECT_EQ(einvoice_test::findings(einvoice_test::Syntax::cii, ciis), std::vector<std::vector<std::string>>(5));
  EXPECT_EQ(einvoice_test::findings(einvoice_test::Syntax::ubl, ubls), std::vector<std::vector<std::string>>(5));
  // In another currency, the VAT in euros is the VAT its piece books line by line
  // (234.66 + 39.11 + 0.65), a cent above its total at the rate (274.41).
  EXPECT_EQ(texts(ciis.back(), "//ram:TaxTotalAmount[@currencyID = 'EUR']") + " " +
                texts(ubls.back(), "//*[local-name() = 'TaxAmount' and @currencyID = 'EUR']"),
            "274.42 274.42");
  for (const std::string& f : {dossier, file, dossier + "-wal", dossier + "-shm"}) std::filesystem::remove(f);
}

// Each line's VAT is rounded on its own, as the entry screen has always done; over many
// lines the rate's VAT strays from its base × rate. Less than one unit apart, the rules take
// the invoice; one unit apart, every road that would send it refuses it, naming what to
// correct, and writes nothing; its plain print still prints as the books hold it.
TEST(ClientInvoiceTest, AnInvoiceWhoseVatStraysFromItsBaseTimesRateIsPrintedButNotSent) {
  const std::string dossier = testing_support::cheminTemporaire("rounded"), d = "'" + dossier + "' ",
                    file = dossier + ".txt", out = dossier + ".out";
  mirvae("init --demo " + d);
  for (const char* option : kSellerMentions) mirvae("set " + d + option);
  mirvae("set " + d + "company_siret ''");  // the invoices are saved short of it: issued once sent or printed
  const struct {
    int lines;  // of 12,53 at 20 %: each 2,51 of VAT where 2,506 is due
    const char* refused;
  } cases[] = {
      {248, ""},  // 622,48 for 621,49
      {250, "la facture VT2 ne peut partir en facture électronique : sa TVA à 20 % (627,50) s'écarte de 1,00 de sa base "
            "× taux (3 132,50 × 20 % = 626,50), au-delà de l'écart que les règles admettent (moins de 1,00) ; la TVA de "
            "ses 250 lignes à ce taux, arrondie ou corrigée ligne à ligne, en est la cause : corrigez la TVA de lignes à "
            "ce taux (colonne « TVA ») pour ramener leur total à moins de 1,00 de 626,50, ou scindez la facture"},
  };
  std::ofstream(file) << "open MIRVAE-ACCES1\n";
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::app) << "press CREER\ntype VLIBCP1 \"Brasserie Lissandre\"\n";
    for (int i = 0; i < c.lines; ++i)
      std::ofstream(file, std::ios::app) << "line new\ntype LST_MIRVAL.NUMCP 706000\ntype LST_V_HT 12.53\nline validate\n";
    std::ofstream(file, std::ios::app) << "answer dialog 1\npress B_VALID_DOC\nexpect no error\nclose\n";
  }
  mirvae("run " + d + file);
  mirvae("set " + d + "company_siret 73282932000074");
  auto db = host::Database::ouvrir(dossier);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string refused = cases[i].refused, to = " 0000000" + std::to_string(i + 1) + " -o '" + out + "'";
    for (const std::string& road : {"export " + d + "--format cii" + to, "export " + d + "--format ubl" + to,
                                    "print " + d + "facture --facturx" + to, "print " + d + "facture" + to}) {
      std::filesystem::remove(out);
      const bool stopped = !refused.empty() && road.find("facture" + to) == std::string::npos;
      const std::string said = mirvae(road, stopped);
      EXPECT_EQ(stopped ? said : "", stopped ? "mirvae : " + refused + "\n" : "") << road;
      EXPECT_EQ(std::filesystem::exists(out), !stopped) << road;
      host::Statement kept = db->prepare("SELECT count(*) FROM INVOICE_PARTIES WHERE COMPANY_SIRET <> ''");
      EXPECT_EQ(kept.step() ? kept.integer(0) : -1, long(i) + !stopped) << road;
    }
  }
  for (auto [syntax, format] : {std::pair{einvoice_test::Syntax::cii, "cii"}, std::pair{einvoice_test::Syntax::ubl, "ubl"}}) {
    if (einvoice_test::artefacts().empty()) break;
    EXPECT_EQ(einvoice_test::findings(syntax, {mirvae("export " + d + "--format " + format + " 00000001")}),
              std::vector<std::vector<std::string>>(1));
  }
  for (const std::string& f : {dossier, file, out, dossier + "-wal", dossier + "-shm"}) std::filesystem::remove(f);
}

// A copy printed or sent later says what the original said, whatever the client's card
// and the company's options say since; saving the invoice again issues it anew, and
// removing it takes what it kept along.
TEST(ClientInvoiceTest, ACopyOfAnIssuedInvoiceSaysWhatTheOriginalSaid) {
  const std::string dossier = testing_support::cheminTemporaire("issued"), d = "'" + dossier + "' ",
                    file = dossier + ".txt", pdf = dossier + ".pdf";
  mirvae("init --demo " + d);
  for (const char* option : kSellerMentions) mirvae("set " + d + option);
  std::ofstream(file) << "compte;nom;siren;tva_intracommunautaire\n411001;Brasserie Lissandre;100000025;FR39100000025\n";
  mirvae("import " + d + "tiers " + file);
  std::ofstream(file) << "open MIRVAE-ACCES1\npress CREER\ntype VLIBCP1 \"Brasserie Lissandre\"\nline new\n"
                         "type LST_MIRVAL.NUMCP 706300\ntype LST_V_HT 100\nline validate\nanswer dialog 1\n"
                         "press B_VALID_DOC\nexpect no error\n";
  mirvae("run " + d + file);
  auto issued = [&] {
    mirvae("print " + d + "facture 00000001 -o '" + pdf + "'");
    return testing_support::runCommand("pdftotext '" + pdf + "' -").out + mirvae("export " + d + "--format cii 00000001");
  };
  const std::string original = issued();
  EXPECT_TRUE(testing_support::inOrder(original, {"Atelier Castagnède SARL", "3 rue des Tanneurs", "Brasserie Lissandre",
                                                  "SIREN 100000025", "12,5 %", "indemnité forfaitaire"}));
  const struct {
    const char* name;
    std::string command;
  } changes[] = {
      {"the client's card", "import " + d + "tiers '" + file + "'"},
      {"the company's identity", "set " + d + "company_name 'Castagnède Frères SAS'"},
      {"the company's address", "set " + d + "company_address '8 avenue Foch'"},
      {"the company's registration", "set " + d + "company_siret 73282932000082"},
      {"the late-payment rate", "set " + d + "company_late_rate 15"},
  };
  std::ofstream(file) << "compte;nom;adresse;code_postal;ville;siren;tva_intracommunautaire\n"
                         "411001;Brasserie Martin (rachat);8, avenue Foch;75016;Paris;;\n";
  for (const auto& c : changes) {
    mirvae(c.command);
    EXPECT_EQ(issued(), original) << c.name;
  }
  std::ofstream(file) << "open MIRVAE-ACCES1\nselect 1\npress MODIFIER\npress B_VALID_DOC\nexpect no error\n";
  mirvae("run " + d + file);
  EXPECT_TRUE(testing_support::inOrder(issued(), {"Castagnède Frères SAS", "8 avenue Foch", "Brasserie Martin (rachat)",
                                                  "75016 Paris", "15 %"}));
  std::ofstream(file) << "open MIRVAE-ACCES1\nselect 1\npress MODIFIER\npress SUPPRESSION\nexpect no error\n"
                         "expect sql \"SELECT count(*) FROM INVOICE_PARTIES\" = 0\n";
  mirvae("run " + d + file);
  for (const std::string& f : {dossier, file, pdf, dossier + "-wal", dossier + "-shm"}) std::filesystem::remove(f);
}

}  // namespace
