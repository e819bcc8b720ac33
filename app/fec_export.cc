#include "app/fec_export.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <vector>

#include "app/reports/csv_writer.h"
#include "app/reports/report.h"
#include "dossier/dossier.h"
#include "host/currency.h"
#include "host/decimal.h"
#include "host/error.h"
#include "host/text.h"
#include "host/value.h"

namespace app {

using namespace std::chrono;
using host::Decimal;

namespace {

constexpr int kColumns = 18;
const char* const kHeader[kColumns] = {"JournalCode", "JournalLib",    "EcritureNum", "EcritureDate", "CompteNum",
                                       "CompteLib",   "CompAuxNum",    "CompAuxLib",  "PieceRef",     "PieceDate",
                                       "EcritureLib", "Debit",         "Credit",      "EcritureLet",  "DateLet",
                                       "ValidDate",   "Montantdevise", "Idevise"};
// Columns that may not be empty on any line.
constexpr int kRequired[] = {0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 15};
// The columns of free text (the labels of the journal, the accounts and the entry),
// where a separator or a control character a name was kept with is written otherwise
// rather than stop the file; in a code, a number or a date it stops the file.
constexpr bool kFreeText[kColumns] = {false, true,  false, false, false, true,  false, true,  false,
                                      false, true,  false, false, false, false, false, false, false};

std::string text(host::Database& db, const std::string& sql, const std::string& key = {}) {
  host::Statement s = db.prepare(sql);
  if (!key.empty()) s.bind(1, key);
  std::string value = s.step() ? s.text(0) : std::string();
  return value;
}

year_month_day storedDay(host::Database& db, const char* column) {
  auto day = host::lireJour(text(db, std::string("SELECT \"") + column + "\" FROM PARAM WHERE PNUME = 1"));
  if (!day || !*day) throw host::HostError(std::string("la date ") + column + " du dossier est vide ou illisible");
  return **day;
}

// YYYYMMDD from a stored YYYY-MM-DD; "" for a text that is not a day.
std::string compactDay(const std::string& stored) {
  // Only a day as the dossier stores it, "YYYY-MM-DD" of a real day, is written; read
  // digit by digit, four a line.
  if (stored.size() != 10 || stored[4] != '-' || stored[7] != '-') return "";
  auto number = [&](std::size_t from, std::size_t digits) {
    int n = 0;
    for (std::size_t i = from; i < from + digits; ++i) {
      if (stored[i] < '0' || stored[i] > '9') return -1;
      n = n * 10 + (stored[i] - '0');
    }
    return n;
  };
  const int y = number(0, 4), m = number(5, 2), d = number(8, 2);
  if (y < 1 || m < 1 || d < 1 ||
      !year_month_day{year(y), month(static_cast<unsigned>(m)), day(static_cast<unsigned>(d))}.ok())
    return "";
  return stored.substr(0, 4) + stored.substr(5, 2) + stored.substr(8, 2);
}

// The byte of `code` in ISO 8859-15: Latin-1 but for eight signs it gave up for the
// euro, Š, Ž, Œ and Ÿ.
std::optional<char> latin9Byte(char32_t code) {
  switch (code) {
    case 0x20AC: return '\xA4';
    case 0x0160: return '\xA6';
    case 0x0161: return '\xA8';
    case 0x017D: return '\xB4';
    case 0x017E: return '\xB8';
    case 0x0152: return '\xBC';
    case 0x0153: return '\xBD';
    case 0x0178: return '\xBE';
    case 0xA4: case 0xA6: case 0xA8: case 0xB4: case 0xB8: case 0xBC: case 0xBD: case 0xBE: return std::nullopt;
    default: return code < 0x100 ? std::optional<char>(static_cast<char>(code)) : std::nullopt;
  }
}

// The closest the encoding comes to a character it lacks: a letter with a diacritic
// it does not have as its base letter (the names of Central Europe, Turkey, Romania,
// Vietnam), a few signs spelt out, a ligature by its letters, "?" for the rest.
std::string closest(char32_t code) {
  // U+0100 to U+017F, in order.
  static constexpr char kExtendedA[] =
      "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUu"
      "UuUuWwYyYZzZzZzs";
  // U+1EA0 to U+1EF9, capital and small letter by turns.
  static constexpr char kVietnamese[] = "AAAAAAAAAAAAEEEEEEEEIIOOOOOOOOOOOOUUUUUUUYYYY";
  static const std::map<char32_t, const char*> spelt = {
      {0x0132, "IJ"}, {0x0133, "ij"}, {0x0149, "'n"}, {0x0218, "S"},   {0x0219, "s"},   {0x021A, "T"},
      {0x021B, "t"},  {0x01A0, "O"},  {0x01A1, "o"},  {0x01AF, "U"},   {0x01B0, "u"},   {0x00B4, "'"},
      {0x00A8, "\""}, {0x00B8, ","},  {0x00BC, "1/4"}, {0x00BD, "1/2"}, {0x00BE, "3/4"}};
  if (auto s = spelt.find(code); s != spelt.end()) return s->second;
  if (code >= 0x100 && code <= 0x17F) return std::string(1, kExtendedA[code - 0x100]);
  if (code >= 0x1EA0 && code <= 0x1EF9) {
    char capital = kVietnamese[(code - 0x1EA0) / 2];
    return std::string(1, code % 2 ? static_cast<char>(capital - 'A' + 'a') : capital);
  }
  if (code >= 0x300 && code <= 0x36F) return "";  // a combining accent, left off its letter
  // A ligature, a fullwidth or circled sign: its letters, when the encoding has them.
  std::string letters;
  host::text::appendCode(letters, code);
  letters = host::text::compatible(letters);
  const std::u32string codes = host::text::codePoints(letters);
  if (codes != std::u32string(1, code) && std::all_of(codes.begin(), codes.end(), [](char32_t c) { return latin9Byte(c).has_value(); }))
    return letters;
  return "?";
}

// `text` with what would cut a line of the file in the wrong place written as a
// sign of the same use: the separator "|" as "/" and ";" as ",", a tab or another
// control character (C0, DEL, C1) as a space. Bytes that are not UTF-8 stay.
std::string withoutBreaks(std::string_view text, char separator) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    if (c == static_cast<unsigned char>(separator) && separator != '\t') {
      out += separator == '|' ? '/' : separator == ';' ? ',' : ' ';
    } else if (c < 0x20 || c == 0x7F) {
      out += ' ';
    } else if (c == 0xC2 && next >= 0x80 && next < 0xA0) {
      out += ' ';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Calls `put` with each character the file writes for `text`: one the encoding has,
// as it is; else its plain form (typographic marks a keyboard slips in, which no one
// needs to hear of) or the closest the encoding comes. Returns whether a character
// was written as the closest. The characters `put` is given all have a Latin-9 byte.
template <class Put>
bool respell(std::string_view text, Put put) {
  static const std::map<char32_t, const char*> plain = {{0x2018, "'"},   {0x2019, "'"}, {0x201C, "\""},
                                                        {0x201D, "\""},  {0x2013, "-"}, {0x2014, "-"},
                                                        {0x2026, "..."}, {0x202F, " "}, {0x2009, " "}};
  bool changed = false;
  // Composed first: an « è » kept as « e » and its accent is a letter the encoding has.
  for (char32_t code : host::text::codePoints(host::text::composed(text))) {
    if (latin9Byte(code)) {
      put(code);
      continue;
    }
    std::string written;
    if (auto p = plain.find(code); p != plain.end()) {
      written = p->second;
    } else {
      written = closest(code);
      changed = true;
    }
    for (char32_t c : host::text::codePoints(written)) put(c);
  }
  return changed;
}

// The exercise asked for: the dossier's current one, or the one that ends in the
// year asked for, closed or current, as the reports read it; a year that none ends
// in is refused, naming those the dossier holds.
std::pair<std::string, std::string> exercise(host::Database& db, const FecRequest& request) {
  if (request.year) {
    reports::ReportOptions asked;
    asked.exercise = std::to_string(*request.year);
    const reports::Scope scope = reports::resolveScope(db, asked);
    return {host::jourIso(scope.start), host::jourIso(scope.end)};
  }
  return {host::jourIso(storedDay(db, "PDDEX")), host::jourIso(storedDay(db, "PDFEX"))};
}

}  // namespace

std::string fecSpelling(std::string_view text, bool* respelled) {
  if (respelled) *respelled = false;
  if (ascii(text)) return std::string(text);
  std::string out;
  bool changed = respell(text, [&out](char32_t code) { host::text::appendCode(out, code); });
  if (respelled) *respelled = changed;
  return out;
}

std::string fecFileName(host::Database& db, const FecRequest& request) {
  std::string siren = dossier::companyOption(db, "company_siren");
  if (siren.empty()) return "";
  const auto [from, to] = exercise(db, request);
  host::Statement open = db.prepare("SELECT 1 FROM PIECE WHERE NVALI = 0 AND DTOPE BETWEEN ? AND ? LIMIT 1");
  open.bind(1, from).bind(2, to);
  // Not the file the tax office expects while pieces may still change: named so that
  // nobody hands it in for the definitive one.
  return siren + "FEC" + compactDay(to) + (open.step() ? "_provisoire" : "") + ".txt";
}

int exporterFec(host::Database& db, const FecRequest& request, std::ostream& out, std::ostream& notes) {
  const auto [from, to] = exercise(db, request);
  const std::string firstDay = compactDay(from), lastDay = compactDay(to);

  std::string keeping = text(db, "SELECT MONNAIE_IDENT FROM PARAM WHERE PNUME = 1");
  if (keeping.empty()) keeping = "EUR";
  std::map<std::string, int> decimalsByCurrency;
  auto decimalsOf = [&](const std::string& currency) {
    auto [at, added] = decimalsByCurrency.try_emplace(currency, 2);
    if (added) {
      std::string d = text(db, "SELECT DECIMALES FROM MONNAIE WHERE IDENT = ?", currency);
      if (!d.empty()) at->second = std::stoi(d);
    }
    return at->second;
  };
  const int decimals = decimalsOf(keeping);

  // The pieces validated, in the order they were, then those not yet, by number: each
  // read by the index of that order, a piece at a time.
  const std::string columns =
      "SELECT p.NPIES, p.NUMJL, coalesce(j.LIBELLE, ''), p.DTOPE, m.NUMCP, coalesce(c.LIBCP, ''), "
      "  CASE WHEN p.NPIEC <> '' THEN p.NPIEC ELSE p.NPIES END, CASE WHEN p.DTPIE <> '' THEN p.DTPIE ELSE p.DTOPE END, "
      "  CASE WHEN m.LIBEC <> '' THEN m.LIBEC WHEN p.LIBPI <> '' THEN p.LIBPI ELSE p.INPIE END, "
      "  m.MTDEB, m.MTCRE, m.RELET, m.DTLET, CASE WHEN p.NVALI > 0 THEN p.DTVAL ELSE p.DTCRE END, "
      "  m.MTDEBS, m.MTCRES, m.MONNAIE_IDENT, m.DTOPE, "
      // A supplier's invoice is known in the books by its supplier's name and number.
      "  (SELECT ' - ' || coalesce(f.LIBCP, e.NUMCP) || ' - ' || e.SUPPLIER_INVOICE FROM MIRVAE e "
      "   LEFT JOIN COMPT f ON f.NUMCP = e.NUMCP WHERE e.NPIES = p.NPIES AND e.TYPE = 'FF' AND e.SUPPLIER_INVOICE <> '') "
      "FROM PIECE p JOIN MOUVE m ON m.NPIES = p.NPIES "
      "LEFT JOIN JONAL j ON j.NUMJL = p.NUMJL LEFT JOIN COMPT c ON c.NUMCP = m.NUMCP "
      "WHERE p.DTOPE BETWEEN ?1 AND ?2 AND ";
  host::Statement validated = db.prepare(columns + "p.NVALI > 0 ORDER BY p.NVALI, p.NPIES, m.NLIGS, m.UNIQ");
  host::Statement open = db.prepare(columns + "p.NVALI = 0 ORDER BY p.NPIES, m.NLIGS, m.UNIQ");

  // The file's own checks, line by line and piece by piece: a piece's lines are
  // written once the piece is known to balance (the header with the first), and the
  // first fault stops the file.
  std::string npies, number, lines;  // the piece being read, its EcritureNum and its lines
  for (int c = 0; c < kColumns; ++c) lines += std::string(c ? 1 : 0, request.separator) + kHeader[c];
  lines += "\n";
  int pieces = 0, written = 0;
  Decimal debit, credit;
  auto endPiece = [&] {
    if (debit != credit)
      throw host::HostError("écritures refusées : l'écriture " + number + " n'est pas équilibrée (débit " +
                            host::amountText(debit, decimals) + ", crédit " + host::amountText(credit, decimals) +
                            ")");
    out << lines;
    lines.clear();
  };
  std::set<std::pair<int, std::string>> respelled;  // column and stored text, told once
  std::vector<std::string> respellings;
  std::string f[kColumns];
  int provisional = 0;  // pieces not validated
  for (host::Statement* read : {&validated, &open}) {
    host::Statement& s = *read;
    s.bind(1, from).bind(2, to);
    while (s.step()) {
      if (s.text(0) != npies) {
        if (pieces > 0) endPiece();
        npies = s.text(0);
        number = std::to_string(++pieces);
        debit = credit = Decimal();
        if (read == &open) ++provisional;
      }
      auto amount = [&](int column) {
        std::string stored = s.text(column);
        auto value = stored.empty() ? std::optional<Decimal>(Decimal()) : Decimal::parse(stored);
        if (!value) throw host::HostError("pièce " + npies + " : « " + stored + " » n'est pas un montant");
        return *value;
      };
      Decimal lineDebit = amount(9), lineCredit = amount(10);
      std::string currency = s.text(16);
      bool foreign = !currency.empty() && currency != keeping;
      Decimal inCurrency = amount(14).isZero() ? amount(15) : amount(14);
      f[0] = s.text(1);
      f[1] = s.text(2);
      f[2] = number;
      f[3] = compactDay(s.text(3));
      f[4] = s.text(4);
      f[5] = s.text(5);
      f[8] = s.text(6);
      f[9] = compactDay(s.text(7));
      f[10] = s.text(8) + s.text(18);
      f[11] = reports::csvAmount(lineDebit, decimals);
      f[12] = reports::csvAmount(lineCredit, decimals);
      // Only a lettering done: its code in capitals and its day. A group still open (its
      // code in small letters, no day) does not balance yet, and is not lettering.
      const std::string code = s.text(11), letteredOn = compactDay(s.text(12));
      const bool lettered = !code.empty() && !letteredOn.empty() && code == host::text::upper(code);
      f[13] = lettered ? code : "";
      f[14] = lettered ? letteredOn : "";
      f[15] = compactDay(s.text(13));
      f[16] = foreign ? reports::csvAmount(inCurrency, decimalsOf(currency)) : "";
      f[17] = foreign ? currency : "";
      // A movement dated apart from its piece would not be where the piece says.
      if (s.text(17) != s.text(3))
        throw host::HostError("pièce " + npies + " : un mouvement daté du " + s.text(17) + ", la pièce du " + s.text(3));

      auto fault = [&](const std::string& why) {
        throw host::HostError("écritures refusées, pièce " + npies + " (EcritureNum " + number + ") : " + why);
      };
      for (int c : kRequired)
        if (f[c].empty()) fault(std::string("le champ ") + kHeader[c] + " est vide ou illisible");
      if (f[3] < firstDay || f[3] > lastDay) fault("la date " + f[3] + " est hors de l'exercice");
      const std::string& account = f[4];
      auto digit = [](char c) { return c >= '0' && c <= '9'; };
      if (account.size() < 3 || !std::all_of(account.begin(), account.begin() + 3, digit))
        fault("le compte « " + account + " » ne commence pas par trois chiffres");
      for (int c = 0; c < kColumns; ++c) {
        const std::string& value = f[c];
        if (c) lines += request.separator;
        auto refuse = [&] {
          fault(std::string("le champ ") + kHeader[c] + " « " + value +
                " » contient le séparateur ou un caractère de contrôle");
        };
        const std::string written = kFreeText[c] ? withoutBreaks(value, request.separator) : value;
        auto tell = [&](const std::string& spelt) {
          if (respelled.insert({c, value}).second)
            respellings.push_back(std::string(kHeader[c]) + " « " + host::text::visibleInLine(value) + " » écrit « " +
                                  spelt + " » (" +
                                  (c == 1   ? "journal " + f[0]
                                   : c == 5 ? "compte " + account
                                            : "pièce " + npies + ", EcritureNum " + number) +
                                  ")");
        };
        if (host::text::damage(written)) refuse();
        if (ascii(written)) {  // most fields: written as they are
          if (written.find(request.separator) != std::string::npos) refuse();
          if (written != value) tell(written);
          lines += written;
          continue;
        }
        // Decoded once, straight into the file's encoding.
        std::string bytes;
        const bool changed = respell(written, [&bytes](char32_t code) { bytes += *latin9Byte(code); });
        if (bytes.find(request.separator) != std::string::npos) refuse();
        if (changed || written != value) tell(fecSpelling(written));
        lines += bytes;
      }
      lines += "\n";
      debit += lineDebit;
      credit += lineCredit;
      ++written;
    }
  }
  endPiece();
  for (const std::string& r : respellings) notes << "fichier des écritures : " << r << "\n";
  if (provisional > 0)
    notes << "FEC provisoire : " << provisional
          << (provisional == 1 ? " pièce n'est pas validée" : " pièces ne sont pas validées")
          << " (mirvae valider DOSSIER --jusqu-au JJ/MM/AAAA)\n";
  return written;
}

}  // namespace app
