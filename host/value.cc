/*
 * Holds the host's typed values and the named places that hold them. A Valeur is a variant tagged
 * by its Genre. Text comes in through depuisTexte, which uses lireJour for dates and
 * Decimal::parse for numbers. Values go out through chaine for display or stockage for the
 * database, and convert to one another through decimal, reel, jour and vers. A Donnee keeps one
 * Valeur, converts every write to its own kind, and can forward reads and writes along a binding.
 * Date and Monnaie add day-number and rounding helpers. keepStates stores a Donnee's own value and
 * binding so that a Snapshot can put them back.
 */
#include "host/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "host/automate.h"
#include "host/clock.h"
#include "host/error.h"
#include "host/snapshot.h"
#include "host/text.h"

namespace host {

using namespace std::chrono;

// Double and Simple share the word "nombre". "?" is only reached by a Genre value outside the
// enumerators.
const char* nomGenre(Genre genre) {
  switch (genre) {
    case Genre::Texte: return "texte";
    case Genre::Entier: return "entier";
    case Genre::Double:
    case Genre::Simple: return "nombre";
    case Genre::Date: return "date";
    case Genre::Monnaie: return "montant";
  }
  return "?";
}

namespace {

// `value` on `width` digits, zeros in front.
void appendDigits(std::string& out, unsigned value, int width) {
  // Digits are filled from the right and any digit beyond `width` is dropped, so `width` must stay
  // within the 8-byte buffer. For example, 7 on width 2 gives "07".
  char digits[8];
  for (int i = width - 1; i >= 0; --i, value /= 10) digits[i] = static_cast<char>('0' + value % 10);
  out.append(digits, static_cast<std::size_t>(width));
}

// A day as "DD/MM/YYYY" or, year first, "YYYY-MM-DD". Dates are written for every row
// a list or an export reads, so without a formatted print, but for a day that is no
// real day or whose year has not four digits: that one is written as it is held.
std::string dayText(const Jour& day, bool yearFirst) {
  // The empty date gives "" in both forms.
  if (!day) return {};
  const int year = int(day->year());
  const unsigned month = unsigned(day->month()), dayOfMonth = unsigned(day->day());
  if (!day->ok() || year < 0 || year > 9999) {
    char buffer[32];
    if (yearFirst)
      std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", year, month, dayOfMonth);
    else
      std::snprintf(buffer, sizeof buffer, "%02u/%02u/%04d", dayOfMonth, month, year);
    return buffer;
  }
  std::string out;
  out.reserve(10);
  // The first field is the year on four digits in ISO form, else the day on two. For example,
  // 2024-03-05 becomes "2024-03-05" or "05/03/2024".
  appendDigits(out, yearFirst ? static_cast<unsigned>(year) : dayOfMonth, yearFirst ? 4 : 2);
  out += yearFirst ? '-' : '/';
  appendDigits(out, month, 2);
  out += yearFirst ? '-' : '/';
  appendDigits(out, yearFirst ? dayOfMonth : static_cast<unsigned>(year), yearFirst ? 2 : 4);
  return out;
}

}  // namespace

std::string jourTexte(const Jour& day) { return dayText(day, false); }

std::string jourIso(const Jour& day) { return dayText(day, true); }

std::string yearMonth(const Jour& day) {
  if (!day) return {};
  char buffer[16];
  // There is no validity check here, so an impossible day still gives its year and month. For
  // example, 2024-03-05 gives "202403".
  std::snprintf(buffer, sizeof buffer, "%04d%02u", int(day->year()), unsigned(day->month()));
  return buffer;
}

namespace {

bool readNumber(std::string_view s, int& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The whole view must be digits that fit an int. "12a" and "" both fail.
  return ec == std::errc() && end == s.data() + s.size();
}

std::optional<Jour> makeDay(int y, int m, int d) {
  year_month_day day{year(y), month(static_cast<unsigned>(m)), std::chrono::day(static_cast<unsigned>(d))};
  // The range checks are done here, after construction, and they also reject years before 1 and
  // after 9999, which chrono alone would accept.
  if (m < 1 || m > 12 || d < 1 || !day.ok() || y < 1 || y > 9999) return std::nullopt;
  return Jour(day);
}

}  // namespace

std::optional<Jour> lireJour(std::string_view raw) {
  std::string text = text::trim(raw);
  // Blank text is the empty date. It is a present optional holding an empty Jour, whereas nullopt
  // means the text was refused.
  if (text.empty()) return Jour();
  int y = 0, m = 0, d = 0;
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    if (readNumber(std::string_view(text).substr(0, 4), y) && readNumber(std::string_view(text).substr(5, 2), m) &&
        readNumber(std::string_view(text).substr(8, 2), d))
      return makeDay(y, m, d);
    return std::nullopt;
  }
  // The results of readNumber are not checked because every character was just proven to be a
  // digit. The first two digits are the day, the next two the month, and the rest the year.
  if ((text.size() == 8 || text.size() == 6) && text.find_first_not_of("0123456789") == std::string::npos) {
    readNumber(std::string_view(text).substr(0, 2), d);
    readNumber(std::string_view(text).substr(2, 2), m);
    readNumber(std::string_view(text).substr(4), y);
    // Two digits of year, as accountants type them: 00 to 68 are this century, 69
    // to 99 the last one (the usual window of two-digit years).
    if (text.size() == 6) y += y <= 68 ? 2000 : 1900;
    // For example, "010324" gives d=1, m=3, y=24+2000, so 2024-03-01.
    return makeDay(y, m, d);
  }
  std::size_t first = text.find('/');
  std::size_t second = first == std::string::npos ? first : text.find('/', first + 1);
  // Fewer than two slashes is no recognised form.
  if (second == std::string::npos) return std::nullopt;
  std::string_view view(text);
  // The year after the second slash must be exactly four characters. Day and month may have one or
  // two digits, so "1/3/2024" is read but "01/03/24" is refused.
  if (!readNumber(view.substr(0, first), d) || !readNumber(view.substr(first + 1, second - first - 1), m) ||
      !readNumber(view.substr(second + 1), y) || view.size() - second - 1 != 4)
    return std::nullopt;
  return makeDay(y, m, d);
}

