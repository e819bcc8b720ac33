// The one narrow door to the database. Everything above it (tables, services,
// the ledger) speaks through Database and Statement, whichever engine holds the
// dossier:
//   - a path names a SQLite file, the embedded default;
//   - a URL postgresql://[user@]host[:port]/base?schema=NAME (libpq's own URI, with
//     the dossier's schema as one more parameter) names a schema on a PostgreSQL
//     server, so that one server holds many dossiers.
//
// On either engine a caller may rely on this: a unit of work is kept whole or not at
// all; reading never waits for another user's unit; units behave as if each ran
// alone. An immediate unit (the default) waits up to ten seconds for the others it
// could clash with, then says the dossier is busy; a deferred unit that another
// user's work has made impossible to end as begun throws UniteARecommencer and is
// played again by whoever runs it. Values are always bound; `?` marks a parameter;
// names of tables and columns are case-insensitive (PostgreSQL's given back in upper
// case, as the dictionary spells them). Which SQL each accepts beyond is its own.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/error.h"
#include "host/value.h"

struct sqlite3;

namespace host {

namespace storage {
class Compiled;
class Connection;
}  // namespace storage

struct Colonne {
  std::string name;
  Genre genre;
  bool key;        // part of the primary key
  bool generated;  // computed by the dossier from other columns: read, never written
  // Of the generated ones, computed by the engine from the row itself, which no INSERT
  // may name; the others (declared KEPT) are kept by the dossier's triggers, and a copy
  // of the dossier writes them as they are.
  bool computed = false;
};

// Thrown by a statement of a unit that can no longer be ended as begun because
// another user wrote since it began reading (on SQLite, a deferred unit that cannot
// take the write lock; on PostgreSQL, a serialization failure or a deadlock). Not a
// HostError: no handler's trap takes it; it goes up to whoever runs the unit, which
// rolls it back and plays it again.
struct UniteARecommencer {};

// One use of a statement that Database::prepare lends: bind, step, read the current
// row. Leaving its scope, by a return or an exception alike, resets the statement
// and clears its bindings, so that no read left unfinished keeps a snapshot of the
// dossier open (a snapshot held stops the log from being copied into the file). A
// Statement is moved, never copied, and must not outlive its Database.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();
  // Values are always bound, never pasted into SQL text.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, long long n);
  Statement& bind(int index, double d);
  Statement& bind(int index, const Valeur& v);
  // True while a row is there; throws HostError on failure.
  bool step();
  int columnCount() const;
  std::string columnName(int column) const;
  std::string text(int column) const;
  long long integer(int column) const;
  double real(int column) const;
  bool isNull(int column) const;
  // The row fingerprint of the given columns of the current row, in that order: a
  // hash of their stored values, equal to what the SQL function
  // empreinte_ligne(col1, col2, ...) gives over the same columns of the same row on
  // the same engine (Database::appelEmpreinte spells that call). A binding keeps it for
  // the row it read, and writes back only if the row still has it.
  long long empreinte(const std::vector<int>& columns) const;

 private:
  friend class Database;
  // The compiled statement is lent to one Statement at a time. The cache keeps it for
  // the next use of the same text; one that is not kept (or no longer) is deleted by
  // the Statement that holds it when it goes.
  explicit Statement(storage::Compiled* compiled) : compiled_(compiled) {}

  storage::Compiled* compiled_;  // nothing once moved from
};

class Database {
 public:
  static constexpr const char* kSchemaVersion = "16";

