/*
 * Builds the file as tag, flag, stored key block and script bytes, each byte raised modulo 256 by
 * a repeating key.
 */
#include "tests/support/protected_script_file.h"

namespace quaver::test {
namespace {

constexpr size_t kKeySize = 1024;
constexpr size_t kChunkSize = 256000;

}  // namespace

std::string TestKeyBlock(unsigned seed) {
  std::string block(kKeySize, '\0');
  // The values run from 1 to 251, so no byte is zero; seed 0 starts with 2, seed 1 with 15.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 7 + seed * 13 + 1) % 251 + 1);
  return block;
}

std::string ProtectScriptStored(const std::string& plain, const std::string& key, char flag,
                                const std::string& stored) {
  std::string data = plain;
  for (size_t j = 0; j < data.size(); ++j) {
    // The key cycle is 1025 long, and its last step adds nothing: byte 1024 stays plain, byte 1025
    // takes key[0]. Each chunk restarts it, so byte 256000 takes key[0], not key[775].
    const size_t k = (j % kChunkSize) % (kKeySize + 1);
    const unsigned char add = k < kKeySize ? static_cast<unsigned char>(key[k]) : 0;
    data[j] = static_cast<char>(static_cast<unsigned char>(data[j]) + add);
  }
  return std::string("VLMESF_QXT") + flag + stored + data;
}

// The reader turns the stored block by 768 bytes; it is stored turned back.
std::string StoredKeyBlock(const std::string& key) { return key.substr(256) + key.substr(0, 256); }

std::string ProtectScript(const std::string& plain, const std::string& key, char flag) {
  return ProtectScriptStored(plain, key, flag, StoredKeyBlock(key));
}

}  // namespace quaver::test
