// What a database engine does for Database: compile and run statements, begin and
// end a transaction, read its own dictionary, make a temporary table. What the host
// does the same way on every engine (the cache of compiled statements, nested units,
// the end-of-unit work, the number blocks, the private copies' bookkeeping) stays in
// Database. Only database.cc and the engines include this header.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/database.h"

namespace host::storage {

// How long a unit of work waits for another user's unit to end, on either engine.
inline constexpr int kBusySeconds = 10;

// A statement compiled once and run many times. Values are bound by position from
// 1; reading a column is valid only while step() last returned true.
class Compiled {
 public:
  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  virtual ~Compiled() = default;

  virtual void bindText(int index, std::string_view text) = 0;
  virtual void bindInteger(int index, long long n) = 0;
  virtual void bindReal(int index, double d) = 0;
  // True while a row is there; throws HostError, or UniteARecommencer inside a unit
  // that another user's work has made impossible to finish as begun.
  virtual bool step() = 0;
  // Ends the run in progress (its rows unread are dropped) and clears the bindings.
  virtual void reset() = 0;
  virtual int columnCount() const = 0;
  virtual std::string columnName(int column) const = 0;
  virtual std::string text(int column) const = 0;
  virtual long long integer(int column) const = 0;
  virtual double real(int column) const = 0;
  virtual bool isNull(int column) const = 0;
  // Whether running the statement leaves the dossier and the work tables as they are.
  virtual bool readsOnly() const = 0;
  // The row fingerprint of the given columns of the current row, as the engine's
  // SQL function empreinte_ligne computes it over the same columns.
  virtual long long fingerprint(const std::vector<int>& columns) const = 0;

  bool lent = false;  // to a Statement
  bool kept = true;   // owned by Database's cache
};

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  virtual ~Connection() = default;

  // Throws HostError naming the statement when it cannot be compiled, or the reason
  // given to readOnly() when it would write the dossier.
  virtual std::unique_ptr<Compiled> compile(const std::string& sql) = 0;
  // How many statements `sql` holds (blanks and comments between them count for none).
  virtual int statementCount(const std::string& sql) = 0;
  // Runs one or more statements without result.
  virtual void exec(std::string_view sql) = 0;

  // The outermost unit: begin, then commit or roll back. commit() says whether it
  // put on the disk, at the unit's end, something the unit wrote (`forced`).
  virtual void begin(Database::Verrou verrou) = 0;
  // Begins an immediate unit only if no other connection holds the dossier's writer,
  // without waiting for it: false, and nothing begun, when one does.
  virtual bool tryBegin() = 0;
  virtual bool commit(bool forced) = 0;
  virtual void rollback() = 0;
  // From now on each unit begun reads the dossier's schema version, which versionRead()
  // then gives: nothing, when it cannot have changed since it was last given (on SQLite,
  // the schema's cookie has not moved), or when nothing is watched.
  virtual void watchVersion() = 0;
  virtual std::optional<std::string> versionRead() = 0;
  // Where the server may close the connection (it was restarted), which is then opened
  // again at the next statement outside a unit: `restore` runs on the new connection
  // before anything else does, to make again the temporary tables that went with the
  // old one. It may run statements of this connection; when it throws, it runs again
  // at the next statement.
  virtual void whenReopened(std::function<void()> /*restore*/) {}
  // Where temporary tables may go so (see whenReopened): a number that changes with
  // each write of this connection to `table`, one of its temporary tables, or to a
  // table its statement does not name. Nothing where they never go.
  virtual std::optional<unsigned long long> ownWrites(const std::string& /*table*/) const { return std::nullopt; }
  // True inside a unit once the server refused one of its statements: it refuses every
  // later one until the unit ends.
  virtual bool failed() const { return false; }
  virtual bool writing() const = 0;
  virtual int changes() const = 0;
  // Where each statement is a round trip to a server: a number that stays the same
  // while every read gives what it gave before (inside a unit, whose reading is one
  // snapshot, and until this connection writes or ends the unit), so that rows read
  // once may be kept and rows read ahead. Nothing where reads cost no round trip.
  virtual std::optional<unsigned long long> stableReading() const { return std::nullopt; }
  // The same for `table`, one of this connection's own temporary tables, which no one
  // else writes: a number that changes with each write of this connection to it (or to
  // a table its statement does not name) and each unit's end, in a unit or not.
  virtual std::optional<unsigned long long> ownReading(const std::string& /*table*/) const { return std::nullopt; }
  // While held, stableReading() gives a number outside a unit too, as inside one (see
  // Database::LectureTenue), a new one at each hold.
  virtual void holdReading(bool) {}

