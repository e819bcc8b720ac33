// Statement lines proposed against the open due dates of a demo dossier, then entered
// through the bank entry screen and its justification.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "app/bank/acceptance.h"
#include "app/bank/matching.h"
#include "app/script.h"
#include "app/web/reconciliation.h"
#include "dossier/dossier.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/session.h"
#include "tests/support/fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

namespace bank = app::bank;

std::string invoice(const char* tiers, const char* account, const char* net, const std::string& more = "",
                    const char* screen = "MIRVAE-ACCES1") {
  return std::string("open ") + screen + "\npress CREER\ntype VLIBCP1 \"" + tiers + "\"\n" + more + "line new\n" +
         "type LST_MIRVAL.NUMCP " + account + "\ntype LST_V_HT " + net + "\nline validate\nanswer dialog 1\n"
         "press B_VALID_DOC\nexpect no error\nclose\nclose\n";
}

// On a file, and on a server's schema (the test skipped, saying why, without PostgreSQL).
class BankMatching : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) {
      MIRVAE_POSTGRES_OR_SKIP(url);
      path_ = *url;
    }
    app::chargerModules();
    host::clock::setToday(testing_support::jourDeTest());
    dossier::creerDossier(path_, true, testing_support::jourDeTest());
    // VT1 1200 and VT2 600 to the brewery, VT3 300 and VT4 240 to Carrère, VT5 1000 USD
    // to Hartwell; the hardware shop's invoice F-77 of 180; a bank charge of 30 paid by cheque;
    // VT6 1200 and its credit note VT7 of 120 to the holiday cottages, VT8 300 to the
    // Vaillergues practice, whose IBAN is known.
    play(invoice("Brasserie Lissandre", "708500", "1000") + invoice("Brasserie Lissandre", "708500", "500") +
         invoice("Carrère Julien", "708500", "250") + invoice("Carrère Julien", "708500", "200") +
         invoice("Hartwell Interiors Inc.", "707100", "1000", "type MIRVAE.MONNAIE_IDENT USD\ntype MIRVAE.COURS 1.10\n") +
         invoice("Quincaillerie Delpeyrat", "624100", "150", "type MIRVAE.SUPPLIER_INVOICE F-77\n", "MIRVAE-ACCES2") +
         "open MIRVAE-ACCES6\npress CREER\nline new\ntype LST_MIRVAL.NUMCP 627000\ntype LST_VLIBSENS_DC D\n"
         "type LST_V_HT 30\nline validate\nline new\ntype LST_MIRVAL.NUMCP 512100\ntype LST_VLIBSENS_DC C\n"
         "type LST_V_HT 30\nline validate\nanswer dialog 1\npress B_VALID_DOC\nexpect no error\nclose\nclose\n" +
         invoice("Gîtes du Moulin Bas", "708500", "1000") + invoice("Gîtes du Moulin Bas", "708500", "-100") +
         invoice("Cabinet Vaillergues", "708500", "250"));
    dossier::ouvrirDossier(path_)->exec(
        "UPDATE COMPT SET IBAN = 'FR6812345678900001234567X89' WHERE NUMCP = '411003';"
        "INSERT INTO BANK_STATEMENT (IDENT, NUMCP, CLOSING_DATE) VALUES (1, '512100', '2024-03-20'), "
        "(2, '512200', '2024-03-20');"
        "INSERT INTO BANK_LINE (IDENT, STATEMENT, LINE, NUMCP, DTOPE, AMOUNT, CURRENCY, LABEL, REFERENCE, COUNTERPARTY) "
        "VALUES (1, 1, 1, '512100', '2024-03-20', '600', 'EUR', 'VIR FACTURE VT2', '', ''),"
        "(2, 1, 2, '512100', '2024-03-20', '540', 'EUR', 'VIREMENT', '', 'CARRERE JULIEN'),"
        "(3, 1, 3, '512100', '2024-03-20', '1000', 'EUR', 'VIREMENT', '', 'BRASSERIE LISSANDRE'),"
        "(4, 1, 4, '512100', '2024-03-20', '-180', 'EUR', 'PRLV SEPA', 'F-77', ''),"
        "(5, 1, 5, '512100', '2024-03-20', '-12.50', 'EUR', 'FRAIS TENUE DE COMPTE', '', ''),"
        "(6, 1, 6, '512100', '2024-03-20', '77.77', 'EUR', 'REMISE CHEQUE 123', '', ''),"
        "(7, 2, 1, '512200', '2024-03-20', '952.38', 'EUR', 'VIR RECU', '', 'HARTWELL INTERIORS INC'),"
        "(11, 2, 3, '512200', '2024-03-20', '1080', 'EUR', 'VIREMENT', '', 'GITES DU MOULIN BAS'),"
        "(12, 2, 4, '512200', '2024-03-20', '600', 'EUR', 'VIR FACTURE VT2', '', '');"
        // Paid from the practice's account in the name of another client: the IBAN tells.
        "INSERT INTO BANK_LINE (IDENT, STATEMENT, LINE, NUMCP, DTOPE, AMOUNT, CURRENCY, LABEL, COUNTERPARTY, IBAN) "
        "VALUES (10, 2, 2, '512200', '2024-03-20', '350', 'EUR', 'VIREMENT', 'GITES DU MOULIN BAS', "
        "'fr68 1234 5678 9000 0123 4567 x89');"
        // Converted by the bank: 1000 USD paid, 952.38 EUR on the statement.
        "UPDATE BANK_LINE SET ORIGINAL_AMOUNT = '1000', ORIGINAL_CURRENCY = 'USD' WHERE IDENT = 7");
  }
  void TearDown() override {
    host::clock::setToday(std::nullopt);
    if (!GetParam())
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
  }
  void play(const std::string& text) {
    std::istringstream script(text);
    std::ostringstream out;
    ASSERT_EQ(app::jouer(path_, script, "livres", out, "lea"), 0) << out.str();
  }
  std::string sql(const std::string& query) {
    auto db = dossier::ouvrirDossier(path_);
    auto s = db->prepare(query);
    return s.step() ? s.text(0) : "";
  }
  std::string path_ = testing_support::cheminTemporaire("releve");
};

