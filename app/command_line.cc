/*
 * Puts the program's command line into French on top of CLI11: checks that return French messages,
 * a formatter for the help pages, and a failure message that names the fault and suggests the
 * nearest command or option by edit distance. speakFrench walks the command tree at the time it is
 * called, so it must come after every subcommand is declared; commands added later keep the
 * default English formatter and help flag. VisibleOutput takes over a stream's buffer for its own
 * lifetime, passing the text through host::text::visible, mostly a line at a time, and gives the
 * buffer back when destroyed.
 */
#include "app/command_line.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>

#include "dossier/dossier.h"
#include "host/database.h"
#include "host/text.h"

namespace app {

std::string inQuotes(const std::string& s) { return "« " + s + " »"; }

namespace {

std::string joined(const std::vector<std::string>& words, const std::string& separator) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : separator) + w;
  return out;
}

// What follows `marker` in `text` ("" when it is not there).
std::string after(const std::string& text, const std::string& marker) {
  std::size_t at = text.find(marker);
  return at == std::string::npos ? "" : text.substr(at + marker.size());
}

// What comes before `marker` in `text` (the whole text when it is not there).
std::string before(const std::string& text, const std::string& marker) { return text.substr(0, text.find(marker)); }

// Edits (insertions, deletions, substitutions) that turn `a` into `b`.
std::size_t distance(const std::string& a, const std::string& b) {
  // Levenshtein distance kept in one row: row[j] holds the distance from the first i characters of
  // a to the first j of b, and diagonal holds the previous row's value at j-1. For example, "run"
  // and "rub" are at distance 1.
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      // Takes the cheapest of deleting from a, inserting from b, or substituting; a match costs
      // nothing.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// " ; vouliez-vous dire « run » ?" for the nearest of `names` within two edits of
// `typed`, "" when none is.
std::string nearest(const std::string& typed, const std::vector<std::string>& names) {
  std::string best;
  // Starting at 3 admits only names at distance 0, 1 or 2. The strict < keeps the first of equally
  // near names, so "--formt" suggests "--format" at distance 1.
  std::size_t bestDistance = 3;
  for (const auto& name : names)
    if (std::size_t d = distance(typed, name); d < bestDistance) {
      best = name;
      bestDistance = d;
    }
  return best.empty() ? "" : " ; vouliez-vous dire " + inQuotes(best) + " ?";
}

// Passing a predicate that accepts everything lists every declared subcommand, unlike the call
// without arguments in failure, which lists only those that were parsed.
std::vector<std::string> commandNames(const CLI::App& program) {
  std::vector<std::string> names;
  for (const CLI::App* command : program.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(command->get_name());
  return names;
}

// Both spellings carry their dashes, so the typed word is compared dash included.
std::vector<std::string> optionNames(const CLI::App& command) {
  std::vector<std::string> names;
  for (const CLI::Option* option : command.get_options()) {
    for (const auto& name : option->get_lnames()) names.push_back("--" + name);
    for (const auto& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// The word that stands for an option's value: the words of its check ("hledger|fec")
// or its kind.
std::string valueName(const CLI::Option& option) {
  // A check that has a description appears in the type name after a colon; oneOf and between give
  // theirs that way. Splitting at the first colon turns "TEXT:hledger|fec" into "hledger|fec".
  std::string type = option.get_type_name();
  if (type.find(':') != std::string::npos) return after(type, ":");
  return type == "INT" || type == "UINT" ? "ENTIER" : "TEXTE";
}

// "user add": the words that name a command, from the program's down.
std::string commandName(const CLI::App& app) {
  // The loop stops below the program itself, so "mirvae" is never part of the name.
  std::string name = app.get_name();
  for (const CLI::App* up = app.get_parent(); up && up->get_parent(); up = up->get_parent())
    name = up->get_name() + " " + name;
  return name;
}

// The line to type: "mirvae export DOSSIER --format hledger|fec [options]".
std::string usage(const CLI::App& app) {
  // The program gets a placeholder for the command. Optional positionals are bracketed, required
  // options are shown with their value word, and all other options fold into one "[options]".
  std::string line = app.get_parent() ? "mirvae " + commandName(app) : "mirvae COMMANDE";
  bool others = false;
  for (const CLI::Option* option : app.get_options()) {
    if (option == app.get_help_ptr()) continue;
    std::string name = option->get_name();
    if (option->get_positional())
      line += option->get_required() ? " " + name : " [" + name + "]";
    else if (option->get_required())
      line += " " + name + " " + valueName(*option);
    else
      others = true;
  }
  return others ? line + " [options]" : line;
}

// The option of `command` that `text` names first, nullptr when none.
const CLI::Option* namedIn(const CLI::App& command, const std::string& text) {
  // The parser's message names the option at fault, so this picks the option whose name appears
  // earliest in that text.
  const CLI::Option* found = nullptr;
  std::size_t first = std::string::npos;
  for (const CLI::Option* option : command.get_options())
    if (std::size_t at = text.find(option->get_name()); at < first) {
      first = at;
      found = option;
    }
  return found;
}

// What is wrong with the arguments of `command`, in French, from the parser's error.
std::string fault(const CLI::App& command, const CLI::Error& e) {
  const std::string text = e.what();
  // Whatever the parser met first, a word it did not know is the cause to name.
  std::vector<std::string> unknown = command.remaining();
  // An ExtrasError can leave remaining() empty; the word it refused is then read from after the
  // first ": " of its message.
  if (unknown.empty() && dynamic_cast<const CLI::ExtrasError*>(&e)) unknown.push_back(after(text, ": "));
  if (!unknown.empty()) {
    const std::string& word = unknown.front();
    if (word.rfind('-', 0) == 0) return "option inconnue " + inQuotes(word) + nearest(word, optionNames(command));
    return "argument de trop " + inQuotes(word);
  }
  // Each error kind below needs the option found here, except the last three; a kind whose option
  // cannot be found falls through to the generic message.
  const CLI::Option* option = namedIn(command, text);
  std::string name = option ? option->get_name() : "";
  if (dynamic_cast<const CLI::RequiredError*>(&e) && option)
    return "il manque " + name + " (" + option->get_description() + ")";
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && option)
    return name + " attend une valeur (" + valueName(*option) + ")";
  if (dynamic_cast<const CLI::ConversionError*>(&e) && option) {
    std::string value = after(text, " = ");
    return name + " : " + inQuotes(value) +
           (valueName(*option) == "ENTIER" ? " n'est pas un nombre entier" : " n'est pas une valeur permise");
  }
  // Turns the parser's "name: message" into the French spacing "name : message", splitting at the
  // first ": ".
  if (dynamic_cast<const CLI::ValidationError*>(&e)) return before(text, ": ") + " : " + after(text, ": ");
  if (dynamic_cast<const CLI::ExcludesError*>(&e))
    return before(text, " excludes ") + " et " + after(text, " excludes ") + " ne vont pas ensemble : l'un ou l'autre";
  if (dynamic_cast<const CLI::RequiresError*>(&e))
    return before(text, " requires ") + " ne va qu'avec " + after(text, " requires ");
  return "ligne de commande incomprise (" + text + ")";
}

// What is wrong where a command was awaited among `commands`, the words left after
// it being `rest`.
std::string missingCommand(const std::vector<std::string>& rest, const std::vector<std::string>& commands) {
  // A leading dash means an option was given where a command was expected; only command words get
  // a suggestion.
  if (rest.empty()) return "il manque la commande";
  if (rest.front().rfind('-', 0) == 0) return "option inconnue " + inQuotes(rest.front());
  return "commande inconnue " + inQuotes(rest.front()) + nearest(rest.front(), commands);
}

std::string failure(const CLI::App* program, const CLI::Error& e) {
  // Without a predicate this lists only the subcommands actually parsed, so an empty list means no
  // command word was recognized.
  const std::vector<CLI::App*>& parsed = program->get_subcommands();
  if (parsed.empty()) {
    std::vector<std::string> commands = commandNames(*program);
    return "mirvae : " + missingCommand(program->remaining(), commands) + "\nTapez : mirvae COMMANDE, l'une de : " +
           joined(commands, ", ") + " (mirvae --help les décrit)\n";
  }
  const CLI::App* command = parsed.front();
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  if (command->get_require_subcommand_min() > 0) {
    std::vector<std::string> names = commandNames(*command), rest = command->remaining();
    // The words left over may be held by the program rather than by the command; either way, the
    // list of subcommands is shown once, in the first line when nothing was typed, otherwise in
    // the "Tapez" line.
    if (rest.empty()) rest = program->remaining();
    const std::string list = "l'une de : " + joined(names, ", ");
    return "mirvae " + commandName(*command) + " : " + missingCommand(rest, names) +
           (rest.empty() ? ", " + list : "") + "\nTapez : mirvae " + commandName(*command) + " COMMANDE" +
           (rest.empty() ? "" : ", " + list) + " (mirvae " + commandName(*command) + " --help les décrit)\n";
  }
  return "mirvae " + commandName(*command) + " : " + fault(*command, e) + "\nTapez : " + usage(*command) + " (mirvae " +
         commandName(*command) + " --help décrit chaque argument)\n";
}

// Renames the positional group and builds the usage line with usage(), so that the help pages and
// the error messages show the same line.
class FrenchFormatter : public CLI::Formatter {
 public:
  FrenchFormatter() { label("Positionals", "Arguments"); }

  std::string make_usage(const CLI::App* app, std::string) const override {
    return "Utilisation : " + usage(*app) + "\n";
  }
  std::string make_group(std::string group, bool positional, std::vector<const CLI::Option*> options) const override {
    std::string out = "\n" + group + " :\n";
    for (const CLI::Option* option : options) out += make_option(option, positional);
    return out;
  }
  std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode) const override {
    std::vector<const CLI::App*> commands = app->get_subcommands([](const CLI::App*) { return true; });
    if (commands.empty()) return "";
    std::string out = "\nCommandes :\n";
    for (const CLI::App* command : commands) out += make_subcommand(command);
    return out;
  }
  // A flag has an empty type name and so gets no value word. Defaults, required options, and needs
  // and excludes links are appended as bracketed notes.
  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_positional()) return "";
    std::string out;
    if (!option->get_type_name().empty()) out += " " + valueName(*option);  // a flag has none
    if (!option->get_default_str().empty()) out += " (" + option->get_default_str() + " par défaut)";
    if (option->get_required()) out += " (obligatoire)";
    for (const CLI::Option* other : option->get_needs()) out += " (avec " + other->get_name() + ")";
    for (const CLI::Option* other : option->get_excludes()) out += " (sans " + other->get_name() + ")";
    return out;
  }
};

// Using the error_code overload keeps status from throwing; a path it cannot read gets a status
// for which exists() is false, so it is reported as missing. An empty return means the path is
// accepted.
std::string fileCheck(const std::string& path) {
  std::error_code error;
  auto status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) return "le fichier " + inQuotes(path) + " n'existe pas";
  if (std::filesystem::is_directory(status)) return inQuotes(path) + " est un répertoire, pas un fichier";
  return "";
}

}  // namespace

