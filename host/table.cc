#include "host/table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "host/automate.h"
#include "host/error.h"
#include "host/session.h"
#include "host/snapshot.h"
#include "host/text.h"

namespace host {

namespace {

// The filters of keepOnlyDates() and keepBeginningAnyCase(), which callers cannot add
// through ajouteFiltre().
constexpr char kStoredDate = 'D';
constexpr char kAnyCasePrefix = 'C';

// The spellings of `prefix` up to its third ASCII letter, in every case of those
// letters: at most eight ranges of an index, which hold every row the prefix begins
// whatever its case, and few others.
std::vector<std::string> caseSpellings(const std::string& prefix) {
  std::vector<std::string> spellings = {""};
  int letters = 0;
  for (std::size_t at = 0; at < prefix.size() && letters < 3; ++at) {
    const char c = prefix[at];
    const char other = c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    for (std::size_t i = 0, count = spellings.size(); i < count; ++i) {
      if (other != c) spellings.push_back(spellings[i] + other);
      spellings[i] += c;
    }
    letters += other != c;
  }
  return spellings;
}

// A stored date is a real day written YYYY-MM-DD: the text SQLite's date() gives
// back unchanged once a modifier has made it compute the day (without one it keeps
// "2024-02-30" as written; a server's dossier has the same date()). The dictionary's
// partial indexes repeat this test.
std::string storedDate(const std::string& column) { return "date(" + column + ", '+0 days')"; }

// A request's text and the values bound to it, each told apart exactly.
std::string withValues(std::string sql, const std::vector<Valeur>& values) {
  for (const Valeur& v : values) {
    std::string text = v.stockage();
    if (v.genre() == Genre::Double || v.genre() == Genre::Simple) {
      char digits[32];
      text.assign(digits, std::to_chars(digits, digits + sizeof digits, v.reel()).ptr);
    }
    sql += '\0' + std::to_string(static_cast<int>(v.genre())) + ":" + std::to_string(text.size()) + ":" + text;
  }
  return sql;
}

// The columns of a row's hash: a row is the same as long as its stored values are. A
// column the dossier computes may change without anyone writing the row (a trigger
// keeps it from another table), wherever it stands among them, so it is left out.
std::vector<int> hashedColumns(const std::vector<Colonne>& columns) {
  std::vector<int> stored;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (!columns[i].generated) stored.push_back(static_cast<int>(i));
  return stored;
}

// Memory images are temporary tables of a session's own connection, numbered by it
// (Database::nouvelleCopie). A session lives on one thread (several sessions of one
// process each have theirs): the images open on this thread, (owner, image name) ->
// physical table and the number of bindings on it. The last binding to go drops the
// table.
struct SharedImage {
  std::string physical;
  int bindings = 0;
};
std::map<std::pair<const Automate*, std::string>, SharedImage>& sharedImages() {
  thread_local std::map<std::pair<const Automate*, std::string>, SharedImage> images;
  return images;
}

// The thread's numbering of the changes of its memory images.
unsigned long long& lastChange() {
  thread_local unsigned long long last = 0;
  return last;
}

// A memory image's changes: when it last changed whole, and each row's last change,
// also in the order of the changes, so that those after a mark are found without
// walking the others.
struct ImageChanges {
  unsigned long long whole = ++lastChange();
  std::map<long long, unsigned long long> rows;
  std::map<unsigned long long, long long> log;
};

// The changes of the images open on this thread, by connection and physical table.
std::map<std::pair<const Database*, std::string>, ImageChanges>& imageChanges() {
  thread_local std::map<std::pair<const Database*, std::string>, ImageChanges> changes;
  return changes;
}

}  // namespace

Table::Table(Automate* owner, const char*, const char* name, const char* alias, void*, void*, int, int)
    : owner_(owner), name_(name ? name : ""), alias_(alias ? alias : "") {
  if (owner_) owner_->declarerTable(this);
}

Table::~Table() {
  if (owner_) owner_->oublierTable(this);
  if (private_copy_ && db_ && name_.rfind("MEM:", 0) == 0) {
    if (owner_) {
      auto it = sharedImages().find({owner_, name_});
      if (it != sharedImages().end() && --it->second.bindings > 0) return;
      if (it != sharedImages().end()) sharedImages().erase(it);
    }
    imageChanges().erase({db_, physical_});
    try {
      db_->libererCopiePrivee(physical_);
    } catch (...) {
      // The connection is going away with the session; nothing left to keep.
    }
  }
}

void Table::renommer(const std::string& name) {
  if (name == name_) return;
  if (db_) throw HostError("la table « " + name_ + " » est déjà ouverte");
  name_ = name;
}

void Table::open() {
  if (db_) return;
  if (name_.empty()) throw HostError("table principale sans nom");
  Session& session = Session::courante();
  db_ = &session.base();
  if (name_.rfind("MEM:", 0) == 0) {
    SharedImage* shared = owner_ ? &sharedImages()[{owner_, name_}] : nullptr;
    if (shared && shared->bindings > 0) {
      physical_ = shared->physical;
    } else if (std::optional<std::string> spare = db_->reprendreCopiePrivee(name_.substr(4))) {
      physical_ = *spare;
      if (shared) shared->physical = physical_;
    } else {
      physical_ = name_ + "#" + std::to_string(db_->nouvelleCopie());
      db_->creerCopiePrivee(name_.substr(4), physical_);
      if (shared) shared->physical = physical_;
    }
    if (shared) ++shared->bindings;
    private_copy_ = true;
  } else {
    physical_ = name_;
    if (estTableDeTravail(name_)) session.tableDeTravail(name_);
  }
  checked_ = !private_copy_ && !estTableDeTravail(name_);
  columns_ = &db_->colonnes(physical_, true);
  all_columns_ = &db_->toutesColonnes(physical_);
  hashed_ = hashedColumns(*columns_);
  hash_call_.clear();
  std::vector<Valeur>& buffer = row();
  buffer.clear();
  for (const auto& c : *columns_) buffer.push_back(Valeur::vide(c.genre));
  for (const auto& c : *columns_)
    if (c.key) order_.push_back(c.name);
}

const std::vector<Colonne>& Table::colonnes() {
  open();
  return db_->colonnes(physical_);
}

std::size_t Table::index(const std::string& column) {
  open();
  for (std::size_t i = 0; i < columns_->size(); ++i)
    if ((*columns_)[i].name == column) return i;
  throw HostError("champ « " + column + " » inconnu de la table « " + name_ + " »");
}

std::vector<Valeur>& Table::row() {
  if (buffer_.use_count() > 1) buffer_ = std::make_shared<std::vector<Valeur>>(*buffer_);
  return *buffer_;
}

Valeur Table::valeur(const std::string& column) { return (*buffer_)[index(column)]; }

void Table::affecter(const std::string& column, const Valeur& v) {
  std::size_t i = index(column);
  row()[i] = v.vers((*columns_)[i].genre, alias() + "." + column);
}

std::string Table::sqlName() const { return quoteIdent(physical_); }

// ---------------------------------------------------------------------------- request

void Table::initRequete() {
  open();
  filters_.clear();
  active_ = false;
  request_text_.reset();
}

void Table::ajouteFiltre(Champ& field, char op, const Valeur& value, char) {
  std::size_t i = index(field.nom());
  if (std::string("=#+-/?").find(op) == std::string::npos)
    throw HostError(std::string("opérateur de filtre « ") + op + " » inconnu");
  Genre genre = (*columns_)[i].genre;
  // Prefix and letter filters compare text; the others compare values of the field's kind.
  Valeur v = (op == '/' || op == '?') ? Valeur::texte(value.vers(Genre::Texte).chaine())
                                      : value.vers(genre, alias() + "." + field.nom());
  filters_.push_back({field.nom(), op, v});
}

void Table::ajouteFiltre(Champ& field, char op, const Donnee& value, char join) {
  ajouteFiltre(field, op, value.valeur(), join);
}
void Table::ajouteFiltre(Champ& field, char op, std::string_view value, char join) {
  ajouteFiltre(field, op, Valeur::texte(std::string(value)), join);
}
void Table::ajouteFiltre(Champ& field, char op, const char* value, char join) {
  ajouteFiltre(field, op, Valeur::texte(value), join);
}

void Table::keepBeginningAnyCase(Champ& field, std::string_view prefix) {
  // A prefix without a letter ("411") has one spelling: the plain filter, which a
  // position on the same column seeks past.
  const std::string text(prefix);
  if (caseSpellings(text).size() == 1) return ajouteFiltre(field, '/', text);
  index(field.nom());
  filters_.push_back({field.nom(), kAnyCasePrefix, Valeur::texte(text)});
}

void Table::choisitIndex(const char* name, char) {
  open();
  std::vector<std::string> columns = db_->colonnesIndex(name_, name);
  if (columns.empty()) {
    index(name);  // throws for an unknown name
    columns.push_back(name);
  }
  order_ = columns;
}

void Table::activeRequete() {
  open();
  active_ = true;
}

// A filter on one letter of a column of letters (an account's natures: "B" a bank) is
// written into the request rather than bound: the dossier's connections plan without
// looking at bound values, and only the letter itself lets SQLite take the partial
// index kept for it (the chart's banks, its cash accounts). One letter makes few requests.
bool Table::isLetter(const Filtre& f) {
  if (f.op != '?') return false;
  const std::string value = f.value.stockage();
  return value.size() == 1 && std::isalpha(static_cast<unsigned char>(value[0]));
}

std::string Table::where(const std::vector<Filtre>& filters, bool forText, const std::string& seekColumn) const {
  std::string sql;
  int n = 0;
  for (const auto& f : filters) {
    sql += n++ ? (forText ? " And " : " AND ") : (forText ? " Where " : " WHERE ");
    std::string column = quoteIdent(f.column);
    // On the column a position starts with, the position is the tighter lower bound:
    // the index is sought with it, and the filter's own is checked row by row.
    std::string lower = f.column == seekColumn ? db_->sansIndex(column) : column;
    if (forText) {
      std::string value = f.value.stockage();
      switch (f.op) {
        case '=': sql += f.column + " = " + quoteText(value); break;
        case '#': sql += f.column + " <> " + quoteText(value); break;
        case '+': sql += f.column + " >= " + quoteText(value); break;
        case '-': sql += f.column + " <= " + quoteText(value); break;
        // A pattern would read the value's own * ? [ as wildcards: the text is sought as it
        // is, and the lower bound lets an index be sought.
        case '/':
          sql += "(" + f.column + " >= " + quoteText(value) + " AND instr(" + f.column + ", " + quoteText(value) +
                 ") = 1)";
          break;
        case '?': sql += "instr(" + f.column + ", " + quoteText(value) + ") > 0"; break;
        case kStoredDate: sql += storedDate(f.column) + " = " + f.column; break;
        case kAnyCasePrefix: {
          std::string spelt;
          for (const std::string& s : caseSpellings(value))
            spelt += (spelt.empty() ? "(" : " OR (") + f.column + " >= " + quoteText(s) + " AND instr(" +
                     f.column + ", " + quoteText(s) + ") = 1)";
          sql += "(" + spelt + ") AND instr(lower(" + f.column + "), " + quoteText(text::lower(value)) + ") = 1";
          break;
        }
      }
      continue;
    }
    switch (f.op) {
      case '=': sql += column + " = ?"; break;
      case '#': sql += column + " <> ?"; break;
      case '+': sql += lower + " >= ?"; break;
      case '-': sql += column + " <= ?"; break;
      case '/': sql += "(" + lower + " >= ? AND " + column + " < ?)"; break;
      case '?':
        sql += "instr(" + column + ", " + (isLetter(f) ? quoteText(f.value.stockage()) : "?") + ") > 0";
        break;
      case kStoredDate: sql += mostRowsMeet(storedDate(column) + " IS NOT DISTINCT FROM " + column); break;
      case kAnyCasePrefix: {
        std::string spelt;
        for (std::size_t n = caseSpellings(f.value.stockage()).size(); n > 0; --n)
          spelt += "(" + column + " >= ? AND " + column + " < ?)" + (n > 1 ? " OR " : "");
        sql += "(" + spelt + ") AND lower(" + column + ") >= ? AND lower(" + column + ") < ?";
        break;
      }
    }
  }
  return sql;
}

std::vector<Valeur> Table::filterValues(const std::vector<Filtre>& filters) {
  std::vector<Valeur> values;
  for (const auto& f : filters) {
    if (f.op == kStoredDate || isLetter(f)) continue;
    if (f.op == '/') {
      std::string prefix = f.value.chaine();
      values.push_back(Valeur::texte(prefix));
      values.push_back(Valeur::texte(prefix + text::kAfterAll));
    } else if (f.op == kAnyCasePrefix) {
      for (const std::string& s : caseSpellings(f.value.chaine())) {
        values.push_back(Valeur::texte(s));
        values.push_back(Valeur::texte(s + text::kAfterAll));
      }
      const std::string folded = text::lower(f.value.chaine());
      values.push_back(Valeur::texte(folded));
      values.push_back(Valeur::texte(folded + text::kAfterAll));
    } else {
      values.push_back(f.value);
    }
  }
  return values;
}

void Table::bindFilters(const std::vector<Filtre>& filters, Statement& s, int& next) {
  for (const Valeur& v : filterValues(filters)) s.bind(next++, v);
}

void Table::keepOnlyDates(Champ& field) {
  index(field.nom());
  filters_.push_back({field.nom(), kStoredDate, Valeur()});
}

Table::UnreadableDates Table::unreadableDates(Champ& field, std::size_t limit) {
  index(field.nom());
  std::vector<Filtre> others;
  for (const auto& f : filters_)
    if (f.column != field.nom()) others.push_back(f);
  const std::string column = quoteIdent(field.nom());
  std::vector<std::string> keys;
  std::string select, order;
  for (const auto& c : *columns_)
    if (c.key) {
      keys.push_back(c.name);
      select += quoteIdent(c.name) + ", ";
      order += (order.empty() ? "" : ", ") + quoteIdent(c.name);
    }
  // In key order, SQLite takes the rows from the partial index rather than from a
  // covering index of every row (which it prefers for a mere count). A server guesses
  // most rows meet the condition: planned once for any kind, its plan walked every
  // row of the kind (15 ms at 10,000 operations) once the table's statistics were taken.
  Statement s = db_->prepareOnce("SELECT " + select + column + " FROM " + sqlName() + where(others, false) +
                             (others.empty() ? " WHERE " : " AND ") + storedDate(column) + " IS DISTINCT FROM " +
                             column + " ORDER BY " + (order.empty() ? "rowid" : order));
  int next = 1;
  bindFilters(others, s, next);
  UnreadableDates out;
  for (; s.step(); ++out.count) {
    if (out.named.size() == limit) continue;
    std::string key;
    for (std::size_t i = 0; i < keys.size(); ++i)
      key += (i ? ", " : "") + keys[i] + " = " + s.text(static_cast<int>(i));
    out.named.push_back("table " + name_ + ", ligne " + (key.empty() ? "?" : key) + ", colonne " + field.nom() +
                        " : « " + s.text(static_cast<int>(keys.size())) + " » n'est pas une date AAAA-MM-JJ");
  }
  return out;
}

std::string Table::orderBy() const {
  std::string sql;
  for (const auto& c : order_) sql += (sql.empty() ? "" : ", ") + quoteIdent(c);
  return sql.empty() ? "rowid" : sql + ", rowid";
}

std::string Table::requete() {
  open();
  if (request_text_) return *request_text_;
  std::string sql = "Select * From " + quoteIdent(name_) + where(true);
  std::string order;
  for (const auto& c : order_) order += (order.empty() ? "" : ", ") + c;
  if (!order.empty()) sql += " Order By " + order;
  return sql;
}

// ---------------------------------------------------------------------------- reading

void Table::loadColumn(Statement& s, int c, std::size_t i, std::vector<Valeur>& row) {
  Genre genre = (*columns_)[i].genre;
  Valeur& into = row[i];
  if (s.isNull(c))
    into = Valeur::vide(genre);
  else if (genre == Genre::Entier)
    into = Valeur::entier(s.integer(c));
  else if (genre == Genre::Double)
    into = Valeur::reel(s.real(c));
  else if (genre == Genre::Texte)
    into = Valeur::texte(s.text(c));  // as read: no reading to refuse, no name to spell
  else
    into = Valeur::depuisTexte(genre, s.text(c), alias() + "." + (*columns_)[i].name);
}

void Table::load(Statement& s) {
  // Every column is read anew: a buffer kept by another is left to it, not copied.
  if (buffer_.use_count() > 1) buffer_ = std::make_shared<std::vector<Valeur>>(columns_->size());
  for (std::size_t i = 0; i < columns_->size(); ++i) loadColumn(s, static_cast<int>(i), i, row());
  rowid_ = s.integer(static_cast<int>(columns_->size()));
  if (checked_) as_read_ = s.empreinte(hashed_);
}

std::string Table::keyedRead(Champ& field) {
  return "SELECT " + *all_columns_ + ", rowid FROM " + sqlName() + " WHERE " + quoteIdent(field.nom()) +
         " = ? ORDER BY " + orderBy() + " LIMIT 1";
}

int Table::lit(int, Champ& field, char op, const Valeur& value) {
  std::size_t i = index(field.nom());
  if (op != '=') throw HostError(std::string("lecture avec l'opérateur « ") + op + " » non prévue");
  std::string sql = keyedRead(field);
  Valeur sought = value.vers((*columns_)[i].genre, alias() + "." + field.nom());
  // On a server, a row read again in the same reading is taken from those read.
  std::optional<unsigned long long> stable = stableReading();
  if (!stable || *stable != read_.reading || read_.rows.size() >= kRowsKept) read_.rows.clear();
  std::string asked = stable ? withValues(sql, {sought}) : std::string();
  if (auto known = read_.rows.find(asked); stable && known != read_.rows.end()) {
    if (!known->second) return 100;
    take(*known->second);
    return 0;
  }
  Statement s = db_->prepare(sql);
  s.bind(1, sought);
  bool found = s.step();
  if (found) load(s);
  if (stable) {
    read_.reading = *stable;
    read_.rows[asked] = found ? std::optional<Lu>(Lu{buffer_, *rowid_, as_read_}) : std::nullopt;
  }
  return found ? 0 : 100;
}

void Table::prelit(Champ& field, const std::vector<Valeur>& values) {
  open();
  std::optional<unsigned long long> stable = stableReading();
  if (!stable) return;
  std::size_t i = index(field.nom());
  if (*stable != read_.reading || read_.rows.size() + values.size() >= kRowsKept) read_.rows.clear();
  read_.reading = *stable;
  // The values not read yet, each with the request lit would send for it.
  const std::string one = keyedRead(field);
  std::vector<Valeur> sought;
  std::vector<std::string> asked;
  for (const Valeur& value : values) {
    Valeur v = value.vers((*columns_)[i].genre, alias() + "." + field.nom());
    std::string text = withValues(one, {v});
    if (read_.rows.count(text) || std::find(asked.begin(), asked.end(), text) != asked.end()) continue;
    sought.push_back(std::move(v));
    asked.push_back(std::move(text));
  }
  if (sought.size() < 2) return;  // lit reads one as well
  // The server compares as lit's request does, and says which value each row has; a
  // request of a few sizes only (the last value repeated), compiled once each.
  std::size_t size = 2;
  while (size < sought.size()) size *= 2;
  const std::string column = quoteIdent(field.nom());
  std::string which = "CASE", where;
  for (std::size_t k = 0; k < size; ++k) {
    which += " WHEN " + column + " = ? THEN " + std::to_string(std::min(k, sought.size() - 1));
    where += (k == 0 ? "" : " OR ") + column + " = ?";
  }
  Statement s = db_->prepare("SELECT " + *all_columns_ + ", rowid, " + which + " END FROM " + sqlName() + " WHERE " +
                             where + " ORDER BY " + orderBy());
  int next = 1;
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t k = 0; k < size; ++k) s.bind(next++, sought[std::min(k, sought.size() - 1)]);
  // The buffer is left as it was: the caller reads on from its row.
  auto buffer = buffer_;
  auto rowid = rowid_;
  long long asRead = as_read_;
  std::vector<bool> found(sought.size(), false);
  while (s.step()) {
    auto k = static_cast<std::size_t>(s.integer(static_cast<int>(columns_->size()) + 1));
    if (found.at(k)) continue;  // lit takes the first in the table's order
    found[k] = true;
    load(s);
    read_.rows[asked[k]] = Lu{buffer_, *rowid_, as_read_};
  }
  for (std::size_t k = 0; k < sought.size(); ++k)
    if (!found[k]) read_.rows[asked[k]] = std::nullopt;
  buffer_ = std::move(buffer);
  rowid_ = rowid;
  as_read_ = asRead;
}

