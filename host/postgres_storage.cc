// The server engine: a dossier is one schema of a PostgreSQL base, reached through
// libpq.
//
// How the host's promises are kept here:
//   - A unit is one SERIALIZABLE transaction: each behaves as if it ran alone, as
//     units do on SQLite, where they never interleave. A serialization failure or a
//     deadlock met inside a unit throws UniteARecommencer, and the unit is played
//     again from a fresh reading.
//   - Writers take turns, as on SQLite, and readers never wait: a unit that writes
//     the dossier holds the dossier's advisory lock from its first write to its end,
//     an immediate unit from before its transaction begins, so that its snapshot is
//     taken once the wait is over. No other unit writes while an immediate one runs:
//     it never meets a conflict it could not replay (the commands outside the
//     screens), nor does an action played again after a conflict. An immediate unit
//     waits up to ten seconds for the lock, as on SQLite; a unit begun reading does
//     not wait at its first write: when another holds the lock, it is played again
//     as an immediate one.
//   - Identifiers are case-insensitive as on SQLite: a quoted name is folded to
//     lower case as an unquoted one is, and names are given back in upper case, the
//     dictionary's own spelling.
//   - Rows are read one at a time (libpq's single-row mode); a statement started
//     while another's rows are still coming takes the rest of those into memory
//     first, since one connection runs one statement at a time.
//   - The dossier's declared types are domains of the dossier's schema, read back
//     through the catalog: see postgresType(). A row's number (SQLite's rowid) is a
//     column ROWID of each table, an identity, which the dictionary does not show.
#include <libpq-fe.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "host/error.h"
#include "host/storage.h"

