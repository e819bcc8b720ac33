#include "browser/acces.h"

#include <gtest/gtest.h>

#include "host/account_totals.h"
#include "host/currency.h"
#include "host/registry.h"
#include "model/impression.h"
#include "model/mains.h"
#include "model/traitmnt.h"
#include "kinds/operation_kinds.h"
#include "tests/support/fixture.h"

namespace {

using namespace host;
namespace mains = model;

// What the access screen handed to the module it opened.
struct Lancement { std::string module, ident, mode; };
std::vector<Lancement> lancements;

// Stands in for the entry screen of kind N (the piece view for 0): records its
// parameters, ends.
template <int N>
struct Doublure : model::Traitmnt {
  explicit Doublure(Evt* e) : Traitmnt(e) {
    Lancement l{N == 0 ? "VISUECRI" : "MIRVAE-GESTION" + std::to_string(N), "", ""};
    if (e->nbParams() > 0) l.ident = e->parametre(0).chaine();
    if (e->nbParams() > 1) l.mode = e->parametre(1).chaine();
    lancements.push_back(l);
  }
};
constexpr Fabrique kDoublures[] = {&fabriquer<Doublure<0>>, &fabriquer<Doublure<1>>, &fabriquer<Doublure<2>>,
                                   &fabriquer<Doublure<3>>, &fabriquer<Doublure<4>>, &fabriquer<Doublure<5>>,
                                   &fabriquer<Doublure<6>>};

// Each kind's operations, alike: one posted in February, one not posted, one whose
// piece is not yet posted in March, one of the previous exercise whose piece is gone
// (so posted), and one on an account that no longer exists. Bank and cash keep all
// theirs on the account the screen opens on; a miscellaneous operation has none.
struct Sorte {
  int kind;
  const char* account;   // the rows' account
  const char* other;     // the account of the not-posted row
  const char* gone;      // an account the chart does not have
  const char* goneTitle;  // the title its row shows, for the kinds that show one
};
constexpr Sorte kSortes[] = {
    {1, "411001", "411002", "411999", "Client <411999> inexistant !"},
    {2, "401001", "401002", "401999", "Fournisseur <401999> inexistant !"},
    {3, "421001", "401001", "421999", "Tiers <421999> inexistant !"},
    {4, "512100", "512100", "512100", nullptr},
    {5, "530000", "530000", "530000", nullptr},
    {6, "", "", "", nullptr},
};

// IDENT of row `n` of kind `kind`: "k000000n".
std::string ident(int kind, int n) { return std::to_string(kind) + "000000" + std::to_string(n); }

class BrowserTest : public testing_support::DossierTest {
 protected:
  void SetUp() override {
    DossierTest::SetUp();
    lancements.clear();
    for (int kind = 0; kind <= 6; ++kind)
      standIns_.push_back(std::make_unique<testing_support::ModuleStandIn>(
          kind == 0 ? "COMPTA-VISUECRI" : "MIRVAE-GESTION" + std::to_string(kind), kDoublures[kind]));
    for (const Sorte& s : kSortes) {
      const std::string type = kinds::operationKind(s.kind).type, k = std::to_string(s.kind);
      auto row = [&](int n, const char* date, const char* account, const char* npies, const char* direction,
                     const char* ttc) {
        base().exec("INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMCP, NPIEC, NPIES, TYPE_DR, HT, TVA, TTC) VALUES ('" +
                    ident(s.kind, n) + "', '" + type + "', '" + date + "', '" + account + "', '" + type + "000" +
                    std::to_string(n) + "', '" + npies + "', '" + direction + "', '" + ttc + "', '0', '" + ttc + "')");
      };
      row(1, "2024-02-05", s.account, ("P" + k + "1").c_str(), "R", "120.00");
      row(2, "2024-02-20", s.other, "", "D", "50.00");
      row(3, "2024-03-02", s.account, ("P" + k + "3").c_str(), "R", "10.00");
      row(5, "2023-12-28", s.account, ("P" + k + "0").c_str(), "R", "1.00");
      row(6, "2024-02-25", s.gone, "", "D", "7.50");
      base().exec("INSERT INTO PIECE (NPIES, IMPUT) VALUES ('P" + k + "1', 'O'), ('P" + k + "3', '')");
    }
  }

  // Opens kind `kind`'s screen, on `period` when one is given.
  void ouvrirEcran(int kind = 1, const char* period = nullptr) {
    ASSERT_TRUE(mains::ouvrir(session(), "MIRVAE-ACCES" + std::to_string(kind)));
    if (period) mains::saisir(session(), "VMOIAN", period);
  }
  std::vector<std::string> idents() {
    std::vector<std::string> out;
    for (const auto& row : mains::lignes(session())) out.push_back(row.at("IDENT"));
    return out;
  }
  // The rows of kind `kind` numbered `ns`, in that order.
  static std::vector<std::string> rows(int kind, std::initializer_list<int> ns) {
    std::vector<std::string> out;
    for (int n : ns) out.push_back(ident(kind, n));
    return out;
  }
  std::string v(const char* object) { return mains::valeur(session(), object); }
  // The values of `objects` as shown, joined by " | ".
  std::string vs(std::initializer_list<const char*> objects) {
    std::string out;
    for (const char* object : objects) out += (object == *objects.begin() ? "" : " | ") + v(object);
    return out;
  }
  std::string libelleCompte(const std::string& numcp) { return sql("SELECT LIBCP FROM COMPT WHERE NUMCP = '" + numcp + "'"); }

