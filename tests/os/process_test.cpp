/*
 * Runs real child processes through RunProcess and checks what comes back: output, exit code,
 * start errors and timeouts. Most commands go through the shell, while some tests start a program
 * directly or replace the interpreter through ComSpec. Several commands are built to hang a
 * careless runner, by filling pipes, closing them early or leaving a grandchild holding them. The
 * last tests cover the division of output into lines, first through a child and then on
 * TLineSplitter alone.
 */
#include "platform/os/process.h"

#include <cerrno>
#include <fstream>

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/os/environment.h"
#include "platform/os/paths.h"
#include "tests/support/eventually.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

// Sets an environment variable for one test and restores it afterwards.
class EnvironmentGuard {
 public:
  // The members are initialised in declaration order, so name_ has to come first: the other two
  // look the variable up through it, and the parameter has been moved from by then.
  EnvironmentGuard(std::string name, const std::string& value)
      : name_(std::move(name)), existed_(EnvironmentVariableExists(name_)), saved_(GetEnvironmentVariable(name_)) {
    SetEnvironmentVariable(name_, value);
  }
  ~EnvironmentGuard() {
    if (existed_) SetEnvironmentVariable(name_, saved_);
    else UnsetEnvironmentVariable(name_);
  }

 private:
  std::string name_;
  // Tells a variable that was set to an empty text from one that was not set, so the destructor
  // can restore either state.
  bool existed_;
  std::string saved_;
};

ProcessResult RunShell(const std::string& command) {
  ProcessOptions options;
  options.CommandLine = command;
  return RunProcess(options);
}

TEST(Process, CapturesBothStreamsSeparatelyWithTheExitCode) {
  ProcessResult r = RunShell("echo out; echo err >&2; exit 3");
  ASSERT_TRUE(r.Started) << r.ErrorMessage;
  EXPECT_EQ(r.Out, "out\n");
  EXPECT_EQ(r.Err, "err\n");
  EXPECT_EQ(r.ExitCode, 3);
  EXPECT_FALSE(r.TimedOut);
}

// The expected order is the order of writing, across both streams.
TEST(Process, MergedOutputGoesToOut) {
  ProcessOptions options;
  options.CommandLine = "echo one; echo two >&2; echo three";
  options.MergeOutput = true;
  ProcessResult r = RunProcess(options);
  EXPECT_EQ(r.Out, "one\ntwo\nthree\n");
  EXPECT_EQ(r.Err, "");
}

TEST(Process, ChattyChildOnBothStreamsNeverBlocks) {
  // A megabyte to standard error first: a reader that waited on standard
  // output alone would never see the child finish.
  ProcessResult r = RunShell(
      "head -c 1048576 /dev/zero | tr '\\0' e >&2; head -c 1048576 /dev/zero | tr '\\0' o");
  ASSERT_EQ(r.ExitCode, 0) << r.ErrorMessage;
  // 1 << 20 is 1048576, the byte count given to head.
  EXPECT_EQ(r.Out, std::string(1 << 20, 'o'));
  EXPECT_EQ(r.Err, std::string(1 << 20, 'e'));
}

// cat writes while it reads. Feeding it the whole megabyte before reading anything would fill the
// pipes both ways and leave both processes waiting.
TEST(Process, InputIsFedWhileOutputIsRead) {
  std::string text;
  // Numbered lines make a lost, repeated or misplaced piece show up in the comparison.
  for (int i = 0; text.size() < (1 << 20); ++i) text += "line " + std::to_string(i) + "\n";
  ProcessOptions options;
  options.CommandLine = "cat";
  options.Input = text;
  ProcessResult r = RunProcess(options);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, text);
}

TEST(Process, InputTheChildIgnoresDoesNotHurtThisProcess) {
  ProcessOptions options;
  // The shell closes its standard input and stays alive for a while, so the megabyte meets a pipe
  // without a reader. That raises SIGPIPE, which by default would end the test process.
  options.CommandLine = "exec 0<&-; sleep 0.2; echo done";
  options.Input = std::string(1 << 20, 'x');
  ProcessResult r = RunProcess(options);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "done\n");
}

// cat ends only when it reads end of file; with an inherited terminal as its input it would wait
// for typing.
TEST(Process, WithoutInputStandardInputIsEmpty) {
  ProcessResult r = RunShell("cat; echo end");
  EXPECT_EQ(r.Out, "end\n");
}

