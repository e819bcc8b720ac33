// The embedded engine: a dossier is one SQLite file.
//
// Several processes may open it at once: each unit of work takes the write lock when
// it begins (BEGIN IMMEDIATE) and waits up to the busy timeout for another process to
// finish its own, so units never interleave; a deferred unit that finds another
// process wrote since it began reading starts again (UniteARecommencer).
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "host/error.h"
#include "host/plan_check.h"
#include "host/storage.h"

namespace host {

namespace {

using storage::kBusySeconds;
// Pages of the write-ahead log from which a save copies it back into the dossier:
// SQLite's own bound.
constexpr int kLogCopiedBySave = 1000;

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw HostError(std::string(what) + " : " + (db ? sqlite3_errmsg(db) : "base inaccessible"));
}

Genre genreOf(const std::string& declared) {
  std::string first = declared.substr(0, declared.find(' '));
  if (first == "DATE") return Genre::Date;
  if (first == "MONEY") return Genre::Monnaie;
  if (first == "RATE" || first == "REAL") return Genre::Double;
  if (first == "INTEGER") return Genre::Entier;
  return Genre::Texte;
}

// What a statement that found the dossier busy means (nothing when it did not).
void failIfBusy(sqlite3* db, int rc) {
  if ((rc & 0xFF) != SQLITE_BUSY) return;
  // A unit that began by reading cannot wait for the write lock (SQLite gives up at
  // once rather than risk two units waiting on each other), nor write once another
  // process has written since it began: it starts again from a fresh reading.
  if (!sqlite3_get_autocommit(db) && sqlite3_txn_state(db, "main") != SQLITE_TXN_WRITE) throw UniteARecommencer{};
  throw HostError("le dossier est occupé par un autre utilisateur depuis plus de " + std::to_string(kBusySeconds) +
                  " secondes ; "
                  "rien n'est enregistré, réessayez dans un instant");
}

// Hash of a row's stored values (type and bytes of each), the same whether SQLite or
// the program computes it.
long long rowHash(sqlite3_value** values, int count) {
  // FNV-1a over each value's type and bytes; a value's type is read before anything
  // else, and no accessor used here converts a value to another type.
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  for (int i = 0; i < count; ++i) {
    unsigned char type = static_cast<unsigned char>(sqlite3_value_type(values[i]));
    mix(&type, 1);
    switch (type) {
      case SQLITE_INTEGER: {
        sqlite3_int64 n = sqlite3_value_int64(values[i]);
        mix(&n, sizeof n);
        break;
      }
      case SQLITE_FLOAT: {
        double d = sqlite3_value_double(values[i]);
        mix(&d, sizeof d);
        break;
      }
      case SQLITE_TEXT: {
        const unsigned char* text = sqlite3_value_text(values[i]);
        mix(text, static_cast<std::size_t>(sqlite3_value_bytes(values[i])));
        break;
      }
      case SQLITE_BLOB: {
        const void* blob = sqlite3_value_blob(values[i]);
        mix(blob, static_cast<std::size_t>(sqlite3_value_bytes(values[i])));
        break;
      }
      default: break;
    }
    unsigned char end = 0xFF;  // so that ("ab", "c") and ("a", "bc") differ
    mix(&end, 1);
  }
  return static_cast<long long>(hash);
}

void rowHashFunction(sqlite3_context* context, int count, sqlite3_value** values) {
  sqlite3_result_int64(context, rowHash(values, count));
}

// Words for the system errors a person can act on; nothing for the others.
std::optional<std::string> knownSystemReason(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return "le disque est plein";
    case EROFS: return "le fichier ou son système de fichiers est en lecture seule";
    case EACCES:
    case EPERM: return "les droits du fichier ou de son répertoire ne le permettent pas";
    case ENOENT: return "le fichier ou son répertoire n'existe pas";
    case ENOTDIR: return "un élément du chemin n'est pas un répertoire";
    case EISDIR: return "c'est un répertoire, pas un fichier";
    case ENAMETOOLONG: return "le nom est trop long";
    case EIO: return "le disque ne répond plus (erreur d'entrée-sortie)";
    default: return std::nullopt;
  }
}

