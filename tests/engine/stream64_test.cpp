/*
 * Exercises the 64-bit streams, on a file and in memory, through the interface they share:
 * positions past 4 GiB, size changes, file sharing, copying and growth. Text goes in and out
 * through two helpers built on ReadBuffer and WriteBuffer, which throw when the full count cannot
 * be moved, whereas Read and Write return the count they managed. Reading and writing share one
 * position, so a test has to move back before it reads what it wrote. File tests work in a
 * temporary directory of their own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/handle_stream64.h"
#include "engine/memory_stream64.h"
#include "platform/rtl/exceptions.h"
#include "tests/support/temp_dir.h"

namespace quaver {
namespace {

// 5368709120, above 2^32 = 4294967296, so a position cut to 32 bits would land at 1 GiB instead.
// The widening comes before the shift because 5 << 30 does not fit an int.
constexpr int64_t FiveGiB = int64_t{5} << 30;

// Returns exactly count bytes or throws EReadError. The "?" filling keeps bytes that were not read
// from passing as zeros, which the hole test depends on. The count must not be negative.
std::string ReadString(TStream64& stream, int32_t count) {
  std::string bytes(static_cast<size_t>(count), '?');
  stream.ReadBuffer(bytes.data(), count);
  return bytes;
}

void WriteString(TStream64& stream, const std::string& bytes) {
  stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

TEST(FileStream64, WritesAndReadsBeyondFourGiB) {
  test::TempDir dir;
  const std::string name = dir.File("big.bin");
  {
    TFileStream64 stream(name, fmCreate);
    // Moves past the end of an empty file; the write that follows creates the gap.
    stream.SetPosition(FiveGiB);
    WriteString(stream, "hello");
    EXPECT_EQ(stream.Position(), FiveGiB + 5);
    EXPECT_EQ(stream.Size(), FiveGiB + 5);
    EXPECT_EQ(stream.Seek(-5, soEnd), FiveGiB);
    EXPECT_EQ(ReadString(stream, 5), "hello");
  }
  // The first stream was closed by its block, so this one sees what reached the file and not the
  // state of the old object.
  TFileStream64 stream(name, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(stream.Size(), FiveGiB + 5);
  stream.SetPosition(int64_t{1} << 32);
  EXPECT_EQ(ReadString(stream, 3), std::string(3, '\0'));  // the hole reads as zeros
  stream.SetPosition(FiveGiB + 1);
  EXPECT_EQ(ReadString(stream, 4), "ello");
  char byte = 0;
  // At the end Read answers 0, while ReadBuffer treats the same situation as an error.
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_THROW(stream.ReadBuffer(&byte, 1), EReadError);
  EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);  // opened for reading only
}

TEST(FileStream64, SetSizeEndsTheFileThere) {
  test::TempDir dir;
  TFileStream64 stream(dir.File("f.bin"), fmCreate);
  WriteString(stream, "0123456789");
  stream.SetSize(4);
  EXPECT_EQ(stream.Size(), 4);
  // The position was 10 after the write; setting the size moves it to the new end.
  EXPECT_EQ(stream.Position(), 4);
  stream.SetPosition(0);
  EXPECT_EQ(ReadString(stream, 4), "0123");
}

TEST(FileStream64, CreateEmptiesAnExistingFile) {
  test::TempDir dir;
  test::WriteFile(dir.File("f.txt"), "old content");
  TFileStream64 stream(dir.File("f.txt"), fmCreate);
  EXPECT_EQ(stream.Size(), 0);
}

// Opening and creating have their own message and exception class. A directory has to be refused
// for reading as well, although POSIX systems let one be opened that way.
TEST(FileStream64, FailuresNameTheFile) {
  test::TempDir dir;
  const std::string missing = dir.File("missing.txt");
  struct Case {
    std::string name;
    uint16_t mode;
    std::string message;
  };
  const Case cases[] = {
      {missing, fmOpenRead, "Cannot open file " + missing},
      {missing, fmOpenReadWrite | fmShareExclusive, "Cannot open file " + missing},
      {dir.Path().string(), fmOpenRead, "Cannot open file " + dir.Path().string()},
      {dir.File("no/such/dir/x"), fmCreate, "Cannot create file " + dir.File("no/such/dir/x")},
      {dir.Path().string(), fmCreate, "Cannot create file " + dir.Path().string()},
      {"", fmCreate, "Cannot create file "},
  };
  for (const Case& c : cases) {
    try {
      TFileStream64 stream(c.name, c.mode);
      ADD_FAILURE() << "opened " << c.name;
    } catch (const EStreamError& e) {
      EXPECT_EQ(e.Message(), c.message);
      // Catching the common base lets one handler serve both kinds; the class name then tells them
      // apart.
      EXPECT_STREQ(e.ClassName(), c.mode == fmCreate ? "EFCreateError" : "EFOpenError");
    }
  }
}

// A stream made with fmCreate shuts out others, except one that asks for fmShareDenyNone. Once it
// is closed, two readers that deny writing can coexist, but an exclusive one is refused. All
// streams live in one process, so a lock owned by the process as a whole would not produce these
// conflicts.
TEST(FileStream64, ExclusiveStreamsKeepOthersOut) {
  test::TempDir dir;
  const std::string name = dir.File("locked.txt");
  {
    TFileStream64 writer(name, fmCreate);
    EXPECT_THROW(TFileStream64(name, fmOpenRead | fmShareDenyWrite), EFOpenError);
    EXPECT_THROW(TFileStream64(name, fmCreate), EFCreateError);
    TFileStream64 reader(name, fmOpenRead | fmShareDenyNone);
  }
  TFileStream64 first(name, fmOpenRead | fmShareDenyWrite);
  TFileStream64 second(name, fmOpenRead | fmShareDenyWrite);
  EXPECT_THROW(TFileStream64(name, fmOpenReadWrite | fmShareExclusive), EFOpenError);
}

// Zero means everything: the source is rewound first, so 6 bytes arrive and not the 2 left after
// position 4.
TEST(Stream64, CopyFromWithCountZeroCopiesTheWholeSource) {
  TMemoryStream64 source;
  WriteString(source, "abcdef");
  source.SetPosition(4);
  TMemoryStream64 target;
  EXPECT_EQ(target.CopyFrom(source, 0), 6);
  target.SetPosition(0);
  EXPECT_EQ(ReadString(target, 6), "abcdef");
}

TEST(Stream64, CopyFromBeyondTheSourceFailsAfterTheFullBuffers) {
  TMemoryStream64 source;
  const std::string bytes(100000, 'x');
  WriteString(source, bytes);
  source.SetPosition(0);
  test::TempDir dir;
  TFileStream64 target(dir.File("copy.bin"), fmCreate);
  EXPECT_THROW(target.CopyFrom(source, 200000), EReadError);
  // One full buffer of 61440 bytes was written. The second found just 38560 of the 100000 left and
  // failed before anything of it reached the target.
  EXPECT_EQ(target.Size(), 61440);
  EXPECT_THROW(target.CopyFrom(source, -1), EReadError);
}

// Capacity rises in multiples of 8192, so 8193 bytes need 16384. Clear gives the memory back and
// leaves a null pointer.
TEST(MemoryStream64, GrowsInSteps) {
  TMemoryStream64 one;
  WriteString(one, "x");
  EXPECT_EQ(one.Capacity(), 8192);
  TMemoryStream64 more;
  WriteString(more, std::string(8193, 'y'));
  EXPECT_EQ(more.Capacity(), 16384);
  EXPECT_EQ(more.Size(), 8193);
  more.Clear();
  EXPECT_EQ(more.Capacity(), 0);
  EXPECT_EQ(more.Size(), 0);
  EXPECT_EQ(more.Memory(), nullptr);
}

TEST(MemoryStream64, SetSizeBelowThePositionMovesItToTheEnd) {
  TMemoryStream64 stream;
  WriteString(stream, "0123456789");
  stream.SetSize(4);
  EXPECT_EQ(stream.Position(), 4);
  char byte = 0;
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  // A position outside the data is accepted when it is set; the following reads, and a write at a
  // negative position, simply move 0 bytes.
  stream.SetPosition(100);
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  stream.SetPosition(-3);
  EXPECT_EQ(stream.Read(&byte, 1), 0);
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_THROW(stream.SetSize(-1), ERangeError);
}

// Bytes cut off by SetSize(2) may still lie in the buffer and must not reappear. The size then
// goes to 6, the seek to 6 + 4 = 10, and "ab" ends at 12, so offsets 2 to 9 have to be zeros and
// not the old digits.
TEST(MemoryStream64, AGapWrittenPastTheEndReadsAsZeros) {
  TMemoryStream64 stream;
  WriteString(stream, "0123456789");
  stream.SetSize(2);
  stream.SetSize(6);
  stream.Seek(4, soEnd);
  WriteString(stream, "ab");
  EXPECT_EQ(stream.Size(), 12);
  stream.SetPosition(0);
  EXPECT_EQ(ReadString(stream, 12), std::string("01\0\0\0\0\0\0\0\0ab", 12));
}

}  // namespace
}  // namespace quaver