int Table::lit(int mode, Champ& field, char op, const Donnee& value) { return lit(mode, field, op, value.valeur()); }
int Table::lit(int mode, Champ& field, char op, std::string_view value) {
  return lit(mode, field, op, Valeur::texte(std::string(value)));
}
int Table::lit(int mode, Champ& field, char op, const char* value) {
  return lit(mode, field, op, Valeur::texte(value));
}

int Table::readInRequest(Champ& field, const Donnee& value) {
  std::size_t i = index(field.nom());
  if (!active_) throw HostError("requête de « " + alias() + " » non activée");
  std::vector<Filtre> filters = filters_;
  filters.push_back({field.nom(), '=', value.valeur().vers((*columns_)[i].genre, alias() + "." + field.nom())});
  Statement s =
      db_->prepare("SELECT " + *all_columns_ + ", rowid FROM " + sqlName() + where(filters, false) + " ORDER BY " +
                   orderBy() + " LIMIT 1");
  int next = 1;
  bindFilters(filters, s, next);
  bool found = s.step();
  if (found) load(s);
  return found ? 0 : 100;
}

std::pair<std::string, std::vector<Valeur>> Table::nextRequest(bool after) {
  // The position is the current row's key in the request's order. A column that a
  // filter holds equal is the same on every row of the request, so it is left out:
  // the rest then follows the equality prefix of the index. The row's number breaks
  // the ties; a column that is the whole primary key tells the rows apart by itself
  // (an INTEGER PRIMARY KEY is the row's number on SQLite), and ends the position.
  std::vector<std::string> position;
  std::string last = "rowid";
  if (after) {
    const auto key = [this](const std::string& c) {
      long long keys = 0;
      bool named = false;
      for (const Colonne& column : *columns_) {
        keys += column.key;
        named = named || (column.key && column.name == c);
      }
      return named && keys == 1;
    };
    for (const auto& c : order_) {
      if (key(c)) {
        last = c;
        break;
      }
      bool heldEqual = false;
      for (const auto& f : filters_) heldEqual = heldEqual || (f.column == c && f.op == '=');
      if (!heldEqual) position.push_back(c);
    }
  }
  const std::string seek = !position.empty() ? position.front() : last == "rowid" ? "" : last;
  const std::string select = "SELECT " + *all_columns_ + ", rowid FROM " + sqlName() + where(false, seek);
  const std::vector<Valeur> filtered = filterValues(filters_);
  if (!after) return {select + " ORDER BY " + orderBy(), filtered};
  const std::string also = filters_.empty() ? " WHERE " : " AND ";
  std::vector<Valeur> at;
  for (const auto& c : position) at.push_back((*buffer_)[index(c)]);
  at.push_back(last == "rowid" ? Valeur::entier(*rowid_) : (*buffer_)[index(last)]);
  position.push_back(last);
  auto name = [](const std::string& c) { return c == "rowid" ? c : quoteIdent(c); };
  // One comparison of the whole position where the engine seeks it whole (a server),
  // or where it is one column. Rows of any case are sought through several ranges of
  // an index: offered the position's bound on the order's index instead, the planner
  // would walk it from there, through every row after the position. They are few: the
  // comparison follows them.
  const bool spelt =
      std::any_of(filters_.begin(), filters_.end(), [](const Filtre& f) { return f.op == kAnyCasePrefix; });
  if (spelt || position.size() == 1 || db_->chercheLignesEntieres()) {
    std::string keys, marks;
    for (const auto& c : position) {
      keys += (keys.empty() ? "(" : ", ") + (spelt && keys.empty() && c != "rowid" ? db_->sansIndex(name(c)) : name(c));
      marks += marks.empty() ? "(?" : ", ?";
    }
    std::vector<Valeur> values = filtered;
    values.insert(values.end(), at.begin(), at.end());
    return {select + also + keys + ") > " + marks + ") ORDER BY " + orderBy(), std::move(values)};
  }
  // SQLite seeks an index with equalities on its first columns and one bound on the
  // next: a comparison of the whole position would be sought on its first column
  // alone, and every row sharing it before the position read again at each step.
  // The rows after the position are those that share its first n columns and pass
  // it on the next, for each n, longest first: one request a step, whose parts the
  // engine merges in the request's order, each sought straight to its first row.
  std::string sql;
  std::vector<Valeur> values;
  for (std::size_t bound = position.size(); bound-- > 0;) {
    sql += (sql.empty() ? "" : " UNION ALL ") + select + also;
    for (std::size_t i = 0; i < bound; ++i) sql += name(position[i]) + " = ? AND ";
    sql += name(position[bound]) + " > ?";
    values.insert(values.end(), filtered.begin(), filtered.end());
    values.insert(values.end(), at.begin(), at.begin() + static_cast<std::ptrdiff_t>(bound) + 1);
  }
  return {sql + " ORDER BY " + orderBy(), std::move(values)};
}