  std::vector<std::unique_ptr<testing_support::ModuleStandIn>> standIns_;
};

// ---------------------------------------------------------------------------- every kind

class BrowserKindTest : public BrowserTest, public ::testing::WithParamInterface<Sorte> {
 protected:
  int kind() const { return GetParam().kind; }
};

TEST_P(BrowserKindTest, ListsOnlyItsOwnOperationsByPeriodPostingStateAndPieceWithTheirAccountTitles) {
  const int k = kind();
  const std::string piece = kinds::operationKind(k).type + std::string("0002");
  ouvrirEcran(k, "");
  EXPECT_EQ(idents(), rows(k, {5, 1, 2, 6, 3}));
  if (GetParam().goneTitle) {
    auto shown = mains::lignes(session());
    EXPECT_EQ(shown[1].at("VLIBCP2"), libelleCompte(GetParam().account));
    EXPECT_EQ(shown[3].at("VLIBCP2"), GetParam().goneTitle);
  }
  struct Step { const char *object, *text; std::initializer_list<int> shown; } steps[] = {
      {"VIMPUT", "O", {5, 1}},  // the gone piece of the past exercise counts as posted
      {"VIMPUT", "N", {2, 6, 3}},
      {"VIMPUT", "", {5, 1, 2, 6, 3}},
      {"VMOIAN", "02/2024", {1, 2, 6}},
      {"VNPIEC", piece.c_str(), {2}},
      {"VNPIEC_TOUS", "O", {1, 2, 6}},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(mains::saisir(session(), step.object, step.text)) << step.object << " " << step.text;
    EXPECT_EQ(idents(), rows(k, step.shown)) << step.object << " " << step.text;
  }
}

TEST_P(BrowserKindTest, ActionsOpenItsOwnEntryScreenAndPrintsItsOwnRows) {
  const int k = kind();
  ouvrirEcran(k, "02/2024");
  mains::choisirLigne(session(), 1);
  for (const char* action : {"GERER", "MODIFIER", "CREER"}) ASSERT_TRUE(mains::appuyer(session(), action)) << action;
  ASSERT_EQ(lancements.size(), 3u);
  const char* modes[] = {"VMCAv", "VMCAm", "VMCAc"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lancements[i].module, "MIRVAE-GESTION" + std::to_string(k));
    EXPECT_EQ(lancements[i].ident, ident(k, 1));
    EXPECT_EQ(lancements[i].mode, modes[i]);
  }
  // The list print is handed the list's own request.
  std::string request = mains::ecranDevant(session()).table(false)->requete();
  for (const std::string& part : {"TYPE = '" + std::string(kinds::operationKind(k).type) + "'",
                                  std::string("DTOPE >= '2024-02-01'"), std::string("DTOPE <= '2024-02-29'")})
    EXPECT_NE(request.find(part), std::string::npos) << request;
}

