// Makes protected script files for tests: the tag, the flag byte, the stored
// key block and the script's bytes raised by the key stream.
#pragma once

#include <string>

namespace quaver::test {

// A 1024-byte key block that differs with the seed.
std::string TestKeyBlock(unsigned seed);

// The stored block the reader turns into the effective block key.
std::string StoredKeyBlock(const std::string& key);

// The file bytes of plain protected under the effective key block key (the
// block the reader ends up with), with the flag byte.
std::string ProtectScript(const std::string& plain, const std::string& key, char flag);

// The same, with the stored block given as is.
std::string ProtectScriptStored(const std::string& plain, const std::string& key, char flag,
                                const std::string& stored);

}  // namespace quaver::test
