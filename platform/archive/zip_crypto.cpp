/*
 * Encrypts with three keys that the password sets up and each plain byte advances, so one object
 * serves one entry: Header first, then Encrypt over its data in order.
 */
#include "platform/archive/zip_crypto.h"

#include <zlib.h>

#include <random>

namespace quaver {
namespace {

uint32_t CrcByte(uint32_t crc, uint8_t b) { return get_crc_table()[(crc ^ b) & 0xff] ^ (crc >> 8); }

}  // namespace

TZipCrypto::TZipCrypto(const std::string& password) : keys_{305419896u, 591751049u, 878082192u} {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

uint8_t TZipCrypto::KeyByte() const {
  const uint32_t temp = (keys_[2] | 2) & 0xffff;
  return static_cast<uint8_t>((temp * (temp ^ 1)) >> 8);
}

void TZipCrypto::Update(uint8_t plain) {
  keys_[0] = CrcByte(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
  keys_[2] = CrcByte(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

std::string TZipCrypto::Header(uint32_t crc) {
  std::random_device random;
  std::string header(12, '\0');
  // Random bytes advance the keys, so entries under one password get different key streams.
  for (size_t i = 0; i < 11; ++i) header[i] = static_cast<char>(random() & 0xff);
  header[11] = static_cast<char>(crc >> 24);
  Encrypt(header);
  return header;
}

void TZipCrypto::Encrypt(std::string& data) {
  for (char& c : data) {
    // Kept because the keys advance on the plain byte, which the next line overwrites.
    const auto plain = static_cast<uint8_t>(c);
    c = static_cast<char>(plain ^ KeyByte());
    Update(plain);
  }
}

}  // namespace quaver
