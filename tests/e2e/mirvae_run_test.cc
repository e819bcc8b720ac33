// The `mirvae` program itself, run as a person runs it: session scripts through
// `mirvae run` on a fresh demo dossier, the demo, a company's dossier set up without
// SQL and its entries handed over as a FEC, and its answers to a mistyped command line.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "app/einvoice/cii.h"
#include "app/einvoice/from_dossier.h"
#include "app/fec_export.h"
#include "app/script.h"
#include "host/clock.h"
#include "host/database.h"
#include "host/decimal.h"
#include "host/text.h"
#include "dossier/dossier.h"
#include "tests/support/fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

using Outcome = testing_support::CommandResult;

Outcome run(const std::string& command_line) { return testing_support::runCommand(command_line); }

Outcome mirvae(const std::string& args) { return run(std::string("'") + MIRVAE_BINARY + "' " + args); }

std::string quote(const std::string& path) { return "'" + path + "'"; }

// Writes into a dossier behind the program's back, as a person with sqlite3 would.
void writeBehind(const std::string& dossier, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dossier.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// Every row of the tables of a dossier file that `tables` selects (SQL on their name),
// as stored: its number, then each value's kind and bytes (a text and a blob alike).
std::string storedRows(const std::string& dossier, const std::string& tables) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(dossier.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> names;
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, ("SELECT name FROM sqlite_schema WHERE type = 'table' AND " + tables + " ORDER BY name").c_str(),
                     -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  std::string out;
  for (const std::string& name : names) {
    sqlite3_prepare_v2(db, ("SELECT rowid, * FROM \"" + name + "\" ORDER BY rowid").c_str(), -1, &s, nullptr);
    for (out += name; sqlite3_step(s) == SQLITE_ROW; out += "\n") {
      for (int i = 0; i < sqlite3_column_count(s); ++i) {
        int type = sqlite3_column_type(s, i);
        char real[32];
        std::snprintf(real, sizeof real, "%.17g", sqlite3_column_double(s, i));
        const char* bytes = static_cast<const char*>(sqlite3_column_blob(s, i));
        out += " " + std::to_string(type == SQLITE_BLOB ? SQLITE_TEXT : type) +
               (type == SQLITE_FLOAT ? std::string(real) : std::string(bytes ? bytes : "", sqlite3_column_bytes(s, i)));
      }
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The script lines that create an operation on the access screen open: its
// counterparty, then each line's account and amount; saved, and closed.
std::string creation(const std::string& tiers, const std::vector<std::pair<std::string, std::string>>& lines) {
  std::string text = "press CREER\ntype VLIBCP1 \"" + tiers + "\"\n";
  for (const auto& [account, amount] : lines)
    text += "line new\ntype LST_MIRVAL.NUMCP " + account + "\ntype LST_V_HT " + amount + "\nline validate\n";
  return text + "answer dialog 1\npress B_VALID_DOC\nexpect no error\nclose\n";
}

class MirvaeRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dossier_ = testing_support::cheminTemporaire("mirvae-run");
    script_ = testing_support::cheminTemporaire("mirvae-script") + ".txt";
    Outcome init = mirvae("init --demo " + quote(dossier_));
    ASSERT_EQ(init.status, 0) << init.out;
  }
  // Each file goes with what was written beside it: its journal, copies, anchors, what a killed process left.
  void TearDown() override {
    for (const auto& path : {dossier_, script_, other_})
      for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(dossier_).parent_path()))
        if (!path.empty() && entry.path().string().starts_with(path)) std::filesystem::remove_all(entry.path());
  }
  // Plays a session script on the demo dossier, or on `dossier`.
  Outcome play(const std::string& text, const std::string& dossier = "") {
    std::ofstream(script_) << text;
    return mirvae("run " + quote(dossier.empty() ? dossier_ : dossier) + " " + quote(script_));
  }

  std::string dossier_, script_, other_;
};

TEST_F(MirvaeRunTest, TheDemoMakesItsDossierAndNeverReplacesAnotherFile) {
  other_ = testing_support::cheminTemporaire("mirvae-demo");
  // The demo holds its own expectations: the invoice, its modification and the
  // credit note are posted as the screens promise.
  Outcome demo = mirvae("demo --dossier " + quote(other_));
  EXPECT_EQ(demo.status, 0) << demo.out;
  EXPECT_NE(demo.out.find("[ouvre] MIRVAE-GESTION1"), std::string::npos) << demo.out;
  EXPECT_NE(demo.out.find("Le dossier de démonstration est "), std::string::npos) << demo.out;
  // One save a saved, modified or settling operation; the analytic breakdown is kept
  // with its line, not on its own.
  EXPECT_NE(demo.out.find("Bilan : 10 enregistrements dans le dossier, aucune action refusée.\n"), std::string::npos);
  // The ledger tells each due date's state: the client's invoice and credit note
  // settled by the bank receipt, the supplier's invoice still open.
  Outcome listed = mirvae("ledger " + quote(other_));
  EXPECT_NE(listed.out.find(": 1794.00, réglée (1794.00) par la pièce "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find(": 3060.00, ouverte"), std::string::npos) << listed.out;
  // Played again, it starts from a fresh dossier: same result.
  Outcome again = mirvae("demo --dossier " + quote(other_));
  EXPECT_EQ(again.status, 0) << again.out;

  // Its ledger, exported, is a journal hledger accepts (its amounts are the reviewed
  // sample's, below), each label and piece number read whole, though ";" starts a
  // comment there, "|" ends a payee and ")" a code.
  writeBehind(other_, "UPDATE PIECE SET LIBPI = 'Acompte ; solde | chantier', NPIEC = 'EX-1) ;2' "
                      "WHERE NPIES = (SELECT min(NPIES) FROM PIECE)");
  std::string journal = other_ + ".journal";
  Outcome exported = mirvae("export " + quote(other_) + " --format hledger -o " + quote(journal));
  EXPECT_EQ(exported.status, 0) << exported.out;
  if (std::system("command -v hledger >/dev/null 2>&1") == 0) {
    Outcome check = run("hledger -f " + quote(journal) + " check");
    EXPECT_EQ(check.status, 0) << check.out;
    Outcome read = run("hledger -f " + quote(journal) + " register -O csv");
    EXPECT_NE(read.out.find("\"EX-1） ;2\",\"Acompte ； solde ｜ chantier\""), std::string::npos) << read.out;
  }

  std::filesystem::remove(other_);
  std::ofstream(other_) << "mes notes\n";
  Outcome refused = mirvae("demo --dossier " + quote(other_));
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.out.find("n'est pas un dossier"), std::string::npos) << refused.out;
  EXPECT_EQ(contents(other_), "mes notes\n");
}

