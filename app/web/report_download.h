// The accounting reports downloaded from the page, as `mirvae etat` writes them:
// GET /api/sessions/{id}/etats/{balance|grand-livre|journaux|balance-agee} with the
// query's du, au, exercice, compte, journal (as typed on the command line) and
// format=csv for a CSV file (a PDF one otherwise). Only those who may print ask.
#pragma once

#include <functional>
#include <string>

namespace app::web {

struct ReportFile {
  std::string name;     // "balance.pdf": the name offered to save it under
  std::string type;     // its media type
  std::string content;  // the whole file
};

// The report `report` of `dossier`, each option read by `param` ("" when not given).
// HostError naming the cause when the report is refused; nothing is left behind.
ReportFile downloadReport(const std::string& dossier, const std::string& report,
                          const std::function<std::string(const char*)>& param);

}  // namespace app::web
