#include "services/common.h"

#include <algorithm>

#include "host/database.h"
#include "host/error.h"
#include "host/event.h"
#include "host/session.h"
#include "host/table.h"

namespace services {

using namespace host;

std::optional<std::string> fenetreDeChoix(Session& session, const std::string& window,
                                          const std::vector<std::string>& rows, const std::vector<std::string>& details) {
  std::optional<std::string> pick = session.choisir(window, rows, details);
  if (pick && std::find(rows.begin(), rows.end(), *pick) == rows.end())
    throw HostError("« " + *pick + " » ne figure pas dans la fenêtre de choix « " + window + " »");
  return pick;
}

std::vector<std::string> colonne(Database& db, const std::string& sql, const std::vector<std::string>& values) {
  Statement s = db.prepare(sql);
  for (std::size_t i = 0; i < values.size(); ++i) s.bind(static_cast<int>(i) + 1, std::string_view(values[i]));
  std::vector<std::string> out;
  while (s.step()) out.push_back(s.text(0));
  return out;
}

std::pair<std::vector<std::string>, std::vector<std::string>> keysWithDetails(Database& db, const std::string& sql,
                                                                           const std::vector<std::string>& values) {
  Statement s = db.prepare(sql);
  for (std::size_t i = 0; i < values.size(); ++i) s.bind(static_cast<int>(i) + 1, std::string_view(values[i]));
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  while (s.step()) {
    out.first.push_back(s.text(0));
    out.second.push_back(s.text(1));
  }
  return out;
}

void dansUnite(Database& db, const std::function<void()>& work) {
  if (db.profondeur() > 0) {
    work();
    return;
  }
  db.begin();
  try {
    work();
  } catch (...) {
    db.rollback();
    throw;
  }
  db.commit();
}

namespace {

// The request that copies the row of `source` whose `key` is ?1 into `interfaceTable`,
// when every column the interface writes is one of the source's, of the same kind: the
// stored values then read back from the interface as they would from the source.
// Empty otherwise.
std::string copyRequest(Database& db, const std::string& interfaceTable, const std::string& source,
                        const std::string& key) {
  const std::vector<Colonne>& from = db.colonnes(source, true);
  std::string names;
  for (const Colonne& c : db.colonnes(interfaceTable, true)) {
    if (c.generated) continue;
    auto same = std::find_if(from.begin(), from.end(), [&](const Colonne& f) { return f.name == c.name; });
    if (same == from.end() || same->genre != c.genre) return "";
    names += (names.empty() ? "" : ", ") + quoteIdent(c.name);
  }
  return "INSERT INTO " + quoteIdent(interfaceTable) + " (" + names + ") SELECT " + names + " FROM " +
         quoteIdent(source) + " WHERE " + quoteIdent(key) + " = ? ORDER BY rowid LIMIT 1";
}

// Fills this session's work table `interfaceTable` with the row sought in one request,
// as often as a screen or a print reads an account or a currency. False when no row
// was copied: the interface is not a work table, its columns are not the source's, or
// the row is not there.
bool copiedInOneRequest(const char* interfaceTable, const char* source, const char* key, const Valeur& value) {
  if (!estTableDeTravail(interfaceTable)) return false;
  Session& session = Session::courante();
  Database& db = session.base();
  session.tableDeTravail(interfaceTable);
  const std::string& copy = db.texteDeTable(interfaceTable, std::string("COPY ") + source + " " + key,
                                            [&] { return copyRequest(db, interfaceTable, source, key); });
  const std::vector<Colonne>& from = db.colonnes(source, true);
  auto keyColumn = std::find_if(from.begin(), from.end(), [&](const Colonne& c) { return c.name == key; });
  if (copy.empty() || keyColumn == from.end()) return false;
  db.prepare("DELETE FROM " + quoteIdent(interfaceTable)).step();
  Statement s = db.prepare(copy);
  s.bind(1, value.vers(keyColumn->genre, std::string(source) + "." + key));
  s.step();
  return db.changements() > 0;
}

}  // namespace

bool remplirInterface(const char* interfaceTable, const char* source, const char* key, const Valeur& value) {
  if (copiedInOneRequest(interfaceTable, source, key, value)) return true;
  Table target(nullptr, "", interfaceTable, "");
  Table from(nullptr, "", source, "");
  Champ field(key, &from);
  target.initRequete();
  target.vide();
  target.raz();
  bool found = from.lit(3, field, '=', value) == 0;
  if (found) target.copier(from);
  target.ecrit();
  return found;
}

void exigerParametres(Evt* e, int count) {
  if (e->nbParams() < count)
    throw HostError("« " + e->nom() + " » attend " + std::to_string(count) + " paramètre(s), " +
                    std::to_string(e->nbParams()) + " reçu(s)");
}

}  // namespace services