TEST_P(BankMatching, EachLineIsProposedItsCounterpartAndWhy) {
  auto db = dossier::ouvrirDossier(path_);
  EXPECT_THROW(bank::keepRule(*db, "URSSAF", "431000", "", "lea"), host::HostError);  // not in the chart
  bank::keepRule(*db, "frais", "627000", "", "lea");
  const char* expected[][3] = {
      {"411001", "VT2 600.00", "montant et n° de pièce VT2 dans le libellé"},
      {"411004", "VT3 300.00 VT4 240.00", "nom du tiers Carrère Julien, deux échéances"},
      {"411001", "VT1 1000.00", "nom du tiers Brasserie Lissandre, règlement partiel des échéances les plus anciennes"},
      {"401002", "1 180.00", "montant et n° de facture F-77 dans la référence"},
      {"627000", "", "règle frais → 627000"},
      {"", "", "ni échéance ni règle reconnue : à saisir à la main"},
      {"411006", "VT5 1000.00", "nom du tiers Hartwell Interiors Inc., échéance VT5 du même montant"},
      {"411003", "VT8 300.00", "IBAN du tiers Cabinet Vaillergues, toutes ses échéances, le reste (50.00) en acompte"},
      {"411005", "VT6 1200.00 VT7 -120.00", "nom du tiers Gîtes du Moulin Bas, deux échéances"},
      {"", "", "ni échéance ni règle reconnue : à saisir à la main"},  // VT2 goes to line 1, of the other bank
  };
  auto all = bank::proposals(*db);
  ASSERT_EQ(all.size(), std::size(expected));
  for (std::size_t i = 0; i < all.size(); ++i) {
    std::string settles;
    for (const bank::Settled& s : all[i].settles)
      settles += (settles.empty() ? "" : " ") + s.piece + " " + s.amount.toString();
    EXPECT_EQ(all[i].account + "|" + settles + "|" + all[i].reason,
              std::string(expected[i][0]) + "|" + expected[i][1] + "|" + expected[i][2])
        << "ligne " << all[i].line;
  }
  // One account's lines, or one line, are proposed what the list of every account proposes.
  EXPECT_EQ(bank::proposals(*db, "512200").back().reason, all.back().reason);
  EXPECT_EQ(bank::proposal(*db, 12).reason, all.back().reason);
}

// Due dates are proposed only where the bank and cash screens settle them: not a
// staff member's, and none when those screens take expense and revenue accounts.
TEST_P(BankMatching, DueDatesAreProposedOnlyToTiersTheScreensSettle) {
  auto db = dossier::ouvrirDossier(path_);
  db->exec("UPDATE COMPT SET NATUC = replace(NATUC, 'F', 'A') WHERE NUMCP = '401002'");
  EXPECT_TRUE(bank::proposal(*db, 4).settles.empty());
  db->exec("UPDATE PARAM SET PRE19 = '1'");
  for (const bank::Proposal& p : bank::proposals(*db)) EXPECT_TRUE(p.settles.empty()) << p.line << " " << p.reason;
}