namespace host {

namespace {

using storage::kBusySeconds;
constexpr Oid kBytea = 17;  // a BLOB column's type

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// ------------------------------------------------------------------- SQL text

// A statement's text cut into what matters here: words (lower case), quoted names
// (folded), and the rest, skipping literals and comments.
struct Token {
  enum Kind { word, name, other } kind;
  std::string text;
};

// Rewrites `sql` for the server: `?` and `?N` become `$n` and `$N`, a quoted name is
// folded to lower case; string literals (standard, escaped or dollar-quoted) and
// comments are copied as they are. `tokens` receives the statements' tokens, `;`
// among them as `other`, and `parameters` the highest parameter number; `unused`, when
// given, the first number below it that the text never uses (0 when none): the server
// cannot type such a parameter, where SQLite lets it be.
std::string translate(std::string_view sql, std::vector<Token>* tokens, int* parameters, int* unused = nullptr) {
  std::string out;
  out.reserve(sql.size() + 8);
  int highest = 0;
  std::vector<bool> used;
  std::size_t i = 0, n = sql.size();
  auto ident = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); };
  while (i < n) {
    char c = sql[i];
    if (c == '\'' || ((c == 'E' || c == 'e') && i + 1 < n && sql[i + 1] == '\'' && (i == 0 || !ident(sql[i - 1])))) {
      bool escaped = c != '\'';
      std::size_t start = i;
      i += escaped ? 2 : 1;
      while (i < n) {
        if (escaped && sql[i] == '\\') {
          i += 2;
          continue;
        }
        if (sql[i] == '\'') {
          if (i + 1 < n && sql[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        ++i;
      }
      out.append(sql.substr(start, i - start));
      tokens->push_back({Token::other, "'"});
    } else if (c == '"') {
      ++i;
      std::string name;
      while (i < n) {
        if (sql[i] == '"') {
          if (i + 1 < n && sql[i + 1] == '"') {
            name += '"';
            i += 2;
            continue;
          }
          break;
        }
        name += sql[i++];
      }
      ++i;
      name = lower(name);
      out += quoteIdent(name);
      tokens->push_back({Token::name, name});
    } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
      std::size_t end = sql.find('\n', i);
      end = end == std::string_view::npos ? n : end;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
      std::size_t end = sql.find("*/", i + 2);
      end = end == std::string_view::npos ? n : end + 2;
      out.append(sql.substr(i, end - i));
      i = end;
    } else if (c == '$' && (i == 0 || !ident(sql[i - 1])) && i + 1 < n &&
               !std::isdigit(static_cast<unsigned char>(sql[i + 1]))) {
      // A dollar quote: $$...$$ or $tag$...$tag$.
      std::size_t close = sql.find('$', i + 1);
      std::string_view tag = close == std::string_view::npos ? std::string_view() : sql.substr(i, close - i + 1);
      std::size_t end = tag.empty() ? std::string_view::npos : sql.find(tag, close + 1);
      end = end == std::string_view::npos ? n : end + tag.size();
      out.append(sql.substr(i, end - i));
      tokens->push_back({Token::other, "'"});
      i = end;
    } else if (c == '?') {
      // As SQLite numbers them: a bare `?` takes the number after the highest so far.
      std::size_t start = ++i;
      while (i < n && std::isdigit(static_cast<unsigned char>(sql[i]))) ++i;
      int number = highest + 1;
      if (i > start) std::from_chars(sql.data() + start, sql.data() + i, number);
      highest = std::max(highest, number);
      if (number > 0 && number <= 32766) {
        if (used.size() < static_cast<std::size_t>(number)) used.resize(static_cast<std::size_t>(number));
        used[static_cast<std::size_t>(number - 1)] = true;
      }
      out += "$" + std::to_string(number);
      tokens->push_back({Token::other, "?"});
    } else if (ident(c)) {
      std::size_t start = i;
      while (i < n && ident(sql[i])) ++i;
      out.append(sql.substr(start, i - start));
      tokens->push_back({Token::word, lower(std::string(sql.substr(start, i - start)))});
    } else {
      out += c;
      if (!std::isspace(static_cast<unsigned char>(c))) tokens->push_back({Token::other, std::string(1, c)});
      ++i;
    }
  }
  *parameters = highest;
  if (unused) {
    auto gap = std::find(used.begin(), used.end(), false);
    *unused = gap == used.end() ? 0 : static_cast<int>(gap - used.begin()) + 1;
  }
  return out;
}

// What one statement writes, judged from its text.
struct Target {
  enum Kind { none, table, dossier } kind = none;  // nothing, the table named, the dossier
  std::string schema, name;                        // of `table`
};

Target targetOf(const std::vector<Token>& t, std::size_t from, std::size_t to) {
  auto word = [&](std::size_t i, const char* w) { return i < to && t[i].kind == Token::word && t[i].text == w; };
  auto named = [&](std::size_t i) {
    Target target{Target::table, "", ""};
    if (i >= to || t[i].kind == Token::other) return Target{Target::dossier, "", ""};
    target.name = t[i].text;
    if (i + 2 < to && t[i + 1].kind == Token::other && t[i + 1].text == ".") {
      target.schema = target.name;
      target.name = t[i + 2].text;
    }
    return target;
  };
  if (from >= to || t[from].kind != Token::word) return {Target::dossier, "", ""};
  const std::string& first = t[from].text;
  std::size_t i = from + 1;
  if (first == "select" || first == "values" || first == "with" || first == "table" || first == "show") {
    // A data-changing clause or a SELECT INTO in a read is a write of the dossier.
    for (std::size_t k = from; k < to; ++k) {
      if (t[k].kind != Token::word) continue;
      const std::string& w = t[k].text;
      bool locking = w == "update" && k > from && t[k - 1].kind == Token::word &&
                     (t[k - 1].text == "for" || t[k - 1].text == "key");
      if (w == "insert" || w == "delete" || w == "merge" || w == "truncate" || w == "into" ||
          (w == "update" && !locking))
        return {Target::dossier, "", ""};
    }
    return {};
  }
  if (first == "begin" || first == "commit" || first == "rollback" || first == "savepoint" || first == "release" ||
      first == "set" || first == "end")
    return {};
  if (first == "insert" && word(i, "into")) return named(i + 1);
  if (first == "update") return named(word(i, "only") ? i + 1 : i);
  if (first == "delete" && word(i, "from")) return named(word(i + 1, "only") ? i + 2 : i + 1);
  if (first == "create") {
    if (word(i, "local")) ++i;
    if ((word(i, "temp") || word(i, "temporary")) && word(i + 1, "table")) {
      Target made = named(word(i + 2, "if") ? i + 5 : i + 2);
      return {Target::table, "pg_temp", made.kind == Target::table ? made.name : ""};
    }
  }
  if (first == "drop" && word(i, "table")) {
    i += word(i + 1, "if") && word(i + 2, "exists") ? 3 : 1;
    return named(i);
  }
  return {Target::dossier, "", ""};
}

// ------------------------------------------------------------------- errors

std::string firstLine(const char* text) {
  std::string line = text ? text : "";
  line = line.substr(0, line.find('\n'));
  return line;
}

// ------------------------------------------------------------------- connection

class PgStatement;

class PgConnection final : public storage::Connection {
 public:
  PgConnection(PGconn* conn, std::string shown) : conn_(conn), shown_(std::move(shown)) {}
  ~PgConnection() override { PQfinish(conn_); }

  std::unique_ptr<storage::Compiled> compile(const std::string& sql) override;
  void exec(std::string_view sql) override;
  void begin(Database::Verrou verrou) override;
  bool tryBegin() override;
  int statementCount(const std::string& sql) override;
  bool commit(bool forced) override;
  void rollback() override;
  bool writing() const override { return in_unit_ && wrote_; }
  int changes() const override { return changes_; }
  std::optional<unsigned long long> stableReading() const override {
    return in_unit_ || held_ ? std::optional(reading_) : std::nullopt;
  }
  void holdReading(bool hold) override {
    held_ = hold;
    if (hold) ++reading_;
  }
  std::optional<unsigned long long> ownReading(const std::string& table) const override {
    auto written = written_.find(lower(table));
    return written == written_.end() ? own_reading_ : std::max(own_reading_, written->second);
  }
  std::optional<unsigned long long> ownWrites(const std::string& table) const override {
    auto written = written_.find(lower(table));
    return written == written_.end() ? unnamed_writes_ : std::max(unnamed_writes_, written->second);
  }
  bool failed() const override { return in_unit_ && failed_; }
  std::vector<Colonne> columns(const std::string& table) override;
  std::vector<std::string> indexColumns(const std::string& index) override;
  const char* tableExistsQuery() const override {
    return "SELECT 1 FROM pg_class WHERE oid = to_regclass(quote_ident(lower(?))) AND relkind IN ('r', 'p')";
  }
  const char* dossierTablesQuery() const override {
    return "SELECT upper(relname) FROM pg_class WHERE relnamespace = to_regnamespace(quote_ident(current_schema())) "
           "AND relkind IN ('r', 'p')";
  }
  std::string selectList(const std::vector<Colonne>& columns) const override {
    std::string list;
    for (const Colonne& c : columns) list += (list.empty() ? "" : ", ") + quoteIdent(c.name);
    return list;
  }
  void createTemporaryCopy(const std::string& model, const std::string& name) override;
  std::string temporary(const std::string& name) const override { return "pg_temp." + quoteIdent(lower(name)); }
  std::string dictionary(std::string_view sql) const override { return storage::postgresDictionary(sql); }
  // The server keeps the tighter of two bounds of a column by itself.
  std::string unindexed(const std::string& column) const override { return column; }
  // A row comparison is sought whole in an index of its columns; the requests that
  // spell it otherwise, in parts, are appended and sorted whole.
  bool seeksRowComparisons() const override { return true; }
  std::string fingerprintCall(const std::vector<std::string>& columns) const override {
    std::string sql = "empreinte_ligne(";
    for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + columns[i] + "::text";
    return sql + ")";
  }
  RowNumbers rowNumbers(const std::string&) override { return {true, " OVERRIDING SYSTEM VALUE"}; }
  void numbersTaken(const std::string& table) override {
    std::string name = quoteIdent(lower(table));
    run("SELECT setval(pg_get_serial_sequence(" + quoteText(name) + ", 'rowid'), max(rowid)) FROM " + name +
        " HAVING count(*) > 0");
  }
  void readOnly(const std::string& why) override { read_only_ = why; }
  // Before a unit's first write of the dossier: takes the dossier's writer's lock, or
  // has the unit start again when another holds it.
  void claimWriter();
  // Takes the dossier's writer's lock if no one holds it; says whether it holds it.
  bool tryWriterLock();
  const std::string& readOnlyReason() const { return read_only_; }
  sqlite3* raw() override { return nullptr; }

  // Sets the connection up for the dossier in `schema`, making it when `create`.
  void openSchema(const std::string& schema, bool create, std::string* version);

  PGconn* conn() { return conn_; }
  // How many times the connection was opened again (see reopenIfLost()): a statement
  // prepared before is prepared again on the new one.
  unsigned long long opened() const { return opened_; }
  void whenReopened(std::function<void()> restore) override { restore_ = std::move(restore); }
  void watchVersion() override { watching_ = true; }
  std::optional<std::string> versionRead() override { return std::exchange(version_read_, std::nullopt); }
  // Before a statement is sent: the one whose rows are still coming takes them in.
  void settle(PgStatement* next);
  void finished(PgStatement* statement) {
    if (active_ == statement) active_ = nullptr;
  }
  // `table`: the one table the statement writes, when its text names it ("": unknown).
  void running(PgStatement* statement, bool writes, bool writesDossier, const std::string& table) {
    active_ = statement;
    if (writes) ownWritten(table);
    if (writesDossier) ++reading_;
    if (writesDossier) wrote_ = true;
  }
  void counted(PGresult* result) {
    const char* status = PQcmdStatus(result);
    if (std::strncmp(status, "INSERT", 6) == 0 || std::strncmp(status, "UPDATE", 6) == 0 ||
        std::strncmp(status, "DELETE", 6) == 0 || std::strncmp(status, "MERGE", 5) == 0)
      changes_ = std::atoi(PQcmdTuples(result));
  }
  // The statement's write, judged: refused on a read-only connection when it would
  // write the dossier; true when it writes the dossier.
  bool judge(const std::vector<Token>& tokens, std::size_t from, std::size_t to);
  // Throws what `result` says went wrong, after `what`; the unit under way, if any, has
  // failed with it unless `spoils` is false (the server was told to forget the failure).
  [[noreturn]] void fail(PGresult* result, const std::string& what, bool spoils = true);
  // A failure met while rows unread were dropped: said at the next use.
  void keepFailure(PGresult* result) {
    failed_ = failed_ || in_unit_;
    if (!dropped_failure_) dropped_failure_ = describe(result);
  }
  void throwKeptFailure() {
    if (!dropped_failure_) return;
    std::string text = std::exchange(dropped_failure_, std::nullopt).value();
    throw HostError(text);
  }
  void retire(std::string name) { retired_.push_back(std::move(name)); }
  // Outside a unit: a connection the server has closed (restarted since, or its
  // process ended) is opened again with the same settings; throws when the server
  // still does not answer.
  void reopenIfLost();

 private:
  std::string describe(PGresult* result);
  // Runs `sql` (several statements or one) and checks each result; gives the status
  // of the last, and into `value` the first value of the last that gave rows.
  std::string run(const std::string& sql, std::optional<std::string>* value = nullptr);
  std::optional<std::string> single(const std::string& sql, const std::string& parameter);
  void dropRetired();
  void startUnit();
  // The session's settings, on a new connection or one opened again.
  void setUp();
  void beginUnit(Database::Verrou verrou);
  std::string lockKey() const { return "hashtext(" + quoteText(schema_) + ")"; }

  PGconn* conn_;
  std::string shown_;
  std::string schema_;
  // A new dossier's schema and functions, made by the first unit so that they go
  // with it when it fails (or at the first statement, when one comes outside a unit).
  std::string creating_;
  void makePendingSchema() {
    if (in_unit_ || creating_.empty()) return;
    run(creating_);
    creating_.clear();
  }
  unsigned long long opened_ = 0;
  // Opened again, and not yet set up with its temporary tables made again by restore_
  // (which runs while restoring_).
  bool reopening_ = false, restoring_ = false;
  std::function<void()> restore_;
  bool watching_ = false;  // see watchVersion()
  std::optional<std::string> version_read_;
  std::string read_only_;
  bool in_unit_ = false, wrote_ = false, writer_ = false;  // writer_: holds the dossier's writer's lock
  bool failed_ = false;                                      // see failed()
  bool held_ = false;                                       // see holdReading()
  // See stableReading() and ownReading(): reading_ changes with each write of the
  // dossier. own_reading_ changes with each write whose table is not known, each unit's
  // end and each statement run whole (run(): begins, ends, savepoints, what exec()
  // runs); written_ keeps, by table, when it was last written. Both are drawn from
  // stamps_, so that a table's reading never comes back to a number it had.
  unsigned long long reading_ = 0, own_reading_ = 0, stamps_ = 0;
  std::map<std::string, unsigned long long> written_;
  // See ownWrites(): when a write last named no table.
  unsigned long long unnamed_writes_ = 0;
  void ownChanged(const std::string& table = "") {
    if (table.empty())
      own_reading_ = ++stamps_;
    else
      written_[table] = ++stamps_;
  }
  void ownWritten(const std::string& table) {
    ownChanged(table);
    if (table.empty()) unnamed_writes_ = stamps_;
  }
  int changes_ = 0;
  PgStatement* active_ = nullptr;
  std::optional<std::string> dropped_failure_;
  long long statements_ = 0;
  std::vector<std::string> retired_;  // prepared statements to drop outside a unit
};

class PgStatement final : public storage::Compiled {
 public:
  PgStatement(PgConnection& connection, std::string name, std::string text, int parameters, bool writes,
              bool writesDossier, std::string table, PGresult* description)
      : connection_(connection),
        name_(std::move(name)),
        text_(std::move(text)),
        opened_(connection.opened()),
        values_(static_cast<std::size_t>(parameters)),
        writes_(writes),
        writes_dossier_(writesDossier),
        table_(std::move(table)),
        description_(description) {
    for (int i = 0; i < PQnparams(description) && i < parameters; ++i)
      if (PQparamtype(description, i) == kBytea) bytes_.push_back(i);
  }
  ~PgStatement() override {
    drop();
    PQclear(description_);
    if (opened_ == connection_.opened()) connection_.retire(name_);
  }

  void bindText(int index, std::string_view text) override { slot(index) = std::string(text); }
  void bindInteger(int index, long long n) override { slot(index) = std::to_string(n); }
  void bindReal(int index, double d) override {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
    slot(index) = std::string(buffer, end);
  }

  bool step() override {
    // After its last row, a statement stepped again runs again, as on SQLite.
    if (state_ == State::idle || state_ == State::done) send();
    PQclear(row_);
    row_ = nullptr;
    PGresult* result = nullptr;
    if (!kept_.empty()) {
      result = kept_.front();
      kept_.pop_front();
    } else if (state_ == State::running) {
      result = PQgetResult(connection_.conn());
    }
    if (result && PQresultStatus(result) == PGRES_SINGLE_TUPLE) {
      row_ = result;
      return true;
    }
    // The end of the rows, or a failure: nothing more comes for this run.
    finish();
    if (result && PQresultStatus(result) != PGRES_TUPLES_OK && PQresultStatus(result) != PGRES_COMMAND_OK)
      connection_.fail(result, "");
    if (result) connection_.counted(result);
    PQclear(result);
    return false;
  }

  void reset() override {
    drop();
    for (auto& value : values_) value.reset();
  }

  int columnCount() const override { return PQnfields(description_); }
  std::string columnName(int column) const override {
    const char* name = PQfname(description_, column);
    return name ? upper(name) : "";
  }
  std::string text(int column) const override {
    if (!row_ || PQgetisnull(row_, 0, column)) return "";
    const char* value = PQgetvalue(row_, 0, column);
    if (PQftype(description_, column) != kBytea)
      return std::string(value, static_cast<std::size_t>(PQgetlength(row_, 0, column)));
    // The server writes bytes out as hex text ("\x00ff"): a BLOB reads back as stored.
    std::size_t size = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &size);
    if (!bytes) throw HostError("base de données : mémoire épuisée");
    std::string out(reinterpret_cast<const char*>(bytes), size);
    PQfreemem(bytes);
    return out;
  }
  long long integer(int column) const override {
    if (!row_ || PQgetisnull(row_, 0, column)) return 0;
    const char* value = PQgetvalue(row_, 0, column);
    if (value[0] == 't' && value[1] == '\0') return 1;  // a boolean, as SQLite gives it
    long long n = 0;
    const char* end = value + PQgetlength(row_, 0, column);
    if (auto [ptr, ec] = std::from_chars(value, end, n); ec == std::errc() && ptr == end) return n;
    return static_cast<long long>(std::strtod(value, nullptr));
  }
  double real(int column) const override {
    return !row_ || PQgetisnull(row_, 0, column) ? 0.0 : std::strtod(PQgetvalue(row_, 0, column), nullptr);
  }
  bool isNull(int column) const override { return !row_ || PQgetisnull(row_, 0, column); }
  bool readsOnly() const override { return !writes_; }

  // SHA-256 of each value's text after its length ("T3:abc"), or "N" for no value;
  // the first eight bytes, big-endian, as the SQL function computes them.
  long long fingerprint(const std::vector<int>& columns) const override {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    auto mix = [&state](const char* bytes, std::size_t size) {
      crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes), size);
    };
    for (int column : columns) {
      if (!row_ || PQgetisnull(row_, 0, column)) {
        mix("N", 1);
        continue;
      }
      int length = PQgetlength(row_, 0, column);
      std::string head = "T" + std::to_string(length) + ":";
      mix(head.data(), head.size());
      mix(PQgetvalue(row_, 0, column), static_cast<std::size_t>(length));
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    unsigned long long hash = 0;
    for (int i = 0; i < 8; ++i) hash = (hash << 8) | digest[i];
    return static_cast<long long>(hash);
  }

