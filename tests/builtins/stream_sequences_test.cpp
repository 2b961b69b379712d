// File-stream sequences run by a block and mirrored on python3's io over an
// unbuffered handle, which reads the file as it is at each call: every
// answer (with the position, size and end-of-file after it) and the file at
// the end must agree. Between the stream's own calls the file is changed by
// the stream itself, by another handle, by vlmc_SaveToFile and by another
// process.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/process.h"
#include "tests/builtins/block_fixture.h"
#include "tests/builtins/python_mirror.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

enum TOpKind {
  opReadln,     // vlmc_fs_Readln
  opRead,       // vlmc_fs_ReadString of Number bytes
  opSeek,       // vlmc_fs_Seek to Number from Origin
  opWrite,      // vlmc_fs_WriteString of Text
  opSetSize,    // vlmc_fs_SetSize to Number
  opSaveAppend, // vlmc_SaveToFile of Text, appended
  opSaveOver,   // vlmc_SaveToFile of Text, overwriting
  opHandlePut,  // another handle writes Text at Number
  opHandleCut,  // another handle sets the size to Number
  opProcAppend, // another process appends Text
  opProcPut,    // another process writes Text at Number
  opProcCut,    // another process sets the size to Number
  opKindCount
};

struct TOp {
  TOpKind Kind;
  int64_t Number = 0;
  std::string Text;
  int Origin = 0;
};

struct TSequence {
  std::string Initial;
  std::vector<TOp> Ops;
};

// The row of one answer, as both sides print it.
std::string Escaped(const std::string& bytes) {
  std::string text;
  for (char c : bytes) {
    if (c == '\\') text += "\\\\";
    else if (c == '\n') text += "\\n";
    else if (c == '\r') text += "\\r";
    else if (c == '\0') text += "\\0";
    else text += c;
  }
  return text;
}

// Text for printf's format: line breaks as its escapes.
std::string PrintfText(const std::string& bytes) {
  std::string text;
  for (char c : bytes) text += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
  return text;
}

class StreamSequencesTest : public ::testing::Test {
 protected:
  // Another process changing the file: a shell command run by vlmc_Exec.
  static std::string Process(const std::string& command) {
    std::string quoted;
    for (char c : command) quoted += c == '\'' ? "''" : std::string(1, c);
    return "vlmc_Exec('sh -c \"" + quoted + "\"', '', '')";
  }

  // The statement that sets X to the op's answer.
  std::string BlockOp(const TOp& op, const std::string& file) const {
    const std::string quoted = "'" + file + "'";
    const std::string number = std::to_string(op.Number);
    switch (op.Kind) {
      case opReadln: return "X = vlmc_fs_Readln(A);";
      case opRead: return "X = vlmc_fs_ReadString(A, " + number + ");";
      case opSeek: return "X = vlmc_fs_Seek(A, " + number + ", " + std::to_string(op.Origin) + ");";
      case opWrite: return "X = vlmc_fs_WriteString(A, " + BlockText(op.Text) + ");";
      case opSetSize: return "X = vlmc_fs_SetSize(A, " + number + ");";
      case opSaveAppend: return "X = vlmc_SaveToFile(" + quoted + ", " + BlockText(op.Text) + ", __stfAppend);";
      case opSaveOver: return "X = vlmc_SaveToFile(" + quoted + ", " + BlockText(op.Text) + ", __stfOverwrite);";
      case opHandlePut:
        return "N = vlmc_fs_OpenFile(" + quoted + ", __fmOpenReadWrite); vlmc_fs_Seek(N, " + number +
               ", 0); X = vlmc_fs_WriteString(N, " + BlockText(op.Text) + "); vlmc_fs_CloseFile(N);";
      case opHandleCut:
        return "N = vlmc_fs_OpenFile(" + quoted + ", __fmOpenReadWrite); X = vlmc_fs_SetSize(N, " + number +
               "); vlmc_fs_CloseFile(N);";
      case opProcAppend: return "X = " + Process("printf '" + PrintfText(op.Text) + "' >> '" + file + "'") + ";";
      case opProcPut:
        return "X = " + Process("printf '" + PrintfText(op.Text) + "' | dd of='" + file + "' bs=1 seek=" + number +
                                " conv=notrunc status=none") + ";";
      case opProcCut: return "X = " + Process("truncate -s " + number + " '" + file + "'") + ";";
      default: return "";
    }
  }

