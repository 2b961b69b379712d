// File streams read by a block while a process the system never started
// (a python3 helper this test runs, told what to do through files) cuts,
// rewrites and extends the file between the block's steps. No Size or Eof
// runs between the steps unless a sequence asks for it; the block reads on
// once the change is a clock tick old. Every answer and position must be
// what python3's unbuffered io gives for the same steps.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/process.h"
#include "tests/builtins/block_fixture.h"
#include "tests/builtins/python_mirror.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quaver::test {
namespace {

enum TKind {
  kReadln,   // vlmc_fs_Readln
  kRead,     // vlmc_fs_ReadString of Number bytes
  kReadRest, // vlmc_fs_ReadString of NULL
  kSeek,     // vlmc_fs_Seek to Number from the beginning
  kEof,      // vlmc_fs_Eof
  kSize,     // vlmc_fs_Size
  kCut,      // the helper sets the size to Number
  kPut,      // the helper writes Text at Number
  kAppend,   // the helper appends Text
  kRewrite,  // the helper writes the file anew with the same size, upper case
};

struct TStep {
  TKind Kind;
  int Number = 0;
  std::string Text;
};

struct TSequence {
  std::string Initial;
  std::vector<TStep> Steps;
};

bool IsChange(TKind kind) { return kind >= kCut; }

int64_t CoarseTick() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Both sides show a line break as \n, a CR as \r and a zero byte as \0.
std::string Shown(const std::string& bytes) {
  std::string text;
  for (char c : bytes) text += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\0' ? "\\0" : std::string(1, c);
  return text;
}

// What both sides share: the change a helper makes, as python.
const char* const kChanges =
    "import os, sys, time\n"
    "def change(kind, path, number, data):\n"
    "    if kind == 'cut': os.truncate(path, number)\n"
    "    elif kind == 'append':\n"
    "        with open(path, 'ab') as g: g.write(data)\n"
    "    elif kind == 'put':\n"
    "        with open(path, 'r+b') as g: g.seek(number); g.write(data)\n"
    "    else:\n"
    "        with open(path, 'rb') as g: old = g.read()\n"
    "        with open(path, 'r+b') as g: g.write(old.upper())\n";

// Waits for "cmd<n>" files, makes each change once the file's change time
// is a tick old (so the change moves it), then writes "done<n>".
const char* const kHelper =
    "d = sys.argv[1]\n"
    "deadline = time.monotonic() + 120\n"
    "n = 0\n"
    "while time.monotonic() < deadline and not os.path.exists(os.path.join(d, 'stop')):\n"
    "    cmd = os.path.join(d, 'cmd%d' % n)\n"
    "    if not os.path.exists(cmd):\n"
    "        time.sleep(0.001)\n"
    "        continue\n"
    "    kind, path, number, data = open(cmd).read().split('\\n')\n"
    "    old = os.stat(path).st_ctime_ns\n"
    "    probe = os.path.join(d, 'probe')\n"
    "    while time.monotonic() < deadline:\n"
    "        open(probe, 'w').close()\n"
    "        if os.stat(probe).st_ctime_ns > old: break\n"
    "    change(kind, path, int(number), bytes.fromhex(data))\n"
    "    open(os.path.join(d, 'done%d' % n), 'w').close()\n"
    "    n += 1\n";

class StreamOtherProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterBuiltins();
    WriteFile(Dir.File("helper.py"), std::string(kChanges) + kHelper);
    const std::string script = Dir.File("helper.py"), dir = Dir.Path().string();
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), const_cast<char*>(dir.c_str()),
                    nullptr};
    ASSERT_EQ(posix_spawnp(&helper_, "python3", nullptr, nullptr, argv, environ), 0);
  }

  void TearDown() override {
    WriteFile(Dir.File("stop"), "");
    if (helper_ > 0) waitpid(helper_, nullptr, 0);
  }

  // Hands the change to the helper and waits (at most 20 s) for it.
  virtual void Change(const TStep& step, const std::string& file) {
    static const char* const names[] = {"cut", "put", "append", "rewrite"};
    const std::string n = std::to_string(commands_++);
    WriteFile(Dir.File("next"), std::string(names[step.Kind - kCut]) + "\n" + file + "\n" +
                                    std::to_string(step.Number) + "\n" + Hex(step.Text));
    std::filesystem::rename(Dir.File("next"), Dir.File("cmd" + n));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(Dir.File("done" + n))) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the helper made no change " << n;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The block reads on once the change is a tick of the coarse clock old.
    const int64_t changed = CoarseTick();
    while (CoarseTick() == changed) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the coarse clock stood still";
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }

  static std::string BlockStep(const TStep& step) {
    const std::string number = std::to_string(step.Number);
    switch (step.Kind) {
      case kReadln: return "X = vlmc_fs_Readln(A);";
      case kRead: return "X = vlmc_fs_ReadString(A, " + number + ");";
      case kReadRest: return "X = vlmc_fs_ReadString(A, NULL);";
      case kSeek: return "X = vlmc_fs_Seek(A, " + number + ", 0);";
      case kEof: return "IF (vlmc_fs_Eof(A)) THEN X = 'T'; ELSE X = 'F';";
      case kSize: return "X = vlmc_fs_Size(A);";
      default: return "";
    }
  }

  Lines RunBlockSide(const TSequence& sequence, const std::string& file) {
    WriteFile(file, sequence.Initial);
    std::string body = "A = vlmc_fs_OpenFile('" + file + "', __fmOpenRead);\n";
    for (const TStep& step : sequence.Steps) {
      body += IsChange(step.Kind) ? "R = 'changed'; SUSPEND;\n"
                                  : BlockStep(step) + " R = X || '|' || vlmc_fs_Position(A); SUSPEND;\n";
    }
    Lines rows;
    TVLMBlock block;
    block.OnSuspend = [&](TVLMBlock& sender) {
      rows.push_back(Shown(VarToStr(sender.OutputVars().front()->Value())));
      const TStep& step = sequence.Steps[rows.size() - 1];
      if (IsChange(step.Kind)) Change(step, file);
    };
    block.OnError = [&rows](TVLMBlock&, TVLMProcStatement*, const Exception& e, bool) {
      rows.push_back("ERROR " + e.Message());
    };
    block.SetText("EXECUTE VLMBLOCK RETURNS (R VARCHAR(1000)) AS DECLARE VARIABLE A VARIANT;\n"
                  "DECLARE VARIABLE X VARIANT;\nBEGIN " + body + "vlmc_fs_CloseFile(A);\nEND");
    block.Prepare();
    EXPECT_TRUE(block.IsPrepared());
    block.Execute();
    return rows;
  }

  static std::string PythonStep(const TStep& step) {
    const std::string number = std::to_string(step.Number);
    static const char* const names[] = {"cut", "put", "append", "rewrite"};
    if (IsChange(step.Kind)) {
      return "change('" + std::string(names[step.Kind - kCut]) + "', F, " + number + ", bytes.fromhex('" +
             Hex(step.Text) + "')); show('changed')";
    }
    switch (step.Kind) {
      case kReadln: return "x = readln(f); show(x, f)";
      case kRead: return "x = f.read(" + number + ")\n    if len(x) < " + number + ": raise Short()\n    show(x, f)";
      // Size less position; a position past the end reads a negative count.
      case kReadRest:
        return "n = os.fstat(f.fileno()).st_size - f.tell()\n    if n < 0: raise Short()\n    x = f.read(n); show(x, f)";
      case kSeek: return "x = f.seek(" + number + "); show(x, f)";
      case kEof: return "x = 'T' if f.tell() >= os.fstat(f.fileno()).st_size else 'F'; show(x, f)";
      default: return "x = os.fstat(f.fileno()).st_size; show(x, f)";
    }
  }

  // Each sequence's rows as python3 answers them, in one run.
  std::vector<Lines> RunPython(const std::vector<TSequence>& sequences) {
    std::string program = std::string(kChanges) +
                          "def show(x, f=None):\n"
                          "    text = x.decode('latin-1') if isinstance(x, bytes) else str(x)\n"
                          "    text = text.replace('\\n', '\\\\n').replace('\\r', '\\\\r').replace('\\0', '\\\\0')\n"
                          "    print(text if f is None else '%s|%d' % (text, f.tell()))\n";
    for (size_t i = 0; i < sequences.size(); ++i) {
      const std::string file = Dir.File("py" + std::to_string(i));
      WriteFile(file, sequences[i].Initial);
      program += "def run" + std::to_string(i) + "():\n    global F\n    F = '" + file +
                 "'\n    f = open(F, 'rb', buffering=0)\n";
      for (const TStep& step : sequences[i].Steps) program += "    " + PythonStep(step) + "\n";
      program += "sequences.append(run" + std::to_string(i) + ")\n";
    }
    return RunPythonMirror(Dir, program);
  }

  void ExpectSameAnswers(const std::vector<TSequence>& sequences) {
    const std::vector<Lines> expected = RunPython(sequences);
    ASSERT_EQ(expected.size(), sequences.size());
    for (size_t i = 0; i < sequences.size(); ++i)
      EXPECT_EQ(RunBlockSide(sequences[i], Dir.File("block" + std::to_string(i))), expected[i]) << "sequence " << i;
  }

  TempDir Dir;
  pid_t helper_ = 0;

 private:
  int commands_ = 0;
};