// The demo's session script, an operation of each of the six kinds, played on a
// server's dossier as on a file: the same transcript and ledger, the books whole, the
// accounts' totals those of the movements, and the dictionary read back alike.
TEST_F(MirvaeRunTest, TheSixKindsPlayOnAServerDossierAsOnAFile) {
  MIRVAE_POSTGRES_OR_SKIP(url);
  const std::string script = quote(MIRVAE_SOURCE_DIR "/app/demo_script.txt"), checked =
      "Totaux des comptes : conformes aux mouvements\n";
  ASSERT_EQ(mirvae("init --demo " + quote(*url)).status, 0);
  EXPECT_EQ(mirvae("verifier " + quote(*url)).out, checked);
  Outcome again = mirvae("init --demo " + quote(*url));
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.out.find("ne peut être créé : son schéma tient déjà un dossier"), std::string::npos) << again.out;

  Outcome onFile = mirvae("run " + quote(dossier_) + " " + script);
  Outcome onServer = mirvae("run " + quote(*url) + " " + script);
  ASSERT_EQ(onServer.status, 0) << onServer.out;
  EXPECT_EQ(onServer.out, onFile.out);
  Outcome ledger = mirvae("ledger " + quote(*url));
  EXPECT_EQ(ledger.out, mirvae("ledger " + quote(dossier_)).out);
  EXPECT_NE(ledger.out.find("VT"), std::string::npos);
  EXPECT_EQ(mirvae("verifier " + quote(*url)).out, checked);

  // Every other command answers on each alike, in turn, the dossier's name aside (an
  // audit trail's fingerprints hold the time of day, so does a PDF); what it writes to
  // a file is the same bytes. `@` stands for the dossier, `OUT` for a file written,
  // `ANCRE` for the audit trail's anchor (which names its dossier).
  const std::string written = other_ = testing_support::cheminTemporaire("mirvae-out");
  std::ofstream(written + ".csv") << "NUMCP;LIBCP\n607100;Achats divers\n";
  const struct {
    std::string args, said;  // said: a part of the answer, which must be the same on each
  } commands[] = {
      {"set @ company_town Lyon", ""},
      {"import @ accounts " + written + ".csv", "1"},
      {"show @", "Lyon"},
      {"valider @ --jusqu-au 01/01/2000", "Aucune pièce à valider"},
      {"export @ --format hledger", "706300"},
      {"export @ --format fec", "EcritureNum"},
      {"export @ --format cii 00000001", "VT1"},
      {"etat @ balance --csv -o OUT", "OUT"},
      {"etat @ journaux --csv -o OUT", "OUT"},
      {"etat @ balance-agee --csv -o OUT", "OUT"},
      {"tva @ --trimestre 4/" + std::to_string(static_cast<int>(host::clock::today().year())), "TVA"},
      {"print @ liste1 -o OUT", "OUT"},
      {"print @ fiche1 00000001 -o OUT", "OUT"},
      {"annulations @", "annul"},
      {"received @", "revoir"},
      {"releve @", "relev"},
      {"cloturer @", "ne peut être clôturé"},
      {"audit verify @", "Chaîne intacte"},
      {"audit anchor @ ANCRE", "ANCRE"},
      {"audit verify @ --anchor ANCRE", "Chaîne intacte"},
      {"user list @", "utilisateur"},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.args);
    std::string answers[2], files[2];
    for (int engine = 0; engine < 2; ++engine) {
      const std::string dossier = engine ? *url : dossier_, file = written + (engine ? "-s" : "-f"),
                        anchor = file + ".ancre";
      std::string args = c.args;
      const std::pair<std::string, std::string> names[] = {{"ANCRE", anchor}, {"@", dossier}, {"OUT", file}};
      for (const auto& [stands, name] : names) host::text::replaceAll(args, stands, quote(name));
      answers[engine] = mirvae(args).out;
      files[engine] = contents(file);
      for (const auto& [stands, name] : names) host::text::replaceAll(answers[engine], name, stands);
      host::text::replaceAll(answers[engine], "'@'", "@");  // a URL quoted in a command to type
      for (std::string* text : {&answers[engine], &files[engine]})
        for (const char* timed : {"empreinte ", "/CreationDate ("})
          for (std::size_t at = text->find(timed); at != std::string::npos; at = text->find(timed, at + 1))
            text->erase(at, text->find('\n', at) - at);
      std::filesystem::remove(file);
    }
    EXPECT_EQ(answers[1], answers[0]);
    EXPECT_NE(answers[0].find(c.said), std::string::npos) << answers[0];
    EXPECT_EQ(files[1], files[0]);
  }

  auto file = dossier::ouvrirDossier(dossier_), server = dossier::ouvrirDossier(*url);
  // The same, on each: the exchange difference's piece belongs to no operation.
  EXPECT_EQ(testing_support::incoherences(*server), testing_support::incoherences(*file));
  // The server's triggers: an operation counts as posted once its piece is final, and
  // the audit trail refuses to be changed.
  server->begin();
  server->exec("UPDATE PIECE SET IMPUT = 'O' WHERE NPIES = (SELECT NPIES FROM MIRVAE WHERE NPIEC = 'VT1')");
  std::string states;
  const std::string postedQuery = "SELECT POSTED FROM MIRVAE WHERE NPIEC IN ('VT1', 'VT2') ORDER BY NPIEC";
  for (host::Statement posted = server->prepare(postedQuery); posted.step();)
    states += posted.text(0);
  EXPECT_EQ(states, "ON");
  EXPECT_THROW(server->exec("DELETE FROM AUDIT"), host::HostError);
  server->rollback();

  auto described = [](host::Database& db, const std::string& table) {
    std::string text;
    for (const host::Colonne& c : db.colonnes(table, true))
      text += c.name + ":" + std::to_string(static_cast<int>(c.genre)) + (c.key ? "K" : "") +
              (c.generated ? "G" : "") + " ";
    return text;
  };
  std::vector<std::string> tables = file->tablesDuDossier(), served = server->tablesDuDossier();
  std::erase_if(tables, [](const std::string& t) { return t.starts_with("sqlite_"); });
  std::sort(tables.begin(), tables.end());
  std::sort(served.begin(), served.end());
  EXPECT_EQ(served, tables);
  for (const std::string& table : tables) EXPECT_EQ(described(*server, table), described(*file, table)) << table;
}

// A dossier with an operation of each kind, a received file of bytes that are no text
// and a rate no decimal holds, copied onto a server and back: every row as it was, with
// its number, the same ledger, the books checked; the sessions of the source's
// processes stay behind; the server's copy numbers its next rows after the copied ones.
TEST_F(MirvaeRunTest, ADossierCopiedToAServerAndBackKeepsEveryRowAsStored) {
  MIRVAE_POSTGRES_OR_SKIP(url);
  other_ = testing_support::cheminTemporaire("mirvae-copie");
  ASSERT_EQ(mirvae("run " + quote(dossier_) + " " + quote(MIRVAE_SOURCE_DIR "/app/demo_script.txt")).status, 0);
  writeBehind(dossier_, "INSERT INTO RECEIVED_INVOICE (IDENT, CONTENT) VALUES (7, x'00ff5c7827e9');"
                        "INSERT INTO MONNAIE_COURS VALUES ('XTS', '1999-01-01', 0.1 + 0.2);"
                        "INSERT INTO SIGNIN (TOKEN_HASH) VALUES ('t'); INSERT INTO SCREEN_SESSION (ID) VALUES ('s');");
  Outcome there = mirvae("copier " + quote(dossier_) + " " + quote(*url));
  ASSERT_EQ(there.status, 0) << there.out;
  EXPECT_TRUE(testing_support::inOrder(there.out, {"RECEIVED_INVOICE : 1 ligne\n", "Vérifié sur la source et la copie",
                                                   "Dossier copié : " + *url}))
      << there.out;
  {  // measured as it was made: the server plans its first requests on the rows copied
    auto copy = dossier::ouvrirDossier(*url);
    host::Statement unmeasured = copy->prepare(
        "SELECT count(*) FROM pg_class WHERE relnamespace = current_schema()::regnamespace AND relkind = 'r' "
        "AND reltuples < 0");
    ASSERT_TRUE(unmeasured.step());
    EXPECT_EQ(unmeasured.integer(0), 0);
  }
  Outcome back = mirvae("copier " + quote(*url) + " " + quote(other_));
  ASSERT_EQ(back.status, 0) << back.out;
  const std::string books = "name NOT LIKE 'sqlite%' AND name NOT IN ('SIGNIN', 'SCREEN_SESSION')";
  EXPECT_EQ(storedRows(other_, books), storedRows(dossier_, books));
  EXPECT_EQ(storedRows(other_, "name IN ('SIGNIN', 'SCREEN_SESSION')"), "SCREEN_SESSIONSIGNIN");
  EXPECT_EQ(mirvae("ledger " + quote(other_)).out, mirvae("ledger " + quote(dossier_)).out);

  Outcome more = play("open MIRVAE-ACCES1\n" + creation("Brasserie Lissandre", {{"706300", "100"}}), *url);
  EXPECT_EQ(more.status, 0) << more.out;
  EXPECT_EQ(mirvae("verifier " + quote(*url)).status, 0);
}

// Each refusal says why and leaves everything as it was; a copy or an init killed half-way
// (the system kills a process that writes past its file size limit) leaves nothing at its
// destination, and a copy between two files goes through.
TEST_F(MirvaeRunTest, ACopyOrAnInitRefusedOrKilledLeavesNothingAtItsDestination) {
  other_ = testing_support::cheminTemporaire("mirvae-copie");
  const std::string notes = script_ + ".notes", d = quote(dossier_);
  std::ofstream(notes) << "mes notes\n";
  std::vector<std::pair<std::string, std::string>> cases = {
      {d + " " + d, "« " + dossier_ + " » est à la fois la source et la destination : rien n'est copié"},
      {d + " " + quote(notes), "le fichier « " + notes + " » existe déjà : rien n'est copié"},
      {d + " " + quote(dossier_ + "-wal"), "« " + dossier_ + "-wal » est le journal du dossier « " + dossier_ + " »"},
      {"/nonexistent.db " + quote(other_), "SOURCE : le fichier « /nonexistent.db » n'existe pas"},
      {quote(notes) + " " + quote(other_), "« " + notes + " » n'est pas un dossier"}};
  std::string why;
  if (auto url = testing_support::dossierPostgres(&why); url && mirvae("init --demo " + quote(*url)).status == 0)
    cases.push_back({d + " " + quote(*url), "ne peut être créé : son schéma tient déjà un dossier"});
  for (const auto& [args, said] : cases) {
    SCOPED_TRACE(args);
    Outcome refused = mirvae("copier " + args);
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find(said), std::string::npos) << refused.out;
    EXPECT_FALSE(std::filesystem::exists(other_));
  }
  EXPECT_EQ(contents(notes), "mes notes\n");

  Outcome killed = run("ulimit -f 64; '" + std::string(MIRVAE_BINARY) + "' copier " + d + " " + quote(other_));
  EXPECT_NE(killed.status, 0) << killed.out;
  EXPECT_FALSE(std::filesystem::exists(other_));
  EXPECT_EQ(mirvae("copier " + d + " " + quote(other_)).status, 0);
  std::filesystem::remove(other_);
  writeBehind(dossier_, "INSERT INTO MOUVE (UNIQ, NPIES, DTOPE, NUMCP, MTDEB) VALUES (1, '1', '2024-03-01', '411001', '9')");
  Outcome broken = mirvae("copier " + d + " " + quote(other_));
  EXPECT_NE(broken.out.find("ne passe pas la vérification, les totaux des comptes"), std::string::npos) << broken.out;
  EXPECT_FALSE(std::filesystem::exists(other_));
  // An init killed half-way leaves nothing in the way of the next.
  Outcome init = run("ulimit -f 16; '" + std::string(MIRVAE_BINARY) + "' init --demo " + quote(other_));
  EXPECT_NE(init.status, 0) << init.out;
  EXPECT_FALSE(std::filesystem::exists(other_));
  Outcome again = mirvae("init --demo " + quote(other_));
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(mirvae("ledger " + quote(other_)).out, "Grand livre vide.\n");
}

