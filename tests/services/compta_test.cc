#include "services/compta.h"

#include <gtest/gtest.h>

#include "host/account_totals.h"
#include "host/currency.h"
#include "host/database.h"
#include "model/mains.h"
#include "services/piece_numbers.h"
#include "tests/services/appelant.h"

namespace {

using namespace host;
using testing_support::ServicesTest;

class ComptaTest : public ServicesTest {
 protected:
  // Draws a piece number as the entry screen does; returns {number, error}.
  std::pair<long long, long long> tirer(const char* journal, const char* key) {
    Chaine numjl(journal), cle(key);
    Double number(-1);
    Entier error(-1);
    EvtParamRef evt(4, &numjl, &cle, &number, &error);
    compta("INCREMENTE_NUMERO_PIECE", evt);
    return {number.entier(), error.entier()};
  }
  // Two ledger movements of the bank account and one of another account.
  void mouvements() {
    base().exec(
        "INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE, LIBPI) VALUES ('00000000001', 'BQ1-7', 'BQ1', '2024-02-10', "
        "'Virement Brasserie Lissandre');"
        "INSERT INTO MOUVE (UNIQ, NPIES, NLIGS, NUMCP, DTOPE, LIBEC, MTDEB, MTCRE) VALUES"
        " (1, '00000000001', '00000000001001', '512100', '2024-02-10', 'Virement reçu', '1200.10', '0'),"
        " (2, '00000000001', '00000000001002', '411001', '2024-02-10', 'Virement reçu', '0', '1200.10'),"
        " (3, '00000000002', '00000000002001', '512100', '2024-03-20', 'Frais', '0', '0.20'),"
        " (4, '00000000003', '00000000003001', '512100', '2023-12-31', 'Report', '0.10', '0');"
        "UPDATE MOUVE SET INDX2 = NUMCP || '|' || DTOPE;");
  }
};

// The demo passes: every screen that opens proves it.
TEST_F(ComptaTest, VerifDossierRefusesIncoherentDatesOrNoParameters) {
  const std::pair<const char*, std::string> cases[] = {
      {"UPDATE PARAM SET PDFEX = '2023-12-31'", "incohérentes"},
      {"DELETE FROM PARAM", sql("SELECT TEXTE FROM LIBEL WHERE CODE = '0028'")}};
  for (const auto& [change, said] : cases) {
    Entier flag(1);
    EvtParamRef evt(1, &flag);
    base().exec(change);
    compta("VERIF_DOSSIER", evt);
    EXPECT_EQ(flag.entier(), 0);
    EXPECT_NE(vus("message").back().find(said), std::string::npos);
  }
}

TEST_F(ComptaTest, TableAnneeMoisListsEveryMonthInOrderAfterEmptyingMem02) {
  base().exec("INSERT INTO MEM02 (ANMOI) VALUES ('199901')");
  Date start(*lireJour("15/10/2024")), next(*lireJour("01/01/2025")), closing(*lireJour("28/02/2025"));
  EvtParamRef evt(3, &start, &next, &closing);
  compta("TABLE_ANNEE_MOIS", evt);
  EXPECT_EQ(sql("SELECT group_concat(ANMOI, ',') FROM (SELECT ANMOI FROM MEM02 ORDER BY rowid)"),
            "202410,202411,202412,202501,202502");
}

TEST_F(ComptaTest, OptionsComeInTheirFixedOrder) {
  const char* columns[] = {"OPT_TVA",    "OPT_TVA1", "OPT_QTE",    "OPT_QTE1", "OPT_QTE2",
                           "OPT_ANA",    "OPT_ANA1", "OPT_ANA2",   "OPT_ECHCLI", "OPT_ECHFOU",
                           "OPT_ECHAUT", "OPT_ECH",  "OPT_DEVISE", "OPT_REGT"};
  // Each flag on alone must land in its own place, and only there.
  for (int on = 0; on < 14; ++on) {
    std::string reset = "UPDATE PARAM SET ";
    for (int i = 0; i < 14; ++i) reset += std::string(i ? ", " : "") + columns[i] + " = " + (i == on ? "1" : "0");
    base().exec(reset);
    std::vector<std::unique_ptr<Entier>> flags;
    for (int i = 0; i < 14; ++i) flags.push_back(std::make_unique<Entier>(9));
    EvtParamRef evt(14, flags[0].get(), flags[1].get(), flags[2].get(), flags[3].get(), flags[4].get(),
                    flags[5].get(), flags[6].get(), flags[7].get(), flags[8].get(), flags[9].get(),
                    flags[10].get(), flags[11].get(), flags[12].get(), flags[13].get());
    compta("OPTIONS_DOSSIER", evt);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(flags[i]->entier(), i == on ? 1 : 0) << columns[on] << " -> " << i;
  }
}

TEST_F(ComptaTest, VatRateIsTheOneInForceAtTheDate) {
  struct Case { const char *code, *day, *rate; int result; };
  for (Case c : {Case{"V20", "31/12/2013", "19.6", 0}, Case{"V20", "01/01/2014", "20", 0},
                 Case{"A20", "15/03/2024", "20", 0}, Case{"V55", "01/06/2010", "5.5", 0},
                 Case{"V10", "31/12/2013", "0", 1}, Case{"X99", "15/03/2024", "0", 1}}) {
    Chaine code(c.code);
    Date day(*lireJour(c.day));
    Simple rate(99);
    EvtParamRef evt(3, &code, &day, &rate);
    EXPECT_EQ(compta("LECTURE_HISTO_TXTVA", evt), c.result) << c.code << " " << c.day;
    EXPECT_EQ(rate.chaine(), c.rate) << c.code << " " << c.day;
  }
}

// Before it draws, the counter lets go of the numbers that processes gone (killed, or
// a pid now another process's) held for operations they never saved: given back while
// the last drawn, else cancelled, unless an operation or piece of the period carries
// it; those of live processes, here or on another host, stay held.
TEST_F(ComptaTest, PieceCounterCancelsTheNumbersHeldByProcessesGone) {
  const std::string alive = services::processName();
  const std::string gone = alive.substr(0, alive.rfind(':') + 1) + "0";
  const std::string killed = alive.substr(0, alive.find(':')) + ":0:1";  // no process 0
  base().exec("INSERT INTO NUMPI (NUMJL, CLE, NUMERO) VALUES ('VT', '202403', 5), ('VT', '202404', 1);"
              "INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMJL, NPIEC) VALUES "
              "('00000001', 'FC', '2024-03-05', 'VT', 'VT1');"
              "INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE) VALUES ('00000000001', 'VT2', 'VT', '2024-02-10');"
              "INSERT INTO NUMPI_HELD (NUMJL, CLE, NUMERO, NPIEC, DTOPE, PROCESS, USERNAME) VALUES "
              "('VT', '202403', 1, 'VT1', '2024-03-05', '" + gone + "', 'alice'), "
              "('VT', '202403', 2, 'VT2', '2024-03-06', '" + gone + "', 'alice'), "
              "('VT', '202403', 3, 'VT3', '2024-03-07', '" + gone + "', 'bob'), "
              "('VT', '202403', 4, 'VT4', '2024-03-08', '" + alive + "', 'bob'), "
              "('VT', '202403', 5, 'VT5', '2024-03-09', 'ailleurs:1:1', 'carole'), "
              "('VT', '202404', 1, 'VT1', '2024-04-02', '" + killed + "', 'dan')");
  EXPECT_EQ(tirer("VT", "202403"), std::make_pair(6LL, 0LL));
  EXPECT_EQ(tirer("VT", "202404"), std::make_pair(1LL, 0LL));
  EXPECT_EQ(sql("SELECT group_concat(NPIEC || ' ' || DTOPE || ' ' || USERNAME || ' ' || REASON, ', ') FROM "
                "NUMPI_CANCELLED"),
            "VT3 2024-03-07 bob programme interrompu, VT2 2024-03-06 alice programme interrompu");
  EXPECT_EQ(sql("SELECT group_concat(NPIEC, ' ') FROM NUMPI_HELD"), "VT4 VT5");
}

// Each period key has its own counter; numbering restarts from 1 for a new key. A
// journal or key the dossier does not know is named, and nothing is counted. A number's
// prefix is built from its journal's pattern.
TEST_F(ComptaTest, PieceCountersAreKeptPerJournalAndKeyAndPrefixedByThePattern) {
  const struct {
    const char *journal, *key;
    long long number;  // 0: refused
  } cases[] = {{"VT", "202403", 1}, {"VT", "202403", 2}, {"VT", "202404", 1}, {"VT", "N", 1}, {"VT", "N+1", 1},
               {"AC", "N", 1},      {"VT", "N", 2},      {"VT", "2024", 0},   {"VT", "202413", 0}, {"ZZ", "N", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.journal) + " " + c.key);
    if (c.number) {
      EXPECT_EQ(tirer(c.journal, c.key), std::make_pair(c.number, 0LL));
      continue;
    }
    Chaine numjl(c.journal), cle(c.key);
    Double number;
    Entier error;
    EvtParamRef evt(4, &numjl, &cle, &number, &error);
    std::string message = echec("COMPTA", "COMPTA", "MOD_CAL_BIBLIOPROC", "INCREMENTE_NUMERO_PIECE", evt);
    EXPECT_NE(message.find(*c.journal == 'Z' ? c.journal : c.key), std::string::npos) << message;
  }
  EXPECT_EQ(sql("SELECT group_concat(NUMJL || ' ' || CLE || ' ' || NUMERO, ', ') FROM "
                "(SELECT * FROM NUMPI ORDER BY NUMJL, CLE)"),
            "AC N 1, VT 202403 2, VT 202404 1, VT N 2, VT N+1 1");
  // A journal's pattern, a fixed text or a two-digit year, is proven by the entry
  // screen's numbering; here, the four-digit year.
  Chaine pattern("[AAAA]/[MM]/"), moano("202403"), prefix;
  EvtParamRef evt(3, &pattern, &moano, &prefix);
  compta("PREFIXE_NUMERO_PIECE", evt);
  EXPECT_EQ(prefix.chaine(), "2024/03/");
}

