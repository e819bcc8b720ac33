// Table and Champ: a cursor over one table of the dossier, and its fields.
//
// A Table binding has its own record buffer, its own request and its own position;
// two bindings of one table (aliases COMPT1 and COMPT2 on COMPT) never disturb each
// other. It guarantees:
//   - The record buffer holds one value per column, of the column's kind. raz()
//     blanks it; lit() and suivant() fill it from the database; ecrit() writes it
//     back: an insert when the buffer was blanked, an update of the row it was read
//     from otherwise. supprime() deletes that row. A column the dossier computes
//     (a sort key) is in the buffer too, read by its name, never written: ecrit()
//     reads back the value the dossier gave it.
//   - A row of the dossier is written back or deleted only if it is still as the
//     binding last read or wrote it: another user may have changed or deleted it
//     since (even in an earlier action of this one). Otherwise ecrit() and supprime()
//     throw HostError saying so, and nothing is written.
//   - The request (initRequete, ajouteFiltre, choisitIndex) is only text until
//     activeRequete(); suivant(3) then reads its first row in index order and
//     suivant(1) the row after the current one. The position is kept as the index
//     key of the current row, so writes made meanwhile never lose it.
//   - A filter value is taken when the filter is added, and always bound, never
//     pasted into SQL. requete() gives the same request as text that SQLite runs,
//     each condition written FIELD op 'value'.
//   - A table whose name starts with "MEM:" is a memory image owned by its
//     automaton: private, empty at first, emptied when the automaton goes (and
//     kept for the next one that needs the same image). All the bindings of one
//     image in one automaton (MEM_MIRVAANA and MEM_MIRVAANA2 on
//     "MEM:MIRVAANA_M01") are cursors on the same rows. Work tables
//     (_M01, _M02, MEM02, MEM04) are private to the session and shared by its
//     automata. Every other table is the dossier's.
// The binding opens lazily, at its first use, so a main table may be named after
// its fields are declared.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/database.h"
#include "host/value.h"

namespace host {

class Automate;
class Champ;
class Snapshot;

class Table {
 public:
  // Table(owner, base text, name, alias, nullptr, nullptr, kind 69, 1).
  Table(Automate* owner, const char* base, const char* name, const char* alias, void* a = nullptr,
        void* b = nullptr, int kind = 69, int flag = 1);
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();

  // Name of the table in the dossier ("COMPT") and name of the binding ("COMPT1").
  const std::string& nom() const { return name_; }
  const std::string& alias() const { return alias_.empty() ? name_ : alias_; }
  void renommer(const std::string& name);  // the main table, named by nomTable

  // ---- request
  void initRequete();
  // op: '=' equal, '#' different, '+' at least, '-' at most, '/' begins with,
  // '?' contains the one-letter code (nature letters). Joined with 'A' (and).
  void ajouteFiltre(Champ& field, char op, const Valeur& value, char join = 'A');
  void ajouteFiltre(Champ& field, char op, const Donnee& value, char join = 'A');
  void ajouteFiltre(Champ& field, char op, std::string_view value, char join = 'A');
  void ajouteFiltre(Champ& field, char op, const char* value, char join = 'A');
  // Keeps the rows whose `field` begins with `prefix`, the case of ASCII letters aside:
  // "dupont" finds "Dupont SA" and "DUPONT", "411d" the account 411DUPONT. An index
  // on `field` serves it: each spelling of the prefix up to its third letter is sought
  // there, and the rest compared in lower case (SQL's lower(), ASCII on both engines).
  void keepBeginningAnyCase(Champ& field, std::string_view prefix);
  // Orders by the dossier index <TABLE>_<name>, or by the field of that name.
  void choisitIndex(const char* name, char unused = 'A');
  void activeRequete();
  std::string requete();
  bool requeteActive() const { return active_; }
  // A bound ('+', '-') on a column of dates compares stored text with a stored date
  // (YYYY-MM-DD): a value stored otherwise (edited by hand) falls on either side of
  // it whatever day it means, and a value that is no day cannot be read into the
  // buffer. keepOnlyDates(field) leaves out of the request every row whose `field`
  // is not a stored date; unreadableDates(field, limit) finds those rows again: the
  // ones the request selects without any of its filters on `field` and whose
  // `field` is not a stored date. It names the first `limit` in key order, each as
  // "table T, ligne KEY = k, colonne C : « v » n'est pas une date AAAA-MM-JJ", and
  // counts them all. It reads only those rows when an index restricted to them
  // serves the request's first equality filter and then the key (as
  // MIRVAE_UNREADABLE_DTOPE does the kind of an operation).
  void keepOnlyDates(Champ& field);
  struct UnreadableDates {
    std::vector<std::string> named;
    long long count = 0;
  };
  UnreadableDates unreadableDates(Champ& field, std::size_t limit);
  // A request given whole as SQL text (a print job's request): requete() gives it
  // back until initRequete(). The cursor does not run it; the print model does.
  void setRequestText(std::string sql) { request_text_ = std::move(sql); }
  const std::optional<std::string>& requestText() const { return request_text_; }

