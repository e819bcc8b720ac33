/*
 * Writes invoices as printable PDFs and reads them back to check what the legal print shows. The
 * mention test renders each case with writeLegalInvoicePdf, extracts its text with pdftotext, and
 * looks for phrases that must appear and phrases that must not. The amount test uses pdftotext's
 * layout mode to check that the largest amounts stay whole on their own lines and that no two
 * words overlap. The Factur-X test opens the file with qpdf and checks the embedded XML, its links
 * from the catalogue, and the XMP metadata that declares PDF/A-3.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEFStreamObjectHelper.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>

#include "app/einvoice/facturx.h"
#include "app/einvoice/legal_print.h"
#include "tests/support/fixture.h"

namespace {

using namespace std::chrono;
using einvoice::Invoice;
using host::Decimal;

// Dereferences the parse result without checking it, so every literal passed here must parse.
Decimal d(const char* text) { return *Decimal::parse(text); }

// An invoice of two rates to a business client; `lines` more lines of a label that
// needs several rows.
Invoice sample(int lines = 0) {
  Invoice inv;
  inv.number = "F2026-014";
  inv.issueDate = year{2026} / 3 / 5;
  inv.dueDate = year{2026} / 4 / 4;
  inv.paymentTerms = "Paiement à 30 jours";
  inv.latePaymentRate = "12.5";
  inv.seller = {"Atelier Vézère", "732829320", "73282932000074", "FR44732829320", "SARL", "10000.00", "Périgueux",
                {"4 rue des Forges", "", "24000", "Périgueux", "FR"}};
  inv.buyer = {"Boulangerie Mas", "552100554", "", "FR12552100554", "", "", "", {"2 place du Marché", "", "24200", "Sarlat", ""}};
  inv.lines = {{"1", "Pain de campagne", 2, d("617.25"), d("1234.50"), "S", d("5.5")},
               {"2", "Tables en chêne", 1, d("1000"), d("1000"), "S", 20}};
  // Each added line has a quantity of 1 and a price and amount of 0, so the totals below stay the
  // same. Each label, over 30 characters of x followed by a sentence, takes several rows.
  for (int i = 0; i < lines; ++i)
    inv.lines.push_back({std::to_string(i + 3), std::string(30, 'x') + " planche de noyer rabotée " + std::to_string(i) +
                                                    " sur mesure, livrée et posée dans l'atelier du client avant la fin du mois",
                         1, 0, 0, "S", 20});
  // The VAT rows must agree with the lines: 2 × 617.25 = 1234.50 at 5.5 % gives 67.8975, printed
  // as 67.90; 1000 at 20 % gives 200. Their sum, 267.90, added to the basis of 2234.50 gives the
  // 2502.40 due.
  inv.vat = {{"S", d("5.5"), d("1234.50"), d("67.90"), ""}, {"S", 20, 1000, 200, ""}};
  inv.lineTotal = inv.taxBasis = d("2234.50");
  inv.taxTotal = d("267.90");
  inv.grandTotal = inv.duePayable = d("2502.40");
  return inv;
}

TEST(LegalInvoice, PrintsTheMentionsEachInvoiceNeeds) {
  // With 60 extra multi-row lines, the "many lines" case below expects six pages, with "(suite)"
  // on the pages that continue.
  Invoice credit = sample(), consumer = sample(), longOne = sample(60);
  credit.typeCode = "381";
  credit.number = "A2026-002";
  credit.precedingNumber = "F2026-009";
  credit.precedingDate = year{2026} / 2 / 1;
  // With no SIREN or VAT number the buyer is treated as a consumer, and the expectations drop the
  // fixed recovery indemnity. The USD currency must then show in place of the euro sign.
  consumer.buyer.siren = consumer.buyer.vatNumber = "";
  consumer.currency = "USD";
  Invoice longLabel = sample();  // a label taller than a page
  // Appends 700 words to the second line's label. The case checks the first, a middle and the last
  // word, so none is lost where the label crosses a page.
  for (int i = 1000; i < 1700; ++i) longLabel.lines[1].label += " mot" + std::to_string(i);
  const struct {
    const char* name;
    Invoice invoice;
    std::vector<std::string> shown, absent;
  } cases[] = {
      {"invoice", sample(),
       {"Facture n° F2026-014 du 05/03/2026", "SARL au capital de 10 000,00 €", "SIRET 73282932000074", "RCS Périgueux",
        "FR44732829320", "Boulangerie Mas", "SIREN 552100554", "FR12552100554", "Échéance : 04/04/2026",
        "Paiement à 30 jours", "5,5 %", "1 234,50 €", "67,90 €", "2 502,40 €", "taux annuel de 12,5 %",
        "indemnité forfaitaire pour frais de recouvrement de 40 €", "Page 1 / 1"},
       {"Avoir"}},
      // Owed by the seller: no due date, no terms nor penalties for paying it late.
      {"credit note", credit, {"Avoir n° A2026-002 du 05/03/2026", "sur la facture n° F2026-009 du 01/02/2026"},
       {"Facture n°", "chéance", "Paiement à 30 jours", "pénalités", "recouvrement", "escompte"}},
      {"consumer", consumer, {"taux annuel de 12,5 %", "2 502,40 USD"}, {"indemnité forfaitaire", "2 502,40 €"}},
      {"many lines", longOne, {"Page 1 / 6", "(suite)", "rabotée 59 sur mesure", "2 502,40 €", "Page 6 / 6"}, {}},
      {"long label", longLabel, {"mot1000 ", "mot1350 ", "mot1699 ", "2 502,40 €"}, {}},
  };
  for (const auto& c : cases) {
    std::string path = testing_support::cheminTemporaire("facture") + ".pdf";
    einvoice::writeLegalInvoicePdf(c.invoice, path);
    std::string text = testing_support::runCommand("pdftotext '" + path + "' -").out;
    std::replace(text.begin(), text.end(), '\n', ' ');  // a mention may wrap anywhere
    for (const std::string& s : c.shown) EXPECT_NE(text.find(s), std::string::npos) << c.name << ": " << s << "\n" << text;
    for (const std::string& s : c.absent) EXPECT_EQ(text.find(s), std::string::npos) << c.name << ": " << s;
    std::filesystem::remove(path);
  }
}

// The largest amounts the dossier takes: each whole on one line, none run into the next.
TEST(LegalInvoice, AnAmountIsNeverBrokenNorRunIntoAnother) {
  Invoice inv = sample();
  // 20 % of 999999999999999.99 is 199999999999999.998, which rounds to 200000000000000.00. The
  // amount due is then 1199999999999999.99.
  const Decimal most = d("999999999999999.99"), vat = d("200000000000000");
  inv.lines = {{"1", "Charpente", 1, most, most, "S", 20}};
  inv.vat = {{"S", 20, most, vat, ""}};
  inv.lineTotal = inv.taxBasis = most;
  inv.taxTotal = vat;
  inv.grandTotal = inv.duePayable = most + vat;
  std::string path = testing_support::cheminTemporaire("facture") + ".pdf";
  einvoice::writeLegalInvoicePdf(inv, path);
  // `tr -s ' '` squeezes the layout's column padding into single spaces so whole rows can be
  // matched. Each trailing newline proves nothing else follows the amount on its line.
  EXPECT_TRUE(testing_support::inOrder(testing_support::runCommand("pdftotext -layout '" + path + "' - | tr -s ' '").out,
                                       {"Charpente 1 999 999 999 999 999,99 € 20 % 999 999 999 999 999,99 €\n",
                                        "20 % 999 999 999 999 999,99 € 200 000 000 000 000,00 €",
                                        "Net à payer 1 199 999 999 999 999,99 €\n"}));
  // An empty result means no two words of the page overlap.
  EXPECT_EQ(testing_support::overlappingWords(path), "");
  std::filesystem::remove(path);
}

TEST(LegalInvoice, FacturxCarriesItsXmlAndDeclaresPdfA3) {
  const std::string xml = "<rsm:CrossIndustryInvoice/>";  // its bytes are checked from the dossier (e2e)
  std::string path = testing_support::cheminTemporaire("facturx") + ".pdf";
  einvoice::writeFacturxPdf(sample(), xml, path);
  QPDF pdf;
  pdf.processFile(path.c_str());
  // The XML must be attached under the name factur-x.xml, and the test stops here if it is not.
  auto attachment = QPDFEmbeddedFileDocumentHelper(pdf).getEmbeddedFile("factur-x.xml");
  ASSERT_TRUE(attachment);
  QPDFEFStreamObjectHelper stream(attachment->getEmbeddedFileStream());
  EXPECT_EQ(stream.getSubtype(), "text/xml");
  EXPECT_EQ(attachment->getObjectHandle().getKey("/AFRelationship").getName(), "/Alternative");
  QPDFObjectHandle root = pdf.getRoot();
  // The catalogue's /AF array must point at the same filespec object as the attachment, not at a
  // copy of it.
  EXPECT_EQ(root.getKey("/AF").getArrayItem(0).getObjGen(), attachment->getObjectHandle().getObjGen());
  // The first output intent must have the PDF/A subtype.
  EXPECT_EQ(root.getKey("/OutputIntents").getArrayItem(0).getKey("/S").getName(), "/GTS_PDFA1");
  auto xmp = root.getKey("/Metadata").getStreamData();
  // The XMP packet must hold these in this order: PDF/A part 3, level B, then the Factur-X
  // document type, file name and profile, with the fx extension schema declared after them.
  EXPECT_TRUE(testing_support::inOrder(std::string(reinterpret_cast<const char*>(xmp->getBuffer()), xmp->getSize()),
                                       {"<pdfaid:part>3</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>",
                                        "<fx:DocumentType>INVOICE</fx:DocumentType>", "factur-x.xml",
                                        "<fx:ConformanceLevel>EN 16931</fx:ConformanceLevel>", "<pdfaSchema:prefix>fx<"}));
  std::filesystem::remove(path);
}

}  // namespace