TStep Step(TKind kind, int number = 0, const std::string& text = "") { return {kind, number, text}; }

TEST_F(StreamOtherProcessTest, ReadsAnswerAsPythonsUnbufferedIo) {
  const std::string lines = "one\nsecret\nmore\n";
  std::vector<TSequence> sequences = {
      // Emptied, rewritten in place with the same size, emptied and grown.
      {lines, {Step(kReadln), Step(kCut), Step(kReadln), Step(kReadln), Step(kReadln)}},
      {lines, {Step(kReadln), Step(kRewrite), Step(kReadln), Step(kReadln), Step(kReadln)}},
      {lines, {Step(kReadln), Step(kCut), Step(kAppend, 0, "n\nnew\nlast\n"), Step(kReadln), Step(kReadln)}},
      // Cut inside the next line; the rest read as bytes.
      {lines, {Step(kReadln), Step(kCut, 6), Step(kReadln), Step(kReadln)}},
      {lines, {Step(kReadln), Step(kPut, 4, "public"), Step(kReadRest)}},
      {lines, {Step(kReadln), Step(kCut, 5), Step(kRead, 3)}},
      {lines, {Step(kRead, 2), Step(kRewrite), Step(kRead, 5), Step(kReadln)}},
      // Size and Eof between the steps change nothing.
      {lines, {Step(kReadln), Step(kSize), Step(kCut, 8), Step(kReadln), Step(kEof), Step(kReadln)}},
      {"a\r\nb", {Step(kReadln), Step(kAppend, 0, "c\r\nd"), Step(kReadln), Step(kReadln), Step(kEof)}},
  };
  std::mt19937 random(130);
  auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  auto text = [&](int most) {
    static const char letters[] = "ab\nc\r";
    std::string bytes(static_cast<size_t>(1 + pick(most)), ' ');
    for (char& c : bytes) c = letters[pick(5)];
    return bytes;
  };
  const TKind weighted[] = {kReadln, kReadln, kReadln, kReadln, kRead, kReadRest, kSeek, kSeek, kEof, kSize,
                            kCut, kPut, kAppend, kRewrite};
  for (int s = 0; s < 24; ++s) {
    TSequence sequence{text(24), {}};
    for (int o = 0; o < 8; ++o) {
      const TKind kind = weighted[pick(sizeof weighted / sizeof weighted[0])];
      sequence.Steps.push_back({kind, pick(kind == kRead ? 4 : 20), text(6)});
    }
    sequences.push_back(sequence);
  }
  ExpectSameAnswers(sequences);
}