std::string Table::askedNext() {
  auto [sql, values] = nextRequest(true);
  return withValues(std::move(sql), values);
}

void Table::take(const Lu& row) {
  buffer_ = row.buffer;
  rowid_ = row.rowid;
  as_read_ = row.asRead;
}

std::optional<unsigned long long> Table::stableReading() const {
  return checked_ ? db_->lectureStable() : db_->lecturePrivee(physical_);
}

int Table::suivant(int mode, char) {
  open();
  if (!active_) throw HostError("requête de « " + alias() + " » non activée");
  bool after = mode == 1 && rowid_.has_value();
  // A walk through the request on a server: the next row may already be here. A walk
  // that wrote since its last row reads the next one alone, as on SQLite; one that
  // goes on reading reads a batch. A private table (no one else writes it) is read from
  // its first row in a batch, and that batch kept while this connection writes nothing.
  bool fromFirst = !after && !checked_;
  std::optional<unsigned long long> stable = after || fromFirst ? stableReading() : std::nullopt;
  bool reading = stable.has_value();
  unsigned long long now = stable.value_or(0);
  std::string asked;
  if (reading && fromFirst) {
    auto [sql, values] = nextRequest(false);
    asked = withValues(std::move(sql), values);
    if (first_.after.reading == now && first_.asked == asked) {
      if (!first_.row) return 100;
      take(*first_.row);
      ahead_ = first_.after;
      return 0;
    }
  }
  bool walking = after && reading && ahead_.reading == now && ahead_.from == askedNext();
  if (walking) {
    if (!ahead_.rows.empty()) {
      take(ahead_.rows.front());
      ahead_.rows.pop_front();
      ahead_.from = askedNext();
      return 0;
    }
    if (ahead_.last) return 100;
  }
  auto [sql, values] = nextRequest(after);
  int batch = walking || (reading && fromFirst) ? kReadAhead : 1;
  Statement s = db_->prepare(sql + " LIMIT " + std::to_string(batch));
  int next = 1;
  for (const Valeur& v : values) s.bind(next++, v);
  bool found = s.step();
  if (found) load(s);
  if (!reading) return found ? 0 : 100;
  ahead_.rows.clear();
  int rows = found ? 1 : 0;
  for (; found && s.step(); ++rows) {
    auto buffer = std::make_shared<std::vector<Valeur>>(columns_->size());
    for (std::size_t i = 0; i < columns_->size(); ++i) loadColumn(s, static_cast<int>(i), i, *buffer);
    ahead_.rows.push_back({std::move(buffer), s.integer(static_cast<int>(columns_->size())),
                           checked_ ? s.empreinte(hashed_) : 0});
  }
  ahead_.reading = now;
  ahead_.last = rows < batch;
  ahead_.from = rowid_ ? askedNext() : std::string();
  if (fromFirst)
    first_ = {std::move(asked), found ? std::optional<Lu>(Lu{buffer_, *rowid_, as_read_}) : std::nullopt, ahead_};
  return found ? 0 : 100;
}

