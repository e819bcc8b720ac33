// Bringing a company's chart, tiers and currency rates in from CSV files, as
// spreadsheets and other programs write them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "app/dossier_setup.h"
#include "app/fec_export.h"
#include "host/audit.h"
#include "host/currency.h"
#include "host/decimal.h"
#include "host/error.h"
#include "host/text.h"
#include "host/value.h"
#include "tiers/account_rules.h"
#include "tiers/account_screens.h"

namespace app {

namespace {

// ---- CSV

struct Row {
  int line;
  std::vector<std::string> fields;
  std::string error;  // a record that cannot be read (a quote never closed, a line break in a field)
};

// Reads the record that begins on lines[at], its fields parted by `separator`, and
// moves `at` to its last line. A field whose first character (blanks aside) is a
// quote runs to the quote that closes it, "" standing for a quote, over the end of
// the line if it must; a quote anywhere else is one of the field's characters, as in
// « Écran 24" » or « Garage "Le Relais" ». So a record goes on to the next line only
// while a quoted field is open: refused there, since no field may hold a line break,
// and its lines are no records of their own. A quote never closed is refused on its
// own line, the lines after it read as records.
Row readRecord(const std::vector<std::string>& lines, std::size_t& at, char separator) {
  Row row{static_cast<int>(at) + 1, {std::string()}, {}};
  bool quoted = false, fieldStart = true;
  std::size_t last = at;
  for (std::size_t i = 0;;) {
    const std::string& line = lines[last];
    if (i == line.size()) {
      if (!quoted) break;
      if (last + 1 == lines.size()) {
        row.error = "guillemet ouvert et jamais fermé";
        return row;
      }
      row.fields.back() += '\n';
      ++last;
      i = 0;
      continue;
    }
    const char c = line[i++];
    std::string& field = row.fields.back();
    if (quoted) {
      if (c == '"' && i < line.size() && line[i] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == separator) {
      row.fields.emplace_back();
      fieldStart = true;
    } else if (c == '"' && fieldStart) {
      quoted = true;
      fieldStart = false;
      field.clear();
    } else {
      field += c;
      fieldStart = fieldStart && (c == ' ' || c == '\t');
    }
  }
  if (last > at)
    row.error = "un champ entre guillemets va à la ligne (jusqu'à la ligne " + std::to_string(last + 1) +
                ") : un passage à la ligne n'est pas permis dans un champ";
  at = last;
  // Composed, as typed texts are: a name saved on a Mac matches the one already kept.
  for (auto& f : row.fields) f = host::text::composed(host::text::trim(f));
  return row;
}

struct Csv {
  std::vector<std::string> header;
  std::vector<Row> rows;
};

Csv readCsv(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw host::HostError("fichier « " + file + " » illisible : " + host::systemReason(errno));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) bytes.erase(0, 3);
  // The end-of-file byte (0x1A) that DOS tools still write after the last line.
  if (const std::size_t end = bytes.find_last_not_of("\r\n\x1a"); bytes.find('\x1a', end + 1) != std::string::npos)
    bytes.erase(end + 1);
  std::string text = host::text::inUtf8(bytes);

  Csv csv;
  char separator = 0;
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  for (std::size_t at = 0; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (host::text::trim(line).empty()) continue;
    if (!separator) {
      // A spreadsheet's empty rows above the table are no header.
      if (line.find_first_not_of(" ;,\"") == std::string::npos) continue;
      // The header says how the file is separated: a semicolon, as French settings
      // write it, or else a comma.
      separator = line.find(';') != std::string::npos ? ';' : ',';
      Row header = readRecord(lines, at, separator);
      if (!header.error.empty())
        throw host::HostError("en-tête, ligne " + std::to_string(header.line) + " : " + header.error);
      csv.header = std::move(header.fields);
      continue;
    }
    Row row = readRecord(lines, at, separator);
    // A spreadsheet writes the empty rows under its table as separators alone: they are
    // blank lines.
    if (row.error.empty() && std::all_of(row.fields.begin(), row.fields.end(), [](auto& f) { return f.empty(); }))
      continue;
    csv.rows.push_back(std::move(row));
  }
  if (!separator) throw host::HostError("fichier « " + file + " » vide : il lui faut au moins sa ligne d'en-tête");
  return csv;
}

// ---- what each kind of file holds

struct Column {
  const char* name;   // the dictionary's column, accepted as a heading
  const char* alias;  // the French heading a person writes
  bool required;
};

const std::vector<Column>& columnsOf(ImportKind kind) {
  static const std::vector<Column> accounts = {
      {"NUMCP", "compte", true}, {"LIBCP", "libelle", true},      {"NATUC", "nature", false},
      {"COTVA", "tva", false},   {"TPTVA", "exigibilite", false}, {"CPOST", "poste", false},
      {"CCRIT", "cle", false},   {"CSECT", "section", false},     {"SAANA", "analytique_obligatoire", false},
      {"CCTRA", "masque", false}};
  static const std::vector<Column> tiers = {{"NUMCP", "compte", true},         {"LIBCP", "nom", true},
                                            {"NATUC", "nature", false},        {"ADRE1", "adresse", false},
                                            {"ADRE2", "complement", false},    {"CPOCP", "code_postal", false},
                                            {"VILCP", "ville", false},         {"CTYPR", "conditions", false},
                                            {"JLTRT", "journal", false},       {"CTYEC", "type_echeance", false},
                                            {"RGPAY", "mode_reglement", false}, {"SIREN", "siren", false},
                                            {"VAT_NUMBER", "tva_intracommunautaire", false},
                                            {"CHARGE_ACCOUNT", "compte_charge", false},
                                            {"COUNTRY", "pays", false}, {"IBAN", "iban", false}};
  static const std::vector<Column> rates = {
      {"IDENT", "devise", true}, {"DTCOURS", "date", true}, {"COURS", "cours", true}};
  static const std::vector<Column> currencies = {
      {"IDENT", "devise", true}, {"LIBELLE", "libelle", true}, {"DECIMALES", "decimales", true}};
  switch (kind) {
    case ImportKind::accounts: return accounts;
    case ImportKind::tiers: return tiers;
    case ImportKind::rates: return rates;
    case ImportKind::currencies: break;
  }
  return currencies;
}

// A heading as compared: without case, accents, blanks, hyphens, apostrophes or
// underscores, so that "Code postal", "code_postal" and "CODE-POSTAL" are one. Any
// other character stays, so that a stray one is still named.
std::string headingKey(std::string_view heading) {
  static const std::u32string ignored = U" \u00a0\u202f-_'\u2019";
  std::string key;
  for (char32_t c : host::text::codePoints(heading)) {
    if (ignored.find(c) != std::u32string::npos) continue;
    std::string one;
    host::text::appendCode(one, c);
    const std::string letter = host::text::folded(one);
    key += letter.empty() ? one : letter;
  }
  return key;
}

// Where each known column is in the file; an unknown heading or a missing required
// column stops the import before any row is read. An empty heading over a column
// empty on every row (a spreadsheet's last separator) is no column.
std::map<std::string, std::size_t> placeColumns(ImportKind kind, const Csv& csv) {
  const std::vector<std::string>& header = csv.header;
  std::string allowed;
  for (const Column& c : columnsOf(kind)) allowed += (allowed.empty() ? "" : ", ") + std::string(c.alias);
  std::map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i].empty()) {
      for (const Row& row : csv.rows)
        if (row.error.empty() && i < row.fields.size() && !row.fields[i].empty())
          throw host::HostError("en-tête : la colonne " + std::to_string(i + 1) + " n'a pas d'en-tête et tient « " +
                                row.fields[i] + " » ligne " + std::to_string(row.line) +
                                " : donnez-lui l'un de ces en-têtes : " + allowed);
      continue;
    }
    const std::string heading = headingKey(header[i]);
    std::vector<const Column*> matches;
    for (const Column& c : columnsOf(kind))
      if (heading == headingKey(c.name) || heading == headingKey(c.alias)) matches.push_back(&c);
    if (matches.empty())
      throw host::HostError("en-tête : colonne inconnue « " + header[i] + " » ; en-têtes permis : " + allowed);
    if (matches.size() > 1)
      throw host::HostError("en-tête : « " + header[i] + " » peut être « " + matches[0]->alias + " » ou « " +
                            matches[1]->alias + " » : écrivez l'un des deux");
    if (at.count(matches[0]->name))
      throw host::HostError("en-tête : colonne « " + header[i] + " » donnée deux fois");
    at[matches[0]->name] = i;
  }
  for (const Column& c : columnsOf(kind))
    if (c.required && !at.count(c.name))
      throw host::HostError(std::string("en-tête : colonne « ") + c.alias + " » (" + c.name + ") manquante");
  return at;
}

