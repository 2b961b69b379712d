/*
 * Tests a password against an entry of a traditionally encrypted zip without unpacking its data.
 * Passes locates the entry's local header, seeds the three keys from the password and decrypts the
 * 12 header bytes in order. Each plain byte feeds back into the keys, so no byte may be skipped or
 * read twice.
 */
#include "tests/support/zip_password_check.h"

#include <stdexcept>

namespace quaver::test {
namespace {

// The little-endian number of size bytes at offset.
uint32_t At(const std::string& zip, size_t offset, int size) {
  uint32_t value = 0;
  // Bytes 50 4b read as 0x4b50; at() throws when the offset lies past the end.
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(zip.at(offset + i));
  return value;
}

// The offset of the entry's local header, read from the central directory
// the end record (with no comment) points to.
size_t LocalHeader(const std::string& zip, const std::string& name) {
  // The end record is 22 bytes long and holds the directory's offset at 16; any other signature
  // ends the walk.
  for (size_t at = At(zip, zip.size() - 22 + 16, 4); At(zip, at, 4) == 0x02014b50;
       at += 46 + At(zip, at + 28, 2) + At(zip, at + 30, 2) + At(zip, at + 32, 2))
    if (zip.compare(at + 46, At(zip, at + 28, 2), name) == 0) return At(zip, at + 42, 4);
  throw std::runtime_error("no zip entry " + name);
}

uint32_t Crc(uint32_t crc, uint8_t byte) {
  crc ^= byte;
  // The subtraction gives all ones when the low bit is set, else zero, so the polynomial applies
  // only then.
  for (int bit = 0; bit < 8; ++bit) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
  return crc;
}

}  // namespace

TZipCheck::TZipCheck(const std::string& password) {
  for (char c : password) Update(static_cast<uint8_t>(c));
}

bool TZipCheck::Passes(const std::string& zip, const std::string& password, const std::string& name) {
  const size_t entry = name.empty() ? 0 : LocalHeader(zip, name);
  const auto at = [&](size_t offset, int size) { return At(zip, entry + offset, size); };
  const uint8_t check = static_cast<uint8_t>(at(6, 2) & 8 ? at(10, 2) >> 8 : at(14, 4) >> 24);
  TZipCheck cipher(password);
  uint8_t plain = 0;
  for (size_t i = entry + 30 + at(26, 2) + at(28, 2), end = i + 12; i < end; ++i)
    plain = cipher.Decrypt(static_cast<uint8_t>(zip.at(i)));
  return plain == check;
}

void TZipCheck::Update(uint8_t plain) {
  keys_[0] = Crc(keys_[0], plain);
  keys_[1] = (keys_[1] + (keys_[0] & 0xff)) * 134775813u + 1;
  keys_[2] = Crc(keys_[2], static_cast<uint8_t>(keys_[1] >> 24));
}

uint8_t TZipCheck::Decrypt(uint8_t cipher) {
  const uint32_t t = (keys_[2] | 2) & 0xffff;
  const uint8_t plain = cipher ^ static_cast<uint8_t>(t * (t ^ 1) >> 8);
  Update(plain);
  return plain;
}

}  // namespace quaver::test