  // Opens an existing dossier for reading and writing. Throws HostError saying what
  // happened: the file is missing, is not a dossier, has another schema version, is
  // locked by another process beyond the wait of a unit of work, cannot be written
  // (read-only file or file system, rights) or the disk is full; the server cannot
  // be reached, refuses the connection, or has no such schema. The dossier is not
  // changed on failure.
  //
  // A dossier of an earlier schema version is brought to this one by `upgrades`, each
  // from one version to the next, in one transaction with its version number; one
  // that no step reaches, or of a later version, is refused. A step another process
  // took meanwhile is not taken again: two processes may open an old dossier at once.
  // From then on, each outermost unit checks that the dossier still has the version
  // it was opened at (see begin()); on SQLite it looks at the version only once the
  // dossier's tables changed, so that every step changes some table or index.
  struct MiseANiveau {
    std::string from, to, sql;
    // What SQL alone cannot do, run after `sql` in the same transaction (nothing: none).
    void (*then)(Database&) = nullptr;
    // `sql` is tables and indexes in the dictionary's own words, made as the dictionary
    // is on each engine: a server's dossier takes the step too.
    bool tablesOnly = false;
  };
  static std::unique_ptr<Database> ouvrir(const std::string& path, const std::vector<MiseANiveau>& upgrades = {});
  // Whether `name` names a dossier on a server (a postgresql:// URL), not a file.
  static bool surServeur(const std::string& name);
  // `name` as messages show it: a server's URL without its password.
  static std::string nomAffiche(const std::string& name);
  // Opens or creates a plain database file, or a schema on a server with the
  // dossier's SQL functions in it (used to make a dossier, and in tests); a schema
  // that holds a dossier is refused, and left untouched.
  static std::unique_ptr<Database> creer(const std::string& path);
  ~Database();

  const std::string& chemin() const { return path_; }
  void exec(std::string_view sql);
  // Runs a dossier's dictionary, written for SQLite (CREATE TABLE with the dossier's
  // declared types, indexes, rows), in this engine's words.
  void creerTables(std::string_view dictionary);
  // The statement for `sql`, unbound, prepared once and kept for the next use. While
  // it is in use, another use of the same text (a read nested in a read of the same
  // request) gets a statement of its own, so that neither disturbs the other.
  Statement prepare(const std::string& sql);
  // The statement for `sql`, prepared for this use only: a server plans it with the
  // values bound, where a statement kept is planned once for any values after a few
  // uses. For a request whose plan hangs on a condition the server cannot guess rare
  // (an index restricted to the few rows that meet it).
  Statement prepareOnce(const std::string& sql);

  // Units of work nest; only the outermost commits or rolls back.
  //
  // Durability. On PostgreSQL, a unit commits with synchronous_commit off unless it
  // is forced, when it waits for the server's log to reach the disk, as below.
  // On SQLite, the dossier is kept in write-ahead-log mode with synchronous NORMAL:
  // a commit is atomic, survives the death of the process at once, and survives a
  // power cut once the log has reached the disk. A unit begun `Sync::forced` (the
  // default) forces the log to the disk before its commit returns; a user action
  // begins `Sync::whenAsked` and is forced only if what it wrote includes something
  // the user will be told is kept (`forcer()`: an operation saved or deleted, a piece
  // written to the ledger). The log is written in order, so forcing it keeps every
  // unit committed before: a power cut can lose the last numbers drawn and work rows
  // kept since the last forced unit, never a saved operation.
  enum class Verrou { immediat, differe };
  enum class Sync { forced, whenAsked };
  // Thrown by `commit()` when the unit is committed but the disk refused to keep the
  // log: the work is done and must not be undone on screen, only reported.
  struct NonGarde : HostError {
    using HostError::HostError;
  };
  // On a dossier opened by ouvrir(), an outermost unit is refused with HostError, and
  // nothing begun, once a newer program has brought the dossier to another schema
  // version: what this one would write no longer keeps the books as the newer one does.
  void begin(Verrou verrou = Verrou::immediat, Sync sync = Sync::forced);
  // Begins an outermost immediate unit, forced, only if nobody else holds the
  // dossier's writer, without waiting: false, and nothing begun, when someone does.
  // Only outside a unit; refused as begin() refuses.
  bool essayer();
  void commit();
  // The unit in progress must reach the disk before its commit returns.
  void forcer() { forced_ = true; }
  // Forced writes of the log so far: one a unit that kept what the user is told is
  // kept (a script run counts its saves by it; so do the tests and the benchmarks).
  long long ecrituresForcees() const { return forced_writes_; }
  void rollback();
  int profondeur() const { return depth_; }