// Why a dossier's file cannot be used: a lock from SQLite's extended result code, a
// failure of the file from the system's error number when SQLite kept one (or from the
// code when it did not); nothing when neither says more than SQLite's own message.
std::optional<std::string> reasonOf(int code, int systemError) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "il est verrouillé par un autre programme, qui ne l'a pas libéré en " + std::to_string(kBusySeconds) +
             " secondes";
    case SQLITE_FULL: return knownSystemReason(ENOSPC);
    default: break;
  }
  if (auto known = knownSystemReason(systemError)) return known;
  if ((code & 0xFF) == SQLITE_READONLY) return knownSystemReason(EROFS);
  return std::nullopt;
}

// SQLite's message for the failure just met, unless the disk is full: that one is
// said in words a person can act on.
std::string failureText(sqlite3* db, const char* message) {
  int code = sqlite3_extended_errcode(db) & 0xFF;
  if (code == SQLITE_FULL || (code == SQLITE_IOERR && sqlite3_system_errno(db) == ENOSPC))
    return *knownSystemReason(ENOSPC);
  return message ? message : sqlite3_errmsg(db);
}

// Whether this thread's last connection to read a dossier found a log left beside it
// and read it back (SQLite says so through its log, to which nothing else listens).
thread_local bool logRecovered = false;

void noteSqliteEvent(void*, int code, const char*) {
  if (code == SQLITE_NOTICE_RECOVER_WAL) logRecovered = true;
}

[[noreturn]] void unusable(const std::string& path, sqlite3* db, int code) {
  if ((code & 0xFF) == SQLITE_NOTADB) throw HostError("« " + path + " » n'est pas un dossier");
  std::string reason = reasonOf(code, db ? sqlite3_system_errno(db) : 0)
                           .value_or(db ? sqlite3_errmsg(db) : "échec d'ouverture");
  throw HostError("le dossier « " + path + " » ne peut être ouvert : " + reason);
}

sqlite3* openFile(const std::string& path, int flags) {
  // SQLite counts every allocation under a global lock for a memory figure nobody here
  // reads: a few percent of each user action. The setting holds only if it comes before
  // SQLite's first use in the process; otherwise it is refused and nothing changes.
  static const int untracked = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)untracked;
  // What a statement may undo is kept in memory up to 64 KB, then in a temporary file.
  // Saving a typed invoice went past it, so that every save created, wrote and deleted
  // a file. Up to 120 KB now: still below the size the C library's allocator maps on its
  // own, which costs a system call each way.
  static const int undone = sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 120 << 10);
  (void)undone;
  static const int heard = sqlite3_config(SQLITE_CONFIG_LOG, noteSqliteEvent, nullptr);
  (void)heard;
  // A connection belongs to one session, used by one thread at a time (a server's
  // shared ones under a lock of their own): SQLite need not take its own locks at
  // every call, about 8,000 of them a typed invoice, a twentieth of its time.
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> closing(db, sqlite3_close);
    unusable(path, db, db ? sqlite3_extended_errcode(db) : rc);
  }
  sqlite3_busy_timeout(db, kBusySeconds * 1000);
  sqlite3_extended_result_codes(db, 1);
  // A plan made for the values first bound is kept whatever is bound next. Otherwise
  // SQLite ties a statement to a value it looked at when planning (whether "TYPE" = ?
  // falls under a partial index, say) and compiles it again at every new binding: a
  // list read on by one row a step was compiled once a row, a fifth of its time.
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
  sqlite3_create_function(db, "empreinte_ligne", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, rowHashFunction,
                          nullptr, nullptr);
  return db;
}

class SqliteStatement final : public storage::Compiled {
 public:
  // `readOnly`: why nothing may be written, empty when it may (the connection's).
  SqliteStatement(sqlite3* db, sqlite3_stmt* stmt, const std::string& readOnly)
      : db_(db), stmt_(stmt), read_only_(readOnly) {}
  ~SqliteStatement() override {
    PlanCheck::ran(stmt_);
    sqlite3_finalize(stmt_);
  }