// The labels reach the entry screens' account checks, which prove them; here, a
// letter no table knows.
TEST_F(ComptaTest, AnUnknownNatureLetterIsNamed) {
  Chaine letters("Z"), label;
  EvtParamRef evt(2, &letters, &label);
  EXPECT_NE(echec("COMPTA", "COMPTA", "MOD_CAL_BIBLIOPROC", "LIBELLE_NATURE_COMPTE", evt).find("« Z »"),
            std::string::npos);
}

TEST_F(ComptaTest, VisuecriShowsThePieceOrSaysItIsMissing) {
  mouvements();
  Chaine piece("00000000001");
  EvtParamRef evt(1, &piece);
  ASSERT_TRUE(lancer("", "COMPTA", "VISUECRI", evt));
  EXPECT_EQ(vus("message").back(),
            "Pièce <00000000001> - journal BQ1 - n° BQ1-7 du 10/02/2024@Virement Brasserie Lissandre"
            "@512100 Virement reçu : débit 1200.10, crédit 0.00"
            "@411001 Virement reçu : débit 0.00, crédit 1200.10"
            "@Total : débit 1200.10, crédit 1200.10");
  piece = "00000000099";
  ASSERT_TRUE(lancer("", "COMPTA", "VISUECRI", evt));
  EXPECT_EQ(vus("message").back(), "La pièce <00000000099> est inexistante !");
}