// Whatever filters are typed, and however the ledger changes beneath (a piece
// validated, one removed, the exercise's start moved, an operation posted), the list
// shows the rows of the row-by-row rule, read through an index in the list's order
// that seeks its filters: a piece number (about one operation) alone, and a direction
// only with an account.
TEST_P(BrowserKindTest, FiltersShowTheRowsOfTheRowByRowRuleThroughAnIndex) {
  const std::string type = kinds::operationKind(kind()).type, p = "P" + std::to_string(kind());
  // A piece validated as "o"; the exercise's first day, piece gone; before it, piece
  // there; before it, never posted.
  struct { int n; const char *date, *npies, *direction; } edges[] = {
      {4, "2024-02-29", "4", "D"}, {7, "2024-01-01", "7", ""}, {8, "2023-12-31", "8", "R"}, {9, "2023-11-30", "", "D"}};
  for (const auto& e : edges)
    base().exec("INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMCP, NPIEC, NPIES, TYPE_DR) VALUES ('" + ident(kind(), e.n) +
                "', '" + type + "', '" + e.date + "', '" + GetParam().account + "', '" + type + "0002', '" +
                (*e.npies ? p + e.npies : "") + "', '" + e.direction + "')");
  base().exec("INSERT INTO PIECE (NPIES, IMPUT) VALUES ('" + p + "4', 'o'), ('" + p + "8', '')");
  auto expected = [&] {
    auto var = [&](const char* name) {  // "" for a filter the screen has not
      Donnee* d = mains::ecranDevant(session()).variable(name);
      return d ? d->valeur().stockage() : std::string();
    };
    const std::string from = var("VDATE_DEBUT"), to = var("VDATE_FIN"), start = sql("SELECT PDDEX FROM PARAM"),
                      account = var("VNUMCP1") + var("VNUMCP1P"), state = var("VIMPUT");
    std::vector<std::string> out;
    Statement r = base().prepare(
        "SELECT IDENT, m.DTOPE, NUMCP, m.NPIEC, TYPE_DR, IMPUT, p.rowid IS NULL FROM MIRVAE m "
        "LEFT JOIN PIECE p USING (NPIES) WHERE TYPE = ? ORDER BY m.DTOPE, NPIEC_TRI, IDENT");
    for (r.bind(1, type); r.step();) {
      const bool posted = r.integer(6) ? r.text(1) < start : r.text(5) == "O";
      if (r.text(1) >= from && (to.empty() || r.text(1) <= to) && (account.empty() || r.text(2) == account) &&
          (var("VNPIEC").empty() || r.text(3) == var("VNPIEC")) &&
          (var("VTYPE_DR").empty() || r.text(4) == var("VTYPE_DR")) && !(state == "O" && !posted) &&
          !(state == "N" && posted))
        out.push_back(r.text(0));
    }
    return out;
  };
  for (const char* change : {"", "UPDATE PIECE SET IMPUT = 'O' WHERE NPIES GLOB 'P?8'",
                             "DELETE FROM PIECE WHERE NPIES GLOB 'P?1'",
                             "UPDATE MIRVAE SET NPIES = 'P' || substr(IDENT, 1, 1) || '4' WHERE IDENT GLOB '?0000009'",
                             "UPDATE PARAM SET PDDEX = '2024-01-02'"}) {
    base().exec(change);
    ouvrirEcran(kind());
    for (int c = 0; c < 64; ++c) {
      const std::string typed[][2] = {
          {kind() == 3 ? "VLIBCP1P" : "VLIBCP1", c & 1 ? libelleCompte(GetParam().account) : ""},
          {"VMOIAN", c & 2 ? "02/2024" : ""},
          {"VNPIEC", c & 4 ? type + "0002" : ""},
          {"VTYPE_DR", c & 8 ? "D" : ""},
          {"VIMPUT", std::string(c < 16 ? 0 : 1, " ONx"[c >> 4])}};
      for (const auto& [object, value] : typed)
        if (mains::ecranDevant(session()).variable(object.c_str())) {
          ASSERT_TRUE(mains::saisir(session(), object, value));
        }
      EXPECT_EQ(idents(), expected()) << change << " " << c;
      std::string plan, request = mains::ecranDevant(session()).table(false)->requete();
      for (Statement e = base().prepare("EXPLAIN QUERY PLAN " + request); e.step();) plan += e.text(3) + "; ";
      EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
      EXPECT_EQ(plan.find("B-TREE"), std::string::npos) << plan;
      for (std::string column : {"NUMCP", "NPIEC", "POSTED", "TYPE_DR"})
        if (request.find(" " + column + " = ") != std::string::npos && (column == "NPIEC" || !(c & 4)) &&
            (column != "TYPE_DR" || (c & 1))) {
          EXPECT_NE(plan.find(column + "=?"), std::string::npos) << request << "\n" << plan;
        }
    }
    mains::fermer(session());
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, BrowserKindTest, ::testing::ValuesIn(kSortes),
                         [](const auto& info) { return "Kind" + std::to_string(info.param.kind); });

// ---------------------------------------------------------------------------- what all kinds share, on kind 1

// A long list is read a page at a time in index order: opening reads the first page
// only; moving down reads on from the last row read, rows refused by the posting
// state included, and a row changed meanwhile by another user is shown as it is now.
TEST_F(BrowserTest, ALongListIsReadAsTheUserMovesDownInIndexOrder) {
  base().exec("DELETE FROM MIRVAE");
  base().exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 350) "
      "INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMCP, NPIEC, NPIES) SELECT printf('%08d', i), 'FC', "
      "date('2024-01-01', '+' || (i % 60) || ' days'), '411001', 'VT' || (400 - i), "
      "CASE WHEN i % 3 = 0 THEN 'P1' ELSE '' END FROM n");
  base().exec("INSERT OR REPLACE INTO PIECE (NPIES, IMPUT) VALUES ('P1', 'O')");
  // Within a day, pieces by their number as it is read: VT99 before VT339, so the
  // later operations first.
  const std::string inIndexOrder = "SELECT group_concat(IDENT, ' ') FROM (SELECT IDENT FROM MIRVAE WHERE NPIES = '' "
                                   "ORDER BY DTOPE, IDENT DESC)";
  ouvrirEcran(1, "");
  ASSERT_TRUE(mains::saisir(session(), "VIMPUT", "N"));
  auto& list = dynamic_cast<model::Scritere&>(mains::ecranDevant(session()));
  EXPECT_EQ(list.rowCount(), 100u);
  EXPECT_FALSE(list.complete());
  // Another user posts a row of the second page meanwhile: it is no longer shown.
  std::string posted = sql("SELECT IDENT FROM MIRVAE WHERE NPIES = '' ORDER BY DTOPE, IDENT DESC LIMIT 1 OFFSET 150");
  base().exec("UPDATE MIRVAE SET NPIES = 'P1' WHERE IDENT = '" + posted + "'");
  ASSERT_TRUE(mains::choisirLigne(session(), 180));
  EXPECT_EQ(list.rowCount(), 200u);
  EXPECT_EQ(v("MIRVAE.IDENT"), list.row(180).at("IDENT"));
  std::string shown;
  for (const std::string& id : idents()) shown += (shown.empty() ? "" : " ") + id;
  EXPECT_EQ(shown, sql(inIndexOrder));
  EXPECT_TRUE(list.complete());
}

