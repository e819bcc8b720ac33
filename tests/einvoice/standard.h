// Electronic invoices checked against the standard's own schema and business rules.
#pragma once

#include <string>
#include <vector>

namespace einvoice_test {

// The folder of the standard's artefacts, from MIRVAE_EINVOICING_DIR; "" without it.
std::string artefacts();
#define SKIP_WITHOUT_EINVOICING_ARTEFACTS() \
  if (einvoice_test::artefacts().empty()) GTEST_SKIP() << "MIRVAE_EINVOICING_DIR absent : factures non vérifiées"

enum class Syntax { cii, ubl };

// For each XML text, what the standard refuses in it (CII: the schema's errors; both:
// each fatal finding of the rules, "[BR-CO-10]-text"); empty when it passes.
std::vector<std::vector<std::string>> findings(Syntax syntax, const std::vector<std::string>& xml);

// The texts of the nodes `path` selects in `xml` (prefixes rsm, ram, svrl), squeezed.
std::string texts(const std::string& xml, const std::string& path, const std::string& separator = " ");

}  // namespace einvoice_test
