// Child-process and system built-ins run by blocks the way a host runs
// them, with real child processes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>

#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/eventually.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A text as a block literal.
std::string Literal(const std::string& text) { return "'" + StringReplace(text, "'", "''", {true, false}) + "'"; }

// A shell snippet (without single quotes) as the command line of /bin/sh.
std::string Shell(const std::string& snippet) { return Literal("/bin/sh -c '" + snippet + "'"); }

// Reports every line it gets in brackets.
const std::string kReportLines =
    Literal("EXECUTE VLMBLOCK (L VARCHAR(32000)) AS BEGIN vlmc_Progress('[' || L || ']'); END");

class ProcessBuiltinsTest : public BlockBuiltinTest {
 protected:
  // The lines reported and the result, as "exit <result>".
  Lines Exec(const std::string& snippet, const std::string& options = "''",
             const std::string& callback = kReportLines) {
    Log() = TCallbackLog();
    RunBody("vlmc_Progress('exit ' || vlmc_Exec(" + Shell(snippet) + ", " + options + ", " + callback + "));");
    EXPECT_TRUE(Errors().empty()) << snippet;
    return Progress();
  }
};

TEST_F(ProcessBuiltinsTest, OutputComesLineByLine) {
  const struct {
    const char* Snippet;
    Lines Expected;
  } cases[] = {
      // Lines end at CR or CR LF; a bare LF stays inside its line.
      {"printf \"a\\r\\n\\r\\r\\nb\\nc\"", {"[a]", "[]", "[]", "[b\nc]", "exit 0"}},
      {"printf \"a\\r\\n\"", {"[a]", "exit 0"}},
      {"printf \"a\\r\\rb\\n\\n\"", {"[a]", "[]", "[b\n\n]", "exit 0"}},
      {"printf \"out\\r\\n\"; printf \"err\\r\\n\" >&2; printf \"out2\\r\\n\"; exit 3",
       {"[out]", "[err]", "[out2]", "exit 3"}},
      {"exit 7", {"exit 7"}},
      // The CR ends the first read of 4096 bytes, its LF starts the next.
      {"printf \"%04095d\\r\\nz\" 0", {"[" + std::string(4095, '0') + "]", "[z]", "exit 0"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Exec(c.Snippet), c.Expected) << c.Snippet;
}

TEST_F(ProcessBuiltinsTest, OemOutputIsConvertedOnRequest) {
  EXPECT_EQ(Exec("printf \"caf\\202\"", "'ConvertToANSI'"), (Lines{"[caf\xE9]", "exit 0"}));
  EXPECT_EQ(Exec("printf \"caf\\202\"", "'ConvertToANSIx'"), (Lines{"[caf\x82]", "exit 0"}));
}

TEST_F(ProcessBuiltinsTest, LinesGoToTheOutputFile) {
  EXPECT_EQ(Exec("printf \"a\\nb\\r\\n\"; exit 2", "'OutFile=" + Dir.File("out.txt") + "'", "NULL"),
            Lines{"exit 2"});
  EXPECT_EQ(ReadFile(Dir.File("out.txt")), "a\nb\r\n");
  // No child starts when the file cannot be made.
  const std::string bad = Dir.File("none/out.txt");
  EXPECT_EQ(Exec("touch " + Dir.File("started"), "'OutFile=" + bad + "'"), Lines{"exit Cannot create file " + bad});
  EXPECT_FALSE(fs::exists(Dir.File("started")));
}

// Each line runs the callback, which writes it to the database.
TEST_F(ProcessBuiltinsTest, CallbacksRunOnTheScriptsDatabase) {
  RunIsqlScript(Dir, "CONNECT '" + Database + "';\nCREATE TABLE OUTPUT_LINES (T VARCHAR(20));\nCOMMIT;\n");
  const std::string callback =
      Literal("EXECUTE VLMBLOCK (L VARCHAR(20)) AS BEGIN INSERT INTO OUTPUT_LINES VALUES (:L); END");
  RunBody("vlmc_Progress(vlmc_Exec(" + Shell("printf \"one\\r\\ntwo\\r\\n\"") + ", '', " + callback + "));",
          "COMMIT;\n");
  EXPECT_EQ(Progress(), Lines{"0"});
  EXPECT_EQ(QueryRows(Database, "SELECT T FROM OUTPUT_LINES ORDER BY T"), "one\ntwo");
}

TEST_F(ProcessBuiltinsTest, ProgramsThatCannotStartAnswerTheSystemsCode) {
  Log() = TCallbackLog();
  RunBody("vlmc_Progress(vlmc_Exec('/no/such/program -x', '', '') || '|' || vlmc_Exec('', NULL, NULL) || '|' ||"
          " vlmc_Exec('no-such-program-here', '', NULL) || '|' || vlmc_Exec('" + Dir.Path().string() + "', '', ''));");
  EXPECT_EQ(Progress(), Lines{"2|2|2|13"});
}

// A callback that does not parse never runs; one that fails ends the
// delivery while the child's output is still drained to its end.
TEST_F(ProcessBuiltinsTest, BrokenCallbacksLeaveTheExitCode) {
  EXPECT_EQ(Exec("echo a; exit 5", "''", Literal("EXECUTE VLMBLOCK (L VARCHAR(10)) AS BEGIN L = ; END")),
            Lines{"exit 5"});
  EXPECT_EQ(Exec("yes \"abcdefghijklmnopqrstuvwxyz$(printf \"\\r\")\" | head -c 10000000; exit 4", "''",
                 Literal("EXECUTE VLMBLOCK (L VARCHAR(100)) AS BEGIN vlmc_Progress(L); vlmc_Length(NULL); END")),
            (Lines{"abcdefghijklmnopqrstuvwxyz", "exit 4"}));
  EXPECT_EQ(Exec("echo a", "''", "'   '"), Lines{"exit 0"});
}

TEST_F(ProcessBuiltinsTest, SystemValues) {
  ASSERT_EQ(unsetenv("QUAVER_SURELY_UNSET"), 0);
  RunBody("vlmc_Progress(vlmc_GetEnvironmentVariable('QUAVER_SURELY_UNSET'));\n"
          "vlmc_Progress(vlmc_GetEnvironmentVariable('PATH'));\n"
          "vlmc_Progress(vlmc_Pause(0)); vlmc_Progress(vlmc_Sleep(-1)); vlmc_Progress(vlmc_Pause(-5));\n"
          "vlmc_Progress(vlmc_GUID()); vlmc_Progress(vlmc_GUID());\n"
          "K = vlmc_GetTickCount(); N = vlmc_GetTickCount(); IF (N >= K) THEN vlmc_Progress('ticks');");
  const Lines texts = Progress();
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[0], "<NULL>");
  EXPECT_EQ(texts[1], std::getenv("PATH"));
  EXPECT_EQ(Lines(texts.begin() + 2, texts.begin() + 5), (Lines{"<NULL>", "<NULL>", "<NULL>"}));
  const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  EXPECT_TRUE(std::regex_match(texts[5], guid)) << texts[5];
  EXPECT_NE(texts[5], texts[6]);
  EXPECT_EQ(texts[7], "ticks");
}

// A program starts with its parameters in the directory given, detached.
TEST_F(ProcessBuiltinsTest, ShellExecuteStartsProgramsWithoutAShell) {
  const std::string script = Dir.File("write.sh");
  WriteFile(script, "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > out.new && mv out.new out.txt\n");
  fs::permissions(script, fs::perms::owner_all);
  fs::create_directory(Dir.File("work"));
  RunBody("vlmc_ShellExecute('open', " + Quoted("write.sh") + ", '\"two words\" ;touch_x', " + Quoted("work") +
          ", 1);\nvlmc_ShellExecute('open', " + Quoted("none.txt") + ", '', '', 1);");
  EXPECT_EQ(AwaitFile(Dir.Path() / "work" / "out.txt"), "two words|;touch_x");
  EXPECT_TRUE(Errors().empty());
}

// A file or program name holding quotes and blanks reaches the program or
// the desktop's opener as exactly one argument.
TEST_F(ProcessBuiltinsTest, ShellExecutePassesTheFileAsOneArgument) {
  fs::create_directory(Dir.File("bin"));
  const std::string report = "#!/bin/sh\nprintf '%s|' \"$#\" \"$0\" \"$@\" > " + Dir.File("args.new") + " && mv " +
                             Dir.File("args.new") + " " + Dir.File("args.txt") + "\n";
  WriteFile(Dir.File("bin/xdg-open"), report);
  const std::string program = Dir.File("bin/my \" prog");
  WriteFile(program, report);
  for (const char* name : {"bin/xdg-open", "bin/my \" prog"}) fs::permissions(Dir.File(name), fs::perms::owner_all);
  const std::string path = getenv("PATH");
  setenv("PATH", (Dir.File("bin") + ":" + path).c_str(), 1);
  const std::string evil = "report\" --evil-option \"/etc/passwd";
  const struct {
    std::string File;
    std::string Parameters;
    std::string Received;
  } cases[] = {
      {evil, "ignored", "1|" + Dir.File("bin/xdg-open") + "|" + evil + "|"},
      {program, "'a b' c", "2|" + program + "|a b|c|"},
  };
  for (const auto& c : cases) {
    fs::remove(Dir.File("args.txt"));
    RunBody("vlmc_ShellExecute('open', " + Literal(c.File) + ", " + Literal(c.Parameters) + ", '', 1);");
    EXPECT_EQ(AwaitFile(Dir.File("args.txt")), c.Received) << c.File;
  }
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace quaver::test
