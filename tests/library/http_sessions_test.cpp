// HTTP sessions of blocks, run the way a host runs them, against a real
// HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "tests/library/block_builtin_test.h"
#include "tests/library/script_child.h"
#include "tests/support/http_server.h"
#include "tests/support/test_daemon.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

// Reports the value of an expression, NULL as "NULL".
std::string Show(const std::string& expression) {
  return "X = " + expression + "; IF (X IS NULL) THEN vlmc_Progress('NULL'); ELSE vlmc_Progress(X);\n";
}

// Runs the statements and reports "ok", or the message of their error.
std::string Try(const std::string& statements) {
  return "TRY " + statements + " vlmc_Progress('ok'); EXCEPT vlmc_Progress(vlmc_GetLastError()); END\n";
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Sets a process setting for the lifetime of the object.
class ScopedSetting {
 public:
  ScopedSetting(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
  ~ScopedSetting() { unsetenv(name_); }
  ScopedSetting(const ScopedSetting&) = delete;
  ScopedSetting& operator=(const ScopedSetting&) = delete;

 private:
  const char* name_;
};

class HttpSessionsTest : public BlockBuiltinTest {
 protected:
  // Opens A with the options, runs the body and answers what the block
  // reported; the block must end without an error.
  Lines Run(const std::string& options, const std::string& body, const std::string& after = "") {
    Log() = TCallbackLog();
    RunBody("A = vlmc_http_OpenSession(" + options + ");\n" + body, after);
    EXPECT_TRUE(Errors().empty()) << body << (Errors().empty() ? "" : Errors()[0]);
    return Progress();
  }
  // A session on the path of the test server, with the extra options.
  Lines Session(const std::string& path, const std::string& body, const std::string& extra = "",
                const std::string& after = "") {
    return Run("'URL=" + Server.Url(path) + extra + "'", body, after);
  }

  TestHttpServer Server;
};

TEST_F(HttpSessionsTest, GetFillsDataHeaderAndStatus) {
  EXPECT_EQ(Session("/hello", "vlmc_http_Get(A);\n" + Show("vlmc_http_Data(A)") + Show("vlmc_http_StatusCode(A)") +
                                  Show("vlmc_http_RcvdCount(A)") + Show("vlmc_http_State(A)") +
                                  Show("vlmc_http_HeaderSection(A, 'content-type')")),
            (Lines{"Hello, world\n", "200", "13", "0", "text/plain"}));
  const Lines header = Session("/hello", "vlmc_http_Get(A);\n" + Show("vlmc_http_Header(A)"));
  ASSERT_EQ(header.size(), 1u);
  EXPECT_TRUE(header[0].starts_with("HTTP/1.1 200 OK\r\n")) << header[0];
  EXPECT_NE(header[0].find("\r\nContent-Length: 13"), std::string::npos) << header[0];
  EXPECT_FALSE(header[0].ends_with("\n")) << header[0];
}

// The bodies and header lines of successive requests follow one another;
// the database keeps what the block fetched.
TEST_F(HttpSessionsTest, TwoGetsAreConcatenated) {
  RunIsqlScript(Dir, "CONNECT '" + Database + "';\nCREATE TABLE PAGES (BODY VARCHAR(100));\nCOMMIT;\n");
  const Lines shown = Session("/hello",
                              "vlmc_http_Get(A); vlmc_http_Get(A); B = vlmc_http_Data(A);\n"
                              "INSERT INTO PAGES VALUES (:B);\n" +
                                  Show("vlmc_http_RcvdCount(A)") + Show("vlmc_http_Header(A)"),
                              "", "COMMIT;\n");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "13");
  EXPECT_EQ(CountOf(shown[1], "HTTP/1.1 200 OK"), 2u) << shown[1];
  EXPECT_EQ(QueryRows(Database, "SELECT BODY FROM PAGES"), "Hello, world\nHello, world\n");
}

// A value taken from the data keeps what it was when taken, whatever the
// session or the value's own variable do afterwards.
TEST_F(HttpSessionsTest, TakenDataKeepsItsValue) {
  EXPECT_EQ(Session("/hello", "vlmc_http_Get(A); B = vlmc_http_Data(A); X = vlmc_http_GetProperty(A, 'Data');\n"
                              "B .= '!'; vlmc_http_Get(A); vlmc_Progress(X);\n" +
                                  Show("B") + Show("vlmc_http_Data(A)")),
            (Lines{"Hello, world\n", "Hello, world\n!", "Hello, world\nHello, world\n"}));
}

TEST_F(HttpSessionsTest, HeaderSectionTakesTheLastLineOfTheName) {
  const struct {
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"'content-type'", "text/html"},
      {"'CONTENT-TYPE'", "text/html"},
      {"'Content-Length'", "3"},
      {"'Content'", ""},
      {"'X-None'", ""},
      {"''", ""},
      {"NULL", "NULL"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Session("/two-types", "vlmc_http_Get(A);\n" + Show("'[' || vlmc_http_HeaderSection(A, " +
                                                                 std::string(c.Name) + ") || ']'")),
              Lines{std::string(c.Expected) == "NULL" ? "NULL" : "[" + std::string(c.Expected) + "]"})
        << c.Name;
}

// A HEAD request empties the header text and keeps the bodies.
TEST_F(HttpSessionsTest, GetHeaderAnswersWhetherTheStatusIs200) {
  const Lines shown =
      Session("/hello", "vlmc_http_Get(A);\n" + Show("vlmc_http_GetHeader(A)") + Show("vlmc_http_Header(A)") +
                            Show("vlmc_http_Data(A)") + Show("vlmc_http_StatusCode(A)"));
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "True");
  EXPECT_EQ(CountOf(shown[1], "HTTP/1.1 200 OK"), 1u) << shown[1];
  EXPECT_EQ(shown[2], "Hello, world\n");
  EXPECT_EQ(shown[3], "200");
  EXPECT_EQ(Session("/missing", Show("vlmc_http_GetHeader(A)") + Show("vlmc_http_StatusCode(A)")),
            (Lines{"False", "404"}));
}

