// File-stream built-ins run by blocks the way a host runs them: lines,
// strings, positions and handles on real files.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/library/block_builtin_test.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs small blocks that call the vlmc_fs_ built-ins on real files and checks three things: the
// lines the blocks report through vlmc_Progress, the errors that reach the host, and the bytes
// left on disk. Each test writes its input file first, then runs a block through RunBody, directly
// or by way of RunOnFile, which puts an open handle in A ahead of the body. Results are joined
// with '||' into progress lines, so one expected list pins return values, positions and order
// together. A handle lasts only as long as its block, so a test opens its file again in each block
// that needs a live stream.
class FileStreamBuiltinsTest : public BlockBuiltinTest {
 protected:
  // Runs the body with A holding the file opened with mode.
  void RunOnFile(const std::string& name, const std::string& mode, const std::string& body,
                 const std::string& after = "") {
    // The mode goes into the block text unquoted, so it must be an expression the block can
    // evaluate, such as __fmOpenRead; the name goes through Quoted.
    RunBody("A = vlmc_fs_OpenFile(" + Quoted(name) + ", " + mode + ");\n" + body, after);
  }
};

// The lines land in the database as they were read.
TEST_F(FileStreamBuiltinsTest, LinesEndAtLfWithAnOptionalCr) {
  WriteFile(Dir.File("abc.txt"), "A\r\nB\nC");
  RunIsqlScript(Dir, "CONNECT '" + Database + "';\nCREATE TABLE L (N INTEGER, T VARCHAR(10));\nCOMMIT;\n");
  // Four reads on three lines: the last meets the end of the file. The COMMIT after the block
  // makes the rows visible to QueryRows.
  RunOnFile("abc.txt", "__fmOpenRead",
            "N = 0; WHILE (N < 4) DO BEGIN N = N + 1; X = vlmc_fs_Readln(A); INSERT INTO L VALUES (:N, :X); END\n"
            "vlmc_Progress(vlmc_fs_Eof(A) || vlmc_fs_Position(A) || vlmc_fs_Size(A));", "COMMIT;\n");
  // Eof, then position 6 and size 6: A, CR, LF, B, LF, C.
  EXPECT_EQ(Progress(), (Lines{"True66"}));
  // The read past the end stores an empty string, not NULL, which would have made the whole
  // concatenation NULL.
  EXPECT_EQ(QueryRows(Database, "SELECT N, '[' || T || ']' FROM L ORDER BY N"), "1|[A]\n2|[B]\n3|[C]\n4|[]");
  EXPECT_TRUE(Errors().empty());
}

TEST_F(FileStreamBuiltinsTest, LongLinesComeInPiecesAndLoneCrsStay) {
  WriteFile(Dir.File("long.txt"), std::string(20000, 'x') + "\na\rb\r\n\n");
  // The length is taken before the CR is spelled out, so a, CR, b counts as 3.
  RunOnFile("long.txt", "__fmOpenRead",
            "N = 0; WHILE (N < 5) DO BEGIN N = N + 1; X = vlmc_fs_Readln(A);\n"
            "vlmc_Progress(vlmc_Length(X) || ':' || vlmc_StringReplace(X, vlmc_Chr(13), '<CR>', 1) || ':' ||"
            " vlmc_fs_Position(A)); END");
  // The 20000 x come as 16384 and 3616, and the second read also consumes the LF: position 20001.
  // The next line takes 5 bytes (20006), the empty one 1 (20007), and a read at the end moves
  // nothing.
  EXPECT_EQ(Progress(), (Lines{"16384:" + std::string(16384, 'x') + ":16384", "3616:" + std::string(3616, 'x') + ":20001",
                               "3:a<CR>b:20006", "0::20007", "0::20007"}));
}

