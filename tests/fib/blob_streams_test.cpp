/*
 * Moves blob contents between 64-bit streams and a database and checks that no byte is lost or
 * added. Insert loads two streams into the parameters of an INSERT, Select reads the row back
 * through the same query, and the tests save its fields into streams or strings. The last test
 * leaves out SQL and works on blob streams directly, where the mode decides which direction is
 * allowed.
 */
#include <gtest/gtest.h>

#include "engine/blob_streams.h"
#include "engine/handle_stream64.h"
#include "engine/memory_stream64.h"
#include "platform/fib/blob_stream.h"
#include "platform/fib/fib_error.h"
#include "platform/fib/query.h"
#include "tests/support/fb_fixture.h"

namespace quaver {
namespace {

class FibBlobStreamsTest : public test::FbFixture {
 protected:
  FibBlobStreamsTest() {
    ExecSQL("CREATE TABLE T (ID INTEGER, TB BLOB SUB_TYPE TEXT, BB BLOB SUB_TYPE BINARY)");
    Query.SetTransaction(&Transaction);
  }

  void Insert(int id, TMemoryStream64& text, TMemoryStream64& binary) {
    Query.SetSQL("INSERT INTO T VALUES (:ID, :TB, :BB)");
    Query.Prepare();
    Query.ParamByName("ID").SetInt64(id);
    LoadFromStream64(Query.ParamByName("TB"), text);
    LoadFromStream64(Query.ParamByName("BB"), binary);
    // The row is not committed. Select sees it because it runs in the same transaction.
    Query.ExecQuery();
  }

  void Select(int id) {
    Query.SetSQL("SELECT TB, BB FROM T WHERE ID = " + std::to_string(id));
    Query.ExecQuery();
  }

  // Leaves the position at the end of what was written, which the tests for appending rely on.
  static void Fill(TMemoryStream64& stream, const std::string& bytes) {
    stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  }

  TFIBQuery Query;
};

TEST_F(FibBlobStreamsTest, BlobsGoFromStreamsToTheDatabaseAndBack) {
  std::string text = "Blob text — UTF-8\r\nsecond line";
  // 70,000 bytes are more than the 65,535 that one blob segment can hold, so the value has to
  // travel in several pieces. The factor 7 is odd, so every byte value occurs, zero included.
  std::string binary(70000, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  // A range of a blob side file becomes a memory stream, as the script engine reads it.
  std::string sidePath = Dir.File("side.bin");
  {
    // The inner block closes the file before it is opened again for reading.
    TFileStream64 side(sidePath, fmCreate);
    side.WriteBuffer("head", 4);
    side.WriteBuffer(binary.data(), static_cast<int32_t>(binary.size()));
  }
  TFileStream64 side(sidePath, fmOpenRead);
  side.SetPosition(4);
  TMemoryStream64 fromFile;
  fromFile.CopyFrom(side, static_cast<int64_t>(binary.size()));
  TMemoryStream64 fromMemory;
  Fill(fromMemory, text);
  fromMemory.SetPosition(5);  // loading starts at the stream's beginning anyway
  Insert(1, fromMemory, fromFile);

  Select(1);
  EXPECT_EQ(BlobAsString(Query.FieldByName("TB")), text);
  EXPECT_EQ(BlobAsString(Query.FieldByName("BB")), binary);
  // Saving appends at the target's position; the caller learns offset and length.
  std::string outPath = Dir.File("out.bin");
  TFileStream64 out(outPath, fmCreate);
  out.WriteBuffer("xy", 2);
  int64_t before = out.Position();
  SaveToStream64(Query.FieldByName("BB"), out);
  EXPECT_EQ(before, 2);
  EXPECT_EQ(out.Position() - before, static_cast<int64_t>(binary.size()));
  SaveToStream64(Query.FieldByName("TB"), out);
  // The file is read while out is still open, so the stream may not hold back written bytes.
  EXPECT_EQ(test::ReadFile(outPath), "xy" + binary + text);
}

TEST_F(FibBlobStreamsTest, EmptyBlobLeavesTheTargetUnchanged) {
  TMemoryStream64 empty1, empty2;
  Insert(1, empty1, empty2);
  Select(1);
  // An empty stream stores a blob of length zero, which is not the same as NULL.
  EXPECT_FALSE(Query.FieldByName("BB").IsNull());
  TMemoryStream64 target;
  Fill(target, "abc");
  SaveToStream64(Query.FieldByName("BB"), target);
  EXPECT_EQ(target.Position(), 3);
  EXPECT_EQ(target.Size(), 3);
}

TEST_F(FibBlobStreamsTest, BlobStreamModesAreChecked) {
  TMemoryStream64 source;
  Fill(source, "data");
  TFIBBlobStream reader(Database, Transaction, TFIBBlobStreamMode::bmRead);
  EXPECT_THROW(LoadFromStream64(reader, source), EFIBError);
  TFIBBlobStream writer(Database, Transaction, TFIBBlobStreamMode::bmWrite);
  LoadFromStream64(writer, source);
  EXPECT_TRUE(writer.Modified);
  EXPECT_EQ(writer.Buffer(), "data");
  TMemoryStream64 target;
  EXPECT_THROW(SaveToStream64(writer, target), EFIBError);
  // Until here the data sits in the writer's buffer. Finalize has to come before the id is handed
  // to another stream.
  writer.Finalize();
  TFIBBlobStream back(Database, Transaction, TFIBBlobStreamMode::bmRead);
  back.SetBlobID(writer.BlobID());
  SaveToStream64(back, target);
  EXPECT_EQ(target.Size(), 4);
}

}  // namespace
}  // namespace quaver