  // Takes the rest of this run's rows into memory, so that another statement can run.
  void takeRest() {
    while (PGresult* result = PQgetResult(connection_.conn())) kept_.push_back(result);
    state_ = State::taken;
    connection_.finished(this);
  }

 private:
  enum class State { idle, running, taken, done };

  std::optional<std::string>& slot(int index) {
    if (index < 1 || index > static_cast<int>(values_.size()))
      throw HostError("liaison d'une valeur : la requête n'a pas de paramètre " + std::to_string(index));
    return values_[static_cast<std::size_t>(index - 1)];
  }

  void send() {
    // Compiled before the connection became read-only, and judged then.
    if (writes_dossier_ && !connection_.readOnlyReason().empty()) throw HostError(connection_.readOnlyReason());
    connection_.reopenIfLost();
    connection_.throwKeptFailure();
    if (writes_dossier_) connection_.claimWriter();
    connection_.settle(this);
    if (opened_ != connection_.opened()) {
      // Prepared on a connection since opened again.
      PGresult* prepared = PQprepare(connection_.conn(), name_.c_str(), text_.c_str(),
                                     static_cast<int>(values_.size()), nullptr);
      if (PQresultStatus(prepared) != PGRES_COMMAND_OK) connection_.fail(prepared, "");
      PQclear(prepared);
      opened_ = connection_.opened();
    }
    storage::dieBeforeWriteIfAsked(writes_);
    std::vector<const char*> values;
    values.reserve(values_.size());
    for (const auto& value : values_) values.push_back(value ? value->c_str() : nullptr);
    // Bytes go as they are, in binary: as text they would have to be valid UTF-8
    // without NUL, and a backslash would be read as an escape.
    std::vector<int> lengths, formats;
    if (!bytes_.empty()) {
      lengths.assign(values_.size(), 0);
      formats.assign(values_.size(), 0);
      for (int i : bytes_) {
        formats[i] = 1;
        lengths[i] = values_[i] ? static_cast<int>(values_[i]->size()) : 0;
      }
    }
    if (!PQsendQueryPrepared(connection_.conn(), name_.c_str(), static_cast<int>(values.size()), values.data(),
                             bytes_.empty() ? nullptr : lengths.data(), bytes_.empty() ? nullptr : formats.data(), 0))
      connection_.fail(nullptr, "");
    PQsetSingleRowMode(connection_.conn());
    state_ = State::running;
    connection_.running(this, writes_, writes_dossier_, table_);
  }