// Any schema name the URL allows names a dossier of its own, each case apart; the
// password is never said back, and a command to type quotes the address; a copy refused
// on its way leaves no schema behind.
TEST_F(MirvaeRunTest, AServerDossierTakesAnySchemaNameAndKeepsItsPasswordToItself) {
  MIRVAE_POSTGRES_OR_SKIP(url);
  const std::string& base = *url;  // each name after this test's own
  const std::string host = url->substr(url->find("host=") + 5, url->find('&') - url->find("host=") - 5);
  for (const char* name : {"Martin", "martin", "cabinet%20martin"}) {
    Outcome made = mirvae("init " + quote(base + name) + " --company " + quote(name));
    EXPECT_EQ(made.status, 0) << made.out;
  }
  for (const char* name : {"Martin", "martin", "cabinet%20martin"})
    EXPECT_TRUE(testing_support::inOrder(mirvae("show " + quote(base + name)).out, {"company_name", name})) << name;
  for (const std::string& secret : {"postgresql://postgres:Secret-123@/tests?host=" + host + "&schema=",
                                    "postgresql:///tests?user=postgres&password=Secret-123&host=" + host + "&schema="}) {
    Outcome made = mirvae("init --demo " + quote(secret + url->substr(url->find("&schema=") + 8) + "_" +
                                                  std::to_string(secret.size())));
    EXPECT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(made.out.find("Secret-123"), std::string::npos) << made.out;
  }
  Outcome typed = mirvae("export " + quote(base + "martin") + " --format cii");
  EXPECT_NE(typed.out.find("mirvae export '" + base + "martin' --format cii IDENT"), std::string::npos) << typed.out;

  writeBehind(dossier_, "INSERT INTO MOUVE (UNIQ, NPIES, DTOPE, NUMCP, MTDEB) VALUES (1, '1', '2024-03-01', '411001', '9')");
  EXPECT_NE(mirvae("copier " + quote(dossier_) + " " + quote(base + "Refus")).out.find("ne passe pas la vérification"),
            std::string::npos);
  EXPECT_TRUE(testing_support::inOrder(mirvae("show " + quote(base + "Refus")).out,
                                       {"introuvable : le serveur n'a pas de schéma", "Refus »"}));
}

// A mistyped command line, or one naming a file that is not there, is answered in
// French with what is wrong and the line to type, and ends the program with a failure
// (as a script that fails does: AStoredLabelsControlBytesReachTheTerminalEscaped);
// nothing is chosen for the user (an export names its format).
TEST_F(MirvaeRunTest, AMistypedCommandLineIsAnsweredInFrenchWithWhatToType) {
  const std::string d = quote(dossier_);
  const struct {
    std::string args, said, type;
  } cases[] = {
      {"", "mirvae : il manque la commande", "Tapez : mirvae COMMANDE, l'une de : init, modules, run,"},
      {"rnu " + d, "mirvae : commande inconnue « rnu » ; vouliez-vous dire « run » ?", "Tapez : mirvae COMMANDE"},
      {"run", "mirvae run : il manque DOSSIER (Fichier du dossier, ou postgresql://…?schema=NOM)",
       "Tapez : mirvae run DOSSIER SCRIPT"},
      {"run " + d + " /nonexistent.txt", "mirvae run : SCRIPT : le fichier « /nonexistent.txt » n'existe pas",
       "Tapez : mirvae run DOSSIER SCRIPT"},
      {"run /tmp x", "mirvae run : DOSSIER : « /tmp » est un répertoire, pas un fichier", "Tapez : mirvae run"},
      {"run /nonexistent/dossier.db " + d, "DOSSIER : le fichier « /nonexistent/dossier.db » n'existe pas", "Tapez :"},
      {"generate 'postgres://u:secret@h/b?schema=s' --operations 9", "DOSSIER : un dossier sur un serveur PostgreSQL "
       "(postgresql://…) ne se génère pas", "Tapez : mirvae generate"},
      {"ledger " + d + " encore", "mirvae ledger : argument de trop « encore »", "Tapez : mirvae ledger DOSSIER ("},
      {"export " + d, "mirvae export : il manque --format",
       "Tapez : mirvae export DOSSIER --format hledger|fec|cii|ubl [IDENT] [options]"},
      {"export " + d + " --formt fec", "option inconnue « --formt » ; vouliez-vous dire « --format » ?", "Tapez :"},
      {"export " + d + " --format csv", "--format : « csv » n'est pas permis ; valeurs permises : hledger, fec",
       "Tapez :"},
      {"export " + d + " --format fec --year deux", "--year : « deux » n'est pas un nombre entier", "Tapez :"},
      {"serve " + d + " --port 70000", "--port : « 70000 » n'est pas un nombre entier de 0 à 65535", "Tapez :"},
      {"init x.db --exercise-start 01/01/2024", "--exercise-start ne va qu'avec --company", "Tapez : mirvae init"},
      {"init x.db", "il manque --company ou --demo : « mirvae init x.db --company \"Raison sociale\" » crée",
       "Tapez : mirvae init"},
      {"import " + d + " tier x.csv", "TYPE : « tier » n'est pas permis ; valeurs permises : accounts, tiers, rates",
       "Tapez : mirvae import DOSSIER TYPE FICHIER [options]"},
      {"audit", "mirvae audit : il manque la commande, l'une de : verify, anchor, list",
       "Tapez : mirvae audit COMMANDE"},
      {"audit verfy " + d, "mirvae audit : commande inconnue « verfy » ; vouliez-vous dire « verify » ?",
       "Tapez : mirvae audit COMMANDE, l'une de : verify, anchor, list"},
      {"user ad " + d + " x", "mirvae user : commande inconnue « ad » ; vouliez-vous dire « add » ?",
       "Tapez : mirvae user COMMANDE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome typed = mirvae(c.args);
    EXPECT_NE(typed.status, 0);
    EXPECT_NE(typed.out.find(c.said), std::string::npos) << typed.out;
    EXPECT_NE(typed.out.find("\n" + c.type), std::string::npos) << typed.out;
  }
  // Every command's help is French, down to its words for values.
  for (const char* command : {"", "init", "modules", "run", "demo", "ledger", "export", "set", "show", "import",
                              "print", "serve", "audit", "audit list", "copier"}) {
    SCOPED_TRACE(command);
    Outcome help = mirvae(std::string(command) + " --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Utilisation : mirvae " + std::string(*command ? command : "COMMANDE")),
              std::string::npos) << help.out;
    for (const char* english : {"Usage", "OPTIONS", "REQUIRED", "TEXT ", "Positionals", "Subcommands", "Print this"})
      EXPECT_EQ(help.out.find(english), std::string::npos) << english << "\n" << help.out;
  }
}

