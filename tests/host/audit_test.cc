// The audit trail: a chain that any hand edit breaks where it is made, an anchor that
// catches what the chain alone cannot, and records that land only with their unit.
#include "host/audit.h"

#include <filesystem>
#include <thread>

#include "host/error.h"
#include "tests/support/fixture.h"
#include "tests/support/postgres_cluster.h"

namespace {

using namespace host;

class AuditTest : public testing_support::DossierTest {
 protected:
  // Five records of invoices of `ttc`, in one unit.
  void append(const std::string& ttc = "120.00") {
    Transaction unit(base());
    for (int n = 1; n <= 5; ++n)
      audit::record(base(), {audit::kOperationSaved, "FC", std::to_string(n), "VT" + std::to_string(n), "",
                             audit::json({{"TTC", ttc}})});
    unit.commit();
  }
  // As someone who can write the file would, once the triggers are out of the way.
  void byHand(const std::string& sql) {
    base().exec("DROP TRIGGER IF EXISTS AUDIT_NO_UPDATE; DROP TRIGGER IF EXISTS AUDIT_NO_DELETE; " + sql);
  }
};

TEST_F(AuditTest, EachHandEditIsNamedAtTheFirstRowItBreaks) {
  // The rows the trail then holds: a row removed leaves four, though its last is numbered 5.
  const struct { const char* edit; long long broken; const char* why; long long rows; } cases[] = {
      {"", 0, "", 5},
      {"UPDATE AUDIT SET AFTER = replace(AFTER, '120.00', '12.00') WHERE SEQ = 3", 3, "ligne 3 : son contenu", 5},
      {"UPDATE AUDIT SET USERNAME = 'autre' WHERE SEQ = 1", 1, "ligne 1 : son contenu", 5},
      {"UPDATE AUDIT SET AT = '2024-03-14T10:30:00.000Z' WHERE SEQ = 5", 5, "ligne 5 : son contenu", 5},
      {"DELETE FROM AUDIT WHERE SEQ = 3", 4, "la ligne 3 qui la précédait a été retirée", 4},
      {"DELETE FROM AUDIT WHERE SEQ = 3; UPDATE AUDIT SET SEQ = SEQ - 1 WHERE SEQ > 3", 3, "elle ne suit plus", 4},
      {"UPDATE AUDIT SET SEQ = SEQ + 10 WHERE SEQ >= 3; UPDATE AUDIT SET SEQ = SEQ - 9 WHERE SEQ > 10; INSERT INTO "
       "AUDIT SELECT 3, AT, USERNAME, ACTION, KIND, IDENT, NPIEC, BEFORE, AFTER, PREV_HASH, HASH FROM AUDIT WHERE SEQ = 2",
       3, "ligne 3 : elle ne suit plus la ligne 2", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    byHand("DELETE FROM AUDIT");
    append();
    EXPECT_EQ(sql("SELECT PREV_HASH || AT || USERNAME FROM AUDIT WHERE SEQ = 1"),
              std::string(64, '0') + "2024-03-15T10:30:00.000Z" + session().utilisateur());
    byHand(c.edit);
    audit::Check check = audit::verify(base());
    EXPECT_EQ(check.broken, c.broken);
    EXPECT_NE(check.fault.find(c.why), std::string::npos) << check.fault;
    EXPECT_EQ(check.rows, c.rows);
  }
}

TEST_F(AuditTest, TheAnchorCatchesATailCutAndAChainRecomputedWhole) {
  append();
  const audit::Anchor kept = audit::anchor(base());
  append();  // the trail grows after its anchor: still the same trail
  EXPECT_EQ(audit::verify(base(), kept).broken, 0);
  byHand("DELETE FROM AUDIT WHERE SEQ >= 5");
  EXPECT_NE(audit::verify(base(), kept).fault.find("la fin du journal a été coupée : 5 lignes ancrées, 4"),
            std::string::npos);
  byHand("DELETE FROM AUDIT");
  append("12.00");
  EXPECT_EQ(audit::verify(base()).broken, 0);
  EXPECT_NE(audit::verify(base(), kept).fault.find("réécrit : la ligne 5"), std::string::npos);
}

TEST_F(AuditTest, ARecordLandsOnlyWithTheUnitItBelongsTo) {
  EXPECT_FALSE(session().action([&] {
    audit::record(base(), {audit::kOperationSaved, "FC", "1", "VT1", "", ""});
    throw HostError("enregistrement refusé");
  }));
  EXPECT_THROW(audit::record(base(), {audit::kOption, "", "PFO13", "", "", ""}), HostError);
  EXPECT_EQ(sql("SELECT count(*) FROM AUDIT"), "0");
}

// Two connections append at once, each unit played again when the other got in first:
// one chain, each link on the last, none lost or forked, on either engine.
class AuditChainTest : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(Engines, AuditChainTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(AuditChainTest, TwoWritersAtOnceKeepOneChain) {
  std::string name = testing_support::cheminTemporaire("mirvae-audit");
  if (std::string(GetParam()) == "postgresql") {
    MIRVAE_POSTGRES_OR_SKIP(url);
    name = *url;
  }
  dossier::creerDossier(name, false, testing_support::jourDeTest());
  auto one = dossier::ouvrirDossier(name), two = dossier::ouvrirDossier(name);
  auto append = [](Database& db, const std::string& who) {
    for (;;) {
      db.begin(Database::Verrou::differe, Database::Sync::whenAsked);
      try {
        audit::record(db, {audit::kOption, "", who, "", "", ""}, who);
        db.commit();
        return;
      } catch (const UniteARecommencer&) {
        db.rollback();
      }
    }
  };
  // In turn: the first reads the last link, the second appends meanwhile.
  one->begin(Database::Verrou::differe, Database::Sync::whenAsked);
  audit::anchor(*one);
  append(*two, "deux");
  bool replayed = false;
  try {
    audit::record(*one, {audit::kOption, "", "un", "", "", ""}, "un");
    one->commit();
  } catch (const UniteARecommencer&) {
    one->rollback();
    replayed = true;
    append(*one, "un");
  }
  EXPECT_TRUE(replayed);
  // At once, on two threads.
  std::thread other([&] {
    for (int i = 0; i < 25; ++i) append(*two, "deux");
  });
  for (int i = 0; i < 25; ++i) append(*one, "un");
  other.join();
  audit::Check check = audit::verify(*one);
  EXPECT_EQ(check.broken, 0) << check.fault;
  EXPECT_EQ(check.now.count, 52);
  one.reset(), two.reset();
  if (std::string(GetParam()) == "sqlite")
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(name + suffix);
}

}  // namespace
