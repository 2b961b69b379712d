// The diagram editor stays out of the library: libquaver.so needs no cairo
// and exports its six functions only.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

// Runs ldd and nm on the built libquaver.so through a shell pipe and checks their output: no
// dependency may name cairo, and the exported symbols must equal a fixed set of six.
std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

TEST(LibraryBoundary, NoCairoAndTheSixExportsOnly) {
  const std::string library = "'" + (BuildDir() / "libquaver.so").string() + "'";
  const std::string needed = Output("ldd " + library);
  // Output returns an empty text when the pipe cannot be opened, which would pass the cairo check
  // below; finding libc.so first proves that ldd answered.
  ASSERT_NE(needed.find("libc.so"), std::string::npos) << needed;
  EXPECT_EQ(needed.find("cairo"), std::string::npos) << needed;
  std::set<std::string> exported;
  std::istringstream symbols(Output("nm -D --defined-only " + library));
  std::string address, kind, name;
  while (symbols >> address >> kind >> name) exported.insert(name);
  EXPECT_EQ(exported, (std::set<std::string>{"Connect", "Disconnect", "ExecScriptFile", "ExecScriptFile2",
                                              "ExecScriptText", "ExecScriptText2"}));
}

}  // namespace
}  // namespace quaver::test