// ---------------------------------------------------------------------------- Valeur

Valeur Valeur::texte(std::string s) {
  // The default constructor already sets the Texte kind, so only the string is stored.
  Valeur v;
  v.v_ = std::move(s);
  return v;
}
Valeur Valeur::entier(long long n) {
  Valeur v;
  v.genre_ = Genre::Entier;
  v.v_ = n;
  return v;
}
Valeur Valeur::reel(double d) {
  Valeur v;
  v.genre_ = Genre::Double;
  v.v_ = d;
  return v;
}
Valeur Valeur::simple(float f) {
  Valeur v;
  v.genre_ = Genre::Simple;
  v.v_ = f;
  return v;
}
Valeur Valeur::date(Jour d) {
  Valeur v;
  v.genre_ = Genre::Date;
  v.v_ = d;
  return v;
}
Valeur Valeur::montant(Decimal m) {
  Valeur v;
  v.genre_ = Genre::Monnaie;
  v.v_ = std::move(m);
  return v;
}

Valeur Valeur::vide(Genre genre) {
  switch (genre) {
    case Genre::Texte: return texte("");
    case Genre::Entier: return entier(0);
    case Genre::Double: return reel(0);
    case Genre::Simple: return simple(0);
    case Genre::Date: return date(std::nullopt);
    case Genre::Monnaie: return montant(Decimal());
  }
  // This is reached only for a Genre outside the enumerators, and it gives the empty text.
  return {};
}

namespace {
[[noreturn]] void refuse(std::string_view text, Genre genre, std::string_view what) {
  std::string message = "« " + std::string(text) + " » n'est pas ";
  message += genre == Genre::Date ? "une date" : (genre == Genre::Monnaie ? "un montant" : "un nombre");
  if (!what.empty()) message += " (" + std::string(what) + ")";
  throw HostError(message);
}
[[noreturn]] void refuseTooLarge(std::string_view text, const char* kind, std::string_view what) {
  throw HostError("« " + std::string(text) + " » est trop grand pour " + kind +
                  (what.empty() ? std::string() : " (" + std::string(what) + ")"));
}
}  // namespace