  void bindText(int index, std::string_view text) override {
    if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      fail(db_, "liaison d'une valeur");
  }
  void bindInteger(int index, long long n) override {
    if (sqlite3_bind_int64(stmt_, index, n) != SQLITE_OK) fail(db_, "liaison d'une valeur");
  }
  void bindReal(int index, double d) override {
    if (sqlite3_bind_double(stmt_, index, d) != SQLITE_OK) fail(db_, "liaison d'une valeur");
  }
  bool step() override {
    storage::dieBeforeWriteIfAsked(!sqlite3_stmt_readonly(stmt_));
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    std::string message = failureText(db_, nullptr);
    sqlite3_reset(stmt_);
    failIfBusy(db_, rc);
    // A statement compiled before the connection became read-only is judged again
    // when SQLite compiles it anew, at its next step.
    if (rc == SQLITE_AUTH && !read_only_.empty()) throw HostError(read_only_);
    throw HostError("base de données : " + message);
  }
  void reset() override {
    PlanCheck::ran(stmt_);
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int columnCount() const override { return sqlite3_column_count(stmt_); }
  bool readsOnly() const override { return sqlite3_stmt_readonly(stmt_); }
  std::string columnName(int column) const override {
    const char* name = sqlite3_column_name(stmt_, column);
    return name ? name : "";
  }
  std::string text(int column) const override {
    const unsigned char* p = sqlite3_column_text(stmt_, column);
    return p ? std::string(reinterpret_cast<const char*>(p),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
  }
  long long integer(int column) const override { return sqlite3_column_int64(stmt_, column); }
  double real(int column) const override { return sqlite3_column_double(stmt_, column); }
  bool isNull(int column) const override { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  long long fingerprint(const std::vector<int>& columns) const override {
    std::vector<sqlite3_value*> values;
    values.reserve(columns.size());
    for (int column : columns) values.push_back(sqlite3_column_value(stmt_, column));
    return rowHash(values.data(), static_cast<int>(values.size()));
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  const std::string& read_only_;
};

// Lets a read-only connection write its temporary tables (the session's work tables)
// and nothing of the dossier ("main").
int refuseDossierWrites(void*, int action, const char* name, const char*, const char* database, const char*) {
  switch (action) {
    case SQLITE_UPDATE:
      // SQLite reports its own schema table so while it reads it for
      // pragma_index_info(); that table is written only under writable_schema,
      // refused below.
      if (name && std::string_view(name).starts_with("sqlite_")) return SQLITE_OK;
      [[fallthrough]];
    case SQLITE_INSERT:
    case SQLITE_DELETE:
      return database && std::string_view(database) == "temp" ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA:
      return name && std::string_view(name) == "writable_schema" ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_CREATE_TABLE:
    case SQLITE_DROP_TABLE:
    case SQLITE_CREATE_INDEX:
    case SQLITE_DROP_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_VIEW:
    case SQLITE_ALTER_TABLE:
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return SQLITE_DENY;
    default:
      return SQLITE_OK;
  }
}

class SqliteConnection final : public storage::Connection {
 public:
  explicit SqliteConnection(sqlite3* db) : db_(db) {}
  ~SqliteConnection() override {
    units_.clear();
    sqlite3_close(db_);
  }

  std::unique_ptr<storage::Compiled> compile(const std::string& sql) override {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt);
      if (sqlite3_errcode(db_) == SQLITE_AUTH && !read_only_.empty()) throw HostError(read_only_);
      fail(db_, "requête « " + sql + " »");
    }
    PlanCheck::observe(db_, sql);
    return std::make_unique<SqliteStatement>(db_, stmt, read_only_);
  }

  int statementCount(const std::string& sql) override {
    int count = 0;
    for (const char* rest = sql.c_str(); rest && *rest && count < 2;) {
      sqlite3_stmt* stmt = nullptr;
      const char* tail = nullptr;
      int rc = sqlite3_prepare_v2(db_, rest, -1, &stmt, &tail);
      sqlite3_finalize(stmt);
      // What follows a first statement may not compile on its own: it is one more.
      if (rc != SQLITE_OK || stmt) ++count;
      if (rc != SQLITE_OK || !stmt) break;
      rest = tail;
    }
    return count;
  }

  void exec(std::string_view sql) override {
    char* error = nullptr;
    std::string text(sql);
    if (int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
      std::string message = failureText(db_, error ? error : "erreur");
      sqlite3_free(error);
      failIfBusy(db_, rc);
      if (rc == SQLITE_AUTH && !read_only_.empty()) throw HostError(read_only_);
      throw HostError("base de données : " + message);
    }
  }

  // A unit begins and ends at every user action: its statements are compiled once.
  void begin(Database::Verrou verrou) override {
    unit(verrou == Database::Verrou::immediat ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  }

  bool tryBegin() override {
    sqlite3_busy_timeout(db_, 0);
    try {
      unit("BEGIN IMMEDIATE");
    } catch (const HostError&) {
      bool busy = (sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_BUSY;
      sqlite3_busy_timeout(db_, kBusySeconds * 1000);
      if (busy) return false;
      throw;
    }
    sqlite3_busy_timeout(db_, kBusySeconds * 1000);
    return true;
  }

  bool commit(bool forced) override {
    bool wrote = writing();
    unit("COMMIT");
    if (!forced || !wrote || !syncLog()) return false;
    // The save waits for the disk anyway: it copies the log back into the dossier too.
    if (log_pages_ >= kLogCopiedBySave)
      sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return true;
  }

  void watchVersion() override {
    watching_ = true;
    cookie_.reset();
  }
  // The schema's cookie moves with every change of the dossier's tables (an upgrade's,
  // among others): a read of the file's header, in the cache already once the unit has
  // begun. The version's row is read only when it moved.
  std::optional<std::string> versionRead() override {
    if (!watching_) return std::nullopt;
    std::string cookie = value("PRAGMA main.schema_version");
    if (cookie == cookie_) return std::nullopt;
    cookie_ = cookie;
    return value("SELECT VALEUR FROM DOSSIER_INFO WHERE CLE = 'schema_version'");
  }

  // SQLite may have rolled the unit back itself (a full disk, a failed commit).
  void rollback() override {
    if (!sqlite3_get_autocommit(db_)) exec("ROLLBACK");
  }
  bool writing() const override { return sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE; }
  int changes() const override { return sqlite3_changes(db_); }

  std::vector<Colonne> columns(const std::string& table) override {
    std::vector<Colonne> columns;
    sqlite3_stmt* stmt = nullptr;
    // table_xinfo, unlike table_info, lists the generated columns too, in the order
    // SELECT * gives them.
    std::string sql = "PRAGMA table_xinfo(" + quoteIdent(table) + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail(db_, sql);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      const unsigned char* type = sqlite3_column_text(stmt, 2);
      int hidden = sqlite3_column_int(stmt, 6);  // 2 and 3: generated, virtual or stored
      std::string declared = type ? reinterpret_cast<const char*>(type) : "";
      // A declared type ending in KEPT: the dossier's triggers keep the column from
      // other tables; like a generated one, it is read, never written.
      bool kept = declared.size() >= 5 && declared.compare(declared.size() - 5, 5, " KEPT") == 0;
      bool computed = hidden == 2 || hidden == 3;
      columns.push_back({name, genreOf(declared), sqlite3_column_int(stmt, 5) > 0, computed || kept, computed});
    }
    sqlite3_finalize(stmt);
    return columns;
  }

  std::vector<std::string> indexColumns(const std::string& index) override {
    std::vector<std::string> names;
    sqlite3_stmt* stmt = nullptr;
    std::string sql = "SELECT name FROM pragma_index_info(?) ORDER BY seqno";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) fail(db_, sql);
    sqlite3_bind_text(stmt, 1, index.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    return names;
  }

  const char* tableExistsQuery() const override {
    return "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = ?1 UNION ALL "
           "SELECT 1 FROM sqlite_temp_schema WHERE type = 'table' AND name = ?1";
  }

  // SQLite's own reading of the schema, without scanning it. A table another connection
  // created since may be unknown to it: that answer goes to the request above.
  bool knowsTable(const std::string& table) override {
    for (const char* schema : {"temp", "main"})
      if (sqlite3_table_column_metadata(db_, schema, table.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr) == SQLITE_OK)
        return true;
    return false;
  }

  const char* dossierTablesQuery() const override {
    return "SELECT name FROM main.sqlite_schema WHERE type = 'table'";
  }
  std::string selectList(const std::vector<Colonne>&) const override { return "*"; }

  void createTemporaryCopy(const std::string& model, const std::string& name) override {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT sql FROM main.sqlite_schema WHERE type = 'table' AND name = ?", -1, &raw,
                           nullptr) != SQLITE_OK)
      fail(db_, "copie de « " + model + " »");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> query(raw, sqlite3_finalize);
    sqlite3_bind_text(raw, 1, model.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(raw) != SQLITE_ROW) throw HostError("table « " + model + " » inconnue du dictionnaire");
    std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
    query.reset();
    exec("DROP TABLE IF EXISTS " + temporary(name));
    exec("CREATE TEMP TABLE " + quoteIdent(name) + " " + sql.substr(sql.find('(')));
    // Its indexes too, each named after the copy as the model's is after the model: a
    // work table may hold thousands of rows (a client's open due dates), read in the
    // order of one of them.
    if (sqlite3_prepare_v2(db_, "SELECT name, sql FROM main.sqlite_schema WHERE type = 'index' AND tbl_name = ? "
                                "AND sql IS NOT NULL ORDER BY name",
                           -1, &raw, nullptr) != SQLITE_OK)
      fail(db_, "copie de « " + model + " »");
    query.reset(raw);
    sqlite3_bind_text(raw, 1, model.c_str(), -1, SQLITE_TRANSIENT);
    std::vector<std::string> indexes;
    while (sqlite3_step(raw) == SQLITE_ROW) {
      std::string index = reinterpret_cast<const char*>(sqlite3_column_text(raw, 0));
      std::string made = reinterpret_cast<const char*>(sqlite3_column_text(raw, 1));
      index = index.rfind(model, 0) == 0 ? name + index.substr(model.size()) : name + "_" + index;
      indexes.push_back(std::string(made.rfind("CREATE UNIQUE", 0) == 0 ? "CREATE UNIQUE" : "CREATE") +
                        " INDEX temp." + quoteIdent(index) + " ON " + quoteIdent(name) + " " +
                        made.substr(made.find('(')));
    }
    query.reset();
    for (const std::string& index : indexes) exec(index);
  }

  std::string temporary(const std::string& name) const override { return "temp." + quoteIdent(name); }

  std::string dictionary(std::string_view sql) const override { return std::string(sql); }
  // SQLite seeks an index with one lower bound per column: +COLUMN keeps it from one.
  std::string unindexed(const std::string& column) const override { return "+" + column; }
  bool seeksRowComparisons() const override { return false; }
  std::string fingerprintCall(const std::vector<std::string>& columns) const override {
    std::string sql = "empreinte_ligne(";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i];
    return sql + ")";
  }

