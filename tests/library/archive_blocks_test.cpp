// Archive built-ins run by a host: files packed and unpacked by a script
// whose callback blocks write every archive event into the database and
// report it as progress; the table is read afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"
#include "tests/support/zip_password_check.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// The event as one text: EVENT:FILENAME:own items; the callback numbers
// the rows with a generator.
const char* const kCallback =
    "EXECUTE VLMBLOCK (E VARIANT) AS DECLARE VARIABLE X VARCHAR(400) = '';\n"
    "DECLARE VARIABLE A VARCHAR(20); DECLARE VARIABLE V VARCHAR(30); DECLARE VARIABLE F VARCHAR(300);\n"
    "BEGIN\n"
    "  A = E['ACTION']; V = E['EVENT']; F = E['FILENAME'];\n"
    "  IF (E['EVENT'] = 'FILEBEGIN') THEN X = E['COUNT'];\n"
    "  IF (E['EVENT'] = 'PROGRESS') THEN X = E['BYFILE'] || '%';\n"
    "  IF (E['EVENT'] = 'TMP_FILE_MOVE_BEGIN') THEN X = E['ARCHIVE'] || '<' || E['TEMP_FILE_NAME'];\n"
    "  IF (E['EVENT'] = 'TMP_FILE_PROGRESS') THEN X = E['BYFILE'] || '/' || E['BYARCHIVE'];\n"
    "  INSERT INTO EV VALUES (GEN_ID(G, 1), :A, :V, :F, :X);\n"
    "  vlmc_Progress(E['EVENT']);\n"
    "END";

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

class ArchiveBlocksTest : public LibraryTest {
 protected:
  ArchiveBlocksTest() : Path(Dir.File("archive.fdb")) {
    CreateTestDatabase(Path);
    Run("CREATE TABLE EV (N INTEGER, ACT VARCHAR(20), EVENT VARCHAR(30), FILENAME VARCHAR(300), X VARCHAR(400));\n"
        "CREATE GENERATOR G;\nCOMMIT;\n");
    fs::create_directories(Dir.Path() / "in");
    WriteFile(Dir.Path() / "in/a.txt", "alpha\n");
    WriteFile(Dir.Path() / "in/b.txt", std::string(200000, 'b'));
    WriteFile(Dir.Path() / "in/c.txt", "gamma\n");
    Log() = TCallbackLog();
  }

  void Run(const std::string& script) {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
  }

  // Runs the statements in a block with the callback text in CB and the
  // directory in D.
  void RunBlock(const std::string& statements) {
    Run("EXECUTE VLMBLOCK AS DECLARE VARIABLE CB VARCHAR(2000) = " + Quoted(kCallback) +
        ";\nDECLARE VARIABLE D VARCHAR(500) = " + Quoted(Dir.Path().string() + "/") +
        ";\nDECLARE VARIABLE N INTEGER;\nBEGIN\n" + statements + "\nEND;\nCOMMIT;\n");
  }

  // The rows with the directory cut from the file names.
  std::string Events() {
    std::string rows = QueryRows(Path, "SELECT ACT, EVENT, FILENAME, X FROM EV ORDER BY N");
    const std::string dir = Dir.Path().string() + "/";
    for (size_t at = rows.find(dir); at != std::string::npos; at = rows.find(dir)) rows.erase(at, dir.size());
    return rows;
  }

  std::string Path;
};

