/*
 * Exact decimal numbers are held as a big-integer mantissa with a count of decimals, so the value
 * is mantissa / 10^scale_. The mantissa lives in the raw buffer storage_, placed there by
 * placement new in each constructor, reached through mantissa(), and ended by the destructor.
 * Values built through the (Mantissa, scale) constructor, along with the results of += and *=,
 * drop their trailing zero decimals, so equal numbers compare on a single mantissa. Text with a
 * '.' or ',' separator is parsed, doubles and floats pass through their shortest fixed text, and
 * division keeps kDivisionDecimals decimals, rounding halves away from zero.
 */
#include "host/decimal.h"

#include <algorithm>
#include <array>
#include <boost/multiprecision/cpp_int.hpp>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace host {

namespace {

using Int = boost::multiprecision::cpp_int;

// The powers of ten a machine word holds: amounts, rates and their products stay
// within it, and the big-integer arithmetic is then a word's work.
constexpr int kWordDigits = 19;
// Holds 10^0 through 10^19. The last one still fits an unsigned 64-bit word, whose maximum is
// about 1.8·10^19.
constexpr auto kWordPowers = [] {
  std::array<std::uint64_t, kWordDigits + 1> powers{};
  powers[0] = 1;
  for (int i = 1; i <= kWordDigits; ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// Multiplies in 10^19 chunks and then by the leftover power. For n = 40, two chunks leave n = 2,
// giving 10^38 · 100. n must not be negative.
Int pow10(int n) {
  Int result = 1;
  for (; n > kWordDigits; n -= kWordDigits) result *= kWordPowers[kWordDigits];
  return result * kWordPowers[n];
}

// Scales `value` by 10^n (n >= 0).
void shift(Int& value, int n) {
  if (n > 0) value *= pow10(n);
}

// Drops trailing zero decimals, so that equal numbers hold equal mantissas.
void normalize(Int& mantissa, int& scale) {
  if (mantissa.is_zero()) {
    scale = 0;
    return;
  }
  if (scale == 0) return;
  constexpr long long kMin = std::numeric_limits<long long>::min(), kMax = std::numeric_limits<long long>::max();
  // When the mantissa fits a long long, the zeros are stripped in that word rather than by
  // big-integer division. For example, 1500 with scale 3 becomes 15 with scale 1.
  if (mantissa > kMin && mantissa <= kMax) {
    long long word = static_cast<long long>(mantissa);
    while (scale > 0 && word % 10 == 0) {
      word /= 10;
      --scale;
    }
    mantissa = word;
    return;
  }
  while (scale > 0 && mantissa % 10 == 0) {
    mantissa /= 10;
    --scale;
  }
}

}  // namespace

struct Decimal::Mantissa {
  Int value;
};

// Moves must not throw for the noexcept promises of Decimal's own moves.
static_assert(std::is_nothrow_move_constructible_v<Int> && std::is_nothrow_move_assignable_v<Int>);

Decimal::Mantissa& Decimal::mantissa() noexcept {
  // std::launder is needed because the Mantissa object was created in storage_ by placement new,
  // not declared there.
  return *std::launder(reinterpret_cast<Mantissa*>(storage_));
}

const Decimal::Mantissa& Decimal::mantissa() const noexcept {
  static_assert(sizeof(Mantissa) <= kMantissaSize, "storage_ too small for the mantissa");
  static_assert(alignof(Mantissa) <= kMantissaAlignment, "storage_ under-aligned for the mantissa");
  return *std::launder(reinterpret_cast<const Mantissa*>(storage_));
}

Decimal::Decimal() { new (storage_) Mantissa{}; }

Decimal::Decimal(long long units) { new (storage_) Mantissa{Int(units)}; }

// Normalised before it is placed, so that nothing can throw once the mantissa lives
// in storage_ (a constructor that throws does not run the destructor).
Decimal::Decimal(Mantissa mantissa, int scale) {
  normalize(mantissa.value, scale);
  new (storage_) Mantissa(std::move(mantissa));
  scale_ = scale;
}

Decimal::Decimal(const Decimal& other) : scale_(other.scale_) { new (storage_) Mantissa(other.mantissa()); }

Decimal::Decimal(Decimal&& other) noexcept : scale_(other.scale_) {
  new (storage_) Mantissa(std::move(other.mantissa()));
}

Decimal& Decimal::operator=(const Decimal& other) {
  mantissa() = other.mantissa();
  scale_ = other.scale_;
  return *this;
}

// A big mantissa moved onto itself would free its own digits.
Decimal& Decimal::operator=(Decimal&& other) noexcept {
  if (this != &other) {
    mantissa() = std::move(other.mantissa());
    scale_ = other.scale_;
  }
  return *this;
}

Decimal::~Decimal() { mantissa().~Mantissa(); }

bool Decimal::isZero() const { return mantissa().value.is_zero(); }

int Decimal::sign() const { return mantissa().value.sign(); }

std::optional<Decimal> Decimal::parse(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text.front() == '-' || text.front() == '+') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // The digits gather in a machine word, a word's worth at a time into the mantissa.
  Int mantissa = 0;
  std::uint64_t word = 0;
  int wordDigits = 0;
  // Makes room for the digits gathered so far and adds them. For a 20-digit text, the 20th digit
  // finds 19 waiting, so mantissa takes those 19, and the final flush multiplies by 10 and adds
  // the last digit.
  auto flush = [&] {
    shift(mantissa, wordDigits);
    mantissa += word;
    word = 0;
    wordDigits = 0;
  };
  int scale = 0;
  bool separator = false;
  bool digits = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      if (wordDigits == kWordDigits) flush();
      word = word * 10 + static_cast<std::uint64_t>(c - '0');
      ++wordDigits;
      digits = true;
      // The scale counts only the digits after the separator. "12,50" gives 1250 with scale 2,
      // which the constructor normalises to 125 with scale 1.
      if (separator) ++scale;
    } else if ((c == '.' || c == ',') && !separator) {
      separator = true;
    } else {
      return std::nullopt;
    }
  }
  // Text without digits is rejected, such as "-", "." or "". Text like ".5" and "5." is accepted.
  if (!digits) return std::nullopt;
  flush();
  return Decimal(Mantissa{negative ? Int(-mantissa) : std::move(mantissa)}, scale);
}

