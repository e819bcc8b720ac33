// The program's command line as a person meets it: help, the parser's errors and
// the checks of arguments in French, each error saying what is wrong and what to
// type; and the program's own output, made safe for a terminal.
#pragma once

#include <CLI/CLI.hpp>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace app {

// A name or a value as the program's messages quote it: « name ».
std::string inQuotes(const std::string& s);

// Checks of an argument, with French messages: a file that exists (a folder is
// not one), a dossier that exists or a server's URL (the server answers for its
// schema when opened), a dossier to make that can only be a file (the benchmark
// generator writes SQLite itself), one of `values`, a whole number from `low` to `high`.
CLI::Validator existingFile();
CLI::Validator existingDossier();
CLI::Validator fileDossier();
CLI::Validator oneOf(std::vector<std::string> values);
CLI::Validator between(int low, int high);
// Not a check: the text a person gives (a user's name) composed as the dossier keeps
// its texts (host::text::composed), to be added with transform().
CLI::Validator composedText();

// Gives `program` and the commands already added to it French help ("mirvae
// --help", "mirvae run --help") and French parse errors, which name what is wrong
// and the line to type; call it once every command and option is added.
void speakFrench(CLI::App& program);

// While it lives, what is written to `stream` reaches it with control characters
// and bytes that are not UTF-8 escaped (host::text::visible), a line at a time:
// every message of the program passes here, whoever wrote it. A stream that carries
// a file's bytes (an export to standard output) must not be given to it.
class VisibleOutput : public std::streambuf {
 public:
  explicit VisibleOutput(std::ostream& stream);
  ~VisibleOutput() override;
  VisibleOutput(const VisibleOutput&) = delete;
  VisibleOutput& operator=(const VisibleOutput&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  // Writes what is pending, but for a character whose bytes have not all come.
  void emit();

  std::ostream& stream_;
  std::streambuf* target_;
  std::string pending_;
};

}  // namespace app
