/*
 * Pins the results of the DES-based crypt function and of the script key built from it. A hash is
 * the two salt characters followed by 11 more.
 */
#include "engine/unix_crypt.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

// True for an empty text too, so callers check the length separately.
bool InCryptAlphabet(const std::string& text) {
  return text.find_first_not_of("./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") ==
         std::string::npos;
}

TEST(UnixCrypt, GivesTheTraditionalHash) {
  EXPECT_EQ(UnixCrypt("password", "ab"), "abJnggxhB/yWI");
  EXPECT_EQ(UnixCrypt("", "ab"), "abmF1QH4PEr.E");  // the all-zero key
  // The first eight characters count; the rest is ignored.
  EXPECT_EQ(UnixCrypt("password", "ab"), UnixCrypt("passwordXYZ", "ab"));
}

TEST(UnixCrypt, OnlySevenBitsOfEachCharacterCount) {
  EXPECT_EQ(UnixCrypt("\xE1", "ab"), UnixCrypt("a", "ab"));
  // The explicit length keeps the embedded zero. "\x80" has seven zero low bits and acts the same.
  // The literal is split because "b" would otherwise join the hex escape.
  EXPECT_EQ(UnixCrypt(std::string("a\0b", 3), "ab"), UnixCrypt("a\x80" "b", "ab"));
  EXPECT_NE(UnixCrypt(std::string("a\0b", 3), "ab"), UnixCrypt("a", "ab"));
}

TEST(UnixCrypt, AnySaltOfTwoCharactersIsKept) {
  const std::string hash = UnixCrypt("x", "a!");
  ASSERT_EQ(hash.size(), 13u);
  EXPECT_EQ(hash.substr(0, 2), "a!");
  EXPECT_TRUE(InCryptAlphabet(hash.substr(2)));
  EXPECT_EQ(hash.substr(2), UnixCrypt("x", "an").substr(2));  // "!" carries the 6 bits of "n"
  EXPECT_EQ(UnixCrypt("x", std::string(2, '\0')).size(), 13u);
}

TEST(UnixCrypt, OtherSaltLengthsGiveNothing) {
  EXPECT_EQ(UnixCrypt("x", "a"), "");
  EXPECT_EQ(UnixCrypt("x", "abc"), "");
  EXPECT_EQ(UnixCrypt("x", ""), "");
}

// The salt is stripped after each round, hence 11 characters.
TEST(DeriveScriptKey, HashesTwiceWithTheFixedSalt) {
  const std::string key = DeriveScriptKey("secret");
  ASSERT_EQ(key.size(), 11u);
  EXPECT_TRUE(InCryptAlphabet(key));
  EXPECT_EQ(key, UnixCrypt(UnixCrypt("secret", ScriptKeySalt).substr(2), ScriptKeySalt).substr(2));
  EXPECT_NE(key, DeriveScriptKey("secreT"));
}

}  // namespace
}  // namespace quaver