  // Ends the run: what is still coming, or kept, is read and dropped (a failure
  // among it is said at the connection's next use).
  void drain() {
    auto dropped = [this](PGresult* result) {
      ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_FATAL_ERROR) connection_.keepFailure(result);
      else if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) connection_.counted(result);
      PQclear(result);
    };
    if (state_ == State::running)
      while (PGresult* rest = PQgetResult(connection_.conn())) dropped(rest);
    for (PGresult* kept : kept_) dropped(kept);
    kept_.clear();
    connection_.finished(this);
  }

  void finish() {
    drain();
    state_ = State::done;
  }

  void drop() {
    PQclear(row_);
    row_ = nullptr;
    drain();
    state_ = State::idle;
  }

  PgConnection& connection_;
  std::string name_;
  std::string text_;            // as the server reads it
  unsigned long long opened_;   // the connection's opening it was prepared on
  std::vector<std::optional<std::string>> values_;
  bool writes_, writes_dossier_;
  std::string table_;  // the table it writes, when its text names one
  PGresult* description_;
  std::vector<int> bytes_;  // the parameters that are BLOBs
  PGresult* row_ = nullptr;
  std::deque<PGresult*> kept_;
  State state_ = State::idle;
};

// ------------------------------------------------------------------- connection's work

void PgConnection::settle(PgStatement* next) {
  if (active_ && active_ != next) active_->takeRest();
}

std::string PgConnection::describe(PGresult* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string code = state ? state : "";
  std::string message = firstLine(result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr);
  if (message.empty()) message = firstLine(PQerrorMessage(conn_));
  const char* table = result ? PQresultErrorField(result, PG_DIAG_TABLE_NAME) : nullptr;
  std::string named = table ? " dans « " + upper(table) + " »" : "";
  // An error of libpq's own (no code) is one of the connection.
  bool own = code.empty() && result && PQresultStatus(result) == PGRES_FATAL_ERROR;
  if (PQstatus(conn_) == CONNECTION_BAD || own || code.starts_with("08") || code.starts_with("57P0"))
    return std::string("la connexion au serveur PostgreSQL est perdue") +
           (in_unit_ ? " ; rien de l'action en cours n'est enregistré" : "");
  if (code == "23505") return "base de données : une ligne de même clé existe déjà" + named;
  if (code == "23503") return "base de données : une ligne en désigne une autre qui n'existe pas" + named;
  if (code == "23502") return "base de données : une valeur obligatoire manque" + named;
  // The server names the table or column first, between double quotes.
  std::size_t open = message.find('"'), close = message.find('"', open + 1);
  std::string first = close == std::string::npos ? message : upper(message.substr(open + 1, close - open - 1));
  if (code == "42P01") return "base de données : table « " + first + " » inconnue";
  if (code == "42703") return "base de données : colonne « " + first + " » inconnue";
  if (code == "53100")
    return "le disque du serveur PostgreSQL est plein : rien n'est enregistré ; faites libérer de la place sur le "
           "serveur, puis réessayez";
  // Cancelled by the server: its statement_timeout (which the program's own connections
  // lift, see setUp(), unless a statement sets one again), or at an administrator's
  // request.
  if (code == "57014")
    return std::string("le serveur PostgreSQL a interrompu la requête") +
           (message.find("statement timeout") != std::string::npos
                ? " : elle a dépassé la durée qu'il permet (statement_timeout)"
                : " à la demande d'un administrateur") +
           " ; rien n'est enregistré";
  if (code == "25P02")
    return "base de données : une instruction précédente de l'unité a échoué ; rien n'en sera enregistré";
  if (code == "25006" && !read_only_.empty()) return read_only_;
  if (code == "55P03" || code == "40001" || code == "40P01")
    return "le dossier est occupé par un autre utilisateur depuis plus de " + std::to_string(kBusySeconds) +
           " secondes ; rien n'est enregistré, réessayez dans un instant";
  return "base de données : " + message;
}

void PgConnection::fail(PGresult* result, const std::string& what, bool spoils) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string code = state ? state : "";
  failed_ = failed_ || (in_unit_ && spoils);
  std::string text = describe(result);
  PQclear(result);
  if (in_unit_ && (code == "40001" || code == "40P01")) throw UniteARecommencer{};
  constexpr std::string_view generic = "base de données : ";
  throw HostError(what.empty() ? text : what + " : " + text.substr(text.starts_with(generic) ? generic.size() : 0));
}

std::string PgConnection::run(const std::string& sql, std::optional<std::string>* value) {
  throwKeptFailure();
  settle(nullptr);
  ++reading_, ownChanged();
  if (!PQsendQuery(conn_, sql.c_str())) fail(nullptr, "");
  PGresult* failure = nullptr;
  std::string status;
  while (PGresult* result = PQgetResult(conn_)) {
    ExecStatusType s = PQresultStatus(result);
    if ((s == PGRES_FATAL_ERROR || s == PGRES_NONFATAL_ERROR) && !failure) {
      failure = result;
      continue;
    }
    if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
      counted(result);
      status = PQcmdStatus(result);
    }
    if (value && s == PGRES_TUPLES_OK && PQntuples(result) > 0) *value = PQgetvalue(result, 0, 0);
    PQclear(result);
  }
  if (failure) fail(failure, "");
  if (PQstatus(conn_) == CONNECTION_BAD) fail(nullptr, "");
  return status;
}

