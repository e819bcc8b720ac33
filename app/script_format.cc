/*
 * Turns script text into Instructions. parseScript reads the lines, and parseLine splits each into
 * words with splitWords, which handles quotes and # comments. parseLine then tries the kForms
 * table in order, checking each operand according to its capitalised name. The first form whose
 * literal words match and whose operands read wins. A form that fits in shape but carries a bad
 * operand only supplies the reason given if nothing fits. Failures throw ScriptError carrying the
 * line number, the line as written, and either the forms sharing its verb or the known verbs.
 */
#include "app/script_format.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "host/text.h"
#include "host/value.h"

namespace app {

namespace {

// A form: literal words in lower case (and "=", "!="), operands in capitals. The
// first form that fits a line wins, so a literal form comes before an operand one
// of the same length ("line new" before "line N").
struct Form {
  // Words separated by single spaces: patternWords splits at every space.
  const char* pattern;
  Op op;
  // When set, it becomes the first argument, ahead of the operands: "expect error TEXT" gives args
  // {"erreur", TEXT}.
  const char* kind = nullptr;  // the transcript kind an expectation looks at
};

// Tried top to bottom. A line only matches a form with as many words, so "today 01/02/2024" and
// "today 01/02/2024 10:00" reach different forms.
const Form kForms[] = {
    {"say TEXT", Op::Say},
    {"today DATE", Op::Today},
    {"today DATE TIME", Op::TodayAt},
    {"open MODULE", Op::Open},
    {"close", Op::Close},
    {"type OBJECT VALUE", Op::Type},
    {"press ACTION", Op::Press},
    {"choices OBJECT", Op::Choices},
    {"line new", Op::NewLine},
    {"line validate", Op::ValidateLine},
    {"line delete", Op::DeleteLine},
    {"line abandon", Op::AbandonLine},
    {"line N", Op::GoToLine},
    {"select N", Op::Select},
    {"answer yes", Op::AnswerYes},
    {"answer no", Op::AnswerNo},
    {"answer dialog CODE", Op::AnswerDialog},
    {"answer pick VALUE", Op::AnswerPick},
    {"answer cancel", Op::AnswerCancel},
    {"expect message containing TEXT", Op::ExpectShownContaining, "message"},
    {"expect message TEXT", Op::ExpectShown, "message"},
    {"expect error containing TEXT", Op::ExpectShownContaining, "erreur"},
    {"expect error TEXT", Op::ExpectShown, "erreur"},
    {"expect question containing TEXT", Op::ExpectShownContaining, "question"},
    {"expect question TEXT", Op::ExpectShown, "question"},
    {"expect no error", Op::ExpectNoError},
    {"expect refused", Op::ExpectRefused},
    {"expect refused CONTROL", Op::ExpectRefusedOn},
    {"expect accepted", Op::ExpectAccepted},
    {"expect screen MODULE", Op::ExpectScreen},
    {"expect value OBJECT TEXT", Op::ExpectValue},
    {"expect rows COUNT", Op::ExpectRows},
    {"expect row containing TEXT", Op::ExpectRowContaining},
    {"expect row N COLUMN TEXT", Op::ExpectRowValue},
    {"expect sql QUERY = VALUE", Op::ExpectSqlEqual},
    {"expect sql QUERY != VALUE", Op::ExpectSqlDifferent},
};

std::vector<std::string> patternWords(const char* pattern) {
  std::vector<std::string> out;
  std::string word;
  for (const char* p = pattern;; ++p) {
    if (*p == ' ' || *p == '\0') {
      out.push_back(word);
      word.clear();
      if (*p == '\0') break;
    } else {
      word += *p;
    }
  }
  return out;
}

// "=" and "!=" are not upper case, so they count as literal words that must appear as written.
bool isOperand(const std::string& word) {
  return std::isupper(static_cast<unsigned char>(word[0])) != 0;
}

// At most nine digits, so std::stoi cannot overflow an int: 999999999 still fits.
bool allDigits(const std::string& s) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// "HH:MM" or "HH:MM:SS" as "HH:MM:SS"; nothing for any other text.
std::optional<std::string> readTime(const std::string& s) {
  // The shape is checked first: "9:30" is refused, while "09:30" becomes "09:30:00". The ranges
  // then refuse "24:00" and "12:60".
  if (s.size() != 5 && s.size() != 8) return std::nullopt;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool colon = i == 2 || i == 5;
    if (colon ? s[i] != ':' : !std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
  }
  auto part = [&](std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); };
  if (part(0) > 23 || part(3) > 59 || (s.size() == 8 && part(6) > 59)) return std::nullopt;
  return s.size() == 8 ? s : s + ":00";
}

// Checks one operand and gives the text kept for it; on a wrong value, `why` says
// what was expected.
std::optional<std::string> readOperand(const std::string& name, const Word& word, std::string& why) {
  const std::string& v = word.text;
  if (name == "N" || name == "COUNT") {
    // Nine digits at most: a number no list reaches, read without overflow.
    if (allDigits(v) && v.size() <= 9 && (name == "COUNT" || std::stoi(v) >= 1)) return std::to_string(std::stoi(v));
    why = "« " + v + " » n'est pas un nombre" + (name == "N" ? " à partir de 1" : " entier positif");
    return std::nullopt;
  }
  if (name == "DATE") {
    auto day = host::lireJour(v);
    // The date is kept as typed, not rewritten from the day read.
    if (day && *day) return v;
    why = "« " + v + " » n'est pas une date (JJ/MM/AAAA)";
    return std::nullopt;
  }
  if (name == "TIME") {
    if (auto time = readTime(v)) return time;
    why = "« " + v + " » n'est pas une heure (HH:MM ou HH:MM:SS)";
    return std::nullopt;
  }
  // Names of modules, objects and actions are never empty; texts and values may be.
  bool mayBeEmpty = name == "TEXT" || name == "VALUE" || name == "CODE";
  if (v.empty() && !mayBeEmpty) {
    why = "nom vide";
    return std::nullopt;
  }
  return v;
}

enum class Fit { No, Wrong, Yes };

// Gives No when the word count or a literal word differs; a quoted word never stands for a
// literal, so "\"close\"" is not close. Gives Wrong when the shape fits but an operand is refused,
// and Yes otherwise.
Fit fit(const Form& form, const std::vector<Word>& words, Instruction& out, std::string& why) {
  std::vector<std::string> pattern = patternWords(form.pattern);
  if (pattern.size() != words.size()) return Fit::No;
  for (std::size_t i = 0; i < pattern.size(); ++i)
    if (!isOperand(pattern[i]) && (words[i].quoted || words[i].text != pattern[i])) return Fit::No;
  out.op = form.op;
  // `out` is shared across every form tried, so arguments left by an earlier attempt must go.
  out.args.clear();
  if (form.kind) out.args.push_back(form.kind);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (!isOperand(pattern[i])) continue;
    auto value = readOperand(pattern[i], words[i], why);
    if (!value) return Fit::Wrong;
    out.args.push_back(*value);
  }
  return Fit::Yes;
}

}  // namespace