TEST_F(FileStreamBuiltinsTest, StringsPositionsAndSeeks) {
  WriteFile(Dir.File("data.bin"), "0123456789");
  // An unknown origin, 3, gives -1 and leaves the position at 3. Adding 65536 to the origin
  // changes nothing: 5 + 1 is 6. Writing NULL gives 0, Writeln of '' gives 2 for its CR LF, and
  // handle 0 writes nothing. SetSize cuts the 15 bytes to 4 and the position lands there. Asking
  // for 9 of those 4 bytes raises an error the block catches.
  RunOnFile("data.bin", "__fmOpenReadWrite",
            "vlmc_Progress(vlmc_fs_ReadString(A, 3) || '|' || vlmc_fs_Position(A));\n"
            "vlmc_Progress(vlmc_fs_Seek(A, 0, 3) || '|' || vlmc_fs_Position(A));\n"
            "vlmc_Progress(vlmc_fs_Seek(A, -2, __soFromEnd) || '|' || vlmc_fs_ReadString(A, NULL));\n"
            "vlmc_Progress(vlmc_fs_Seek(A, 4, __soFromBeginning) || '|' || vlmc_fs_Seek(A, 1, __soFromCurrent));\n"
            "vlmc_Progress(vlmc_fs_Seek(A, 1, 65536 + __soFromCurrent));\n"
            "vlmc_Progress(vlmc_fs_ReadString(A, NULL) || '|' || vlmc_fs_Eof(A));\n"
            "vlmc_Progress(vlmc_fs_WriteString(A, NULL) || '|' || vlmc_fs_Writeln(A, '') || '|' ||"
            " vlmc_fs_WriteString(A, 'end') || '|' || vlmc_fs_WriteString(0, 'x'));\n"
            "vlmc_Progress(vlmc_fs_SetSize(A, 4) || '|' || vlmc_fs_Position(A) || '|' || vlmc_fs_Size(A));\n"
            "vlmc_fs_Seek(A, 0, 0); TRY vlmc_Progress(vlmc_fs_ReadString(A, 9));"
            " EXCEPT vlmc_Progress(vlmc_GetLastError()); END\n"
            "vlmc_Progress(vlmc_fs_Position(A) || '|' || vlmc_fs_Seek(A, 1, 0) || vlmc_fs_ReadString(A, 2));");
  // The short read consumed what was left; the handle stays open.
  EXPECT_EQ(Progress(), (Lines{"012|3", "-1|3", "8|89", "4|5", "6", "6789|True", "0|2|3|0", "4|4|4",
                               "Stream read error", "4|112"}));
  // The read error was handled by the block's own EXCEPT, so the host hears of none.
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(ReadFile(Dir.File("data.bin")), "0123");
}

TEST_F(FileStreamBuiltinsTest, OpeningCreatingAndClosing) {
  WriteFile(Dir.File("old.txt"), "old content");
  // A failed open gives NULL, whether the file is missing, the name empty or the mode 3. Closing
  // gives 0 even when repeated or given NULL, and a write to a closed handle gives 0. With 65536
  // added, __fmCreate still empties old.txt, so the later read through X finds an empty string.
  RunBody("vlmc_Progress(vlmc_fs_OpenFile(" + Quoted("missing.txt") + ", __fmOpenRead));\n"
          "A = vlmc_fs_OpenFile(" + Quoted("new.txt") + ", __fmCreate); vlmc_Progress(vlmc_fs_Size(A));\n"
          "vlmc_fs_Writeln(A, 'first'); vlmc_fs_WriteString(A, 12.5);\n"
          "vlmc_Progress(vlmc_fs_CloseFile(A) || vlmc_fs_CloseFile(A) || vlmc_fs_CloseFile(NULL));\n"
          "vlmc_Progress(vlmc_fs_WriteString(A, 'late'));\n"
          "B = vlmc_fs_OpenFile(" + Quoted("old.txt") + ", 65536 + __fmCreate); vlmc_Progress(vlmc_fs_Size(B));\n"
          "X = vlmc_fs_OpenFile(" + Quoted("old.txt") + ", 65536); vlmc_Progress(vlmc_fs_ReadString(X, NULL));\n"
          "vlmc_Progress(vlmc_fs_OpenFile(" + Quoted("") + ", __fmOpenRead));\n"
          "vlmc_Progress(vlmc_fs_OpenFile(" + Quoted("old.txt") + ", 3));");
  EXPECT_EQ(Progress(), (Lines{"<NULL>", "0", "000", "0", "0", "", "<NULL>", "<NULL>"}));
  EXPECT_EQ(ReadFile(Dir.File("new.txt")), "first\r\n12.5");
  EXPECT_FALSE(fs::exists(Dir.File("missing.txt")));
  // These failures show only in the returned values; the error callback is not called.
  EXPECT_TRUE(Errors().empty());
}

