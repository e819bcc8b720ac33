/*
 * Turns amounts between texts and decimals, and converts them between currencies for one session.
 * The free functions read, print and check amounts and rates. Devises is the per-session service:
 * it reads each currency's decimals, euro-zone flag and fixed parity from MONNAIE, its daily rates
 * from MONNAIE_COURS and the keeping currency from PARAM. It also holds the current currency and
 * rate chosen by definirCourante and the rates typed with saisirCours. Its cached facts and
 * reference currency are dropped whenever the database's stable-read marker changes, and euro()
 * creates the service on the current session at first use.
 */
#include "host/currency.h"

#include <algorithm>

#include "host/clock.h"
#include "host/error.h"
#include "host/session.h"
#include "host/snapshot.h"

namespace host {

namespace {

std::string named(std::string_view ident) { return "« " + std::string(ident) + " »"; }

// A text as a message quotes it: a long one is cut, so that a message stays readable.
std::string quoted(std::string_view text) {
  // A longer text keeps its first 24 bytes and gets an ellipsis to mark the cut.
  constexpr std::size_t kShown = 24;
  return "« " + std::string(text.substr(0, kShown)) + (text.size() > kShown ? "…" : "") + " »";
}

// `text` without the blanks that group the digits of its integer part by three, as
// French amounts are printed ("-1 234 567,89", the blank a space, a no-break space or
// a narrow no-break space); any other text as it is, for the reading to judge.
std::string ungrouped(std::string_view text) {
  static constexpr std::string_view kBlanks[] = {" ", "\u00a0", "\u202f"};
  const std::size_t start = text.find_first_not_of(' ');
  // A text made only of spaces comes back unchanged.
  if (start == std::string_view::npos) return std::string(text);
  const std::size_t end = text.find_last_not_of(' ') + 1;
  // An optional sign is copied along with any leading spaces, and the scan starts after it.
  std::size_t at = start + (text[start] == '-' || text[start] == '+');
  std::string out(text.substr(0, at));
  int group = 0, groups = 0;  // the digits of the group being read, the groups before it
  // Only the integer part is scanned; the first comma or dot ends it, and the rest is appended
  // unchanged.
  while (at < end && text[at] != ',' && text[at] != '.') {
    if (text[at] >= '0' && text[at] <= '9') {
      out += text[at++];
      ++group;
      continue;
    }
    auto blank = std::find_if(std::begin(kBlanks), std::end(kBlanks),
                              [&](std::string_view b) { return text.substr(at).starts_with(b); });
    // A blank ends a whole group: the first of one to three digits, the others of three.
    if (blank == std::end(kBlanks) || group == 0 || group > 3 || (groups > 0 && group != 3)) return std::string(text);
    at += blank->size();
    ++groups;
    group = 0;
  }
  // The group before the decimal part must hold three digits as well: "1 23" ends on two digits
  // and is returned as typed.
  if (groups > 0 && group != 3) return std::string(text);
  return out + std::string(text.substr(at));
}

// The rate rule without its rounding: the product first, then the one division.
Decimal scaled(const Decimal& amount, const Decimal& fromRate, const Decimal& toRate) {
  // For example, 100 from rate 2 to rate 3 gives 100 × 3 / 2 = 150, with no rounding here.
  return amount * toRate / fromRate;
}

}  // namespace

std::string amountText(const Decimal& amount, int decimals) { return amount.toFixed(decimals); }

std::string frenchAmountText(const Decimal& amount, int decimals) {
  std::string plain = amountText(amount, decimals);
  // `digits` is the index of the first digit, past a leading minus.
  std::size_t digits = plain[0] == '-' ? 1 : 0;
  std::size_t point = plain.find('.');
  std::size_t end = point == std::string::npos ? plain.size() : point;
  std::string out = plain.substr(0, digits);
  for (std::size_t i = digits; i < end; ++i) {
    // A blank goes before each digit that starts a group of three counted from the right. For
    // "1234567.89", end is 7, so blanks go at i = 1 and i = 4, giving "1 234 567", then ",89".
    // ungrouped accepts this plain space, so the printed text reads back.
    if (i > digits && (end - i) % 3 == 0) out += ' ';
    out += plain[i];
  }
  if (point != std::string::npos) out += "," + plain.substr(point + 1);
  return out;
}

Decimal typedAmount(std::string_view text, std::string_view currency, int decimals, std::string_view what) {
  const std::string plain = ungrouped(text);
  // A text that does not read even without its blanks is refused as it was typed.
  Decimal amount =
      Valeur::depuisTexte(Genre::Monnaie, Decimal::parse(plain) ? std::string_view(plain) : text, what).decimal();
  const std::string field = what.empty() ? "" : " (" + std::string(what) + ")";
  Decimal limit(1);
  // `limit` is 10 raised to kAmountMaxIntegerDigits; an amount whose absolute value reaches it has
  // too many integer digits.
  for (int i = 0; i < kAmountMaxIntegerDigits; ++i) limit *= Decimal(10);
  if (amount.abs() >= limit)
    throw HostError("Le montant " + quoted(text) + " est trop grand : " + std::to_string(kAmountMaxIntegerDigits) +
                    " chiffres au plus avant la virgule" + field);
  // Rounding what was typed would keep an amount nobody typed, and make nothing of a
  // small one: the person says which cent is meant.
  if (amount.rounded(decimals) != amount) {
    const std::string kept = decimals == 0   ? " ne prend aucune décimale"
                             : decimals == 1 ? " se tient à 1 décimale"
                                             : " se tient à " + std::to_string(decimals) + " décimales";
    throw HostError("Le montant " + quoted(text) + " a trop de décimales : " + std::string(currency) + kept + field);
  }
  // The amount already equals its rounding here, so rounding again cannot change its value.
  return amount.rounded(decimals);
}

bool isSoundRate(const Decimal& rate) {
  // A rate is sound when it is positive, below ten million and exact to six decimals: 1,2345678
  // fails, 0,000001 passes.
  return rate.sign() > 0 && rate < Decimal(10'000'000) && rate.rounded(6) == rate;
}

std::string rateText(const Decimal& rate) {
  std::string text = rate.toString(0);
  // Only the first dot is replaced, by the comma of French figures.
  if (std::size_t dot = text.find('.'); dot != std::string::npos) text[dot] = ',';
  return text;
}

Devises::Devises(Session& session) : session_(session) {}

// An empty day stands for today by the host clock, which a script may fix.
Jour Devises::dayOrToday(const Jour& day) const { return day ? day : Jour(clock::today()); }

// Clears both caches when the database gives no stable-read marker, or a marker other than the one
// they were read under, so a change in the dossier is seen at the next read.
void Devises::refresh() const {
  std::optional<unsigned long long> stable = session_.base().lectureStable();
  if (!stable || *stable != read_in_) {
    known_.clear();
    reference_.reset();
  }
}

const std::string& Devises::reference() const {
  refresh();
  // An empty or missing keeping currency in PARAM falls back to kReference here, whereas tenue()
  // throws when the row is missing. Without a stable marker the value is still returned, but the
  // next refresh drops it.
  if (!reference_) {
    Statement s = session_.base().prepare("SELECT MONNAIE_IDENT FROM PARAM WHERE PNUME = 1");
    std::string ident = s.step() ? s.text(0) : std::string();
    std::optional<unsigned long long> stable = session_.base().lectureStable();
    if (stable) read_in_ = *stable;
    reference_ = ident.empty() ? std::string(kReference) : ident;
  }
  return *reference_;
}

std::optional<Decimal> Devises::perEuro(std::string_view ident) const {
  // The reference is one per euro; any other currency has a parity only when its COURS_FIXE is
  // non-zero.
  if (ident == kReference) return Decimal(1);
  Facts f = facts(ident);
  if (f.fixedRate.isZero()) return std::nullopt;
  return f.fixedRate;
}

Devises::Facts Devises::facts(std::string_view ident) const {
  // An empty code is refused before any cache or table lookup.
  if (ident.empty()) throw HostError("monnaie non renseignée");
  refresh();
  // The marker is taken before the row is read, so cached facts are tagged with the state they
  // came from.
  std::optional<unsigned long long> stable = session_.base().lectureStable();
  if (auto known = known_.find(ident); known != known_.end()) return known->second;
  Statement s = session_.base().prepare("SELECT DECIMALES, ZONE_EURO, COURS_FIXE FROM MONNAIE WHERE IDENT = ?");
  s.bind(1, ident);
  if (!s.step()) {
    throw HostError("monnaie " + named(ident) + " inconnue du dossier");
  }
  // ZONE_EURO holds "O" for yes; COURS_FIXE comes as a double, and zero means no fixed parity.
  Facts f{static_cast<int>(s.integer(0)), s.text(1) == "O", Decimal::fromDouble(s.real(2))};
  // Facts are cached only under a stable marker; otherwise every call reads the row again.
  if (stable) {
    read_in_ = *stable;
    known_.emplace(ident, f);
  }
  return f;
}

int Devises::decimales(std::string_view ident) const { return facts(ident).decimals; }

bool Devises::estZoneEuro(std::string_view ident) const { return facts(ident).euroZone; }

bool Devises::estReference(std::string_view ident) const {
  facts(ident);  // an unknown code is an error, not a "no"
  return ident == reference();
}

bool Devises::estCoursFixe(std::string_view ident) const {
  // A currency counts as fixed when it is the keeping one or has its own parity. kReference is
  // also fixed when the keeping currency has a parity, because cours then divides parities.
  if (estReference(ident) || !facts(ident).fixedRate.isZero()) return true;
  return ident == kReference && perEuro(reference());
}

std::optional<Decimal> Devises::ownRate(std::string_view ident, const Decimal& rate) const {
  // A positive rate for a currency whose rate is not fixed is kept. A zero or negative rate, or
  // any fixed currency, yields nothing, so pieceRate falls back to cours.
  if (rate.sign() > 0 && !estCoursFixe(ident)) return rate;
  return std::nullopt;
}

Decimal Devises::pieceRate(std::string_view ident, const Decimal& rate, const Jour& day) const {
  if (auto own = ownRate(ident, rate)) return *own;
  return cours(ident, day);
}

Decimal Devises::cours(std::string_view ident, const Jour& day) const {
  facts(ident);
  const std::string& keeping = reference();
  if (ident == keeping) return Decimal(1);
  // A fixed parity is a rate for one euro: through the keeping currency's own parity
  // when it has one, else through the euro's rate of the day.
  if (std::optional<Decimal> parity = perEuro(ident)) {
    // Both parities are per euro, so a currency at 6 against a keeping currency at 2 gives a rate
    // of 3.
    if (std::optional<Decimal> keepingParity = perEuro(keeping)) return *parity / *keepingParity;
    // Without a keeping parity, the parity is multiplied by the euro's rate of the day: a parity
    // of 6 and a euro rate of 1,1 give 6,6.
    if (ident != kReference) return *parity * cours(kReference, day);
  }
  Jour when = dayOrToday(day);
  // A rate typed with saisirCours for this currency and day wins over the table.
  if (auto typed = typed_.find({std::string(ident), jourIso(when)}); typed != typed_.end()) return typed->second;
  // The latest row on or before the day is taken, so a day without its own rate uses the last one
  // before it.
  Statement s = session_.base().prepare(
      "SELECT COURS FROM MONNAIE_COURS WHERE IDENT = ? AND DTCOURS <= ? ORDER BY DTCOURS DESC LIMIT 1");
  s.bind(1, ident);
  s.bind(2, std::string_view(jourIso(when)));
  bool found = s.step();
  Decimal rate = found ? Decimal::fromDouble(s.real(0)) : Decimal();
  if (!found)
    throw HostError("aucun cours de la monnaie " + named(ident) + " au " + jourTexte(when) +
                    " : ses cours s'importent dans le dossier (mirvae import DOSSIER rates FICHIER)");
  // A stored rate of zero or below is an error rather than a rate.
  if (rate.sign() <= 0) throw HostError("cours de la monnaie " + named(ident) + " au " + jourTexte(when) + " invalide");
  return rate;
}

std::string Devises::tenue() const {
  // Reads PARAM at every call, with no cache, and throws when the row is missing.
  Statement s = session_.base().prepare("SELECT MONNAIE_IDENT FROM PARAM WHERE PNUME = 1");
  bool found = s.step();
  std::string ident = found ? s.text(0) : std::string();
  if (!found) throw HostError("paramètres du dossier introuvables : monnaie de tenue inconnue");
  return ident;
}

namespace {

[[noreturn]] void refuseRate(const Decimal& rate, std::string_view ident) {
  throw HostError("cours « " + rateText(rate) + " » de la monnaie " + named(ident) + " refusé : " +
                  std::string(kSoundRate));
}

}  // namespace

Decimal Devises::convertir(const Decimal& amount, std::string_view from, std::string_view to,
                           const Jour& day) const {
  if (from == to) {
    // Equal codes still check that the code exists; the amount comes back unrounded, as with every
    // conversion here.
    facts(from);
    return amount;
  }
  // Rates are per unit of the keeping currency, so 10 from a currency at 2 into one at 4 gives 20.
  return scaled(amount, cours(from, day), cours(to, day));
}

Decimal Devises::arrondir(const Decimal& amount, std::string_view ident) const {
  return Monnaie::valeurArrondie(amount, decimales(ident), "=");
}

Decimal Devises::reprice(const Decimal& amount, const Decimal& fromRate, const Decimal& toRate,
                         std::string_view ident) const {
  return arrondir(scaled(amount, fromRate, toRate), ident);
}

std::string Devises::texte(const Decimal& amount, std::string_view ident) const {
  return amountText(amount, decimales(ident));
}

Decimal Devises::saisi(std::string_view text, std::string_view ident, std::string_view what) const {
  return typedAmount(text, ident, decimales(ident), what);
}

void Devises::saisirCours(std::string_view ident, const Jour& day, const Decimal& rate) {
  if (estCoursFixe(ident)) throw HostError("le cours de la monnaie " + named(ident) + " est fixe");
  if (!isSoundRate(rate)) refuseRate(rate, ident);
  // The typed rate is kept for one currency and one day (today when empty), and cours finds it
  // before the table.
  typed_[{std::string(ident), jourIso(dayOrToday(day))}] = rate;
}

void Devises::definirCourante(std::string_view ident, const Jour& day, std::optional<Decimal> rate) {
  Jour when = dayOrToday(day);
  // The day's rate is looked up even when a rate is given, so an unknown currency or a missing
  // rate fails either way.
  Decimal own = cours(ident, when);
  // A given rate that is zero or equal to the day's rate counts as the day's rate. Only a
  // differing rate must be sound, and it is refused for a fixed currency.
  if (rate && !rate->isZero() && *rate != own) {
    if (estCoursFixe(ident))
      throw HostError("le cours de la monnaie " + named(ident) + " est fixe : " + rateText(own));
    if (!isSoundRate(*rate)) refuseRate(*rate, ident);
    own = *rate;
  }
  current_ = std::string(ident);
  current_rate_ = own;
  current_day_ = when;
}

// Until definirCourante runs, the current currency is the keeping one, at its rate of today.
std::string Devises::courante() const { return current_ ? *current_ : tenue(); }

Decimal Devises::coursCourant() const { return current_ ? current_rate_ : cours(tenue(), Jour()); }

Jour Devises::dateCourante() const { return current_ ? current_day_ : Jour(clock::today()); }

Decimal Devises::conversion(const Donnee& montant, int sens, const Donnee& date, const Donnee& rate) const {
  std::string keeping = tenue();
  std::string current = courante();
  if (sens != 0 && sens != 1) throw HostError("sens de conversion « " + std::to_string(sens) + " » inconnu");
  // When the current currency is the keeping one, conversion only rounds to the keeping currency's
  // decimals.
  if (current == keeping) return arrondir(montant.decimal(), keeping);
  Jour day = date.estVide() ? dateCourante() : date.jour();
  // The rate given wins; otherwise, with no date, the current rate is used, and with a date, the
  // current currency's rate of that day.
  Decimal currentRate = rate.estVide() ? (date.estVide() ? coursCourant() : cours(current, day)) : rate.decimal();
  if (currentRate.sign() <= 0)
    throw HostError("cours « " + rateText(currentRate) + " » de la monnaie " + named(current) + " invalide");
  // The current currency goes through its own rate (perhaps typed on the document);
  // the keeping currency through the dossier's rate of the day.
  Decimal keepingRate = cours(keeping, day);
  // With sens 0, a keeping amount goes into the current currency; sens 1 is the reverse. For
  // example, 100 at keeping rate 1 into current rate 6 gives 600, rounded to the current
  // currency's decimals.
  if (sens == 0) return reprice(montant.decimal(), keepingRate, currentRate, current);
  return reprice(montant.decimal(), currentRate, keepingRate, keeping);
}

void Devises::definirBascule(std::string_view source, std::string_view cible) {
  // Both codes are checked before either is stored, so a failure leaves the previous pair in
  // place.
  facts(source);
  facts(cible);
  source_ = std::string(source);
  cible_ = std::string(cible);
}

Devises& euro() {
  Session& session = Session::courante();
  std::shared_ptr<Devises>& service = session.devises();
  // The service is made at the first call in a session and shared by every later one.
  if (!service) service = std::make_shared<Devises>(session);
  return *service;
}

void Devises::keepState(Snapshot& snapshot) {
  // Only the current currency, its rate and day, the switch pair and the typed rates are kept; the
  // caches are not.
  snapshot.keep(current_, current_rate_, current_day_, source_, cible_, typed_);
}

}  // namespace host
