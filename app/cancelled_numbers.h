// The register of the piece numbers cancelled (NUMPI_CANCELLED), as `mirvae
// annulations` shows and prints it: the numbers drawn for operations that were not
// saved, when another had been drawn since, which justify the gaps of a journal.
#pragma once

#include <ostream>
#include <string>
#include <utility>

namespace host {
class Database;
}

namespace app {

struct CancelledRequest {
  std::string dossier;
  std::string journal;   // "" every journal
  std::string from, to;  // the days of the operations the numbers were drawn for (JJ/MM/AAAA); "" no bound
  std::string output;    // the PDF file; "" the register is written as text
};

// Writes the register on `out`, by journal, period and number, one number a line.
// Throws HostError for a bound that is no date or a journal the dossier does not have.
void listerAnnulations(host::Database& db, const CancelledRequest& request, std::ostream& out);
// Prints it as an A4 list into `request.output`, which it returns.
std::string imprimerAnnulations(const CancelledRequest& request);

// The day a command's date option gives (JJ/MM/AAAA), as stored; "" for none. Throws
// HostError naming `option` for a text that is no date.
std::string isoBound(const std::string& text, const char* option);
// The days of a period typed FROM and TO, as isoBound gives them; HostError for
// bounds the wrong way round.
std::pair<std::string, std::string> isoPeriod(const std::string& from, const std::string& to, const char* fromOption,
                                              const char* toOption);

}  // namespace app