  RowNumbers rowNumbers(const std::string& table) override {
    // A lone primary key declared INTEGER is the row's number itself.
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT count(*) = 1 AND max(upper(type)) = 'INTEGER' FROM pragma_table_info(?) "
                           "WHERE pk > 0", -1, &raw, nullptr) != SQLITE_OK)
      fail(db_, "clé de « " + table + " »");
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> query(raw, sqlite3_finalize);
    sqlite3_bind_text(raw, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    return {sqlite3_step(raw) != SQLITE_ROW || sqlite3_column_int(raw, 0) == 0, ""};
  }
  // The next row takes the number after the largest in the table.
  void numbersTaken(const std::string&) override {}

  void readOnly(const std::string& why) override {
    read_only_ = why;
    // Statements already compiled were judged without the rule: setting it makes
    // SQLite compile each again before its next use.
    sqlite3_set_authorizer(db_, refuseDossierWrites, nullptr);
  }

  sqlite3* raw() override { return db_; }

  // Makes the dossier's file ready for work, and reads its schema version.
  void openDossier(const std::string& path, std::string* version);

 private:
  // Whether SQLite finds every page of the dossier in its place (its quick check).
  bool whole(const std::string& path);
  // Throws HostError saying why the dossier `path` cannot be used and what to do:
  // a file this connection may only read, or a log beside it that would damage it.
  [[noreturn]] void refuseReadOnly(const std::string& path);
  [[noreturn]] void refuseLeftLog(const std::string& path);

  void unit(const std::string& sql) {
    auto it = units_.find(sql);
    if (it == units_.end()) it = units_.emplace(sql, compile(sql)).first;
    it->second->step();
    it->second->reset();
  }
  // The first column of the first row of `sql`, kept compiled as unit() keeps its own.
  std::string value(const std::string& sql) {
    auto it = units_.find(sql);
    if (it == units_.end()) it = units_.emplace(sql, compile(sql)).first;
    std::string text = it->second->step() ? it->second->text(0) : "";
    it->second->reset();
    return text;
  }

  // Copying the log back into the dossier (a checkpoint) writes pages all over the
  // file and waits for the disk. SQLite does it in whichever commit finds the log long
  // enough, and that was now and then a gesture that only drew line numbers, ten times
  // its usual time on a large dossier. Saves and removals do it instead (commit()); a
  // log that grows without them (an import, a generated year) is copied back at a
  // bound ten times longer.
  static int logWritten(void* self, sqlite3* db, const char* name, int pages) {
    static_cast<SqliteConnection*>(self)->log_pages_ = pages;
    if (pages >= 10 * kLogCopiedBySave)
      sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
  }

  // Puts the write-ahead log on the disk: every unit committed so far survives a power
  // cut. The commit itself is done; a disk that refuses is reported, so that nobody is
  // told an operation is kept when it may not be. False when there is no log to put.
  bool syncLog() {
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log || !log->pMethods)
      return false;
    if (int rc = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL); rc != SQLITE_OK)
      throw Database::NonGarde("le disque n'a pas confirmé l'écriture du dossier (" +
                               std::string(sqlite3_errstr(rc)) +
                               ") : ce qui vient d'être enregistré peut ne pas survivre à une coupure de courant");
    return true;
  }

  sqlite3* db_;
  std::string read_only_;  // why nothing may be written; empty when it may
  int log_pages_ = 0;      // in the write-ahead log after the last commit
  bool watching_ = false;  // see watchVersion()
  std::optional<std::string> cookie_;  // the schema's cookie when the version was last read
  std::map<std::string, std::unique_ptr<storage::Compiled>> units_;
};