bool found(host::Database& db, const char* sql, const std::string& a, const std::string& b = {}) {
  host::Statement s = db.prepare(sql);
  s.bind(1, a);
  if (std::string_view(sql).find("?2") != std::string_view::npos) s.bind(2, b);
  bool any = s.step();
  return any;
}

using Values = tiers::AccountValues;
using Flaw = tiers::AccountFlaw;

// Why a rate cannot be written, by the column at fault; nothing when it can.
std::optional<Flaw> checkRate(host::Database& db, Values& v) {
  const std::string& currency = v["IDENT"];
  if (!found(db, "SELECT 1 FROM MONNAIE WHERE IDENT = ?", currency)) {
    std::string known;
    host::Statement all = db.prepare("SELECT IDENT FROM MONNAIE ORDER BY IDENT");
    while (all.step()) known += (known.empty() ? "" : ", ") + all.text(0);
    return Flaw{"IDENT", "devise inconnue « " + currency + " » (le dossier connaît " + known +
                             ") : ajoutez-la d'abord par « mirvae import DOSSIER currencies FICHIER.csv »"};
  }
  if (found(db, "SELECT 1 FROM PARAM WHERE PNUME = 1 AND MONNAIE_IDENT = ?", currency))
    return Flaw{"IDENT", "« " + currency + " » est la devise de tenue du dossier : elle n'a pas de cours"};
  if (found(db, "SELECT 1 FROM MONNAIE WHERE IDENT = ? AND COURS_FIXE <> 0", currency))
    return Flaw{"IDENT", "« " + currency + " » a une parité fixe : elle n'a pas de cours"};
  auto day = host::lireJour(v["DTCOURS"]);
  if (!day || !*day) return Flaw{"DTCOURS", "« " + v["DTCOURS"] + " » n'est pas une date (JJ/MM/AAAA)"};
  v["DTCOURS"] = host::jourIso(*day);
  std::string rate = v["COURS"];
  std::replace(rate.begin(), rate.end(), ',', '.');
  // Units of the currency for one unit of the keeping currency.
  auto parsed = host::Decimal::parse(rate);
  if (!parsed || !host::isSoundRate(*parsed))
    return Flaw{"COURS", "« " + v["COURS"] + " » n'est pas un cours : " + std::string(host::kSoundRate)};
  v["COURS"] = parsed->toString(0);
  return std::nullopt;
}

