/*
 * Tests the document-number service: a number can only be confirmed after it was drawn, and two
 * forked processes drawing from one dossier never get the same number. attribuer drives the entry
 * screen's two calls on a single event, so the identifier the draw writes into ident is the one
 * the validation then confirms.
 */
#include "services/zefndoc.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "host/error.h"
#include "dossier/dossier.h"
#include "tests/services/appelant.h"

namespace {

using namespace host;
using testing_support::Appelant;
using testing_support::ServicesTest;

using ZefndocTest = ServicesTest;

// Draws one identifier as the entry screen does, within the unit of the action.
std::string attribuer(Appelant& appelant, const char* table) {
  // One event carries both calls: ATTRIBUE_NUMERO fills ident, and VALIDE_NUMERO reads the same
  // ident back.
  Entier width(8);
  Chaine ident;
  EvtParamRef evt(6, "CP", "NDOC", table, "", &width, &ident);
  appelant.appelerProcedure("*", "ZEFNDOC", "INTERFACE", "ATTRIBUE_NUMERO", &evt, -1);
  appelant.appelerProcedure("*", "ZEFNDOC", "INTERFACE", "VALIDE_NUMERO", &evt, -1);
  return ident.chaine();
}

TEST_F(ZefndocTest, ConfirmingANumberNeverDrawnIsRefused) {
  Entier width(8);
  Chaine ident("00000005");
  EvtParamRef evt(6, "CP", "NDOC", "MIRVAL", "", &width, &ident);
  // The refusal's message must name the number that was offered, and the next check's must name
  // the NUMPI counter.
  EXPECT_NE(echec("*", "ZEFNDOC", "INTERFACE", "VALIDE_NUMERO", evt).find("00000005"), std::string::npos);
  EvtParamRef other(6, "CP", "NUMPI", "MIRVAL", "", &width, &ident);
  EXPECT_NE(echec("*", "ZEFNDOC", "INTERFACE", "ATTRIBUE_NUMERO", other).find("NUMPI"), std::string::npos);
}

// Two processes drawing ahead from one dossier never get the same number, even when an
// action is undone after its draw (the first, with the range it drew).
TEST_F(ZefndocTest, TwoProcessesNeverReceiveTheSameIdentifier) {
  constexpr int kProcesses = 2, kEach = 60;
  // The parent drops its caller and its session before forking, and each child opens its own.
  appelant_.reset();
  session_.reset();  // a child must not inherit an open connection
  int pipes[kProcesses][2];
  pid_t children[kProcesses];
  for (int p = 0; p < kProcesses; ++p) {
    ASSERT_EQ(pipe(pipes[p]), 0);
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      close(pipes[p][0]);
      int code = 0;
      try {
        ReponsesPreparees user;
        Session child(dossier::ouvrirDossier(path_), user, "processus" + std::to_string(p));
        Appelant appelant(nullptr);
        for (int i = 0; i < kEach && code == 0; ++i) {
          // On every seventh round (i = 0, 7, …, 56, so 9 rounds per child) a draw is made and
          // then its action is undone; its number is never written out, so only the 60 kept draws
          // are counted.
          if (i % 7 == 0) child.action([&] {
              attribuer(appelant, "MIRVAL");
              throw HostError("action abandonnée");
            });
          std::string ident;
          if (!child.action([&] { ident = attribuer(appelant, "MIRVAL"); })) code = 2;
          ident += "\n";
          if (write(pipes[p][1], ident.data(), ident.size()) != static_cast<ssize_t>(ident.size())) code = 3;
        }
      } catch (...) {
        code = 4;
      }
      close(pipes[p][1]);
      // _exit leaves without running the parent's atexit handlers or static destructors in the
      // child.
      _exit(code);
    }
    // The parent closes its write end, so that its read sees end-of-file once the child has closed
    // its own.
    close(pipes[p][1]);
  }
  std::multiset<std::string> all;
  for (int p = 0; p < kProcesses; ++p) {
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(pipes[p][0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(pipes[p][0]);
    int status = 0;
    waitpid(children[p], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "processus " << p << " : " << status;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      all.insert(out.substr(at, end - at));
  }
  rouvrir();
  // Each child writes one line per kept draw, so 2 × 60 = 120 lines are expected.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kProcesses * kEach));
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << "un numéro donné deux fois";
  // The counter left in NDOC must be no lower than the highest number received, read as an
  // integer.
  EXPECT_GE(std::stoll(sql("SELECT DERNIER FROM NDOC WHERE NOM = 'MIRVAL'")), std::stoll(*all.rbegin()));
}

}  // namespace