// A line goes to another account of the chart, open to entry: never to its own, nor to
// a closed one. A save the screen refuses (the account closed since the line was shown)
// enters nothing and leaves the line waiting, in the screen's words.
TEST_P(BankMatching, ALineGoesOnlyWhereItCanBeEntered) {
  auto db = dossier::ouvrirDossier(path_);
  bank::keepRule(*db, "frais", "627000", "", "lea");
  const bank::Proposal charge = bank::proposal(*db, 5);
  db->exec("UPDATE COMPT SET CCTRA = 'O' WHERE NUMCP = '627000'");
  const std::pair<std::function<void()>, const char*> refused[] = {
      {[&] { bank::proposal(*db, 6, "512100"); }, "le compte 512100 est celui du relevé"},
      {[&] { bank::proposal(*db, 6, "627000"); }, "le compte 627000 est clos à la saisie"},
      {[&] { bank::checkRule(*db, "cheque", "627000"); }, "le compte 627000 est clos à la saisie : règle refusée"},
      {[&] { bank::accept(path_, charge, "lea"); }, "Le compte 627000 est fermé à la saisie."},
  };
  for (const auto& [act, said] : refused) EXPECT_NE(testing_support::errorOf(act).find(said), std::string::npos);
  EXPECT_EQ(bank::proposal(*db, 5).account, "");  // the rule no longer sends it there
  EXPECT_EQ(sql("SELECT STATUS || OPERATION || (SELECT count(*) FROM AUDIT WHERE ACTION = 'releve.ligne') "
                "FROM BANK_LINE WHERE IDENT = 5"),
            "0");
}