// A label edited by hand to hold terminal control sequences reaches the terminal
// escaped, whether a message of the program or of a session script names it.
TEST_F(MirvaeRunTest, AStoredLabelsControlBytesReachTheTerminalEscaped) {
  writeBehind(dossier_,
              "INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE, DTCRE, LIBPI) VALUES ('00000000001', 'VT0001', 'VT', "
              "date('now'), date('now'), 'Facture');"
              "INSERT INTO MOUVE (UNIQ, NPIES, NLIGS, DTOPE, NUMCP, LIBEC, MTDEB, MTCRE) VALUES "
              "(1, '00000000001', '000000000010001', date('now'), '411001', 'Vente ' || char(27) || '[2J' || "
              "char(9) || 'x' || char(13), '120', '0'), "
              "(2, '00000000001', '000000000010002', date('now'), '706000', 'Ventes', '0', '120');");
  const std::string shown = "Vente \\x1b[2J\\x09x\\x0d";
  // The file of entries writes each control character as a space, and says so.
  other_ = testing_support::cheminTemporaire("mirvae-fec");
  Outcome exported = mirvae("export " + quote(dossier_) + " --format fec -o " + quote(other_));
  EXPECT_EQ(exported.status, 0) << exported.out;
  Outcome played = play("expect sql \"SELECT LIBEC FROM MOUVE WHERE UNIQ = 1\" = Vente\n");
  EXPECT_EQ(played.status, 1);
  for (const Outcome& outcome : {exported, played}) {
    EXPECT_NE(outcome.out.find(shown), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find_first_of("\x1b\t\r"), std::string::npos) << outcome.out;
  }
}

// A script types as the page does: a text its kind refuses is said under the field's
// caption, the action the layout chains to a field is pressed once it is typed, and a
// save its checks refuse is a refused action.
TEST_F(MirvaeRunTest, AScriptTypesIntoAFieldAsThePageDoes) {
  Outcome played = play("open MIRVAE-ACCES3\npress CREER\ntype MIRVAE.DTOPE 31/02/2026\nexpect refused\n"
                        "expect message \"Date : « 31/02/2026 » n'est pas une date\"\ntype VTIERS F\n"
                        "expect value MIRVAE.INPIE \"Facture frais fournisseur n° [PIECE]\"\n"
                        "answer dialog 1\npress B_VALID_DOC\nexpect refused\n");
  EXPECT_EQ(played.status, 0) << played.out;
}

// The program killed at any moment of a session that saves invoices one after the
// other: every invoice whose save the user saw confirmed is in the books with its
// piece, and nothing is half-written.
TEST_F(MirvaeRunTest, AKilledSessionKeepsEverySaveItConfirmedAndNothingHalfWritten) {
  std::string text = "open MIRVAE-ACCES1\n";
  for (int i = 1; i <= 4; ++i)
    text += creation("Brasserie Lissandre", {{"706300", std::to_string(100 * i)}, {"708500", "10"}}) + "say SAVED\n";
  std::ofstream(script_) << text;
  for (int killAfter : {3, 11, 16, 24, 33, 47}) {
    SCOPED_TRACE(killAfter);
    std::filesystem::remove(dossier_);
    for (const char* suffix : {"-wal", "-shm"}) std::filesystem::remove(dossier_ + suffix);
    ASSERT_EQ(mirvae("init --demo " + quote(dossier_)).status, 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::execl(MIRVAE_BINARY, MIRVAE_BINARY, "run", dossier_.c_str(), script_.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // Reads the transcript line by line and kills the program right after line
    // `killAfter` arrived.
    int lines = 0, confirmed = 0;
    std::string pending;
    char c;
    while (lines < killAfter && ::read(out[0], &c, 1) == 1) {
      if (c != '\n') {
        pending += c;
        continue;
      }
      ++lines;
      if (pending == "SAVED") ++confirmed;
      pending.clear();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(out[0]);
    auto db = host::Database::ouvrir(dossier_);
    EXPECT_TRUE(testing_support::incoherences(*db).empty());
    EXPECT_EQ(mirvae("verifier " + quote(dossier_)).out, "Totaux des comptes : conformes aux mouvements\n");
    host::Statement saved = db->prepare("SELECT count(*) FROM MIRVAE WHERE NPIES <> ''");
    ASSERT_TRUE(saved.step());
    EXPECT_GE(saved.integer(0), confirmed);
  }
}

TEST_F(MirvaeRunTest, ListingAndExportWriteTheLedgerAsStoredOrNameTheValueTheyCannotRead) {
  // One piece, its first label longer than the listing's column, with accents where
  // the column is cut.
  const std::string label = "Brasserie Lissandre : dîner d’équipe à Montréal";
  writeBehind(dossier_,
              "INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE, LIBPI) VALUES "
              "('00000000001', 'VT0001', 'VT', '2024-03-15', 'Facture client n° VT0001');"
              "INSERT INTO MOUVE (UNIQ, NPIES, NLIGS, NUMCP, LIBEC, MTDEB, MTCRE) VALUES "
              "(1, '00000000001', '000000000010001', '411001', '" + label + "', '120', '0'), "
              "(2, '00000000001', '000000000010002', '706000', 'Ventes', '0', '120');");
  Outcome listing = mirvae("ledger " + quote(dossier_));
  ASSERT_EQ(listing.status, 0) << listing.out;
  std::string lines = listing.out;
  std::erase(lines, '\n');
  EXPECT_EQ(host::text::flaw(lines), std::nullopt) << listing.out;
  EXPECT_NE(listing.out.find(host::text::substring(label, 1, 34) + "  "), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("Total des mouvements : débit 120.00 EUR, crédit 120.00 EUR"), std::string::npos);
  // Written behind the ledger's back: neither dated nor counted in the accounts' totals.
  Outcome verified = mirvae("verifier " + quote(dossier_));
  EXPECT_EQ(verified.status, 1) << verified.out;
  EXPECT_NE(verified.out.find("le mouvement 1 est rangé sous «  » au lieu de « 411001| »"), std::string::npos);

  struct Case {
    const char *sql, *why;
    bool exported;  // the value is part of the hledger journal
  } cases[] = {
      {"UPDATE MOUVE SET MTDEB = 'abc' WHERE UNIQ = 1",
       "table MOUVE, ligne UNIQ = 1, colonne MTDEB : « abc » n'est pas un montant", true},
      {"UPDATE MOUVE SET LIBEC = 'Ventes' || char(13) || 'X' WHERE UNIQ = 2",
       "table MOUVE, ligne UNIQ = 2, colonne LIBEC : caractère de contrôle U+000D en position 7", false},
      {"UPDATE PIECE SET DTOPE = '15/03/2024'",
       "table PIECE, ligne NPIES = 00000000001, colonne DTOPE : « 15/03/2024 » n'est pas une date AAAA-MM-JJ", true},
  };
  other_ = testing_support::cheminTemporaire("mirvae-malformed");
  const std::string journal = other_ + ".journal";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::filesystem::copy_file(dossier_, other_, std::filesystem::copy_options::overwrite_existing);
    writeBehind(other_, c.sql);
    Outcome listed = mirvae("ledger " + quote(other_));
    EXPECT_EQ(listed.status, 1) << listed.out;
    EXPECT_EQ(listed.out, std::string("mirvae : valeur illisible dans le grand livre : ") + c.why + "\n");
    std::ofstream(journal) << "journal précédent\n";
    Outcome exported = mirvae("export " + quote(other_) + " --format hledger -o " + quote(journal));
    EXPECT_EQ(exported.status, c.exported ? 1 : 0) << exported.out;
    EXPECT_EQ(exported.out.find(c.why) != std::string::npos, c.exported) << exported.out;
  }
  // A fault in a later piece: the listing has the pieces before it, whole, and not
  // its own; the journal is left as it was, with nothing beside it.
  std::filesystem::copy_file(dossier_, other_, std::filesystem::copy_options::overwrite_existing);
  writeBehind(other_,
              "INSERT INTO PIECE (NPIES, NPIEC, NUMJL, DTOPE) VALUES ('00000000002', 'VT0002', 'VT', '2024-03-16');"
              "INSERT INTO MOUVE (UNIQ, NPIES, NLIGS, NUMCP, MTDEB) VALUES (3, '00000000002', '000000000020001', "
              "'411001', 'abc');");
  Outcome cut = mirvae("ledger " + quote(other_));
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find(listing.out.substr(0, listing.out.find("Total"))), std::string::npos) << cut.out;
  EXPECT_EQ(cut.out.find("VT0002"), std::string::npos) << cut.out;
  EXPECT_EQ(mirvae("export " + quote(other_) + " --format hledger -o " + quote(journal)).status, 1);
  EXPECT_EQ(contents(journal), "journal précédent\n");
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(journal).parent_path()))
    EXPECT_NE(entry.path().string().rfind(journal + ".", 0), 0u) << entry.path();
}

// A client invoice, a supplier invoice and a bank receipt, on the generic tiers a new
// company's chart holds before its own are imported.
const std::string kFirstOperations =
    "today 15/03/2024 10:30\nopen MIRVAE-ACCES1\n" + creation("Clients", {{"707000", "1000"}, {"706000", "500"}}) +
    "close\nopen MIRVAE-ACCES2\n" + creation("Fournisseurs", {{"601000", "400"}, {"625100", "100"}}) +
    "close\nopen MIRVAE-ACCES4\nexpect value VNUMCP1 512000\npress CREER\nline new\ntype LST_MIRVAL.NUMCP 411000\n"
    "type LST_V_HT 1800\nline validate\nexpect screen MIRVAE-GEST_JUS\nexpect rows 1\npress VALID\npress VALID\n"
    "expect screen MIRVAE-GESTION4\nanswer dialog 1\npress B_VALID_DOC\nexpect no error\n"
    "expect sql \"SELECT count(*) FROM PIECE\" = 3\n";