  // The python statement that sets x to the op's answer.
  static std::string PythonOp(const TOp& op) {
    const std::string number = std::to_string(op.Number);
    const std::string text = "bytes.fromhex('" + Hex(op.Text) + "')";
    switch (op.Kind) {
      case opReadln: return "x = readln(f)";
      case opRead: return "x = f.read(" + number + ")\n    if len(x) < " + number + ": raise Short()";
      case opSeek: return "x = f.seek(" + number + ", " + std::to_string(op.Origin) + ")";
      case opWrite: return "x = f.write(" + text + ")";
      case opSetSize: return "f.truncate(" + number + "); x = f.seek(" + number + ")";
      case opSaveAppend: return "x = append(" + text + ")";
      case opSaveOver: return "cut(0); x = append(" + text + ")";
      case opHandlePut: return "x = put(" + number + ", " + text + ")";
      case opHandleCut: return "x = cut(" + number + ")";
      case opProcAppend: return "append(" + text + "); x = 0";
      case opProcPut: return "put(" + number + ", " + text + "); x = 0";
      case opProcCut: return "cut(" + number + "); x = 0";
      default: return "x = 0";
    }
  }

  Lines RunBlockSide(const TSequence& sequence, const std::string& file) const {
    WriteFile(file, sequence.Initial);
    std::string body = "A = vlmc_fs_OpenFile('" + file + "', __fmOpenReadWrite);\n";
    for (const TOp& op : sequence.Ops) {
      body += BlockOp(op, file) + " R = X || '|' || vlmc_fs_Position(A) || '|' || vlmc_fs_Size(A) || '|';" +
              " IF (vlmc_fs_Eof(A)) THEN R = R || 'T'; ELSE R = R || 'F'; SUSPEND;\n";
    }
    Lines rows;
    for (const std::string& row : RunBody(body + "vlmc_fs_CloseFile(A);")) rows.push_back(Escaped(row));
    return rows;
  }

  std::string PythonSide(const TSequence& sequence, size_t index, const std::string& file) const {
    WriteFile(file, sequence.Initial);
    std::string program = "def sequence" + std::to_string(index) + "():\n    global F\n    F = '" + file + "'\n" +
                          "    f = open(F, 'r+b', buffering=0)\n";
    for (const TOp& op : sequence.Ops) program += "    " + PythonOp(op) + "\n    show(f, x)\n";
    return program + "    f.close()\nsequences.append(sequence" + std::to_string(index) + ")\n";
  }

  // Each sequence's rows, as python3 answers them.
  std::vector<Lines> RunPython(const std::vector<TSequence>& sequences) const {
    std::string program =
        "import os\n"
        "def esc(b):\n"
        "    return (b.replace(b'\\\\', b'\\\\\\\\').replace(b'\\n', b'\\\\n').replace(b'\\r', b'\\\\r')\n"
        "            .replace(b'\\0', b'\\\\0').decode('latin-1'))\n"
        "def show(f, x):\n"
        "    size = os.fstat(f.fileno()).st_size\n"
        "    pos = f.tell()\n"
        "    answer = esc(x if isinstance(x, bytes) else str(x).encode())\n"
        "    print(answer + '|%d|%d|%s' % (pos, size, 'T' if pos >= size else 'F'))\n"
        "def append(b):\n"
        "    with open(F, 'ab') as g: return g.write(b)\n"
        "def put(at, b):\n"
        "    with open(F, 'r+b') as g:\n"
        "        g.seek(at); return g.write(b)\n"
        "def cut(n):\n"
        "    os.truncate(F, n); return n\n";
    for (size_t i = 0; i < sequences.size(); ++i)
      program += PythonSide(sequences[i], i, Dir.File("py" + std::to_string(i)));
    return RunPythonMirror(Dir, program);
  }

