#include "app/dossier_setup.h"

#include <algorithm>
#include <iomanip>

#include "host/audit.h"
#include "host/error.h"
#include "host/text.h"
#include "host/value.h"
#include "dossier/dossier.h"
#include "tiers/account_rules.h"

extern const char* const company_sql;

namespace app {

using namespace std::chrono;

namespace {

std::string sqlLiteral(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string firstValue(host::Database& db, const std::string& sql, const std::string& parameter = {}) {
  host::Statement s = db.prepare(sql);
  if (sql.find('?') != std::string::npos) s.bind(1, parameter);
  std::string value = s.step() ? s.text(0) : std::string();
  return value;
}

bool exists(host::Database& db, const std::string& sql, const std::string& key) {
  host::Statement s = db.prepare(sql);
  s.bind(1, key);
  bool found = s.step();
  return found;
}

// ---- option values: each check returns the value as stored, or throws the reason

[[noreturn]] void refuse(const std::string& why) { throw host::HostError(why); }

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string cleanText(std::string_view value, std::size_t longest) {
  if (auto why = host::text::flaw(value)) refuse(*why);
  std::string text = host::text::trim(value);
  if (host::text::length(text) > longest) refuse("plus de " + std::to_string(longest) + " caractères");
  return text;
}

// A number from 0 to `most` (no bound when none), stored with at least `decimals`
// decimals and, when `places` is given, refused with more than that; "" leaves the
// option unset. `what` names what it must be.
std::string decimalOption(std::string_view v, const std::optional<host::Decimal>& most, int decimals,
                          const std::string& what, std::optional<int> places = std::nullopt) {
  std::string text = cleanText(v, 20);
  if (text.empty()) return text;
  std::optional<host::Decimal> amount = host::Decimal::parse(text);
  if (!amount || amount->sign() < 0 || (most && *amount > *most)) refuse("« " + text + " » n'est pas " + what);
  // Stored as typed, it would be printed rounded: an amount the books cannot hold.
  if (places && amount->truncated(*places) != *amount)
    refuse("« " + text + " » n'est pas " + what + " : " + std::to_string(*places) + " décimales au plus");
  return amount->toString(decimals);
}

year_month_day dayOf(std::string_view value) {
  auto day = host::lireJour(value);
  if (!day || !*day) refuse("« " + std::string(value) + " » n'est pas une date (JJ/MM/AAAA)");
  return **day;
}

year_month_day storedDay(host::Database& db, const char* column) {
  auto day = host::lireJour(firstValue(db, std::string("SELECT \"") + column + "\" FROM PARAM WHERE PNUME = 1"));
  if (!day || !*day) refuse(std::string("la date ") + column + " du dossier est vide ou illisible");
  return **day;
}

// An exercise runs from its first day to its last, for at most 24 months, after the
// exercises closed: their books are final and their opening piece carries them.
void checkExercise(host::Database& db, year_month_day first, year_month_day last) {
  if (sys_days(last) < sys_days(first))
    refuse("l'exercice finirait le " + host::jourTexte(last) + ", avant son début le " + host::jourTexte(first));
  if (sys_days(last) >= sys_days(first + months(24)))
    refuse("un exercice dure au plus 24 mois (du " + host::jourTexte(first) + " au " + host::jourTexte(last) + ")");
  host::Statement closed = db.prepare("SELECT PDDEX, PDFEX FROM EXERCISE WHERE PDFEX >= ? ORDER BY PDFEX DESC LIMIT 1");
  if (closed.bind(1, host::jourIso(first)).step()) {
    const host::Jour start = host::lireJour(closed.text(0)).value_or(host::Jour());
    const host::Jour end = host::lireJour(closed.text(1)).value_or(host::Jour());
    refuse("l'exercice du " + host::jourTexte(start) + " au " + host::jourTexte(end) +
           " est clôturé : l'exercice en cours ne peut commencer qu'après sa fin");
  }
}

// Refuses, naming the first operation or else the first piece dated from `from` to
// before `to` (ISO days), with `why` after its name; nothing when there is none.
void refuseFirstBetween(host::Database& db, const std::string& from, const std::string& to, const std::string& why) {
  if (from >= to) return;
  auto refuseFirst = [&](const char* sql, const char* what) {
    host::Statement s = db.prepare(sql);
    if (!s.bind(1, from).bind(2, to).step()) return;
    const std::string number = s.text(1).empty() || s.text(1) == "[PIECE]" ? "sans numéro" : "n° " + s.text(1);
    refuse(std::string(what) + " " + number + " du journal " + s.text(0) + " du " +
           host::jourTexte(host::lireJour(s.text(2)).value_or(host::Jour())) + why);
  };
  // Each through its index by day.
  refuseFirst("SELECT NUMJL, NPIEC, DTOPE FROM MIRVAE WHERE TYPE IN ('FC', 'FF', 'NDF', 'BQ', 'CA', 'OD') "
              "AND DTOPE >= ?1 AND DTOPE < ?2 ORDER BY DTOPE, IDENT LIMIT 1",
              "l'opération");
  refuseFirst("SELECT NUMJL, NPIEC, DTOPE FROM PIECE WHERE DTOPE >= ?1 AND DTOPE < ?2 ORDER BY DTOPE, NPIES LIMIT 1",
              "la pièce");
}

std::string dayAfter(year_month_day day) { return host::jourIso(year_month_day(sys_days(day) + days(1))); }

// The open exercise's pieces and operations begin on its first day: moving that day
// past one of them would leave it in no exercise, out of the closing and the FEC.
void checkNothingBefore(host::Database& db, year_month_day first) {
  refuseFirstBetween(db, host::jourIso(storedDay(db, "PDDEX")), host::jourIso(first),
                     " est de l'exercice en cours : il ne peut commencer après elle");
}

// A piece dated after the exercise's end is numbered by the next exercise's counters,
// one before it by the current one's: moving the end across one would give two
// pieces of one exercise the same number.
void checkNothingAcrossEnd(host::Database& db, year_month_day last) {
  const year_month_day end = storedDay(db, "PDFEX");
  if (sys_days(last) > sys_days(end))
    refuseFirstBetween(db, dayAfter(end), dayAfter(last),
                       " est de l'exercice suivant : l'exercice en cours ne peut finir après elle");
  else
    refuseFirstBetween(db, dayAfter(last), dayAfter(end),
                       " est de l'exercice en cours : il ne peut finir avant elle");
}

// A value among a few codes, as a template argument so that each list is a plain
// function an option can point to.
template <std::size_t N>
struct Code {
  constexpr Code(const char (&text)[N]) { std::copy_n(text, N, value); }
  char value[N];
};

template <Code... allowed>
std::string oneOf(host::Database&, std::string_view v) {
  if (((v != std::string_view(allowed.value)) && ...)) {
    std::string list;
    ((list += (list.empty() ? "" : ", ") + std::string(*allowed.value ? allowed.value : "vide")), ...);
    refuse("valeurs permises : " + list);
  }
  return std::string(v);
}

std::string flag(host::Database&, std::string_view v) {
  if (v != "0" && v != "1") refuse("valeurs permises : 1 (oui), 0 (non)");
  return std::string(v);
}

// A settlement's difference is the firm's loss or gain: a loss goes to a charge
// account (class 6), a gain to a product account (class 7), in a journal of
// miscellaneous operations (type O), never on a tiers, bank or sales journal.
template <char accountClass>
std::string differenceAccount(host::Database& db, std::string_view v) {
  if (!exists(db, "SELECT 1 FROM COMPT WHERE NUMCP = ?", std::string(v))) refuse("compte inconnu");
  if (v.front() != accountClass)
    refuse("le compte " + std::string(v) + " n'est pas un compte de " +
           (accountClass == '6' ? "charges (classe 6)" : "produits (classe 7)"));
  return std::string(v);
}

std::string differenceJournal(host::Database& db, std::string_view v) {
  if (!exists(db, "SELECT 1 FROM JONAL WHERE NUMJL = ?", std::string(v))) refuse("journal inconnu");
  if (!exists(db, "SELECT 1 FROM JONAL WHERE NUMJL = ? AND TYPJL = 'O'", std::string(v)))
    refuse("le journal " + std::string(v) + " n'est pas un journal d'opérations diverses (type O)");
  return std::string(v);
}

struct Option {
  const char* name;
  bool company;  // a DOSSIER_INFO key; otherwise a PARAM column of the same name
  std::string (*check)(host::Database& db, std::string_view value);
  const char* description;
};

const Option kOptions[] = {
    {"company_name", true,
     [](host::Database&, std::string_view v) {
       std::string text = cleanText(v, 100);
       if (text.empty()) refuse("le nom de la société ne peut être vide");
       return text;
     },
     "Raison sociale de la société"},
    {"company_address", true, [](host::Database&, std::string_view v) { return cleanText(v, 100); },
     "Adresse (numéro et voie)"},
    {"company_postcode", true,
     [](host::Database&, std::string_view v) {
       std::string text = cleanText(v, 5);
       if (!text.empty() && (text.size() != 5 || !allDigits(text))) refuse("un code postal a 5 chiffres");
       return text;
     },
     "Code postal"},
    {"company_town", true, [](host::Database&, std::string_view v) { return cleanText(v, 60); }, "Ville"},
    {"company_siren", true,
     [](host::Database& db, std::string_view v) {
       std::string text = host::text::withoutSpaces(v);
       if (auto why = tiers::sirenFlaw(text)) refuse(*why);
       // The SIRET and the VAT number kept carry the SIREN: a new one must be theirs too.
       const std::string siret = dossier::companyOption(db, "company_siret");
       if (!siret.empty() && siret.compare(0, 9, text) != 0)
         refuse("SIREN « " + text + " » : le SIRET « " + siret + " » du dossier n'en part pas ; changez-le d'abord");
       const std::string vat = dossier::companyOption(db, "company_vat_number");
       if (!vat.empty() && tiers::vatNumberFlaw(vat, text))
         refuse("SIREN « " + text + " » : le numéro de TVA « " + vat + " » du dossier ne le porte pas ; changez-le d'abord");
       return text;
     },
     "SIREN (9 chiffres), qui nomme le fichier des écritures comptables"},
    // What the law asks a French invoice to say of its seller.
    {"company_legal_form", true, [](host::Database&, std::string_view v) { return cleanText(v, 40); },
     "Forme juridique (SARL, SAS...), sur les factures"},
    {"company_capital", true,
     [](host::Database&, std::string_view v) {
       return decimalOption(v, std::nullopt, 2, "un montant de capital (10000,00)", 2);
     },
     "Capital social en euros, sur les factures"},
    {"company_siret", true,
     [](host::Database& db, std::string_view v) {
       std::string text = host::text::withoutSpaces(v);
       if (text.empty()) return text;
       if (text.size() != 14 || !allDigits(text)) refuse("un SIRET a 14 chiffres");
       // The SIRET is the SIREN and the establishment's five digits, the whole under a
       // Luhn key like the SIREN's own.
       int sum = 0;
       for (std::size_t i = 0; i < text.size(); ++i) {
         int d = text[text.size() - 1 - i] - '0';
         if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
         sum += d;
       }
       if (sum % 10 != 0) refuse("SIRET « " + text + " » : sa clé de contrôle est fausse");
       const std::string siren = dossier::companyOption(db, "company_siren");
       if (!siren.empty() && text.compare(0, 9, siren) != 0)
         refuse("SIRET « " + text + " » : il ne commence pas par le SIREN « " + siren + " » du dossier");
       return text;
     },
     "SIRET de l'établissement (14 chiffres), sur les factures"},
    {"company_rcs", true, [](host::Database&, std::string_view v) { return cleanText(v, 60); },
     "Ville du greffe où la société est immatriculée (RCS), sur les factures"},
    {"company_vat_number", true,
     [](host::Database& db, std::string_view v) {
       std::string text = host::text::upper(host::text::withoutSpaces(v));
       if (text.empty()) return text;
       if (auto why = tiers::vatNumberFlaw(text, dossier::companyOption(db, "company_siren"))) refuse(*why);
       return text;
     },
     "Numéro de TVA intracommunautaire de la société"},
    {"company_country", true,
     [](host::Database&, std::string_view v) {
       std::string text = cleanText(v, 2);
       if (!text.empty())
         if (auto why = tiers::countryFlaw(text)) refuse(*why);
       return text;
     },
     "Pays de la société, code en deux lettres ; vide : FR"},
    {"company_late_rate", true,
     [](host::Database&, std::string_view v) {
       return decimalOption(v, host::Decimal(100), 0, "un taux annuel en pourcentage (entre 0 et 100)");
     },
     "Taux annuel des pénalités de retard (%), sur les factures"},
    {"PDDEX", false,
     [](host::Database& db, std::string_view v) {
       year_month_day first = dayOf(v);
       checkExercise(db, first, storedDay(db, "PDFEX"));
       checkNothingBefore(db, first);
       return host::jourIso(first);
     },
     "Premier jour de l'exercice en cours"},
    {"PDFEX", false,
     [](host::Database& db, std::string_view v) {
       year_month_day last = dayOf(v);
       checkExercise(db, storedDay(db, "PDDEX"), last);
       checkNothingAcrossEnd(db, last);
       return host::jourIso(last);
     },
     "Dernier jour de l'exercice en cours"},
    {"PDTCL", false,
     [](host::Database& db, std::string_view v) {
       year_month_day closing = dayOf(v);
       year_month_day first = storedDay(db, "PDDEX"), last = storedDay(db, "PDFEX");
       if (sys_days(closing) < sys_days(first) || sys_days(closing) > sys_days(last + years(1)))
         refuse("la date de clôture doit tomber entre le début de l'exercice (" + host::jourTexte(first) +
                ") et la fin de l'exercice suivant");
       return host::jourIso(closing);
     },
     "Date de clôture : dernière date d'opération ouverte à la saisie"},
    // Closing and reopening check the books first (pieces posted, validated): the state
    // they keep is theirs alone.
    {"PXCLO", false,
     [](host::Database&, std::string_view) -> std::string {
       refuse("l'état de l'exercice ne se change pas à la main : mirvae cloturer clôt l'exercice et ouvre le suivant, "
              "et un exercice clôturé (C) se rouvre depuis une liste d'opérations, qui le propose");
     },
     "État de l'exercice : N ouvert, C clôturé mais réouvrable, O clôturé (mirvae cloturer le change)"},
    {"PRE18", false, oneOf<"O", "N">, "O : opérations simplifiées en service"},
    {"PRE19", false, oneOf<"1", "0">,
     "1 : lignes de banque et de caisse sur comptes de charges ou de produits, 0 : sur comptes de tiers"},
    {"PFO13", false, oneOf<"O", "N">, "O : les lignes de banque et de caisse justifient les échéances réglées"},
    {"PMTVA", false, oneOf<"D", "E", "">,
     "Exigibilité de la TVA : D sur les débits, E sur les encaissements, vide selon le compte"},
    {"PCECC", false, differenceAccount<'6'>, "Compte des pertes de change (classe 6)"},
    {"PCECP", false, differenceAccount<'7'>, "Compte des gains de change (classe 7)"},
    {"PCEEC", false, differenceAccount<'6'>, "Compte des écarts d'arrondi débiteurs (classe 6)"},
    {"PCEEP", false, differenceAccount<'7'>, "Compte des écarts d'arrondi créditeurs (classe 7)"},
    {"PJOCHAN", false, differenceJournal, "Journal des écarts de change (opérations diverses)"},
    {"PJOEURO", false, differenceJournal, "Journal des écarts d'arrondi (opérations diverses)"},
};

const Option kFlags[] = {
    {"OPT_TVA", false, flag, "Gestion de la TVA"},
    {"OPT_TVA1", false, flag, "TVA sur les débits ou les encaissements"},
    {"OPT_ANA", false, flag, "Comptabilité analytique"},
    {"OPT_ANA1", false, flag, "Analytique sur toutes les natures de comptes"},
    {"OPT_ANA2", false, flag, "Postes analytiques"},
    {"OPT_ECHCLI", false, flag, "Échéances des clients"},
    {"OPT_ECHFOU", false, flag, "Échéances des fournisseurs"},
    {"OPT_ECHAUT", false, flag, "Échéances des autres tiers"},
    {"OPT_ECH", false, flag, "Gestion des échéances"},
    {"OPT_DEVISE", false, flag, "Devises étrangères"},
    {"OPT_REGT", false, flag, "Règlements"},
};

template <typename F>
void eachOption(F&& f) {
  for (const Option& o : kOptions) f(o);
  for (const Option& o : kFlags) f(o);
}

std::string storedValue(host::Database& db, const Option& o) {
  if (o.company) return dossier::companyOption(db, o.name);
  return firstValue(db, std::string("SELECT \"") + o.name + "\" FROM PARAM WHERE PNUME = 1");
}

}  // namespace

void creerSociete(const std::string& path, const Company& company) {
  if (auto why = host::text::flaw(company.name)) throw host::HostError("nom de société refusé : " + *why);
  if (host::text::trim(company.name).empty()) throw host::HostError("le nom de la société ne peut être vide");
  const std::string& currency = company.currency;
  if (currency.size() != 3 ||
      !std::all_of(currency.begin(), currency.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    throw host::HostError("« " + currency + " » n'est pas un code de devise (trois lettres majuscules, EUR)");
  year_month_day first = company.exerciseStart;
  year_month_day last = year_month_day(sys_days(first + months(12)) - days(1));
  // Dates are written on four digits: an exercise ending past them could not be kept.
  constexpr year_month_day kLastDay{year(9999), December, day(31)};
  if (sys_days(last) > sys_days(kLastDay))
    throw host::HostError("l'exercice commençant le " + host::jourTexte(first) + " finirait après le " +
                          host::jourTexte(kLastDay) + " : choisissez un premier jour plus proche");
  std::string sql = company_sql;
  host::text::replaceAll(sql, "{{COMPANY}}", sqlLiteral(host::text::composed(host::text::trim(company.name))));
  host::text::replaceAll(sql, "{{MONNAIE}}", currency);
  host::text::replaceAll(sql, "{{PDDEX}}", host::jourIso(first));
  host::text::replaceAll(sql, "{{PDFEX}}", host::jourIso(last));
  host::text::replaceAll(sql, "{{PDTCL}}", host::jourIso(last));
  // A keeping currency outside the usual ones is kept with two decimals.
  sql += "\nINSERT INTO \"MONNAIE\" (\"IDENT\", \"LIBELLE\", \"DECIMALES\", \"ZONE_EURO\") VALUES ('" + currency +
         "', '" + currency + "', 2, 'N') ON CONFLICT DO NOTHING;\n";
  dossier::creerDossier(path, sql);
}

void definirOption(host::Database& db, const std::string& option, const std::string& value) {
  const Option* found = nullptr;
  eachOption([&](const Option& o) {
    if (option == o.name) found = &o;
  });
  if (!found) throw host::HostError("option inconnue « " + option + " » (mirvae show liste les options)");
  host::Transaction unit(db);
  const std::string before = storedValue(db, *found);
  std::string stored;
  try {
    stored = found->check(db, host::text::composed(value));
  } catch (const host::HostError& error) {
    throw host::HostError("valeur refusée pour " + option + " : " + error.what());
  }
  if (found->company) {
    host::Statement s = db.prepare(
        "INSERT INTO DOSSIER_INFO (CLE, VALEUR) VALUES (?, ?) ON CONFLICT (CLE) DO UPDATE SET VALEUR = excluded.VALEUR");
    s.bind(1, option).bind(2, stored);
    s.step();
  } else {
    if (firstValue(db, "SELECT count(*) FROM PARAM WHERE PNUME = 1") != "1")
      throw host::HostError("le dossier n'a pas de paramètres (PARAM) : créez-le avec mirvae init --company");
    host::Statement s = db.prepare(std::string("UPDATE PARAM SET \"") + option + "\" = ? WHERE PNUME = 1");
    s.bind(1, stored);
    s.step();
  }
  host::audit::record(db, {host::audit::kOption, "", option, "", host::audit::json({{option, before}}),
                           host::audit::json({{option, stored}})});
  unit.commit();
}

void afficherOptions(host::Database& db, std::ostream& out) {
  eachOption([&](const Option& o) {
    std::string value = storedValue(db, o);
    std::size_t shown = host::text::length(value);
    out << std::left << std::setw(20) << o.name << value << std::string(shown < 14 ? 14 - shown : 2, ' ')
        << o.description << "\n";
  });
}

}  // namespace app