TEST_F(ArchiveBlocksTest, CompressionReportsFilesProgressAndTheTemporaryFile) {
  RunBlock("vlmc_CompressFile(D || 'in/a.txt,' || D || 'in/b.txt', '', 1, D || 'a.zip', 'STOREDDIRS=NONE', CB);");
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Lines.front();
  const std::string rows = Events();
  // The temporary file sits beside the archive and is named after it.
  const size_t temp = rows.find("a.zip<a.zip.");
  ASSERT_NE(temp, std::string::npos) << rows;
  const std::string tempName = rows.substr(temp + 6, rows.find('\n', temp) - temp - 6);
  EXPECT_EQ(rows,
            "COMPRESS|FILEBEGIN|in/a.txt|1\n"
            "COMPRESS|PROGRESS|in/a.txt|100%\n"
            "COMPRESS|FILEBEGIN|in/b.txt|2\n"
            "COMPRESS|PROGRESS|in/b.txt|32%\n"
            "COMPRESS|PROGRESS|in/b.txt|65%\n"
            "COMPRESS|PROGRESS|in/b.txt|98%\n"
            "COMPRESS|PROGRESS|in/b.txt|100%\n"
            "COMPRESS|TMP_FILE_MOVE_BEGIN|in/b.txt|a.zip<" + tempName + "\n"
            "COMPRESS|TMP_FILE_PROGRESS|in/b.txt|100/100\n"
            "COMPRESS|TMP_FILE_MOVE_END|in/b.txt|");
  EXPECT_FALSE(fs::exists(Dir.Path() / tempName));
  EXPECT_EQ(Log().Of("PROGRESS").size(), 10u);
  EXPECT_EQ(Log().Of("PROGRESS").front(), "PROGRESS\tFILEBEGIN");

  // Adding to the archive reads what is there first; the file name is empty
  // until a file begins.
  Run("DELETE FROM EV; COMMIT;");
  RunBlock("vlmc_CompressFile(D || 'in/c.txt', '', 1, D || 'a.zip', 'STOREDDIRS=NONE', CB);");
  EXPECT_EQ(Events().substr(0, Events().find("TMP_FILE")),
            "COMPRESS|READ||\nCOMPRESS|READ||\nCOMPRESS|FILEBEGIN|in/c.txt|1\nCOMPRESS|PROGRESS|in/c.txt|100%\n"
            "COMPRESS|");
  RunBlock("N = vlmc_DecompressFile(D || 'a.zip', '', '', D || 'out', '', NULL);"
           " INSERT INTO EV (N, X) VALUES (100, :N);");
  EXPECT_EQ(QueryRows(Path, "SELECT X FROM EV WHERE N = 100"), "3");
  EXPECT_EQ(ReadFile(Dir.Path() / "out/b.txt"), std::string(200000, 'b'));
}

TEST_F(ArchiveBlocksTest, DecompressionReportsEachFileThenItsProgress) {
  RunBlock("vlmc_CompressFile(D || 'in/a.txt,' || D || 'in/c.txt', '', 4, D || 'a.tar', 'STOREDDIRS=NONE', NULL);"
           " N = vlmc_DecompressFile(D || 'a.tar', '', '', D || 'out', '', CB);"
           " INSERT INTO EV (N, X) VALUES (100, :N);");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_EQ(Events(),
            "DECOMPRESS|FILEBEGIN|a.txt|1\nDECOMPRESS|PROGRESS|a.txt|100%\n"
            "DECOMPRESS|FILEBEGIN|c.txt|2\nDECOMPRESS|PROGRESS|c.txt|100%\n"
            "|||2");
  EXPECT_EQ(ReadFile(Dir.Path() / "out/c.txt"), "gamma\n");
  // A callback text that does not parse never runs; a blank one is none.
  Run("DELETE FROM EV; COMMIT;");
  RunBlock("N = vlmc_DecompressFile(D || 'a.tar', '', '', D || 'out2', '', 'EXECUTE VLMBLOCK AS BEGIN oops END');"
           "N = vlmc_DecompressFile(D || 'a.tar', '', '', D || 'out3', '', '  ');");
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_EQ(Events(), "");
  EXPECT_TRUE(fs::exists(Dir.Path() / "out2/a.txt") && fs::exists(Dir.Path() / "out3/a.txt"));
}

TEST_F(ArchiveBlocksTest, FailuresReachTheHostAndLeaveNoArchive) {
  RunBlock("vlmc_CompressFile(D || 'in/*.txt', '', 1, D || 'p.zip', 'PARTSIZE=10X', CB);");
  const Lines errors = Log().Of("ERROR");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors.front().find("Incorrect value for PartSize property: 10X"), std::string::npos) << errors.front();
  EXPECT_FALSE(fs::exists(Dir.Path() / "p.zip"));
  EXPECT_EQ(Events(), "");
}

// The plain export without a progress callback; a compressed value goes
// through a binary BLOB and back.
TEST_F(ArchiveBlocksTest, ExecScriptTextRunsTheBuiltins) {
  Run("CREATE TABLE Z (ID INTEGER, DATA BLOB SUB_TYPE 0); COMMIT;");
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
  const std::string dir = Dir.Path().string() + "/";
  const std::string script =
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE C BLOB SUB_TYPE 0; DECLARE VARIABLE T VARCHAR(8000);\n"
      "DECLARE VARIABLE K INTEGER;\n"
      "BEGIN\n"
      "  T = ''; FOR K = 0 TO 2000 DO T = T || vlmc_Chr(vlmc_mod(K * 7, 256));\n"
      "  C = vlmc_CompressVar(T, ''); INSERT INTO Z VALUES (1, :C);\n"
      "  SELECT DATA FROM Z WHERE ID = 1 INTO :C;\n"
      "  IF (vlmc_DecompressVar(C, '') = T AND vlmc_Length(C) < 2001) THEN INSERT INTO EV (N, X) VALUES (1, 'same');\n"
      "  vlmc_CompressFile('" + dir + "in/b.txt', '', 1, '" + dir + "p.zip', 'PASSWORD=secret;STOREDDIRS=NONE', '');\n"
      "  K = vlmc_DecompressFile('" + dir + "p.zip', '', '', '" + dir + "out', 'PASSWORD=secret', '');\n"
      "  INSERT INTO EV (N, X) VALUES (2, :K);\n"
      "END;\nCOMMIT;\n";
  Quaver().ExecScriptText(script.c_str(), OnError, OnBefore, OnAfter);
  EXPECT_TRUE(Log().Of("ERROR").empty());
  EXPECT_EQ(QueryRows(Path, "SELECT N, X FROM EV ORDER BY N"), "1|same\n2|1");
  EXPECT_EQ(ReadFile(Dir.Path() / "out/b.txt"), std::string(200000, 'b'));
}

