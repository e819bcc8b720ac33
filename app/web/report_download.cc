/*
 * Produces one accounting report as an in-memory file: the options read through `param` fill a
 * reports::ReportRequest, the report is written to a temporary file, and that file is read back
 * whole. A local guard removes the file on every exit, including when writeReport or the read-back
 * throws.
 */
#include "app/web/report_download.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/reports/report.h"
#include "host/error.h"

namespace app::web {

ReportFile downloadReport(const std::string& dossier, const std::string& report,
                          const std::function<std::string(const char*)>& param) {
  const bool csv = param("format") == "csv";
  reports::ReportRequest r{dossier, report, {param("du"), param("au"), param("exercice"), param("compte"), param("journal")},
                           csv, ""};
  // Written aside under a name of its own (several people may ask at once), read back,
  // then removed whatever happens.
  static std::atomic<int> made{0};
  // The name joins the process id with a counter shared by every thread of the process, so two
  // downloads at once, here or in another process, do not share a file.
  r.output = (std::filesystem::temp_directory_path() /
              ("mirvae-etat-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + (csv ? ".csv" : ".pdf")))
                 .string();
  struct Removed {
    std::string path;
    // Errors are ignored, so a file that was never written, because the report failed first, makes
    // the destructor throw nothing.
    ~Removed() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } removed{r.output};
  reports::writeReport(r);
  std::ifstream file(r.output, std::ios::binary);
  if (!file) throw host::HostError("l'état « " + report + " » n'a pu être relu");
  std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return {report + (csv ? ".csv" : ".pdf"), csv ? "text/csv; charset=utf-8" : "application/pdf", std::move(content)};
}

}  // namespace app::web