TEST_F(MirvaeRunTest, ACompanyDossierTakesItsFirstOperationsAndHandsThemOverAsAFec) {
  other_ = testing_support::cheminTemporaire("mirvae-company");
  Outcome init = mirvae("init " + quote(other_) + " --company \"Menuiserie Dupré SAS\" --exercise-start 01/01/2024");
  ASSERT_EQ(init.status, 0) << init.out;
  Outcome entered = play(kFirstOperations, other_);
  ASSERT_EQ(entered.status, 0) << entered.out;
  ASSERT_EQ(mirvae("set " + quote(other_) + " company_siren \"732 829 320\"").status, 0);
  // A client's name the encoding cannot carry, as an older import could leave it, and
  // a label holding either separator.
  writeBehind(other_, "UPDATE COMPT SET LIBCP = 'Přístav Société' WHERE NUMCP = '411000'; UPDATE MOUVE SET LIBEC = "
                      "'Remise | chèques' || char(9) || 'n° 2' WHERE NUMCP = '512000'");

  auto folder = std::filesystem::path(other_).parent_path() / ("fec-" + std::filesystem::path(other_).stem().string());
  std::filesystem::create_directory(folder);
  for (char separator : {'\t', '|'}) {
    SCOPED_TRACE(separator);
    Outcome exported = mirvae("export " + quote(other_) + " --format fec -o " + quote(folder.string()) +
                              (separator == '|' ? " --separator '|'" : ""));
    ASSERT_EQ(exported.status, 0) << exported.out;
    // Written with the closest letters, told once though two pieces name it.
    const std::string told = "CompteLib « Přístav Société » écrit « Prístav Société » (compte 411000)";
    EXPECT_NE(exported.out.find(told), std::string::npos) << exported.out;
    EXPECT_EQ(exported.out.find(told), exported.out.rfind(told)) << exported.out;
    const std::string label = separator == '|' ? "Remise / chèques n° 2" : "Remise | chèques n° 2";
    EXPECT_NE(exported.out.find("EcritureLib « Remise | chèques\\x09n° 2 » écrit « " + label + " »"), std::string::npos)
        << exported.out;
    std::string written = contents((folder / "732829320FEC20241231_provisoire.txt").string());
    EXPECT_NE(written.find("Pr\xEDstav Soci\xE9t\xE9"), std::string::npos);
    // One line a movement under the heading, its 18 fields parted by the separator
    // asked for; what the fields hold, the demo's reviewed sample proves.
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 13);
    EXPECT_EQ(std::count(written.begin(), written.end(), separator), 13 * 17);
  }

  // A file that would not pass is not written: a piece out of balance, a piece
  // number holding the separator.
  struct Case {
    const char *sql, *separator, *why;
  } cases[] = {
      {"UPDATE MOUVE SET MTDEB = '1800.01' WHERE NUMCP = '512000'", "tab", "l'écriture 3 n'est pas équilibrée"},
      {"UPDATE PIECE SET NPIEC = 'BQ|1' WHERE NPIES = (SELECT NPIES FROM MOUVE WHERE NUMCP = '512000')", "'|'",
       "le champ PieceRef « BQ|1 » contient le séparateur"},
      {"UPDATE COMPT SET LIBCP = '' WHERE NUMCP = '512000'", "tab", "le champ CompteLib est vide ou illisible"},
      {"UPDATE COMPT SET NUMCP = '41A' WHERE NUMCP = '411000'; UPDATE MOUVE SET NUMCP = '41A' WHERE NUMCP = '411000'",
       "tab", "le compte « 41A » ne commence pas par trois chiffres"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    std::string copy = other_ + ".copy";
    std::filesystem::copy_file(other_, copy, std::filesystem::copy_options::overwrite_existing);
    writeBehind(copy, c.sql);
    Outcome refused = mirvae("export " + quote(copy) + " --format fec --separator " + c.separator + " -o " +
                             quote(folder.string()));
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.out.find(c.why), std::string::npos) << refused.out;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
  }
  std::filesystem::remove_all(folder);
}