TEST_F(ComptaTest, ModelChoiceOffersOnlyTheJournalsModels) {
  Entier chosen(-1);
  Chaine code("VTPOSE"), dossier, journal("AC");
  EvtParamRef evt(4, &chosen, &code, &dossier, &journal);
  // A pick and a cancel are the entry screen's choice window's to prove.
  user_.ajouterChoix("ACBOIS");
  ASSERT_TRUE(lancer("", "COMPTA", "CHOIX_MODELE_ECRITURES", evt));
  EXPECT_EQ(chosen.entier(), 1);
  EXPECT_EQ(code, "ACBOIS");
  // A model of another journal is not on offer.
  user_.ajouterChoix("VTPOSE");
  EXPECT_FALSE(lancer("", "COMPTA", "CHOIX_MODELE_ECRITURES", evt));
  EXPECT_EQ(code, "ACBOIS");
}

}  // namespace

// The balance reads whole months from the month totals and the days a bound cuts from
// the day totals: on any range it is the plain sum, converted at the end date, and
// however many movements a month or a day holds, it reads their totals only.
TEST_F(ComptaTest, AccountCumulsAreThePlainSumOfTheMovementsOnAnyRange) {
  const char* days[] = {"", "2023-12-31", "2024-01-01", "2024-01-15", "2024-01-31", "2024-02-10",
                        "2024-02-29", "2024-03-01", "2024-03-20", "2024-03-31", "2024-04-30"};
  auto debitOf = [](int i) { return std::to_string(i + 1) + ".0" + std::to_string(i % 3); };
  auto creditOf = [](int i) { return "0." + std::to_string(i); };
  for (int i = 0; i < 11; ++i)
    for (const char* account : {"512100", "51210"})
      base().exec(std::string("INSERT INTO MOUVE (UNIQ, NUMCP, DTOPE, MTDEB, MTCRE, INDX2) VALUES (") +
                  std::to_string(100 * i + std::string(account).size()) + ", '" + account + "', '" + days[i] + "', '" +
                  debitOf(i) + "', '" + creditOf(i) + "', '" + account + "|" + days[i] + "')");
  host::rebuildAccountTotals(base());
  Date from, to;
  auto cumuls = [&](const char* fromText, const char* toText, const char* currency) {
    Chaine account("512100"), kind("C"), wanted(currency);
    from = fromText, to = toText;
    Monnaie debit, credit;
    EvtParamRef evt(7, &account, &kind, &from, &to, &debit, &credit, &wanted);
    compta("CALCUL_CUMULS_COMPTE", evt);
    return std::pair{debit.decimal(), credit.decimal()};
  };
  // Whole months, a bound mid-month on either side, both in one month, open bounds, an
  // empty range, and another currency.
  const char* ranges[][3] = {
      {"", "", "EUR"},           {"01/01/2024", "31/03/2024", "EUR"}, {"01/01/2024", "15/02/2024", "EUR"},
      {"01/01/2024", "28/02/2024", "EUR"}, {"15/01/2024", "20/03/2024", "EUR"}, {"31/01/2024", "01/02/2024", "EUR"},
      {"02/01/2024", "30/01/2024", "EUR"}, {"10/02/2024", "10/02/2024", "EUR"}, {"", "15/01/2024", "EUR"},
      {"01/03/2024", "", "EUR"}, {"01/04/2024", "31/03/2024", "EUR"}, {"16/01/2024", "14/03/2024", "USD"}};
  for (const auto& [fromText, toText, currency] : ranges) {
    SCOPED_TRACE(std::string(fromText) + " - " + toText + " " + currency);
    from = fromText, to = toText;
    Decimal debit, credit;
    const std::string first = jourIso(from.jour()), last = *toText ? jourIso(to.jour()) : "~";
    for (int i = 0; i < 11; ++i)
      if (first <= days[i] && days[i] <= last) {
        debit += *Decimal::parse(debitOf(i));
        credit += *Decimal::parse(creditOf(i));
      }
    auto shown = [&](const Decimal& d) {
      return euro().arrondir(euro().convertir(d, "EUR", currency, to.jour()), currency);
    };
    EXPECT_EQ(cumuls(fromText, toText, currency), std::pair(shown(debit), shown(credit)));
  }
  base().exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) INSERT INTO MOUVE "
      "(UNIQ, NUMCP, DTOPE, MTDEB, INDX2) SELECT 10000 + i, '512100', '2024-02-15', '1', "
      "'512100|2024-02-15' FROM n");
  host::rebuildAccountTotals(base());
  EXPECT_LT(testing_support::sqliteSteps(base(), "", [&] {
              EXPECT_EQ(cumuls("01/01/2024", "20/03/2024", "EUR").first, *Decimal::parse("3042.08"));
              EXPECT_EQ(cumuls("01/01/2024", "15/02/2024", "EUR").first, *Decimal::parse("3018.05"));
            }),
            1000);
}