CLI::Validator existingFile() {
  return CLI::Validator(
      [](std::string& path) -> std::string { return fileCheck(path); }, "");
}

CLI::Validator fileDossier() {
  return CLI::Validator(
      [](std::string& path) -> std::string {
        // A server dossier is refused here with dossier::kDossierSurServeur; a file path passes
        // without any check.
        return host::Database::surServeur(path) ? dossier::kDossierSurServeur : "";
      },
      "");
}

CLI::Validator existingDossier() {
  return CLI::Validator(
      [](std::string& path) -> std::string { return host::Database::surServeur(path) ? "" : fileCheck(path); }, "");
}

CLI::Validator oneOf(std::vector<std::string> values) {
  // The description joins the values with "|" unless one of them already contains "|"; " ou " then
  // keeps them apart. This is computed before values is moved into the lambda's capture below.
  bool barred = std::any_of(values.begin(), values.end(), [](const std::string& v) { return v.find('|') != v.npos; });
  std::string words = joined(values, barred ? " ou " : "|");
  return CLI::Validator(
      [values = std::move(values)](std::string& value) -> std::string {
        if (std::find(values.begin(), values.end(), value) != values.end()) return "";
        return inQuotes(value) + " n'est pas permis ; valeurs permises : " + joined(values, ", ");
      },
      words);
}