// The list of one client, or of one piece number, is sought through an index in the
// list's order: it reads none of the 2000 invoices of another client (walking the
// kind's index and checking each row would read them all).
TEST_F(BrowserTest, AClientsOrAPiecesListReadsOnlyItsOwnRows) {
  base().exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) INSERT INTO MIRVAE "
      "(IDENT, TYPE, DTOPE, NUMCP, NPIEC) SELECT printf('9%07d', i), 'FC', '2024-02-10', '411999', 'VT' || i FROM n");
  const struct {
    const char* object;
    std::string value;
    std::vector<std::string> shown;
  } sought[] = {{"VLIBCP1", libelleCompte("411001"), rows(1, {5, 1, 3})}, {"VNPIEC", "VT1000", {"90001000"}}};
  for (const auto& filter : sought) {
    ouvrirEcran(1, "");
    // Work of the statements on MIRVAE, in virtual machine steps.
    const long long steps = testing_support::sqliteSteps(
        base(), "FROM \"MIRVAE\"", [&] { EXPECT_TRUE(mains::saisir(session(), filter.object, filter.value)); });
    EXPECT_EQ(idents(), filter.shown);
    EXPECT_LT(steps, 1000) << filter.object;
    mains::fermer(session());
  }
}

// Back in front (the operation it opened closed), the list is read again up to the row
// chosen, no further, and stays on it as it is now; on the row now in its place when
// it is gone.
TEST_F(BrowserTest, BackFromAnOperationTheListStaysOnItsRow) {
  base().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 350) INSERT INTO MIRVAE "
              "(IDENT, TYPE, DTOPE, NUMCP, NPIEC) SELECT printf('9%07d', i), 'FC', '2024-02-10', '411001', 'VT' || i FROM n");
  ouvrirEcran(1, "");
  auto& list = dynamic_cast<model::Scritere&>(mains::ecranDevant(session()));
  ASSERT_TRUE(mains::choisirLigne(session(), 154));
  const std::string chosen = list.row(154).at("IDENT"), next = list.row(155).at("IDENT");
  const struct { const char* change; std::string shown; const char* label; } cases[] = {
      {"UPDATE MIRVAE SET INPIE = 'Changée' WHERE IDENT = ", chosen, "Changée"},
      {"DELETE FROM MIRVAE WHERE IDENT = ", next, ""}};
  for (const auto& c : cases) {
    base().exec(c.change + ("'" + chosen + "'"));
    ASSERT_TRUE(session().action([&] { list.reactiver(); }));  // the operation's screen closed
    EXPECT_EQ(list.rowCount(), 200u);
    EXPECT_EQ(list.selectedRow(), 154);
    EXPECT_EQ(vs({"MIRVAE.IDENT", "MIRVAE.INPIE"}), c.shown + " | " + c.label);
  }
}

// An operation another user removed since the list was read: choosing it, or acting on
// it once chosen, says so and reads the list again, on the row now in its place;
// nothing is opened nor printed for another.
TEST_F(BrowserTest, ARowRemovedMeanwhileIsSaidAndTheListReadAgain) {
  ouvrirEcran(1, "");
  model::Imprimante::courante().vider();
  for (const char* action : {"", "GERER", "MODIFIER", "IMPR_FICHE", "VISU_PIECE"}) {
    std::vector<std::string> shown = idents();
    base().exec("DELETE FROM MIRVAE WHERE IDENT = '" + shown[0] + "'");
    *action ? mains::appuyer(session(), action) : mains::choisirLigne(session(), 1);
    EXPECT_EQ(dernierMessage(), "L'opération choisie a été supprimée par un autre utilisateur : la liste est relue.");
    shown.erase(shown.begin());
    EXPECT_EQ(idents(), shown) << action;
    EXPECT_EQ(v("MIRVAE.IDENT"), shown.empty() ? "" : shown[0]) << action;
  }
  EXPECT_TRUE(lancements.empty());
  EXPECT_TRUE(model::Imprimante::courante().impressions().empty());
}