// The dossier's check finds totals that no longer sum their movements, at either level.
TEST_F(ComptaTest, TheCheckFindsTotalsThatNoLongerSumTheMovements) {
  base().exec("INSERT INTO MOUVE (UNIQ, NUMCP, DTOPE, MTDEB, INDX2, RRAPB) VALUES (1, '512100', '2024-02-15', '1.50', "
              "'512100|2024-02-15', ''), (2, '512100', '2024-02-20', '2', '512100|2024-02-20', 'R1')");
  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE POINTED_DAY_TOTALS SET MTDEB = '1.50'", "pointés : compte 512100, période « 2024-02-20 »"},
      {"INSERT INTO POINTED_DAY_TOTALS VALUES ('512100', '2024-02-15', '1.50', '0')", "2 jours de compte pointés"},
      {"UPDATE ACCOUNT_DAY_TOTALS SET MTDEB = '2' WHERE DAY = '2024-02-15'", "période « 2024-02-15 »"},
      {"DELETE FROM ACCOUNT_DAY_TOTALS WHERE DAY = '2024-02-20'", "période « 2024-02-20 »"},
      {"INSERT INTO ACCOUNT_DAY_TOTALS VALUES ('512100', '2024-02-16', '1', '0')", "3 jours de compte"},
      {"UPDATE ACCOUNT_TOTALS SET MTCRE = '1'", "période « 2024-02 »"}};
  for (const auto& [tamper, said] : cases) {
    SCOPED_TRACE(tamper);
    host::rebuildAccountTotals(base());
    ASSERT_EQ(host::accountTotalsDifference(base()), std::nullopt);
    base().exec(tamper);
    const std::string found = host::accountTotalsDifference(base()).value_or("");
    EXPECT_NE(found.find(said), std::string::npos) << found;
  }
}

