// The traditional zip cipher as a reader runs it over an entry's 12-byte
// header: a password passes when the last byte decrypts to the check byte,
// the high byte of the entry's time when a descriptor follows the data, of
// its CRC otherwise. One wrong password in 256 passes by chance.
#pragma once

#include <cstdint>
#include <string>

namespace quaver::test {

class TZipCheck {
 public:
  // Whether the password passes the check of the zip's entry of that name
  // (found in the central directory), of its first entry when none is named.
  static bool Passes(const std::string& zip, const std::string& password, const std::string& name = {});

 private:
  explicit TZipCheck(const std::string& password);

  void Update(uint8_t plain);
  uint8_t Decrypt(uint8_t cipher);

  uint32_t keys_[3] = {0x12345678, 0x23456789, 0x34567890};
};

}  // namespace quaver::test