namespace {

// The shortest text of a binary number, in fixed notation: at most 309 integer
// digits, or 325 decimals for the smallest double. Infinities and NaN have none.
template <typename Binary>
std::optional<Decimal> shortestOf(Binary value) {
  // 400 bytes cover a sign, the 325 decimals of the smallest double, and a point.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::nullopt;
  return Decimal::parse(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace

Decimal Decimal::fromDouble(double value) {
  auto decimal = shortestOf(value);
  // to_chars fails only when the buffer is too small. For an infinity or NaN, the text it writes
  // holds no digits, so parse returns nothing and this throws.
  if (!decimal) throw std::invalid_argument("nombre hors limites");
  return *decimal;
}

Decimal Decimal::fromFloat(float value) {
  auto decimal = shortestOf(value);
  if (!decimal) throw std::invalid_argument("nombre hors limites");
  return *decimal;
}

// Rounds the magnitude, so halves go away from zero. For -2.345 to 2 decimals: magnitude 2345,
// divisor 10, quotient 234, remainder 5, and 5·2 ≥ 10 gives 235, so the result is -2.35. Negative
// decimals count as 0.
Decimal Decimal::rounded(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (scale_ <= decimals) return *this;
  Int divisor = pow10(scale_ - decimals);
  Int magnitude = boost::multiprecision::abs(mantissa().value);
  Int quotient = magnitude / divisor;
  Int remainder = magnitude % divisor;
  if (remainder * 2 >= divisor) ++quotient;
  return Decimal(Mantissa{sign() < 0 ? Int(-quotient) : quotient}, decimals);
}

Decimal Decimal::truncated(int decimals) const {
  if (decimals < 0) decimals = 0;
  if (scale_ <= decimals) return *this;
  // Dividing cpp_int truncates toward zero, so -2.349 truncated to 2 decimals gives -2.34.
  return Decimal(Mantissa{mantissa().value / pow10(scale_ - decimals)}, decimals);
}

// For mantissa -5 with scale 2 and min_decimals 3: decimals is 3, the magnitude 5 shifts to 50,
// padding gives "0050", the point gives "0.050", and the sign gives "-0.050".
std::string Decimal::toString(int min_decimals) const {
  int decimals = std::max(scale_, min_decimals);
  Int magnitude = boost::multiprecision::abs(mantissa().value);
  shift(magnitude, decimals - scale_);
  std::string digits;
  if (magnitude <= std::numeric_limits<std::uint64_t>::max()) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(magnitude)).ptr;
    digits.assign(buffer, end);
  } else {
    digits = magnitude.str();
  }
  if (static_cast<int>(digits.size()) <= decimals)
    digits.insert(0, decimals + 1 - digits.size(), '0');
  if (decimals > 0) digits.insert(digits.size() - decimals, 1, '.');
  if (sign() < 0) digits.insert(0, 1, '-');
  return digits;
}

// Rounds first, then pads to exactly `decimals` decimals, even where the value has fewer.
std::string Decimal::toFixed(int decimals) const { return rounded(decimals).toString(decimals); }

double Decimal::toDouble() const {
  double value = 0;
  std::string text = toString(0);
  // The full decimal text is read back, so the double is the one nearest the exact value.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Beyond a double's range the text reads as nothing: too large is infinite, too
  // small is zero.
  if (ec == std::errc::result_out_of_range)
    return abs() >= Decimal(1) ? (sign() < 0 ? -HUGE_VAL : HUGE_VAL) : 0.0;
  return value;
}

long long Decimal::toInteger() const {
  // Drops the decimals toward zero before checking the long long range.
  Int whole = mantissa().value / pow10(scale_);
  if (whole > std::numeric_limits<long long>::max() || whole < std::numeric_limits<long long>::min())
    throw std::overflow_error("nombre trop grand pour un entier");
  return static_cast<long long>(whole);
}

Decimal Decimal::abs() const { return sign() < 0 ? -*this : *this; }

Decimal Decimal::operator-() const {
  Decimal result = *this;
  Int& value = result.mantissa().value;
  value = -value;
  return result;
}

// Aligns both numbers on the larger scale. 1.5 (15, scale 1) plus 0.25 (25, scale 2) gives 150 +
// 25 = 175 at scale 2, which is 1.75.
Decimal& Decimal::operator+=(const Decimal& other) {
  int scale = std::max(scale_, other.scale_);
  Int& value = mantissa().value;
  shift(value, scale - scale_);
  if (other.scale_ == scale)
    value += other.mantissa().value;
  else
    value += other.mantissa().value * pow10(scale - other.scale_);
  scale_ = scale;
  normalize(value, scale_);
  return *this;
}

Decimal& Decimal::operator-=(const Decimal& other) { return *this += -other; }

Decimal& Decimal::operator*=(const Decimal& other) {
  // Scales add: 1.5 × 0.2 is 15 × 2 = 30 at scale 2, normalised to 3 at scale 1.
  mantissa().value *= other.mantissa().value;
  scale_ += other.scale_;
  normalize(mantissa().value, scale_);
  return *this;
}

Decimal& Decimal::operator/=(const Decimal& other) {
  if (other.isZero()) throw std::domain_error("division par zéro");
  // (a / 10^sa) / (b / 10^sb), computed with one extra digit for the rounding.
  const int target = kDivisionDecimals + 1;
  // Scaling the numerator by 10^(target + other.scale_) and the denominator by 10^scale_ leaves a
  // quotient of value/other · 10^target, truncated. Rounding at target then drops the extra digit.
  Int numerator = mantissa().value * pow10(target + other.scale_);
  Int denominator = other.mantissa().value * pow10(scale_);
  Decimal quotient(Mantissa{numerator / denominator}, target);
  *this = quotient.rounded(kDivisionDecimals);
  return *this;
}

int Decimal::compare(const Decimal& a, const Decimal& b) {
  // With equal scales the mantissas compare directly. Otherwise both are raised to the larger
  // scale, so 1.5 against 1.25 compares 150 with 125.
  if (a.scale_ == b.scale_) {
    int c = a.mantissa().value.compare(b.mantissa().value);
    return (c > 0) - (c < 0);
  }
  int scale = std::max(a.scale_, b.scale_);
  Int left = a.mantissa().value * pow10(scale - a.scale_);
  Int right = b.mantissa().value * pow10(scale - b.scale_);
  return left < right ? -1 : (left > right ? 1 : 0);
}

}  // namespace host