Valeur Valeur::depuisTexte(Genre genre, std::string_view text, std::string_view what) {
  // Text is kept as given, without trimming.
  if (genre == Genre::Texte) return texte(std::string(text));
  if (genre == Genre::Date) {
    // Blank text is accepted here as the empty date, because lireJour returns an empty Jour rather
    // than nullopt for it.
    auto day = lireJour(text);
    if (!day) refuse(text, genre, what);
    return date(*day);
  }
  // A blank number is the kind's zero, not an error.
  if (text::trim(text).empty()) return vide(genre);
  auto number = Decimal::parse(text);
  if (!number) refuse(text, genre, what);
  switch (genre) {
    case Genre::Entier:
      // Any fractional part is refused. For example, "12.5" truncates to 12, which differs from
      // 12.5.
      if (number->truncated(0) != *number) refuse(text, genre, what);
      try {
        // refuseTooLarge never returns, so the catch cannot fall through into the Double case.
        return entier(number->toInteger());
      } catch (const std::overflow_error&) {
        refuseTooLarge(text, "un entier", what);
      }
    case Genre::Double:
    case Genre::Simple: {
      // A number read into a double or a float that cannot hold it is refused, not
      // kept as an infinity that no screen can show.
      double binary = number->toDouble();
      bool fits = genre == Genre::Double ? std::isfinite(binary)
                                         : std::abs(binary) <= std::numeric_limits<float>::max();
      if (!fits) refuseTooLarge(text, "un nombre", what);
      return genre == Genre::Double ? reel(binary) : simple(static_cast<float>(binary));
    }
    // Only Monnaie reaches this point, and it keeps the parsed Decimal exactly.
    default: return montant(*number);
  }
}

std::string Valeur::chaine() const {
  switch (genre_) {
    case Genre::Texte: return std::get<std::string>(v_);
    case Genre::Entier: return std::to_string(std::get<long long>(v_));
    case Genre::Double: return Decimal::fromDouble(std::get<double>(v_)).toString(0);
    case Genre::Simple: return Decimal::fromFloat(std::get<float>(v_)).toString(0);
    case Genre::Date: return jourTexte(std::get<Jour>(v_));
    case Genre::Monnaie: return std::get<Decimal>(v_).toString(2);
  }
  return {};
}

std::string Valeur::stockage() const {
  // The database gets ISO dates, so stored dates sort as text. Money goes through toString(0), as
  // the number kinds do in chaine, instead of the toString(2) that chaine uses for display.
  if (genre_ == Genre::Date) return jourIso(std::get<Jour>(v_));
  if (genre_ == Genre::Monnaie) return std::get<Decimal>(v_).toString(0);
  return chaine();
}

Decimal Valeur::decimal() const {
  switch (genre_) {
    // Text is read as an amount, so blank text gives 0 and a non-number throws HostError naming
    // nothing.
    case Genre::Texte: return depuisTexte(Genre::Monnaie, std::get<std::string>(v_)).decimal();
    case Genre::Entier: return Decimal(std::get<long long>(v_));
    case Genre::Double: return Decimal::fromDouble(std::get<double>(v_));
    case Genre::Simple: return Decimal::fromFloat(std::get<float>(v_));
    case Genre::Date: {
      const Jour& day = std::get<Jour>(v_);
      // A date becomes its day count since 1970-01-01, and the empty date becomes 0. For example,
      // 1970-01-02 gives 1.
      return day ? Decimal(sys_days(*day).time_since_epoch().count()) : Decimal();
    }
    case Genre::Monnaie: return std::get<Decimal>(v_);
  }
  return {};
}

long long Valeur::entier() const {
  if (genre_ == Genre::Entier) return std::get<long long>(v_);
  return decimal().toInteger();
}

double Valeur::reel() const {
  if (genre_ == Genre::Double) return std::get<double>(v_);
  // A float widened bit for bit would carry its binary noise (19.6f is
  // 19.600000381...): it goes through its shortest decimal text instead.
  if (genre_ == Genre::Simple) return decimal().toDouble();
  return decimal().toDouble();
}

Jour Valeur::jour() const {
  if (genre_ == Genre::Date) return std::get<Jour>(v_);
  // Text is parsed as a date, and blank text gives the empty date. Every number kind throws.
  if (genre_ == Genre::Texte) return depuisTexte(Genre::Date, std::get<std::string>(v_)).jour();
  throw HostError("un " + std::string(nomGenre(genre_)) + " n'est pas une date");
}

bool Valeur::estVide() const {
  switch (genre_) {
    case Genre::Texte: return std::get<std::string>(v_).empty();
    case Genre::Date: return !std::get<Jour>(v_).has_value();
    // A number of any kind is empty when it equals zero, judged through decimal().
    default: return decimal().isZero();
  }
}