// A currency is three capital letters, as ISO 4217 writes it, with 0 to 3 decimals. One
// the dossier knows already takes a new name only: its amounts are kept with its
// decimals.
std::optional<Flaw> checkCurrency(host::Database& db, Values& v) {
  const std::string& code = v["IDENT"];
  if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    return Flaw{"IDENT", "devise « " + code + " » : trois lettres capitales, comme « CAD » ou « SEK »"};
  if (v["LIBELLE"].empty()) return Flaw{"LIBELLE", "devise " + code + " : son libellé manque"};
  if (host::text::length(v["LIBELLE"]) > 60)
    return Flaw{"LIBELLE", "devise " + code + " : libellé de plus de 60 caractères"};
  const std::string& places = v["DECIMALES"];
  if (places.size() != 1 || places[0] < '0' || places[0] > '3')
    return Flaw{"DECIMALES", "devise " + code + " : « " + places + " » décimales ; de 0 à 3"};
  host::Statement known = db.prepare("SELECT DECIMALES FROM MONNAIE WHERE IDENT = ?");
  known.bind(1, code);
  if (known.step() && known.text(0) != places)
    return Flaw{"DECIMALES", "la devise " + code + " est déjà au dossier avec " + known.text(0) +
                                 " décimales : ses montants les gardent"};
  return std::nullopt;
}