  // ---- reading: 0 when a row was read, non-zero when there is none (buffer kept)
  int lit(int mode, Champ& field, char op, const Valeur& value);
  int lit(int mode, Champ& field, char op, const Donnee& value);
  int lit(int mode, Champ& field, char op, std::string_view value);
  int lit(int mode, Champ& field, char op, const char* value);
  // Reads in one request the rows lit(…, field, '=', value) would read for each of
  // `values`, for lit to take them from while the reading lasts; the buffer is kept.
  // On a server only, where each lit is a round trip: a list's page reads the account
  // of each of its hundred rows at once. SQLite keeps nothing between reads.
  void prelit(Champ& field, const std::vector<Valeur>& values);
  // mode 3: first row of the request; mode 1: the row after the current one.
  int suivant(int mode, char unused = 'A');
  // Reads, as lit() does, the row whose `field` equals `value`, but only among the
  // rows the request selects (its filters and its order; the request must be
  // active): a row the request leaves out reads as none (non-zero, buffer kept).
  // lit() reads any row of the table whatever the request.
  int readInRequest(Champ& field, const Donnee& value);
  // Where the cursor stands in its request: the current row as read. Put back, the
  // next suivant(1) goes on after that row, even if the row is gone meanwhile.
  struct Position {
    std::shared_ptr<std::vector<Valeur>> buffer;  // shared with the table, never written
    std::optional<long long> rowid;
    long long asRead = 0;
  };
  Position position() const { return {buffer_, rowid_, as_read_}; }
  void replacer(const Position& p);

  // ---- writing
  void raz(char mode = 0);  // blank record; the next ecrit() inserts
  void ecrit();
  void supprime();          // deletes the current row
  void vide();              // deletes every row the request selects (all without filters)
  long long nombre();       // rows the request selects

  // ---- record buffer
  bool estNouveau() const { return !rowid_; }
  Valeur valeur(const std::string& column);
  void affecter(const std::string& column, const Valeur& v);
  // The columns a program reads and writes; the computed ones are left out.
  const std::vector<Colonne>& colonnes();
  // Copies the columns of the same name from another binding's buffer.
  void copier(Table& from);

  Automate* owner() const { return owner_; }

  // ---- a memory image's changes, for what shows its rows to follow them row by row
  // Each row written or deleted in a memory image, through any of its bindings, and
  // each row a failed action's undo put back, takes the next number of the thread's
  // changes; emptying the image changes it whole. changeMark() is the number of the
  // last change; changesSince(mark) the rowids of the rows changed after `mark`, each
  // once, or nothing when the image changed whole since. litRang() reads the row of a
  // rowid (non-zero when there is none, buffer kept); rang() is the current row's.
  unsigned long long changeMark();
  std::optional<std::vector<long long>> changesSince(unsigned long long mark);
  int litRang(long long rowid);
  std::optional<long long> rang() const { return rowid_; }

  // Keeps the buffer, the position and the request for a failed action to put back.
  void keepState(Snapshot& snapshot);

 private:
  friend class Champ;
  struct Filtre {
    std::string column;
    char op;
    Valeur value;
  };