// Handles that are no open stream of the running block fail clearly; a
// block's streams close with it, so its handles are dead in the next one.
TEST_F(FileStreamBuiltinsTest, HandlesDieWithTheirBlock) {
  WriteFile(Dir.File("kept.txt"), "line\n");
  // The handle's value is saved to a file because that outlives the block; later blocks load it
  // back into A.
  RunOnFile("kept.txt", "__fmOpenReadWrite",
            "vlmc_SaveToFile(" + Quoted("handle.txt") + ", A, __stfOverwrite); vlmc_fs_Seek(A, 0, __soFromEnd);"
            " vlmc_fs_WriteString(A, 'tail');");
  EXPECT_EQ(ReadFile(Dir.File("kept.txt")), "line\ntail");
  const std::string handle = ReadFile(Dir.File("handle.txt"));
  const std::string invalid = "Invalid file handle " + handle + ": no file stream of this block is open under it";
  const char* calls[] = {"vlmc_fs_Readln(A)", "vlmc_fs_Eof(A)", "vlmc_fs_Size(A)", "vlmc_fs_Position(A)",
                         "vlmc_fs_Seek(A, 0, 0)", "vlmc_fs_SetSize(A, 0)", "vlmc_fs_Writeln(A, 'x')"};
  // WriteString, CloseFile and ReadString answer a dead handle with 0, 0 and NULL, while each call
  // in the list raises an error. It does so before its vlmc_Progress runs, hence just two progress
  // lines.
  for (const char* call : calls) {
    // A fresh log for each round, since the checks compare the whole list of messages.
    Log() = TCallbackLog();
    RunBody("A = vlmc_LoadFromFile(" + Quoted("handle.txt") + ");\n"
            "vlmc_Progress(vlmc_fs_WriteString(A, 'x') || vlmc_fs_CloseFile(A)); vlmc_Progress(vlmc_fs_ReadString(A, 1));\n"
            "vlmc_Progress(" + std::string(call) + ");");
    EXPECT_EQ(Progress(), (Lines{"00", "<NULL>"})) << call;
    EXPECT_EQ(Errors(), Lines{invalid}) << call;
  }
  Log() = TCallbackLog();
  RunBody("vlmc_fs_Readln(12345678);");
  EXPECT_EQ(Errors(), Lines{"Invalid file handle 12345678: no file stream of this block is open under it"});
  // Neither the writes of 'x' nor SetSize to 0 through the dead handle reached the file.
  EXPECT_EQ(ReadFile(Dir.File("kept.txt")), "line\ntail");
}

TEST_F(FileStreamBuiltinsTest, BadArgumentsFailWithTheConversionError) {
  WriteFile(Dir.File("f.txt"), "x");
  // NULL is refused here as the text of Writeln, though WriteString accepts it, and 'abc' fails as
  // a handle because it does not convert, unlike the dead handles that WriteString answers with 0.
  const char* calls[] = {"vlmc_fs_Writeln(A, NULL)", "vlmc_fs_Readln(NULL)", "vlmc_fs_Seek(A, NULL, 0)",
                         "vlmc_fs_OpenFile(NULL, 0)", "vlmc_fs_WriteString('abc', 'x')"};
  for (const char* call : calls) {
    Log() = TCallbackLog();
    RunOnFile("f.txt", "__fmOpenReadWrite", "vlmc_Progress(" + std::string(call) + ");");
    EXPECT_EQ(Errors(), Lines{"Invalid variant type conversion"}) << call;
  }
}

}  // namespace
}  // namespace quaver::test