void SqliteConnection::openDossier(const std::string& path, std::string* version) {
  // SQLite opens a file it may not write read-only, without a word: every action
  // would then fail at its first write.
  if (sqlite3_db_readonly(db_, "main") == 1) refuseReadOnly(path);
  // Until the dossier is found whole, closing copies nothing of a log left beside it
  // into the file (below).
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  logRecovered = false;
  // The first read of the file tells a locked, unreadable or foreign file apart.
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT VALEUR FROM DOSSIER_INFO WHERE CLE = 'schema_version'", -1, &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> query(raw, sqlite3_finalize);
  if (rc == SQLITE_OK) rc = sqlite3_step(raw);
  if (rc == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(raw, 0);
    *version = text ? reinterpret_cast<const char*>(text) : "";
  } else if (rc != SQLITE_DONE) {
    int code = sqlite3_extended_errcode(db_);
    if (logRecovered && (code & 0xFF) == SQLITE_CORRUPT) refuseLeftLog(path);
    // A database of another program: readable, but without the dossier's own table.
    if (code == SQLITE_ERROR) throw HostError("« " + path + " » n'est pas un dossier");
    unusable(path, db_, code);
  }
  query.reset();
  // A log left beside the file (a program stopped while it wrote, or the file put back
  // by hand under another file's log) was read back by this connection, the first to
  // open the dossier since. SQLite checks each page of the log, not that the log is
  // the file's: another file's pages would damage the dossier, silently, and closing
  // would copy them into it for good. The whole file is read once, in that case only.
  if (logRecovered && !whole(path)) refuseLeftLog(path);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  if (sqlite3_exec(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) !=
      SQLITE_OK)
    unusable(path, db_, sqlite3_extended_errcode(db_));
  sqlite3_wal_hook(db_, &SqliteConnection::logWritten, this);
}

