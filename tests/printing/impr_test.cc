// The form and list prints of the six kinds on the demo dossier: the values each job
// fills, and the PDF files read back as a person would see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "host/clock.h"
#include "host/error.h"
#include "host/registry.h"
#include "host/session.h"
#include "host/table.h"
#include "model/impression.h"
#include "model/interface.h"
#include "tests/support/fixture.h"

namespace {

using host::Chaine;
using model::valueOf;
using testing_support::inOrder;

std::string withoutBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
  return text;
}

class ImprTest : public testing_support::DossierTest {
 protected:
  void SetUp() override {
    DossierTest::SetUp();
    pdf_ = testing_support::cheminTemporaire("mirvae-print") + ".pdf";
    model::Imprimante::courante().vider();
  }
  void TearDown() override {
    model::Imprimante::courante().nullePart();
    std::filesystem::remove(pdf_);
    DossierTest::TearDown();
  }
  // An operation of `type` with one line per account of `lines`, each 100 excluding tax at 20 %.
  void operation(const std::string& ident, const std::string& type, const std::string& numcp,
                 const std::vector<std::string>& lines, const std::string& label = "Opération",
                 const std::string& direction = "", const std::string& day = "2024-03-10") {
    host::Statement s = base().prepare(
        "INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMCP, NUMJL, NPIEC, INPIE, MONNAIE_IDENT, HT, TVA, TTC, TYPE_DR,"
        " DEBPIS, CREPIS) VALUES (?, ?, ?, ?, 'VT', ?, ?, 'EUR', ?, ?, ?, ?, ?, ?)");
    std::string ht = std::to_string(100 * lines.size()), tva = std::to_string(20 * lines.size()),
                ttc = std::to_string(120 * lines.size());
    s.bind(1, ident).bind(2, type).bind(3, day).bind(4, numcp).bind(5, "P" + ident).bind(6, label);
    s.bind(7, ht).bind(8, tva).bind(9, ttc).bind(10, direction).bind(11, ht).bind(12, ht);
    s.step();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      char numero[32];
      std::snprintf(numero, sizeof numero, "%s|%06zu", ident.c_str(), i + 1);
      base().exec("INSERT INTO MIRVAL (IDENT, NUMERO, NUMCP, LIBEC, TXTVA, HT, TVA, TTC, MTDEBS, MTCRES) VALUES ('L" +
                  std::string(numero) + "', '" + numero + "', '" + lines[i] +
                  "', 'Ligne', 20, '100', '20', '120', '100', '100')");
    }
  }
  // Prints as an access screen asks; false when the action failed.
  bool imprimer(const std::string& name, const std::string& request) {
    return session().action([&] {
      host::AutomatePtr caller = host::Registre::instance().creer("MIRVAE-INTERFACE", nullptr);
      Chaine printName(name), sql(request);
      host::EvtParamRef e(2, &printName, &sql);
      caller->appelerProcedure("*", "MIRVAE", "INTERFACE", "IMPRESSION", &e, -1);
    });
  }
  const model::Impression& printed() { return model::Imprimante::courante().derniere(); }
  std::string pdfText(const char* options = "-layout") {
    return testing_support::runCommand("{ pdftotext " + std::string(options) + " '" + pdf_ + "' - 2>/dev/null; }").out;
  }
  // Prints into the test's PDF file: its text.
  std::string imprimerPdf(const std::string& name, const std::string& request, const char* options = "-layout") {
    model::Imprimante::courante().versFichier(pdf_);
    EXPECT_TRUE(imprimer(name, request)) << name;
    return pdfText(options);
  }

  std::string pdf_;
};