// The first value of a one-parameter query, or nothing when it has no row.
std::optional<std::string> PgConnection::single(const std::string& sql, const std::string& parameter) {
  settle(nullptr);
  const char* values[] = {parameter.c_str()};
  PGresult* result = PQexecParams(conn_, sql.c_str(), 1, nullptr, values, nullptr, nullptr, 0);
  if (PQresultStatus(result) != PGRES_TUPLES_OK) fail(result, "");
  std::optional<std::string> value;
  if (PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
  PQclear(result);
  return value;
}

bool PgConnection::judge(const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
  Target target = targetOf(tokens, from, to);
  bool temporary = false;
  if (target.kind == Target::table) {
    temporary = target.schema == "pg_temp" ||
                (target.schema.empty() &&
                 single("SELECT relpersistence FROM pg_class WHERE oid = to_regclass(quote_ident($1))", target.name)
                         .value_or("") == "t");
  }
  bool dossier = target.kind == Target::dossier || (target.kind == Target::table && !temporary);
  if (dossier && !read_only_.empty()) throw HostError(read_only_);
  return dossier;
}

std::unique_ptr<storage::Compiled> PgConnection::compile(const std::string& sql) {
  reopenIfLost();
  throwKeptFailure();
  makePendingSchema();
  std::vector<Token> tokens;
  int parameters = 0, unused = 0;
  std::string text = translate(sql, &tokens, &parameters, &unused);
  if (unused)
    throw HostError("requête « " + sql + " » : son paramètre ?" + std::to_string(unused) +
                    " n'y figure pas, le serveur ne peut en connaître le type");
  bool writes = judge(tokens, 0, tokens.size());
  settle(nullptr);
  std::string name = "m" + std::to_string(++statements_);
  // A statement that cannot be compiled must not spoil the unit it is compiled in: it
  // is compiled behind a savepoint. The savepoint, the compiling, the savepoint's
  // release and the description go in one round trip (a pipeline: each its own
  // message, a failure skipping those after it).
  if (!PQenterPipelineMode(conn_)) fail(nullptr, "");
  bool sent = (!in_unit_ || PQsendQueryParams(conn_, "SAVEPOINT compiling", 0, nullptr, nullptr, nullptr, nullptr, 0)) &&
              PQsendPrepare(conn_, name.c_str(), text.c_str(), parameters, nullptr) &&
              (!in_unit_ ||
               PQsendQueryParams(conn_, "RELEASE SAVEPOINT compiling", 0, nullptr, nullptr, nullptr, nullptr, 0)) &&
              PQsendDescribePrepared(conn_, name.c_str()) && PQpipelineSync(conn_);
  // Each command's results, then the synchronisation's; nothing twice in a row: the
  // connection is lost.
  std::vector<PGresult*> results;
  bool lost = !sent;
  for (int nothing = 0; !lost;) {
    PGresult* result = PQgetResult(conn_);
    if (!result) {
      lost = ++nothing > 1 || PQstatus(conn_) == CONNECTION_BAD;
      continue;
    }
    nothing = 0;
    if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) {
      PQclear(result);
      break;
    }
    results.push_back(result);
  }
  PQexitPipelineMode(conn_);
  // The savepoint is made unless the unit had already failed, when the server refuses
  // it as it refuses everything until the unit ends.
  const bool savepoint = in_unit_ && !lost && !results.empty() && PQresultStatus(results.front()) != PGRES_FATAL_ERROR;
  // The description comes last, unless a command failed before it.
  PGresult *failure = nullptr, *description = nullptr;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!failure && PQresultStatus(results[i]) == PGRES_FATAL_ERROR) failure = results[i];
    else if (!failure && !lost && i + 1 == results.size()) description = results[i];
    else PQclear(results[i]);
  }
  if (!description) {
    if (savepoint) run("ROLLBACK TO SAVEPOINT compiling");
    fail(failure, "requête « " + sql + " »", !savepoint);
  }
  Target target = targetOf(tokens, 0, tokens.size());
  return std::make_unique<PgStatement>(*this, name, text, parameters, target.kind != Target::none, writes,
                                       target.kind == Target::table ? target.name : "", description);
}

void PgConnection::exec(std::string_view sql) {
  reopenIfLost();
  makePendingSchema();
  std::vector<Token> tokens;
  int parameters = 0;
  std::string text = translate(sql, &tokens, &parameters);
  bool writes = false;
  for (std::size_t from = 0, i = 0; i <= tokens.size(); ++i) {
    if (i < tokens.size() && !(tokens[i].kind == Token::other && tokens[i].text == ";")) continue;
    if (i > from) {
      writes = judge(tokens, from, i) || writes;
      if (Target target = targetOf(tokens, from, i); target.kind != Target::none) ownWritten(target.name);
    }
    from = i + 1;
  }
  if (writes && in_unit_) {
    claimWriter();
    wrote_ = true;
  }
  run(text);
}

void PgConnection::claimWriter() {
  if (!in_unit_ || writer_) return;
  // A unit writing now ends after this one's reading began: what it writes, this one
  // has not seen, and would most often fail on once it had waited its turn. This one
  // starts again at once instead, and waits its turn before it reads again.
  if (!tryWriterLock()) throw UniteARecommencer{};
}

void PgConnection::reopenIfLost() {
  if (in_unit_ || restoring_) return;
  // A server gone since leaves its end of the socket closed: reading what waits on it
  // (nothing, without waiting) finds that out.
  if (PQstatus(conn_) == CONNECTION_OK && !active_) PQconsumeInput(conn_);
  if (PQstatus(conn_) == CONNECTION_OK && !reopening_) return;
  if (PQstatus(conn_) != CONNECTION_OK) {
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK)
      throw HostError("la connexion au serveur PostgreSQL est perdue et le serveur ne répond pas encore ; "
                      "rien n'est enregistré, réessayez dans un instant");
    // What the old connection held is gone with it: its prepared statements (each is
    // prepared again at its next run), its temporary tables, its failures.
    ++opened_;
    retired_.clear();
    active_ = nullptr;
    dropped_failure_.reset();
    writer_ = false;
    reopening_ = true;
  }
  // Its settings and its temporary tables are made again before any statement runs on
  // it; when that fails, again at the next one.
  setUp();
  if (restore_) {
    restoring_ = true;
    try {
      restore_();
    } catch (...) {
      restoring_ = false;
      throw;
    }
    restoring_ = false;
  }
  reopening_ = false;
}

void PgConnection::begin(Database::Verrou verrou) {
  reopenIfLost();
  try {
    beginUnit(verrou);
  } catch (const HostError&) {
    // Lost since the last unit without its being known: once opened again.
    if (in_unit_ || PQstatus(conn_) == CONNECTION_OK) throw;
    reopenIfLost();
    beginUnit(verrou);
  }
}

void PgConnection::beginUnit(Database::Verrou verrou) {
  dropRetired();
  if (verrou == Database::Verrou::immediat) {
    run("SELECT pg_advisory_lock(" + lockKey() + ")");
    writer_ = true;
  }
  startUnit();
}

// Statements dropped since the last unit are let go while no transaction is open.
void PgConnection::dropRetired() {
  std::string deallocate;
  for (const std::string& name : retired_) deallocate += "DEALLOCATE " + quoteIdent(name) + "; ";
  retired_.clear();
  if (!deallocate.empty()) run(deallocate);
}

