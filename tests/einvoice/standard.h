// Electronic invoices checked against the standard's own artefacts (its schema and its
// business rules), never against what this program believes of itself.
#pragma once

#include <string>
#include <vector>

namespace einvoice_test {

// The folder of the standard's artefacts, from MIRVAE_EINVOICING_DIR; "" without it.
std::string artefacts();

// Skips the test when the artefacts are not at hand.
#define SKIP_WITHOUT_EINVOICING_ARTEFACTS()                                                  \
  if (einvoice_test::artefacts().empty())                                                    \
  GTEST_SKIP() << "MIRVAE_EINVOICING_DIR n'est pas défini : factures électroniques non vérifiées"

enum class Syntax { cii, ubl };

// For each XML text, what the standard refuses in it: for CII, each error of the
// schema ("schéma : ..."); for both, each fatal finding of the business rules
// ("BR-CO-10: text"). Empty when the invoice passes. One Java run for all the texts.
std::vector<std::vector<std::string>> findings(Syntax syntax, const std::vector<std::string>& xml);

}  // namespace einvoice_test
