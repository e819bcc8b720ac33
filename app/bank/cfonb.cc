/*
 * Turns a CFONB statement file into Statements. records() decodes the bytes to UTF-8 code points
 * and cuts them into 120-character records, on line breaks when there are any and in fixed slices
 * otherwise. readCfonb walks the records in order: « 01 » opens a statement with its old balance,
 * « 04 » adds a movement, « 05 » completes the last movement, and « 07 » closes it with the new
 * balance. Record reads fields by the layout's 1-based columns, and its amounts go through
 * signedAmount, whose last character carries both the final digit and the sign.
 */
#include "app/bank/cfonb.h"

#include "app/bank/tree.h"
#include "host/error.h"
#include "host/text.h"

namespace app::bank {

namespace {

using host::HostError;

// Every record is padded to this length; a longer one is refused.
constexpr std::size_t kRecordLength = 120;

// One record, in characters (the files are single-byte; once in UTF-8 an accented
// letter is one character still).
class Record {
 public:
  Record(std::u32string chars, int number) : chars_(std::move(chars)), number_(number) {}

  // Characters `from` to `to`, counted from 1 as the layout gives them.
  std::string field(std::size_t from, std::size_t to) const {
    std::string out;
    // Columns from and to are both included: field(1, 2) gives the first two characters.
    for (std::size_t i = from - 1; i < to && i < chars_.size(); ++i) host::text::appendCode(out, chars_[i]);
    return out;
  }
  std::string trimmed(std::size_t from, std::size_t to) const { return host::text::trim(field(from, to)); }
  // A text the dossier keeps, named in a refusal by what it is and where it lies in the record.
  std::string kept(std::size_t from, std::size_t to, const char* what) const {
    const std::string field =
        std::string(what) + " (colonnes " + std::to_string(from) + " à " + std::to_string(to) + ")";
    return host::text::trim(keptText(this->field(from, to), where(), field));
  }
  std::string code() const { return field(1, 2); }

  [[noreturn]] void refuse(const std::string& why) const {
    throw HostError("enregistrement " + std::to_string(number_) + " (« " + code() + " ») : " + why);
  }
  std::string where() const { return "enregistrement " + std::to_string(number_); }

  host::Jour day(std::size_t from, const char* what, bool required) const {
    std::string text = field(from, from + 5);
    // Only a date that is not required may be blank, and it then gives an empty Jour.
    if (!required && host::text::trim(text).empty()) return std::nullopt;
    // Only six digits reach lireJour. A read that gives an empty day is refused like an unreadable
    // one.
    auto read = text.find_first_not_of("0123456789") == std::string::npos ? host::lireJour(text) : std::nullopt;
    if (!read || !*read) refuse(std::string(what) + " « " + text + " » n'est pas une date JJMMAA");
    return *read;
  }

  host::Decimal amount() const {
    std::string d = field(20, 20);
    // Column 20 holds the number of decimals, a single digit from 0 to 9.
    if (d.size() != 1 || d[0] < '0' || d[0] > '9') refuse("nombre de décimales « " + d + " » illisible");
    auto value = signedAmount(field(91, 104), d[0] - '0');
    if (!value) refuse("montant « " + field(91, 104) + " » illisible");
    return *value;
  }

  // The account is the trimmed columns 3–7, 12–16 and 22–32, joined by spaces. « 04 » and « 07 »
  // records are checked against the one their « 01 » gave.
  std::string account() const { return trimmed(3, 7) + " " + trimmed(12, 16) + " " + trimmed(22, 32); }