TEST_P(BankMatching, AcceptedLinesSettleThroughTheScreensOnceAndArePointed) {
  bank::keepRule(*dossier::ouvrirDossier(path_), "frais", "627000", "512100", "lea");
  dossier::ouvrirDossier(path_)->exec("UPDATE BANK_RULE SET LIBEC = 'Frais bancaires'");
  bank::Proposal charge = bank::proposal(*dossier::ouvrirDossier(path_), 5);
  bank::Accepted done = bank::accept(path_, charge, "lea");
  // A second person who was shown the same line accepts it after: refused, nothing doubled.
  EXPECT_NE(testing_support::errorOf([&] { bank::accept(path_, charge, "marc"); }).find("est déjà saisie par un autre"),
            std::string::npos);
  std::vector<std::string> refused;
  EXPECT_EQ(bank::acceptAll(path_, "512100", "lea", refused).size(), 4u);
  EXPECT_TRUE(refused.empty()) << refused.front();
  // 1000 USD, 952.38 EUR at the bank's rate, settle VT5 (909.09 EUR at its own) with an exchange
  // gain; 350 settle VT8's 300, 50 on account; 1080 settle VT6 and its credit note VT7.
  EXPECT_EQ(bank::acceptAll(path_, "512200", "lea", refused).size(), 3u);
  EXPECT_TRUE(refused.empty()) << refused.front();
  EXPECT_EQ(sql("SELECT MTRESS || ' ' || (SELECT count(*) FROM PIECE WHERE NUMJL = 'ODC') || ' ' || "
                "(SELECT MTCRE FROM MOUVE WHERE NUMCP = '766000') || ' ' || (SELECT MTDEB FROM MOUVE m JOIN BANK_LINE b "
                "ON b.OPERATION = (SELECT IDENT FROM MIRVAE WHERE NPIES = m.NPIES) WHERE b.IDENT = 7 AND "
                "m.NUMCP = '512200') FROM ECHEA e JOIN PIECE p ON p.NPIES = e.NPIES WHERE p.NPIEC = 'VT5'"),
            "0 1 43.29 952.38");
  EXPECT_EQ(sql("SELECT group_concat(d, ' ') FROM (SELECT IDENT || STATUS || CAST(OPERATION <> '' AS INTEGER) || "
                "DONE_BY AS d FROM BANK_LINE WHERE NUMCP = '512100' ORDER BY IDENT) l"),
            "1E1lea 2E1lea 3E1lea 4E1lea 5E1lea 60");
  EXPECT_EQ(sql("SELECT OPERATION FROM BANK_LINE WHERE IDENT = 5"), done.ident);
  // Eight lines entered, once each, and the cheque.
  EXPECT_EQ(sql("SELECT count(*) FROM MIRVAE WHERE TYPE IN ('BQ', 'OD')"), "9");
  EXPECT_EQ(sql("SELECT count(*) FROM AUDIT WHERE ACTION = 'releve.ligne'"), "8");
  // Each operation is in its bank's journal, its movements saying what the bank (or the rule) said.
  EXPECT_EQ(sql("SELECT group_concat(d, ', ') FROM (SELECT b.IDENT || ' ' || o.NUMJL || ' ' || min(m.LIBEC) || ' ' "
                "|| count(DISTINCT m.LIBEC) AS d FROM BANK_LINE b JOIN MIRVAE o ON o.IDENT = b.OPERATION JOIN MOUVE m "
                "ON m.NPIES = o.NPIES WHERE b.IDENT IN (4, 5, 7) GROUP BY b.IDENT, o.NUMJL ORDER BY b.IDENT) l"),
            "4 BQ1 PRLV SEPA 1, 5 OD Frais bancaires 1, 7 BQ2 VIR RECU 1");
  // Settled and lettered: VT1 partly (200 left, on a due date of its own), the others whole;
  // every line's bank movement pointed.
  EXPECT_EQ(sql("SELECT group_concat(d, ', ') FROM (SELECT p.NPIEC || ' ' || e.MTRES || "
                "CAST(m.RELET <> '' AS INTEGER) AS d FROM ECHEA e JOIN PIECE p ON p.NPIES = e.NPIES "
                "JOIN MOUVE m ON m.UNIQ = e.UNIQ "
                "WHERE p.NUMJL IN ('VT', 'AC') ORDER BY p.NPIEC) l"),
            "1 01, VT1 2000, VT1 2000, VT2 01, VT3 01, VT4 01, VT5 01, VT6 01, VT7 01, VT8 01");
  // The practice's 50 paid beyond VT8: on its account, lettered with nothing.
  EXPECT_EQ(sql("SELECT group_concat(d, ' ') FROM (SELECT m.MTCRE || ' ' || CAST(m.RELET <> '' AS INTEGER) AS d "
                "FROM MOUVE m JOIN MIRVAE o ON o.NPIES = m.NPIES JOIN BANK_LINE b ON b.OPERATION = o.IDENT "
                "WHERE b.IDENT = 10 AND m.NUMCP = '411003' ORDER BY m.UNIQ) l"),
            "300 1 50 0");
  EXPECT_EQ(sql("SELECT group_concat(d, ', ') FROM (SELECT RRAPB || ' ' || MTDEB || ' ' || MTCRE AS d FROM MOUVE "
                "WHERE NUMCP = '512100' ORDER BY UNIQ) l"),
            " 0 30, R1 0 12.5, R1 600 0, R1 540 0, R1 1000 0, R1 0 180");
  const bank::Reconciliation r = bank::reconciliation(*dossier::ouvrirDossier(path_), "512100", "2024-03-31");
  EXPECT_EQ(r.ledger.toString() + " " + r.notOnStatement.toString() + " " + r.notEntered.toString() + " " +
                r.statement.toString(),
            "1917.50 -30.00 77.77 2025.27");
  // What the ledger moved before the first statement opened is in its opening balance.
  dossier::ouvrirDossier(path_)->exec("UPDATE BANK_STATEMENT SET OPENING_DATE = '2024-03-16' WHERE IDENT = 1");
  EXPECT_EQ(bank::reconciliation(*dossier::ouvrirDossier(path_), "512100", "2024-03-31").notOnStatement.toString(),
            "0.00");
  // The pointed operation (the bank charge of line 5, a miscellaneous one) can no longer change.
  play("open MIRVAE-ACCES6\nselect 2\npress MODIFIER\n"
       "expect message containing \"Cette pièce contient un mouvement lettré ou pointé.\"\n");
}