// Begins the transaction once the dossier's lock is held.
void PgConnection::startUnit() {
  try {
    // The schema version, watched, is read in the same round trip, as the unit's first
    // reading.
    version_read_.reset();
    run("BEGIN ISOLATION LEVEL SERIALIZABLE; SET LOCAL synchronous_commit TO off; " + creating_ +
            (watching_ ? "SELECT valeur FROM dossier_info WHERE cle = 'schema_version';" : ""),
        watching_ ? &version_read_ : nullptr);
  } catch (...) {
    // The transaction may have begun before what followed BEGIN failed.
    PQclear(PQexec(conn_, "ROLLBACK; SELECT pg_advisory_unlock_all()"));
    writer_ = false;
    throw;
  }
  in_unit_ = true;
  wrote_ = failed_ = false;
}

bool PgConnection::tryWriterLock() {
  settle(nullptr);
  PGresult* result = PQexec(conn_, ("SELECT pg_try_advisory_lock(" + lockKey() + ")").c_str());
  if (PQresultStatus(result) != PGRES_TUPLES_OK) fail(result, "");
  writer_ = std::strcmp(PQgetvalue(result, 0, 0), "t") == 0;
  PQclear(result);
  return writer_;
}

bool PgConnection::tryBegin() {
  reopenIfLost();
  auto once = [this] {
    dropRetired();
    throwKeptFailure();
    if (!tryWriterLock()) return false;
    startUnit();
    return true;
  };
  try {
    return once();
  } catch (const HostError&) {
    if (in_unit_ || PQstatus(conn_) == CONNECTION_OK) throw;
    reopenIfLost();
    return once();
  }
}

int PgConnection::statementCount(const std::string& sql) {
  std::vector<Token> tokens;
  int parameters = 0;
  translate(sql, &tokens, &parameters);
  int count = 0;
  bool open = false;
  for (const Token& t : tokens) {
    bool end = t.kind == Token::other && t.text == ";";
    if (!end && !open) ++count;
    open = !end;
  }
  return count;
}

bool PgConnection::commit(bool forced) {
  bool wrote = wrote_;
  std::string status;
  try {
    if (forced && wrote) run("SET LOCAL synchronous_commit TO on");
    status = run("COMMIT");
  } catch (...) {
    in_unit_ = writer_ = false;
    ++reading_, ownChanged();
    PQclear(PQexec(conn_, "ROLLBACK; SELECT pg_advisory_unlock_all()"));
    throw;
  }
  creating_.clear();
  // Only a unit that took the writer's lock has one to let go.
  bool held = writer_;
  in_unit_ = wrote_ = writer_ = false;
  ++reading_, ownChanged();
  if (held) PQclear(PQexec(conn_, "SELECT pg_advisory_unlock_all()"));
  // The server ends a transaction one of whose statements failed by rolling it back.
  if (status != "COMMIT")
    throw HostError("base de données : une instruction de l'unité a échoué ; rien n'en est enregistré");
  return forced && wrote;
}

void PgConnection::rollback() {
  // A rollback never fails for the caller: a lost connection has rolled back too.
  dropped_failure_.reset();
  settle(nullptr);
  PQclear(PQexec(conn_, "ROLLBACK; SELECT pg_advisory_unlock_all()"));
  in_unit_ = wrote_ = writer_ = failed_ = false;
  ++reading_, ownChanged();
}

// The dossier's declared types, as the domains postgresType() names: a domain's name
// gives the kind, its "_kept" ending a column the dossier keeps itself.
std::vector<Colonne> PgConnection::columns(const std::string& table) {
  settle(nullptr);
  std::string name = quoteIdent(lower(table));
  const char* values[] = {name.c_str()};
  PGresult* result = PQexecParams(
      conn_,
      "SELECT a.attname, t.typname, coalesce(b.typname, t.typname), a.attgenerated <> '', "
      "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary "
      "AND a.attnum = ANY (i.indkey)) "
      "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid LEFT JOIN pg_type b ON b.oid = t.typbasetype "
      "WHERE a.attrelid = to_regclass($1) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
      1, nullptr, values, nullptr, nullptr, 0);
  if (PQresultStatus(result) != PGRES_TUPLES_OK) fail(result, "dictionnaire de « " + table + " »");
  std::vector<Colonne> columns;
  for (int row = 0; row < PQntuples(result); ++row) {
    // The row's number, SQLite's rowid, is no column of the dictionary's.
    if (std::strcmp(PQgetvalue(result, row, 0), "rowid") == 0) continue;
    std::string type = PQgetvalue(result, row, 1), base = PQgetvalue(result, row, 2);
    bool kept = type.ends_with("_kept");
    Genre genre = Genre::Texte;
    if (type.starts_with("dossier_date")) genre = Genre::Date;
    else if (type.starts_with("dossier_money")) genre = Genre::Monnaie;
    else if (type.starts_with("dossier_rate") || base == "float8" || base == "float4") genre = Genre::Double;
    else if (base == "int8" || base == "int4" || base == "int2") genre = Genre::Entier;
    bool computed = PQgetvalue(result, row, 3)[0] == 't';
    columns.push_back({upper(PQgetvalue(result, row, 0)), genre, PQgetvalue(result, row, 4)[0] == 't',
                       computed || kept, computed});
  }
  PQclear(result);
  return columns;
}

std::vector<std::string> PgConnection::indexColumns(const std::string& index) {
  settle(nullptr);
  std::string name = quoteIdent(lower(index));
  const char* values[] = {name.c_str()};
  PGresult* result = PQexecParams(conn_,
                                  "SELECT a.attname FROM pg_index i, unnest(i.indkey::int2[]) WITH ORDINALITY k(n, o), "
                                  "pg_attribute a WHERE i.indexrelid = to_regclass($1) AND a.attrelid = i.indrelid "
                                  "AND a.attnum = k.n ORDER BY k.o",
                                  1, nullptr, values, nullptr, nullptr, 0);
  if (PQresultStatus(result) != PGRES_TUPLES_OK) fail(result, "index « " + index + " »");
  std::vector<std::string> names;
  // The row's number that ends each index on the server (see serverStatement) is no
  // column of the dictionary's index, as SQLite does not name it either.
  for (int row = 0; row < PQntuples(result); ++row)
    if (std::strcmp(PQgetvalue(result, row, 0), "rowid") != 0) names.push_back(upper(PQgetvalue(result, row, 0)));
  PQclear(result);
  return names;
}

void PgConnection::createTemporaryCopy(const std::string& model, const std::string& name) {
  if (!single("SELECT 1 FROM pg_class WHERE relnamespace = to_regnamespace(quote_ident(current_schema())) "
             "AND relname = $1 AND relkind IN ('r', 'p')",
             lower(model)))
    throw HostError("table « " + model + " » inconnue du dictionnaire");
  exec("DROP TABLE IF EXISTS " + temporary(name));
  exec("CREATE TEMP TABLE " + quoteIdent(name) + " (LIKE " + quoteIdent(model) +
       " INCLUDING DEFAULTS INCLUDING GENERATED INCLUDING IDENTITY INCLUDING CONSTRAINTS INCLUDING INDEXES)");
}