void Table::replacer(const Position& p) {
  open();
  buffer_ = p.buffer;
  rowid_ = p.rowid;
  as_read_ = p.asRead;
}

long long Table::nombre() {
  open();
  Statement s = db_->prepare("SELECT count(*) FROM " + sqlName() + where(false));
  int next = 1;
  bindFilters(s, next);
  s.step();
  long long n = s.integer(0);
  return n;
}

// ---------------------------------------------------------------------------- writing

void Table::raz(char) {
  open();
  std::vector<Valeur>& buffer = row();
  for (std::size_t i = 0; i < columns_->size(); ++i) buffer[i] = Valeur::vide((*columns_)[i].genre);
  rowid_.reset();
}

const std::string& Table::columnHash() const {
  // Spelt when the table first writes: most tables a screen opens are only read.
  if (hash_call_.empty()) {
    std::vector<std::string> hashed;
    for (int i : hashed_) hashed.push_back(quoteIdent((*columns_)[static_cast<std::size_t>(i)].name));
    hash_call_ = db_->appelEmpreinte(hashed);
  }
  return hash_call_;
}

void Table::changedMeanwhile() {
  throw HostError("Cette fiche a été modifiée ou supprimée par un autre utilisateur depuis que vous l'avez lue : "
                  "rien n'est enregistré.@Fermez-la puis rouvrez-la pour voir son état actuel.");
}