// Two people accept the same line at the same moment, each in a process of its own:
// one enters it, the other is refused, and the books hold it once.
TEST_P(BankMatching, TwoPeopleAcceptingOneLineAtOnceEnterItOnce) {
  const bank::Proposal line = bank::proposal(*dossier::ouvrirDossier(path_), 1);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> people;
  for (const char* user : {"lea", "marc"}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char start;
      if (read(go[0], &start, 1) != 0) _exit(3);  // both start when the pipe closes
      try {
        bank::accept(path_, line, user);
        _exit(0);
      } catch (const host::HostError&) {
        _exit(1);
      } catch (...) {
        _exit(2);
      }
    }
    people.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  std::vector<int> ends;
  for (pid_t pid : people) {
    int status = 0;
    waitpid(pid, &status, 0);
    ends.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  std::sort(ends.begin(), ends.end());
  EXPECT_EQ(ends, (std::vector<int>{0, 1}));
  EXPECT_EQ(sql("SELECT (SELECT count(*) FROM AUDIT WHERE ACTION = 'releve.ligne') || ' ' || "
                "(SELECT count(*) FROM MIRVAE WHERE TYPE = 'BQ') || ' ' || "
                "(SELECT STATUS FROM BANK_LINE WHERE IDENT = 1) || ' ' || "
                "(SELECT count(*) FROM MOUVE WHERE NUMCP = '512100' AND RRAPB <> '')"),
            "1 1 E 1");
}

// Lines corrected on the page: to a tiers, whose due date is settled; to a general
// account with a rule from its label; an unknown account refused, with nothing written
// and no rule. Beside each line, the statement's balance after it in the statement's
// order (line 8 first, line 6 last) and the ledger's at its day (the cheque of 30 is
// dated 15/03).
TEST_P(BankMatching, CorrectedLinesAreEnteredWithTheirRuleBesideRunningBalances) {
  dossier::ouvrirDossier(path_)->exec(
      "UPDATE BANK_STATEMENT SET OPENING_BALANCE = '100' WHERE IDENT = 1;"
      "UPDATE BANK_LINE SET DTOPE = '2024-03-10' WHERE IDENT = 6;"
      "INSERT INTO BANK_LINE (IDENT, STATEMENT, LINE, NUMCP, DTOPE, AMOUNT, CURRENCY, LABEL) "
      "VALUES (8, 1, 0, '512100', '2024-03-19', '300', 'EUR', 'VIREMENT DIVERS')");
  host::ReponsesPreparees agent;
  host::Session session(dossier::ouvrirDossier(path_), agent, "lea");
  auto act = [&](nlohmann::json request) {
    request["banque"] = "512100";
    return app::web::reconciliationAction(session, request);
  };
  auto balances = [](const nlohmann::json& list) {
    std::string out;
    for (const auto& l : list["lignes"])
      out += l["ligne"].dump() + ":" + l["solde_releve"].get<std::string>() + "/" +
             l["solde_comptable"].get<std::string>() + " ";
    return out;
  };
  EXPECT_EQ(balances(act({{"action", "liste"}})), "6:2425.27/0.00 8:400.00/-30.00 1:1000.00/-30.00 2:1540.00/-30.00 "
                                                  "3:2540.00/-30.00 4:2360.00/-30.00 5:2347.50/-30.00 ");
  EXPECT_THROW(act({{"action", "accepter"}, {"ligne", 6}, {"compte", "499999"}, {"motif", "REMISE"}}), host::HostError);
  EXPECT_EQ(sql("SELECT count(*) + 10 * (SELECT count(*) FROM BANK_RULE) FROM BANK_LINE WHERE STATUS = 'E'"), "0");
  act({{"action", "accepter"}, {"ligne", 8}, {"compte", "411004"}});
  const auto after = act({{"action", "accepter"}, {"ligne", 6}, {"compte", "758000"}, {"motif", "remise cheque"}});
  EXPECT_EQ(after["succes"], "Ligne n° 6 saisie : pièce 2. Règle gardée : un libellé contenant « remise cheque » va au "
                             "compte 758000.");
  EXPECT_EQ(sql("SELECT group_concat(d, ', ') FROM (SELECT p.NPIEC || ' ' || e.MTRES AS d FROM ECHEA e JOIN PIECE p "
                "ON p.NPIES = e.NPIES WHERE p.NPIEC IN ('VT3', 'VT4') UNION ALL SELECT NUMCP || ' ' || PATTERN || "
                "' ' || ACCOUNT FROM BANK_RULE ORDER BY 1) l"),
            "512100 remise cheque 758000, VT3 0, VT4 240");
  // Line 8, first on the statement, counts in the statement's balances once entered too.
  EXPECT_EQ(balances(after), "1:1000.00/347.77 2:1540.00/347.77 3:2540.00/347.77 4:2360.00/347.77 5:2347.50/347.77 ");
}

INSTANTIATE_TEST_SUITE_P(Engines, BankMatching, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "postgresql" : "sqlite"); });

}  // namespace