  // Every column of `table` (a temporary one first), in the order SELECT * gives
  // them; nothing for an unknown table.
  virtual std::vector<Colonne> columns(const std::string& table) = 0;
  virtual std::vector<std::string> indexColumns(const std::string& index) = 0;
  // SQL with one parameter, the table's name: a row when the table exists.
  virtual const char* tableExistsQuery() const = 0;
  // True when the engine already knows `table` as this connection's or the dossier's,
  // without a request; false says only that the request must tell.
  virtual bool knowsTable(const std::string& /*table*/) { return false; }
  // SQL whose rows name the dossier's tables (not the temporary ones).
  virtual const char* dossierTablesQuery() const = 0;
  // What SELECT lists to give every one of `columns` in their order (see
  // Database::toutesColonnes).
  virtual std::string selectList(const std::vector<Colonne>& columns) const = 0;
  // An empty temporary table `name` with the columns, keys and indexes of `model`.
  virtual void createTemporaryCopy(const std::string& model, const std::string& name) = 0;
  // `name`, quoted, as a temporary table.
  virtual std::string temporary(const std::string& name) const = 0;
  // `column` (quoted) in a comparison the engine must check row by row rather than
  // seek in an index.
  virtual std::string unindexed(const std::string& column) const = 0;
  // Whether the engine seeks an index with a comparison of several of its columns at
  // once, `(a, b) > (?, ?)`, rather than with its first column alone.
  virtual bool seeksRowComparisons() const = 0;
  // A dossier's dictionary, written with SQLite's CREATE TABLE and the dossier's
  // declared types (dossier/dictionary.sql), in this engine's words.
  virtual std::string dictionary(std::string_view sql) const = 0;
  // The SQL that computes empreinte_ligne over the given quoted columns.
  virtual std::string fingerprintCall(const std::vector<std::string>& columns) const = 0;
  // How a copy of a dossier writes the number each row of `table` had: as a column
  // rowid of its INSERT, with `clause` between the columns and VALUES; or not at all
  // where the table's key is the row's number (SQLite's INTEGER PRIMARY KEY).
  struct RowNumbers {
    bool named;
    std::string clause;
  };
  virtual RowNumbers rowNumbers(const std::string& table) = 0;
  // After such a copy, the rows added to `table` are numbered after the largest written.
  virtual void numbersTaken(const std::string& table) = 0;

  virtual void readOnly(const std::string& why) = 0;
  virtual sqlite3* raw() = 0;
};

// Fault trials: with MIRVAE_FAULT_KILL_AT_WRITE=N in its environment, the process
// dies at once, as under kill -9, before its N-th run of a statement that writes, so
// that tests can stop it between any two writes. Each engine calls it before a run.
void dieBeforeWriteIfAsked(bool writes);

// The engine a dossier's name asks for. `version` receives the dossier's schema
// version when `create` is false. Both throw HostError saying why, in the words of
// Database::ouvrir.
bool isServerName(const std::string& name);
// A dossier's name as messages show it: a server's URL without its password.
std::string shownName(const std::string& name);
std::unique_ptr<Connection> openSqlite(const std::string& path, bool create, std::string* version);
std::unique_ptr<Connection> openPostgres(const std::string& url, bool create, std::string* version);

// The PostgreSQL type of a column declared `declared` in the dossier's dictionary
// ("MONEY KEPT"), read back by the engine as SQLite reads the declared type.
std::string postgresType(std::string_view declared);
// The dictionary's statements for the server: each CREATE TABLE with its types as
// postgresType() gives them, computed columns stored, and a column ROWID.
std::string postgresDictionary(std::string_view sql);

}  // namespace host::storage
