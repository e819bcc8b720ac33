#include "tiers/account_rules.h"

#include <algorithm>

#include "host/text.h"

namespace tiers {

namespace {

bool found(host::Database& db, const char* sql, const std::string& a, const std::string& b = {}) {
  host::Statement s = db.prepare(sql);
  s.bind(1, a);
  if (std::string_view(sql).find("?2") != std::string_view::npos) s.bind(2, b);
  return s.step();
}

std::string firstText(host::Database& db, const char* sql, const std::string& key) {
  host::Statement s = db.prepare(sql);
  s.bind(1, key);
  return s.step() ? s.text(0) : std::string();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allDigits(std::string_view s) { return std::all_of(s.begin(), s.end(), isDigit); }

// The capital letter (or digit) an account number keeps of `c`, 0 for none: the
// accented letters of French names give their base letter.
char numberLetter(char32_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<char>(c);
  static const std::u32string_view accented = U"ÀÁÂÃÄÅàáâãäåÇçÈÉÊËèéêëÌÍÎÏìíîïÑñÒÓÔÕÖòóôõöÙÚÛÜùúûüÝýÿŸ";
  static const std::string_view base = "AAAAAAAAAAAACCEEEEEEEEIIIIIIIINNOOOOOOOOOOUUUUUUUUYYYY";
  std::size_t at = accented.find(c);
  return at == std::u32string_view::npos ? 0 : base[at];
}

// The class a tiers of each nature is filed in: clients in 41, suppliers in 40, staff
// in 42, as the chart of accounts files them.
struct TiersClass {
  char nature;
  const char* root;
  const char* one;
};
constexpr TiersClass kTiersClasses[] = {{'C', "41", "client"}, {'F', "40", "fournisseur"}, {'A', "42", "salarié"}};

bool hasMovements(host::Database& db, const std::string& number) {
  return found(db, "SELECT 1 FROM ACCOUNT_TOTALS WHERE NUMCP = ? LIMIT 1", number);
}

bool hasOpenDueDates(host::Database& db, const std::string& number) {
  return found(db, "SELECT 1 FROM ECHEA JOIN MOUVE ON MOUVE.UNIQ = ECHEA.UNIQ WHERE MOUVE.NUMCP = ? AND ECHEA.UNIQR = 0",
               number);
}

}  // namespace

std::optional<std::string> closingFlaw(host::Database& db, const std::string& number) {
  // A client or supplier with open due dates is still paid or paying: once closed,
  // no bank line could settle them.
  if (hasOpenDueDates(db, number))
    return "le compte " + number + " a des échéances non réglées : il ne peut être clos avant qu'elles le soient";
  // The dossier posts to these by itself, whatever the lists offer.
  struct User {
    const char* sql;
    const char* what;
  };
  static const User users[] = {
      {"SELECT NUMJL FROM JONAL WHERE CPTRE = ?1 ORDER BY NUMJL", "du journal "},
      {"SELECT COTVA FROM CDTVA WHERE ?1 IN (CITVA, CETVA, DETVA) ORDER BY COTVA", "du code de TVA "},
      {"SELECT CASE ?1 WHEN PCECC THEN 'des pertes de change' WHEN PCECP THEN 'des gains de change' "
       "WHEN PCEEC THEN 'des écarts d''arrondi débiteurs' ELSE 'des écarts d''arrondi créditeurs' END FROM PARAM "
       "WHERE PNUME = 1 AND ?1 IN (PCECC, PCECP, PCEEC, PCEEP)",
       ""},
  };
  for (const User& u : users)
    if (std::string user = firstText(db, u.sql, number); !user.empty())
      return "le compte " + number + " est celui " + u.what + user + " : il ne peut être clos";
  return std::nullopt;
}

std::optional<std::string> sirenFlaw(std::string_view digits) {
  if (digits.size() != 9 || !allDigits(digits)) return std::string("un SIREN a 9 chiffres");
  // Every second digit from the right doubled, the sum of all digits a multiple of ten.
  int sum = 0;
  for (int i = 0; i < 9; ++i) {
    int digit = digits[8 - i] - '0';
    if (i % 2 == 1) digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
    sum += digit;
  }
  if (sum % 10 != 0) return "« " + std::string(digits) + " » n'est pas un SIREN : sa clé de contrôle est fausse";
  return std::nullopt;
}

// An intra-community VAT number is the country's two letters and up to twelve
// letters or digits. A French one is "FR", a two-digit key and the SIREN, the key
// being (12 + 3 × (SIREN mod 97)) mod 97: a number copied with one digit wrong is
// caught here rather than on the client's invoice.
std::optional<std::string> vatNumberFlaw(const std::string& number, const std::string& siren) {
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  const std::string named = "numéro de TVA intracommunautaire « " + number + " »";
  if (number.size() < 4 || number.size() > 14 || !letter(number[0]) || !letter(number[1]) ||
      !std::all_of(number.begin() + 2, number.end(), [&](char c) { return letter(c) || isDigit(c); }))
    return named + " : le code du pays en deux lettres, puis 2 à 12 lettres ou chiffres";
  if (number.rfind("FR", 0) != 0) return std::nullopt;
  const std::string key = number.substr(2, 2), ownSiren = number.substr(4);
  if (number.size() != 13 || !allDigits(key) || !allDigits(ownSiren))
    return named + " : FR, une clé de deux chiffres, puis les neuf chiffres du SIREN";
  if (sirenFlaw(ownSiren)) return named + " : le SIREN « " + ownSiren + " » qu'il porte est faux";
  if (std::stoi(key) != (12 + 3 * (std::stoll(ownSiren) % 97)) % 97) return named + " : sa clé est fausse";
  if (!siren.empty() && siren != ownSiren) return named + " : il ne porte pas le SIREN « " + siren + " » du compte";
  return std::nullopt;
}

std::optional<std::string> ibanFlaw(const std::string& iban) {
  // The length each country gives its IBANs, for the countries a French business
  // deals with most; another country's is between 15 and 34 characters.
  static const std::pair<const char*, std::size_t> kLengths[] = {
      {"AT", 20}, {"BE", 16}, {"CH", 21}, {"DE", 22}, {"DK", 18}, {"ES", 24}, {"FI", 18}, {"FR", 27},
      {"GB", 22}, {"GR", 27}, {"IE", 22}, {"IT", 27}, {"LU", 20}, {"MC", 27}, {"NL", 18}, {"PL", 28},
      {"PT", 25}, {"SE", 24}};
  auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  const std::string named = "IBAN « " + iban + " »";
  if (iban.size() < 4 || !letter(iban[0]) || !letter(iban[1]) || !isDigit(iban[2]) || !isDigit(iban[3]))
    return named + " : le code du pays en deux lettres, puis une clé de deux chiffres";
  if (!std::all_of(iban.begin() + 4, iban.end(), [&](char c) { return letter(c) || isDigit(c); }))
    return named + " : des lettres et des chiffres seulement";
  std::size_t expected = 0;
  for (const auto& [country, length] : kLengths)
    if (iban.compare(0, 2, country) == 0) expected = length;
  if (expected ? iban.size() != expected : iban.size() < 15 || iban.size() > 34)
    return named + " : " + std::to_string(iban.size()) + " caractères, or un IBAN " +
           (expected ? iban.substr(0, 2) + " en a " + std::to_string(expected) : std::string("en a de 15 à 34"));
  // The first four characters moved to the end, each letter read as 10 to 35: the
  // number the key makes of it leaves 1 when divided by 97.
  int rest = 0;
  for (char c : iban.substr(4) + iban.substr(0, 4)) {
    const int value = letter(c) ? c - 'A' + 10 : c - '0';
    rest = (value >= 10 ? rest * 100 : rest * 10) + value;
    rest %= 97;
  }
  if (rest != 1) return named + " : la clé ne correspond pas, un caractère est faux ou deux sont inversés";
  return std::nullopt;
}

std::optional<std::string> countryFlaw(const std::string& code) {
  // The codes ISO 3166-1 assigns, in order, two letters each: an invoice carries the
  // code, which its reader looks up in this list.
  static constexpr std::string_view kAssigned =
      "ADAEAFAGAIALAMAOAQARASATAUAWAXAZBABBBDBEBFBGBHBIBJBLBMBNBOBQBRBSBTBVBWBYBZCACCCDCFCGCHCICKCLCMCNCOCR"
      "CUCVCWCXCYCZDEDJDKDMDODZECEEEGEHERESETFIFJFKFMFOFRGAGBGDGEGFGGGHGIGLGMGNGPGQGRGSGTGUGWGYHKHMHNHRHTHU"
      "IDIEILIMINIOIQIRISITJEJMJOJPKEKGKHKIKMKNKPKRKWKYKZLALBLCLILKLRLSLTLULVLYMAMCMDMEMFMGMHMKMLMMMNMOMPMQ"
      "MRMSMTMUMVMWMXMYMZNANCNENFNGNINLNONPNRNUNZOMPAPEPFPGPHPKPLPMPNPRPSPTPWPYQARERORSRURWSASBSCSDSESGSHSI"
      "SJSKSLSMSNSOSRSSSTSVSXSYSZTCTDTFTGTHTJTKTLTMTNTOTRTTTVTWTZUAUGUMUSUYUZVAVCVEVGVIVNVUWFWSYEYTZAZMZW";
  bool assigned = false;
  if (code.size() == 2)
    for (std::size_t at = 0; at < kAssigned.size() && !assigned; at += 2) assigned = kAssigned.compare(at, 2, code) == 0;
  if (!assigned) return "pays « " + code + " » : le code du pays en deux lettres de la norme ISO 3166 (FR, BE, US...)";
  return std::nullopt;
}

std::optional<AccountFlaw> accountFlaw(host::Database& db, AccountUse use, AccountValues& v) {
  using Flaw = AccountFlaw;
  // The file of accounting entries takes an account whose first three characters are
  // digits: the class (1 to 9), then the chart's subdivisions.
  const std::string& number = v["NUMCP"];
  bool sound = number.size() >= 3 && number.size() <= 20 && number[0] != '0' &&
               std::all_of(number.begin(), number.begin() + 3, isDigit) &&
               std::all_of(number.begin(), number.end(), [&](char c) { return isDigit(c) || (c >= 'A' && c <= 'Z'); });
  if (!sound)
    return Flaw{"NUMCP", "numéro de compte « " + number +
                             " » : trois chiffres en tête, la classe (1 à 9) d'abord, puis des chiffres ou des "
                             "majuscules, 20 au plus"};
  if (v["LIBCP"].empty()) return Flaw{"LIBCP", "libellé vide"};
  if (host::text::length(v["LIBCP"]) > 60) return Flaw{"LIBCP", "libellé de plus de 60 caractères"};
  // A tiers is typed by its name on the entry screens: two accounts of one name could
  // not be told apart there. The holder is named, so that either label can be changed.
  {
    host::Statement s = db.prepare("SELECT NUMCP FROM COMPT WHERE LIBCP = ?1 AND NUMCP <> ?2 ORDER BY NUMCP");
    s.bind(1, v["LIBCP"]).bind(2, number);
    if (s.step()) return Flaw{"LIBCP", "le libellé « " + v["LIBCP"] + " » est déjà celui du compte " + s.text(0)};
  }
  const bool exists = found(db, "SELECT 1 FROM COMPT WHERE NUMCP = ?", number);
  // A tiers is always of some nature: an empty one is one not given, as a file's
  // empty cell says.
  if (use == AccountUse::tiers && v.count("NATUC") && v["NATUC"].empty()) v.erase("NATUC");
  const bool derived = use == AccountUse::tiers && !v.count("NATUC") && !exists;
  if (derived) {
    // A new tiers' nature follows its number, as the chart of accounts files them.
    v["NATUC"] = number.rfind("411", 0) == 0   ? "C"
                 : number.rfind("401", 0) == 0 ? "F"
                 : number.rfind("421", 0) == 0 ? "A"
                                               : "";
  }
  const std::string nature =
      v.count("NATUC") ? v["NATUC"] : firstText(db, "SELECT NATUC FROM COMPT WHERE NUMCP = ?", number);
  if (v.count("NATUC") || use == AccountUse::tiers) {
    if (nature.find_first_not_of("CFABIPHMTUQRS") != std::string::npos)
      return Flaw{"NATUC", "nature « " + nature + " » : lettres permises C F A B I P H M T U Q R S"};
    if (use == AccountUse::tiers && nature.find_first_of("CFA") == std::string::npos)
      return Flaw{"NATUC", "le compte " + number + " n'est ni client (C), ni fournisseur (F), ni salarié (A)" +
                               (derived ? " par son numéro : donnez C, F ou A dans la colonne « nature »" : "")};
  }
  if (v.count("NATUC")) {
    for (const TiersClass& c : kTiersClasses)
      if (nature.find(c.nature) != std::string::npos && number.rfind(c.root, 0) != 0)
        return Flaw{"NATUC", "le compte " + number + " ne peut être " + c.one + " (" + c.nature +
                                 ") : un compte " + c.one + " commence par " + c.root};
    // What was posted to an account was posted as its nature said: a tiers' due dates,
    // a bank's statements.
    const std::string stored = firstText(db, "SELECT NATUC FROM COMPT WHERE NUMCP = ?", number);
    if (nature != stored && (hasMovements(db, number) || hasOpenDueDates(db, number)))
      return Flaw{"NATUC", "le compte " + number + " a des écritures : sa nature « " + stored +
                               " » ne peut devenir « " + nature + " »"};
  }
  // Closed, an account is offered to no entry.
  if (v.count("CCTRA") && v["CCTRA"] == "O" &&
      !found(db, "SELECT 1 FROM COMPT WHERE NUMCP = ? AND CCTRA = 'O'", number))
    if (auto why = closingFlaw(db, number)) return Flaw{"CCTRA", *why};
  if (v.count("SIREN")) {
    v["SIREN"] = host::text::withoutSpaces(v["SIREN"]);
    if (!v["SIREN"].empty())
      if (auto why = sirenFlaw(v["SIREN"])) return Flaw{"SIREN", *why};
  }
  if (v.count("VAT_NUMBER")) {
    v["VAT_NUMBER"] = host::text::upper(host::text::withoutSpaces(v["VAT_NUMBER"]));
    const std::string siren =
        v.count("SIREN") ? v["SIREN"] : firstText(db, "SELECT SIREN FROM COMPT WHERE NUMCP = ?", number);
    if (!v["VAT_NUMBER"].empty())
      if (auto why = vatNumberFlaw(v["VAT_NUMBER"], siren)) return Flaw{"VAT_NUMBER", *why};
  }
  // A tiers abroad: its country's two-letter code, as its invoices carry it.
  if (v.count("COUNTRY")) {
    std::string& country = v["COUNTRY"] = host::text::upper(host::text::withoutSpaces(v["COUNTRY"]));
    if (!country.empty())
      if (auto why = countryFlaw(country)) return Flaw{"COUNTRY", *why};
  }
  // A tiers without a country is in France: one whose VAT number is another
  // country's would have its invoices name two countries. Its country is asked for,
  // not guessed from the number.
  if (v.count("VAT_NUMBER") || v.count("COUNTRY")) {
    const std::string vat =
        v.count("VAT_NUMBER") ? v["VAT_NUMBER"] : firstText(db, "SELECT VAT_NUMBER FROM COMPT WHERE NUMCP = ?", number);
    const std::string country =
        v.count("COUNTRY") ? v["COUNTRY"] : firstText(db, "SELECT COUNTRY FROM COMPT WHERE NUMCP = ?", number);
    if (country.empty() && vat.size() >= 2 && vat.compare(0, 2, "FR") != 0) {
      // Greece and Northern Ireland number their VAT otherwise than their country.
      const std::string prefix = vat.substr(0, 2), likely = prefix == "EL" ? "GR" : prefix == "XI" ? "GB" : prefix;
      return Flaw{"COUNTRY", "le numéro de TVA intracommunautaire « " + vat +
                                 " » est d'un autre pays, or un tiers sans pays est en France : donnez son pays (" +
                                 likely + " ?) dans la colonne « pays »"};
    }
  }
  // The account a tiers pays from or is paid to, by which its statement lines are known.
  if (v.count("IBAN")) {
    v["IBAN"] = host::text::upper(host::text::withoutSpaces(v["IBAN"]));
    if (!v["IBAN"].empty())
      if (auto why = ibanFlaw(v["IBAN"])) return Flaw{"IBAN", *why};
  }
  // A supplier's invoice lines go to its charge account unless told otherwise: one
  // the lines may take, of class 6 and not closed.
  if (v.count("CHARGE_ACCOUNT") && !v["CHARGE_ACCOUNT"].empty()) {
    if (nature.find('F') == std::string::npos)
      return Flaw{"CHARGE_ACCOUNT", "seul un fournisseur a un compte de charge par défaut"};
    if (!found(db, "SELECT 1 FROM COMPT WHERE NUMCP = ? AND NUMCP LIKE '6%' AND CCTRA <> 'O'", v["CHARGE_ACCOUNT"]))
      return Flaw{"CHARGE_ACCOUNT", "compte de charge « " + v["CHARGE_ACCOUNT"] + " » : un compte ouvert de classe 6 du plan"};
  }
  struct Reference {
    const char* column;
    const char* sql;
    const char* what;
    const char* held = nullptr;  // finds the code among all of its table, when `sql` takes only some
  };
  static const Reference references[] = {
      {"COTVA", "SELECT 1 FROM CDTVA WHERE COTVA = ?", "code de TVA"},
      {"CPOST", "SELECT 1 FROM POANA WHERE IDENT = ?", "poste analytique"},
      {"CCRIT", "SELECT 1 FROM CRITA WHERE IDENT = ?", "clé de répartition"},
      {"CSECT", "SELECT 1 FROM SECAN WHERE CSECT = ?", "section analytique"},
      {"JLTRT", "SELECT 1 FROM JONAL WHERE NUMJL = ? AND TYPJL = 'T'", "journal de trésorerie",
       "SELECT 1 FROM JONAL WHERE NUMJL = ?"},
  };
  for (const Reference& r : references) {
    if (!v.count(r.column) || v[r.column].empty() || found(db, r.sql, v[r.column])) continue;
    // A code the dossier has, of another sort, is not one it lacks.
    if (r.held && found(db, r.held, v[r.column]))
      return Flaw{r.column, "« " + v[r.column] + " » n'est pas un " + r.what};
    return Flaw{r.column, std::string(r.what) + " inconnu « " + v[r.column] + " »"};
  }
  // A product's lines are sales and a charge's purchases: the code a line takes from
  // its account decides whether its VAT is collected or deducted, and on which line of
  // the VAT return it lands. An account stored otherwise is judged when written again.
  if (v.count("COTVA") || v.count("NATUC")) {
    const std::string code =
        v.count("COTVA") ? v["COTVA"] : firstText(db, "SELECT COTVA FROM COMPT WHERE NUMCP = ?", number);
    const bool sales = found(db, "SELECT 1 FROM CDTVA WHERE COTVA = ? AND TYTVA = 'V'", code);
    const char* column = v.count("COTVA") ? "COTVA" : "NATUC";
    if (!code.empty() && nature.find('P') != std::string::npos && !sales)
      return Flaw{column, "le compte " + number + " est un compte de produit : son code de TVA doit être un code de "
                          "vente, non " + code};
    if (!code.empty() && nature.find('H') != std::string::npos && sales)
      return Flaw{column, "le compte " + number + " est un compte de charge : son code de TVA doit être un code "
                          "d'achat, non " + code};
  }
  // Said in words, with the letters allowed: a person reads the message, not the dictionary.
  struct Choice {
    const char* column;
    std::initializer_list<const char*> allowed;
    const char *what, *said;
  };
  static const Choice choices[] = {
      {"TPTVA", {"", "D", "E"}, "exigibilité de la TVA", "D (sur les débits), E (sur les encaissements) ou vide"},
      {"SAANA", {"", "O", "N"}, "analytique obligatoire", "O (oui), N (non) ou vide"},
      {"CCTRA", {"", "O", "N"}, "compte masqué", "O (oui), N (non) ou vide"}};
  for (const Choice& c : choices)
    if (v.count(c.column) &&
        std::none_of(c.allowed.begin(), c.allowed.end(), [&](const char* a) { return v[c.column] == a; }))
      return Flaw{c.column, std::string(c.what) + " « " + v[c.column] + " » : " + c.said};
  return std::nullopt;
}

std::string proposedNumber(host::Database& db, const std::string& root, std::string_view name) {
  // Eleven characters in all: short enough to type, long enough to tell tiers apart.
  constexpr std::size_t kLength = 11;
  std::string number = root;
  for (char32_t c : host::text::codePoints(name))
    if (char kept = numberLetter(c); kept && number.size() < kLength) number += kept;
  if (!found(db, "SELECT 1 FROM COMPT WHERE NUMCP = ?", number)) return number;
  for (int n = 2;; ++n) {
    std::string suffix = std::to_string(n);
    std::string candidate = number.substr(0, std::min(number.size(), kLength - suffix.size())) + suffix;
    if (!found(db, "SELECT 1 FROM COMPT WHERE NUMCP = ?", candidate)) return candidate;
  }
}

}  // namespace tiers
