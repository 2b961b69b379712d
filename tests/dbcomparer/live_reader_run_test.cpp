// The live reader's run: guards, progress, the cancel flag, the shared
// decoders and the error path, against the embedded engine.
#include <gtest/gtest.h>

#include "platform/fib/query.h"
#include "tests/dbcomparer/live_reader_fixture.h"

namespace quaver {
namespace {

using test::LiveReaderTest;

// Each guard names what is missing and leaves the structure as it was.
TEST_F(LiveReaderTest, GuardsReportAndLeaveTheStructureUntouched) {
  // One empty table is put in beforehand, so that a guard which cleared the structure would show
  // as a count of 0.
  auto& kept = Objs().Tables;
  Objs().AddObject(std::make_unique<TTblData>(&Objs()));
  TDBCCustomConnection unspecified;
  const struct {
    TDBCCustomConnection* Connection;
    bool WithStructure;
    const char* Message;
  } cases[] = {
      {nullptr, true, "TIBDBExtract.ExtractDatabase(): Connection property not assigned."},
      {&unspecified, true, "TIBDBExtract.ExtractDatabase(): ConnectionType in Connection not specified."},
      {&Connection, false, "TIBDBExtract.ExtractDatabase(): DBStructure not assigned."},
  };
  for (const auto& c : cases) {
    // A new reader for each case keeps the messages of one guard out of the next one's
    // expectations.
    TIBDBExtract reader;
    std::vector<std::string> errors;
    reader.OnErrorMessage = [&](TComponent*, const std::string& text) { errors.push_back(text); };
    reader.SetDBCConnection(c.Connection);
    if (c.WithStructure) reader.SetDBStructure(&Structure);
    EXPECT_FALSE(reader.ExtractDatabase());
    EXPECT_EQ(errors, std::vector<std::string>{c.Message});
    EXPECT_TRUE(reader.GetMessages().HasErrors());
    EXPECT_EQ(kept.Count(), 1);
  }
  // The third case has a usable connection, so this also shows that the check for the structure
  // comes before any attaching.
  EXPECT_FALSE(Database.Connected());
}

TEST_F(LiveReaderTest, CancelFlagSetBeforeTheRunReadsNothing) {
  Build("CREATE TABLE T (A INTEGER);");
  std::vector<std::string> steps;
  // Kind 0 marks the calls that carry a step's caption, the others are skipped.
  Reader.OnStep = [&](TComponent*, int kind, const std::string& text, int, int) {
    if (kind == 0) steps.push_back(text);
  };
  // The run does not reset the flag when it starts, so setting it beforehand takes effect at the
  // first check. The fixture's destructor clears it again.
  DbcCancelFlag = true;
  EXPECT_FALSE(Read());
  EXPECT_EQ(Errors, std::vector<std::string>{"TIBDBExtract.ExtractDatabase(): cancelled, the structure is incomplete."});
  EXPECT_TRUE(Reader.GetMessages().HasErrors());
  EXPECT_EQ(Objs().Tables.Count(), 0);
  EXPECT_EQ(steps, std::vector<std::string>{"Starting"});
  EXPECT_EQ(Objs().IBServerOptions().DBCharSet(), "UTF8");  // the probe ran
  EXPECT_FALSE(Database.Connected());
}

// Every step advances the progress, also the ones the mask leaves out.
TEST_F(LiveReaderTest, MaskWithoutTablesStillEndsAtSixteenOfSixteen) {
  Build("CREATE TABLE T (A INTEGER); CREATE VIEW V AS SELECT A FROM T; CREATE GENERATOR G;");
  std::vector<std::pair<int, int>> progress;
  std::vector<std::string> captions;
  Reader.OnProgressUpdate = [&](TComponent*, int value, int max) { progress.emplace_back(value, max); };
  Reader.OnStep = [&](TComponent*, int kind, const std::string& text, int step, int count) {
    if (kind == 0) captions.push_back(text + " " + std::to_string(step) + "/" + std::to_string(count));
  };
  // The view is still read without its table T, and the missing table does not turn the result
  // into false.
  Reader.ObjectMask.Exclude(coTable);
  EXPECT_TRUE(Read()) << ::testing::PrintToString(Errors);
  EXPECT_EQ(Objs().Tables.Count(), 0);
  EXPECT_EQ(Objs().Views.Count(), 1);
  EXPECT_EQ(Objs().Generators.Count(), 1);
  ASSERT_EQ(progress.size(), 18u);  // the start, sixteen steps, the end
  EXPECT_EQ(progress.front(), std::make_pair(0, 16));
  for (int i = 1; i <= 16; ++i) EXPECT_EQ(progress[i], std::make_pair(i, 16));
  EXPECT_EQ(progress.back(), std::make_pair(16, 16));
  // "Starting" and the first step both carry 0, because a caption tells how many steps are done
  // when it appears. From index 1 on the number is therefore one less than the index: captions[3]
  // says 2/16 and captions[17] says 16/16.
  ASSERT_EQ(captions.size(), 18u);
  EXPECT_EQ(captions[0], "Starting 0/16");
  EXPECT_EQ(captions[3], "Tables 2/16");
  EXPECT_EQ(captions[10], "Unique's 9/16");
  EXPECT_EQ(captions[16], "Parsing bodies 15/16");
  EXPECT_EQ(captions[17], "Finished 16/16");
}

// Called directly: the server stores neither combination.
TEST(LiveReaderDecoders, DecodeNumericType) {
  TDBStructure structure;
  TIBDBExtract reader;
  reader.SetDBStructure(&structure);
  // The scale goes in negative and comes out positive. The precision 12 given for a 4 byte integer
  // is brought down to the 9 digits it can hold. Where no precision is known, the storage type
  // decides: 4 for smallint, 18 for bigint, 15 for double precision. Subtype 0 with a scale is
  // still numeric, as in the cases with -1 and -3, but with scale 0 the column stays a plain
  // integer without storage type or precision.
  const struct {
    int FieldType, SubType;
    bool PrecisionAvailable;
    Variant Precision;
    int Scale;
    uint8_t DataType, StorageType;
    int32_t Precision_, ScaleOut;
  } cases[] = {
      {8, 1, true, Variant(12), -2, dtNumeric, dtInteger, 9, 2},
      {7, 0, false, Variant::Null(), -1, dtNumeric, dtSmallint, 4, 1},
      {16, 2, true, Variant(18), -4, dtDecimal, dtBigint, 18, 4},
      {8, 0, true, Variant(0), 0, dtInteger, 0, 0, 0},
      {16, 0, true, Variant::Null(), -3, dtNumeric, dtBigint, 18, 3},
      {27, 0, false, Variant::Null(), -2, dtNumeric, dtDoublePrecision, 15, 2},
  };
  for (const auto& c : cases) {
    TFldData column(&structure.Objs());
    // The type has to be set from the field type first. For a scaled column the decoder then
    // replaces it with numeric or decimal and puts the underlying type into StorageType.
    column.DataType = column.IBFieldTypeToDataType(c.FieldType);
    reader.DecodeNumericType(c.FieldType, c.SubType, c.PrecisionAvailable, column, c.Scale, c.Precision);
    EXPECT_EQ(column.DataType, c.DataType) << c.FieldType << " " << c.Scale;
    EXPECT_EQ(column.StorageType, c.StorageType) << c.FieldType;
    EXPECT_EQ(column.Precision, c.Precision_) << c.FieldType;
    EXPECT_EQ(column.Scale, c.ScaleOut) << c.FieldType;
  }
}

TEST(LiveReaderDecoders, StripDefaultSource) {
  // The two functions split one stored text. Word is the lead with its original spelling, inner
  // comments and blanks, and Value is the rest, trimmed. Block comments are dropped outside quotes
  // and kept inside single or double ones, where a doubled quote does not end the literal. An
  // unclosed block comment is dropped to the end, but a line comment stays. DEFAULT'x' still has
  // the word, whereas DEFAULTS is a value of its own with no word.
  const struct {
    const char* Stored;
    const char* Value;
    const char* Word;
  } cases[] = {
      {"DEFAULT 'a /* b */'", "'a /* b */'", "DEFAULT "},
      {"DEFAULT /* x */ 0", "0", "DEFAULT /* x */ "},
      {"default 'it''s /* kept */'", "'it''s /* kept */'", "default "},
      {"  DEFAULT = 5 ", "5", "DEFAULT = "},
      {"DEFAULT \"q /* in */\" /* out */", "\"q /* in */\"", "DEFAULT "},
      {"DEFAULT 1 -- line comment", "1 -- line comment", "DEFAULT "},
      {"DEFAULT 2 /* never closed", "2", "DEFAULT "},
      {"DEFAULT\n  2", "2", "DEFAULT\n  "},
      {"=\r\n3", "3", "=\r\n"},
      {"=3", "3", "="},
      {"DEFAULT'x'", "'x'", "DEFAULT"},
      {"DEFAULTS", "DEFAULTS", ""},
      {"CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP", ""},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TIBDBExtract::StripDefaultSource(c.Stored), c.Value) << c.Stored;
    EXPECT_EQ(TIBDBExtract::DefaultWord(c.Stored), c.Word) << c.Stored;
  }
}

TEST_F(LiveReaderTest, MissingDatabaseIsReportedAndAnsweredFalse) {
  Database.DBName = Dir.File("missing.fdb");
  EXPECT_FALSE(Read());
  ASSERT_FALSE(Errors.empty());
  // The failed attach is turned into a message and does not leave the run as an exception.
  EXPECT_NE(Errors.front().find("missing.fdb"), std::string::npos) << Errors.front();
  EXPECT_TRUE(Reader.GetMessages().HasErrors());
  EXPECT_FALSE(Database.Connected());
}

// Another attachment ends the reader's in the middle of the run: the error
// is reported, the run stops, what was read stays.
TEST_F(LiveReaderTest, AttachmentShutDownMidRunTakesTheErrorPath) {
  Build("CREATE DOMAIN D AS INTEGER; CREATE TABLE T (A D);");
  // A second database object on the same file gives the test an attachment that is independent of
  // the reader's.
  TpFIBDatabase killer;
  killer.DBName = DatabasePath;
  test::SetTestParams(killer);
  Reader.OnStep = [&](TComponent*, int kind, const std::string& text, int, int) {
    // The caption comes before the step's work, so at this moment the domains are read and the
    // tables are not. That is why one domain and no table are expected after the run.
    if (kind != 0 || text != "Tables") return;
    killer.Open();
    TFIBTransaction transaction;
    transaction.SetDefaultDatabase(&killer);
    transaction.StartTransaction();
    TFIBQuery query;
    query.SetTransaction(&transaction);
    // Deleting a row of this monitoring table makes the engine end that attachment. The condition
    // spares the one that runs the statement.
    query.SetSQL("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
    query.ExecQuery();
    transaction.Commit();
  };
  EXPECT_FALSE(Read());
  ASSERT_FALSE(Errors.empty());
  EXPECT_TRUE(Reader.GetMessages().HasErrors());
  EXPECT_EQ(Objs().Domains.Count(), 1);
  EXPECT_EQ(Objs().Tables.Count(), 0);
  EXPECT_FALSE(Database.Connected());
}

// The database object goes while adapter and reader hold it: both forget it.
TEST_F(LiveReaderTest, DatabaseFreedWhileTheAdapterHoldsIt) {
  auto database = std::make_unique<TpFIBDatabase>();
  database->DBName = DatabasePath;
  test::SetTestParams(*database);
  Connection.SetDatabase(database.get());
  Connection.SetConnected(true);
  ASSERT_TRUE(Connection.GetConnected());
  std::unique_ptr<TDBCQuery> query = Connection.CreateQuery();
  query->SQL()->SetText("SELECT 1 FROM RDB$DATABASE");
  query->Open();
  // The database goes while a query made by the adapter is still open on it, so the query outlives
  // its database and is freed only further down.
  database.reset();
  EXPECT_EQ(Connection.Database(), nullptr);
  EXPECT_FALSE(Connection.GetConnected());
  EXPECT_FALSE(Connection.InTransaction());
  // Connecting without a database must do no harm. Whatever it reports is gone from Errors by the
  // time they are compared, because Read() empties the list first.
  Connection.SetConnected(true);
  query.reset();
  EXPECT_FALSE(Read());
  // The reader still has its connection, so the guard for an unassigned one does not fire, and the
  // message is about the missing database connection instead.
  EXPECT_EQ(Errors, std::vector<std::string>{"The database is not connected."});
}

// The reader forgets a connection that is freed before it.
TEST_F(LiveReaderTest, ConnectionFreedBeforeTheReader) {
  auto connection = std::make_unique<TDBCConnectionFIB>();
  Reader.SetDBCConnection(connection.get());
  // Without being told, the reader would keep a dangling pointer and use it in the next run.
  connection.reset();
  EXPECT_EQ(Reader.DBCConnection(), nullptr);
  EXPECT_FALSE(Read());
  EXPECT_EQ(Errors, std::vector<std::string>{"TIBDBExtract.ExtractDatabase(): Connection property not assigned."});
}

}  // namespace
}  // namespace quaver
