// Regular expressions, procedure texts and block packages used from script
// blocks the way a host runs them, values reported through the progress
// callback; files and the database are checked afterwards.
#include <gtest/gtest.h>

#include "platform/rtl/strings.h"
#include "tests/library/library_host.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Gives each test a database and one way to read what a script did: Progress runs the script and
// returns its messages in order, while the errors stay in Log() for the test to check after the
// call. A script may hold several blocks, so the expected lists run from the first block's
// messages to the last one's.
class BlockToolsTest : public LibraryTest {
 protected:
  // Path is set in the initializer list because the body already needs it; Dir can be used there
  // since the base class is built before the members.
  BlockToolsTest() : Path(Dir.File("tools.fdb")) { CreateTestDatabase(Path); }

  // The progress messages of a script run on the test database.
  Lines Progress(const std::string& script) {
    // Starts an empty log, so that the messages and errors read afterwards belong to this script
    // alone, even when a test runs more than one.
    Log() = TCallbackLog();
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this method
    // returns the messages.
    EXPECT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
    RunText(script);
    Lines messages;
    // "PROGRESS" has 8 characters, so substr(9) drops the word and the one separator after it and
    // keeps the message, which may be empty.
    for (const std::string& line : Log().Of("PROGRESS")) messages.push_back(line.substr(9));
    return messages;
  }

  std::string Path;
};