void write(host::Database& db, ImportKind kind, const Values& v) {
  const bool rates = kind == ImportKind::rates, currencies = kind == ImportKind::currencies;
  std::string table = rates ? "MONNAIE_COURS" : currencies ? "MONNAIE" : "COMPT";
  std::string key = rates ? "\"IDENT\", \"DTCOURS\"" : currencies ? "\"IDENT\"" : "\"NUMCP\"";
  std::string columns, marks, updates;
  for (const auto& [column, value] : v) {
    columns += (columns.empty() ? "\"" : ", \"") + column + "\"";
    marks += marks.empty() ? "?" : ", ?";
    updates += (updates.empty() ? "\"" : ", \"") + column + "\" = excluded.\"" + column + "\"";
  }
  host::Statement s = db.prepare("INSERT INTO \"" + table + "\" (" + columns + ") VALUES (" + marks +
                                 ") ON CONFLICT (" + key + ") DO UPDATE SET " + updates);
  int i = 0;
  for (const auto& [column, value] : v) {
    if (column == "COURS")
      s.bind(++i, host::Decimal::parse(value)->toDouble());
    else if (column == "DECIMALES")
      s.bind(++i, static_cast<long long>(std::stoi(value)));
    else
      s.bind(++i, value);
  }
  s.step();
}

// Leaves in the audit trail what writing `v` does to its account, as its card would:
// the account created or changed, each column the file gives as it was and as
// written; closed or reopened by the file's "masque". A row that changes nothing
// leaves nothing. Called before the row is written.
void recordAccount(host::Database& db, const Values& v) {
  std::string columns;
  for (const auto& [column, value] : v) columns += "\"" + column + "\", ";
  host::Statement s = db.prepare("SELECT " + columns + "NATUC, CCTRA FROM COMPT WHERE NUMCP = ?");
  s.bind(1, v.at("NUMCP"));
  const bool created = !s.step();
  std::map<std::string, std::string> was;
  if (!created)
    for (int c = 0; c < s.columnCount(); ++c) was[s.columnName(c)] = s.text(c);
  std::vector<std::pair<std::string, std::string>> before, after;
  bool changed = created;
  for (const auto& [column, value] : v) {
    if (column == "CCTRA") continue;  // a closing of its own
    if (!created) before.emplace_back(column, was[column]);
    after.emplace_back(column, value);
    changed = changed || was[column] != value;
  }
  const std::string nature = v.count("NATUC") ? v.at("NATUC") : was["NATUC"];
  const std::size_t letter = nature.find_first_of("CFA");
  const std::string family =
      host::text::lower(tiers::accountFamily(letter == std::string::npos ? 'G' : nature[letter]).one);
  namespace audit = host::audit;
  if (changed)
    audit::record(db, {audit::kAccountSaved, family, v.at("NUMCP"), "", created ? "" : audit::json(before),
                       audit::json(after)});
  if (auto closing = v.find("CCTRA"); closing != v.end() && (closing->second == "O") != (was["CCTRA"] == "O"))
    audit::record(db, {closing->second == "O" ? audit::kAccountClosed : audit::kAccountReopened, family, v.at("NUMCP"),
                       "", audit::json({{"CCTRA", was["CCTRA"]}}), audit::json({{"CCTRA", closing->second}})});
}

// What names a row among the others of its file: an account's number, a rate's
// currency and day (as stored, so that 1/1/2024 and 01/01/2024 are one day).
std::string keyOf(ImportKind kind, const std::map<std::string, std::size_t>& at, const Row& row) {
  if (kind == ImportKind::currencies) return "devise " + row.fields[at.at("IDENT")];
  if (kind != ImportKind::rates) return "compte " + row.fields[at.at("NUMCP")];
  std::string day = row.fields[at.at("DTCOURS")];
  if (auto parsed = host::lireJour(day); parsed && *parsed) day = host::jourTexte(*parsed);
  return "cours " + row.fields[at.at("IDENT")] + " du " + day;
}

}  // namespace