void Table::ecrit() {
  open();
  // A generated column is the dossier's to compute: it is never written, and its new
  // value comes back with the row's.
  const char* what = rowid_ ? (checked_ ? "UPDATE checked" : "UPDATE") : (checked_ ? "INSERT checked" : "INSERT");
  const std::string& sql = db_->texteDeTable(physical_, what, [&] {
    std::string sql, names, marks, generated;
    for (const Colonne& c : *columns_) {
      if (c.generated) {
        generated += ", " + quoteIdent(c.name);
        continue;
      }
      names += (names.empty() ? "" : ", ") + quoteIdent(c.name) + (rowid_ ? " = ?" : "");
      marks += marks.empty() ? "?" : ", ?";
    }
    if (rowid_) {
      sql = "UPDATE " + sqlName() + " SET " + names + " WHERE rowid = ?";
      if (checked_) sql += " AND " + columnHash() + " = ?";
    } else {
      sql = "INSERT INTO " + sqlName() + " (" + names + ") VALUES (" + marks + ")";
    }
    sql += " RETURNING rowid";
    if (checked_) sql += ", " + columnHash();
    return sql + generated;
  });
  Statement s = db_->prepare(sql);
  int next = 1;
  for (std::size_t i = 0; i < columns_->size(); ++i)
    if (!(*columns_)[i].generated) s.bind(next++, (*buffer_)[i]);
  if (rowid_) {
    s.bind(next++, *rowid_);
    if (checked_) s.bind(next++, as_read_);
  }
  bool written;
  try {
    written = s.step();
  } catch (const HostError& e) {
    throw HostError("écriture dans « " + alias() + " » refusée : " + e.what());
  }
  if (!written) changedMeanwhile();
  rowid_ = s.integer(0);
  if (private_copy_) changed(*rowid_);
  int returned = 1;
  if (checked_) as_read_ = s.integer(returned++);
  for (std::size_t i = 0; i < columns_->size(); ++i)
    if ((*columns_)[i].generated) loadColumn(s, returned++, i, row());
}

