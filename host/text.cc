#include "host/text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "host/error.h"

namespace host::text {
namespace {

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of character `index` (from 0), or s.size() past the end.
std::size_t offsetOf(std::string_view s, std::size_t index) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (isContinuation(static_cast<unsigned char>(s[i]))) continue;
    if (count == index) return i;
    ++count;
  }
  return s.size();
}

// Length of the UTF-8 sequence that starts `s` at `at`, 0 when the bytes there are
// not one: a stray continuation byte, an overlong form, a surrogate, a code point
// beyond U+10FFFF, or a sequence cut short. Sets `code` to its code point.
std::size_t sequenceAt(std::string_view s, std::size_t at, char32_t& code) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  std::size_t size = lead >= 0xC2 && lead <= 0xDF   ? 2
                     : lead >= 0xE0 && lead <= 0xEF ? 3
                     : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                    : 0;
  if (size == 0 || at + size > s.size()) return 0;
  code = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if (!isContinuation(byte(at + i))) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[size] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return size;
}

bool isControl(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// The invisible characters that change how the rest of a text reads, each with what
// it does, or nothing: the bidirectional controls turn the letters after them around
// (« facture » shown « erutcaf »), the line and paragraph separators break a line
// where none shows in the books, and U+FEFF, a byte-order mark out of its place, the
// zero-width spaces and joiners join or part two words unseen (« Zed\u200bCorp » reads
// as « ZedCorp », another account's name).
const char* invisibleFormat(char32_t code) {
  if ((code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) || code == 0x200E || code == 0x200F ||
      code == 0x061C)
    return "marque invisible de sens d'écriture";
  if (code == 0x2028) return "séparateur de ligne";
  if (code == 0x2029) return "séparateur de paragraphe";
  if (code == 0xFEFF) return "espace invisible (indicateur d'ordre des octets)";
  if ((code >= 0x200B && code <= 0x200D) || code == 0x2060) return "espace ou liant invisible";
  return nullptr;
}


// Where UTF-8 shows in a file: the offset of its first sequence of two bytes or more,
// and of its first byte that belongs to no sequence (npos when none).
struct Utf8Scan {
  std::size_t firstMultibyte = std::string_view::npos, firstBad = std::string_view::npos;
};

Utf8Scan scanUtf8(std::string_view s) {
  Utf8Scan scan;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t extra = c < 0x80                ? 0
                        : c >= 0xC2 && c < 0xE0 ? 1
                        : c >= 0xE0 && c < 0xF0 ? 2
                        : c >= 0xF0 && c < 0xF5 ? 3
                                                : 4;
    bool whole = extra < 4 && s.size() - i > extra;
    for (std::size_t k = 1; whole && k <= extra; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      if (scan.firstBad == std::string_view::npos) scan.firstBad = i;
      ++i;
      continue;
    }
    if (extra > 0 && scan.firstMultibyte == std::string_view::npos) scan.firstMultibyte = i;
    i += extra + 1;
  }
  return scan;
}

// Windows-1252, the encoding French spreadsheets save "CSV" in: Latin-1 but for
// 0x80-0x9F, where it keeps the euro sign, typographic quotes, Œ and the like.
// Bytes it leaves undefined are refused with their position.
std::string fromCp1252(std::string_view s) {
  static const char32_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    char32_t code = c >= 0x80 && c < 0xA0 ? high[c - 0x80] : c;
    if (code == 0) {
      std::ostringstream why;
      why << "le fichier n'est ni en UTF-8 ni en Windows-1252 (octet 0x" << std::hex << std::uppercase
          << static_cast<int>(c) << " à l'octet " << std::dec << i + 1 << ")";
      throw HostError(why.str());
    }
    appendCode(out, code);
  }
  return out;
}

std::optional<std::string> flawOf(std::string_view s, bool invisibles) {
  // Most texts are printable ASCII, each byte a whole character: no need to decode them.
  if (std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) return std::nullopt;
  std::size_t position = 1;
  for (std::size_t at = 0; at < s.size(); ++position) {
    char32_t code = 0;
    std::size_t size = sequenceAt(s, at, code);
    char shown[32];
    if (size == 0) {
      std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(s[at])));
      return "octet " + std::string(shown) + " hors UTF-8 en position " + std::to_string(position);
    }
    const char* named = isControl(code) ? "caractère de contrôle" : invisibles ? invisibleFormat(code) : nullptr;
    if (named) {
      std::snprintf(shown, sizeof shown, "U+%04X", static_cast<unsigned>(code));
      return named + std::string(" ") + shown + " en position " + std::to_string(position);
    }
    at += size;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> flaw(std::string_view s) { return flawOf(s, true); }
