// The statement of the Open Financial Exchange files: SGML (1.x) or XML (2.x).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/bank/statement.h"

namespace app::bank {

// Whether `bytes` starts like such a file (an OFX header or an <OFX> element).
bool looksLikeOfx(std::string_view bytes);

// Every bank statement (STMTRS) of the file.
std::vector<Statement> readOfx(const std::string& bytes);

}  // namespace app::bank