 private:
  std::u32string chars_;
  int number_;
};

std::vector<Record> records(const std::string& bytes) {
  std::u32string all = host::text::codePoints(host::text::inUtf8(bytes));
  std::vector<std::u32string> split;
  // With no line break at all, the file is one run of records placed end to end.
  if (all.find(U'\n') == std::u32string::npos) {
    for (std::size_t at = 0; at < all.size(); at += kRecordLength) split.push_back(all.substr(at, kRecordLength));
  } else {
    std::size_t start = 0;
    // The test is <= so that text after the last break still becomes a line. A trailing break
    // yields an empty line, which is skipped below.
    while (start <= all.size()) {
      std::size_t end = all.find(U'\n', start);
      if (end == std::u32string::npos) end = all.size();
      std::u32string line = all.substr(start, end - start);
      if (!line.empty() && line.back() == U'\r') line.pop_back();
      split.push_back(line);
      start = end + 1;
    }
  }
  std::vector<Record> out;
  for (std::size_t i = 0; i < split.size(); ++i) {
    std::u32string& r = split[i];
    // Blank lines are skipped but still counted, so each record's number is its line in the file.
    if (r.find_first_not_of(U" \t") == std::u32string::npos) continue;
    // An editor may have trimmed the blanks that close a record; a longer one is no record.
    if (r.size() > kRecordLength)
      throw HostError("enregistrement " + std::to_string(i + 1) + " : " + std::to_string(r.size()) +
                      " caractères au lieu de 120");
    // After padding, field() always has 120 characters to read.
    r.resize(kRecordLength, U' ');
    out.emplace_back(r, static_cast<int>(i + 1));
  }
  return out;
}

}  // namespace

// For example, « 0000000001234E » with 2 decimals: 'E' gives digit 5 and a plus sign, so the text
// becomes 00000000012345, then 000000000123.45. With 'N' instead, it gives 5 and a minus sign, so
// −123.45.
std::optional<host::Decimal> signedAmount(std::string_view digits, int decimals) {
  // At least one plain digit must come before the signed last character.
  if (digits.size() < 2) return std::nullopt;
  char last = digits.back();
  int lastDigit = 0, sign = 1;
  if (last == '{' || last == '}')
    lastDigit = 0, sign = last == '{' ? 1 : -1;
  else if (last >= 'A' && last <= 'I')
    lastDigit = last - 'A' + 1;
  else if (last >= 'J' && last <= 'R')
    lastDigit = last - 'J' + 1, sign = -1;
  else
    return std::nullopt;
  std::string text(digits.substr(0, digits.size() - 1));
  if (text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  text += static_cast<char>('0' + lastDigit);
  if (decimals > 0) text.insert(text.size() - static_cast<std::size_t>(decimals), ".");
  auto value = host::Decimal::parse(text);
  if (!value) return std::nullopt;
  return sign < 0 ? -*value : *value;
}

bool looksLikeCfonb(std::string_view bytes) {
  // Offset 34 is column 35, where the old balance's JJMMAA date lies.
  return bytes.size() >= 40 && bytes.substr(0, 2) == "01" && bytes.substr(34, 6).find_first_not_of("0123456789") ==
                                                                   std::string_view::npos;
}

std::vector<Statement> readCfonb(const std::string& bytes) {
  std::vector<Statement> out;
  // A statement stays open from its « 01 » until its « 07 ».
  bool open = false;  // between an old balance and its new balance
  for (const Record& r : records(bytes)) {
    const std::string code = r.code();
    if (code == "01") {
      if (open) r.refuse("ancien solde avant le nouveau solde du relevé précédent");
      Statement s;
      s.format = "CFONB";
      s.account = r.account();
      s.currency = r.trimmed(17, 19);
      s.openingDate = r.day(35, "date", true);
      s.openingBalance = r.amount();
      out.push_back(s);
      open = true;
    } else if (!open) {
      r.refuse("attendu un ancien solde (« 01 ») pour ouvrir le relevé");
    } else if (code == "04") {
      if (r.account() != out.back().account) r.refuse("mouvement d'un autre compte (" + r.account() + ")");
      Line line;
      line.booked = r.day(35, "date d'opération", true);
      line.value = r.day(43, "date de valeur", false);
      line.amount = r.amount();
      line.currency = r.trimmed(17, 19);
      line.label = r.kept(49, 79, "libellé");
      line.reference = r.kept(105, 120, "référence");
      // When columns 105–120 are blank, the bank's entry number stands in as the reference.
      if (line.reference.empty()) line.reference = r.kept(82, 88, "numéro d'écriture");  // the bank's own
      line.where = r.where();
      out.back().lines.push_back(line);
    } else if (code == "05") {
      // A « 05 » extends the latest movement of the current statement.
      if (out.back().lines.empty()) r.refuse("complément sans mouvement (« 04 ») avant lui");
      Line& line = out.back().lines.back();
      const std::string qualifier = r.field(46, 48), text = r.kept(49, 118, "complément");
      // Other qualifiers' text is appended to the label after a space.
      if (qualifier == "NPY" || qualifier == "NBE")  // the payer's or the payee's name
        line.counterparty = text;
      else if (!text.empty())
        line.label += " " + text;
    } else if (code == "07") {
      Statement& s = out.back();
      if (r.account() != s.account) r.refuse("le nouveau solde est celui d'un autre compte (" + r.account() + ")");
      const std::string currency = r.trimmed(17, 19);
      // The currencies are compared only when both records give one.
      if (!currency.empty() && !s.currency.empty() && currency != s.currency)
        r.refuse("le nouveau solde est en " + currency + ", l'ancien en " + s.currency);
      s.closingDate = r.day(35, "date", true);
      s.closingBalance = r.amount();
      open = false;
    } else {
      r.refuse("type d'enregistrement inconnu (01, 04, 05 ou 07 attendu)");
    }
  }
  if (out.empty()) throw HostError("le fichier ne contient aucun relevé (enregistrement « 01 »)");
  // A file that ends inside a statement is refused, even when the statements before it are
  // complete.
  if (open) throw HostError("le dernier relevé n'a pas de nouveau solde (enregistrement « 07 »)");
  return out;
}

}  // namespace app::bank
