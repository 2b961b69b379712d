#include "engine/unix_crypt.h"

#include <crypt.h>

#include <memory>

namespace quaver {

namespace {

constexpr const char* CryptAlphabet = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// The 6-bit value the algorithm takes from any salt character, written as
// the alphabet character that libcrypt reads the same way.
char CanonicalSaltChar(char c) {
  int value = static_cast<unsigned char>(c);
  if (value > 'Z') value -= 6;
  if (value > '9') value -= 7;
  value -= '.';
  return CryptAlphabet[value & 63];
}

// Only 7 bits of each of the first 8 characters enter the key; a NUL would
// end the C string early, so it goes in as 0x80, whose 7 low bits are zero too.
std::string CanonicalKey(const std::string& key) {
  std::string result = key.substr(0, 8);
  for (char& c : result)
    if (c == '\0') c = static_cast<char>(0x80);
  return result;
}

}  // namespace

std::string UnixCrypt(const std::string& key, const std::string& salt) {
  if (salt.size() != 2) return {};
  const char canonicalSalt[3] = {CanonicalSaltChar(salt[0]), CanonicalSaltChar(salt[1]), '\0'};
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_r(CanonicalKey(key).c_str(), canonicalSalt, data.get());
  if (!hash || std::string(hash).size() != 13) return {};
  return salt + std::string(hash + 2);
}

std::string DeriveScriptKey(const std::string& password) {
  const std::string first = UnixCrypt(password, ScriptKeySalt).substr(2);
  return UnixCrypt(first, ScriptKeySalt).substr(2);
}

}  // namespace quaver