TEST_F(BlockToolsTest, RegularExpressions) {
  // The first block finishes; the other three each end in an error, which shows that a failed
  // block does not keep the next one from running. Matching 'o' in 'foo boo' fills M with four
  // items, so High is 3 and the text is "True4oo". Without a match M holds a single NULL, hence
  // "False0" and then "<NULL>".
  const Lines progress = Progress(
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE M VARIANT; DECLARE VARIABLE R VARIANT; BEGIN\n"
      "vlmc_Progress(vlmc_preg_Replace('a(b)', '$1', 'xaby'));\n"
      "vlmc_Progress(vlmc_preg_Match('o', 'foo boo', M) || (vlmc_High(M) + 1) || M[0] || M[3]);\n"
      "vlmc_Progress(vlmc_preg_Match('z', 'abc', M) || vlmc_High(M)); vlmc_Progress(M[0]);\n"
      "vlmc_Progress(vlmc_preg_Match('A', 'a') || vlmc_preg_Match('(?i)A', 'a'));\n"
      "vlmc_Progress(vlmc_preg_Replace('x*', '-', 'abc'));\n"
      "R = vlmc_re_Create('(a)(b)'); vlmc_Progress(vlmc_re_Exec(R, 'xab') || '[' || vlmc_re_Match(R, 5) || ']');\n"
      "vlmc_re_Free(R);\n"
      "END;\n"
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; BEGIN R = vlmc_re_Create('');\n"
      "vlmc_Progress('created'); vlmc_Progress(vlmc_re_Exec(R, 'a')); END;\n"
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; BEGIN R = vlmc_re_Create('a');\n"
      "vlmc_Progress(vlmc_re_ExecNext(R)); END;\n"
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; BEGIN vlmc_Progress(vlmc_preg_Match('a(', 'a')); END;\n");
  // "x$1y" shows that $1 goes into the replacement as plain text. The empty matches of 'x*' put a
  // dash before each letter and one at the end. Group 5, which the expression lacks, reads as
  // empty text, and "created" comes out because an empty expression fails at its first use and not
  // when it is made.
  EXPECT_EQ(progress, (Lines{"x$1y", "True4oo", "False0", "<NULL>", "FalseTrue", "-a-b-c-", "True[]", "created"}));
  const Lines errors = Log().Of("ERROR");
  // Stops the test here on another count, since the lines below index the list.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_TRUE(EndsStr("\tTRegExpr(exec): Not Assigned Expression Property", errors[0])) << errors[0];
  EXPECT_TRUE(EndsStr("\tTRegExpr(exec): ExecNext Without Exec[Pos]", errors[1])) << errors[1];
  EXPECT_TRUE(EndsStr("\tTRegExpr(comp): ParseReg Unmatched ()", errors[2])) << errors[2];
}

TEST_F(BlockToolsTest, UsedObjectsOfProcedureTexts) {
  // UsedObjects returns the number of different objects and fills A with names and B with kinds. P
  // is executed twice but counted once. X is counted twice, as a table (2) and as a procedure (3),
  // and the quoted "x" is a third object because its case is kept. With a literal in place of B
  // the result is NULL and A stays 'kept'.
  const Lines progress = Progress(
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE H VARIANT; DECLARE VARIABLE A VARIANT; DECLARE VARIABLE B VARIANT;\n"
      "DECLARE VARIABLE K INTEGER; BEGIN\n"
      "H = vlmc_psql_Parse('CREATE PROCEDURE Q AS BEGIN EXECUTE PROCEDURE P; EXECUTE PROCEDURE P; END', 3, 12);\n"
      "vlmc_Progress(vlmc_psql_UsedObjects(H, A, B) || ' ' || A[0] || ' ' || B[0]); vlmc_psql_Free(H);\n"
      "H = vlmc_psql_Parse('CREATE PROCEDURE Q AS DECLARE V INTEGER; BEGIN SELECT 1 FROM X INTO :V;\n"
      "  EXECUTE PROCEDURE X; SELECT 1 FROM X INTO :V; SELECT 1 FROM \"x\" INTO :V; END', 3, 12);\n"
      "vlmc_Progress(vlmc_psql_UsedObjects(H, A, B));\n"
      "FOR K = 0 TO vlmc_High(A) DO vlmc_Progress(A[K] || ' ' || B[K]);\n"
      "A = 'kept'; vlmc_Progress(vlmc_psql_UsedObjects(H, A, 'x')); vlmc_Progress(A); vlmc_psql_Free(H);\n"
      "H = vlmc_psql_Parse('  ' || vlmc_CRLF() || 'execute block returns (V INTEGER) AS BEGIN V = 1; SUSPEND; END',"
      " 3, 12);\n"
      "vlmc_Progress('block errors ' || vlmc_psql_ErrorCount(H)); vlmc_psql_Free(H);\n"
      "H = vlmc_psql_Parse('CREATE PROCEDURE Q AS BEGIN EXECUTE PROCEDURE ; END', 3, 12);\n"
      "vlmc_Progress('syntax errors ' || vlmc_psql_ErrorCount(H)); vlmc_psql_Free(H);\n"
      "vlmc_Progress(vlmc_psql_ErrorCount(0));\n"
      "END;\n");
  EXPECT_EQ(progress, (Lines{"1 P 3", "3", "X 2", "X 3", "x 2", "<NULL>", "kept", "block errors 0",
                             "syntax errors 1", "<NULL>"}));
  EXPECT_TRUE(Log().Of("ERROR").empty());
}

// The stub of a procedure whose body uses a table that is not there yet
// compiles on the server; uncommenting the parsed stub gives the text back.
TEST_F(BlockToolsTest, CommentedProcedureCompilesOnTheServer) {
  // The text is put between apostrophes in the script below, so it must hold none itself, and it
  // must fit VARCHAR(1000). Its CRLF line ends are part of what the round trip has to give back.
  const std::string procedure =
      "CREATE PROCEDURE ADD_ITEM (A INTEGER) RETURNS (N INTEGER) AS\r\nBEGIN\r\n"
      "  INSERT INTO ITEMS (ID) VALUES (:A);\r\n  SELECT COUNT(*) FROM ITEMS INTO :N;\r\n  SUSPEND;\r\nEND";
  const Lines progress = Progress(
      "EXECUTE VLMBLOCK (T VARCHAR(1000) = '" + procedure + "') AS\n"
      "DECLARE VARIABLE H VARIANT; DECLARE VARIABLE C VARIANT; BEGIN\n"
      "H = vlmc_psql_Parse(T, 3, 12); C = vlmc_psql_CommentBody(H); vlmc_psql_Free(H); vlmc_Progress(C);\n"
      "H = vlmc_psql_Parse(C, 3, 12); vlmc_Progress(vlmc_psql_UnCommentBody(H)); vlmc_psql_Free(H);\n"
      "END;\n");
  ASSERT_EQ(progress.size(), 2u);
  // The comment closes right before the final SUSPEND, so the stub still has a statement that the
  // server can compile.
  EXPECT_NE(progress[0].find("$$VLM$$*/ SUSPEND;\r\nEND"), std::string::npos) << progress[0];
  EXPECT_EQ(progress[1], procedure);

  Log() = TCallbackLog();
  ASSERT_EQ(Quaver().Connect(ConnectParams(Path).c_str(), OnConnectError), 0);
  // The body holds semicolons, so the terminator is ^ while the procedure is sent; the COMMIT
  // makes it visible to the queries below.
  RunText("SET TERM ^ ;\n" + progress[0] + "^\nSET TERM ; ^\nCOMMIT;\n");
  // The message, with its index 0, is evaluated just when the check fails, and then the list has
  // an entry.
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  // The source must still hold the commented INSERT, and the one output parameter must have
  // survived in the header.
  EXPECT_EQ(QueryRows(Path, "SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES"
                            " WHERE RDB$PROCEDURE_SOURCE CONTAINING 'INSERT INTO ITEMS' AND RDB$PROCEDURE_OUTPUTS = 1"),
            "ADD_ITEM");
  // ITEMS must still be absent; otherwise the procedure would have compiled without the help of
  // the stub.
  EXPECT_EQ(QueryRows(Path, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'ITEMS'"), "0");
}

TEST_F(BlockToolsTest, SavedPackagesLoadBackWithTheirResources) {
  const std::string file = Dir.File("p.xml");
  const std::string empty = Dir.File("new.xml");
  // D collects the 256 byte values from 0 to 255, so the round trip covers data that is not text.
  // Adding 'a&b<c/y' is refused because 'a&b<c' is already a resource and cannot serve as a group
  // too. The last message compares the text of the loaded package with that of the saved one.
  const Lines progress = Progress(
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE P VARIANT; DECLARE VARIABLE Q VARIANT; DECLARE VARIABLE D VARIANT;\n"
      "DECLARE VARIABLE I INTEGER; BEGIN\n"
      "P = vlmc_pkg_Create(''); vlmc_pkg_SaveToFile(P, '" + empty + "');\n"
      "D = ''; I = 0; WHILE (I < 256) DO BEGIN D = D || vlmc_Chr(I); I = I + 1; END\n"
      "vlmc_Progress(vlmc_pkg_AddResource(P, 'scripts/init.sql', 'abc', '')\n"
      "  || vlmc_pkg_AddResource(P, 'bin\\all', D, '') || vlmc_pkg_AddResource(P, 'a&b<c', 'x', ''));\n"
      "vlmc_Progress(vlmc_pkg_AddResource(P, 'a&b<c/y', 'x', ''));\n"
      "vlmc_pkg_SaveToFile(P, '" + file + "');\n"
      "Q = vlmc_pkg_Create(''); vlmc_pkg_LoadFromFile(Q, '" + file + "');\n"
      "D = vlmc_pkg_GetAsString(Q) = vlmc_pkg_GetAsString(P); vlmc_Progress(D);\n"
      "vlmc_pkg_Free(P); vlmc_pkg_Free(Q);\n"
      "END;\n");
  EXPECT_EQ(progress, (Lines{"TrueTrueTrue", "False", "True"}));
  EXPECT_TRUE(Log().Of("ERROR").empty()) << Log().Of("ERROR")[0];
  EXPECT_EQ(ReadFile(empty),
            "<?xml version=\"1.0\" standalone=\"yes\"?>\r\n<VLMBlockPackage Packed=\"No\">\r\n<Resources/>\r\n"
            "<Blocks/>\r\n</VLMBlockPackage>");
  const std::string text = ReadFile(file);
  // The part of the name before the slash becomes a group around the item; YWJj is 'abc' in
  // base64.
  EXPECT_NE(text.find("<ItemGroup>\r\n<Name>scripts</Name>\r\n<ResourceItem>\r\n<Name>init.sql</Name>\r\n"
                      "<Data encoding=\"MIME\">YWJj</Data>\r\n</ResourceItem>\r\n</ItemGroup>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<Name>a&amp;b&lt;c</Name>"), std::string::npos) << text;
  // A backslash splits the name as a slash does, and AAECAwQF is base64 for the first six bytes of
  // D, 0 to 5.
  EXPECT_NE(text.find("<Name>bin</Name>\r\n<ResourceItem>\r\n<Name>all</Name>\r\n<Data encoding=\"MIME\">AAECAwQF"),
            std::string::npos);
}

TEST_F(BlockToolsTest, BadFilesAndHandles) {
  const std::string broken = Dir.File("broken.xml");
  const std::string out = Dir.File("out.xml");
  // The text breaks off inside a tag, so it can be opened but not parsed.
  WriteFile(broken, "<?xml version=\"1.0\"?>\r\n<VLMBlockPackage Packed=\"No\">\r\n<Resources>\r\n<ItemGr");
  // Old content in the target shows later whether the save replaced it or left it alone.
  WriteFile(out, "old");
  const Lines progress = Progress(
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE P VARIANT; BEGIN\n"
      "P = vlmc_pkg_Create(''); vlmc_pkg_LoadFromFile(P, '" + broken + "');\n"
      "vlmc_Progress(vlmc_pkg_GetAsString(P)); vlmc_Progress(vlmc_pkg_AddResource(P, 'a', 'b', ''));\n"
      "vlmc_pkg_SaveToFile(P, '" + out + "'); vlmc_Progress('saved');\n"
      "END;\n"
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE P VARIANT; BEGIN\n"
      "P = vlmc_pkg_Create(''); vlmc_pkg_LoadFromFile(P, '" + Dir.File("missing.xml") + "'); END;\n"
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE P VARIANT; BEGIN\n"
      "P = vlmc_pkg_Create(''); vlmc_pkg_SaveToFile(P, '" + Dir.File("no/dir/p.xml") + "'); END;\n"
      "EXECUTE VLMBLOCK AS BEGIN vlmc_pkg_Free(999999); END;\n");
  // A file that cannot be parsed raises no error: the package then has a NULL text, takes no
  // resource and is saved as an empty file. Files that cannot be opened or created and an unknown
  // handle do end their blocks, one error each.
  EXPECT_EQ(progress, (Lines{"<NULL>", "False", "saved"}));
  EXPECT_EQ(ReadFile(out), "");
  const Lines errors = Log().Of("ERROR");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_TRUE(EndsStr("\tCannot open file " + Dir.File("missing.xml"), errors[0])) << errors[0];
  EXPECT_TRUE(EndsStr("\tCannot create file " + Dir.File("no/dir/p.xml"), errors[1])) << errors[1];
  EXPECT_TRUE(EndsStr("\tWrong value specified as block package", errors[2])) << errors[2];
}

// A host without a browser: user forms are made and read, a modal show
// ends at once as a window closed unseen, a modeless one answers the
// clicked address (none); the script goes on.
TEST_F(BlockToolsTest, UserFormsOfAHostWithoutABrowser) {
  const Lines progress = Progress(
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE F VARIANT; BEGIN\n"
      "F = vlmc_uf_CreateForm('<p id=p title=t><a href=next.html>next</a>');\n"
      "vlmc_Progress(vlmc_uf_GetElementAttribute(F, 'p', 'title', 0));\n"
      "vlmc_Progress(vlmc_uf_ShowForm(F, 'ShowModal; Caption=Pick', 'EXECUTE VLMBLOCK (F INTEGER, U VARCHAR(9)) AS "
      "BEGIN END'));\n"
      "vlmc_Progress('[' || vlmc_uf_ShowForm(F, '', NULL) || ']');\n"
      "vlmc_uf_FreeForm(F); vlmc_Progress(vlmc_uf_GetFormData(F));\n"
      "END;\n");
  // The modal show gives 2 and the modeless one empty text. A freed form reads as NULL without an
  // error.
  EXPECT_EQ(progress, (Lines{"t", "2", "[]", "<NULL>"}));
  EXPECT_TRUE(Log().Of("ERROR").empty());
}

}  // namespace
}  // namespace quaver::test