std::optional<std::string> damage(std::string_view s) { return flawOf(s, false); }

std::u32string codePoints(std::string_view s) {
  std::u32string codes;
  for (std::size_t at = 0; at < s.size();) {
    char32_t code = 0;
    std::size_t size = sequenceAt(s, at, code);
    codes += size ? code : U'\uFFFD';
    at += size ? size : 1;
  }
  return codes;
}

void appendCode(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
    return;
  }
  std::size_t size = code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  static constexpr unsigned char kLead[] = {0, 0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(kLead[size] | (code >> (6 * (size - 1))));
  for (std::size_t i = size - 1; i-- > 0;) out += static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
}

namespace {

std::string unicodeForm(std::string_view s, utf8proc_option_t options) {
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(s);
  utf8proc_uint8_t* out = nullptr;
  const utf8proc_ssize_t size = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                             static_cast<utf8proc_ssize_t>(s.size()), &out, options);
  if (size < 0) return std::string(s);
  std::string result(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
  std::free(out);
  return result;
}

}  // namespace

std::string composed(std::string_view s) {
  return unicodeForm(s, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
}

std::string compatible(std::string_view s) {
  return unicodeForm(s, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT));
}

void requireValid(std::string_view s, std::string_view what) {
  if (auto why = flaw(s)) throw HostError("texte refusé pour " + std::string(what) + " : " + *why);
}

namespace {

std::string escapeControls(std::string_view s, bool keepLineFeed) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t at = 0; at < s.size();) {
    char32_t code = 0;
    std::size_t size = sequenceAt(s, at, code);
    char escaped[8];
    if (size == 0) {
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(s[at])));
      size = 1;
    } else if ((isControl(code) && !(keepLineFeed && code == '\n')) || invisibleFormat(code)) {
      std::snprintf(escaped, sizeof escaped, code < 0x80 ? "\\x%02x" : "\\u%04x", static_cast<unsigned>(code));
    } else {
      out.append(s.substr(at, size));
      at += size;
      continue;
    }
    out += escaped;
    at += size;
  }
  return out;
}

}  // namespace

std::string visible(std::string_view s) { return escapeControls(s, true); }

std::string visibleInLine(std::string_view s) { return escapeControls(s, false); }

std::size_t length(std::string_view s) {
  return std::count_if(s.begin(), s.end(), [](char c) { return !isContinuation(static_cast<unsigned char>(c)); });
}

std::string substring(std::string_view s, long from, long to) {
  if (from < 1) from = 1;
  if (to < from) return {};
  std::size_t begin = offsetOf(s, static_cast<std::size_t>(from - 1));
  std::size_t end = offsetOf(s, static_cast<std::size_t>(to));
  return std::string(s.substr(begin, end - begin));
}

std::size_t position(std::string_view s, std::string_view needle) {
  std::size_t found = s.find(needle);
  if (found == std::string_view::npos) return 0;
  return length(s.substr(0, found)) + 1;
}

std::string right(std::string_view s, long count) {
  long total = static_cast<long>(length(s));
  if (count <= 0) return {};
  if (count >= total) return std::string(s);
  return substring(s, total - count + 1, total);
}

