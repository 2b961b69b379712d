// Traditional zip encryption (the PKWARE stream cipher): weak, but what
// every unzip reads with a password.
#pragma once

#include <cstdint>
#include <string>

namespace quaver {

class TZipCrypto {
 public:
  explicit TZipCrypto(const std::string& password);
  // The 12-byte header that starts an entry's data; its last byte checks
  // the password against the entry's CRC.
  std::string Header(uint32_t crc);
  void Encrypt(std::string& data);

 private:
  uint8_t KeyByte() const;
  void Update(uint8_t plain);

  uint32_t keys_[3];
};

}  // namespace quaver