void Table::supprime() {
  open();
  if (!rowid_) throw HostError("aucun enregistrement courant à supprimer dans « " + alias() + " »");
  std::string sql = "DELETE FROM " + sqlName() + " WHERE rowid = ?";
  if (checked_) sql += " AND " + columnHash() + " = ?";
  Statement s = db_->prepare(sql);
  s.bind(1, *rowid_);
  if (checked_) s.bind(2, as_read_);
  s.step();
  if (db_->changements() == 0) changedMeanwhile();
  if (private_copy_) changed(*rowid_);
}

void Table::vide() {
  open();
  Statement s = db_->prepare("DELETE FROM " + sqlName() + where(false));
  int next = 1;
  bindFilters(s, next);
  s.step();
  rowid_.reset();
  if (private_copy_) imageChanges()[{db_, physical_}].whole = ++lastChange();
}

void Table::changed(long long rowid) {
  ImageChanges& c = imageChanges()[{db_, physical_}];
  auto [at, added] = c.rows.try_emplace(rowid, 0);
  if (!added) c.log.erase(at->second);
  at->second = ++lastChange();
  c.log.emplace(at->second, rowid);
}

unsigned long long Table::changeMark() {
  open();
  if (!private_copy_) throw HostError("« " + alias() + " » n'est pas une image mémoire : ses changements ne sont pas suivis");
  imageChanges().try_emplace({db_, physical_});
  return lastChange();
}