// A failing call's message reaches the host with the password masked where
// it stands whole: a one-letter password masked inside words would be
// spelt out by the gaps, and a file name that shares its letters stays.
TEST_F(ArchiveBlocksTest, AShortPasswordIsMaskedOnlyAsAToken) {
  const struct {
    const char* Password;  // each a wrong one
    const char* Message;
  } cases[] = {
      {"a", "Cannot extract file\r\nFile name: e.txt\r\nIncorrect passphrase"},
      {"e", "Cannot extract file\r\nFile name: e.txt\r\nIncorrect passphrase"},
      {"passphrase", "Cannot extract file\r\nFile name: e.txt\r\nIncorrect ***"},
  };
  WriteFile(Dir.Path() / "in/e.txt", "epsilon\n");
  // The entry's random header lets one wrong password in 256 pass its
  // check, to fail later on the garbled data: packed again until none of
  // these passes.
  const auto passes = [&](const std::string& zip) {
    for (const auto& c : cases)
      if (TZipCheck::Passes(zip, c.Password)) return true;
    return false;
  };
  for (int packed = 0; packed == 0 || passes(ReadFile(Dir.Path() / "p.zip")); ++packed) {
    ASSERT_LT(packed, 10);
    fs::remove(Dir.Path() / "p.zip");
    RunBlock("vlmc_CompressFile(D || 'in/e.txt', '', 1, D || 'p.zip', 'PASSWORD=secret;STOREDDIRS=NONE', '');");
    ASSERT_EQ(Log().Of("ERROR"), Lines{});
    ASSERT_TRUE(TZipCheck::Passes(ReadFile(Dir.Path() / "p.zip"), "secret"));
  }
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    RunBlock("N = vlmc_DecompressFile(D || 'p.zip', '', '', D || 'out', 'PASSWORD=" + std::string(c.Password) +
             "', '');");
    const Lines errors = Log().Of("ERROR");
    ASSERT_EQ(errors.size(), 1u) << c.Password;
    EXPECT_EQ(errors[0].substr(errors[0].rfind('\t') + 1), c.Message) << c.Password;
  }
}

// A wrong password that passes the one-byte check decrypts garbage: the
// entry still fails with an error, deflated or stored, and leaves no file.
TEST_F(ArchiveBlocksTest, AWrongPasswordPassingTheCheckStillFails) {
  WriteFile(Dir.Path() / "in/e.txt", "epsilon\n");
  for (const std::string method : {"DEFLATE", "STORE"}) {
    fs::remove(Dir.Path() / "p.zip");
    RunBlock("vlmc_CompressFile(D || 'in/e.txt', '', 1, D || 'p.zip', 'COMPRESSMETHOD=" + method +
             ";PASSWORD=secret;STOREDDIRS=NONE', '');");
    ASSERT_EQ(Log().Of("ERROR"), Lines{});
    const std::string zip = ReadFile(Dir.Path() / "p.zip");
    std::string wrong;
    for (int n = 0; wrong.empty() && n < 100000; ++n)
      if (TZipCheck::Passes(zip, "w" + std::to_string(n))) wrong = "w" + std::to_string(n);
    ASSERT_FALSE(wrong.empty()) << method;
    RunBlock("N = vlmc_DecompressFile(D || 'p.zip', '', '', D || 'out', 'PASSWORD=" + wrong + "', '');");
    const Lines errors = Log().Of("ERROR");
    ASSERT_EQ(errors.size(), 1u) << method << " " << wrong;
    EXPECT_NE(errors[0].find("Cannot extract file\r\nFile name: e.txt\r\n"), std::string::npos) << errors[0];
    EXPECT_FALSE(fs::exists(Dir.Path() / "out/e.txt")) << method << " " << wrong;
    Log() = TCallbackLog();
  }
}

}  // namespace
}  // namespace quaver::test