  // Work left to the end of the unit in progress, so that what it writes is held for
  // the shortest time: it runs once, just before the outermost unit commits and inside
  // it (what it writes commits with the rest; a failure rolls the whole unit back and
  // is thrown by commit()). A unit rolled back drops it unrun. The first call with `key`
  // in a unit makes a `Work` (a FinDUnite); later calls in that unit get the same one.
  // Only inside a unit.
  struct FinDUnite {
    virtual ~FinDUnite() = default;
    virtual void finir(Database& db) = 0;
  };
  template <typename Work>
  Work& aFinir(const std::string& key) {
    if (depth_ == 0) throw HostError("« " + key + " » attend une unité de travail en cours");
    std::unique_ptr<FinDUnite>& work = at_commit_[key];
    if (!work) work = std::make_unique<Work>();
    return static_cast<Work&>(*work);
  }
  // The work kept under `key` for the unit in progress, or nothing.
  template <typename Work>
  Work* enAttente(const std::string& key) {
    auto it = at_commit_.find(key);
    return it == at_commit_.end() ? nullptr : static_cast<Work*>(it->second.get());
  }
  // True while the unit has written to the dossier (its own work tables aside).
  bool ecritureEnCours() const;
  // True inside a unit once the engine refused one of its statements and refuses the
  // later ones for that reason alone (a server's transaction, failed, runs nothing
  // more); SQLite goes on, and says no.
  bool uniteEchouee() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int changements() const;

  // Dictionary of a table (main or session-private), in the order SELECT * gives its
  // columns; throws for an unknown table. The generated columns (sort keys the
  // dossier computes) are left out unless asked for.
  const std::vector<Colonne>& colonnes(const std::string& table, bool generated = false);
  std::vector<std::string> colonnesIndex(const std::string& table, const std::string& index);
  bool existe(const std::string& table);
  // The dossier's own tables (not this connection's private ones), named as the
  // dictionary names them.
  std::vector<std::string> tablesDuDossier();
  // What `SELECT ... , rowid` lists to read every column of `table` in the order of
  // colonnes(table, true), then the row's number: "*" on SQLite; the columns by name
  // on PostgreSQL, where a row's number is a column of its own (ROWID, an identity)
  // that the dictionary does not show.
  const std::string& toutesColonnes(const std::string& table);
  // A text made of `table`'s dictionary alone (a request's SQL), made by `make` the
  // first time `what` is asked and kept until the table is forgotten.
  const std::string& texteDeTable(const std::string& table, std::string_view what,
                                  const std::function<std::string()>& make);
  // The INSERT of `rows` rows of `table` that a copy of a dossier runs, each row its
  // values of `columns` (names, in that order) and then, when `numero`, the number the
  // row had (SQLite's rowid); without it the row's number is its key (SQLite's INTEGER
  // PRIMARY KEY). Once the rows are written, numerotationReprise(table) makes the rows
  // added afterwards follow the largest number written.
  struct InsertionNumerotee {
    std::string sql;
    bool numero;
  };
  InsertionNumerotee insertionNumerotee(const std::string& table, const std::vector<std::string>& columns, int rows);
  void numerotationReprise(const std::string& table);
  // Makes a private copy of a dossier table for this connection (work tables,
  // memory images): same columns, keys and indexes, no rows. One this connection made
  // already of the same table is emptied.
  //
  // A server may close the connection (it is restarted), and its private copies go
  // with it while screens still show what they hold. They come back on the new
  // connection as the last unit committed left them, each row with its number (the
  // unit under way is rolled back, and the session puts its screens back as the unit
  // found them). Each unit that wrote a copy reads it again before it commits; what is
  // written to a copy outside a unit is kept from the end of the next one, save a copy
  // emptied, which is known empty at once.
  void creerCopiePrivee(const std::string& model, const std::string& name);
  void supprimerCopiePrivee(const std::string& name);
  // A memory image's copy outlives its automaton: it is emptied and kept for the next
  // one that needs a copy of the same table, because making or dropping a table
  // changes the schema, after which the engine prepares every cached statement again.
  // libererCopiePrivee gives a copy back; reprendreCopiePrivee hands out an empty
  // spare copy of `model`, or nothing when there is none.
  void libererCopiePrivee(const std::string& name);
  std::optional<std::string> reprendreCopiePrivee(const std::string& model);
  // A number for the name of a new memory image's copy, never given before on this
  // connection (which may pass from one session, and thread, to the next).
  long long nouvelleCopie() { return ++copies_made_; }

