#include "services/ledger.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "host/account_totals.h"
#include "host/automate.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/session.h"
#include "services/common.h"
#include "services/sql.h"

namespace services {

namespace {

// A piece's movements are those whose NLIGS starts with its 11-character number and
// goes on with digits: this range holds them all and uses the NLIGS index.
const std::string kOfPiece = "\"NLIGS\" >= ?1 AND \"NLIGS\" < ?1 || '~'";
const std::string kMovementsOfPiece = "SELECT \"UNIQ\" FROM \"MOUVE\" WHERE " + kOfPiece;

// Why the ledger will not let `npies` go, for a process known as `owner`; 0 when it may.
int refusal(host::Database& db, const std::string& npies, const std::string& owner) {
  if (!scalar(db, "SELECT 1 FROM \"PIECE\" WHERE \"NPIES\" = ?", npies)) return kUnknownPiece;
  if (scalar(db, "SELECT 1 FROM \"PIECE_RESERVEE\" WHERE \"NPIES\" = ? AND \"PROPRIETAIRE\" <> ?", npies, owner))
    return kHeldByAnother;
  if (scalar(db, "SELECT 1 FROM \"PIECE\" WHERE \"NPIES\" = ? AND \"IMPUT\" = 'O'", npies)) return kFinal;
  // A row a month, read whole as every reader of the returns filed does.
  if (scalar(db, "SELECT 1 FROM VAT_RETURN WHERE NPIES = ?", npies)) return kFiledVatReturn;
  if (scalar(db,
             "SELECT 1 FROM \"MOUVE\" WHERE \"UNIQ\" IN (" + kMovementsOfPiece +
                 ") AND (\"RELET\" <> '' OR \"RRAPB\" <> '')",
             npies))
    return kMatched;
  if (scalar(db, "SELECT 1 FROM \"ECHEA\" WHERE \"UNIQ\" IN (" + kMovementsOfPiece + ") AND \"UNIQR\" <> 0",
             npies))
    return kSettled;
  return 0;
}

host::Decimal amount(const std::string& text, const char* column) {
  return host::Valeur::depuisTexte(host::Genre::Monnaie, text, column).decimal();
}

// Names the process in PIECE_RESERVEE: the user, the program and one session of it.
std::string ownerName() {
  static std::atomic<int> sessions{0};
  return host::Session::courante().utilisateur() + "@" + std::to_string(::getpid()) + "#" +
         std::to_string(++sessions);
}

}  // namespace

void ajouterProceduresPieces(host::Automate& library) {
  auto owner = std::make_shared<std::string>(ownerName());
  host::Automate* self = &library;

  library.addBranch("RESERVER_SUPPR_PIECE", [self, owner](host::Evt* e) {
    host::Donnee& flag = e->parametre(0);
    flag = 1;  // until the piece is known to be free
    std::string npies = e->parametre(1).chaine();
    host::Database& db = self->session().base();
    int reason = refusal(db, npies, *owner);
    if (reason == 0)
      execute(db,
              "INSERT INTO \"PIECE_RESERVEE\" (\"NPIES\", \"PROPRIETAIRE\", \"DTRES\") VALUES (?, ?, ?) "
              "ON CONFLICT DO NOTHING",
              npies, *owner, host::jourIso(host::clock::today()) + " " + host::clock::timeOfDay());
    flag = reason;
    self->erreurMethode(0, e);
  });

  library.addBranch("SUPPRIMER_PIECE", [self, owner](host::Evt* e) {
    std::string npies = e->parametre(0).chaine();
    e->parametre(1);  // the trace flag: the ledger keeps no trace of a removed piece
    self->erreurMethode(1, e);
    host::Database& db = self->session().base();
    if (!scalar(db, "SELECT 1 FROM \"PIECE_RESERVEE\" WHERE \"NPIES\" = ? AND \"PROPRIETAIRE\" = ?", npies, *owner))
      return;  // removed only under this process's own reservation
    if (refusal(db, npies, *owner) != 0) return;
    dansUnite(db, [&] {
      {
        host::Statement gone = bound(db,
                                     "SELECT \"NUMCP\", \"DTOPE\", \"MTDEB\", \"MTCRE\" FROM \"MOUVE\" WHERE " + kOfPiece,
                                     npies);
        while (gone.step())
          host::countMovement(db, gone.text(0), gone.text(1),
                              {amount(gone.text(2), "MOUVE.MTDEB"), amount(gone.text(3), "MOUVE.MTCRE")}, true);
      }
      // A piece a filed return counted leaves what the returns read of it: that return,
      // shown again, still reads what was filed, and the next one filed takes it back.
      execute(db,
              "INSERT INTO \"VAT_REMOVED_MOVE\" (\"NPIES\", \"NLIGS\", \"DTOPE\", \"DUE_DATES\", \"NUMCP\", "
              "\"COTVA\", \"MTDEB\", \"MTCRE\", \"PERIOD_START\") SELECT p.\"NPIES\", m.\"NLIGS\", p.\"DTOPE\", "
              "CASE WHEN EXISTS (SELECT 1 FROM \"ECHEA\" e WHERE e.\"NPIES\" = p.\"NPIES\") THEN 1 ELSE 0 END, "
              "m.\"NUMCP\", m.\"COTVA\", m.\"MTDEB\", m.\"MTCRE\", d.\"PERIOD_START\" FROM \"VAT_RETURN_PIECE\" d "
              "JOIN \"PIECE\" p ON p.\"NPIES\" = d.\"NPIES\" "
              "JOIN \"MOUVE\" m ON m.\"NLIGS\" >= ?1 AND m.\"NLIGS\" < ?1 || '~' WHERE d.\"NPIES\" = ?1",
              npies);
      execute(db, "DELETE FROM \"VTSEC\" WHERE \"MOUVE_UNIQ\" IN (" + kMovementsOfPiece + ")", npies);
      execute(db, "DELETE FROM \"ECHEA\" WHERE \"UNIQ\" IN (" + kMovementsOfPiece + ")", npies);
      execute(db, "DELETE FROM \"MOUVE\" WHERE " + kOfPiece, npies);
      execute(db, "DELETE FROM \"PIECE\" WHERE \"NPIES\" = ?", npies);
      db.forcer();
    });
    self->erreurMethode(0, e);
  });

  library.addBranch("LIBERER_SUPPR_PIECE", [self, owner](host::Evt* e) {
    execute(self->session().base(), "DELETE FROM \"PIECE_RESERVEE\" WHERE \"PROPRIETAIRE\" = ?", *owner);
    self->erreurMethode(0, e);
  });
}

}  // namespace services