Valeur Valeur::vers(Genre genre, std::string_view what) const {
  // The same kind is copied as it is, with no conversion.
  if (genre == genre_) return *this;
  switch (genre) {
    case Genre::Texte: return texte(genre_ == Genre::Date ? jourTexte(jour()) : chaine());
    case Genre::Date:
      // Only text can become a date. A number is refused with the place's name.
      if (genre_ == Genre::Texte) return depuisTexte(Genre::Date, std::get<std::string>(v_), what);
      throw HostError("un " + std::string(nomGenre(genre_)) + " ne peut devenir une date" +
                      (what.empty() ? "" : " (" + std::string(what) + ")"));
    default:
      // Text goes through depuisTexte, so it is checked and refused under `what` like user input.
      if (genre_ == Genre::Texte) return depuisTexte(genre, std::get<std::string>(v_), what);
      if (genre_ == Genre::Date) throw HostError("une date n'est pas un nombre (" + std::string(what) + ")");
      switch (genre) {
        // Each number kind is reached through decimal() or reel() and then rebuilt as the target
        // kind.
        case Genre::Entier: return entier(decimal().toInteger());
        case Genre::Double: return reel(reel());
        case Genre::Simple: return simple(static_cast<float>(reel()));
        default: return montant(decimal());
      }
  }
}

int comparer(const Valeur& a, const Valeur& b) {
  auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
  // If either side is a date, both are read through jour(). A text is parsed as a date, and a
  // number makes jour() throw HostError.
  if (a.genre() == Genre::Date || b.genre() == Genre::Date) {
    Jour x = a.jour(), y = b.jour();
    // The empty date sorts first: sign(false, true) is -1.
    if (!x || !y) return sign(x.has_value(), y.has_value());
    return sign(sys_days(*x), sys_days(*y));
  }
  if (a.genre() == Genre::Texte && b.genre() == Genre::Texte) return sign(a.chaine(), b.chaine());
  // A mixed pair, or two numbers, compares as Decimals. A text that is not a number throws
  // HostError here.
  return sign(a.decimal(), b.decimal());
}

// ---------------------------------------------------------------------------- Donnee

Donnee::Donnee(Genre genre, const char* nom, const char* libelle, const char* tiers, int acces, Automate* owner)
    : genre_(genre),
      nom_(nom ? nom : ""),
      libelle_(libelle ? libelle : ""),
      tiers_(tiers ? tiers : ""),
      acces_(acces),
      owner_(owner),
      own_(Valeur::vide(genre)) {
  // Registration with the owning automaton is paired with oublierVariable in the destructor, so
  // the automaton only lists places that are still alive.
  if (owner_) owner_->declarerVariable(this);
}

// A literal has no name, label or owner, so its errors name it "valeur".
Donnee::Donnee(Valeur valeur) : genre_(valeur.genre()), own_(std::move(valeur)) {}

Donnee::~Donnee() {
  if (owner_) owner_->oublierVariable(this);
}

std::string Donnee::designation() const { return nom_.empty() ? std::string("valeur") : nom_; }

Valeur Donnee::valeur() const {
  // A bound place reads the end of its chain and converts the value to its own kind, so an Entier
  // bound to a Chaine parses the text on each read.
  if (bound_) return bound_->valeur().vers(genre(), designation());
  return lire();
}

void Donnee::affecter(const Valeur& v) {
  if (bound_) {
    // The value is forwarded without conversion. The target converts it to its own kind and
    // reports errors under its own name.
    bound_->affecter(v);
    return;
  }
  ecrire(v.vers(genre(), designation()));
}

void Donnee::affecterTexte(std::string_view text) { affecter(Valeur::depuisTexte(genre(), text, designation())); }

Donnee& Donnee::operator=(const Donnee& other) {
  // Assigning a place to itself does nothing.
  if (this != &other) affecter(other.valeur());
  return *this;
}

Donnee& Donnee::operator=(const Valeur& v) {
  affecter(v);
  return *this;
}

Donnee& Donnee::operator=(std::string_view text) {
  affecterTexte(text);
  return *this;
}

// These text operations work on the display text, so a date is handled as "DD/MM/YYYY".
std::string Donnee::operator()(long from, long to) const { return text::substring(chaine(), from, to); }
std::size_t Donnee::position(std::string_view needle) const { return text::position(chaine(), needle); }
std::string Donnee::droite(long count) const { return text::right(chaine(), count); }
std::size_t Donnee::longueur() const { return text::length(chaine()); }

