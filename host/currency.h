// The currency service of a session: what the dossier knows of its currencies, the
// current currency of the document in front of the user, and the conversion pair of
// the currency switch.
//
// The dossier keeps, per currency, its number of decimals, its membership of the euro
// zone and its fixed parity (MONNAIE), and the dated rates of the floating ones
// (MONNAIE_COURS). Every rate is in units of the currency for one unit of the
// reference currency, the dossier's keeping currency (PARAM.MONNAIE_IDENT, EUR when
// the dossier has none), whose rate is 1: a fixed parity, given for one euro, follows
// the euro's rate in a dossier kept outside the euro. An amount goes from A to B as
// amount × rate(B) / rate(A). Arithmetic is exact: a rate read as a binary double
// enters through its shortest decimal text, and nothing is rounded unless arrondir()
// is asked.
//
// A currency code the dossier does not know, a floating currency with no rate on or
// before the day asked, and a rate of zero or below are HostErrors naming the currency.
// An empty day stands for today (host clock).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/decimal.h"
#include "host/value.h"

namespace host {

class Session;
class Snapshot;

// ---- an amount in a currency of `decimals` decimals (Devises::decimales)
// The most integer digits an amount may have: the ledger's amounts hold 15 digits
// before the point, and anything longer is a slip of the keyboard, not an amount.
constexpr int kAmountMaxIntegerDigits = 15;
// The amount as people see it: exactly `decimals` decimals, rounded to the nearest,
// ties away from zero (JPY "1500", EUR "1500.00").
std::string amountText(const Decimal& amount, int decimals);
// The same amount as a French reader writes it on paper: thousands apart by a blank,
// a decimal comma ("-1 234,50").
std::string frenchAmountText(const Decimal& amount, int decimals);
// The amount a person typed in `currency`, which keeps `decimals` decimals. Its
// integer digits may be grouped by three as amounts are printed ("1 234 567,89",
// with a space, a no-break space or a narrow one); its decimals beyond `decimals`
// may only be zeros (12,340 is 12,34), so that what is kept is what was typed. An
// empty text is 0. HostError naming `what` for a text that is not an amount, for one
// with more decimals than its currency keeps, and for one with more than
// kAmountMaxIntegerDigits integer digits.
Decimal typedAmount(std::string_view text, std::string_view currency, int decimals, std::string_view what);

// A rate as the dossier keeps it, typed or imported: positive, under ten million units
// (the weakest currencies stay below), and six decimals at most, more than any
// published rate carries, so that its column holds it exactly.
bool isSoundRate(const Decimal& rate);
// A rate as a French reader writes it: "1,1733".
std::string rateText(const Decimal& rate);
// What a refusal of isSoundRate says the rate must be.
inline constexpr std::string_view kSoundRate = "un nombre positif de moins de 10 000 000, six décimales au plus";

class Devises {
 public:
  // The currency of the fixed parities, and the reference of a dossier without PARAM.
  static constexpr std::string_view kReference = "EUR";

  // `session` must outlive the service; every reading goes through its database.
  explicit Devises(Session& session);
  Devises(const Devises&) = delete;
  Devises& operator=(const Devises&) = delete;

  // ---- what the dossier knows
  int decimales(std::string_view ident) const;
  bool estZoneEuro(std::string_view ident) const;
  // Whether `ident` is the reference currency, the keeping one.
  bool estReference(std::string_view ident) const;
  // The reference currency, the currencies with a fixed parity, and the euro in a
  // dossier kept in one of these: their rate never changes and may not be typed.
  bool estCoursFixe(std::string_view ident) const;
  // The rate in force on `day`: the fixed parity; else a rate typed in this session
  // for that day (saisirCours); else the latest MONNAIE_COURS row dated on or before it.
  Decimal cours(std::string_view ident, const Jour& day) const;
  // The rate the amounts of a piece in `ident` stand at, the piece being dated `day`
  // and carrying `rate` (zero or less when it has none): a floating currency's piece
  // keeps the rate it was entered at (ownRate); otherwise the rate in force on its
  // day, the parity of a fixed-rate currency whatever the piece carries.
  Decimal pieceRate(std::string_view ident, const Decimal& rate, const Jour& day) const;
  std::optional<Decimal> ownRate(std::string_view ident, const Decimal& rate) const;
  // The keeping currency of the dossier (PARAM.MONNAIE_IDENT).
  std::string tenue() const;