TEST_F(BrowserTest, PeriodComboHasTheMonthsThenNoPeriodAndTheTwoExercises) {
  base().exec("UPDATE PARAM SET PDTCL = '2025-02-28'");
  ouvrirEcran();
  auto& screen = static_cast<browser::MIRVAEAcces&>(mains::ecranDevant(session()));
  std::vector<std::string> rows;
  Table& mem04 = *screen.tableNommee("MEM04");
  Champ anmoi("ANMOI", &mem04), exercice("EXERCICE", &mem04), moian("MOIAN", &mem04);
  for (int rc = mem04.suivant(3); rc == 0; rc = mem04.suivant(1)) {
    screen.executer("VMOIAN_SELECTION", nullptr);
    rows.push_back(anmoi.chaine() + "|" + exercice.chaine() + "|" + moian.chaine() + "|" +
                   screen.variable("MOANO_CHEV")->chaine());
  }
  ASSERT_EQ(rows.size(), 14u + 3u);
  EXPECT_EQ((std::vector<std::string>{rows[0], rows[11], rows[13], rows[14], rows[15], rows[16]}),
            (std::vector<std::string>{"202401|N|01/2024|N", "202412|N|12/2024|N", "202502|N+1|02/2025|O", "|||N",
                                      " Exercice N|N| Exercice N|N", " Exercice N+1|N+1| Exercice N+1|N"}));
}

