/*
 * Checks how TProtectedScriptSource turns a file into script text, whether the file is plain,
 * keyed by its own 1024-byte key block, or keyed by that block and a password. Most cases build
 * the file bytes with the test helpers, pass them through ReadAll and compare text, key block and
 * messages with what went in, so reading has to be the exact inverse of the helpers' encoding.
 */
#include "engine/protected_script.h"

#include <gtest/gtest.h>

#include "engine/memory_stream64.h"
#include "engine/unix_crypt.h"
#include "tests/support/protected_script_file.h"

namespace quaver {
namespace {

struct TReadResult {
  std::string Text;
  // Stays empty for a plain file; a protected one fills it even when the password is missing.
  std::string KeyBlock;
  std::vector<std::string> Errors;
};

// Reads chunks until an empty one comes. That is the only end mark, so a refused file shows up as
// an empty Text together with a message in Errors.
TReadResult ReadAll(const std::string& fileBytes, const std::string& password = "") {
  TMemoryStream64 stream;
  if (!fileBytes.empty()) stream.WriteBuffer(fileBytes.data(), static_cast<int32_t>(fileBytes.size()));
  stream.SetPosition(0);
  TReadResult result;
  TProtectedScriptSource source(stream, result.KeyBlock, password,
                                [&result](const std::string& message) { result.Errors.push_back(message); });
  for (std::string chunk = source.ReadChunk(); !chunk.empty(); chunk = source.ReadChunk()) result.Text += chunk;
  return result;
}

// Numbered rows, cut to exactly the size asked for. A shorter text is a prefix of a longer one:
// size 40 gives the first row of 27 bytes and "INSERT INTO T", which the cut-short test relies on.
std::string ScriptOfSize(size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += "INSERT INTO T VALUES (" + std::to_string(i) + ");\r\n";
  text.resize(size);
  return text;
}

TEST(ProtectedScript, EffectiveKeyBlockTurnsBy768) {
  const std::string stored = test::TestKeyBlock(1);
  const std::string effective = EffectiveKeyBlock(stored);
  ASSERT_EQ(effective.size(), stored.size());
  // Index 0 takes stored byte 768 and 255 takes 1023; then the index wraps, so 256 takes 0 and
  // 1023 takes 767.
  for (size_t i : {0u, 255u, 256u, 1023u}) EXPECT_EQ(effective[i], stored[(i + 768) % 1024]) << i;
  EXPECT_EQ(test::StoredKeyBlock(effective), stored);
}

TEST(ProtectedScript, KeyOnlyFilesReadAsTheirPlainText) {
  const std::string key = test::TestKeyBlock(2);
  for (size_t size : {size_t{1}, size_t{1024}, size_t{1025}, size_t{5000}, size_t{256000}, size_t{600123}}) {
    const std::string plain = ScriptOfSize(size);
    const TReadResult read = ReadAll(test::ProtectScript(plain, key, 0));
    EXPECT_TRUE(read.Errors.empty()) << size;
    EXPECT_EQ(read.KeyBlock, key) << size;
    EXPECT_TRUE(read.Text == plain) << size;
  }
}

TEST(ProtectedScript, EveryThousandTwentyFifthByteIsStoredPlain) {
  const std::string plain = ScriptOfSize(3000);
  const std::string file = test::ProtectScript(plain, test::TestKeyBlock(3), 0);
  // The period is 1025, one more than the key block: offsets 1024 and 2049 are the last bytes of
  // the first two rounds.
  for (size_t j : {1024u, 2049u}) EXPECT_EQ(file[ProtectedHeaderSize + j], plain[j]) << j;
}

TEST(ProtectedScript, PlainFilesAreReadUnchanged) {
  for (size_t size : {size_t{5}, size_t{1035}, size_t{1036}, size_t{300000}}) {
    const std::string plain = ScriptOfSize(size);
    const TReadResult read = ReadAll(plain);
    EXPECT_TRUE(read.Text == plain) << size;
    EXPECT_TRUE(read.KeyBlock.empty());
    EXPECT_TRUE(read.Errors.empty());
  }
}

TEST(ProtectedScript, PlainFilesSkipALeadingByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  for (const std::string& plain : {std::string(), std::string("x"), ScriptOfSize(20), ScriptOfSize(3000)}) {
    const TReadResult read = ReadAll(bom + plain);
    EXPECT_TRUE(read.Text == plain) << plain.size();
    EXPECT_TRUE(read.Errors.empty());
  }
  // Only at the very start, and a protected file decodes to exactly its text.
  EXPECT_EQ(ReadAll("x" + bom).Text, "x" + bom);
  const std::string key = test::TestKeyBlock(7);
  EXPECT_TRUE(ReadAll(test::ProtectScript(bom + ScriptOfSize(50), key, 0)).Text == bom + ScriptOfSize(50));
}

TEST(ProtectedScript, PasswordFlagWithoutPasswordEndsTheScript) {
  const std::string key = test::TestKeyBlock(4);
  const TReadResult read = ReadAll(test::ProtectScript(ScriptOfSize(2000), key, 1));
  ASSERT_EQ(read.Errors.size(), 1u);
  EXPECT_EQ(read.Errors[0], "Script is password-protected but no password specified!");
  EXPECT_EQ(read.Text, "");
  EXPECT_FALSE(read.KeyBlock.empty());  // the file counts as protected
}

// The reader turns the stored block first and then subtracts the key text, repeated along the
// block. The test goes the other way: it adds the key text, stores the turned sum and encodes the
// script with the key itself. Sums wrap at 256, so 250 + 70 is kept as 64, and 64 - 70 gives 250
// again. Flag 7 asks for the password just as flag 1 does.
TEST(ProtectedScript, PasswordLowersTheKeyBlockByTheDerivedKeyText) {
  const std::string key = test::TestKeyBlock(5);
  const std::string keyText = DeriveScriptKey("secret");
  std::string effective = key;
  for (size_t i = 0; i < effective.size(); ++i)
    effective[i] = static_cast<char>(static_cast<unsigned char>(key[i]) +
                                     static_cast<unsigned char>(keyText[i % keyText.size()]));
  const std::string plain = ScriptOfSize(4000);
  const TReadResult read = ReadAll(test::ProtectScriptStored(plain, key, 7, test::StoredKeyBlock(effective)), "secret");
  EXPECT_TRUE(read.Errors.empty());
  EXPECT_TRUE(read.Text == plain);
}

TEST(ProtectedScript, TaggedFileCutShortIsReported) {
  const std::string key = test::TestKeyBlock(6);
  const std::string whole = test::ProtectScript(ScriptOfSize(100), key, 0);
  for (size_t size : {size_t{10}, size_t{11}, size_t{500}, size_t{1034}}) {
    const TReadResult read = ReadAll(whole.substr(0, size));
    EXPECT_EQ(read.Errors.size(), 1u) << size;
    EXPECT_EQ(read.Text, "") << size;
  }
  // Cut inside the script bytes: what is there decodes.
  const TReadResult partial = ReadAll(whole.substr(0, ProtectedHeaderSize + 40));
  // Past the header a cut file simply reads as a shorter script.
  EXPECT_TRUE(partial.Errors.empty());
  EXPECT_EQ(partial.Text, ScriptOfSize(40));
}

}  // namespace
}  // namespace quaver
