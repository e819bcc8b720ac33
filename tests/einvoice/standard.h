// Electronic invoices checked against the standard's own artefacts (its schema and its
// business rules), never against what this program believes of itself.
#pragma once

#include <string>
#include <vector>

namespace einvoice_test {

// The folder of the standard's artefacts, from MIRVAE_EINVOICING_DIR; "" without it.
std::string artefacts();
#define SKIP_WITHOUT_EINVOICING_ARTEFACTS() \
  if (einvoice_test::artefacts().empty()) GTEST_SKIP() << "MIRVAE_EINVOICING_DIR absent : factures non vérifiées"

enum class Syntax { cii, ubl };

// For each XML text, what the standard refuses in it: for CII, the schema's errors
// ("schéma : ..."); for both, each fatal finding of the business rules ("BR-CO-10:
// text"). Empty when the invoice passes. One Java run for all the texts.
std::vector<std::vector<std::string>> findings(Syntax syntax, const std::vector<std::string>& xml);

// The texts of the nodes `path` selects in `xml` (prefixes rsm, ram, svrl); [] for
// text that is no XML.
std::vector<std::string> nodes(const std::string& xml, const std::string& path);

}  // namespace einvoice_test