  // ---- arithmetic
  // `amount` of currency `from` in currency `to` at the rates of `day`; not rounded.
  Decimal convertir(const Decimal& amount, std::string_view from, std::string_view to, const Jour& day) const;
  // Rounded to the decimals of `ident`, to the nearest, ties away from zero.
  Decimal arrondir(const Decimal& amount, std::string_view ident) const;
  // `amount` at rate `fromRate` re-priced at rate `toRate`, as every road that moves an
  // amount between rates does it (a copied operation, the currency switch, the ledger's
  // valuation): amount × toRate ÷ fromRate, rounded once, as arrondir, to the decimals
  // of `ident`, the currency it ends in. The one division comes after the product, so
  // that no decimal is cut before the rounding: 0.25 from rate 3 to rate 1.5 is 0.125,
  // hence 0.13, where dividing first would have made it 0.12. `fromRate` must not be 0.
  Decimal reprice(const Decimal& amount, const Decimal& fromRate, const Decimal& toRate, std::string_view ident) const;
  // amountText and typedAmount with the decimals of `ident`.
  std::string texte(const Decimal& amount, std::string_view ident) const;
  Decimal saisi(std::string_view text, std::string_view ident, std::string_view what) const;

  // A rate the user typed for a floating currency on a day; later lookups of that day
  // in this session take it. Refused for a fixed-rate currency and for a rate that is
  // not isSoundRate.
  void saisirCours(std::string_view ident, const Jour& day, const Decimal& rate);

  // ---- the current currency: the one the document on screen is entered in
  // Makes `ident` current at `day` with `rate`, or with its rate of that day when
  // `rate` is absent or zero. A fixed-rate currency only takes its own rate, a floating
  // one a rate that isSoundRate.
  void definirCourante(std::string_view ident, const Jour& day, std::optional<Decimal> rate = std::nullopt);
  // Until one is set, the keeping currency at its rate of today.
  std::string courante() const;
  Decimal coursCourant() const;
  Jour dateCourante() const;

  // An amount of the keeping currency in the current currency (sens 0), or of the
  // current currency in the keeping currency (sens 1), rounded to the decimals of the
  // currency it ends in. An empty day and a zero rate take those of the current
  // currency. This is the form the screens use: conversion(V_SOLDE, 0, Date(), Double(0)).
  Decimal conversion(const Donnee& montant, int sens, const Donnee& date, const Donnee& rate) const;

  // ---- the conversion pair of the currency switch: entry currency -> accounting currency
  void definirBascule(std::string_view source, std::string_view cible);
  const std::string& source() const { return source_; }
  const std::string& cible() const { return cible_; }

  // Keeps the current currency, the conversion pair and the typed rates for a failed
  // action to put back.
  void keepState(Snapshot& snapshot);

 private:
  struct Facts {
    int decimals;
    bool euroZone;
    Decimal fixedRate;  // zero for a floating currency
  };
  Facts facts(std::string_view ident) const;
  // The keeping currency, or kReference in a dossier without PARAM.
  const std::string& reference() const;
  // Its rate for one euro when `ident` is the euro or has a fixed parity.
  std::optional<Decimal> perEuro(std::string_view ident) const;
  // Forgets what was read when the database moved on since.
  void refresh() const;
  Jour dayOrToday(const Jour& day) const;

  Session& session_;
  std::optional<std::string> current_;
  Decimal current_rate_;
  Jour current_day_;
  std::string source_, cible_;
  // Rates typed in this session: (currency, ISO day) -> rate.
  std::map<std::pair<std::string, std::string>, Decimal> typed_;
  // The facts read in the reading `read_in` (Database::lectureStable): each
  // conversion asks for them again, and on a server each asking is a round trip.
  mutable std::map<std::string, Facts, std::less<>> known_;
  mutable std::optional<std::string> reference_;
  mutable unsigned long long read_in_ = 0;
};

// The currency service of the running session, made on first use.
Devises& euro();

}  // namespace host