// The dossier's own SQL, made with its schema: the declared types as domains, text
// ordered byte by byte as on SQLite, the row fingerprint, computed as
// PgStatement::fingerprint computes it, and SQLite's functions that the dossier's SQL
// calls (instr, max of two, date with no shift, group_concat, sum of amounts).
constexpr const char* kDossierFunctions = R"sql(
DO $$
DECLARE d text[];
BEGIN
  FOREACH d SLICE 1 IN ARRAY ARRAY[
      ['dossier_date', 'text COLLATE ucs_basic'], ['dossier_money', 'text COLLATE ucs_basic'],
      ['dossier_rate', 'double precision'], ['dossier_text_kept', 'text COLLATE ucs_basic'],
      ['dossier_integer_kept', 'bigint'], ['dossier_date_kept', 'text COLLATE ucs_basic'],
      ['dossier_money_kept', 'text COLLATE ucs_basic'], ['dossier_rate_kept', 'double precision']] LOOP
    -- The schema's name quoted, as the URL gave it: a cast to regnamespace would fold it.
    IF NOT EXISTS (SELECT 1 FROM pg_type WHERE typname = d[1]
                   AND typnamespace = to_regnamespace(quote_ident(current_schema()))) THEN
      EXECUTE format('CREATE DOMAIN %I AS %s', d[1], d[2]);
    END IF;
  END LOOP;
END $$;
CREATE OR REPLACE FUNCTION instr(t text, part text) RETURNS integer
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT strpos(t, part) $$;
CREATE OR REPLACE FUNCTION max(a bigint, b bigint) RETURNS bigint
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT greatest(a, b) $$;
-- date(day, '+0 days'): the day written YYYY-MM-DD when it is a real one, else NULL.
-- Its block that catches the errors is a subtransaction, which no parallel process may
-- open.
CREATE OR REPLACE FUNCTION date(day text, modifier text) RETURNS text
LANGUAGE plpgsql IMMUTABLE PARALLEL UNSAFE AS $$
BEGIN
  IF modifier <> '+0 days' THEN RAISE EXCEPTION 'date() : modificateur « % » inconnu', modifier; END IF;
  IF day !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' THEN RETURN NULL; END IF;
  RETURN to_char(day::date, 'YYYY-MM-DD');
EXCEPTION WHEN datetime_field_overflow OR invalid_datetime_format THEN
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION group_concat_step(done text, value text, separator text) RETURNS text
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT CASE WHEN value IS NULL THEN done WHEN done IS NULL THEN value ELSE done || separator || value END
$$;
CREATE OR REPLACE AGGREGATE group_concat(text, text) (SFUNC = group_concat_step, STYPE = text);
-- Amounts are kept as text; SQLite sums them as numbers, so does the server (exactly).
CREATE OR REPLACE FUNCTION money_sum_step(done numeric, amount dossier_money) RETURNS numeric
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ SELECT coalesce(done, 0) + coalesce(nullif(amount, '')::numeric, 0) $$;
CREATE OR REPLACE AGGREGATE sum(dossier_money) (SFUNC = money_sum_step, STYPE = numeric);
CREATE OR REPLACE FUNCTION empreinte_ligne(VARIADIC v text[]) RETURNS bigint
LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
  SELECT ('x' || encode(substr(sha256(convert_to(coalesce(string_agg(
           CASE WHEN x IS NULL THEN 'N' ELSE 'T' || octet_length(x) || ':' || x END, '' ORDER BY i), ''),
           'UTF8')), 1, 8), 'hex'))::bit(64)::bigint
  FROM unnest(v) WITH ORDINALITY AS t(x, i)
$$;
)sql";

void PgConnection::setUp() {
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
  // No compiling of plans to machine code: the server does it for a request it guesses
  // costly, and it guesses a read through a partial index (the operations whose date
  // is no date, none in a sound year) as costly as the rows of the whole table, so that
  // a list of a million-operation year took 60 ms to compile a read of 0.1 ms, each time.
  // Nor parallel processes: a dossier's requests are short, and date() of a dossier made
  // before it said otherwise cannot run in one (a list of a million failed so). Nor a
  // limit on a statement's time set on the base for its other users: a year's report
  // or export may take minutes, and the waits of a unit are bounded by lock_timeout.
  run("SET statement_timeout = 0; SET client_encoding = 'UTF8'; SET client_min_messages = warning; SET jit = off; "
      "SET max_parallel_workers_per_gather = 0; SET lock_timeout = '" +
      std::to_string(kBusySeconds) + "s'; SET search_path = " + quoteIdent(schema_));
}

void PgConnection::openSchema(const std::string& schema, bool create, std::string* version) {
  schema_ = schema;
  setUp();
  bool dossier = single("SELECT 1 FROM pg_class WHERE relnamespace = to_regnamespace(quote_ident($1)) "
                        "AND relname = 'dossier_info'",
                        schema).has_value();
  if (create) {
    // A dossier's schema is left as it is, down to its functions.
    if (dossier) throw HostError("le dossier « " + shown_ + " » ne peut être créé : son schéma tient déjà un dossier");
    creating_ = "CREATE SCHEMA IF NOT EXISTS " + quoteIdent(schema) + ";\n" + kDossierFunctions;
    return;
  }
  if (!single("SELECT 1 FROM pg_namespace WHERE nspname = $1", schema))
    throw HostError("dossier « " + shown_ + " » introuvable : le serveur n'a pas de schéma « " + schema + " »");
  if (!dossier) throw HostError("« " + shown_ + " » n'est pas un dossier");
  *version = single("SELECT valeur FROM dossier_info WHERE cle = $1", "schema_version").value_or("");
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int value = 0;
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr == text.data() + i + 3) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

}  // namespace


}  // namespace host