  // From now on, nothing of the dossier is written through this connection: every
  // statement that would insert, change or remove a row of the dossier, or change its
  // tables, is refused when prepared, with HostError(`why`) (a person who may only read).
  // The session's own work tables stay writable: screens and lists still work. On
  // PostgreSQL only plain reads and writes naming a work table are let through.
  void lectureSeule(std::string why);

  // The SQLite connection under a SQLite dossier, for the few callers that speak to
  // SQLite itself; on a PostgreSQL dossier it throws HostError.
  sqlite3* brut();

  // `column` (quoted) as a comparison names it when the comparison must not be the
  // one an index is sought with (a tighter bound is).
  std::string sansIndex(const std::string& column) const;
  // Whether an index is sought with a comparison of several of its columns at once,
  // `(a, b) > (?, ?)` (PostgreSQL), or only with its first column (SQLite).
  bool chercheLignesEntieres() const;
  // What a request a person wrote (a print's) is, once compiled (and kept, as
  // prepare() keeps it): one statement that only reads, one that writes (the work
  // tables included), or several statements. Throws HostError when it cannot be
  // compiled.
  enum class Forme { lecture, ecriture, plusieurs };
  Forme forme(const std::string& sql);

  // The SQL that computes empreinte_ligne over `columns` (quoted names) on this
  // engine, as Statement::empreinte computes it over the same columns read.
  std::string appelEmpreinte(const std::vector<std::string>& columns) const;

  // Numbers of a counter this connection drew ahead and has not handed out yet: ranges
  // `next` to `last`, each drawn in unit `unit`, handed out in order (host/counter.h).
  // A range drawn in a unit that is rolled back goes back with it.
  struct Tranche {
    long long next, last;
    unsigned long long unit;
  };
  struct Bloc {
    int width = 0;
    std::vector<Tranche> ranges;
  };
  std::map<std::string, Bloc>& blocs() { return blocs_; }
  // The outermost unit in progress, or the last one: a number of each begun.
  unsigned long long unite() const { return unit_; }
  // Where each read is a round trip to a server: a number that stays the same as long
  // as every read gives again what it gave (within a unit, until this connection
  // writes), for rows read once to be kept and rows to be read ahead. Nothing
  // elsewhere, and outside a unit.
  std::optional<unsigned long long> lectureStable() const;
  // The same for `table`, one of this connection's private copies and work tables, in
  // a unit or not (until this connection writes to it, or to a table its statement
  // does not name, or a unit ends).
  std::optional<unsigned long long> lecturePrivee(const std::string& table) const;
  // Outside a unit each read is a snapshot of its own, and nothing read is kept. While
  // a LectureTenue lives, what is read outside a unit is kept as within one, until this
  // connection writes or a unit begins or ends: for a reply drawn after an action, whose
  // many reads of the same rows (a currency's decimals for each amount shown) are then
  // answered as of the first of them rather than each by the server. Holds nest.
  class LectureTenue {
   public:
    explicit LectureTenue(Database& db);
    ~LectureTenue();
    LectureTenue(const LectureTenue&) = delete;
    LectureTenue& operator=(const LectureTenue&) = delete;

