// A close or sync the system refuses (the late write error of a network
// file system, FUSE or a quota) is the writer's error. Each writer runs in
// the example host quaver-run twice: as it is, then with the close of its
// file failing (a preloaded stand-in for close and fsync); an archive
// written through a temporary file stays as it was, or is not made at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "tests/library/db_tools_fixture.h"

namespace quaver::test {
namespace {

class CloseFailureTest : public DbToolsTest {
 protected:
  void SetUp() override {
    if (!FileExists(Program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
    // The target lacks the rows: the table comparison writes them, blobs too.
    ASSERT_EQ(RunIsqlScript(Dir, "CONNECT '" + Target + "';\nDELETE FROM ITEMS;\nCOMMIT;\n"), "");
    std::filesystem::create_directory(Dir.File("in"));
    WriteFile(Dir.File("in/a.txt"), "some text to pack");
  }

  // The script run by the host connected to the master; closes and syncs of
  // the files matching one of the patterns (separated by ":") fail.
  ProcessResult Host(const std::string& script, const std::string& failing) {
    WriteFile(Dir.File("run.sql"), script);
    ProcessOptions options;
    options.Arguments = {"env", "LD_PRELOAD=" + Preload(), "QUAVER_FAIL_CLOSE=" + failing, Program,
                         "--connect", ConnectParams(Master), Dir.File("run.sql")};
    options.TimeoutMs = 120000;
    return RunProcess(options);
  }

  static std::string Preload() {
    const std::string shim = (BuildDir() / "tests" / "close_failure.so").string();
#if defined(QUAVER_ASAN_RUNTIME) && !defined(__clang__)
    // A shared sanitizer runtime must come first.
    return QUAVER_ASAN_RUNTIME ":" + shim;
#else
    return shim;
#endif
  }

  // A block with D the master's connection and T the target's.
  std::string Block(const std::string& call) const {
    return "EXECUTE VLMBLOCK AS DECLARE VARIABLE D VARIANT; DECLARE VARIABLE T VARIANT;\nBEGIN\n"
           "  D = vlmc_GetDefaultConnection();\n"
           "  T = vlmc_CreateConnection(__ctFirebird, 'DBName=" + Target + ";user=SYSDBA;names=UTF8');\n  " +
           call + ";\nEND;\n";
  }

  std::string Compress(const std::string& archive, int type) const {
    return "vlmc_CompressFile('" + Dir.File("in/a.txt") + "', '', " + std::to_string(type) + ", '" +
           Dir.File(archive) + "', 'STOREDDIRS=NONE', '')";
  }

  const std::string Program = (BuildDir() / "quaver-run").string();
};

// One run writes with every writer, then one where each close fails: each
// writer's statement reports the error.
TEST_F(CloseFailureTest, ARefusedCloseIsTheWritersError) {
  const char* const kStream = "Stream write error";
  const char* const kArchive = "Input/output error";
  const std::string rows = "SELECT ID, NAME, NOTE FROM ITEMS";
  const struct {
    std::string Statement;  // as the error line names it
    const char* Error;
  } cases[] = {
      {"vlmc_SaveToFile('" + Dir.File("fail-saved.txt") + "', 'text', 0)", kStream},
      {Compress("fail-made.zip", 1), kArchive},
      {Compress("fail-added.zip", 1), kArchive},
      {Compress("fail-made.tar", 4), kArchive},
      {Compress("fail-added.tar", 4), kArchive},
      // Each file goes through a temporary one beside it.
      {"vlmc_DecompressFile('" + Dir.File("fail-added.zip") + "', '', '', '" + Dir.File("unpacked") +
           "', 'OverwriteMode=Overwrite', '')",
       "Cannot write file a.txt: Input/output error"},
      {"vlmc_ExtractMetadata(D, '" + Dir.File("fail-ddl.sql") + "', 'Tables=ITEMS', '')", kStream},
      // Only the blob file fails, here and below.
      {"vlmc_ExtractMetadata(D, '" + Dir.File("data.sql") + "', 'Tables=ITEMS;DataTables=ITEMS;ExtractBLOBs', '')",
       kStream},
      {"vlmc_CompareTables(D, T, 'ITEMS', 'ITEMS', '" + Dir.File("fail-diff.sql") + "', '', '')", kStream},
      {"vlmc_CompareTables(D, T, 'ITEMS', 'ITEMS', '" + Dir.File("blobs.sql") + "', '', '')", kStream},
  };
  std::string script;
  for (const auto& c : cases) script += Block(c.Statement);
  // Closed by the next OUTPUT; a blob side file; closed by the end of the run.
  script += "OUTPUT '" + Dir.File("fail-rows.txt") + "';\n" + rows + ";\nOUTPUT;\n";
  script += "OUTPUT '" + Dir.File("rows.sql") + "' AS INSERT;\n" + rows + ";\nOUTPUT;\n";
  script += "OUTPUT '" + Dir.File("fail-end.txt") + "';\n" + rows + ";\n";
  const ProcessResult clean = Host(script, "");
  ASSERT_EQ(clean.ExitCode, 0) << clean.Out << clean.Err;
  const std::string zip = ReadFile(Dir.File("fail-added.zip")), tar = ReadFile(Dir.File("fail-added.tar"));
  for (const char* made : {"fail-made.zip", "fail-made.tar"}) std::filesystem::remove(Dir.File(made));
  WriteFile(Dir.File("unpacked/a.txt"), "unpacked before");

  const ProcessResult failed = Host(script, Dir.File("fail-*") + ":" + Dir.File("*.lob") + ":" + Dir.File("unpacked/*"));
  EXPECT_EQ(failed.ExitCode, 1) << failed.Out << failed.Err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Statement);
    const size_t line = failed.Out.find("ERROR\t" + c.Statement + "\t");
    ASSERT_NE(line, std::string::npos) << failed.Out;
    EXPECT_NE(failed.Out.substr(line, failed.Out.find('\n', line) - line).find(c.Error), std::string::npos);
  }
  // The three OUTPUT files, closed by a statement or by the run's end.
  size_t outputs = 0;
  for (size_t at = 0; (at = failed.Out.find("\nERROR\t\tStream write error\n", at)) != std::string::npos; ++at)
    ++outputs;
  EXPECT_EQ(outputs, 3u) << failed.Out;
  // A file written through a temporary one stays as it was, or is not made
  // at all; no temporary file stays beside it.
  EXPECT_EQ(ReadFile(Dir.File("fail-added.zip")), zip);
  EXPECT_EQ(ReadFile(Dir.File("fail-added.tar")), tar);
  EXPECT_EQ(ReadFile(Dir.File("unpacked/a.txt")), "unpacked before");
  EXPECT_FALSE(std::filesystem::exists(Dir.File("fail-made.zip")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("fail-made.tar")));
  for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.find(".zip.") == std::string::npos && name.find(".tar.") == std::string::npos) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.File("unpacked")), {}), 1);
}

}  // namespace
}  // namespace quaver::test