TEST_F(HttpSessionsTest, FailedGetRaisesTheReasonPhrase) {
  EXPECT_EQ(Session("/missing", Try("vlmc_http_Get(A);") + Show("vlmc_http_StatusCode(A)") +
                                    Show("vlmc_http_Data(A)")),
            (Lines{"Not Found", "404", "no such page"}));
  // The session stays usable.
  EXPECT_EQ(Session("/missing", Try("vlmc_http_Get(A);") + Try("vlmc_http_Get(A);")),
            (Lines{"Not Found", "Not Found"}));
}

TEST_F(HttpSessionsTest, BasicAuthComesFromUserNameAndPassword) {
  const struct {
    const char* Options;
    Lines Expected;
  } cases[] = {
      {";UserName=scott;Password=tiger", {"ok", "200", "Welcome, scott"}},
      // 401 is no failure of the request.
      {";UserName=scott;Password=lion", {"ok", "401", ""}},
      {"", {"ok", "401", ""}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Session("/secret", Try("vlmc_http_Get(A);") + Show("vlmc_http_StatusCode(A)") +
                                     Show("vlmc_http_Data(A)"),
                      c.Options),
              c.Expected)
        << c.Options;
}

TEST_F(HttpSessionsTest, RequestCarriesAgentAcceptAndRange) {
  EXPECT_EQ(Session("/echo", "vlmc_http_Get(A);\n" + Show("vlmc_http_Data(A)"), ";ContentRangeBegin=10;ContentRangeEnd=20"),
            Lines{"User-Agent=Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)\nAccept=*/*\nRange=bytes=10-20"});
  EXPECT_EQ(Session("/echo", "vlmc_http_Get(A);\n" + Show("vlmc_http_Data(A)")),
            Lines{"User-Agent=Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)\nAccept=*/*\nRange="});
}

TEST_F(HttpSessionsTest, GetPropertyReadsTheTable) {
  const std::string url = Server.Url("/hello");
  const struct {
    const char* Name;
    std::string Expected;
  } cases[] = {
      {"'crb'", "5"},
      {"'ContentRangeBegin'", "5"},
      {"'CRE'", ""},
      {"'contentrangeend'", ""},
      {"'url'", url},
      {"'StatusCode'", "200"},
      {"'state'", "0"},
      {"'DATA'", "Hello, world\n"},
      {"'RcvdCount'", "13"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Session("/hello", "vlmc_http_Get(A);\n" + Show("'[' || vlmc_http_GetProperty(A, " + std::string(c.Name) + ") || ']'"),
                      ";ContentRangeBegin=5"),
              Lines{"[" + c.Expected + "]"})
        << c.Name;
  const Lines header = Session("/hello", "vlmc_http_Get(A);\n" + Show("vlmc_http_GetProperty(A, 'header')"));
  ASSERT_EQ(header.size(), 1u);
  EXPECT_TRUE(header[0].starts_with("HTTP/1.1 200 OK\r\n")) << header[0];
}

// Values that are no session of the block: NULL answers, clear errors, no crash.
TEST_F(HttpSessionsTest, ForeignAndNullHandles) {
  const struct {
    const char* Statement;
    const char* Expected;
  } cases[] = {
      {"X = vlmc_http_StatusCode(12345); IF (X IS NULL) THEN vlmc_Progress('NULL');", "NULL"},
      {"X = vlmc_http_Abort(12345); IF (X IS NULL) THEN vlmc_Progress('NULL');", "NULL"},
      {"X = vlmc_http_CloseSession(12345); IF (X IS NULL) THEN vlmc_Progress('NULL');", "NULL"},
      {"X = vlmc_http_Data(NULL); IF (X IS NULL) THEN vlmc_Progress('NULL');", "NULL"},
      {"X = vlmc_http_Get(NULL); IF (X IS NULL) THEN vlmc_Progress('NULL');", "NULL"},
      {"X = vlmc_http_HeaderSection(A, NULL); IF (X IS NULL) THEN vlmc_Progress('NULL');", "NULL"},
      {"X = vlmc_http_HeaderSection(NULL, 'a'); IF (X IS NULL) THEN vlmc_Progress('NULL');", "NULL"},
      {"X = vlmc_http_State(NULL); IF (X IS NULL) THEN vlmc_Progress('NULL');", "NULL"},
      {"vlmc_http_Data(12345);", "Wrong value specified as HTTP session: 12345"},
      {"vlmc_http_Get(12345);", "Wrong value specified as HTTP session: 12345"},
      {"vlmc_http_State('x');", "Invalid variant type conversion"},
      {"vlmc_http_StatusCode(NULL);", "Invalid variant type conversion"},
      {"vlmc_http_Abort(NULL);", "Invalid variant type conversion"},
      {"vlmc_http_GetProperty(A, NULL);", "Invalid variant type conversion"},
      {"vlmc_http_GetProperty(NULL, 'URL');", "Invalid variant type conversion"},
      // Unknown names, foreign values and an idle session: nothing happens.
      {"vlmc_http_GetProperty(A, 'nope'); vlmc_http_GetProperty(12345, 'URL'); vlmc_http_Abort(A);", "ok"},
  };
  for (const auto& c : cases) {
    const Lines shown = Session("/hello", Try(c.Statement));
    ASSERT_FALSE(shown.empty()) << c.Statement;
    EXPECT_EQ(shown[0], c.Expected) << c.Statement;
  }
  // A closed session is no session any more.
  const Lines closed = Session("/hello", "vlmc_http_CloseSession(A);\n" + Try("vlmc_http_Get(A);") +
                                            Show("vlmc_http_StatusCode(A)") + Show("vlmc_http_CloseSession(A)"));
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_TRUE(closed[0].starts_with("Wrong value specified as HTTP session: ")) << closed[0];
  EXPECT_EQ(closed[1], "NULL");
  EXPECT_EQ(closed[2], "NULL");
}

TEST_F(HttpSessionsTest, NullOptionsGiveASessionWithoutUrl) {
  const Lines shown = Run("NULL", Show("'[' || vlmc_http_GetProperty(A, 'URL') || ']'") + Try("vlmc_http_Get(A);"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "[]");
  EXPECT_NE(shown[1], "ok");
  EXPECT_NE(shown[1].find("URL"), std::string::npos) << shown[1];
}

// Only http and https, for redirects too.
TEST_F(HttpSessionsTest, OtherSchemesAreRefused) {
  EXPECT_EQ(Session("/redirect", Try("vlmc_http_Get(A);") + Show("vlmc_http_Data(A)") + Show("vlmc_http_StatusCode(A)")),
            (Lines{"ok", "Hello, world\n", "200"}));
  for (const std::string& options : Lines{"'URL=file:///etc/passwd'", "'URL=" + Server.Url("/redirect-file") + "'",
                                    "'URL=ftp://127.0.0.1/'"}) {
    const Lines shown = Run(options, Try("vlmc_http_Get(A);") + Show("vlmc_http_Data(A)"));
    ASSERT_EQ(shown.size(), 2u) << options;
    EXPECT_NE(shown[0].find("not supported"), std::string::npos) << options << ": " << shown[0];
    EXPECT_EQ(shown[1], "") << options;
  }
}

TEST_F(HttpSessionsTest, ClosedPortFailsAtOnce) {
  const ReservedLoopbackPort closed;
  const std::string url = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/";
  const Lines shown = Run("'URL=" + url + "'", Try("vlmc_http_Get(A);") + Show("vlmc_http_GetHeader(A)") +
                                                   Show("vlmc_http_State(A)"));
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_NE(shown[0].find("onnect"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[1], "False");
  EXPECT_EQ(shown[2], "0");
}

// The asynchronous GET moves while the block pauses; the end of the body
// shows -1 until the request is reported ended. Each pause of 10 ms is one
// round of the pump, so the block sees every state the rounds leave; the
// loop's bound is only for a stuck request.
TEST_F(HttpSessionsTest, AsyncGetAdvancesWhileTheBlockPauses) {
  const Lines shown = Session("/hello",
                              "vlmc_http_GetAsync(A); B = ''; N = -2; K = 0;\n"
                              "WHILE (N <> 0 AND K < 12000) DO BEGIN\n"
                              "  vlmc_Pause(10); K = K + 1;\n"
                              "  IF (vlmc_http_State(A) <> N) THEN BEGIN N = vlmc_http_State(A); B = B || ' ' || N; END\n"
                              "END\n"
                              "vlmc_Progress(B);\n" +
                                  Show("vlmc_http_RcvdCount(A)") + Show("vlmc_Length(vlmc_http_Data(A))") +
                                  Show("__httpReady"));
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_TRUE(shown[0].ends_with(" -1 0")) << shown[0];
  EXPECT_EQ(shown[1], "13");
  EXPECT_EQ(shown[2], "13");
  EXPECT_EQ(shown[3], "0");
}

TEST_F(HttpSessionsTest, AbortStopsTheSlowReply) {
  const Lines shown = Session("/slow",
                              "vlmc_http_GetAsync(A); K = 0;\n"
                              "WHILE (vlmc_http_RcvdCount(A) < 2 AND K < 12000) DO BEGIN vlmc_Pause(10); K = K + 1; END\n" +
                                  Show("vlmc_http_State(A)") + "vlmc_http_Abort(A);\n" + Show("vlmc_http_State(A)") +
                                  "vlmc_Pause(20);\n" + Show("vlmc_http_State(A)") +
                                  Show("vlmc_http_RcvdCount(A) < 100") + Show("vlmc_http_StatusCode(A)"));
  EXPECT_EQ(shown, (Lines{"6", "7", "0", "True", "200"}));
}

// The server's HEAD of /slow takes ten seconds; /stall sends its header and
// a byte at once, and then nothing for a minute: the GET's limit gives it
// time for the header and byte however busy the machine.
TEST_F(HttpSessionsTest, WaitsEndAtTheirLimits) {
  {
    const ScopedSetting limit("QUAVER_HTTP_HEAD_LIMIT", "300");
    EXPECT_EQ(Session("/slow", Show("vlmc_http_GetHeader(A)") + Show("vlmc_http_State(A)")), (Lines{"False", "7"}));
  }
  const ScopedSetting limit("QUAVER_HTTP_GET_LIMIT", "3000");
  const Lines shown = Session("/stall", Try("vlmc_http_Get(A);") + Show("vlmc_http_Data(A)"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "Timeout: no answer from the server for 3000 ms");
  EXPECT_EQ(shown[1], "s");
}

// A HEAD that fails after its status line is no answer: a header too long
// for the client, or silence until the idle limit (shorter than the HEAD's
// here, and long enough for the status line however busy the machine).
TEST_F(HttpSessionsTest, GetHeaderIsFalseWhenTheHeadFailed) {
  const ScopedSetting getLimit("QUAVER_HTTP_GET_LIMIT", "3000");
  const ScopedSetting headLimit("QUAVER_HTTP_HEAD_LIMIT", "120000");
  for (const char* path : {"/huge-header", "/stall-header"})
    EXPECT_EQ(Session(path, Show("vlmc_http_GetHeader(A)") + Show("vlmc_http_StatusCode(A)")), (Lines{"False", "200"}))
        << path;
}

// A request right after an abort or a HEAD's time-out runs once the ended
// one is reported; a HEAD without an answer keeps the header text.
TEST_F(HttpSessionsTest, ARequestAfterAnAbortRuns) {
  EXPECT_EQ(Session("/hello", "vlmc_http_GetAsync(A); vlmc_http_Abort(A);\n" + Show("vlmc_http_State(A)") +
                                  Try("vlmc_http_Get(A);") + Show("vlmc_http_Data(A)") + Show("vlmc_http_State(A)")),
            (Lines{"7", "ok", "Hello, world\n", "0"}));
  const ScopedSetting limit("QUAVER_HTTP_HEAD_LIMIT", "300");
  const Lines shown = Session("/late-head", "vlmc_http_Get(A);\n" + Show("vlmc_http_GetHeader(A)") +
                                                Show("vlmc_http_GetHeader(A)") + Show("vlmc_http_Header(A)") +
                                                Try("vlmc_http_Get(A);") + Show("vlmc_http_Data(A)"));
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0], "False");
  EXPECT_EQ(shown[1], "False");
  EXPECT_TRUE(shown[2].starts_with("HTTP/1.1 200 OK\r\n")) << shown[2];
  EXPECT_EQ(CountOf(shown[2], "HTTP/1.1 200 OK"), 1u) << shown[2];
  EXPECT_EQ(shown[3], "ok");
  EXPECT_EQ(shown[4], "Hello, world\nHello, world\n");
}

// Sessions are block objects: they carry user properties and go with the block.
TEST_F(HttpSessionsTest, SessionsBelongToTheBlock) {
  EXPECT_EQ(Session("/slow", "vlmc_http_GetAsync(A); vlmc_Pause(50);\n"
                             "vlmc_SetUserProp(A, 'Note', 'kept');\n" +
                                 Show("vlmc_GetUserProp(A, 'note')") + "vlmc_SetGlobalVar('SESSION', A);\n"),
            Lines{"kept"});
  const Lines shown = Run("NULL", Show("vlmc_http_StatusCode(vlmc_GetGlobalVar('SESSION', 0))") +
                                      Try("vlmc_http_Data(vlmc_GetGlobalVar('SESSION', 0));"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "NULL");
  EXPECT_TRUE(shown[1].starts_with("Wrong value specified as HTTP session: ")) << shown[1];
}

// A host that holds SIGTERM stops a GET of a body that keeps coming far
// longer: the GET ends with the block's stop error and the host stops.
TEST(HttpSignalTest, SigtermEndsAWaitingGet) {
  if (!ScriptChildAvailable()) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  TestHttpServer server;
  TempDir dir;
  const std::string marker = dir.File("started");
  const TScriptChild run = RunScriptChild(
      "EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE B VARIANT; BEGIN\n"
      "A = vlmc_http_OpenSession('URL=" + server.Url("/slow") + "');\n"
      "B = vlmc_fs_OpenFile('" + marker + "', __fmCreate); vlmc_fs_CloseFile(B);\n"
      "vlmc_http_Get(A); vlmc_Progress('got');\nEND;\n"
      "EXECUTE VLMBLOCK AS BEGIN vlmc_Progress('next'); END;\n",
      {}, [&] { return std::filesystem::exists(marker); });
  ASSERT_TRUE(run.Ended) << "still running two minutes after SIGTERM";
  ASSERT_TRUE(WIFEXITED(run.Status));
  EXPECT_EQ(WEXITSTATUS(run.Status), 3);
  EXPECT_NE(run.Out.find("ERROR\tvlmc_http_Get(A)\tThe block was stopped by a signal\n"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("PROGRESS"), std::string::npos) << run.Out;
}

}  // namespace
}  // namespace quaver::test