void Donnee::lier(Donnee& target) {
  // The walk follows the target's chain of bindings. Reaching this place would make valeur() and
  // affecter recurse without end. For example, after a.lier(b), the call b.lier(a) starts at a,
  // steps to b, and throws.
  for (Donnee* p = &target; p; p = p->bound_)
    if (p == this) throw HostError("liaison circulaire de " + designation());
  bound_ = &target;
}

std::string operator+(const Donnee& a, std::string_view b) { return a.chaine() + std::string(b); }
std::string operator+(std::string_view a, const Donnee& b) { return std::string(a) + b.chaine(); }
std::string operator+(const Donnee& a, const char* b) { return a.chaine() + b; }
std::string operator+(const char* a, const Donnee& b) { return a + b.chaine(); }
std::string operator+(const Donnee& a, const std::string& b) { return a.chaine() + b; }
std::string operator+(const std::string& a, const Donnee& b) { return a + b.chaine(); }
std::string operator+(const Donnee& a, const Donnee& b) { return a.chaine() + b.chaine(); }

// ---------------------------------------------------------------------------- Date, Monnaie

long Date::jDate(std::string_view text) {
  auto day = lireJour(text);
  // Both unreadable text and the empty date are refused, because a day number needs a real day.
  if (!day || !*day) throw HostError("« " + std::string(text) + " » n'est pas une date");
  return static_cast<long>(sys_days(**day).time_since_epoch().count());
}

long Date::finMois(long day) {
  // The day number is turned back into a calendar day to find its month. For example, the number
  // for 15/02/2024 gives the number for 29/02/2024.
  year_month_day d{sys_days(days(day))};
  year_month_day_last last{d.year(), month_day_last(d.month())};
  return static_cast<long>(sys_days(last).time_since_epoch().count());
}

Valeur Date::dJour(long day) { return Valeur::date(year_month_day{sys_days(days(day))}); }

std::string Date::eDate(std::string_view text, std::string_view separator) {
  year_month_day d{sys_days(days(jDate(text)))};
  char out[32];
  // %.*s takes the separator's length because a string_view is not guaranteed to end in a null
  // byte.
  std::snprintf(out, sizeof out, "%02u%.*s%02u%.*s%04d", static_cast<unsigned>(d.day()),
                static_cast<int>(separator.size()), separator.data(), static_cast<unsigned>(d.month()),
                static_cast<int>(separator.size()), separator.data(), static_cast<int>(d.year()));
  return out;
}

long Date::eDate() const {
  // The value goes through jour(), so a binding or a text value is followed and parsed first.
  Jour day = jour();
  if (!day) throw HostError("la date " + nom() + " est vide");
  return static_cast<long>(sys_days(*day).time_since_epoch().count());
}

Valeur Date::dateCourante() { return Valeur::date(clock::today()); }
std::string Date::heureCourante() { return clock::timeOfDay(); }

Decimal Monnaie::valeurArrondie(const Decimal& value, int decimals, std::string_view mode) {
  if (mode == "=") return value.rounded(decimals);
  if (mode == "-") return value.truncated(decimals);
  if (mode == "+") {
    Decimal cut = value.truncated(decimals);
    // An amount already exact at `decimals` is not moved away from zero.
    if (cut == value) return cut;
    Decimal step = Decimal(1);
    // step is 10^-decimals. For example, with 12.341 and 2 decimals, the cut is 12.34, the step
    // 0.01, and the result 12.35, while -12.341 gives -12.35.
    for (int i = 0; i < decimals; ++i) step /= Decimal(10);
    return value.sign() < 0 ? cut - step : cut + step;
  }
  throw HostError("mode d'arrondi inconnu « " + std::string(mode) + " »");
}

void Donnee::keepStates(const std::vector<Donnee*>& all, Snapshot& snapshot) {
  struct Kept {
    Donnee* place;
    Valeur own;
    Donnee* bound;
  };
  std::vector<Kept> kept;
  kept.reserve(all.size());
  // Only own_ and bound_ are copied. A place whose lire and ecrire keep the value elsewhere is not
  // captured by this.
  for (Donnee* d : all) kept.push_back({d, d->own_, d->bound_});
  // The lambda is mutable so that restoring can move the kept values back instead of copying them.
  snapshot.add([kept = std::move(kept)]() mutable {
    for (Kept& k : kept) {
      k.place->own_ = std::move(k.own);
      k.place->bound_ = k.bound;
    }
  });
}

}  // namespace host