std::optional<std::vector<long long>> Table::changesSince(unsigned long long mark) {
  changeMark();
  const ImageChanges& c = imageChanges()[{db_, physical_}];
  if (c.whole > mark) return std::nullopt;
  std::vector<long long> rows;
  for (auto it = c.log.upper_bound(mark); it != c.log.end(); ++it) rows.push_back(it->second);
  return rows;
}

int Table::litRang(long long rowid) {
  open();
  Statement s = db_->prepare("SELECT " + *all_columns_ + ", rowid FROM " + sqlName() + " WHERE rowid = ?");
  s.bind(1, rowid);
  if (!s.step()) return 100;
  load(s);
  return 0;
}

void Table::keepState(Snapshot& snapshot) {
  snapshot.keep(filters_, active_, request_text_);
  if (db_) {
    snapshot.keep(buffer_, rowid_, as_read_, order_);
    // The rows a failed action changed in a memory image are as before it again: they
    // change once more for those that follow them.
    if (private_copy_)
      snapshot.add([this, kept = lastChange()] {
        ImageChanges& c = imageChanges()[{db_, physical_}];
        std::vector<long long> undone;
        for (auto it = c.log.upper_bound(kept); it != c.log.end(); ++it) undone.push_back(it->second);
        for (long long rowid : undone) changed(rowid);
        if (c.whole > kept) c.whole = ++lastChange();
      });
    return;
  }
  // Opened during the action: what it read then belongs to the undone action.
  snapshot.add([this] {
    if (!db_) return;
    std::vector<Valeur>& buffer = row();
    for (std::size_t i = 0; i < columns_->size(); ++i) buffer[i] = Valeur::vide((*columns_)[i].genre);
    rowid_.reset();
  });
}

void Table::copier(Table& from) {
  open();
  from.open();
  std::vector<Valeur>& buffer = row();
  for (std::size_t i = 0; i < columns_->size(); ++i) {
    const std::string& name = (*columns_)[i].name;
    for (std::size_t j = 0; j < from.columns_->size(); ++j)
      if ((*from.columns_)[j].name == name) buffer[i] = (*from.buffer_)[j].vers((*columns_)[i].genre, name);
  }
}

// ---------------------------------------------------------------------------- Champ

Champ::Champ(Automate*, const char* field, Table* table, int) : Champ(field, table) {}

Champ::Champ(const char* field, Table* table, int) : Donnee(Genre::Texte, field, "", "", 0, nullptr), table_(table) {
  if (!table_) throw HostError(std::string("champ « ") + (field ? field : "") + " » sans table");
}

Genre Champ::genre() const {
  Table& t = *table_;
  std::size_t i = t.index(nom());  // opens the binding
  return (*t.columns_)[i].genre;
}

Valeur Champ::lire() const { return (*table_->buffer_)[table_->index(nom())]; }

void Champ::ecrire(Valeur v) {
  std::size_t i = table_->index(nom());
  table_->row()[i] = std::move(v);
}

}  // namespace host