TEST(Process, ComSpecNamesTheInterpreter) {
  test::TempDir temp;
  std::string shell = temp.File("myshell");
  // The script prints its first two arguments instead of running the command, which shows exactly
  // how the interpreter was called.
  test::WriteFile(shell, "#!/bin/sh\necho \"via myshell [$1] [$2]\"\n");
  chmod(shell.c_str(), 0755);
  EnvironmentGuard comSpec("ComSpec", shell);
  EXPECT_EQ(InterpreterArguments("dir"), (std::vector<std::string>{shell, "-c", "dir"}));
  ProcessResult r = RunShell("echo hi");
  ASSERT_TRUE(r.Started) << r.ErrorMessage;
  EXPECT_EQ(r.Out, "via myshell [-c] [echo hi]\n");
}

TEST(Process, WithoutComSpecTheShellRuns) {
  // An empty ComSpec counts as none.
  EnvironmentGuard comSpec("ComSpec", "");
  EXPECT_EQ(InterpreterArguments("dir"), (std::vector<std::string>{"/bin/sh", "-c", "dir"}));
  // With -c and no further arguments, $0 is the name the shell was started under.
  EXPECT_EQ(RunShell("printf '%s' \"$0\"").Out, "/bin/sh");
}

TEST(Process, CommandsThatCannotStartAreReported) {
  ProcessOptions direct;
  direct.CommandLine = "quaver-no-such-program --flag";
  // Without a shell in between, the missing program is itself the start failure, so Started is
  // false and ENOENT comes back.
  direct.UseInterpreter = false;
  ProcessResult r = RunProcess(direct);
  EXPECT_FALSE(r.Started);
  EXPECT_EQ(r.ErrorCode, ENOENT);
  EXPECT_FALSE(r.ErrorMessage.empty());

  // Blanks alone hold no word, so there is no program to start.
  direct.CommandLine = "   ";
  EXPECT_FALSE(RunProcess(direct).Started);

  {
    // The enclosing block ends this guard before the next command, which needs a working shell
    // again.
    EnvironmentGuard comSpec("ComSpec", "/quaver/no/such/interpreter");
    ProcessResult viaComSpec = RunShell("echo x");
    EXPECT_FALSE(viaComSpec.Started);
    EXPECT_EQ(viaComSpec.ErrorCode, ENOENT);
  }

  // Through the shell, the shell itself starts and says so.
  ProcessResult viaShell = RunShell("quaver-no-such-program");
  EXPECT_TRUE(viaShell.Started);
  // 127 is the shell's status for a command it cannot find.
  EXPECT_EQ(viaShell.ExitCode, 127);
  EXPECT_NE(viaShell.Err.find("quaver-no-such-program"), std::string::npos);
}

TEST(Process, DirectRunPassesQuotedWords) {
  ProcessOptions options;
  // printf repeats its format for each argument, so the brackets show where each word begins and
  // ends. The quoted "x y" and the z touching it form one word.
  options.CommandLine = "printf \"[%s]\" 'two words' plain \"x y\"z";
  options.UseInterpreter = false;
  EXPECT_EQ(RunProcess(options).Out, "[two words][plain][x yz]");
}