TEST_F(MirvaeRunTest, AnOptionOutOfRangeIsRefusedAndLeavesTheDossierAsItWas) {
  other_ = testing_support::cheminTemporaire("mirvae-options");
  // An exercise that would end past the last date a dossier writes makes no dossier.
  Outcome late = mirvae("init " + quote(other_) + " --company Essai --exercise-start 31/12/9999");
  EXPECT_NE(late.out.find("l'exercice commençant le 31/12/9999 finirait après le 31/12/9999"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(other_));
  ASSERT_EQ(mirvae("init " + quote(other_) + " --company Essai --exercise-start 01/07/2024").status, 0);
  struct Case {
    const char *option, *value;
    const char* why;  // "" when accepted
  } cases[] = {
      {"company_siren", "732829321", "sa clé de contrôle est fausse"},
      {"company_siren", "732829320", ""},
      {"company_postcode", "2400", "5 chiffres"},
      {"company_siret", "73282932000075", "sa clé de contrôle est fausse"},
      {"company_siret", "55210055400013", "il ne commence pas par le SIREN"},
      {"company_siret", "73282932000074", ""},
      {"company_vat_number", "fr44 732829320", ""},
      {"company_vat_number", "FR83404833048", "il ne porte pas le SIREN"},
      {"company_siren", "552100554", "le SIRET « 73282932000074 » du dossier n'en part pas"},
      {"company_siret", "", ""},
      {"company_siren", "552100554", "le numéro de TVA « FR44732829320 » du dossier ne le porte pas"},
      {"company_capital", "-5", "n'est pas un montant de capital"},
      {"company_capital", "12,345", "2 décimales au plus"},
      {"company_late_rate", "101", "n'est pas un taux annuel"},
      {"company_country", "XX", "ISO 3166"},
      {"PDDEX", "01/07/2025", "avant son début"},
      {"PDFEX", "31/12/2026", "au plus 24 mois"},
      {"PDFEX", "31/02/2025", "n'est pas une date"},
      {"PDTCL", "30/06/2024", "la date de clôture doit tomber"},
      {"PMTVA", "X", "valeurs permises : D, E, vide"},
      {"PMTVA", "E", ""},
      {"PDTCL", "30/06/2026", ""},  // the last day of the next exercise
      {"PDTCL", "01/07/2026", "la date de clôture doit tomber"},
      {"PCECC", "999999", "compte inconnu"},
      {"PCECC", "411000", "n'est pas un compte de charges (classe 6)"},
      {"PCECC", "671200", ""},
      {"PCEEP", "658000", "n'est pas un compte de produits (classe 7)"},
      {"PJOCHAN", "VT", "n'est pas un journal d'opérations diverses"},
      {"PJOEURO", "OD", ""},
      {"OPT_ANA", "2", "valeurs permises : 1 (oui), 0 (non)"},
      {"CAPITAL", "1000", "option inconnue « CAPITAL »"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    std::string before = mirvae("show " + quote(other_)).out;
    Outcome set = mirvae("set " + quote(other_) + " " + c.option + " " + quote(c.value));
    EXPECT_EQ(set.status, *c.why ? 1 : 0) << set.out;
    EXPECT_NE(set.out.find(c.why), std::string::npos) << set.out;
    EXPECT_EQ(*c.why ? mirvae("show " + quote(other_)).out : before, before);
  }
  // What was accepted is kept.
  const std::string shown = mirvae("show " + quote(other_)).out;
  for (const char* held : {"company_siren +732829320", "company_vat_number +FR44732829320", "PDDEX +2024-07-01",
                           "PDFEX +2025-06-30", "PMTVA +E"})
    EXPECT_TRUE(std::regex_search(shown, std::regex(std::string("(^|\n)") + held + "( |\n|$)")))
        << held << "\n" << shown;
}

TEST_F(MirvaeRunTest, AnImportWritesItsWholeFileOrNothingAndKeepsAccentsOfEitherEncoding) {
  other_ = testing_support::cheminTemporaire("mirvae-import");
  ASSERT_EQ(mirvae("init " + quote(other_) + " --company Essai").status, 0);
  std::string file = other_ + ".csv";
  // UTF-16 with its byte order mark, as a spreadsheet's "Unicode text", of Latin-1 text.
  auto utf16 = [](std::string_view latin1) {
    std::string out = "\xFF\xFE";
    for (char c : latin1) out += {c, '\0'};
    return out;
  };
  struct Case {
    const char* kind;
    std::string bytes;
    const char* flags;
    int status;
    const char* reported;  // on the output, "" for nothing
    const char* check;     // a query whose answer must be 0 afterwards
  } cases[] = {
      // One bad row in three: nothing written, the row named.
      {"accounts", "compte;libelle;nature;tva\n606110;Gaz;HU;A20\n606120;Fioul;HU;A99\n606130;Bois de chauffage;HU;A20\n",
       "", 1, "ligne 3 : colonne « tva » : code de TVA inconnu « A99 »", "SELECT count(*) FROM COMPT WHERE NUMCP IN ('606110', '606120', '606130')"},
      // The same with --skip-bad: the sound rows are written.
      {"accounts", "compte;libelle;nature;tva\n606110;Gaz;HU;A20\n606120;Fioul;HU;A99\n606130;Bois de chauffage;HU;A20\n",
       "--skip-bad", 0, "ligne 3", "SELECT count(*) - 2 FROM COMPT WHERE NUMCP IN ('606110', '606120', '606130')"},
      // Windows-1252 and commas, as a French spreadsheet saves them; a quoted field.
      {"tiers", "compte,nom,ville\n411100,Caf\xE9 des Ar\xE8nes,P\xC9RIGUEUX\n401100,\"\x8Cuvres, b\xE2timent\",BERGERAC\n",
       "", 0, "", "SELECT count(*) - 2 FROM COMPT WHERE LIBCP IN ('Café des Arènes', 'Œuvres, bâtiment') AND "
                  "VILCP IN ('PÉRIGUEUX', 'BERGERAC') AND NATUC IN ('C', 'F')"},
      // UTF-8 stays as it is.
      {"tiers", "compte;nom;nature\n421100;Émilie Roques;A\n", "", 0, "",
       "SELECT count(*) - 1 FROM COMPT WHERE LIBCP = 'Émilie Roques'"},
      // A supplier's identification and default charge account, kept as checked.
      {"tiers", "compte;nom;siren;tva_intracommunautaire;compte_charge\n401300;Bois du Lot;732 829 320;fr44732829320;606100\n",
       "", 0, "", "SELECT count(*) - 1 FROM COMPT WHERE SIREN || VAT_NUMBER || CHARGE_ACCOUNT = '732829320FR44732829320606100'"},
      {"tiers", "compte;nom;pays\n411600;Hartwell Inc.;us\n411700;Alpha;USA\n", "", 1, "ligne 3 : colonne « pays » : pays « USA » : le code du pays",
       "SELECT count(*) FROM COMPT WHERE NUMCP IN ('411600', '411700')"},
      // A value at fault is named by the file's heading, with the values allowed.
      {"accounts", "compte;libelle;exigibilite\n606180;Gaz naturel;Z\n", "", 1,
       "ligne 2 : colonne « exigibilite » : exigibilité de la TVA « Z » : D (sur les débits), E (sur les encaissements)",
       "SELECT count(*) FROM COMPT WHERE NUMCP = '606180'"},
      {"tiers", "compte;nom\n411600;Hartwell\tInc.\n", "", 1, "ligne 2 : colonne « nom » : caractère de contrôle U+0009",
       "SELECT count(*) FROM COMPT WHERE NUMCP = '411600'"},
      // A line break in a quoted field is refused once, the next line being no row of its own.
      {"tiers", "compte;nom\n411600;\"Hartwell\nInc.\"\n", "", 1,
       "ligne 2 : un champ entre guillemets va à la ligne (jusqu'à la ligne 3) : un passage à la ligne n'est pas permis",
       "SELECT count(*) FROM COMPT WHERE NUMCP = '411600'"},
      // A quote inside a field is one of its characters; one that opens a field and is
      // never closed refuses its own line, and the lines after it are rows of their own.
      {"tiers", "compte;nom;adresse\n411610;Écran 24\";Rue 4\" bis\n411620;Garage \"Le Relais\";\n411630;\"Sans fin;\n"
       "411640;Client sain;\n", "--skip-bad", 0, "ligne 4 : guillemet ouvert et jamais fermé",
       "SELECT count(*) - 3 FROM COMPT WHERE replace(LIBCP || '/' || ADRE1, char(34), '*') IN ('Écran 24*/Rue 4* bis', "
       "'Garage *Le Relais*/', 'Client sain/')"},
      // A DOS end-of-file byte ends the file; UTF-16 is read.
      {"tiers", "compte;nom\r\n411650;Fin DOS\r\n\x1a", "", 0, "", "SELECT count(*) - 1 FROM COMPT WHERE NUMCP = '411650'"},
      {"tiers", utf16("compte;nom\r\n411660;Unicode \xE9t\xE9\r\n"), "", 0, "",
       "SELECT count(*) - 1 FROM COMPT WHERE LIBCP = 'Unicode été'"},
      // A name saved as letters and combining accents, as a Mac writes it, is kept composed: its twin is refused.
      {"tiers", "compte;nom\n411800;Cre\u0300me Bru\u0302le\u0301e\n411810;Crème Brûlée\n", "--skip-bad", 0,
       "ligne 3 : colonne « nom » : le libellé « Crème Brûlée » est déjà celui du compte 411800",
       "SELECT count(*) - 1 FROM COMPT WHERE LIBCP = 'Crème Brûlée'"},
      // An empty nature is one not given: a new tiers takes it from its number, or is asked for it.
      {"tiers", "compte;nom;nature\n411670;Nature vide;\n416100;Client douteux;\n", "--skip-bad", 0,
       "ligne 3 : colonne « nature » : le compte 416100 n'est ni client (C), ni fournisseur (F), ni salarié (A) par son "
       "numéro : donnez C, F ou A", "SELECT count(*) - 1 FROM COMPT WHERE NUMCP = '411670' AND NATUC = 'C'"},
      // A tiers without a country is in France, which another country's VAT number is not.
      {"tiers", "compte;nom;tva_intracommunautaire\n411680;Brasserie de Namur;BE0403170701\n", "", 1,
       "ligne 2 : le numéro de TVA intracommunautaire « BE0403170701 » est d'un autre pays, or un tiers sans pays est "
       "en France : donnez son pays (BE ?)", "SELECT count(*) FROM COMPT WHERE NUMCP = '411680'"},
      {"accounts", "compte;libelle;nature;tva\n707950;Ventes export essai;P;A20\n", "", 1,
       "ligne 2 : colonne « tva » : le compte 707950 est un compte de produit : son code de TVA doit être un code de "
       "vente, non A20", "SELECT count(*) FROM COMPT WHERE NUMCP = '707950'"},
      // Each account created, changed or closed is in the audit trail as its card puts
      // it, before and after; a row left as it was is not.
      {"tiers", "compte;nom;iban\n411690;Client IBAN;FR7630004000031234567890143\n", "", 0, "",
       "SELECT count(*) - 1 FROM AUDIT WHERE ACTION = 'compte.enregistre' AND KIND = 'client' AND IDENT = '411690' AND "
       "BEFORE = ''"},
      {"tiers", "compte;nom;iban\n411690;Client IBAN;FR7630006000011234567890189\n", "", 0, "",
       "SELECT count(*) - 1 FROM AUDIT WHERE IDENT = '411690' AND instr(BEFORE, 'FR7630004000031234567890143') > 0 AND "
       "instr(AFTER, 'FR7630006000011234567890189') > 0"},
      {"accounts", "compte;libelle;masque\n411690;Client IBAN;O\n", "", 0, "",
       "SELECT group_concat(ACTION, ' ') <> 'compte.enregistre compte.enregistre compte.clos' FROM (SELECT ACTION FROM "
       "AUDIT WHERE IDENT = '411690' ORDER BY SEQ)"},
      {"tiers", "compte;nom;iban\n411600;Hartwell Inc.;fr68 1234 5678 9000 0123 4567 x89\n", "", 0, "",
       "SELECT count(*) - 1 FROM COMPT WHERE IBAN = 'FR6812345678900001234567X89'"},
      {"rates", "devise;date;cours\nUSD;01/01/2024;1,1050\nUSD;31/02/2024;1,2\n", "", 1,
       "ligne 3 : colonne « date » : « 31/02/2024 » n'est pas une date", "SELECT count(*) FROM MONNAIE_COURS"},
      {"rates", "devise;date;cours\nUSD;01/01/2024;" + std::string(40, '9') + "\n", "", 1,
       "ligne 2 : colonne « cours » : « 9999", "SELECT count(*) FROM MONNAIE_COURS"},
      {"rates", "devise;date;cours\nUSD;01/01/2024;1,1234567\n", "", 1,
       "ligne 2 : colonne « cours » : « 1,1234567 » n'est pas un cours : un nombre positif de moins de 10 000 000, six décimales",
       "SELECT count(*) FROM MONNAIE_COURS"},
      // A currency comes before its rates; one the dossier keeps amounts in keeps its decimals.
      {"rates", "devise;date;cours\nCAD;01/01/2024;1,47\n", "", 1,
       "devise inconnue « CAD » (le dossier connaît CHF, EUR, GBP, JPY, USD, XPF) : ajoutez-la d'abord", "SELECT count(*) FROM MONNAIE_COURS"},
      {"currencies", "devise;libelle;decimales\nCAD;Dollar canadien;2\nSEK;Couronne suédoise;2\nUSD;Dollar des États-Unis;2\n",
       "", 0, "", "SELECT count(*) - 3 FROM MONNAIE WHERE DECIMALES = 2 AND LIBELLE IN ('Dollar canadien', "
                  "'Couronne suédoise', 'Dollar des États-Unis')"},
      {"currencies", "devise;libelle;decimales\nJPY;Yen;2\nnok;Couronne;2\nISK;Couronne islandaise;4\n", "--skip-bad", 0,
       "ligne 2 : colonne « decimales » : la devise JPY est déjà au dossier avec 0 décimales",
       "SELECT count(*) FROM MONNAIE WHERE LIBELLE = 'Yen' OR IDENT IN ('NOK', 'nok', 'ISK')"},
      // UTF-8 with one Windows-1252 byte: read either way, a name would be spoilt.
      {"tiers", "compte;nom\n411400;Société Dupré\n411500;Caf\xE9 du port\n", "", 1,
       "encodage mêlé : la ligne 2 est en UTF-8, la ligne 3 a l'octet 0xE9 (octet 11 de la ligne)",
       "SELECT count(*) FROM COMPT WHERE NUMCP IN ('411400', '411500')"},
      // An account twice: neither row is taken, even with --skip-bad.
      {"accounts", "compte;libelle\n606150;Propane\n606160;Butane\n606150;Propane vrac\n", "--skip-bad", 0,
       "ligne 4 : compte 606150 donné plusieurs fois, lignes 2 et 4",
       "SELECT count(*) FROM COMPT WHERE NUMCP = '606150'"},
      // A NUL byte in a header: the message says it and goes on to its end.
      {"accounts", std::string("compte;lib\0elle\n606170;Coke\n", 28), "", 1,
       "colonne inconnue « lib\\x00elle » ; en-têtes permis : compte, libelle, nature,",
       "SELECT count(*) FROM COMPT WHERE NUMCP = '606170'"},
      // Headings as an accountant writes them; a spreadsheet's empty rows and empty last
      // column are no rows and no column, but values under an empty heading are refused.
      {"accounts", "Compte;Libellé;Nature;TVA;Exigibilité\n606190;Gaz de ville;;A20;E\n", "", 0, "",
       "SELECT count(*) - 1 FROM COMPT WHERE NUMCP = '606190' AND COTVA = 'A20' AND TPTVA = 'E'"},
      {"tiers", "Compte;Nom;Complément;Code postal;TVA intracommunautaire;\n411720;Martin;Bât. B;64000;FR44732829320;\n"
       ";;;;;\n\n;;\n", "", 0, "", "SELECT count(*) - 1 FROM COMPT WHERE ADRE2 || CPOCP || VAT_NUMBER = 'Bât. B64000FR44732829320'"},
      {"tiers", "compte;nom;\n411730;Martin;Pau\n", "", 1, "la colonne 3 n'a pas d'en-tête et tient « Pau » ligne 2",
       "SELECT count(*) FROM COMPT WHERE NUMCP = '411730'"},
      // A name the file of accounting entries respells is kept as it is, and told.
      {"tiers", "compte;nom\n411300;Přístav s.r.o.\n", "", 0,
       "« Přístav s.r.o. » s'écrira « Prístav s.r.o. »",
       "SELECT count(*) - 1 FROM COMPT WHERE LIBCP = 'Přístav s.r.o.'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::ofstream(file, std::ios::binary) << c.bytes;
    Outcome imported = mirvae("import " + quote(other_) + " " + c.kind + " " + quote(file) + " " + c.flags);
    EXPECT_EQ(imported.status, c.status) << imported.out;
    EXPECT_NE(imported.out.find(c.reported), std::string::npos) << imported.out;
    Outcome checked = play(std::string("expect sql \"") + c.check + "\" = 0\n", other_);
    EXPECT_EQ(checked.status, 0) << checked.out;
  }
}

// What the file of accounting entries writes for a name: letters ISO 8859-15 has as
// they are, the others as their base letter, and only the latter are worth telling.
TEST(FecSpelling, LettersTheEncodingLacksLoseTheirAccentAndAreTold) {
  const struct {
    const char *stored, *written;
    bool told;
  } cases[] = {
      {"Dvořák Łódź", "Dvorák Lódz", true},
      {"Ștefan Ţepeş", "Stefan Tepes", true},
      {"Nguyễn Văn Ỷ", "Nguyen Van Y", true},
      {"Cre\u0300me Bru\u0302le\u0301e", "Crème Brûlée", false},
      {"\uFB01n \uFF21", "fin A", true},
      {"北京", "??", true},
      {"Œuvre Škoda 5 €", "Œuvre Škoda 5 €", false},
      {"L’été – «\u202Fà\u202F»", "L'été - « à »", false},
  };
  for (const auto& c : cases) {
    bool told = !c.told;
    EXPECT_EQ(app::fecSpelling(c.stored, &told), c.written);
    EXPECT_EQ(told, c.told) << c.stored;
  }
}

// The demo's entries as the tax office would receive them, kept beside this file and
// read by a person: a change in the export shows here first. Today is fixed, so the
// exercise and the validation dates are those of the sample, and of the audit trail.
TEST(DemoFec, TheDemoExportsTheReviewedSample) {
  host::clock::setToday(testing_support::jourDeTest());
  host::clock::setTimeOfDay("10:30:00");
  std::string path = testing_support::cheminTemporaire("mirvae-demo-fec");
  std::ostringstream transcript;
  ASSERT_EQ(app::demo(path, transcript), 0) << transcript.str();
  auto db = dossier::ouvrirDossier(path);
  std::ostringstream file;
  app::exporterFec(*db, {}, file);
  EXPECT_EQ(app::fecFileName(*db, {}), "");
  // Each piece's ValidDate is the day its posting record in the audit trail carries.
  EXPECT_FALSE(db->prepare("SELECT 1 FROM PIECE p WHERE NOT EXISTS (SELECT 1 FROM AUDIT WHERE ACTION = 'piece."
                           "comptabilisee' AND json_extract(AFTER, '$.NPIES') = p.NPIES AND substr(AT, 1, 10) = p.DTCRE)")
                   .step());
  db.reset();
  host::clock::setToday(std::nullopt);
  host::clock::setTimeOfDay(std::nullopt);
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
  auto sample = std::filesystem::path(MIRVAE_SOURCE_DIR) / "tests/e2e/demo_fec.txt";
  if (std::getenv("MIRVAE_WRITE_SAMPLES")) std::ofstream(sample, std::ios::binary) << file.str();
  EXPECT_EQ(file.str(), contents(sample.string()));
}

TEST_F(MirvaeRunTest, PrintWritesTheFormOrTheListAsAPdfFileAndNamesIt) {
  writeBehind(dossier_,
              "INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMCP, NPIEC, INPIE, MONNAIE_IDENT, HT, TVA, TTC) VALUES "
              "('00000901', 'FC', date('now'), '411001', 'VT901', 'Facture client n° VT901', 'EUR', '1234.56', "
              "'246.91', '1481.47');"
              "INSERT INTO MIRVAL (IDENT, NUMERO, NUMCP, TXTVA, HT, TVA, TTC) VALUES "
              "('00000902', '00000901|000001', '706300', 20, '1234.56', '246.91', '1481.47');"
              "INSERT INTO MIRVAE (IDENT, TYPE, DTOPE, NUMCP, NPIEC, INPIE, MONNAIE_IDENT, HT, TVA, TTC, TYPE_DR) "
              "VALUES ('00000903', 'BQ', '2024-03-05', '512100', 'BQ903', 'Frais de tenue', 'EUR', '12.5', '0', "
              "'12.5', 'D');");
  other_ = testing_support::cheminTemporaire("mirvae-print") + ".pdf";
  const std::string folder = std::filesystem::path(dossier_).replace_extension("").string() + "-impressions";
  const struct {
    std::string args;
    int status;
    std::string said;                // in what the program printed
    std::vector<std::string> text;   // in the PDF file, in order
  } cases[] = {
      {"fiche1 901 -o " + quote(other_), 0, "Impression : " + other_,
       {"Facture client", "VT901", "Brasserie Lissandre", "706300", "1 234,56", "20 %", "Total TTC", "1 481,47"}},
      {"liste1 --to 31/12/2099 -o " + quote(other_), 0, "Impression : " + other_,
       {"Factures clients", "Du", "...", "Au", "31/12/2099", "VT901", "1 481,47"}},
      {"liste4 --from 2024-03-01 --account 512100 --direction D -o " + quote(other_), 0, "Impression : ",
       {"Du", "01/03/2024", "31/12/9999", "512100", "Banque compte courant", "Sens", "D", "Dépense", "-12,50"}},
      {"fiche1 00000901", 0, "Impression : " + folder + "/fiche1-001.pdf", {}},
      {"fiche2 00000901", 1, "aucune opération « 00000901 » de ce type (FF)", {}},
      {"fiche1", 1, "donner son IDENT", {}},
      {"liste7", 1, "impression « liste7 » inconnue", {}},
      {"liste1 00000901 -o " + quote(other_), 1, "une liste n'imprime pas une opération (IDENT « 00000901 »)", {}},
      {"liste1 --account 999 -o " + quote(other_), 1, "compte « 999 » inconnu du dossier (--account)", {}},
      {"liste2 --account 411001 -o " + quote(other_), 1,
       "le compte « 411001 » (Brasserie Lissandre) n'est pas un compte fournisseur", {}},
      {"liste1 --from 01/01/2090 -o " + quote(other_), 0, "Impression : ", {"Factures clients", "Aucune opération"}},
      {"fiche1 00000901 --from 01/01/2024 -o " + quote(other_), 1, "--from ne va qu'avec une liste", {}},
      {"liste1 --direction D", 1, "seules les listes de banque et de caisse ont un sens", {}},
      {"liste1 --from 31/02/2024", 1, "--from", {}},
      {"liste1 --from 31/12/2024 --to 01/01/2024", 1, "la période du 31/12/2024 au 01/01/2024 finit avant de commencer", {}},
      {"facture 00000901 --facturx -o " + quote(other_), 1, "mirvae set " + dossier_ + " company_siret ...", {}},
      {"facture 903 -o " + quote(other_), 1, "« 00000903 » n'est pas une facture client (BQ)", {}},
      {"fiche1 00000901 --facturx -o " + quote(other_), 1, "--facturx ne vaut que pour l'impression « facture »", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    std::filesystem::remove(other_);
    Outcome printed = mirvae("print " + quote(dossier_) + " " + c.args);
    EXPECT_EQ(printed.status, c.status) << printed.out;
    EXPECT_NE(printed.out.find(c.said), std::string::npos) << printed.out;
    if (c.status != 0) {
      EXPECT_EQ(printed.out.find("Impression"), std::string::npos) << printed.out;
      EXPECT_FALSE(std::filesystem::exists(other_));
    }
    if (c.text.empty()) continue;
    EXPECT_TRUE(testing_support::inOrder(run("pdftotext -layout " + quote(other_) + " -").out, c.text));
  }
  EXPECT_TRUE(std::filesystem::exists(folder + "/fiche1-001.pdf"));
  // With the seller's mentions, the client invoice prints as an invoice, and its
  // Factur-X carries the XML of the same invoice.
  for (std::string option : {"company_address '4 rue des Forges'", "company_postcode 24000", "company_town Périgueux",
                             "company_siren 732829320", "company_siret 73282932000074", "company_legal_form SARL",
                             "company_capital 10000", "company_rcs Périgueux", "company_vat_number FR44732829320",
                             "company_late_rate 12.5"})
    ASSERT_EQ(mirvae("set " + quote(dossier_) + " " + option).status, 0) << option;
  ASSERT_EQ(mirvae("print " + quote(dossier_) + " facture 00000901 --facturx -o " + quote(other_)).status, 0);
  EXPECT_TRUE(testing_support::inOrder(run("pdftotext " + quote(other_) + " -").out,
                                       {"SARL au capital de 10 000,00 €", "Facture n° VT901", "1 481,47 €", "12,5 %"}));
  EXPECT_EQ(run("qpdf --show-attachment=factur-x.xml " + quote(other_)).out,
            einvoice::ciiXml(einvoice::clientInvoice(*dossier::ouvrirDossier(dossier_), "00000901")));

  // From the screens, the print goes to the dossier's print folder and the transcript names it.
  Outcome session = play("open MIRVAE-ACCES1\nselect 1\npress IMPR_FICHE\nexpect no error\npress IMPR_LISTE\n"
                         "expect no error\n");
  EXPECT_EQ(session.status, 0) << session.out;
  EXPECT_NE(session.out.find("[impression] fiche1 : " + folder + "/fiche1-002.pdf"), std::string::npos) << session.out;
  EXPECT_NE(session.out.find("[impression] liste1 : " + folder + "/liste1-001.pdf"), std::string::npos) << session.out;
  EXPECT_TRUE(std::filesystem::exists(folder + "/liste1-001.pdf"));
  std::filesystem::remove_all(folder);
}

// A file written where a person says (-o, an anchor) never takes a dossier's place:
// neither the dossier read, however named, nor another. The command fails saying so,
// and neither changes.
TEST_F(MirvaeRunTest, AnOutputNeverTakesADossiersPlace) {
  other_ = testing_support::cheminTemporaire("mirvae-other");
  ASSERT_EQ(mirvae("init --demo " + quote(other_)).status, 0);
  const std::string d = quote(dossier_), link = other_ + ".lien", before = contents(other_);
  std::filesystem::create_symlink(dossier_, link);
  const std::string self = "désigne le dossier lui-même : rien n'est écrit",
                    another = "« " + other_ + " » est un dossier : il ne sera pas remplacé";
  const std::pair<std::string, std::string> cases[] = {
      {"print " + d + " liste1 -o " + d, self},
      {"export " + d + " --format hledger -o " + quote(link), self},
      {"export " + d + " --format fec -o " + quote(dossier_ + "-wal"), "désigne le journal du dossier lui-même"},
      {"audit anchor " + d + " " + quote(std::filesystem::path(dossier_).parent_path().string() + "/./" +
                                        std::filesystem::path(dossier_).filename().string()), self},
      {"etat " + d + " balance --csv -o " + quote(other_), another},
      {"annulations " + d + " -o " + quote(other_), another},
  };
  for (const auto& [args, said] : cases) {
    SCOPED_TRACE(args);
    Outcome refused = mirvae(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.out.find(said), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("Impression :"), std::string::npos) << refused.out;
  }
  EXPECT_EQ(contents(other_), before);
  EXPECT_EQ(mirvae("verifier " + d).status, 0);
}

// The register of cancelled numbers, listed for a person or printed, whole or for one
// journal and period.
TEST_F(MirvaeRunTest, TheRegisterOfCancelledNumbersIsListedOrPrinted) {
  writeBehind(dossier_,
              "INSERT INTO NUMPI_CANCELLED (NUMJL, CLE, NUMERO, NPIEC, DTOPE, CANCELLED_ON, CANCELLED_AT, USERNAME, "
              "REASON) VALUES ('VT', '202403', 1, 'VT1', '2024-03-15', '2024-03-16', '09:05:00', 'alice', "
              "'opération abandonnée'), ('AC', 'N', 4, 'AC4', '2024-02-01', '2024-02-01', '17:00:00', 'bob', "
              "'programme interrompu')");
  other_ = testing_support::cheminTemporaire("mirvae-annulations") + ".pdf";
  const struct {
    std::string args;
    int status;
    std::string said;
  } cases[] = {
      {"", 0,
       "AC4 (journal AC, opération du 01/02/2024) annulé le 01/02/2024 à 17:00:00 par bob : programme interrompu\n"
       "VT1 (journal VT, opération du 15/03/2024) annulé le 16/03/2024 à 09:05:00 par alice : opération abandonnée\n"
       "2 numéro(s) de pièce annulé(s).\n"},
      {"--journal VT --from 01/03/2024", 0, "VT1 (journal VT"},
      {"--journal VT --to 29/02/2024", 0, "Aucun numéro de pièce annulé dans le journal VT.\n"},
      {"--from 31/02/2024", 1, "--from"},
      {"--journal XX", 1, "le journal « XX » n'est pas dans le dossier"},
      {"-o " + quote(other_), 0, "Impression : " + other_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome listed = mirvae("annulations " + quote(dossier_) + " " + c.args);
    EXPECT_EQ(listed.status, c.status) << listed.out;
    EXPECT_NE(listed.out.find(c.said), std::string::npos) << listed.out;
  }
  EXPECT_TRUE(testing_support::inOrder(run("pdftotext -layout " + quote(other_) + " -").out,
                                       {"Numéros annulés", "AC4", "bob", "VT1", "16/03/2024", "alice",
                                        "opération abandonnée", "09:05:00"}));
}

}  // namespace