std::string upper(std::string_view s) {
  std::string result(s);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

std::string lower(std::string_view s) {
  std::string result(s);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string folded(std::string_view text) {
  static const std::u32string from = U"àâäáãåçéèêëíìîïñóòôöõúùûüýÿæœ";
  static const char* to[] = {"a", "a", "a", "a", "a", "a", "c", "e", "e", "e", "e", "i", "i", "i", "i",
                             "n", "o", "o", "o", "o", "o", "u", "u", "u", "u", "y", "y", "ae", "oe"};
  std::string out;
  for (char32_t c : codePoints(text)) {
    if ((c >= U'A' && c <= U'Z') || (c >= U'À' && c <= U'Þ' && c != U'×')) c += 0x20;  // to lower case
    if (c == U'Œ' || c == U'Ÿ') c = c == U'Œ' ? U'œ' : U'ÿ';
    auto at = from.find(c);
    if (at != std::u32string::npos)
      out += to[at];
    else if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
      out += static_cast<char>(c);
    else if (!out.empty() && out.back() != ' ')
      out += ' ';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string withoutSpaces(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ' ') continue;
    if (s.substr(i, 2) == "\xc2\xa0") { ++i; continue; }
    if (s.substr(i, 3) == "\xe2\x80\xaf") { i += 2; continue; }
    out += s[i];
  }
  return out;
}

std::string trim(std::string_view s) {
  std::size_t begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::size_t end = s.find_last_not_of(' ');
  return std::string(s.substr(begin, end - begin + 1));
}

void replaceAll(std::string& text, std::string_view token, std::string_view value) {
  if (token.empty()) return;
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

namespace {

// The text of a file in UTF-16 (`little`: its low bytes first), as a spreadsheet's
// "Unicode text" saves it, without its byte order mark; HostError at a unit that is
// no character.
std::string fromUtf16(std::string_view bytes, bool little) {
  auto unit = [&](std::size_t at) -> char32_t {
    const auto low = static_cast<unsigned char>(bytes[at + (little ? 0 : 1)]);
    const auto high = static_cast<unsigned char>(bytes[at + (little ? 1 : 0)]);
    return static_cast<char32_t>(high << 8 | low);
  };
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 2) {
    char32_t code = at + 1 < bytes.size() ? unit(at) : 0xDC00;
    if (code >= 0xD800 && code < 0xDC00 && at + 3 < bytes.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
      at += 2;
    } else if (code >= 0xD800 && code < 0xE000) {
      throw HostError("le fichier est en UTF-16 mais son octet " + std::to_string(at + 1) +
                      " n'y est pas un caractère : enregistrez-le en « CSV UTF-8 »");
    }
    appendCode(out, code);
  }
  return out;
}

// Whether `bytes` without a byte order mark look like UTF-16 (`little` or not): the
// first characters, a heading's letters, each a byte and a zero.
bool looksLikeUtf16(std::string_view bytes, bool little) {
  const std::size_t units = std::min<std::size_t>(bytes.size() / 2, 16);
  if (units == 0 || bytes.size() % 2 != 0) return false;
  for (std::size_t i = 0; i < units; ++i)
    if ((bytes[2 * i + (little ? 1 : 0)] != 0) || bytes[2 * i + (little ? 0 : 1)] == 0) return false;
  return true;
}

}  // namespace

// The file's text in UTF-8. A file is in UTF-8 or in Windows-1252, never both: one
// whose accents are in UTF-8 on some lines and in Windows-1252 on another (a line
// pasted from elsewhere) would have half its names spoilt either way it is read, so
// it is refused with the first byte that is not UTF-8. A file in UTF-16 says so by its
// byte order mark or by the zero byte beside each letter, and is read as such.
std::string inUtf8(std::string_view bytes) {
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")
    return fromUtf16(bytes.substr(2), bytes[0] == '\xFF');
  for (bool little : {true, false})
    if (looksLikeUtf16(bytes, little)) return fromUtf16(bytes, little);
  Utf8Scan scan = scanUtf8(bytes);
  if (scan.firstBad == std::string_view::npos) return std::string(bytes);
  if (scan.firstMultibyte == std::string_view::npos) return fromCp1252(bytes);
  auto lineOf = [&](std::size_t offset) { return std::count(bytes.begin(), bytes.begin() + offset, '\n') + 1; };
  std::size_t lineStart = bytes.rfind('\n', scan.firstBad);
  lineStart = lineStart == std::string_view::npos ? 0 : lineStart + 1;
  char shown[8];
  std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[scan.firstBad])));
  throw HostError("encodage mêlé : la ligne " + std::to_string(lineOf(scan.firstMultibyte)) +
                        " est en UTF-8, la ligne " + std::to_string(lineOf(scan.firstBad)) + " a l'octet " + shown +
                        " (octet " + std::to_string(scan.firstBad - lineStart + 1) +
                        " de la ligne) qui n'en est pas : enregistrez le fichier tout en UTF-8");
}

}  // namespace host::text