// The same steps with a helper told through a pipe, which answers through
// another once the change is made: the block reads on at once, within the
// tick of any clock in which the file was changed.
class StreamRewriteTest : public StreamOtherProcessTest {
 protected:
  void SetUp() override {
    RegisterBuiltins();
    WriteFile(Dir.File("piped.py"), std::string(kChanges) +
                                        "while True:\n"
                                        "    kind = sys.stdin.readline().strip()\n"
                                        "    if not kind: break\n"
                                        "    path, number, data = (sys.stdin.readline().strip() for _ in range(3))\n"
                                        "    change(kind, path, int(number), bytes.fromhex(data))\n"
                                        "    print('ok', flush=True)\n");
    int in[2], out[2];
    ASSERT_EQ(pipe(in), 0);
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    for (const int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    const std::string script = Dir.File("piped.py");
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), nullptr};
    const int spawned = posix_spawnp(&helper_, "python3", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toHelper_ = in[1];
    fromHelper_ = out[0];
    ASSERT_EQ(spawned, 0);
  }

  void TearDown() override {
    close(toHelper_);
    close(fromHelper_);
    if (helper_ > 0) waitpid(helper_, nullptr, 0);
  }

  void Change(const TStep& step, const std::string& file) override {
    static const char* const names[] = {"cut", "put", "append", "rewrite"};
    const std::string command = std::string(names[step.Kind - kCut]) + "\n" + file + "\n" +
                                std::to_string(step.Number) + "\n" + Hex(step.Text) + "\n";
    ASSERT_EQ(write(toHelper_, command.data(), command.size()), static_cast<ssize_t>(command.size()));
    std::string answer;
    char c = 0;
    while (read(fromHelper_, &c, 1) == 1 && c != '\n') answer += c;
    ASSERT_EQ(answer, "ok") << "the helper made no change";
  }

 private:
  int toHelper_ = -1;
  int fromHelper_ = -1;
};

// Lines rewritten in place with the same size right before they are read
// again, and other changes; the seed is fixed.
TEST_F(StreamRewriteTest, LinesRewrittenJustBeforeAReadAreReadAsTheyAreNow) {
  constexpr unsigned kSeed = 138;
  std::mt19937 random(kSeed);
  auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  auto text = [&](int size) {
    static const char letters[] = "abAB\n\r";
    std::string bytes(static_cast<size_t>(size), ' ');
    for (char& c : bytes) c = letters[pick(6)];
    return bytes;
  };
  std::vector<TSequence> sequences;
  for (int s = 0; s < 100; ++s) {
    constexpr int kSize = 24;
    TSequence sequence{text(kSize), {Step(kReadln)}};
    for (int o = 0; o < 6; ++o) {
      const int at = pick(kSize);
      switch (pick(8)) {
        case 0: sequence.Steps.push_back(Step(kAppend, 0, text(1 + pick(4)))); break;
        case 1: sequence.Steps.push_back(Step(kCut, pick(kSize))); break;
        case 2: sequence.Steps.push_back(Step(kReadln)); break;
        default: sequence.Steps.push_back(Step(kPut, at, text(1 + pick(kSize - at))));
      }
      sequence.Steps.push_back(pick(2) ? Step(kSeek, pick(kSize)) : Step(kSeek, 0));
      sequence.Steps.push_back(Step(kReadln));
    }
    sequences.push_back(sequence);
  }
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  ExpectSameAnswers(sequences);
}

}  // namespace
}  // namespace quaver::test