TEST_F(ImprTest, EachKindsFormNamesItsAccountAndTitlesItsLines) {
  const struct {
    int kind;
    const char *type, *numcp, *line, *title;
    const char* name;  // nullptr: the form has no name and address block
    const char* place;
  } kinds[] = {
      {1, "FC", "411002", "706300", "Facture client", "SCI Berthomieu", "24350 TOCANE-SAINT-APRE"},
      {2, "FF", "401001", "601000", "Facture fournisseur", "Scierie Maurel Frères", "24260 LE BUGUE"},
      {3, "NDF", "421002", "625100", "Note de frais", "Roques Émilie", "24430 MARSAC-SUR-L'ISLE"},
      {4, "BQ", "512100", "627000", "Opération de banque", "Banque compte courant", " "},
      {5, "CA", "530000", "606400", "Opération de caisse", "Caisse", " "},
      {6, "OD", "", "512200", "Opération diverse", nullptr, nullptr},
  };
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    std::string ident = "0000010" + std::to_string(k.kind);
    operation(ident, k.type, k.numcp, {k.line, k.line});
    std::string lineTitle = sql("SELECT LIBCP FROM COMPT WHERE NUMCP = '" + std::string(k.line) + "'");
    ASSERT_FALSE(lineTitle.empty());
    model::Imprimante::courante().nullePart();  // the blocks are kept in memory only
    ASSERT_TRUE(imprimer("fiche" + std::to_string(k.kind), model::requeteFiche(ident)));
    const auto& blocks = printed().blocks;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].kind, "fiche");
    bool hasAddress = std::any_of(blocks[0].values.begin(), blocks[0].values.end(),
                                  [](const auto& v) { return v.first == "VNOM" || v.first == "VADRESSE"; });
    EXPECT_EQ(hasAddress, k.name != nullptr);
    if (k.name) {
      EXPECT_EQ(valueOf(blocks[0].values, "VNOM"), k.name);
      EXPECT_EQ(valueOf(blocks[0].values, "VCPVILLE"), k.place);
    }
    EXPECT_EQ(valueOf(blocks[1].values, "VLIBCP"), lineTitle);
    EXPECT_EQ(valueOf(blocks[2].values, "MIRVAL.NUMERO"), ident + "|000002");

    std::string text = imprimerPdf("fiche" + std::to_string(k.kind), model::requeteFiche(ident));
    std::vector<std::string> wanted = {"Atelier Castagnède SARL", k.title, "P" + ident};
    if (k.name) wanted.push_back(k.name);
    wanted.insert(wanted.end(), {k.line, "20,00", k.line, "20,00", k.kind == 6 ? "Total débit" : "Total HT", "200,00"});
    EXPECT_TRUE(inOrder(text, wanted));
  }
}