bool SqliteConnection::whole(const std::string& path) {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check(1)", -1, &raw, nullptr);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> check(raw, sqlite3_finalize);
  if (rc == SQLITE_OK) rc = sqlite3_step(raw);
  if (rc == SQLITE_ROW) {
    const unsigned char* said = sqlite3_column_text(raw, 0);
    return said && std::strcmp(reinterpret_cast<const char*>(said), "ok") == 0;
  }
  if ((sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_CORRUPT) return false;
  unusable(path, db_, sqlite3_extended_errcode(db_));
}

void SqliteConnection::refuseReadOnly(const std::string& path) {
  const int error = ::access(path.c_str(), W_OK) == 0 ? EROFS : errno;
  const std::string refused = "le dossier « " + path + " » ne peut être ouvert : ",
                    readers = " ; même les commandes qui ne font que lire un dossier ont besoin d'y écrire : ";
  if (error == EROFS)
    throw HostError(refused + "le fichier est sur un support en lecture seule" + readers +
                    "copiez-le (cp) sur un disque où vous pouvez écrire, et ouvrez la copie");
  if (error != EACCES && error != EPERM) unusable(path, db_, SQLITE_READONLY);
  struct stat file {};
  const passwd* owner = ::stat(path.c_str(), &file) == 0 ? ::getpwuid(file.st_uid) : nullptr;
  throw HostError(refused + "vous n'avez pas le droit d'écrire dans ce fichier" +
                  (owner ? std::string(", qui appartient à « ") + owner->pw_name + " »" : std::string()) + readers +
                  "demandez ce droit à son propriétaire, ou copiez le fichier (cp) dans un répertoire à vous, quand "
                  "aucun journal « " + path + "-wal » n'est à côté de lui, et ouvrez la copie");
}

void SqliteConnection::refuseLeftLog(const std::string& path) {
  throw HostError("le dossier « " + path + " » ne peut être ouvert : le journal « " + path +
                  "-wal » laissé à côté de lui l'endommagerait, ce n'est sans doute pas le sien (un fichier remis en "
                  "place à la main sans son propre journal ?) ; rien n'y a été écrit : mettez ce journal de côté (ne le "
                  "supprimez pas) et ouvrez de nouveau le dossier, ou reprenez une copie faite par mirvae copier");
}

}  // namespace

void storage::dieBeforeWriteIfAsked(bool writes) {
  static const long long at = [] {
    const char* text = std::getenv("MIRVAE_FAULT_KILL_AT_WRITE");
    return text ? std::atoll(text) : 0LL;
  }();
  static long long count = 0;
  if (at > 0 && writes && ++count == at) std::_Exit(137);
}

std::string systemReason(int error) { return knownSystemReason(error).value_or(std::strerror(error)); }

std::unique_ptr<storage::Connection> storage::openSqlite(const std::string& path, bool create, std::string* version) {
  if (create) {
    auto connection = std::make_unique<SqliteConnection>(openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    connection->exec("PRAGMA foreign_keys = ON");
    return connection;
  }
  if (!std::filesystem::exists(path)) throw HostError("dossier « " + path + " » introuvable");
  if (!std::filesystem::is_regular_file(path)) throw HostError("« " + path + " » n'est pas un dossier");
  auto connection = std::make_unique<SqliteConnection>(openFile(path, SQLITE_OPEN_READWRITE));
  connection->openDossier(path, version);
  return connection;
}

}  // namespace host