std::string ScriptError::describe(const std::string& scriptName) const {
  // Gives, for example, "script.txt:3: open \"\" : nom vide"; the middle part is left out when the
  // line text is empty.
  std::string out = scriptName + ":" + std::to_string(line_) + ": ";
  if (!text_.empty()) out += text_ + " : ";
  return out + what();
}

std::vector<Word> splitWords(int line, std::string_view text) {
  std::vector<Word> words;
  std::size_t i = 0;
  // A carriage return counts as a blank, so a file with CRLF endings reads the same.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (i < text.size()) {
    if (blank(text[i])) {
      ++i;
      continue;
    }
    // '#' starts a comment only where a word would begin: "a#b" stays one word, and '#' inside
    // quotes is kept.
    if (text[i] == '#') break;
    Word word;
    if (text[i] == '"') {
      word.quoted = true;
      ++i;
      for (;;) {
        if (i >= text.size()) throw ScriptError(line, std::string(host::text::trim(text)), "guillemet non refermé");
        if (text[i] == '"') {
          // Inside quotes, a doubled quote stands for one quote: "he said ""hi""" reads as he said
          // "hi".
          if (i + 1 < text.size() && text[i + 1] == '"') {
            word.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        word.text += text[i++];
      }
      // A closing quote must end its word: "ab"cd is refused rather than read as two words.
      if (i < text.size() && !blank(text[i]))
        throw ScriptError(line, std::string(host::text::trim(text)), "un blanc doit suivre le guillemet fermant");
    } else {
      while (i < text.size() && !blank(text[i])) word.text += text[i++];
    }
    words.push_back(std::move(word));
  }
  return words;
}

bool parseLine(int line, std::string_view text, Instruction& out) {
  std::vector<Word> words = splitWords(line, text);
  // A blank line or a comment-only line gives no instruction.
  if (words.empty()) return false;
  // The line as written, up to its comment: what a failure quotes back.
  std::string shown;
  // Quoted words are re-quoted with their inner quotes doubled, so the shown line reads back to
  // the same words, whatever its spacing or comment was.
  for (const auto& w : words) {
    if (!shown.empty()) shown += ' ';
    if (!w.quoted) {
      shown += w.text;
      continue;
    }
    shown += '"';
    for (char c : w.text) shown += c == '"' ? std::string("\"\"") : std::string(1, c);
    shown += '"';
  }
  out.line = line;
  out.text = shown;
  std::string why;
  // Every form is tried, even after a Wrong, so a later form can still fit. The reason kept is the
  // first one.
  for (const Form& form : kForms) {
    std::string wrong;
    Fit f = fit(form, words, out, wrong);
    if (f == Fit::Yes) return true;
    if (f == Fit::Wrong && why.empty()) why = wrong;
  }
  std::string listed;
  // Lists the forms that share the line's first word: a wrong "line x" lists all five line forms.
  // A quoted first word matches none.
  for (const Form& form : kForms)
    if (!words[0].quoted && patternWords(form.pattern)[0] == words[0].text)
      listed += (listed.empty() ? "" : " | ") + std::string(form.pattern);
  // Order of reasons: a refused operand, then a known verb in an unknown shape, then an unknown
  // verb.
  if (!why.empty()) throw ScriptError(line, shown, why + " ; s'écrit : " + listed);
  if (!listed.empty()) throw ScriptError(line, shown, "forme inconnue ; s'écrit : " + listed);
  // Each verb once, in table order: say, today, open, close, type, press, choices, line, select,
  // answer, expect.
  std::vector<std::string> verbs;
  for (const Form& form : kForms) {
    std::string verb = patternWords(form.pattern)[0];
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end()) verbs.push_back(verb);
  }
  std::string known;
  for (const auto& verb : verbs) known += (known.empty() ? "" : ", ") + verb;
  throw ScriptError(line, shown, "instruction inconnue « " + words[0].text + " » ; instructions : " + known);
}

std::vector<Instruction> parseScript(std::istream& in) {
  std::vector<Instruction> out;
  std::string text;
  int line = 0;
  // The count includes blank and comment lines, so errors name the file's own line numbers.
  while (std::getline(in, text)) {
    // The mark some editors put at the head of a UTF-8 file is no part of its text.
    if (++line == 1 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    Instruction instruction;
    if (parseLine(line, text, instruction)) out.push_back(std::move(instruction));
  }
  return out;
}

// The patterns in table order, the same text the parse errors quote.
std::vector<std::string> forms() {
  std::vector<std::string> out;
  for (const Form& form : kForms) out.push_back(form.pattern);
  return out;
}

}  // namespace app