  static bool isLetter(const Filtre& f);
  void open();
  std::size_t index(const std::string& column);
  // The WHERE clause of `filters`; `seekColumn`: the column a position starts with.
  std::string where(const std::vector<Filtre>& filters, bool forText, const std::string& seekColumn = {}) const;
  std::string where(bool forText, const std::string& seekColumn = {}) const {
    return where(filters_, forText, seekColumn);
  }
  // The values `filters` bind, in order.
  static std::vector<Valeur> filterValues(const std::vector<Filtre>& filters);
  static void bindFilters(const std::vector<Filtre>& filters, Statement& s, int& next);
  void bindFilters(Statement& s, int& next) const { bindFilters(filters_, s, next); }
  std::string orderBy() const;
  // lit()'s request on `field`.
  std::string keyedRead(Champ& field);
  // suivant()'s request from the current row (`after`) or from the first, with its values.
  std::pair<std::string, std::vector<Valeur>> nextRequest(bool after);
  // That request from the current row, its text and values each told apart exactly.
  std::string askedNext();
  // Where each read is a round trip: the reading this table's rows are kept for
  // (Database::lectureStable, or lecturePrivee for a table of this connection's own).
  std::optional<unsigned long long> stableReading() const;
  void load(Statement& s);
  void loadColumn(Statement& s, int column, std::size_t i, std::vector<Valeur>& into);  // statement's column i
  std::string sqlName() const;
  const std::string& columnHash() const;  // empreinte_ligne over hashed_, as SQL
  [[noreturn]] void changedMeanwhile();
  void changed(long long rowid);  // a memory image's row changed

  Automate* owner_;
  std::string name_, alias_, physical_;
  Database* db_ = nullptr;
  bool private_copy_ = false;
  bool checked_ = false;  // a dossier table: rows are written back only if unchanged
  const std::vector<Colonne>* columns_ = nullptr;
  std::vector<int> hashed_;  // the positions of the columns a row's hash covers
  mutable std::string hash_call_;
  const std::string* all_columns_ = nullptr;  // what SELECT lists to read a row (Database::toutesColonnes)
  // The record buffer. It is shared with the snapshots and positions that kept it, so
  // that keeping it costs nothing: it is written only through row(), which copies it
  // first while another holds it.
  std::shared_ptr<std::vector<Valeur>> buffer_ = std::make_shared<std::vector<Valeur>>();
  std::vector<Valeur>& row();
  std::optional<long long> rowid_;
  long long as_read_ = 0;  // empreinteLigne of the row as last read or written (dossier rows)
  std::vector<Filtre> filters_;
  std::vector<std::string> order_;
  bool active_ = false;

  // Where each read is a round trip (Database::lectureStable), suivant(1) reads the
  // rows after the current one in batches: the rest of a batch, in order, follows the
  // row it last gave, as long as the reading is the same and the request and the
  // current row are those it gave (`from`: the request's text and bound values).
  struct Lu {
    std::shared_ptr<std::vector<Valeur>> buffer;
    long long rowid, asRead;
  };
  struct Avance {
    unsigned long long reading = 0;
    std::string from;
    std::deque<Lu> rows;
    bool last = false;  // the request has no row after them
  };
  void take(const Lu& row);  // a row kept, as the current one
  static constexpr int kReadAhead = 32;
  Avance ahead_;
  // A private table's first row (nothing: no row) and the batch after it, as the
  // request (`asked`: its text and values) last gave them, in the reading after.reading.
  struct Premier {
    std::string asked;
    std::optional<Lu> row;
    Avance after;
  };
  Premier first_;
  // Where each read is a round trip, the rows lit() read in the current reading, by
  // request and value (nothing: no such row).
  struct Lus {
    unsigned long long reading = 0;
    std::map<std::string, std::optional<Lu>> rows;
  };
  static constexpr std::size_t kRowsKept = 256;
  Lus read_;
  std::optional<std::string> request_text_;
};

// A field of a binding, used like a value: reading gives the buffer's value,
// writing sets it (converted to the column's kind).
class Champ : public Donnee {
 public:
  Champ(Automate* owner, const char* field, Table* table, int flag = 1);
  Champ(const char* field, Table* table, int flag = 1);
  using Donnee::operator=;
  Champ& operator=(const Champ& other) {
    Donnee::operator=(other);
    return *this;
  }

  Genre genre() const override;
  Table& table() const { return *table_; }

 protected:
  Valeur lire() const override;
  void ecrire(Valeur v) override;

 private:
  Table* table_;
};

}  // namespace host
