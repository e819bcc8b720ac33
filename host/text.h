// UTF-8 text measured in characters, as the screens count them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::text {

// Above every text that begins with a given prefix P, on every engine: P followed by
// the last Unicode character (valid UTF-8, which a server stores; a byte no UTF-8
// text holds would be refused there). The texts beginning with P lie from P to P + kAfterAll.
inline constexpr const char* kAfterAll = "\xF4\x8F\xBF\xBF";

// What a piece number and a piece label hold while the piece's number is not drawn
// yet; the number replaces it once drawn.
inline constexpr const char* kPiecePlaceholder = "[PIECE]";

// Number of characters (code points) in `s`.
std::size_t length(std::string_view s);
// Characters `from` to `to`, counted from 1, both included; clipped to the text.
std::string substring(std::string_view s, long from, long to);
// Position (from 1) of the first occurrence of `needle` in characters, 0 when absent.
std::size_t position(std::string_view s, std::string_view needle);
// The last `count` characters.
std::string right(std::string_view s, long count);
// Upper and lower case for ASCII letters; other characters, the bytes of an accented
// letter included, are left as they are.
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Lower case without accents, every other character but letters and digits a blank,
// blanks never doubled nor at either end: the form in which two spellings of one name
// meet ("CARRERE JULIEN" and "Carrère Julien", "code_postal" and "Code postal").
std::string folded(std::string_view text);
// Leading and trailing blanks removed.
std::string trim(std::string_view s);
// Without its spaces, the no-break ones included (U+00A0, U+202F, as a spreadsheet
// groups the digits of a number): an identifier as typed, "732 829 320", as kept.
std::string withoutSpaces(std::string_view s);
// Replaces every occurrence of `token` in `text` by `value` (a value holding the
// token is not replaced again).
void replaceAll(std::string& text, std::string_view token, std::string_view value);

// `s` in the one Unicode form the dossier keeps (NFC, composed): « é » is one
// character whether it came as such or as « e » and a combining accent (as macOS files
// and some copy-pastes bring it), so that two texts that look the same are equal and
// find each other. Every text people bring in (typed, imported, read from a file)
// passes here before it is checked and kept. A text that is not valid UTF-8 is
// returned as it is, for its check to refuse it.
std::string composed(std::string_view s);
// `s` in compatibility form (NFKC): a ligature written as its letters (« ﬁ », « fi »),
// a fullwidth or circled letter or digit as the plain one. For writing a text into an
// encoding that lacks such signs, never for keeping one.
std::string compatible(std::string_view s);

// The code points of `s`; a byte that is not UTF-8 is taken as U+FFFD.
std::u32string codePoints(std::string_view s);
// Appends `code` to `out` in UTF-8.
void appendCode(std::string& out, char32_t code);

// A text the books can keep is valid UTF-8 without control characters (C0, DEL,
// C1) nor the invisible ones that change how the rest reads (the bidirectional
// controls, the line and paragraph separators U+2028 and U+2029, U+FEFF): a carriage
// return in a label splits a line of every export, a right-to-left override shows a
// label other than the one kept, and bytes that are not UTF-8 make the whole file
// unreadable to other tools. flaw() says why `s` is not one ("caractère de contrôle
// U+000D en position 5"), nothing when it is.
std::optional<std::string> flaw(std::string_view s);
// Only what no file written from the books may carry (bytes that are not UTF-8,
// control characters): the exports read the stored texts with it, so that one kept
// before the invisible characters were refused still goes out.
std::optional<std::string> damage(std::string_view s);
// Throws HostError "texte refusé pour WHAT : ..." when `s` has a flaw.
void requireValid(std::string_view s, std::string_view what);

// `s` as a terminal may show it: every control character but the line feed written
// "\x1b" (C0 and DEL) or "\u009b" (C1), as every invisible character flaw() refuses
// ("\u202e"), every byte that is not UTF-8 "\xff". A text
// stored by hand may hold anything; a message that names it must not move the
// cursor, recolour or retitle the terminal of whoever reads it.
std::string visible(std::string_view s);
// The same, the line feed escaped as well ("\x0a"): a text shown as one field of a
// line (a listing) cannot start a line of its own.
std::string visibleInLine(std::string_view s);

// A file's text in UTF-8: as it is when it is UTF-8, converted when it is Windows-1252
// or UTF-16 (its byte order mark, or a zero byte beside each of its first letters);
// HostError naming the first line where UTF-8 and Windows-1252 are mixed, or a byte
// none defines.
std::string inUtf8(std::string_view bytes);

}  // namespace host::text