TEST_F(BrowserTest, PeriodsGiveTheirDateRangesAndHoldTheTypedDates) {
  ouvrirEcran();
  struct Case { const char *period, *from, *to; } cases[] = {
      {"02/2024", "01/02/2024", "29/02/2024"},
      {" Exercice N", "01/01/2024", "31/12/2024"},
      {" Exercice N+1", "01/01/2025", "31/12/2024"},
      {"", "", "31/12/2024"},  // no lower bound, the closing date above
      // Typed rather than chosen: the row it names.
      {"exercice n", "01/01/2024", "31/12/2024"},
      {" 3/2024 ", "01/03/2024", "31/03/2024"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(mains::saisir(session(), "VMOIAN", c.period)) << c.period;
    EXPECT_EQ(v("VDATE_DEBUT"), c.from) << c.period;
    EXPECT_EQ(v("VDATE_FIN"), c.to) << c.period;
  }
  for (const char* none : {"13/2024", "Exercice", "2024-02"}) {
    EXPECT_FALSE(mains::saisir(session(), "VMOIAN", none));
    EXPECT_EQ(dernierMessage(), "« " + std::string(none) + " » n'est ni un mois MM/AAAA, ni « Exercice N », ni « Exercice N+1 »");
    EXPECT_EQ(v("VDATE_DEBUT"), "01/03/2024");
  }
  // Dates typed within a period stay inside it.
  mains::saisir(session(), "VMOIAN", "02/2024");
  EXPECT_FALSE(mains::saisir(session(), "VDATE_DEBUT", "31/01/2024"));
  EXPECT_EQ(dernierMessage(), "La date début doit être comprise entre le 01/02/2024 et le 29/02/2024 !");
  EXPECT_EQ(v("VDATE_DEBUT"), "01/02/2024");
  EXPECT_FALSE(mains::saisir(session(), "VDATE_FIN", "01/03/2024"));
  EXPECT_EQ(dernierMessage(), "La date fin doit être comprise entre le 01/02/2024 et le 29/02/2024 !");
  EXPECT_TRUE(mains::saisir(session(), "VDATE_DEBUT", "10/02/2024"));
  EXPECT_EQ(idents(), rows(1, {2, 6}));
}

// A closed exercise allows consultation; a change only once the user has reopened it,
// and none when the dossier cannot be reopened.
TEST_F(BrowserTest, AClosedYearAllowsAChangeOnlyOnceReopened) {
  struct Case {
    const char* closed;            // PXCLO
    const char* action;
    std::vector<bool> answers;     // to the screen's question, then the reopening's own
    const char* mode;              // handed to the entry screen, "" when it is not opened
    const char* after;             // PXCLO afterwards
  } cases[] = {
      {"C", "MODIFIER", {false}, "", "C"},       {"C", "CREER", {false}, "", "C"},
      {"C", "MODIFIER", {true, false}, "", "C"}, {"C", "CREER", {true, false}, "", "C"},
      {"C", "GERER", {}, "Vv", "C"},             {"O", "CREER", {}, "", "O"},
      {"C", "CREER", {true, true}, "VMCAc", "N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.closed) + " " + c.action + " " + std::to_string(c.answers.size()));
    base().exec(std::string("UPDATE PARAM SET PXCLO = '") + c.closed + "'");
    lancements.clear();
    ouvrirEcran(1, "");
    std::size_t questions = session().transcript().textes("question").size();
    for (bool answer : c.answers) user_.ajouterOui(answer);
    mains::appuyer(session(), c.action);
    EXPECT_EQ(session().transcript().textes("question").size() - questions, c.answers.size());
    EXPECT_EQ(sql("SELECT PXCLO FROM PARAM"), c.after);
    if (*c.mode) {
      ASSERT_EQ(lancements.size(), 1u);
      EXPECT_EQ(lancements[0].mode, c.mode);
    } else {
      EXPECT_TRUE(lancements.empty());
    }
    // Without a possible reopening, the dossier's own label says why.
    if (*c.closed == 'O') {
      EXPECT_EQ(dernierMessage(), sql("SELECT TEXTE FROM LIBEL WHERE CODE = '0240'"));
    }
    mains::fermer(session());
  }
}

// A date edited by hand into no date puts its operation in no period: every list
// leaves it out (it could not be read) and says which, by table, row, column and
// value, when it opens and before it is printed.
TEST_F(BrowserTest, AnOperationWhoseDateIsNoDateIsNamedNotDropped) {
  base().exec("UPDATE MIRVAE SET DTOPE = '05/02/2024' WHERE IDENT = '" + ident(1, 1) + "'");  // before every date
  base().exec("UPDATE MIRVAE SET DTOPE = '2024-02-30' WHERE IDENT = '" + ident(1, 2) + "'");  // inside February
  base().exec("UPDATE MIRVAE SET DTOPE = '2024-2-5' WHERE IDENT = '" + ident(2, 1) + "'");    // not a client's
  const std::string named =
      "Ces opérations ne peuvent figurer dans la liste, leur date est illisible :"
      "@table MIRVAE, ligne IDENT = 10000001, colonne DTOPE : « 05/02/2024 » n'est pas une date AAAA-MM-JJ"
      "@table MIRVAE, ligne IDENT = 10000002, colonne DTOPE : « 2024-02-30 » n'est pas une date AAAA-MM-JJ"
      "@Corrigez leur date pour les retrouver.";
  ouvrirEcran(1);
  EXPECT_EQ(dernierMessage(), named);
  const std::size_t told = session().transcript().textes("message").size();
  ASSERT_TRUE(mains::saisir(session(), "VMOIAN", ""));
  EXPECT_EQ(idents(), rows(1, {5, 6, 3}));
  ASSERT_TRUE(mains::saisir(session(), "VMOIAN", "02/2024"));
  EXPECT_EQ(idents(), rows(1, {6}));
  EXPECT_EQ(session().transcript().textes("message").size(), told);  // the same ones, not said again
  ASSERT_TRUE(mains::appuyer(session(), "IMPR_LISTE"));
  EXPECT_EQ(dernierMessage(), named);
  EXPECT_EQ(model::Imprimante::courante().derniere().blocks.size(), 1u);
}

TEST_F(BrowserTest, PieceViewNeedsAnExistingPostedPiece) {
  ouvrirEcran(1, "");
  const std::pair<int, const char*> cases[] = {
      {3, "Opération refusée car la pièce n'a pas été comptabilisée."},
      {1, "Opération impossible car la pièce <P10> est inexistante !"},
      {2, nullptr},  // shown
  };
  for (const auto& [row, message] : cases) {
    mains::choisirLigne(session(), row);
    mains::appuyer(session(), "VISU_PIECE");
    if (message) {
      EXPECT_EQ(dernierMessage(), message);
    }
    ASSERT_EQ(lancements.size(), message ? 0u : 1u);
  }
  EXPECT_EQ(lancements[0].module, "VISUECRI");
  EXPECT_EQ(lancements[0].ident, "P11");
}

// ---------------------------------------------------------------------------- the account part

// A title or a number the screen offers narrows the list to its account, both shown,
// until every account is asked for again. It names only an account the screen offers:
// one of another nature, a closed one, or a staff account outside 421 is unknown
// there, and the list stays.
TEST_F(BrowserTest, ATitleNarrowsTheListToItsAccountOrIsUnknownOutsideTheScreensSelection) {
  base().exec("INSERT INTO COMPT (NUMCP, LIBCP, NATUC) VALUES ('425000', 'Avances au personnel', 'A')");
  const struct {
    int kind;
    const char *control, *number, *account;
    const char* missing;  // nullptr: offered
  } cases[] = {
      {1, "VLIBCP1", "VNUMCP1", "411001", nullptr},
      {2, "VLIBCP1", "VNUMCP1", "401001", nullptr},
      {1, "VLIBCP1", "VNUMCP1", "401001", "Le compte Client est inexistant !"},
      {1, "VLIBCP1", "VNUMCP1", "411900", "Le compte Client est inexistant !"},  // closed
      {2, "VLIBCP1", "VNUMCP1", "411001", "Le compte Fournisseur est inexistant !"},
      {3, "VLIBCP1P", "VNUMCP1P", "401001", "Le compte Personnel est inexistant !"},
      {3, "VLIBCP1P", "VNUMCP1P", "425000", "Le compte Personnel est inexistant !"},
      {3, "VLIBCP1F", "VNUMCP1F", "421001", "Le compte Fournisseur est inexistant !"},
      {4, "VLIBCP1", "VNUMCP1", "530000", "Le compte Banque est inexistant !"},
      {5, "VLIBCP1", "VNUMCP1", "512100", "Le compte Caisse est inexistant !"},
  };
  for (const auto& c : cases)
    for (bool byNumber : {false, true}) {
      SCOPED_TRACE(std::to_string(c.kind) + " " + c.account + (byNumber ? " par son numéro" : ""));
      ouvrirEcran(c.kind, "");
      const std::string before = vs({c.number, c.control});
      const std::vector<std::string> shown = idents();
      EXPECT_EQ(mains::saisir(session(), byNumber ? c.number : c.control, byNumber ? c.account : libelleCompte(c.account)),
                !c.missing);
      if (!c.missing) {
        EXPECT_EQ(vs({"VNUMCP1", "VLIBCP1", "VNUMCP_TOUS"}), std::string(c.account) + " | " + libelleCompte(c.account) + " | ");
        EXPECT_EQ(idents(), rows(c.kind, {5, 1, 3}));
        ASSERT_TRUE(mains::saisir(session(), "VNUMCP_TOUS", "O"));
        EXPECT_EQ(v("VLIBCP1"), "");
      } else {
        EXPECT_EQ(dernierMessage(), c.missing);
        EXPECT_EQ(vs({c.number, c.control}), before);
      }
      EXPECT_EQ(idents(), shown);
      mains::fermer(session());
    }
}

TEST_F(BrowserTest, ExpenseNotesAreNeverFilteredOnBothAccounts) {
  ouvrirEcran(3, "");
  EXPECT_EQ(v("VNUMCP_TOUS"), "T");
  struct Step {
    const char *object, *text;
    const char* all;  // VNUMCP_TOUS after it
    const char *staff, *supplier;
    std::initializer_list<int> shown;
  } steps[] = {
      {"VLIBCP1P", "Bonnefon Lucas", "P", "421001", "", {5, 1, 3}},
      {"VLIBCP1F", "Scierie Maurel Frères", "F", "", "401001", {2}},
      {"VLIBCP1P", "Bonnefon Lucas", "P", "421001", "", {5, 1, 3}},
      {"VNUMCP_TOUS", "T", "T", "", "", {5, 1, 2, 6, 3}},
      {"VLIBCP1F", "Scierie Maurel Frères", "F", "", "401001", {2}},
      {"VLIBCP1F", "", "T", "", "", {5, 1, 2, 6, 3}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.object) + " " + step.text);
    ASSERT_TRUE(mains::saisir(session(), step.object, step.text));
    EXPECT_EQ(vs({"VNUMCP_TOUS", "VNUMCP1P", "VNUMCP1F", "VLIBCP1P", "VLIBCP1F"}),
              std::string(step.all) + " | " + step.staff + " | " + step.supplier + " | " +
                  (*step.staff ? libelleCompte(step.staff) : "") + " | " +
                  (*step.supplier ? libelleCompte(step.supplier) : ""));
    EXPECT_EQ(idents(), rows(3, step.shown));
  }
  // The staff choice offers only staff: a supplier is not taken, a staff member is,
  // in place of the supplier.
  ASSERT_TRUE(mains::saisir(session(), "VLIBCP1F", "Scierie Maurel Frères"));
  user_.ajouterChoix("401002");
  EXPECT_FALSE(mains::appuyer(session(), "COMPT1P_CHOISIR"));
  user_.ajouterChoix("421002");
  ASSERT_TRUE(mains::appuyer(session(), "COMPT1P_CHOISIR"));
  EXPECT_EQ(vs({"VNUMCP_TOUS", "VNUMCP1P", "VNUMCP1F", "VLIBCP1P"}), "P | 421002 |  | Roques Émilie");
}

class TreasuryBrowserTest : public BrowserTest {
 protected:
  // A ledger movement on `account`.
  void mouvement(const char* account, const char* date, const char* debit, const char* credit) {
    base().exec(std::string("INSERT INTO MOUVE (UNIQ, NUMCP, DTOPE, MTDEB, MTCRE, INDX2) VALUES (") +
                std::to_string(++uniq_) + ", '" + account + "', '" + date + "', '" + debit + "', '" + credit + "', '" +
                account + "|" + date + "')");
    host::rebuildAccountTotals(base());
  }
  int uniq_ = 1000;
};

TEST_F(TreasuryBrowserTest, OpensOnTheFirstAccountWithItsBalanceOrOnEveryAccountWithoutOne) {
  struct Case {
    int kind;
    const char* account;
    std::vector<std::array<const char*, 3>> movements;  // date, debit, credit
    const char *balance, *side;
  } cases[] = {
      {4, "512100", {}, "0.00", ""},
      {4, "512100", {{"2024-01-10", "1000.00", "0"}, {"2024-03-01", "0", "250.50"}}, "749.50", "D"},
      // Movements outside the exercise up to its closing date do not count.
      {5, "530000", {{"2023-12-31", "900.00", "0"}, {"2024-02-01", "100.00", "300.00"}, {"2025-01-02", "5", "0"}},
       "200.00", "C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.account) + " " + c.balance);
    base().exec("DELETE FROM MOUVE");
    for (const auto& m : c.movements) mouvement(c.account, m[0], m[1], m[2]);
    mouvement("512200", "2024-01-10", "77.00", "0");  // the other bank account
    ouvrirEcran(c.kind);
    EXPECT_EQ(vs({"VNUMCP1", "VLIBCP1", "V_SOLDE", "V_TSOLDE"}),
              std::string(c.account) + " | " + libelleCompte(c.account) + " | " + c.balance + " | " + c.side);
    mains::fermer(session());
  }
  // Without a bank account, the list is not limited.
  base().exec("UPDATE COMPT SET CCTRA = 'O' WHERE NATUC = 'B'");
  base().exec("UPDATE MIRVAE SET NUMCP = '512200' WHERE IDENT = '" + ident(4, 2) + "'");
  ouvrirEcran(4, "");
  EXPECT_EQ(vs({"VNUMCP1", "V_TSOLDE"}), " | ");
  EXPECT_EQ(idents(), rows(4, {5, 1, 2, 6, 3}));
}

TEST_F(TreasuryBrowserTest, BalanceFollowsTheAccountChosenAndStaysInTheKeepingCurrency) {
  mouvement("512200", "2024-01-10", "0", "40.00");
  base().exec("UPDATE MIRVAE SET NUMCP = '512200' WHERE IDENT = '" + ident(4, 2) + "'");
  ouvrirEcran(4, "");
  ASSERT_TRUE(mains::saisir(session(), "VLIBCP1", libelleCompte("512200")));
  EXPECT_EQ(vs({"V_SOLDE", "V_TSOLDE"}), "40.00 | C");
  EXPECT_EQ(idents(), rows(4, {2}));
  // An operation opened in dollars meanwhile leaves the account's balance as it is.
  euro().definirCourante("USD", Jour(testing_support::jourDeTest()));
  mains::ecranDevant(session()).executer("DEBUT_ACTIVATION", nullptr);
  EXPECT_EQ(v("V_SOLDE"), "40.00");
  ASSERT_TRUE(mains::saisir(session(), "VLIBCP1", ""));
  EXPECT_EQ(vs({"VNUMCP1", "V_SOLDE", "V_TSOLDE"}), " | 0.00 | ");
  EXPECT_EQ(idents(), rows(4, {5, 1, 2, 6, 3}));
  mains::ecranDevant(session()).executer("DEBUT_ACTIVATION", nullptr);
  EXPECT_EQ(v("V_SOLDE"), "0.00");
}

TEST_F(TreasuryBrowserTest, PaymentsShowTheirAmountsNegatedAndTheDirectionFilters) {
  ouvrirEcran(4, "02/2024");
  struct Step {
    const char* direction;
    std::initializer_list<int> shown;
  } steps[] = {{"", {1, 2, 6}}, {"D", {2, 6}}, {"R", {1}}};
  for (const Step& step : steps) {
    ASSERT_TRUE(mains::saisir(session(), "VTYPE_DR", step.direction));
    EXPECT_EQ(idents(), rows(4, step.shown)) << step.direction;
  }
  mains::saisir(session(), "VTYPE_DR", "");
  std::string shown;
  for (const auto& row : mains::lignes(session())) shown += row.at("V_HT") + " " + row.at("V_TTC") + " / ";
  EXPECT_EQ(shown, "120.00 120.00 / -50.00 -50.00 / -7.50 -7.50 / ");
  EXPECT_EQ(sql("SELECT TTC FROM MIRVAE WHERE IDENT = '" + ident(4, 2) + "'"), "50.00");
}

// Without the option the screen leaves at once (without the dossier's parameters too:
// one rule for every screen, WithoutTheDossierParametersTheScreenSaysSoAndLeaves).
TEST_F(BrowserTest, ScreenLeavesAtOnceWithoutTheOption) {
  base().exec("UPDATE PARAM SET PRE18 = 'N'");
  EXPECT_FALSE(mains::ouvrir(session(), "MIRVAE-ACCES1"));
  EXPECT_EQ(session().ecran("MIRVAE-ACCES1"), nullptr);
  EXPECT_EQ(dernierMessage(), "L'option < Gestion simplifiée des opérations > n'est pas active !");
}

}  // namespace
