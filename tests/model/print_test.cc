// Print jobs and the interface's printing, on jobs of the tests' own.
#include "model/impetat.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "host/counter.h"
#include "host/error.h"
#include "host/registry.h"
#include "host/table.h"
#include "model/impression.h"
#include "model/interface.h"
#include "model/layout.h"
#include "tests/support/fixture.h"

namespace {

using namespace host;

// A form: one record, its lines, the account's title per record.
struct Fiche : model::Edition_etat2 {
  // VNOM and VLIBCP are the form's printed variables; the quote test inserts no MIRVAL row and
  // expects VLIBCP empty.
  Chaine VNOM{"VNOM", "", "", 0, this};
  Chaine VLIBCP{"VLIBCP", "", "", 0, this};
  Table MIRVAL{this, "", "MIRVAL", ""};
  // NUMCP reads the form's own record, while L_NUMCP below reads the same column from the MIRVAL
  // line rows.
  Champ NUMCP{this, "NUMCP", table(false)};
  Champ L_NUMCP{"NUMCP", &MIRVAL};
  // The form reads table MIRVAE, and its two handlers are registered under the branch names
  // DEBUT_FICHE and LST_CORPS_IMPRIME.
  explicit Fiche(Evt* e) : Edition_etat2(e) {
    nomTable("MIRVAE", nullptr);
    addBranch("DEBUT_FICHE", &Fiche::debut_fiche);
    addBranch("LST_CORPS_IMPRIME", &Fiche::lst_corps_imprime);
  }
  void debut_fiche(Evt* e) override {
    // The base handler runs before VNOM is built from the record's NUMCP; for example, 411003
    // gives "Client 411003".
    Impetat::debut_fiche(e);
    VNOM = "Client " + NUMCP.chaine();
  }
  void lst_corps_imprime(Evt*) { VLIBCP = "Compte " + L_NUMCP.chaine(); }
};

struct Interface : model::Interface2 {
  explicit Interface(Evt* e) : Interface2(e) { directoryAlias_ = "[ZEFDEV]\\COMPTA"; }
};

class PrintTest : public testing_support::DossierTest {
 protected:
  void SetUp() override {
    DossierTest::SetUp();
    // The modules are registered under the names that the print requests resolve to; "fiche1"
    // reaches TEST-IMPR_FICHE1.
    testing_support::moduleDeTest<Fiche>("TEST-IMPR_FICHE1");
    testing_support::moduleDeTest<Interface>("TEST-INTERFACE");
    // The printer is emptied so that each test sees only its own jobs.
    model::Imprimante::courante().vider();
    // These two rows let the failure test check afterwards that a refused Delete left the count at
    // 2.
    base().exec("INSERT INTO MIRVAE (IDENT, TYPE, NUMCP) VALUES ('D1', 'FC', '411001'), ('F1', 'FF', '401001')");
  }
  // Asks the interface to print, as an access screen does; false when the action failed.
  bool imprimer(const std::string& name, const std::string& request) {
    auto caller = AutomatePtr(const_cast<Automate*>(fabriquer<testing_support::Processus>(nullptr)));
    return session().action([&] {
      Chaine printName(name), sql(request);
      // The event carries two parameters in order: the print name, then the SQL request.
      EvtParamRef e(2, &printName, &sql);
      caller->appelerProcedure("*", "TEST", "INTERFACE", "IMPRESSION", &e, -1);
    });
  }
};

TEST_F(PrintTest, AFormRequestKeepsAQuoteInsideItsIdentifier) {
  // SQL doubles the quote here, but requeteFiche is handed the raw D'3 and must quote it itself
  // for the record to be found.
  base().exec("INSERT INTO MIRVAE (IDENT, TYPE, NUMCP) VALUES ('D''3', 'FC', '411003')");
  ASSERT_TRUE(imprimer("fiche1", model::requeteFiche("D'3")));
  EXPECT_EQ(model::Imprimante::courante().derniere().lignes,
            std::vector<std::string>{"fiche D'3 | VNOM=Client 411003 | VLIBCP="});
}

TEST_F(PrintTest, BadPrintRequestsFailTheActionAndSayWhy) {
  struct Cas { const char *name, *request, *error; };
  for (const Cas& cas : {
           // "liste2" maps to the module TEST-IMPR_LISTE2, which SetUp never registers.
           Cas{"liste2", "Select * From TABLE", "le module d'impression « TEST-IMPR_LISTE2 » n'est pas enregistré"},
           Cas{"etat1", "Select * From TABLE", "nom d'impression « etat1 » inconnu"},
           Cas{"fiche1", "Delete From TABLE", "une requête d'impression ne fait que lire : Delete From TABLE"},
           Cas{"fiche1", "Select * From TABLE; Delete From TABLE",
               "une requête d'impression est une seule instruction : Select * From TABLE; Delete From TABLE"},
       }) {
    EXPECT_FALSE(imprimer(cas.name, cas.request)) << cas.name;
    EXPECT_EQ(session().transcript().textes("erreur").back(), std::string("IMPRESSION : ") + cas.error);
  }
  // None of the refused requests ran, so both rows remain and no print job was recorded.
  EXPECT_EQ(sql("SELECT count(*) FROM MIRVAE"), "2");
  EXPECT_TRUE(model::Imprimante::courante().impressions().empty());
}

TEST_F(PrintTest, IdentifiersComeFromTheCountersInTurn) {
  session().action([&] {
    EXPECT_EQ(host::nextIdentifier(base(), "MIRVAE", 8), "00000001");
    EXPECT_EQ(host::nextIdentifier(base(), "MIRVAE", 8), "00000002");
    // A row the counter did not hand out (a dossier mended by hand): never handed out again.
    base().exec("INSERT INTO MIRVAE (IDENT, TYPE, NUMCP) VALUES ('00000041', 'FC', '411001')");
    // The hand-inserted 00000041 lifts the counter, so the next identifier is 42 rather than 3.
    EXPECT_EQ(host::nextIdentifier(base(), "MIRVAE", 8), "00000042");
    // A counter that does not exist yet starts at 1, padded to the requested width.
    EXPECT_EQ(host::nextIdentifier(base(), "NOUVEAU", 3), "001");
    base().exec("UPDATE NDOC SET DERNIER = 999 WHERE NOM = 'NOUVEAU'");
    // After 999, the next value, 1000, needs four digits where only three are asked, so the call
    // throws.
    EXPECT_THROW(host::nextIdentifier(base(), "NOUVEAU", 3), HostError);
  });
  // Outside a user action the number could not be given back.
  EXPECT_THROW(host::nextIdentifier(base(), "MIRVAE", 8), HostError);
}

TEST_F(PrintTest, BindingsOfOneMemoryImageShareItsRows) {
  auto owner = AutomatePtr(const_cast<Automate*>(fabriquer<testing_support::Processus>(nullptr)));
  auto other = AutomatePtr(const_cast<Automate*>(fabriquer<testing_support::Processus>(nullptr)));
  auto a = std::make_unique<Table>(owner.get(), "", "MEM:MIRVAL", "MEM_A");
  Table b(owner.get(), "", "MEM:MIRVAL", "MEM_B");
  // c uses the same image name but another owner, so it sees none of a's rows.
  Table c(other.get(), "", "MEM:MIRVAL", "MEM_C");
  Champ numero("NUMERO", a.get());
  a->raz();
  numero = "X|000001";
  a->ecrit();
  EXPECT_EQ(b.nombre(), 1);
  EXPECT_EQ(c.nombre(), 0);
  // Destroying one binding leaves the shared rows in place for b.
  a.reset();
  EXPECT_EQ(b.nombre(), 1);
}

// A row taller than a page, in a list amid rows of a group that carries its total, and as
// a form's label and line label: each word printed whole, nothing on a page's foot or
// below it, and what a page carries the sum of the figures above it.
TEST(PdfWriterTest, ARowTallerThanAPageGoesOnOverThePagesAfter) {
  std::string words;
  // The loop makes 700 words, mot1000 to mot1699, each preceded by a space, matching how seen is
  // built below.
  for (int i = 1000; i < 1700; ++i) words += " mot" + std::to_string(i);
  model::Layout list, form;
  list.columns = form.columns = {{"Libellé", "L"}, {"Débit", "D", model::Format::amount, 1, true}};
  list.group = "G";
  // Column R carries the running total shown at page breaks.
  list.carried = {"", "R"};
  form.form = true;
  form.heading = {{"Libellé", "L"}};
  const std::string pdf = testing_support::cheminTemporaire("rangee") + ".pdf";
  // figure captures the integer part of an amount ending in ",00" at the end of a line.
  const std::regex word("mot\\d+"), figure("(\\d+),00\\s*$");
  // A list prints the long text once; a form prints it twice, as the form's label and again as row
  // 40's label.
  for (const auto& [layout, times] : {std::pair{&list, 1}, std::pair{&form, 2}}) {
    SCOPED_TRACE(times);
    model::PdfWriter writer(*layout, {}, {}, [](const std::string&) { return 2; }, pdf);
    if (layout->form) writer.add({"fiche", "", {{"L", words}}});
    // There are 81 rows; row 40 holds the long text and an amount of 100, and every other row
    // holds 1. R is the sum so far, so row 0 gives 1 and row 40 gives 140.
    for (int i = 0, sum = 0, amount; i < 81; ++i, sum += amount)
      writer.add({"ligne", "", {{"L", i == 40 ? words : "ligne"}, {"D", std::to_string(amount = i == 40 ? 100 : 1)},
                                {"G", "Groupe"}, {"R", std::to_string(sum + amount)}}});
    writer.finish();
    const std::string text = testing_support::runCommand("pdftotext -layout '" + pdf + "' -").out;
    std::string seen;
    for (std::sregex_iterator w(text.begin(), text.end(), word), end; w != end; ++w) seen += " " + w->str();
    EXPECT_EQ(seen, times == 1 ? words : words + words);
    int carried = 0;
    std::istringstream pages(text);
    for (std::string page; std::getline(pages, page, '\f');) {
      // No word may appear after the line that holds the last "Page " on the page, which is its
      // foot.
      EXPECT_EQ(page.find("mot", page.rfind('\n', page.rfind("Page "))), std::string::npos) << page;
      int sum = 0, forward = 0;
      std::smatch m;
      std::istringstream lines(page);
      for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, m, figure)) (line.find("À reporter") != 0 ? sum : forward) += std::stoi(m[1]);
      carried += forward > 0;
      EXPECT_EQ(forward, forward > 0 ? sum : 0) << page;
    }
    // Only the list, whose rows span several pages, carries a total more than once.
    EXPECT_EQ(carried > 1, !layout->form);
  }
  std::filesystem::remove(pdf);
}

}  // namespace
