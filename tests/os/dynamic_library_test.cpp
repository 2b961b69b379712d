/*
 * Loads libc by name, looks up and calls a function in it, and follows the handle through a move
 * and an unload. Failed loads must leave an error text, and lookups without a library give null.
 */
#include "platform/os/dynamic_library.h"

#include <gtest/gtest.h>

// The text is built into this test program, and the last test expects exactly these bytes back.
QUAVER_HOST_VERSION_INFO("FileVersion=5.3.7.120\nProductName=os tests\n");

namespace quaver {
namespace {

TEST(DynamicLibrary, LoadsLibcAndResolvesSymbols) {
  TDynamicLibrary libc;
  ASSERT_TRUE(libc.Load("libc.so.6")) << libc.LastError();
  EXPECT_TRUE(libc.Loaded());
  EXPECT_EQ(libc.Name(), "libc.so.6");
  auto length = libc.SymbolAs<size_t (*)(const char*)>("strlen");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("quaver"), 6u);
  EXPECT_EQ(libc.Symbol("no_such_symbol_in_libc"), nullptr);

  // The move hands the library over: the source counts as unloaded, and only the new owner can
  // unload it.
  TDynamicLibrary moved = std::move(libc);
  EXPECT_FALSE(libc.Loaded());
  EXPECT_TRUE(moved.Loaded());
  moved.Unload();
  EXPECT_FALSE(moved.Loaded());
  EXPECT_EQ(moved.Symbol("strlen"), nullptr);
}

TEST(DynamicLibrary, MissingLibraryKeepsTheLoaderText) {
  TDynamicLibrary missing("libquaver_no_such_library.so");
  EXPECT_FALSE(missing.Loaded());
  EXPECT_NE(missing.LastError().find("libquaver_no_such_library.so"), std::string::npos) << missing.LastError();
  EXPECT_EQ(missing.Symbol("strlen"), nullptr);

  TDynamicLibrary unnamed;
  EXPECT_FALSE(unnamed.Load(""));
  EXPECT_FALSE(unnamed.LastError().empty());
}

TEST(DynamicLibrary, ReadsTheHostVersionText) {
  EXPECT_EQ(HostVersionInfo(), "FileVersion=5.3.7.120\nProductName=os tests\n");
  EXPECT_EQ(HostSymbol("quaver_no_such_host_symbol"), nullptr);
}

}  // namespace
}  // namespace quaver
