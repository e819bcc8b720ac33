/*
 * Draws random bytes from libsodium and returns them as lower-case hex, starting the library
 * first.
 */
#include "host/random.h"

#include <sodium.h>

#include <vector>

#include "host/error.h"

namespace host {

std::string randomHex(std::size_t bytes) {
  if (sodium_init() < 0) throw HostError("la source d'aléa du système est indisponible");
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // The extra byte holds the terminator sodium_bin2hex writes, and pop_back drops it, so 4 bytes
  // give 8 digits.
  std::string hex(2 * bytes + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

}  // namespace host
