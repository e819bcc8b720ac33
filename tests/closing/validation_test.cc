// Pieces made definitive up to a day and journals' months closed, as the screens and the FEC show them.
#include "app/closing/validation.h"
#include "app/fec_export.h"
#include "host/clock.h"
#include "tests/entry/gestion1_fixture.h"

namespace {

using namespace std::chrono;
using app::closing::validate;
using testing_support::errorOf;

// Each test here starts from the Gestion1 entry fixture, so screens, posting and the `sql` helper
// act on one open dossier.
class ValidationTest : public testing_support::Gestion1Test {
 protected:
  // A client invoice of `day` saved and posted through the screen; its IDENT.
  std::string posted(const std::string& day) {
    // The `&&` chain stops at the first failing screen step, so a failure skips the later steps
    // and is reported here.
    EXPECT_TRUE(creer() && client() && saisir("MIRVAE.DTOPE", day) && ligne("708500", "100") && enregistrer());
    model::fermer(session());
    // Reads the newest MIRVAE row by rowid, so it must run right after this posting.
    return sql("SELECT IDENT FROM MIRVAE ORDER BY rowid DESC LIMIT 1");
  }
};

TEST_F(ValidationTest, PiecesTakeTheirOrderByDayAndTheFecFollowsItOrIsToldProvisional) {
  // The days are entered out of calendar order (10, 02, 14) so that validation's numbering by day
  // can be told apart from entry order.
  for (const char* day : {"10/03/2024", "02/03/2024", "14/03/2024"}) posted(day);
  operationEnregistree("00000990", "FC", "2024-03-12");  // saved, never posted
  host::clock::setToday(year{2024} / 3 / 18);
  // Validating up to 11/03 with today 18/03 takes the pieces of 02/03 and 10/03; the 14/03 piece
  // lies beyond the day and is left out.
  EXPECT_EQ(validate(base(), year{2024} / 3 / 11, "anne").pieces, 2);
  // What a validation writes: its run, its audit record, each piece's order and day.
  const std::string written = "SELECT (SELECT count(*) FROM VALIDATION) || (SELECT count(*) FROM AUDIT WHERE ACTION = "
                              "'validation') || group_concat(' ' || DTOPE || '=' || NVALI || '@' || DTVAL, '') FROM PIECE";
  // The leading "11" is one VALIDATION row followed by one audit row; the 02/03 piece gets order 1
  // and the 10/03 piece order 2, both dated 18/03, and the 14/03 piece keeps 0 and no day.
  EXPECT_EQ(sql(written), "11 2024-03-10=2@2024-03-18 2024-03-02=1@2024-03-18 2024-03-14=0@");
  const struct { const char *typed, *why; } refused[] = {
      {"10/03/2024", "le 10/03/2024 est avant le 11/03/2024, jour de la dernière validation"},
      {"19/03/2024", "le 19/03/2024 n'est pas encore passé"},
      {"14/03/2024", "1 opération n'est pas comptabilisée : facture client VT7 du 12/03/2024 (00000990)"},
      {"31/02/2024", "« 31/02/2024 » n'est pas une date"},
  };
  // Each refusal must leave the tables exactly as the first validation wrote them.
  for (const auto& c : refused) {
    std::string why = errorOf([&] { validate(base(), app::closing::typedDay(c.typed, "--jusqu-au"), "anne"); });
    EXPECT_NE(why.find(c.why), std::string::npos) << c.typed << ": " << why;
    EXPECT_EQ(sql(written), "11 2024-03-10=2@2024-03-18 2024-03-02=1@2024-03-18 2024-03-14=0@");
  }
  std::ostringstream fec, notes;
  app::exporterFec(base(), {}, fec, notes);
  EXPECT_TRUE(testing_support::inOrder(fec.str(), {"\t1\t20240302\t", "\t20240318\t\t\n", "\t2\t20240310\t",
                                                   "\t20240318\t\t\n", "\t3\t20240314\t", "\t20240315\t\t\n"}));
  // The one piece left unvalidated makes the export provisional.
  EXPECT_EQ(notes.str(), "FEC provisoire : 1 pièce n'est pas validée (mirvae valider DOSSIER --jusqu-au JJ/MM/AAAA)\n");
}

TEST_F(ValidationTest, AClosedMonthRefusesEntryAndAValidatedPieceItsChangesOnTheScreens) {
  const std::string february = posted("10/02/2024");
  auto close = [&](year_month month) { app::closing::closeMonth(base(), "VT", month, "anne"); };
  // Closing is refused while the February piece is unvalidated.
  EXPECT_EQ(errorOf([&] { close(year{2024} / 2); }),
            "clôture du journal VT au mois 02/2024 refusée : 1 pièce n'est pas validée : VT1 du 10/02/2024");
  validate(base(), year{2024} / 2 / 29, "anne");
  const year_month_day today = host::clock::today();
  // With today on 29/02 the month is not yet over, so closing is still refused.
  host::clock::setToday(year{2024} / 2 / 29);  // its last day may still receive pieces
  EXPECT_EQ(errorOf([&] { close(year{2024} / 2); }),
            "clôture du journal VT au mois 02/2024 refusée : il n'est pas terminé : son dernier jour est le 29/02/2024");
  host::clock::setToday(today);
  close(year{2024} / 2);
  // CLOAM "202402" concatenated with the single audit count gives "2024021".
  EXPECT_EQ(sql("SELECT CLOAM || count(*) FROM JONAL, AUDIT WHERE NUMJL = 'VT' AND ACTION = 'journal.clos'"), "2024021");
  EXPECT_NE(errorOf([&] { close(year{2024} / 1); }).find("ne revient pas en arrière"), std::string::npos);

  ASSERT_TRUE(creer() && client());
  // Entry dated inside the closed month must fail somewhere along the chain.
  EXPECT_FALSE(saisir("MIRVAE.DTOPE", "20/02/2024") && ligne("708500", "100") && enregistrer());
  EXPECT_EQ(dernierMessage(), "Le journal <VT> est clos pour cette date !");
  model::fermer(session());
  ASSERT_TRUE(ouvrirFiche(february, "VMCAv"));
  EXPECT_FALSE(appuyer("SUPPRESSION"));
  EXPECT_EQ(dernierMessage(), "Cette pièce est validée définitivement.@La suppression est impossible !");
  model::fermer(session());
  ASSERT_TRUE(model::ouvrir(session(), "MIRVAE-ACCES1") && saisir("VIMPUT", "O"));
  // Filtering on VIMPUT "O" shows only the February piece, so its IDENT is followed by a row count
  // of 1.
  EXPECT_EQ(model::lignes(session()).at(0).at("IDENT") + std::to_string(model::nombreLignes(session())), february + "1");
}

}  // namespace