// What the form says of the operation beyond its lines: the direction of a bank or cash
// operation, a credit note (its total below zero) for what it is and the invoice it corrects, the supplier's own
// number, a foreign currency's rate and what the total went to the ledger for.
TEST_F(ImprTest, AFormSaysWhatKindOfOperationItIs) {
  const struct {
    int kind;
    const char *type, *numcp, *update, *title, *values;  // VTYPE_DR|VAVOIR|VREFERENCE|VCOURS|VCONTREVALEUR
  } cases[] = {
      {4, "BQ", "512100", "TYPE_DR = 'D'", "Opération de banque", "Dépense||||"},
      {5, "CA", "530000", "TYPE_DR = 'R'", "Opération de caisse", "Recette||||"},
      {1, "FC", "411001", "HT = '-100', TVA = '-20', TTC = '-120', CORRECTED_INVOICE = 'VT7'", "Avoir client",
       "|la facture n° VT7|||"},
      {1, "FC", "411001", "CORRECTED_INVOICE = 'VT7'", "Facture client", "||||"},
      {2, "FF", "401001", "SUPPLIER_INVOICE = 'F-2024-117'", "Facture fournisseur",
       "||Facture fournisseur n° F-2024-117||"},
      {2, "FF", "401001", "HT = '-100', TVA = '-20', TTC = '-120', SUPPLIER_INVOICE = 'AV-88'", "Avoir fournisseur",
       "||Avoir fournisseur n° AV-88||"},
      {1, "FC", "411001", "MONNAIE_IDENT = 'USD', COURS = 1.1, NPIES = 'S1'", "Facture client",
       "|||1 EUR = 1,1 USD|109,09 EUR"},
  };
  base().exec("INSERT INTO MOUVE (UNIQ, NPIES, NUMCP, MTDEB) VALUES (80001, 'S1', '411001', '109.09'), "
              "(80002, 'S1', '706300', '0')");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    const std::string ident = "0000060" + std::to_string(++n);
    operation(ident, c.type, c.numcp, {"706300"});
    base().exec("UPDATE MIRVAE SET " + std::string(c.update) + " WHERE IDENT = '" + ident + "'");
    model::Imprimante::courante().nullePart();  // the blocks are kept in memory only
    ASSERT_TRUE(imprimer("fiche" + std::to_string(c.kind), model::requeteFiche(ident)));
    const model::Values v = printed().blocks.at(0).values;
    EXPECT_EQ(valueOf(v, "VTYPE_DR") + "|" + valueOf(v, "VAVOIR") + "|" + valueOf(v, "VREFERENCE") + "|" +
                  valueOf(v, "VCOURS") + "|" + valueOf(v, "VCONTREVALEUR"),
              c.values);
    std::vector<std::string> wanted = {c.title};
    for (const std::string& part :
         {valueOf(v, "VTYPE_DR"), valueOf(v, "VAVOIR"), valueOf(v, "VREFERENCE"), valueOf(v, "VCOURS")})
      if (!part.empty()) wanted.push_back(part);
    if (!valueOf(v, "VCONTREVALEUR").empty()) wanted.insert(wanted.end(), {"Contre-valeur", "109,09 EUR"});
    EXPECT_TRUE(inOrder(imprimerPdf("fiche" + std::to_string(c.kind), model::requeteFiche(ident)), wanted));
  }
}

// The company prints what the dossier holds of it and nothing else; the client's
// postcode and town are one text with one space, even when one is empty.
TEST_F(ImprTest, TheAddressesPrintWhatTheDossierHoldsAndNothingElse) {
  operation("00000251", "FC", "411001", {"706300"});
  const struct {
    const char *postcode, *town, *printed;
  } cases[] = {{"24000", "PÉRIGUEUX", "24000 PÉRIGUEUX"}, {"", "PÉRIGUEUX", " PÉRIGUEUX"}, {"24000", "", "24000 "},
               {"", "", " "}};
  for (const auto& c : cases) {
    base().exec(std::string("UPDATE COMPT SET CPOCP = '") + c.postcode + "', VILCP = '" + c.town +
                "' WHERE NUMCP = '411001'");
    ASSERT_TRUE(imprimer("fiche1", model::requeteFiche("00000251")));
    EXPECT_EQ(valueOf(printed().blocks[0].values, "VCPVILLE"), c.printed);
  }
  EXPECT_EQ(imprimerPdf("fiche1", model::requeteFiche("00000251")).find("SIREN"), std::string::npos);
  base().exec(
      "INSERT INTO DOSSIER_INFO (CLE, VALEUR) VALUES ('company_address', 'Rue des Ébénistes'),"
      " ('company_town', 'PÉRIGUEUX'), ('company_siren', '123 456 789')");
  EXPECT_TRUE(inOrder(imprimerPdf("fiche1", model::requeteFiche("00000251")),
                      {"Atelier Castagnède SARL", "Rue des Ébénistes", "PÉRIGUEUX", "SIREN 123 456 789",
                       "Brasserie Lissandre"}));
  base().exec("INSERT INTO DOSSIER_INFO (CLE, VALEUR) VALUES ('company_postcode', '24000')");
  EXPECT_NE(imprimerPdf("fiche1", model::requeteFiche("00000251")).find("24000 PÉRIGUEUX"), std::string::npos);
}

