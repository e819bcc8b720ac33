/*
 * Implements Database and Statement over a storage::Connection, which does the engine's own work.
 * Compiled statements are cached by their SQL text and lent to one Statement at a time; a second
 * use while one is lent gets an uncached statement of its own. Units of work nest through a depth
 * counter: only the outermost begins the engine's transaction, checks the schema version, and at
 * commit runs the work left to the end and reads the private copies written, before the engine
 * commits. Rollback gives back the counter ranges drawn in the unit and makes lost private copies
 * again. Opening brings an older dossier up one schema step per transaction.
 */
#include "host/database.h"

#include <algorithm>
#include <utility>

#include "host/error.h"
#include "host/output_guard.h"
#include "host/storage.h"

namespace host {

// Each double quote is doubled inside the quotes: a"b gives "a""b".
std::string quoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Each single quote is doubled inside the quotes: l'an gives 'l''an'.
std::string quoteText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

// "x > 0" becomes "CASE WHEN x > 0 THEN 1 ELSE 0 END <> 0". A row where the condition is NULL
// takes ELSE 0, so it is left out, as a plain WHERE would leave it out.
std::string mostRowsMeet(std::string_view condition) {
  return "CASE WHEN " + std::string(condition) + " THEN 1 ELSE 0 END <> 0";
}

// ---------------------------------------------------------------------------- Statement

Statement& Statement::bind(int index, std::string_view text) {
  compiled_->bindText(index, text);
  return *this;
}

// Each bind returns the statement so that calls chain, as in prepare(...).bind(1, v).step().
Statement& Statement::bind(int index, long long n) {
  compiled_->bindInteger(index, n);
  return *this;
}

Statement& Statement::bind(int index, double d) {
  compiled_->bindReal(index, d);
  return *this;
}

Statement& Statement::bind(int index, const Valeur& v) {
  // Entier binds as an integer, Double and Simple as a real, and every other genre as its stored
  // text.
  switch (v.genre()) {
    case Genre::Entier: return bind(index, v.entier());
    case Genre::Double:
    case Genre::Simple: return bind(index, v.reel());
    default: return bind(index, std::string_view(v.stockage()));
  }
}

bool Statement::step() { return compiled_->step(); }

// The moved-from Statement keeps a null pointer, so its destructor returns at once.
Statement::Statement(Statement&& other) noexcept : compiled_(std::exchange(other.compiled_, nullptr)) {}

Statement::~Statement() {
  if (!compiled_) return;
  // A statement the cache does not keep (a nested use, prepareOnce, or one dropped by
  // forgetStatements) belongs to this Statement alone and is deleted. A kept one is reset and
  // marked free, so prepare can lend it again.
  if (!compiled_->kept) {
    delete compiled_;
    return;
  }
  compiled_->reset();
  compiled_->lent = false;
}

int Statement::columnCount() const { return compiled_->columnCount(); }
std::string Statement::columnName(int column) const { return compiled_->columnName(column); }
std::string Statement::text(int column) const { return compiled_->text(column); }
long long Statement::integer(int column) const { return compiled_->integer(column); }
double Statement::real(int column) const { return compiled_->real(column); }
bool Statement::isNull(int column) const { return compiled_->isNull(column); }

long long Statement::empreinte(const std::vector<int>& columns) const { return compiled_->fingerprint(columns); }

// ---------------------------------------------------------------------------- Database

Database::Database(std::unique_ptr<storage::Connection> connection, std::string path)
    : connection_(std::move(connection)), path_(std::move(path)) {
  // Only a file dossier is noted as open; a server name is not.
  if (!storage::isServerName(path_)) noteOpenDossier(this, path_);
  // The callback holds `this`. Each time the connection is opened again, the private copies are
  // made again on it.
  connection_->whenReopened([this] { copiesAfterReopening(); });
}

namespace {

// The name picks the engine. `version` receives the schema version found when not null; creer
// passes none.
std::unique_ptr<storage::Connection> connect(const std::string& name, bool create, std::string* version) {
  return storage::isServerName(name) ? storage::openPostgres(name, create, version)
                                     : storage::openSqlite(name, create, version);
}

}  // namespace

bool Database::surServeur(const std::string& name) { return storage::isServerName(name); }

std::string Database::nomAffiche(const std::string& name) { return storage::shownName(name); }

std::unique_ptr<Database> Database::creer(const std::string& path) {
  // version_ stays empty, so no unit of this Database checks the schema version.
  return std::unique_ptr<Database>(new Database(connect(path, true, nullptr), path));
}

std::unique_ptr<Database> Database::ouvrir(const std::string& path, const std::vector<MiseANiveau>& upgrades) {
  std::string version;
  auto connection = connect(path, false, &version);
  auto result = std::unique_ptr<Database>(new Database(std::move(connection), path));
  const std::string shown = storage::shownName(path);
  // Each pass either returns at the current version or takes the one step from `version`. A
  // dossier at 14 with steps 14→15 and 15→16 takes two steps and returns on the third pass.
  for (;;) {
    if (version == kSchemaVersion) {
      result->version_ = version;
      // The engine is set to watch the version only once the dossier is at the current one and
      // version_ holds it.
      result->connection_->watchVersion();
      return result;
    }
    // The first step whose `from` matches the version read is taken.
    auto step = std::find_if(upgrades.begin(), upgrades.end(), [&](const MiseANiveau& u) { return u.from == version; });
    if (step == upgrades.end())
      throw HostError("le dossier « " + shown + " » est de la version " + (version.empty() ? "?" : version) +
                      " du schéma ; ce programme lit la version " + kSchemaVersion);
    try {
      // version_ is still empty here, so begin() checks nothing.
      result->begin();
      // Another process may have taken the step since the version was read: it is read
      // again in the unit, which waits for that process's to end.
      std::string now = result->versionRow();
      // Another process has moved the dossier on. Its version is taken up from there without
      // running this step again.
      if (now != version) {
        result->rollback();
        version = std::move(now);
        continue;
      }
      if (step->tablesOnly)
        result->creerTables(step->sql);
      else
        result->exec(step->sql);
      if (step->then) step->then(*result);
      // The version row changes in the same unit as the step, so both commit together or neither
      // does.
      result->prepare("UPDATE DOSSIER_INFO SET VALEUR = ? WHERE CLE = 'schema_version'").bind(1, step->to).step();
      result->commit();
    } catch (const HostError& e) {
      result->rollback();
      throw HostError("le dossier « " + shown + " » n'a pu être mis à la version " + step->to + " du schéma : " +
                      e.what());
    }
    // The next pass starts from the version this step reached.
    version = step->to;
  }
}

Database::~Database() {
  // The cached compiled statements are freed in the body, before any member is destroyed, so the
  // connection is still alive when they go.
  statements_.clear();
  forgetOpenDossier(this);
}

sqlite3* Database::brut() {
  // raw() gives null on a non-SQLite engine.
  if (sqlite3* db = connection_->raw()) return db;
  throw HostError("cette commande ne sait lire qu'un dossier SQLite, pas « " + storage::shownName(path_) + " »");
}

std::string Database::appelEmpreinte(const std::vector<std::string>& columns) const {
  return connection_->fingerprintCall(columns);
}

Database::InsertionNumerotee Database::insertionNumerotee(const std::string& table,
                                                         const std::vector<std::string>& columns, int rows) {
  storage::Connection::RowNumbers numbers = connection_->rowNumbers(table);
  std::string names, row;
  for (const std::string& column : columns) {
    names += (names.empty() ? "" : ", ") + quoteIdent(column);
    row += row.empty() ? "(?" : ", ?";
  }
  // The row's number goes last, after the columns, in the same order copiesToKeep reads a row.
  if (numbers.named) {
    names += ", rowid";
    row += ", ?";
  }
  row += ")";
  std::string sql = "INSERT INTO " + quoteIdent(table) + " (" + names + ")" + numbers.clause + " VALUES " + row;
  for (int i = 1; i < rows; ++i) sql += ", " + row;
  return {sql, numbers.named};
}

void Database::numerotationReprise(const std::string& table) { connection_->numbersTaken(table); }

std::string Database::sansIndex(const std::string& column) const { return connection_->unindexed(column); }
bool Database::chercheLignesEntieres() const { return connection_->seeksRowComparisons(); }

Database::Forme Database::forme(const std::string& sql) {
  // Several statements are reported without compiling. A single one is prepared through the cache,
  // so it is kept for its later run.
  if (connection_->statementCount(sql) > 1) return Forme::plusieurs;
  Statement compiled = prepare(sql);
  return compiled.compiled_->readsOnly() ? Forme::lecture : Forme::ecriture;
}

void Database::lectureSeule(std::string why) { connection_->readOnly(why); }

void Database::exec(std::string_view sql) { connection_->exec(sql); }

void Database::creerTables(std::string_view dictionary) { connection_->exec(connection_->dictionary(dictionary)); }

Statement Database::prepare(const std::string& sql) {
  auto it = statements_.find(sql);
  // A text is compiled the first time and cached.
  if (it == statements_.end()) it = statements_.emplace(sql, connection_->compile(sql)).first;
  storage::Compiled* compiled = it->second.get();
  // The cached one is lent out to a read still running. This use gets a fresh compile, marked not
  // kept, which its Statement deletes.
  if (compiled->lent) {
    compiled = connection_->compile(sql).release();
    compiled->kept = false;
  }
  compiled->lent = true;
  return Statement(compiled);
}

Statement Database::prepareOnce(const std::string& sql) {
  // Never cached: each call compiles anew, and the Statement deletes it.
  storage::Compiled* compiled = connection_->compile(sql).release();
  compiled->kept = false;
  compiled->lent = true;
  return Statement(compiled);
}

bool Database::essayer() {
  if (depth_ > 0) throw HostError("une unité de travail est déjà en cours");
  // Someone holds the writer: nothing is begun and no counter moves.
  if (!connection_->tryBegin()) return false;
  // Called before the unit is counted. If it throws, it has rolled the engine back and depth_ and
  // unit_ are unchanged.
  refuseIfUpgraded();
  forced_ = true;
  ++unit_;
  ++depth_;
  return true;
}

void Database::begin(Verrou verrou, Sync sync) {
  // Only the outermost call reaches the engine. A nested begin only deepens, and its lock and sync
  // are ignored.
  if (depth_ == 0) {
    connection_->begin(verrou);
    refuseIfUpgraded();
    forced_ = sync == Sync::forced;
    ++unit_;
    ++depth_;
    return;
  }
  ++depth_;
}

std::string Database::versionRow() {
  Statement s = prepare("SELECT VALEUR FROM DOSSIER_INFO WHERE CLE = 'schema_version'");
  // A dossier with no version row reads as the empty version.
  return s.step() ? s.text(0) : "";
}

// A newer program may have brought the dossier to its version since this one opened it:
// what this one would write (without the newer one's triggers and tables) would make
// the books drift without a word. Called as the outermost unit begins, before it is
// counted; the unit is ended unwritten when refused.
void Database::refuseIfUpgraded() {
  // Nothing is checked on a Database made by creer, or during the steps of ouvrir.
  if (version_.empty()) return;
  // Once a newer version has been seen, every later outermost unit is refused without reading
  // again.
  if (upgraded_.empty()) {
    std::optional<std::string> now;
    try {
      now = connection_->versionRead();
    } catch (...) {
      // The engine's transaction was already begun, so it is rolled back before the failure goes
      // up. No open transaction is left while depth_ is 0.
      connection_->rollback();
      throw;
    }
    // No version read means no change seen.
    if (!now || *now == version_) return;
    // For good: the engine tells a change once.
    upgraded_ = now->empty() ? "?" : *now;
  }
  connection_->rollback();
  throw HostError("Le dossier a été mis à la version " + upgraded_ +
                  " du schéma par un programme plus récent : ce programme (version " + version_ +
                  ") ne peut plus y écrire ; fermez-le et utilisez le nouveau.");
}

// A connection the server had closed is opened again, outside a unit: the private
// copies went with the old one, while their owners still hold bindings on them and the
// screens show what they held. Each is made again with the rows the last unit left in
// it, the statements over it prepared again at their next use.
void Database::copiesAfterReopening() {
  // Each private copy is made again empty, then filled with the rows its last kept state holds.
  for (const auto& [name, model] : private_copies_) {
    connection_->createTemporaryCopy(model, name);
    auto kept = kept_copies_.find(name);
    if (kept == kept_copies_.end() || kept->second.rows.empty()) continue;
    const std::vector<std::string> columns = keptColumns(name);
    const auto& rows = kept->second.rows;
    // About 2000 values per INSERT, with a row holding its columns plus its number. 9 columns give
    // 2000 / 10 = 200 rows a statement, so 450 rows go as 200, 200, 50. The max keeps at least one
    // row when a copy has more than 1999 columns.
    const std::size_t batch = std::max<std::size_t>(1, 2000 / (columns.size() + 1));
    for (std::size_t from = 0; from < rows.size(); from += batch) {
      const std::size_t count = std::min(batch, rows.size() - from);
      Statement insert = prepareOnce(insertionNumerotee(name, columns, static_cast<int>(count)).sql);
      int at = 0;
      for (std::size_t row = from; row < from + count; ++row)
        for (const std::optional<std::string>& value : rows[row]) {
          // The parameter index runs on across rows, matching the rows written out by
          // insertionNumerotee.
          ++at;
          if (value) insert.bind(at, std::string_view(*value));  // unbound: NULL
        }
      insert.step();
    }
    // Rows added later take numbers after the largest one written back.
    numerotationReprise(name);
  }
  // The write counts are read after every copy is filled again, so the next commit does not read
  // these rows back as new.
  for (const auto& [name, model] : private_copies_)
    kept_copies_[name].writes = connection_->ownWrites(name).value_or(0);
}

std::map<std::string, Database::KeptCopy> Database::copiesToKeep() {
  std::map<std::string, KeptCopy> read;
  // Only copies whose engine write count differs from the one kept are read again. The loop stops
  // at the first copy with no count.
  for (const auto& [name, model] : private_copies_) {
    std::optional<unsigned long long> writes = connection_->ownWrites(name);
    if (!writes) break;  // the engine never loses them
    auto kept = kept_copies_.find(name);
    if (kept != kept_copies_.end() && kept->second.writes == *writes) continue;
    KeptCopy& copy = read[name];
    copy.writes = *writes;
    // A spare copy is recorded with its new count and no rows.
    if (std::any_of(spare_copies_.begin(), spare_copies_.end(), [&table = name](const auto& s) { return s.second == table; }))
      continue;  // given back, and emptied then
    const std::vector<std::string> columns = keptColumns(name);
    std::string list;
    for (const std::string& column : columns) list += quoteIdent(column) + ", ";
    Statement rows = prepare("SELECT " + list + "rowid FROM " + quoteIdent(name) + " ORDER BY rowid");
    while (rows.step()) {
      auto& row = copy.rows.emplace_back();
      // The bound includes columns.size(), the rowid that follows the columns in the SELECT.
      for (int column = 0; column <= static_cast<int>(columns.size()); ++column)
        row.push_back(rows.isNull(column) ? std::nullopt : std::optional(rows.text(column)));
    }
  }
  return read;
}

void Database::keptEmpty(const std::string& name) {
  // Inside a unit, nothing is kept here. The unit's commit reads the copy instead.
  if (depth_ > 0) return;  // a unit rolled back would give its rows back
  if (std::optional<unsigned long long> writes = connection_->ownWrites(name)) kept_copies_[name] = {*writes, {}};
}

std::vector<std::string> Database::keptColumns(const std::string& name) {
  std::vector<std::string> names;
  for (const Colonne& column : colonnes(name, true))
    if (!column.computed) names.push_back(column.name);
  return names;
}

bool Database::ecritureEnCours() const { return connection_->writing(); }

bool Database::uniteEchouee() const { return depth_ > 0 && connection_->failed(); }

int Database::changements() const { return connection_->changes(); }

std::optional<unsigned long long> Database::lectureStable() const { return connection_->stableReading(); }
std::optional<unsigned long long> Database::lecturePrivee(const std::string& table) const {
  return connection_->ownReading(table);
}

Database::LectureTenue::LectureTenue(Database& db) : db_(db) {
  // Holds nest: only the first reaches the connection, and only the last one gone releases it.
  if (db_.held_++ == 0) db_.connection_->holdReading(true);
}

Database::LectureTenue::~LectureTenue() {
  if (--db_.held_ == 0) db_.connection_->holdReading(false);
}

void Database::commit() {
  if (depth_ == 0) return;
  // An inner commit only goes up one level; the outermost one does the work below.
  if (depth_ > 1) {
    --depth_;
    return;
  }
  std::map<std::string, KeptCopy> copies;
  try {
    while (!at_commit_.empty()) at_commit_.extract(at_commit_.begin()).mapped()->finir(*this);
    // The copies are read inside the unit, so what is kept is what commits.
    copies = copiesToKeep();
  } catch (...) {
    rollback();
    throw;
  }
  // depth_ is 0 before the engine commits, so nothing done after this point counts as inside the
  // unit.
  depth_ = 0;
  auto keep = [&] {
    for (auto& [name, copy] : copies) kept_copies_[name] = std::move(copy);
  };
  bool forced;
  try {
    forced = connection_->commit(forced_);
  } catch (const NonGarde&) {
    keep();
    throw;  // committed: only the disk's word is missing
  } catch (...) {
    // Not committed: what the unit drew and made goes back as for a rollback.
    depth_ = 1;
    rollback();
    throw;
  }
  keep();
  // Counts only commits the connection reports as forced.
  if (forced) ++forced_writes_;
}

void Database::run(const std::string& sql) { prepare(sql).step(); }

void Database::rollback() {
  if (depth_ == 0) return;
  // unit_ still numbers the unit being rolled back, since begin counted it. Ranges drawn in it are
  // dropped from each counter block.
  depth_ = 0;
  at_commit_.clear();
  connection_->rollback();
  for (auto& [counter, block] : blocs_)
    std::erase_if(block.ranges, [this](const Tranche& range) { return range.unit == unit_; });
  // Private copies made during the unit went with it; their owners still hold
  // bindings on them, so they come back, empty.
  std::vector<std::pair<std::string, std::string>> gone;
  // Copies the engine no longer has are collected first, then made again, so private_copies_ is
  // not changed while it is walked.
  for (const auto& [name, model] : private_copies_)
    if (!existe(name)) gone.emplace_back(name, model);
  for (const auto& [name, model] : gone) {
    private_copies_.erase(name);
    creerCopiePrivee(model, name);
  }
  // A copy given back during the unit got its rows back with it.
  for (const auto& [model, name] : spare_copies_) emptyCopy(name);
}

const std::vector<Colonne>& Database::colonnes(const std::string& table, bool generated) {
  // Both lists of a table are cached on its first ask: all columns, and the stored ones.
  // `generated` picks one. An unknown table throws and is not cached.
  auto it = columns_.find(table);
  if (it != columns_.end()) return generated ? it->second.first : it->second.second;
  std::vector<Colonne> columns = connection_->columns(table);
  if (columns.empty()) throw HostError("table « " + table + " » inconnue du dictionnaire");
  std::vector<Colonne> stored;
  for (const Colonne& c : columns)
    if (!c.generated) stored.push_back(c);
  auto& known = columns_.emplace(table, std::make_pair(std::move(columns), std::move(stored))).first->second;
  return generated ? known.first : known.second;
}

std::vector<std::string> Database::colonnesIndex(const std::string& table, const std::string& index) {
  auto known = index_columns_.find({table, index});
  if (known != index_columns_.end()) return known->second;
  // The index is looked up as table_index. The answer is cached, even an empty one.
  std::vector<std::string> names = connection_->indexColumns(table + "_" + index);
  index_columns_.emplace(std::make_pair(table, index), names);
  return names;
}

bool Database::existe(const std::string& table) {
  // The connection's own knowledge is tried before a query.
  if (connection_->knowsTable(table)) return true;
  Statement s = prepare(connection_->tableExistsQuery());
  s.bind(1, table);
  return s.step();
}

std::vector<std::string> Database::tablesDuDossier() {
  std::vector<std::string> names;
  Statement s = prepare(connection_->dossierTablesQuery());
  while (s.step()) names.push_back(s.text(0));
  return names;
}

const std::string& Database::toutesColonnes(const std::string& table) {
  // The SELECT list is made once per table and then served from texteDeTable.
  return texteDeTable(table, "SELECT", [&] { return connection_->selectList(colonnes(table, true)); });
}

const std::string& Database::texteDeTable(const std::string& table, std::string_view what,
                                          const std::function<std::string()>& make) {
  auto texts = table_texts_.find(table);
  // The reference returned stays valid until forget erases the table, since map nodes do not move.
  if (texts == table_texts_.end()) texts = table_texts_.try_emplace(table).first;
  auto known = texts->second.find(what);
  if (known != texts->second.end()) return known->second;
  std::string made = make();
  return texts->second.emplace(std::string(what), std::move(made)).first->second;
}

void Database::creerCopiePrivee(const std::string& model, const std::string& name) {
  // A connection another session gave back has its copies still: each is emptied,
  // its compiled statements kept.
  if (auto made = private_copies_.find(name); made != private_copies_.end() && made->second == model)
    return emptyCopy(name);
  // The columns stay cached: bindings hold on to them, and a copy made again (after
  // a rollback) has the same ones.
  forgetStatements(name);
  connection_->createTemporaryCopy(model, name);
  private_copies_[name] = model;
  // Made outside a unit, the copy is known empty at once. Made inside one, it is read at commit.
  keptEmpty(name);
}

void Database::supprimerCopiePrivee(const std::string& name) {
  // Every record of the copy goes before the table is dropped, so no cached statement or spare
  // entry names it afterwards.
  private_copies_.erase(name);
  kept_copies_.erase(name);
  for (auto it = spare_copies_.begin(); it != spare_copies_.end();)
    it = it->second == name ? spare_copies_.erase(it) : std::next(it);
  forget(name);
  exec("DROP TABLE IF EXISTS " + connection_->temporary(name));
}

void Database::libererCopiePrivee(const std::string& name) {
  auto copy = private_copies_.find(name);
  // A name that is not a private copy is ignored.
  if (copy == private_copies_.end()) return;
  emptyCopy(name);
  // The copy is emptied first, then offered as a spare for its dossier table.
  spare_copies_.emplace(copy->second, name);
}

std::optional<std::string> Database::reprendreCopiePrivee(const std::string& model) {
  auto spare = spare_copies_.find(model);
  // Hands out one spare of `model` and removes it from the spare list; it is already empty.
  if (spare == spare_copies_.end()) return std::nullopt;
  std::string name = spare->second;
  spare_copies_.erase(spare);
  return name;
}

void Database::emptyCopy(const std::string& name) {
  // Runs through the statement cache, so a copy emptied again and again is compiled once.
  run("DELETE FROM " + connection_->temporary(name));
  keptEmpty(name);
}

void Database::forget(const std::string& table) {
  columns_.erase(table);
  table_texts_.erase(table);
  // Index entries are keyed by (table, index), so each one of this table is erased.
  for (auto it = index_columns_.begin(); it != index_columns_.end();)
    it = it->first.first == table ? index_columns_.erase(it) : std::next(it);
  forgetStatements(table);
}

void Database::forgetStatements(const std::string& table) {
  // Statements over a dropped table would fail; drop every cached one that names it.
  // One in use is left to its user, which deletes it when done.
  for (auto it = statements_.begin(); it != statements_.end();) {
    // A statement is matched by the table's quoted name anywhere in its text.
    if (it->first.find(quoteIdent(table)) == std::string::npos) {
      ++it;
      continue;
    }
    // A lent statement is released from the cache and marked not kept, so the Statement holding it
    // deletes it when done. One not lent is freed by the erase.
    if (it->second->lent) it->second.release()->kept = false;
    it = statements_.erase(it);
  }
}

}  // namespace host
