/*
 * Runs a print job in two passes. The request, checked to be one reading statement with its TABLE
 * word replaced by the main table's quoted name, yields the main table's key values, which are
 * spooled first. Each key is then read back into the main table and printed as "fiche" and "ligne"
 * blocks. The blocks carry the variables and fields the handlers left.
 */
#include "model/impetat.h"

#include <cctype>
#include <memory>

#include "host/error.h"
#include "host/session.h"
#include "host/table.h"
#include "model/impression.h"
#include "model/spool.h"
#include "model/step.h"

namespace model {

using host::Automate;
using host::Champ;
using host::Colonne;
using host::Database;
using host::Donnee;
using host::Evt;
using host::HostError;
using host::Table;
using host::Valeur;
using host::quoteIdent;

namespace {

// The request with the word TABLE (the form requests' stand-in for the job's main
// table) replaced by the main table's quoted name.
std::string withMainTable(const std::string& sql, const std::string& table) {
  // Worked example: "From TABLE Where X='TABLE'" gets only its first TABLE replaced. MYTABLE,
  // TABLES and lowercase table stay as written, because the match is exact and needs a non-word
  // character on both sides.
  std::string out;
  auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  bool quoted = false;
  for (std::size_t i = 0; i < sql.size();) {
    char c = sql[i];
    // Each quote toggles the state, so a doubled quote inside a literal toggles twice and the
    // literal goes on.
    if (c == '\'') quoted = !quoted;
    if (!quoted && sql.compare(i, 5, "TABLE") == 0 && (i == 0 || !isWord(sql[i - 1])) &&
        (i + 5 == sql.size() || !isWord(sql[i + 5]))) {
      out += quoteIdent(table);
      i += 5;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

// The statement for `sql`, once it is known to be one statement that only reads;
// errors name the request as it was given.
host::Statement prepareReading(Database& db, const std::string& sql, const std::string& given) {
  Database::Forme forme;
  try {
    // Parse errors are rethrown naming the request as given, not the rewritten text.
    forme = db.forme(sql);
  } catch (const HostError& e) {
    throw HostError(std::string("requête d'impression illisible (") + e.what() + ") : " + given);
  }
  if (forme == Database::Forme::plusieurs)
    throw HostError("une requête d'impression est une seule instruction : " + given);
  if (forme == Database::Forme::ecriture) throw HostError("une requête d'impression ne fait que lire : " + given);
  return db.prepare(sql);
}

// The binding whose rows are the lines of each record: one with a NUMERO column.
Table* lineBinding(Automate& job) {
  for (Table* t : job.tables()) {
    // The main table itself is never taken as the lines, even when it has a NUMERO column.
    if (t == job.table(false)) continue;
    for (const Colonne& c : t->colonnes())
      if (c.name == "NUMERO") return t;
  }
  return nullptr;
}

// Takes the first column flagged as key, in column order, and throws before any printing when
// there is none.
std::string firstKey(Table& t) {
  for (const Colonne& c : t.colonnes())
    if (c.key) return c.name;
  throw HostError("la table « " + t.nom() + " » n'a pas de clé");
}

}  // namespace

Impetat::Impetat(Evt* e) : Traitmnt(e) {
  addBaseBranch("DEBUT_FICHE", [this](Evt* ev) { debut_fiche(ev); });
}

void Impetat::applyRequest(const std::string& sql) {
  // The check runs on the rewritten text, but the text kept and handed to the table is the one
  // given, so requete() returns it unchanged.
  prepareReading(session().base(), withMainTable(sql, nomTable()), sql);
  request_ = sql;
  table(false)->setRequestText(sql);
}

void Impetat::debut_fiche(Evt*) {}

void Impetat::demarrer() {
  Imprimante::courante().commencer(code(), request_);
  // Any outcome of DEBUT other than accepted ends the job before the heading is written.
  if (step(*this, "DEBUT") != Outcome::accepted) {
    sortir(nullptr, 0);
    return;
  }
  Imprimante::courante().entete(variableValues());
  Table& main = *table(false);
  std::string key = firstKey(main);
  // The keys first, on disk (a year's list holds a hundred thousand and more):
  // handlers read other tables while each record prints.
  Spool keys;
  if (request_.empty()) {
    main.initRequete();
    main.activeRequete();
    for (int rc = main.suivant(3); rc == 0; rc = main.suivant(1)) keys.write(main.valeur(key).stockage());
  } else {
    host::Statement stmt = prepareReading(session().base(), withMainTable(request_, nomTable()), request_);
    int column = -1;
    // When several result columns share the key's name, the last one is used.
    for (int i = 0; i < stmt.columnCount(); ++i)
      if (key == stmt.columnName(i)) column = i;
    if (column < 0) throw HostError("la requête d'impression ne donne pas le champ « " + key + " » : " + request_);
    try {
      while (stmt.step()) keys.write(stmt.text(column));
    } catch (const HostError& e) {
      throw HostError(std::string("requête d'impression en échec (") + e.what() + ") : " + request_);
    }
  }
  Champ field(key.c_str(), &main);
  for (std::string k; keys.read(k);) {
    if (main.lit(3, field, '=', Valeur::texte(k)) != 0) continue;  // gone since the request ran
    printRecord();
    // A handler that stopped the action ends the loop after the current record; the printer is
    // still ended and the job leaves.
    if (stopped(*this)) break;
  }
  Imprimante::courante().terminer();
  sortir(nullptr, 0);
}

void Impetat::printRecord() {
  Table& main = *table(false);
  if (step(*this, "DEBUT_FICHE") == Outcome::stopped) return;
  Table* lines = lineBinding(*this);
  // Returns false when a handler stopped the action, which ends the record's line loop at once.
  auto body = [this, lines](const std::string& key) {
    for (const char* event : {"LST_DEBUT_FICHE", "LST_DEBUT1_IMPRIME", "LST_CORPS_IMPRIME"})
      if (step(*this, event) == Outcome::stopped) return false;
    print("ligne", key, lines);
    return true;
  };
  std::string ident = main.valeur(firstKey(main)).chaine();
  // Without a lines binding the body runs once, keyed by the record, and no "fiche" block is
  // written.
  if (!lines) {
    body(ident);
    return;
  }
  print("fiche", ident, nullptr);
  Champ link("NUMERO", lines);
  lines->initRequete();
  // Example: a record "D12" filters on "D12|", so its lines "D12|1", "D12|2" are read but not
  // those of "D120".
  lines->ajouteFiltre(link, '/', ident + "|");
  lines->activeRequete();
  for (int rc = lines->suivant(3); rc == 0; rc = lines->suivant(1))
    if (!body(lines->valeur("NUMERO").chaine())) return;
}

Values Impetat::variableValues() const {
  Values values;
  // Variables whose acces() is not 0 are left out of the heading and of every block.
  for (const Donnee* d : variables())
    if (d->acces() == 0) values.emplace_back(d->nom(), d->chaine());
  return values;
}

void Impetat::print(const std::string& kind, const std::string& key, Table* lines) {
  Block block{.kind = kind, .key = key, .values = variableValues()};
  // Example: kind "ligne", key "D12|1", variables A=1 and B=x give "ligne D12|1 | A=1 | B=x".
  std::string text = kind + " " + key;
  for (const auto& [name, value] : block.values) text += " | " + name + "=" + value;
  for (Table* t : {table(false), lines}) {
    if (!t) continue;
    const std::vector<Colonne>& columns = t->colonnes();
    // Table fields are named "TABLE.COLUMN" and go only into the block, never into the text line.
    for (const Colonne& c : columns) block.values.emplace_back(t->nom() + "." + c.name, t->valeur(c.name).chaine());
  }
  Imprimante::courante().ecrire(std::move(text), std::move(block));
}

void Edition_etat2::debut(Evt*) {}

}  // namespace model