  void ExpectSameAnswers(const std::vector<TSequence>& sequences) {
    const std::vector<Lines> expected = RunPython(sequences);
    ASSERT_EQ(expected.size(), sequences.size());
    for (size_t i = 0; i < sequences.size(); ++i) {
      const std::string file = Dir.File("sys" + std::to_string(i));
      EXPECT_EQ(RunBlockSide(sequences[i], file), expected[i]) << "sequence " << i;
      EXPECT_EQ(ReadFile(file), ReadFile(Dir.File("py" + std::to_string(i)))) << "sequence " << i;
    }
  }

  TempDir Dir;
};

TOp Op(TOpKind kind, int64_t number = 0, const std::string& text = "") { return {kind, number, text, 0}; }
TOp Readln() { return Op(opReadln); }
TOp Seek(int64_t offset, int origin = 0) { return {opSeek, offset, "", origin}; }

// The sequences that showed faults.
std::vector<TSequence> ListedSequences() {
  return {
      // A write after a seek back, read again from the start.
      {"abc\ndef\n", {Readln(), Seek(0), Op(opWrite, 0, "X"), Seek(0), Readln(), Readln(), Readln()}},
      {"abc\ndef\n", {Readln(), Op(opSetSize, 6), Seek(0), Readln(), Readln(), Readln()}},
      {"abc\ndef\n", {Readln(), Op(opSetSize, 2), Seek(0), Readln(), Readln()}},
      // Another built-in appends to the file, another handle empties it.
      {"one\n", {Readln(), Op(opSaveAppend, 0, "two"), Readln(), Readln()}},
      {"first\nsecret\n", {Readln(), Op(opHandleCut, 0), Readln(), Readln()}},
      {"first\nsecret\n", {Readln(), Op(opHandlePut, 6, "public"), Readln()}},
      {"first\nsecret\n", {Readln(), Op(opSaveOver, 0, "a\nb\nc\n"), Readln(), Seek(0), Readln()}},
      // Another process.
      {"first\nsecret\n", {Readln(), Op(opProcCut, 3), Readln(), Seek(0), Readln()}},
      {"first\nsecret\n", {Readln(), Op(opProcPut, 6, "Z\r\nQ"), Readln(), Readln()}},
      {"a", {Readln(), Op(opProcAppend, 0, "b\nc"), Readln(), Readln(), Readln()}},
      // Positions past the end, a line without its line break, CR LF.
      {"x\r\ny", {Seek(9), Readln(), Seek(0), Readln(), Readln(), Readln(), Op(opRead, 0)}},
      {"abc", {Op(opRead, 2), Readln(), Op(opRead, 1)}},
  };
}

std::vector<TSequence> RandomSequences() {
  std::mt19937 random(4077);
  auto pick = [&random](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
  auto text = [&](int most) {
    static const char letters[] = "ab\ncZ\r";
    std::string bytes(static_cast<size_t>(1 + pick(most)), ' ');
    for (char& c : bytes) c = letters[pick(6)];
    return bytes;
  };
  // Reads are the most frequent; processes are slow to start, so rare.
  const TOpKind weighted[] = {opReadln, opReadln, opReadln, opReadln, opReadln, opSeek, opSeek, opSeek, opWrite,
                              opWrite, opSetSize, opSaveAppend, opSaveOver, opHandlePut, opHandleCut, opRead,
                              opProcAppend, opProcPut, opProcCut};
  std::vector<TSequence> sequences;
  for (int s = 0; s < 100; ++s) {
    TSequence sequence{text(20), {}};
    for (int o = 0; o < 10; ++o) {
      TOpKind kind = weighted[pick(sizeof weighted / sizeof weighted[0])];
      if ((kind == opProcAppend || kind == opProcPut || kind == opProcCut) && pick(4) != 0) kind = opReadln;
      const int origin = pick(3);
      const int64_t number = kind == opSeek && origin != 0 ? pick(4) : pick(16);
      sequence.Ops.push_back({kind, number, text(6), kind == opSeek ? origin : 0});
    }
    sequences.push_back(sequence);
  }
  return sequences;
}

// One python3 run answers both tables: it is slow to start.
TEST_F(StreamSequencesTest, AnswersAsPythonsIo) {
  RegisterBuiltins();
  std::vector<TSequence> sequences = ListedSequences();
  for (TSequence& sequence : RandomSequences()) sequences.push_back(std::move(sequence));
  ExpectSameAnswers(sequences);
}

}  // namespace
}  // namespace quaver::test
