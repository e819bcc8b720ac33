// Making and opening dossiers: one SQLite file each, or one schema of a PostgreSQL
// server, holding the module's tables, the accounting base's reference and ledger
// tables, and the label tables.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/database.h"

namespace dossier {

// Creates a dossier at `path` with the whole dictionary and the label texts; with
// `demo`, also the demo company, whose exercise is the calendar year of `today`.
// Refuses (HostError) a path where a file already exists, or a server's schema that
// holds a dossier. The dossier is made beside `path` (in its schema on a server) and
// appears there whole, or not at all, even when the process is killed.
void creerDossier(const std::string& path, bool demo, std::chrono::year_month_day today);
// The same, with `referenceSql` run after the dictionary in the transaction that makes
// the dossier: a dossier whose reference data fail to load is not made.
void creerDossier(const std::string& path, std::string_view referenceSql);

// What a copy wrote: each table of the dossier with its rows; the tables of the source
// that the dictionary does not know, left out.
struct Copy {
  std::vector<std::pair<std::string, long long>> rows;
  std::vector<std::string> unknown;
};

// Makes a dossier at `path`, a file or a server's schema whatever the engine of
// `source`, holding every row of every table of `source` as stored: its identity, its
// counters, its audit trail, each row's number (the rows added later are numbered
// after). The sign-ins, sign-in tries and screen sessions belong to the processes
// serving the source, and stay there. `source` is read as it stands: a caller who
// wants it in one state reads it inside a unit. `check` reads the new dossier, whole,
// before it takes its name. Refuses `path` as creerDossier does; any failure, a
// HostError from `check` included, leaves nothing at `path`.
Copy copyDossier(host::Database& source, const std::string& path, const std::function<void(host::Database&)>& check);

// Opens an existing dossier (HostError when missing, not a dossier, or of another
// schema version; the file is left untouched).
std::unique_ptr<host::Database> ouvrirDossier(const std::string& path);

// Why the benchmark generator, which writes SQLite itself, refuses a dossier named by
// a server's URL.
extern const char* const kDossierSurServeur;

// What tells this dossier from any other (32 hex digits, drawn at its creation).
std::string dossierId(host::Database& db);

// The company's option `key` ("company_siren"...) as `mirvae set` stored it; "" when unset.
std::string companyOption(host::Database& db, const std::string& key);

// The tables that hold a handful of rows whatever the size of the books: a request
// may read one whole at no cost (host::PlanCheck leaves them out).
extern const std::set<std::string> kSmallTables;

}  // namespace dossier