   private:
    Database& db_;
  };

 private:
  Database(std::unique_ptr<storage::Connection> connection, std::string path);
  void forget(const std::string& table);
  void forgetStatements(const std::string& table);
  void emptyCopy(const std::string& name);
  // A private copy's rows as of the end of the last unit that wrote it: each row's
  // stored values (the computed ones aside), then its number; `writes`, the engine's
  // count of writes to the copy as it then was (storage::Connection::ownWrites).
  struct KeptCopy {
    unsigned long long writes = 0;
    std::vector<std::vector<std::optional<std::string>>> rows;
  };
  // The copies written since they were last kept, read in the unit about to commit.
  std::map<std::string, KeptCopy> copiesToKeep();
  // `name` is known empty, outside a unit.
  void keptEmpty(const std::string& name);
  // Makes the private copies again on a connection opened again, each with its rows.
  void copiesAfterReopening();
  // The columns of a private copy that its rows are kept and written back by.
  std::vector<std::string> keptColumns(const std::string& name);
  // The version the dossier's DOSSIER_INFO row says, read now.
  std::string versionRow();
  void refuseIfUpgraded();
  // Runs a statement without result through the cache (a copy emptied at each
  // automaton's end).
  void run(const std::string& sql);

  std::unique_ptr<storage::Connection> connection_;
  std::string path_;
  // The schema version the dossier was opened at, which each unit checks it still has;
  // empty when nothing is checked (a dossier being made).
  std::string version_;
  std::string upgraded_;  // the version a newer program brought it to since, once seen
  int depth_ = 0;
  int held_ = 0;  // LectureTenue alive
  std::map<std::string, std::unique_ptr<FinDUnite>> at_commit_;
  bool forced_ = true;
  long long forced_writes_ = 0;
  unsigned long long unit_ = 0;
  std::map<std::string, Bloc> blocs_;
  std::map<std::string, std::unique_ptr<storage::Compiled>> statements_;
  std::map<std::string, std::pair<std::vector<Colonne>, std::vector<Colonne>>> columns_;  // (all, stored only)
  // table -> what -> texteDeTable(table, what)
  std::map<std::string, std::map<std::string, std::string, std::less<>>, std::less<>> table_texts_;
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> index_columns_;  // (table, index)
  std::map<std::string, std::string> private_copies_;  // name -> dossier table it copies
  std::multimap<std::string, std::string> spare_copies_;  // dossier table -> its empty spare copies
  std::map<std::string, KeptCopy> kept_copies_;           // where a connection may be lost
  long long copies_made_ = 0;
};

// Words for a system error number met on a dossier's file ("le disque est plein"),
// as the messages of opening and making a dossier say it.
std::string systemReason(int error);

// "NAME" quoted for SQL.
std::string quoteIdent(std::string_view name);
// 'text' quoted for SQL, quotes doubled.
std::string quoteText(std::string_view text);
// `condition` (SQL), which most rows meet, written so that a server's planner takes it
// for one: it guesses a test of a function's result true of one row in two hundred,
// and would then read every row of an index's range and sort them, rather than walk
// the index in the order asked and stop at the first rows.
std::string mostRowsMeet(std::string_view condition);

// A unit of work begun on construction and rolled back when left without commit().
class Transaction {
 public:
  explicit Transaction(Database& db, Database::Sync sync = Database::Sync::forced) : db_(db) {
    db_.begin(Database::Verrou::immediat, sync);
  }
  ~Transaction() {
    if (!done_) db_.rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    db_.commit();
    done_ = true;
  }

 private:
  Database& db_;
  bool done_ = false;
};

}  // namespace host
