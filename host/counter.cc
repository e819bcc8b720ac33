#include "host/counter.h"

#include "host/database.h"
#include "host/error.h"

namespace host {

namespace {

// The query of the largest number in `used`, 0 when there is none. Among texts of one
// width made of digits, text order is number order, so the column's index gives the
// largest at once instead of the whole table being read at each draw. The order names
// the table's column, not the number the query gives, which a server would sort by.
std::string largestUsed(const UsedNumbers& used) {
  std::string column = quoteIdent(used.column), table = quoteIdent(used.table);
  if (used.width == 0) return "SELECT coalesce(max(" + column + "), 0) FROM " + table;
  return "SELECT coalesce((SELECT CAST(" + column + " AS INTEGER) FROM " + table + " WHERE " + column + " BETWEEN " +
         quoteText(std::string(used.width, '0')) + " AND " + quoteText(std::string(used.width, '9')) + " AND " +
         mostRowsMeet("length(" + column + ") = " + std::to_string(used.width) + " AND rtrim(" + column +
                      ", '0123456789') = ''") +
         " ORDER BY " + table + "." + column + " DESC LIMIT 1), 0)";
}

// Draws `count` numbers of counter `name` at once; the last of them.
long long draw(Database& db, const std::string& name, const std::optional<UsedNumbers>& used, long long count) {
  // Outside a unit the draw would be kept even when the action that wanted it fails.
  if (db.profondeur() == 0) throw HostError("le compteur « " + name + " » est tiré hors d'une unité de travail");
  // One statement: a counter is made at its first draw, above the largest number
  // used; one that exists goes on from the larger of itself and that number (the
  // row offered, `excluded`, holds the largest used plus `count`).
  std::string moved = used ? "max(\"NDOC\".\"DERNIER\" + ?2, excluded.\"DERNIER\")" : "\"NDOC\".\"DERNIER\" + ?2";
  Statement next = db.prepare("INSERT INTO \"NDOC\" (\"NOM\", \"DERNIER\") VALUES (?1, " +
                              (used ? "(" + largestUsed(*used) + ")" : std::string("0")) +
                              " + ?2) ON CONFLICT (\"NOM\") DO UPDATE SET \"DERNIER\" = " + moved +
                              " RETURNING \"DERNIER\"");
  next.bind(1, name).bind(2, count);
  next.step();
  return next.integer(0);
}

std::string padded(const std::string& name, long long number, int width) {
  std::string digits = std::to_string(number);
  if (static_cast<int>(digits.size()) > width)
    throw HostError("le compteur « " + name + " » a dépassé " + std::to_string(width) + " chiffres");
  return std::string(width - digits.size(), '0') + digits;
}

std::optional<UsedNumbers> identifiersOf(Database& db, const std::string& table, int width) {
  if (db.existe(table))
    for (const Colonne& c : db.colonnes(table))
      if (c.name == "IDENT") return UsedNumbers{.table = table, .column = "IDENT", .width = width};
  return std::nullopt;
}

}  // namespace

long long nextNumber(Database& db, const std::string& name, const std::optional<UsedNumbers>& used) {
  return draw(db, name, used, 1);
}

std::string nextNumberText(Database& db, const std::string& name, int width, const std::optional<UsedNumbers>& used) {
  return padded(name, nextNumber(db, name, used), width);
}

std::string nextIdentifier(Database& db, const std::string& table, int width) {
  return nextNumberText(db, table, width, identifiersOf(db, table, width));
}

namespace {

void drawAhead(Database& db, const std::string& table, Database::Bloc& block) {
  long long last = draw(db, table, identifiersOf(db, table, block.width), kIdentifiersAhead);
  block.ranges.push_back({last - kIdentifiersAhead + 1, last, db.unite()});
}

// This connection's block of `table`, holding a range at least.
Database::Bloc& heldBlock(Database& db, const std::string& table, int width) {
  Database::Bloc& block = db.blocs()[table];
  block.width = width;
  if (block.ranges.empty()) drawAhead(db, table, block);
  return block;
}

}  // namespace

void holdIdentifiersAhead(Database& db, const std::string& table, int width) { heldBlock(db, table, width); }

std::string nextIdentifierAhead(Database& db, const std::string& table, int width) {
  Database::Bloc& block = heldBlock(db, table, width);
  Database::Tranche& range = block.ranges.front();
  std::string ident = padded(table, range.next++, width);
  if (range.next > range.last) block.ranges.erase(block.ranges.begin());
  return ident;
}

void drawIdentifiersAhead(Database& db) {
  if (!db.ecritureEnCours()) return;
  for (auto& [table, block] : db.blocs())
    if (block.ranges.size() < 2) drawAhead(db, table, block);
}

}  // namespace host
