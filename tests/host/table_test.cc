#include "host/table.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/error.h"
#include "tests/support/fixture.h"

namespace {

using namespace host;

using TableTest = testing_support::DossierTest;

TEST_F(TableTest, EachFilterOperatorSelectsWhatItsRequestTextSelects) {
  Table compt(nullptr, "", "COMPT", "COMPT1");
  Champ numcp("NUMCP", &compt), natuc("NATUC", &compt);
  // The rows the cursor reads are those its request's text selects, whatever the value.
  auto count = [&](char op, const char* value) {
    compt.initRequete();
    compt.ajouteFiltre(numcp, op, value);
    compt.activeRequete();
    int n = 0;
    for (int rc = compt.suivant(3); rc == 0; rc = compt.suivant(1)) ++n;
    EXPECT_EQ(std::to_string(n), sql("SELECT count(*) FROM (" + compt.requete() + ")")) << op << value;
    return n;
  };
  long long total = std::stoll(sql("SELECT count(*) FROM COMPT"));
  long long clients = std::stoll(sql("SELECT count(*) FROM COMPT WHERE NUMCP LIKE '411%'"));
  EXPECT_EQ(count('/', "411"), clients);
  for (char op : {'/', '?'})
    for (const char* value : {"4*", "4?", "[4]", "'"}) EXPECT_EQ(count(op, value), 0) << op << value;
  EXPECT_EQ(count('=', "512100"), 1);
  EXPECT_EQ(count('#', "512100"), total - 1);
  EXPECT_EQ(count('+', "7"), std::stoll(sql("SELECT count(*) FROM COMPT WHERE NUMCP >= '7'")));
  EXPECT_EQ(count('-', "2"), std::stoll(sql("SELECT count(*) FROM COMPT WHERE NUMCP <= '2'")));
  compt.initRequete();
  compt.ajouteFiltre(natuc, '?', "C");
  EXPECT_EQ(compt.nombre(), std::stoll(sql("SELECT count(*) FROM COMPT WHERE instr(NATUC, 'C') > 0")));
  // Filters of several kinds, and an index chosen, make a text SQLite runs.
  Table mirvae(nullptr, "", "MIRVAE", "");
  Champ type("TYPE", &mirvae), dtope("DTOPE", &mirvae), inpie("INPIE", &mirvae);
  mirvae.initRequete();
  mirvae.ajouteFiltre(type, '=', "FC");
  mirvae.ajouteFiltre(dtope, '+', Valeur::date(*lireJour("01/02/2024")));
  mirvae.ajouteFiltre(inpie, '/', "l'été");
  mirvae.choisitIndex("INDX1");
  std::string text = mirvae.requete();
  EXPECT_NE(text.find("TYPE = 'FC'"), std::string::npos) << text;
  EXPECT_NE(text.find("DTOPE >= '2024-02-01'"), std::string::npos) << text;
  EXPECT_NO_THROW(base().exec(text)) << text;
}

TEST_F(TableTest, AliasesMoveIndependently) {
  Table a(nullptr, "", "COMPT", "COMPT1"), b(nullptr, "", "COMPT", "COMPT2");
  Champ na("NUMCP", &a), nb("NUMCP", &b);
  for (Table* t : {&a, &b}) t->initRequete(), t->activeRequete();
  ASSERT_EQ(a.suivant(3), 0);
  ASSERT_EQ(b.suivant(3), 0);
  ASSERT_EQ(b.suivant(1), 0);
  std::string second = nb.chaine();
  EXPECT_LT(na.chaine(), second);
  ASSERT_EQ(a.suivant(1), 0);
  EXPECT_EQ(na.chaine(), second);
}

// A text is stored as typed; a value its field cannot hold is refused under its name.
TEST_F(TableTest, TextsAreStoredVerbatimAndBadValuesRefusedWithTheirName) {
  Table mirvae(nullptr, "", "MIRVAE", "");
  Champ ident("IDENT", &mirvae), inpie("INPIE", &mirvae), ht("HT", &mirvae), dtope("DTOPE", &mirvae);
  for (const char* text : {"O'Brien", "'; DROP TABLE MIRVAE; --", "Facture client n° [PIECE]"}) {
    std::string key = "X" + std::to_string(std::hash<std::string>{}(text) % 100000);
    mirvae.raz();
    ident = key;
    inpie = text;
    mirvae.ecrit();
    mirvae.raz();
    ASSERT_EQ(mirvae.lit(3, ident, '=', key), 0);
    EXPECT_EQ(inpie.chaine(), text);
  }
  EXPECT_EQ(sql("SELECT count(*) FROM MIRVAE"), "3");
  EXPECT_NE(testing_support::errorOf([&] { ht = "douze"; }).find("HT"), std::string::npos);
  EXPECT_THROW(dtope = "31/02/2024", HostError);
  EXPECT_THROW(Champ("NOPE", &mirvae).chaine(), HostError);
}

// The sort key of a piece number is the dossier's to compute: a write never sets it,
// brings back its new value, and no screen sees it among the columns.
TEST_F(TableTest, ASortKeyComesBackWithEachWriteAndIsNeverWritten) {
  Table mirvae(nullptr, "", "MIRVAE", "");
  Champ ident("IDENT", &mirvae), npiec("NPIEC", &mirvae), key("NPIEC_TRI", &mirvae);
  mirvae.raz();
  ident = "00000001";
  npiec = "VT2";
  key = "écrit à la main";
  mirvae.ecrit();
  EXPECT_EQ(key.chaine(), "VT00000000000000000002");
  npiec = "VT10";
  mirvae.ecrit();
  EXPECT_EQ(key.chaine(), "VT00000000000000000010");
  EXPECT_EQ(sql("SELECT NPIEC_TRI FROM MIRVAE"), "VT00000000000000000010");
  for (const Colonne& c : mirvae.colonnes()) EXPECT_NE(c.name, "NPIEC_TRI");
}

// The copy behind a memory image is not dropped with its automaton but handed, empty,
// to the next automaton that needs the same image: no table is made, so the schema
// stays as it was and the cached statements need no new preparation. A copy given
// back inside an action that fails gets its rows back with the rollback, and is
// emptied again.
TEST_F(TableTest, MemoryImageOfAGoneAutomatonIsHandedEmptyToTheNextOne) {
  auto schemaVersion = [&] { return sql("PRAGMA temp.schema_version"); };
  auto fill = [](Table& image) {
    Champ numero("NUMERO", &image);
    for (const char* n : {"A|000001", "A|000002"}) {
      image.raz();
      numero = n;
      image.ecrit();
    }
  };
  for (bool failing : {false, true}) {
    SCOPED_TRACE(failing ? "given back in a failed action" : "given back");
    auto first = std::make_unique<testing_support::Processus>(nullptr);
    auto image = std::make_unique<Table>(first.get(), "", "MEM:MIRVAL", "MEM_MIRVAL");
    fill(*image);
    session().action([&] {
      image.reset();
      first.reset();
      if (failing) throw HostError("échec voulu");
    });
    std::string version = schemaVersion();
    testing_support::Processus second(nullptr);
    Table next(&second, "", "MEM:MIRVAL", "MEM_MIRVAL");
    next.initRequete();
    EXPECT_EQ(next.nombre(), 0);
    EXPECT_EQ(schemaVersion(), version);
    fill(next);
    EXPECT_EQ(next.nombre(), 2);
  }
}

TEST_F(TableTest, MemoryImageOutlivesAFailedActionThatMadeIt) {
  Table image(nullptr, "", "MEM:MIRVAL", "MEM_MIRVAL");
  Champ numero("NUMERO", &image);
  EXPECT_FALSE(session().action([&] {
    image.raz();  // the image is made here, inside the unit that fails
    throw host::HostError("échec voulu");
  }));
  image.raz();
  numero = "A|000001";
  EXPECT_NO_THROW(image.ecrit());
  image.initRequete();
  EXPECT_EQ(image.nombre(), 1);
}

}  // namespace