namespace host::storage {

bool isServerName(const std::string& name) {
  return name.starts_with("postgresql://") || name.starts_with("postgres://");
}

std::string shownName(const std::string& name) {
  if (!isServerName(name)) return name;
  std::string shown = name;
  // A password given as a parameter of the query goes, with its `&`.
  if (std::size_t query = shown.find('?'); query != std::string::npos) {
    std::string kept;
    std::string_view rest = std::string_view(name).substr(query + 1);
    while (!rest.empty()) {
      std::size_t amp = rest.find('&');
      std::string_view parameter = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      if (!parameter.starts_with("password=")) kept += (kept.empty() ? "?" : "&") + std::string(parameter);
    }
    shown = name.substr(0, query) + kept;
  }
  std::size_t scheme = shown.find("://") + 3;
  std::size_t end = shown.find_first_of("/?", scheme);
  std::size_t at = shown.rfind('@', end);
  std::size_t colon = shown.find(':', scheme);
  if (at == std::string::npos || at < scheme || colon == std::string::npos || colon > at) return shown;
  return shown.substr(0, colon) + shown.substr(at);
}

// The dossier's declared types on the server: MONEY, DATE and RATE (the first word
// of "MONEY TEXT"...), each alone or followed by KEPT, and TEXT or INTEGER followed by
// KEPT, are the dossier's domains; the others are PostgreSQL's own (INTEGER as bigint,
// REAL as double precision, BLOB as bytea), text ordered byte by byte.
std::string postgresType(std::string_view declared) {
  std::string type = lower(std::string(declared));
  bool kept = type.ends_with(" kept");
  if (kept) type = type.substr(0, type.size() - 5);
  std::string first = type.substr(0, type.find(' '));
  if (first == "date" || first == "money" || first == "rate" || kept) return "dossier_" + first + (kept ? "_kept" : "");
  if (first == "integer") return "bigint";
  if (first == "real") return "double precision";
  if (first == "blob") return "bytea";
  if (first == "text") return "text COLLATE ucs_basic";
  return type;
}

namespace {

// Where what starts at `i` (a literal, a quoted name, a comment) ends; `i` for
// anything else.
std::size_t passQuoted(std::string_view sql, std::size_t i) {
  char c = sql[i];
  if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') return std::min(sql.find('\n', i), sql.size());
  if (c != '\'' && c != '"') return i;
  for (++i; i < sql.size(); ++i) {
    if (sql[i] != c) continue;
    if (i + 1 < sql.size() && sql[i + 1] == c) ++i;
    else return i + 1;
  }
  return sql.size();
}

std::string trimmed(std::string_view text) {
  std::size_t from = text.find_first_not_of(" \t\n"), to = text.find_last_not_of(" \t\n");
  return from == std::string_view::npos ? "" : std::string(text.substr(from, to - from + 1));
}

// One column or constraint of the dictionary's CREATE TABLE in the server's words: the
// declared type as postgresType() spells it, a computed column kept in the row.
std::string serverColumn(const std::string& item) {
  if (!item.starts_with('"')) return item;
  std::size_t name = passQuoted(item, 0);
  std::size_t from = item.find_first_not_of(' ', name), to = from;
  for (std::size_t next = from; next < item.size();) {
    std::size_t end = std::min(item.find(' ', next), item.size());
    std::string word = item.substr(next, end - next);
    if (word.empty() || word == "NOT" || word == "DEFAULT" || word == "GENERATED" || word == "PRIMARY" ||
        word == "UNIQUE" || word == "REFERENCES" || word == "CHECK" || word == "COLLATE")
      break;
    to = end;
    next = item.find_first_not_of(' ', end);
    next = next == std::string::npos ? item.size() : next;
  }
  std::string rest = trimmed(std::string_view(item).substr(to));
  // The server computes a column when the row is written, never when it is read.
  if (rest.starts_with("GENERATED") && rest.ends_with(" VIRTUAL")) rest = rest.substr(0, rest.size() - 7) + "STORED";
  return item.substr(0, name) + " " + postgresType(item.substr(from, to - from)) + (rest.empty() ? "" : " ") + rest;
}

// The dictionary's CREATE TABLE in the server's words, with the row's number (SQLite's
// rowid) as a column of its own; a CREATE INDEX that does not say UNIQUE with the row's
// number last, as SQLite keeps it in every index: the tables read their rows in an
// index's order and then the row's number, a row at a time, and without it the server
// would sort every row after the current one for each row read. Any other statement
// as it is.
std::string serverStatement(std::string_view statement) {
  std::size_t start = 0;
  while (start < statement.size() && (std::isspace(static_cast<unsigned char>(statement[start])) ||
                                      passQuoted(statement, start) != start))
    start = std::max(start + 1, passQuoted(statement, start));
  if (statement.substr(start).starts_with("CREATE INDEX")) {
    std::size_t open = statement.find('(', start), close = open;
    for (int depth = 0; close < statement.size(); close = std::max(close + 1, passQuoted(statement, close))) {
      depth += statement[close] == '(' ? 1 : statement[close] == ')' ? -1 : 0;
      if (depth == 0) break;
    }
    if (close >= statement.size()) return std::string(statement);
    return std::string(statement.substr(0, close)) + ", \"ROWID\"" + std::string(statement.substr(close));
  }
  if (!statement.substr(start).starts_with("CREATE TABLE")) return std::string(statement);
  std::size_t open = statement.find('(', start), close = statement.rfind(')');
  std::vector<std::string> items;
  std::string item;
  int depth = 0;
  for (std::size_t i = open + 1; i < close;) {
    if (std::size_t end = passQuoted(statement, i); end != i) {
      if (statement[i] != '-') item += statement.substr(i, end - i);
      i = end;
      continue;
    }
    char c = statement[i++];
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (c == ',' && depth == 0) {
      items.push_back(serverColumn(trimmed(item)));
      item.clear();
    } else {
      item += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
    }
  }
  items.push_back(serverColumn(trimmed(item)));
  std::string out(statement.substr(0, open + 1));
  for (const std::string& column : items) out += "\n  " + column + ",";
  return out + "\n  \"ROWID\" bigint GENERATED ALWAYS AS IDENTITY UNIQUE\n" + std::string(statement.substr(close));
}

}  // namespace

std::string postgresDictionary(std::string_view sql) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < sql.size();) {
    if (std::size_t end = passQuoted(sql, i); end != i) {
      i = end;
    } else if (sql[i++] == ';') {
      out += serverStatement(sql.substr(start, i - start));
      start = i;
    }
  }
  return out + std::string(sql.substr(start));
}

std::unique_ptr<Connection> openPostgres(const std::string& url, bool create, std::string* version) {
  std::string shown = shownName(url);
  const std::string doing = create ? "créé" : "ouvert";
  // The schema is ours to apply; libpq reads the rest of the URL.
  const std::string cannot = "le dossier « " + shown + " » ne peut être " + doing + " : ";
  std::string rest = url, schema;
  if (std::size_t query = url.find('?'); query != std::string::npos) {
    rest = url.substr(0, query);
    std::string kept;
    std::vector<std::string> given;
    std::string_view parameters = std::string_view(url).substr(query + 1);
    while (!parameters.empty()) {
      std::size_t amp = parameters.find('&');
      std::string_view parameter = parameters.substr(0, amp);
      parameters = amp == std::string_view::npos ? std::string_view() : parameters.substr(amp + 1);
      // libpq would take the last of two values, and the other would be forgotten.
      std::string key = percentDecoded(parameter.substr(0, parameter.find('=')));
      if (std::find(given.begin(), given.end(), key) != given.end())
        throw HostError(cannot + "son adresse donne deux fois le paramètre « " + key + " »");
      given.push_back(key);
      if (parameter.starts_with("schema=")) schema = percentDecoded(parameter.substr(7));
      else kept += (kept.empty() ? "?" : "&") + std::string(parameter);
    }
    rest += kept;
  }
  if (schema.empty()) throw HostError(cannot + "son adresse ne nomme pas de schéma (…?schema=NOM)");
  // The server cuts a longer name to its first 63 bytes (NAMEDATALEN - 1): two dossiers
  // so named would be one.
  if (schema.size() > 63)
    throw HostError(cannot + "le nom de schéma « " + schema + " » a " + std::to_string(schema.size()) +
                    " octets, le serveur n'en garde que 63 ; choisissez un nom plus court");
  if (schema == "information_schema" || schema.starts_with("pg_"))
    throw HostError(cannot + "le schéma « " + schema + " » est réservé au serveur PostgreSQL ; "
                    "choisissez un autre nom");
  PGconn* conn = PQconnectdb(rest.c_str());
  auto connection = std::make_unique<PgConnection>(conn, shown);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    // Reached, the server says why it refuses, after "FATAL" (its own word).
    const char* said = conn ? PQerrorMessage(conn) : "";
    std::string why = "le serveur PostgreSQL est injoignable";
    if (conn && PQconnectionNeedsPassword(conn))
      why = "le serveur PostgreSQL demande un mot de passe, que l'adresse ne donne pas";
    else if (conn && PQconnectionUsedPassword(conn) && !std::strstr(said, "does not exist"))
      why = "le serveur PostgreSQL a refusé l'utilisateur ou son mot de passe";
    else if (std::strstr(said, "FATAL"))
      why = "le serveur PostgreSQL a refusé la connexion";
    throw HostError(cannot + why + " (" + firstLine(conn ? PQerrorMessage(conn) : "mémoire épuisée") + ")");
  }
  if (sodium_init() < 0) throw HostError("le calcul des empreintes est indisponible");
  connection->openSchema(schema, create, version);
  return connection;
}

}  // namespace host::storage