// Quotes may enclose blanks or nothing at all: '' still yields an empty word. A double quote
// inside single quotes is an ordinary character, and the line end counts as a blank.
TEST(Process, SplitCommandLine) {
  const struct {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\t\"a b\"  c\r\n", {"prog", "a b", "c"}},
      {"prog '' \"\"", {"prog", "", ""}},
      {"prog 'it\"s'", {"prog", "it\"s"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
}

TEST(Process, BoundedWait) {
  const struct {
    const char* command;
    int timeoutMs;
    bool timedOut;
    // A child killed by a signal is reported as 128 plus the signal number, as shells do: 137 for
    // SIGKILL.
    int exitCode;
  } cases[] = {
      // Killed with what it started, even when the pipes are closed.
      {"sleep 30 & sleep 30", 100, true, 128 + SIGKILL},
      {"exec 1>&- 2>&-; sleep 30", 100, true, 128 + SIGKILL},
      {"exec 1>&- 2>&-; sleep 0.1; exit 4", 120000, false, 4},
      {"exit 5", -1, false, 5},
  };
  // Closed pipes do not mean that the child has ended. The second command must still run into its
  // limit, and the third must still be waited for to get its 4.
  for (const auto& c : cases) {
    ProcessOptions options;
    options.CommandLine = c.command;
    options.TimeoutMs = c.timeoutMs;
    ProcessResult r = RunProcess(options);
    EXPECT_TRUE(r.Started) << c.command;
    EXPECT_EQ(r.TimedOut, c.timedOut) << c.command;
    EXPECT_EQ(r.ExitCode, c.exitCode) << c.command;
  }
}

TEST(Process, GrandchildHoldingThePipeDoesNotHoldTheCaller) {
  test::TempDir temp;
  std::string pidFile = temp.File("pid");
  ProcessOptions options;
  // The grandchild never ends by itself; a run that waited for the pipe's
  // last writer would reach the limit.
  options.CommandLine = "sh -c 'echo $$ > " + pidFile + ".new; mv " + pidFile + ".new " + pidFile +
                        "; exec sleep infinity' & echo started";
  // Far longer than the run needs, so only a caller stuck on the pipe would reach it.
  options.TimeoutMs = 120000;
  ProcessResult r = RunProcess(options);
  EXPECT_FALSE(r.TimedOut);
  EXPECT_EQ(r.Out, "started\n");
  // The file is written under another name and then moved, so it appears with the whole number in
  // it. The exec keeps the process id, so the number is that of the sleep.
  std::string pid = test::AwaitFile(pidFile);
  ASSERT_FALSE(pid.empty());
  // Still running: the run left it alone.
  EXPECT_EQ(kill(std::stoi(pid), SIGKILL), 0);
}

TEST(Process, NoWaitReturnsWhileTheChildRuns) {
  test::TempDir temp;
  std::string fifo = temp.File("fifo"), out = temp.File("out");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ProcessOptions options;
  // The child cannot finish before this test writes to the fifo.
  options.CommandLine = "read line < " + fifo + "; echo \"got $line\" > " + out + ".new; mv " + out + ".new " + out;
  options.NoWait = true;
  ProcessResult r = RunProcess(options);
  ASSERT_TRUE(r.Started) << r.ErrorMessage;
  EXPECT_GT(r.ProcessId, 0);
  // No exit status exists yet while the child runs.
  EXPECT_EQ(r.ExitCode, -1);
  EXPECT_FALSE(FileExists(out));
  // Opening the fifo waits until the child has opened its end; the temporary stream flushes and
  // closes at the end of the statement.
  std::ofstream(fifo) << "hello\n";
  EXPECT_EQ(test::AwaitFile(out), "got hello\n");
}

TEST(Process, WorkingDirectory) {
  test::TempDir temp;
  ProcessOptions options;
  options.CommandLine = "pwd -P";
  options.Directory = temp.Path().string();
  // pwd -P prints the path with links resolved, so the expected path is resolved too.
  std::string expected = std::filesystem::canonical(temp.Path()).string() + "\n";
  EXPECT_EQ(RunProcess(options).Out, expected);
}

TEST(Process, CaptureLimitDropsTheRest) {
  ProcessOptions options;
  options.CommandLine = "head -c 100000 /dev/zero | tr '\\0' a; echo tail >&2";
  // The limit holds for each stream by itself: ten bytes of standard output are kept, and the tail
  // on standard error still arrives whole.
  options.CaptureLimit = 10;
  ProcessResult r = RunProcess(options);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, std::string(10, 'a'));
  EXPECT_EQ(r.Err, "tail\n");
}

TEST(Process, HandlerFailureEndsTheChild) {
  ProcessOptions options;
  options.CommandLine = "echo first; exec sleep 30";
  // An exception from the handler leaves RunProcess and reaches the caller with its type intact.
  options.OnOutput = [](TOutputStream, std::string_view) { throw std::runtime_error("stop"); };
  EXPECT_THROW(RunProcess(options), std::runtime_error);
}

TEST(Process, LinesArriveFromEachStream) {
  std::vector<std::string> out, err;
  ProcessOptions options;
  options.CommandLine = "printf 'a\\nb\\r\\n\\r\\nc'; printf 'e1\\ne2' >&2";
  ProcessResult r = RunProcessLines(options, [&](TOutputStream stream, const std::string& line) {
    (stream == TOutputStream::Out ? out : err).push_back(line);
  });
  EXPECT_EQ(r.ExitCode, 0);
  // "\r\n" is a single line end, the empty line is kept, and the final "c" arrives without a line
  // end.
  EXPECT_EQ(out, (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(err, (std::vector<std::string>{"e1", "e2"}));
  // The lines went to the handler, so the result holds no copy of them.
  EXPECT_EQ(r.Out, "");
}

// A lone "\r" ends a line too, so "\r\r" encloses an empty one. After "a\r", a "\n" that opens the
// next piece belongs to the same line end and adds no line.
TEST(Process, LineSplitterJoinsLineEndsAcrossPieces) {
  const struct {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
  } cases[] = {
      {{"a\r", "\nb"}, {"a", "b"}},
      {{"x\r\ry"}, {"x", "", "y"}},
      {{"one\n", "two\r\n"}, {"one", "two"}},
      {{"par", "tial"}, {"partial"}},
      {{"\n"}, {""}},
      {{""}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    TLineSplitter splitter([&](const std::string& line) { lines.push_back(line); });
    for (const std::string& piece : c.pieces) splitter.Add(piece);
    // Hands over a last line that has no line end, such as "partial"; when nothing is left over,
    // no line is added.
    splitter.Finish();
    EXPECT_EQ(lines, c.lines) << c.pieces.front();
  }
}

}  // namespace
}  // namespace quaver
