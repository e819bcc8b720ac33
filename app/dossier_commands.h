// The commands that set up a real company's dossier and hand its books to the tax
// office: `init --company`, `set`, `show`, `import` (a supplier's e-invoice too),
// `export --format fec`, a client invoice sent as an electronic invoice:
// `export --format cii|ubl IDENT`, and the supplier invoices received to review:
// `import --to-review`, `received`; a bank statement: `import releve --compte`.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

namespace app {

class DossierCommands {
 public:
  // Adds `set`, `show`, `import` and `received` to `program`, the company options to `init` and
  // the FEC and invoice options to `exportCommand`.
  DossierCommands(CLI::App& program, CLI::App& init, CLI::App& exportCommand);

  // Runs the command parsed when it is one of these, as `user`; nothing otherwise.
  // Throws HostError as the other commands do.
  std::optional<int> run(std::ostream& out, std::ostream& err, const std::string& user);

 private:
  CLI::App *init_, *export_, *set_, *show_, *import_, *received_;
  std::string dossier_, company_, exerciseStart_, currency_ = "EUR";
  std::string option_, value_, kind_, file_, separator_ = "tab", invoice_, account_;
  std::optional<int> year_;
  bool skipBad_ = false, toReview_ = false;
  std::optional<long long> accept_, setAside_;
  std::string reason_;
};

}  // namespace app
