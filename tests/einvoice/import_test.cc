/*
 * Tests that supplier e-invoices, as CII XML alone or embedded in a PDF as factur-x.xml, are read,
 * checked against a dossier and entered as supplier operations, or refused with a reason and
 * nothing written. The helpers build one consistent reference invoice (cii, from tax), break it
 * one detail at a time by text replacement (replaced, withSiren), wrap it in a PDF (pdfWith),
 * capture refusal messages (refusal) and read results back with SQL (sqlOf). The SupplierEInvoice
 * fixture creates demo dossiers on a chosen day, setting the clock to it, and at teardown resets
 * the clock and removes every file it recorded. The three tests cover refusals followed by a first
 * import, the standard's sample invoices, and the received-invoice folder from receipt to entry or
 * setting aside.
 */
#include <gtest/gtest.h>
// qpdf hands its buffers over as std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/einvoice/folder.h"
#include "app/einvoice/import.h"
#include "app/einvoice/reader.h"
#include "app/fec_export.h"
#include "app/script.h"
#include "app/gestures.h"
#include "dossier/dossier.h"
#include "host/session.h"
#include "host/error.h"
#include "tests/einvoice/standard.h"
#include "tests/support/fixture.h"

namespace {

using host::Decimal;

// A VAT category S at `rate`: of the breakdown when `vat` is given, else of a line of `base`.
std::string tax(const char* rate, const char* base, const char* vat = nullptr) {
  // With `vat`, only the breakdown element is built, carrying the computed VAT and its basis
  // before the category and rate, as the header settlement expects.
  std::string t = std::string("<ram:ApplicableTradeTax>") + (vat ? "<ram:CalculatedAmount>" + std::string(vat) +
                  "</ram:CalculatedAmount><ram:BasisAmount>" + base + "</ram:BasisAmount>" : "") +
                  "<ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>" + rate +
                  "</ram:RateApplicablePercent></ram:ApplicableTradeTax>";
  // Without `vat`, the tax element is wrapped in a line item whose LineTotalAmount is `base`, so
  // tax("20", "100.00") yields a 100.00 line at 20 %, while tax("20", "100.00", "20.00") yields
  // the header breakdown entry.
  return vat ? t : "<ram:IncludedSupplyChainTradeLineItem><ram:SpecifiedLineTradeSettlement>" + t +
         "<ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>" + base +
         "</ram:LineTotalAmount></ram:SpecifiedTradeSettlementLineMonetarySummation></ram:SpecifiedLineTradeSettlement>"
         "</ram:IncludedSupplyChainTradeLineItem>";
}

// An invoice of the demo's sawmill to the demo's company: 100.00 at 20 % and 50.00 at 5.5 %.
std::string cii(const std::string& type = "380", const std::string& number = "F-1") {
  // Every total agrees with the lines: 100.00 + 50.00 = 150.00 net, 20.00 + 2.75 = 22.75 VAT and
  // 172.75 due. Each refusal case changes exactly one of these texts so that exactly one check
  // fails; the type and number are parameters so that credit notes and duplicates can be built.
  return "<rsm:CrossIndustryInvoice xmlns:rsm='urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100' "
         "xmlns:ram='urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100' "
         "xmlns:udt='urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100'><rsm:ExchangedDocument><ram:ID>" +
         number + "</ram:ID><ram:TypeCode>" + type +
         "</ram:TypeCode><ram:IssueDateTime><udt:DateTimeString format='102'>20240310</udt:DateTimeString>"
         "</ram:IssueDateTime></rsm:ExchangedDocument><rsm:SupplyChainTradeTransaction>" +
         tax("20", "100.00") + tax("5.5", "50.00") +
         "<ram:ApplicableHeaderTradeAgreement><ram:SellerTradeParty><ram:Name>Scierie Maurel Frères</ram:Name>"
         "</ram:SellerTradeParty><ram:BuyerTradeParty><ram:Name>Atelier Castagnède SARL</ram:Name>"
         "</ram:BuyerTradeParty></ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeSettlement>"
         "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>" +
         tax("20", "100.00", "20.00") + tax("5.5", "50.00", "2.75") +
         "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>150.00</ram:LineTotalAmount>"
         "<ram:TaxBasisTotalAmount>150.00</ram:TaxBasisTotalAmount><ram:TaxTotalAmount currencyID='EUR'>22.75"
         "</ram:TaxTotalAmount><ram:GrandTotalAmount>172.75</ram:GrandTotalAmount><ram:DuePayableAmount>172.75"
         "</ram:DuePayableAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
         "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>";
}

// Replaces every occurrence of `from`, not only the first.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a `to` that contains `from`, as in withSiren
  // where the name is kept and followed by its SIREN, is not matched again and the loop ends.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Opens the dossier anew on each call, so it sees what other connections have committed.
std::string sqlOf(const std::string& path, const std::string& query) {
  auto db = dossier::ouvrirDossier(path);
  auto s = db->prepare(query);
  // Only the first column of the first row is returned; a query that yields no row gives "".
  return s.step() ? s.text(0) : "";
}

// Why the import of `inv` into `dossier` was refused ("" when it was not).
std::string refusal(const std::string& dossier, const std::function<einvoice::Invoice()>& inv) {
  // `inv` is called inside errorOf, so an error raised while reading the bytes is captured just
  // like one raised by the import; the cases below depend on this, since many of them fail in
  // readInvoice.
  return testing_support::errorOf([&] { einvoice::importInvoice(dossier, inv(), "lea"); });
}

std::string pdfWith(const std::string& xml) {
  QPDF pdf;
  pdf.emptyPDF();
  // An empty `xml` leaves the PDF without any attachment, which is how the test builds a PDF that
  // carries no invoice.
  if (!xml.empty())
    QPDFEmbeddedFileDocumentHelper(pdf).replaceEmbeddedFile(
        "factur-x.xml",
        QPDFFileSpecObjectHelper::createFileSpec(pdf, "factur-x.xml", QPDFEFStreamObjectHelper::createEFStream(pdf, xml)));
  QPDFWriter writer(pdf);
  // The PDF is written to memory and copied into a string, so tests handle PDF and XML input the
  // same way, as bytes.
  writer.setOutputMemory();
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Each test gets fresh dossiers on a fixed day; `made_` gathers every file to delete, including
// the received files written by the third test.
class SupplierEInvoice : public ::testing::Test {
 protected:
  // A demo dossier whose exercise holds `day`, with `sql` run on it.
  std::string dossierOn(std::chrono::year_month_day day, const std::string& sql) {
    // Modules are loaded before the dossier is created and opened.
    app::chargerModules();
    // The day is set before creation, so the dossier's exercise and every date check made during
    // the test use `day`.
    host::clock::setToday(day);
    // The path is recorded before the dossier is created, so TearDown removes it even when a later
    // step fails.
    made_.push_back(testing_support::cheminTemporaire("einvoice"));
    dossier::creerDossier(made_.back(), true, day);
    dossier::ouvrirDossier(made_.back())->exec(sql);
    return made_.back();
  }
  void TearDown() override {
    // Resets the clock, so tests that follow see the real date.
    host::clock::setToday(std::nullopt);
    for (const std::string& path : made_)
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  }
  std::vector<std::string> made_;
};

// A party of `cii()` with a SIREN given after its name.
std::string withSiren(const std::string& xml, const std::string& name, const char* siren) {
  // Inserts a legal-organisation ID with schemeID 0002 after every Name element equal to `name`;
  // in cii() each party name appears once, so only that party changes.
  return replaced(xml, "<ram:Name>" + name + "</ram:Name>",
                  "<ram:Name>" + name + "</ram:Name><ram:SpecifiedLegalOrganization><ram:ID schemeID='0002'>" + siren +
                      "</ram:ID></ram:SpecifiedLegalOrganization>");
}

// The demo's sawmill and company, each known by its SIREN.
constexpr const char* kKnownBySiren =
    "UPDATE COMPT SET CHARGE_ACCOUNT = '601000', SIREN = '732829320' WHERE NUMCP = '401001';"
    "INSERT OR REPLACE INTO DOSSIER_INFO VALUES ('company_siren', '552081317');"
    "INSERT INTO COMPT (NUMCP, LIBCP, NATUC, CCTRA, SIREN) VALUES ('401800', 'Scierie Close', 'F', 'O', '512345679');";

TEST_F(SupplierEInvoice, RefusesWhatCannotEnterThenEntersOnceThroughTheScreen) {
  std::string dossier = dossierOn(testing_support::jourDeTest(), kKnownBySiren);
  // Counts operations and audit rows together, e.g. "0/3", so a single comparison shows that
  // neither table changed.
  const std::string count = "SELECT (SELECT count(*) FROM MIRVAE) || '/' || (SELECT count(*) FROM AUDIT)";
  const std::string before = sqlOf(dossier, count);
  // Each case pairs the input bytes with a fragment of the refusal it must produce; matching a
  // fragment keeps each check to the cause it names.
  const std::pair<std::string, const char*> cases[] = {
      {"bonjour", "n'est pas une facture électronique"},
      {"<Invoice/>", "n'est pas une facture électronique"},
      {cii().substr(0, 400), "XML illisible à la ligne 1 (mal formé ou tronqué)"},
      {pdfWith(""), "ce PDF ne porte pas de facture"},
      {replaced(cii(), ">380<", ">751<"), "type de document « 751 »"},
      {replaced(cii(), "<ram:LineTotalAmount>150.00", "<ram:LineTotalAmount>151.00"), "le total des lignes vaut 151"},
      {replaced(cii(), "<ram:BasisAmount>50.00", "<ram:BasisAmount>51.00"), "la base de TVA S à 5.5 %"},
      {replaced(cii(), ">2.75<", ">2.76<"), "le total de la TVA vaut 22.75, 22.76 attendu"},
      {replaced(cii(), "<ram:GrandTotalAmount>172.75", "<ram:GrandTotalAmount>172.76"), "le total TVA comprise"},
      {replaced(cii(), "<ram:DuePayableAmount>172.75", "<ram:DuePayableAmount>1.00"), "le montant à payer"},
      {replaced(cii(), ">5.5<", ">7<"), "aucun code de TVA sur achats du dossier n'a le taux de 7 %"},
      {replaced(cii(), "EUR", "CHF"), "la devise « CHF » n'a pas de cours au 10/03/2024"},
      {replaced(cii(), "Atelier Castagnède", "Menuiserie Voisine"), "pas à la société du dossier"},
      {withSiren(replaced(cii(), "Scierie Maurel Frères", "Scierie Inconnue"), "Scierie Inconnue", "443061841"),
       "aucun fournisseur du dossier n'a le SIREN 443061841, ni le nom « Scierie Inconnue » : créez le tiers "
       "fournisseur « Scierie Inconnue » (SIREN 443061841)"},
      {withSiren(cii(), "Scierie Maurel Frères", "512345679"), "est le tiers « Scierie Close » (SIREN 512345679) "
       "(compte 401800), fermé à la saisie : rouvrez-le"},
      {replaced(cii(), "Scierie Maurel Frères", "Quincaillerie Delpeyrat"), "n'a pas de compte de charge"},
      // Its name is not enough where its identifiers name another company.
      {withSiren(cii(), "Scierie Maurel Frères", "552081317"),
       "n'est pas le tiers « Scierie Maurel Frères » (SIREN 732829320) (compte 401001)"},
      {withSiren(cii(), "Atelier Castagnède SARL", "732829320"), "pas à la société du dossier"},
      // What a document type would declare is never read, expanded or not.
      {"<!DOCTYPE x [<!ENTITY a '" + std::string(1000, 'A') + "'>]>" + cii("380", "&a;&a;"), "(<!DOCTYPE>)"},
      {cii("380", std::string(101, '7')), "le numéro de la facture a 101 caractères : 100 au plus"},
      {pdfWith(std::string((50 << 20) + 1, ' ')), "fait, décompressée, plus de 50 Mo"},
      {"%PDF-1.7\n", "ce PDF est illisible : fichier endommagé ou tronqué"},
      {replaced(cii(), ">20.00<", ">19.00<"), "la TVA S à 20 % de la base 100.00 vaut 19.00, 20.00 attendu"},
      {replaced(cii(), tax("20", "100.00", "20.00"), tax("20", "100.00", "20.00") + tax("20", "100.00", "20.00")),
       "le détail de la TVA donne deux fois la TVA S à 20 %"},
      // A charge whose indicator is written 1 is a charge.
      {replaced(cii(), "<ram:SpecifiedTradeSettlementHeaderMonetarySummation>",
                "<ram:SpecifiedTradeAllowanceCharge><ram:ChargeIndicator><udt:Indicator>1</udt:Indicator>"
                "</ram:ChargeIndicator><ram:ActualAmount>5.00</ram:ActualAmount></ram:SpecifiedTradeAllowanceCharge>"
                "<ram:SpecifiedTradeSettlementHeaderMonetarySummation>"),
       "le total des suppléments vaut 0.00, 5.00 attendu"},
  };
  // Every case must be refused and its message must contain the expected reason; a case that is
  // wrongly accepted gives "", where find fails.
  for (const auto& [bytes, reason] : cases) {
    std::string why = refusal(dossier, [&] { return einvoice::readInvoice(bytes); });
    EXPECT_NE(why.find(reason), std::string::npos) << why;
  }
  // None of the refusals above wrote an operation or an audit row.
  EXPECT_EQ(sqlOf(dossier, count), before);  // nothing written

  // An invoice (380) and a credit note (381), both carried in PDFs, enter on the same supplier
  // account.
  for (const auto& [type, number] : {std::pair{"380", "F-1"}, std::pair{"381", "F-2"}})
    einvoice::importInvoice(dossier, einvoice::readInvoice(pdfWith(cii(type, number))), "lea");
  // The credit note is stored with every amount negated: -150, -22.75, -172.75.
  EXPECT_EQ(sqlOf(dossier, "SELECT group_concat(NUMCP || ' ' || SUPPLIER_INVOICE || ' ' || HT || ' ' || TVA || ' ' || "
                           "TTC, ', ') FROM (SELECT * FROM MIRVAE WHERE TYPE = 'FF' ORDER BY IDENT)"),
            "401001 F-1 150 22.75 172.75, 401001 F-2 -150 -22.75 -172.75");
  // Exactly one audit row by the importing user mentions F-1.
  EXPECT_EQ(sqlOf(dossier, "SELECT count(*) FROM AUDIT WHERE USERNAME = 'lea' AND AFTER LIKE '%\"F-1\"%'"), "1");
  // Importing F-1 a second time is refused as already entered.
  EXPECT_NE(refusal(dossier, [] { return einvoice::readInvoice(cii()); })
                .find("la facture n° F-1 du fournisseur « Scierie Maurel Frères » est déjà saisie"),
            std::string::npos);
  std::ostringstream fec;
  app::exporterFec(*dossier::ouvrirDossier(dossier), {}, fec);
  // The FEC export writes the supplier's name in ISO 8859-15, where è is the single byte 0xE8.
  EXPECT_NE(fec.str().find("Scierie Maurel Fr\xE8res - F-2"), std::string::npos);  // ISO 8859-15
  // Typed by hand, blanks around, the same number is refused at once.
  std::istringstream script(
      "open MIRVAE-ACCES2\npress CREER\ntype VLIBCP1 \"Scierie Maurel Frères\"\n"
      "type MIRVAE.SUPPLIER_INVOICE \" F-1 \"\n"
      "expect refused SUPPLIER_INVOICE\nexpect message containing \"La facture n° F-1 de ce fournisseur est déjà\"\n");
  std::ostringstream out;
  // jouer must return 0 for the script's expectations, including the refusal of the typed
  // duplicate; on failure its output is shown.
  EXPECT_EQ(app::jouer(dossier, script, "doublon", out), 0) << out.str();
  // A namesake of another company: the invoice goes to the tiers of its SIREN; without
  // one, to neither. The name is matched as people write it, capitals and accents aside.
  dossier::ouvrirDossier(dossier)->exec("INSERT INTO COMPT (NUMCP, LIBCP, NATUC, CHARGE_ACCOUNT, SIREN) VALUES "
                                        "('401900', 'Scierie Maurel Frères', 'F', '601000', '443061841')");
  // Two suppliers now share the name; the SIREN 443061841 sends F-3 to account 401900 rather than
  // to 401001.
  einvoice::importInvoice(dossier, einvoice::readInvoice(withSiren(cii("380", "F-3"), "Scierie Maurel Frères",
                                                                   "443061841")), "lea");
  EXPECT_EQ(sqlOf(dossier, "SELECT NUMCP FROM MIRVAE WHERE SUPPLIER_INVOICE = 'F-3'"), "401900");
  // With no SIREN, the name written in capitals and accents matches both suppliers, so the import
  // is refused and both accounts are listed.
  EXPECT_NE(refusal(dossier, [] { return einvoice::readInvoice(replaced(cii("380", "F-4"), "Maurel Frères",
                                                                        "MAUREL FRÈRES")); })
                .find("plusieurs fournisseurs du dossier portent le nom « Scierie MAUREL FRÈRES » (comptes 401001, "
                      "401900)"),
            std::string::npos);
}

// Each sample invoice of the standard that its rules accept enters into a dossier made
// for it, with the operation's totals the invoice's; the second time, it is refused.
TEST_F(SupplierEInvoice, StandardSamplesEnterWithTheirTotals) {
  // Skipped where the standard's artefacts are missing.
  SKIP_WITHOUT_EINVOICING_ARTEFACTS();
  for (auto syntax : {einvoice_test::Syntax::cii, einvoice_test::Syntax::ubl}) {
    // Reads every file under <artefacts>/cii/examples, or /ubl/examples for UBL.
    std::filesystem::path folder = einvoice_test::artefacts() + (syntax == einvoice_test::Syntax::cii ? "/cii" : "/ubl") + "/examples";
    std::vector<std::string> names, texts;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
      names.push_back(file.path().filename().string());
      texts.emplace_back(std::istreambuf_iterator<char>(std::ifstream(file.path()).rdbuf()),
                         std::istreambuf_iterator<char>());
    }
    // findings returns one list per text; an empty list means the standard's rules raised nothing
    // for that sample.
    auto found = einvoice_test::findings(syntax, texts);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // Samples that the rules reject are left out; only the accepted ones must enter.
      if (!found[i].empty()) continue;
      SCOPED_TRACE(names[i]);
      einvoice::Invoice inv = einvoice::readInvoice(texts[i]);
      // A sample with a zero net and zero VAT has no amount to enter, so it is skipped.
      if (inv.taxBasis.isZero() && inv.taxTotal.isZero()) continue;  // nothing to enter
      // Quotes a value for SQL, doubling any apostrophe so that names such as l'Atelier stay one
      // literal.
      auto sql = [](const std::string& s) { return "'" + replaced(s, "'", "''") + "'"; };
      // The dossier is made to match the sample: its company takes the buyer's name, and supplier
      // 401900 takes the seller's name with charge account 601000.
      std::string setup = "INSERT OR REPLACE INTO DOSSIER_INFO VALUES ('company_name', " + sql(inv.buyer.name) +
                          "); INSERT INTO COMPT (NUMCP, LIBCP, NATUC, CHARGE_ACCOUNT) VALUES ('401900', " +
                          sql(inv.seller.name) + ", 'F', '601000');";
      // A foreign currency gets a row in MONNAIE and a rate dated 1990-01-01, so there is a rate
      // at the sample's date.
      if (inv.currency != "EUR")
        setup += "INSERT INTO MONNAIE VALUES (" + sql(inv.currency) + ", '', 2, 'N', 0); INSERT INTO MONNAIE_COURS "
                 "VALUES (" + sql(inv.currency) + ", '1990-01-01', 7.5);";
      // Each breakdown rate gets a purchase VAT code T<rate> with a 1990 history entry; INSERT OR
      // IGNORE lets a rate that occurs twice add only one code.
      for (const auto& v : inv.vat)
        setup += "INSERT OR IGNORE INTO CDTVA VALUES ('T" + v.rate.toString(0) + "', '', 'A', '', '', '445660'); "
                 "INSERT OR IGNORE INTO HISTVA VALUES ('T" + v.rate.toString(0) + "', '1990-01-01', " +
                 v.rate.toString(0) + ");";
      // The dossier is created on the issue date, so that date falls within its exercise.
      std::string dossier = dossierOn(inv.issueDate, setup);
      auto import = [&] { return refusal(dossier, [&] { return inv; }); };
      // The first import must succeed; the checks that follow would mean nothing otherwise, hence
      // ASSERT.
      ASSERT_EQ(import(), "");
      EXPECT_NE(import().find("est déjà saisie"), std::string::npos);
      // A credit note (381) is stored negated, so the expected totals are negated as well.
      Decimal sign = inv.typeCode == "381" ? -1 : 1;
      EXPECT_EQ(sqlOf(dossier, "SELECT HT || ' ' || TVA || ' ' || TTC FROM MIRVAE"),
                (inv.taxBasis * sign).toString(0) + " " + (inv.taxTotal * sign).toString(0) + " " +
                    (inv.grandTotal * sign).toString(0));
    }
  }
}