ImportReport importer(host::Database& db, ImportKind kind, const std::string& file, bool skipBad,
                      std::ostream& notes) {
  Csv csv = readCsv(file);
  auto at = placeColumns(kind, csv);
  auto readable = [&](const Row& row) { return row.error.empty() && row.fields.size() == csv.header.size(); };
  // A file that gives one account twice says two things of it: neither row is taken.
  std::map<std::string, std::vector<int>> linesOf;
  for (const Row& row : csv.rows)
    if (readable(row)) linesOf[keyOf(kind, at, row)].push_back(row.line);
  ImportReport report;
  std::vector<std::string> respelled;
  host::Transaction unit(db);
  for (const Row& row : csv.rows) {
    auto refuse = [&](const std::string& why) {
      report.refused.push_back("ligne " + std::to_string(row.line) + " : " + why);
    };
    if (!row.error.empty()) {
      refuse(row.error);
      continue;
    }
    if (!readable(row)) {
      refuse(std::to_string(row.fields.size()) + " champs pour " + std::to_string(csv.header.size()) +
             " colonnes d'en-tête");
      continue;
    }
    if (const auto& lines = linesOf[keyOf(kind, at, row)]; lines.size() > 1) {
      std::string listed;
      for (std::size_t i = 0; i < lines.size(); ++i)
        listed += (i == 0 ? "" : i + 1 == lines.size() ? " et " : ", ") + std::to_string(lines[i]);
      refuse(keyOf(kind, at, row) + " donné plusieurs fois, lignes " + listed);
      continue;
    }
    // A value at fault is named by its file's heading, as the person wrote it.
    auto inColumn = [&](const std::string& column) {
      return at.count(column) ? "colonne « " + csv.header[at.at(column)] + " » : " : std::string();
    };
    Values v;
    std::optional<std::string> why;
    for (const auto& [column, index] : at) {
      v[column] = row.fields[index];
      if (auto flaw = host::text::flaw(v[column])) why = inColumn(column) + *flaw;
    }
    std::optional<Flaw> flaw;
    if (!why && kind == ImportKind::rates) flaw = checkRate(db, v);
    if (!why && kind == ImportKind::currencies) flaw = checkCurrency(db, v);
    if (!why && (kind == ImportKind::accounts || kind == ImportKind::tiers))
      flaw = tiers::accountFlaw(db, kind == ImportKind::tiers ? tiers::AccountUse::tiers : tiers::AccountUse::chart, v);
    if (flaw) why = inColumn(flaw->column) + flaw->why;
    if (why) {
      refuse(*why);
      continue;
    }
    if (kind == ImportKind::accounts || kind == ImportKind::tiers) recordAccount(db, v);
    write(db, kind, v);
    ++report.written;
    bool changed = false;
    std::string spelt = v.count("LIBCP") ? fecSpelling(v["LIBCP"], &changed) : "";
    if (changed)
      respelled.push_back(file + " : ligne " + std::to_string(row.line) + " : « " + v["LIBCP"] + " » s'écrira « " +
                          spelt + " » dans le fichier des écritures comptables (ISO 8859-15)");
  }
  if (!report.refused.empty() && !skipBad) {
    report.written = 0;
    return report;
  }
  const char* kindName = kind == ImportKind::accounts ? "accounts"
                         : kind == ImportKind::tiers  ? "tiers"
                         : kind == ImportKind::rates  ? "rates"
                                                      : "currencies";
  host::audit::record(db, {host::audit::kImport, kindName, std::filesystem::path(file).filename().string(), "", "",
                           host::audit::json({{"FICHIER", file},
                                              {"ECRITES", std::to_string(report.written)},
                                              {"REFUSEES", std::to_string(report.refused.size())}})});
  unit.commit();
  for (const std::string& note : respelled) notes << note << "\n";
  return report;
}

}  // namespace app