TEST_F(ImprTest, APrintLandsWithItsActionOnlyOneFileAPrint) {
  operation("00000261", "FC", "411001", {"706300"});
  const std::filesystem::path folder = pdf_ + "-impressions";
  model::Imprimante::courante().versDossier(folder.string());
  // Undone: the action failed after its print was made.
  EXPECT_FALSE(session().action([&] {
    imprimer("fiche1", model::requeteFiche("00000261"));
    throw host::HostError("refusé après l'impression");
  }));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // Stopped halfway, a block laid out already: nothing either, not even its spool.
  EXPECT_FALSE(session().action([&] {
    model::Imprimante::courante().commencer("MIRVAE-IMPR_LISTE1", "");
    model::Imprimante::courante().ecrire("", {.kind = "ligne", .key = "1", .values = {}});
    throw host::HostError("arrêté en cours d'impression");
  }));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // Done, it takes the first number: the undone one never had it.
  ASSERT_TRUE(imprimer("fiche1", model::requeteFiche("00000261")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(session().transcript().textes("impression"),
            std::vector<std::string>{"fiche1 : " + (folder / "fiche1-001.pdf").string()});
  // Its place taken by a directory: refused in words, nothing left beside it.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "fiche.pdf");
  model::Imprimante::courante().versFichier((folder / "fiche.pdf").string());
  EXPECT_FALSE(imprimer("fiche1", model::requeteFiche("00000261")));
  EXPECT_EQ(session().transcript().textes("erreur").back(),
            "impression impossible dans « " + (folder / "fiche.pdf").string() + " » : c'est un répertoire, pas un fichier");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
  std::filesystem::remove_all(folder);
}

TEST_F(ImprTest, AListHeadingComesFromTheCriteriaAsTheRequestWritesThem) {
  operation("00000301", "FC", "411001", {"706300"});
  const struct {
    const char *request, *heading;  // from, to, account and its title
    const char* narrowed;             // posting state and piece number
  } cases[] = {
      {"Select * From \"MIRVAE\" Where TYPE = 'FC' And DTOPE >= '2024-03-01' And DTOPE <= '2024-03-31' And "
       "NUMCP = '411001'",
       "01/03/2024|31/03/2024|411001|Brasserie Lissandre", "|"},
      {"Select * From \"MIRVAE\" Where TYPE = 'FC' And DTOPE <= '2024-03-31'", "...|31/03/2024||", "|"},
      {"Select * From \"MIRVAE\" Where TYPE = 'FC' And DTOPE >= '2024-03-01'", "01/03/2024|31/12/9999||", "|"},
      {"Select * From \"MIRVAE\" Where TYPE = 'FC' And NPIEC = 'P00000301' And POSTED = 'N'", "...|31/12/9999||",
       "non comptabilisées|P00000301"},
      // Written otherwise than the host writes it: no criterion is recognised.
      {"Select * From MIRVAE Where TYPE='FC' AND DTOPE>='2024-03-01' AND NUMCP='411001'", "...|31/12/9999||", "|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    ASSERT_TRUE(imprimer("liste1", c.request));
    const model::Values& h = printed().heading;
    EXPECT_EQ(valueOf(h, "VREQUETE_SQL"), c.request);
    EXPECT_EQ(valueOf(h, "VDATEMIN") + "|" + valueOf(h, "VDATEMAX") + "|" + valueOf(h, "VNUMCP") + "|" +
                  valueOf(h, "VLIBCP"),
              c.heading);
    EXPECT_EQ(valueOf(h, "VPOSTED") + "|" + valueOf(h, "VNPIEC"), c.narrowed);
    ASSERT_EQ(printed().blocks.size(), 1u);
    EXPECT_EQ(valueOf(printed().blocks[0].values, "VLIBCP1"), "Brasserie Lissandre");
  }
}

TEST_F(ImprTest, BankAndCashListsPrintADisbursementNegatedAndAnUnknownDirectionAsTheRowBefore) {
  for (const auto& [kind, type, account] : {std::tuple{4, "BQ", "512100"}, std::tuple{5, "CA", "530000"}}) {
    SCOPED_TRACE(kind);
    std::string k = std::to_string(kind);
    operation("0000040" + k, type, account, {"627000"}, "Frais", "D", "2024-03-01");
    operation("0000041" + k, type, account, {"706300", "706300"}, "Encaissement", "R", "2024-03-02");
    operation("0000042" + k, type, account, {"627000"}, "Sans sens", "", "2024-03-03");
    ASSERT_TRUE(imprimer("liste" + k, "Select * From \"MIRVAE\" Where TYPE = '" + std::string(type) + "' Order By DTOPE"));
    std::string rows;
    for (const auto& [kind, key, v] : printed().blocks)
      rows += valueOf(v, "VTYPE_DR") + " " + valueOf(v, "VHT") + " " + valueOf(v, "VTVA") + " " + valueOf(v, "VTTC") + ", ";
    EXPECT_EQ(rows, "Dépense -100.00 -20.00 -120.00, Recette 200.00 40.00 240.00, Recette 200.00 40.00 240.00, ");
  }
}

// The pieces of one day print as a person reads their numbers, through the request
// an access screen hands over.
TEST_F(ImprTest, AListPrintsThePiecesOfADayInTheOrderOfTheirNumbers) {
  int n = 0;
  for (const char* piece : {"VT1", "VT10", "VT19", "VT2", "VT20", "VT29", "VT3"}) {
    std::string ident = "0000060" + std::to_string(++n);
    operation(ident, "FC", "411001", {});
    base().exec("UPDATE MIRVAE SET NPIEC = '" + std::string(piece) + "' WHERE IDENT = '" + ident + "'");
  }
  host::Table list(nullptr, "", "MIRVAE", "");
  host::Champ type("TYPE", &list);
  list.initRequete();
  list.ajouteFiltre(type, '=', "FC");
  list.choisitIndex("INDX1");
  ASSERT_TRUE(imprimer("liste1", list.requete()));
  std::string pieces;
  for (const auto& block : printed().blocks) pieces += valueOf(block.values, "MIRVAE.NPIEC") + " ";
  EXPECT_EQ(pieces, "VT1 VT2 VT3 VT10 VT19 VT20 VT29 ");
}

TEST_F(ImprTest, ALabelPrintsVerbatimAndWrappedNeverCut) {
  const std::string labels[] = {
      "L'atelier \"Castagnède\" & fils",
      "x'); DROP TABLE MIRVAE; --",
      std::string(480, 'A') + "FINDULIBELLE",
      "Réfection – toiture n° 4, 1 200 €",  // set glyph by glyph
      "Pose et fournitures du chantier de rénovation de la toiture, 1 200,00 € le mètre",  // and broken so
      "Office fiscal",                       // a ligature: laid out as a whole
      "Ελληνικά ΑΕ",                         // another script: laid out as a whole
  };
  int n = 0;
  for (const std::string& label : labels) operation("0000050" + std::to_string(++n), "FC", "411001", {"706300"}, label);
  std::string text = imprimerPdf("liste1", "Select * From \"MIRVAE\" Where TYPE = 'FC' Order By IDENT", "");
  std::string flat = withoutBlanks(text);
  for (const std::string& label : labels) EXPECT_NE(flat.find(withoutBlanks(label)), std::string::npos) << label;
  // The long label takes several lines of its column.
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find("AAAAAAAAAA", at)) != std::string::npos; at = text.find('\n', at)) ++lines;
  EXPECT_GT(lines, 3u);
  EXPECT_LT(text.find('\n', text.find("Pose et")), text.find("le mètre"));
  EXPECT_EQ(sql("SELECT count(*) FROM MIRVAE"), "7");
}

// An account, a piece number or an amount wider than its column is never broken (cut, a
// number reads as another) nor run into its neighbour: it is narrowed as a whole.
TEST_F(ImprTest, WhatIsWiderThanItsColumnPrintsWholeAndASuppliersNumberHasItsColumn) {
  base().exec("INSERT INTO COMPT (NUMCP, LIBCP, NATUC) VALUES ('411DUPONTX', 'Client au numéro long', 'C')");
  operation("0000012345", "FC", "411DUPONTX", {"706300"}, "Pose");  // its piece number P0000012345
  base().exec("UPDATE MIRVAE SET HT = '9999999999.99', TVA = '2000000000', TTC = '11999999999.99' WHERE IDENT = '0000012345'");
  std::string text = imprimerPdf("liste1", "Select * From \"MIRVAE\" Where TYPE = 'FC'");
  EXPECT_TRUE(inOrder(text, {"P0000012345", "411DUPONTX", "9 999 999 999,99", "2 000 000 000,00", "11 999 999 999,99"}));
  EXPECT_EQ(testing_support::overlappingWords(pdf_), "");
  // The supplier's own number, by which an auditor finds the paper, has a column of the
  // supplier invoices' list: a usual one on one line, the longest wrapped in it, and the
  // supplier's name and the label still whole words.
  const std::string longest = "F-" + std::string(98, '7');
  for (const std::string& number : {std::string("FA-2024-0117"), longest}) {
    const std::string ident = "0000070" + std::to_string(number.size());
    operation(ident, "FF", "401001", {"601000"}, "Facture fournisseur n° 12");
    base().exec("UPDATE MIRVAE SET SUPPLIER_INVOICE = '" + number + "' WHERE IDENT = '" + ident + "'");
  }
  const std::string request = "Select * From \"MIRVAE\" Where TYPE = 'FF' Order By IDENT";
  const std::string suppliers = imprimerPdf("liste2", request);
  EXPECT_TRUE(inOrder(suppliers, {"N°", "Libellé", "Scierie", "FA-2024-0117", "fournisseur", "240,00"}));
  EXPECT_NE(withoutBlanks(imprimerPdf("liste2", request, "-raw")).find(longest), std::string::npos);
  EXPECT_EQ(testing_support::overlappingWords(pdf_), "");
}

TEST_F(ImprTest, ALongListRepeatsItsHeadingsOnEveryPage) {
  base().exec("BEGIN");
  for (int i = 0; i < 2000; ++i) {
    char ident[16];
    std::snprintf(ident, sizeof ident, "%08d", 10000 + i);
    operation(ident, "FC", "411001", {}, "Facture n° " + std::to_string(i));
  }
  base().exec("COMMIT");
  std::string text = imprimerPdf("liste1", "Select * From \"MIRVAE\" Where TYPE = 'FC' And DTOPE >= '2024-03-01'");
  std::vector<std::string> pages;
  for (std::size_t start = 0, end; (end = text.find('\f', start)) != std::string::npos; start = end + 1)
    pages.push_back(text.substr(start, end - start));
  ASSERT_GT(pages.size(), 20u);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    SCOPED_TRACE(p + 1);
    EXPECT_TRUE(inOrder(pages[p], {"Factures clients", "Du", "01/03/2024", "Date", "Pièce", "Compte", "Intitulé",
                                   "Libellé", "HT", "TVA", "TTC", "Édité le " + host::jourTexte(host::clock::today()),
                                   "Page " + std::to_string(p + 1) + " / " + std::to_string(pages.size())}));
  }
  EXPECT_TRUE(inOrder(pages.front(), {"Du", "01/03/2024", "Au", "31/12/9999", "Facture n° 0", "Facture n° 1"}));
  EXPECT_TRUE(inOrder(text, {"Facture n° 1998", "Facture n° 1999", "Total", "0,00"}));
}

}  // namespace
