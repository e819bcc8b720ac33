// The French banks' statement of 120-character records: "01" the old balance, "04" a
// movement, "05" what completes the movement before it, "07" the new balance.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bank/statement.h"

namespace app::bank {

// Whether `bytes` starts like such a file (its first record is an old balance).
bool looksLikeCfonb(std::string_view bytes);

// Every statement (an old balance, its movements, a new balance) of the file.
std::vector<Statement> readCfonb(const std::string& bytes);

// An amount of `digits` whose last character carries the last digit and the sign:
// '{' and A to I are +0 to +9, '}' and J to R are -0 to -9; `decimals` count from the
// right. Nothing when it is not such an amount.
std::optional<host::Decimal> signedAmount(std::string_view digits, int decimals);

}  // namespace app::bank
