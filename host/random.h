// Secrets the server hands out (screen session ids, sign-in cookies, salts), drawn
// from the system's cryptographic source.
#pragma once

#include <cstddef>
#include <string>

namespace host {

// `bytes` random bytes from the system's cryptographic source, as 2 × `bytes`
// lower-case hex digits.
std::string randomHex(std::size_t bytes);

}  // namespace host