// A closed exercise opens again only for who may close one, and only while none of its
// pieces is validated; a refusal is said and changes nothing, a reopening is done.
TEST_F(ComptaTest, ReopeningIsAnAdministratorsAndRefusesAnExerciseWithValidatedPieces) {
  base().exec("UPDATE PARAM SET PXCLO = 'C'; INSERT INTO PIECE (NPIES, NUMJL, DTOPE) VALUES ('1', 'VT', '2024-02-10');"
              "INSERT INTO USERS (NAME, ROLE) VALUES ('anne', 'administrateur'), ('testeur', 'saisie')");
  const struct { const char *role, *imput, *state, *refusal; } cases[] = {
      {"saisie", "", "C0", "réouverture de l'exercice refusée : « testeur » (saisie) n'a pas le droit de valider"},
      {"administrateur", "O", "C0", "L'exercice du 01/01/2024 au 31/12/2024 compte 1 pièce(s) validée(s)"},
      {"administrateur", "", "N1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.role + std::string(c.imput));
    base().exec(std::string("UPDATE USERS SET ROLE = '") + c.role + "' WHERE NAME = 'testeur'; UPDATE PIECE SET IMPUT = '" +
                c.imput + "'");
    if (!*c.refusal) user_.ajouterOui(true);
    EXPECT_EQ(model::ouvrir(session(), "COMPTA-LANCE_REOUVERTURE_ANNU"), !*c.refusal);  // as a menu opens it
    EXPECT_EQ(sql("SELECT PXCLO || (SELECT count(*) FROM AUDIT WHERE ACTION = 'exercice.reouvert') FROM PARAM"), c.state);
    const std::vector<std::string> errors = vus("erreur");
    EXPECT_EQ((errors.empty() ? std::string() : errors.back()).rfind(c.refusal, 0), 0u);  // in the user's words
  }
}