CLI::Validator composedText() {
  return CLI::Validator(
      [](std::string& value) {
        // Rewrites the value in place with host::text::composed before CLI11 stores it; nothing is
        // refused.
        value = host::text::composed(value);
        return std::string();
      },
      "");
}

CLI::Validator between(int low, int high) {
  return CLI::Validator(
      [low, high](std::string& value) -> std::string {
        // Digits only, so signs and spaces are refused. Fewer than 10 characters keeps std::stoi
        // within int, since 999999999 fits. With the range 1 to 10, "007" is read as 7 and
        // accepted.
        bool digits = !value.empty() && value.size() < 10 &&
                      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (digits && std::stoi(value) >= low && std::stoi(value) <= high) return "";
        return inQuotes(value) + " n'est pas un nombre entier de " + std::to_string(low) + " à " + std::to_string(high);
      },
      "ENTIER");
}

void speakFrench(CLI::App& program) {
  auto formatter = std::make_shared<FrenchFormatter>();
  program.name("mirvae");
  program.footer("Chaque commande a son aide : mirvae COMMANDE --help");
  program.failure_message(failure);
  std::vector<CLI::App*> apps{&program};
  // Grows apps while reading it, breadth-first, so it walks the whole tree. The index loop stays
  // valid when push_back reallocates, where a range-for would not.
  for (std::size_t i = 0; i < apps.size(); ++i)
    for (CLI::App* command : apps[i]->get_subcommands([](CLI::App*) { return true; })) apps.push_back(command);
  for (CLI::App* app : apps) {
    // Every command shares one formatter and gets the French help flag in place of the default.
    app->formatter(formatter);
    app->set_help_flag("-h,--help", "Montre cette aide");
  }
}

