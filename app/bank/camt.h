// The ISO 20022 bank-to-customer statement (camt.053, version 02 and later).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/bank/statement.h"

namespace app::bank {

// Every Stmt of the document, or nothing when `bytes` is XML of another kind.
// Throws host::HostError when the document is camt.053 but a statement cannot be read.
std::optional<std::vector<Statement>> readCamt(const std::string& bytes);

}  // namespace app::bank
