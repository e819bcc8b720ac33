// The audit trail: what was done to the books, when, by whom, kept in the dossier's
// table "AUDIT", which the program only ever appends to.
//
// Each record carries the hash of the one before it (SHA-256, hex), and its own hash
// covers that and every field of its row, so a row changed, removed or inserted by
// hand in the middle breaks the chain, and verify() names the first row where it
// breaks. A tail cut off, or a chain computed again whole by someone who can write
// the file, leaves a chain that holds: it is caught against an anchor (the count of
// rows and the last hash) kept outside the dossier.
//
// The events, by the code the ACTION column holds (stable: lists and other programs
// read them):
//
//   code                    KIND               IDENT          NPIEC   BEFORE / AFTER
//   operation.enregistree   operation's TYPE   its IDENT      piece   - / the operation
//   operation.modifiee      operation's TYPE   its IDENT      piece   the operation / the operation
//   operation.supprimee     operation's TYPE   its IDENT      piece   the operation / -
//   piece.comptabilisee     operation's TYPE   its IDENT      piece   - / the ledger piece
//   piece.supprimee         operation's TYPE   its IDENT      piece   the ledger piece / -
//   reglement               operation's TYPE   its IDENT      piece   the due date / as settled
//   numero.rendu            journal            counter key    piece   the number held / -
//   numero.annule           journal            counter key    piece   the number held / the register's row
//   import                  accounts|tiers|rates  file name   -       - / rows written and refused
//   option                  -                  option name    -       value / value
//   utilisateur             role               user name      -       user / user
//   connexion               -                  user name      -       - / where from
//   validation              -                  its NUMBER     -       - / until, pieces
//   journal.clos            journal            year-month     -       last closed / now closed
//   tva.deposee             -                  period start   -       - / the return's amounts
//   exercice.cloture        -                  its PDDEX      -       - / dates, result, opening piece
//   exercice.reouvert       -                  its PDDEX      -       - / dates
//   releve.importe          bank account       statement IDENT -      - / file, balances, lines
//   releve.ligne            bank account       line IDENT     piece   the line / the operation entered
//   releve.regle            bank account       rule IDENT     -       - / the rule (or the rule / - removed)
//   compte.enregistre       family (client...) account number -     its card as read (- new) / as saved
//   compte.clos             family             account number -       CCTRA / CCTRA
//   compte.rouvert          family             account number -       CCTRA / CCTRA
//
// An import of accounts or tiers records, beside its own row, the compte.* rows its
// card would for each account it creates, changes, closes or reopens.
//
// BEFORE and AFTER are JSON objects of text values ("" when the event has none):
// amounts as exact decimal text, days as YYYY-MM-DD.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {
class Database;
class Table;
}

namespace host::audit {

inline constexpr const char* kOperationSaved = "operation.enregistree";
inline constexpr const char* kOperationModified = "operation.modifiee";
inline constexpr const char* kOperationRemoved = "operation.supprimee";
inline constexpr const char* kPiecePosted = "piece.comptabilisee";
inline constexpr const char* kPieceRemoved = "piece.supprimee";
inline constexpr const char* kSettlement = "reglement";
inline constexpr const char* kNumberGivenBack = "numero.rendu";
inline constexpr const char* kNumberCancelled = "numero.annule";
inline constexpr const char* kImport = "import";
inline constexpr const char* kOption = "option";
inline constexpr const char* kUser = "utilisateur";
inline constexpr const char* kSignIn = "connexion";
inline constexpr const char* kValidation = "validation";
inline constexpr const char* kJournalClosed = "journal.clos";
inline constexpr const char* kVatReturnFiled = "tva.deposee";
inline constexpr const char* kExerciseClosed = "exercice.cloture";
inline constexpr const char* kExerciseReopened = "exercice.reouvert";
inline constexpr const char* kStatementImported = "releve.importe";
inline constexpr const char* kStatementLineEntered = "releve.ligne";
inline constexpr const char* kStatementRule = "releve.regle";
inline constexpr const char* kAccountSaved = "compte.enregistre";
inline constexpr const char* kAccountClosed = "compte.clos";
inline constexpr const char* kAccountReopened = "compte.rouvert";

struct Event {
  std::string action, kind, ident, npiec;
  std::string before, after;  // JSON objects, or ""
};

// Who acts outside any session: the command line's --user, set once at start-up
// (the system user's name until then).
void actOutsideSessionAs(std::string user);

// Appends `event` inside the unit of work under way on `db`, which the caller must
// have begun: the record lands with what it records, or neither does. SEQ follows the
// last row; AT is the host clock's time in UTC to the millisecond; USERNAME is the
// `user` when given (a sign-in: nobody is signed in yet), else the current session's
// user, else the one actOutsideSessionAs() set. Costs one read
// of the last row, one SHA-256 and one insert. HostError when no unit is open.
void record(Database& db, const Event& event, const std::string& user = "");

// {"name":"value",...} with the text escaped as JSON requires.
std::string json(std::initializer_list<std::pair<std::string_view, std::string>> fields);
// The same, of fields known only at run time.
std::string json(const std::vector<std::pair<std::string, std::string>>& fields);

// json() of `columns` of the record buffer of `table`, each under its own name, with
// its value as stored.
std::string row(Table& table, std::initializer_list<const char*> columns);

// What an administrator keeps outside the dossier: the number of rows and the hash of
// the last one (64 zeros for an empty trail).
struct Anchor {
  long long count = 0;
  std::string hash;
};
// The trail's anchor now, from its last row.
Anchor anchor(Database& db);

struct Check {
  Anchor now;             // the trail as it stands
  long long rows = 0;     // the rows it holds (fewer than now.count when some were removed)
  long long broken = 0;   // SEQ of the first row that breaks the chain or the anchor; 0 when none
  std::string fault;      // why, in French; "" when the chain holds
};
// Walks the whole trail in SEQ order: each row must follow the one before (SEQ one
// more, PREV_HASH its HASH) and hash to its own HASH. With `kept`, the trail must
// still hold the anchored rows: as many at least, the row at the anchored count
// bearing the anchored hash.
Check verify(Database& db, const std::optional<Anchor>& kept = std::nullopt);

}  // namespace host::audit