// Received invoices wait in the folder, each with what its entry would meet; each
// leaves it entered as proposed, set aside with its reason, or entered once corrected
// and saved by hand on the entry screen. One entry counts for one invoice only.
TEST_F(SupplierEInvoice, ReceivedInvoicesAreReviewedThenEnteredOrSetAside) {
  std::string dossier =
      dossierOn(testing_support::jourDeTest(), "UPDATE COMPT SET CHARGE_ACCOUNT = '601000' WHERE NUMCP = '401001'");
  auto db = dossier::ouvrirDossier(dossier);
  // Each received file is written to a new temporary path, recorded in `made_` for teardown, and
  // passed to receiveInvoice by path.
  auto receive = [&](const std::string& bytes) {
    std::string path = made_.emplace_back(testing_support::cheminTemporaire("recue"));
    std::ofstream(path, std::ios::binary) << bytes;
    return einvoice::receiveInvoice(*db, path, "lea");
  };
  EXPECT_THROW(receive("bonjour"), host::HostError);
  const std::string unreadable = testing_support::errorOf([&] { receive("%PDF-1.7\n"); });
  // The message for an unreadable PDF names the received file by its file name alone.
  EXPECT_EQ(unreadable, "le PDF « " + std::filesystem::path(made_.back()).filename().string() +
                            " » est illisible : fichier endommagé ou tronqué");
  for (const char* number : {"F-1", "F-2", "F-3"}) receive(pdfWith(cii("380", number)));
  // The 7 % rate has no purchase VAT code, so F-4 is kept in the folder with that reason rather
  // than refused.
  receive(replaced(cii("380", "F-4"), ">5.5<", ">7<"));
  // The same bytes a second time are refused even though they are written to a new path.
  EXPECT_THROW(receive(replaced(cii("380", "F-4"), ">5.5<", ">7<")), host::HostError);  // the same file twice
  // F-1 as XML has different bytes from the F-1 PDF, so it is received again.
  receive(cii("380", "F-1"));  // the first one again, as XML
  // Dated 2015, before the exercise that opens on 01/01/2024.
  receive(replaced(cii("380", "F-5"), "20240310", "20150109"));
  // Amounts given to a tenth of a cent are received but cannot be entered.
  receive(replaced(replaced(replaced(cii("380", "F-6"), "100.00<", "100.004<"), "150.00<", "150.004<"), "172.75<",
                   "172.754<"));
  auto states = [&] {
    std::string out;
    for (const einvoice::Received& r : einvoice::invoicesToReview(*db))
      out += std::to_string(r.ident) + " " + r.number + " " + r.total + " " + r.state + "\n";
    return out;
  };
  // Received invoices are numbered in order of arrival. An invoice that cannot enter stays listed
  // with its reason. Number 5 is still shown as ready, because F-1 has not been entered yet.
  EXPECT_EQ(states(),
            "1 F-1 172.75 EUR prête\n2 F-2 172.75 EUR prête\n3 F-3 172.75 EUR prête\n"
            "4 F-4 172.75 EUR aucun code de TVA sur achats du dossier n'a le taux de 7 % au 10/03/2024 : créez-en un "
            "avant d'importer cette facture\n5 F-1 172.75 EUR prête\n"
            "6 F-5 172.75 EUR la facture n° F-5 est du 09/01/2015, avant l'exercice du dossier, ouvert le 01/01/2024 : "
            "elle ne peut y être saisie\n"
            "7 F-6 172.754 EUR la facture n° F-6 donne le montant 100.004, au-delà du centime : la saisie ne peut le "
            "reprendre\n");

  // Accepting invoice 1 enters it on supplier 401001.
  EXPECT_EQ(einvoice::acceptReceived(dossier, 1, "lea").supplier, "401001");
  // Once accepted, an invoice is no longer waiting, so a second acceptance throws.
  EXPECT_THROW(einvoice::acceptReceived(dossier, 1, "lea"), host::HostError);  // no longer waiting
  // A reason made only of a blank is refused.
  EXPECT_THROW(einvoice::setAsideReceived(*db, 2, "lea", " "), host::HostError);
  einvoice::setAsideReceived(*db, 2, "lea", "doublon papier");
  {  // Corrected: typed on the screen, nothing saved until the person saves.
    host::ReponsesPreparees agent;
    // The agent answers the save dialog with 1 (save).
    agent.ajouterDialogue("1");  // the save asks what to do: save
    host::Session session(dossier::ouvrirDossier(dossier), agent, "marc");
    // Fills the entry screen from the received invoice and its proposal; nothing is written until
    // the save below.
    einvoice::typeEntry(session, einvoice::receivedInvoice(*db, 3),
                        einvoice::propose(*db, einvoice::receivedInvoice(*db, 3)));
    // Still five waiting, because typing alone saved nothing.
    EXPECT_EQ(einvoice::invoicesToReview(*db).size(), 5u);
    EXPECT_TRUE(app::perform(session, {app::Gesture::Kind::Press, "B_VALID_DOC"}));
    session.fermerTout();
  }
  // Invoice 1 was accepted, 2 was set aside and 3 was saved by hand, which leaves 4 to 7.
  ASSERT_EQ(einvoice::invoicesToReview(*db).size(), 4u);
  // Now that F-1 is entered, its XML copy (5) reports the duplicate instead of being ready.
  EXPECT_NE(states().find("5 F-1 172.75 EUR la facture n° F-1 du fournisseur « Scierie Maurel Frères » est déjà saisie"),
            std::string::npos);
  // The status letters are E for entered and R for set aside, followed by who acted and the
  // operation entered; 4 to 7 have neither status nor operation.
  EXPECT_EQ(sqlOf(dossier, "SELECT group_concat(r.IDENT || r.STATUS || ' ' || r.DONE_BY || ' ' || r.REASON || "
                           "coalesce(m.SUPPLIER_INVOICE || ' ' || m.TTC, ''), ', ') FROM RECEIVED_INVOICE r "
                           "LEFT JOIN MIRVAE m ON m.IDENT = r.OPERATION"),
            "1E lea F-1 172.75, 2R lea doublon papier, 3E marc F-3 172.75, 4  , 5  , 6  , 7  ");
  // The trail says who put each file in the folder and who set one aside.
  EXPECT_EQ(sqlOf(dossier, "SELECT group_concat(KIND || ' ' || IDENT, ', ') FROM AUDIT WHERE ACTION = 'import'"),
            "facture_recue 1, facture_recue 2, facture_recue 3, facture_recue 4, facture_recue 5, facture_recue 6, "
            "facture_recue 7, facture_ecartee 2");
  // As the command lists them: columns set apart by blanks, which reach a terminal as they are.
  const std::string listed = testing_support::runCommand("'" MIRVAE_BINARY "' received '" + dossier + "'").out;
  // The list starts with the first waiting invoice, number 4, and its columns are separated by
  // blanks, with no escaped tab.
  EXPECT_TRUE(listed.starts_with("4  ") && listed.find("\\x09") == std::string::npos) << listed;
}

}  // namespace