// ---------------------------------------------------------------------------- VisibleOutput

VisibleOutput::VisibleOutput(std::ostream& stream) : stream_(stream), target_(stream.rdbuf(this)) {}

VisibleOutput::~VisibleOutput() {
  // Writes out everything still pending, even an incomplete trailing character, before handing the
  // original buffer back to the stream and flushing it.
  std::string rest = host::text::visible(pending_);
  target_->sputn(rest.data(), static_cast<std::streamsize>(rest.size()));
  stream_.rdbuf(target_);
  target_->pubsync();
}

VisibleOutput::int_type VisibleOutput::overflow(int_type c) {
  // A write of EOF is a no-op reported as success through not_eof.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  pending_ += traits_type::to_char_type(c);
  if (c == '\n') emit();
  return c;
}

std::streamsize VisibleOutput::xsputn(const char* s, std::streamsize n) {
  pending_.append(s, static_cast<std::size_t>(n));
  // A block containing any newline emits everything up to the last complete character, not just up
  // to the newline.
  if (std::memchr(s, '\n', static_cast<std::size_t>(n))) emit();
  return n;
}

int VisibleOutput::sync() {
  // An explicit flush emits even without a newline, then flushes the target.
  emit();
  return target_->pubsync();
}

void VisibleOutput::emit() {
  // The lead byte of a character among the last three bytes, and fewer bytes after
  // it than the character has: its other bytes are still to come.
  std::size_t waiting = 0;
  for (std::size_t back = 1; back <= 3 && back <= pending_.size(); ++back) {
    auto byte = static_cast<unsigned char>(pending_[pending_.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;
    // For example, if pending_ ends in E2 82 (the first two bytes of a three-byte character), 82
    // is skipped as a continuation byte, E2 gives a size of 3, which is more than 2, so waiting is
    // 2. A final ASCII byte gives waiting 0.
    std::size_t size = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (size > back) waiting = back;
    break;
  }
  // Only whole characters go through visible; the waiting bytes stay in pending_ and are joined by
  // the next write.
  std::string ready = host::text::visible(std::string_view(pending_).substr(0, pending_.size() - waiting));
  target_->sputn(ready.data(), static_cast<std::streamsize>(ready.size()));
  pending_.erase(0, pending_.size() - waiting);
}

}  // namespace app
