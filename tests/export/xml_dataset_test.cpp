/*
 * Saves datasets as XML packets and checks them from several sides: golden files for the exact
 * bytes, xmllint for well-formedness, and a Python reader for the values that come back. The
 * fixture points the writer at the three-row sample and fixes its clock. Most tests set the
 * encoding and options, call Save, and search the returned packet. The rest cover how the writer
 * treats its surroundings: closed or forward-only datasets, neighbouring files, global format
 * settings, and what is left after an error.
 */
#include "export/xml_dataset.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"
#include "tests/export/export_fixture.h"
#include "tests/rtl/forward_only_dataset.h"

namespace quaver::test {
namespace {

// The leading colons pick the global testing namespace of GoogleTest, whatever nested namespace of
// that name is in scope.
class XmlDatasetTest : public ::testing::Test {
 protected:
  XmlDatasetTest() {
    FillSample(Data);
    writer.DataSet = &Data;
    // The sample's text is Windows-1252.
    writer.TextCharset = "CP1252";
    // A constant time keeps the packet the same from run to run, which the golden comparisons
    // depend on.
    writer.Clock = [] { return EncodeDateTime(2026, 1, 2, 3, 4, 5, 6); };
  }

  // Writes into the test's own folder and returns the file's bytes, so the same name can be passed
  // to ExpectWellFormed afterwards.
  std::string Save(const std::string& name) {
    writer.SaveToFile(Dir.File(name));
    return ReadFile(Dir.File(name));
  }

  // xmllint accepts the file as well-formed XML.
  void ExpectWellFormed(const std::string& name) {
    ProcessOptions options;
    options.UseInterpreter = false;
    // With --noout xmllint prints no document, only its complaints, which become the failure
    // message below.
    options.CommandLine = "xmllint --noout " + Dir.File(name);
    options.TimeoutMs = 60000;
    const ProcessResult result = RunProcess(options);
    EXPECT_TRUE(result.Started) << result.ErrorMessage;
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
  }

  TempDir Dir;
  TMemoryDataSet Data;
  // Holds a pointer to Data, so it is declared later and destroyed first.
  TXMLDataset writer;
};

// The same rows as every reader sees them: text where the options allow,
// base64 elsewhere, NULLs sized -1.
constexpr const char* SampleRows =
    "fields ID:integer SMALL:smallint BIG:largeint NAME:string PRICE:float AMOUNT:currency QTY:bcd "
    "DAY:date AT:time STAMP:datetime FLAG:boolean NOTES:memo DATA:blob\n"
    "count 3\n"
    "ID=1|SMALL=7|BIG=9007199254740993|NAME=O'Neil \"Q\"|PRICE=3.14159|AMOUNT=12.5|QTY=1234.567|"
    "DAY=2004-03-05|AT=10:20:30.000|STAMP=2004-03-05 10:20:30.500|FLAG=True|"
    "NOTES=Line one\r\nLine <two> & \"three\"|DATA=\x01\x02\\xff\n"
    "ID=2|SMALL=-3|BIG=-5|NAME=caf\\xe9 <b>;</b>|PRICE=-0.5|AMOUNT=-1.25|QTY=-0.001|DAY=1999-12-31|"
    "AT=23:59:59.000|STAMP=1999-12-31|FLAG=False|NOTES=|DATA=\n"
    "ID=3|SMALL=NULL|BIG=NULL|NAME=NULL|PRICE=NULL|AMOUNT=NULL|QTY=NULL|DAY=NULL|AT=NULL|STAMP=NULL|"
    "FLAG=NULL|NOTES=NULL|DATA=NULL\n";

TEST_F(XmlDatasetTest, PacketWithTextValues) {
  writer.Encoding = "windows-1252";
  writer.Options = xmloStringFieldsAsText | xmloMemoFieldsAsText | xmloDateTimeFieldsAsText;
  ExpectGolden("sample_text.xml", Save("text.xml"));
  EXPECT_EQ(writer.RecordsSaved(), 3);
  ExpectWellFormed("text.xml");
  // The reader's view shows details the golden file alone would not explain: the Currency of
  // 125000 reads as 12.5, the midnight STAMP of row 2 as a bare date, and its empty NOTES as empty
  // where row 3 has NULL.
  EXPECT_EQ(RunReader("read_xml.py", {Dir.File("text.xml")}), SampleRows);
}

// Without an encoding every text goes to base64, in lines of 76 characters.
TEST_F(XmlDatasetTest, PacketWithBase64Values) {
  writer.Options = xmloStringFieldsAsText;
  Data.First();
  Data.Edit();
  // 100 bytes make 34 base64 groups of up to three bytes, thus 136 characters: one full line of 76
  // and a second of 60.
  Data.FieldByName("NOTES").SetAsString(std::string(100, 'm'));
  Data.Post();
  const std::string packet = Save("base64.xml");
  ExpectGolden("sample_base64.xml", packet);
  // The search starts from the NOTES element with its unencoded size of 100. The 11 added skips
  // "<![CDATA[" (9 characters) and the line break (2), so cdata is the first base64 character.
  const size_t cdata = packet.find("<![CDATA[\r\n", packet.find("name=\"NOTES\" size=\"100\"")) + 11;
  const size_t firstEnd = packet.find("\r\n", cdata);
  const size_t secondEnd = packet.find("\r\n", firstEnd + 2);
  EXPECT_EQ(firstEnd - cdata, 76u);
  // The 2 taken off is the line break between the two lines.
  EXPECT_EQ(secondEnd - firstEnd - 2, 60u);
  EXPECT_EQ(packet.substr(secondEnd, 7), "\r\n]]>\r\n");
  // The declaration names the set of the names even so.
  EXPECT_NE(packet.find("\r\n encoding=\"windows-1252\"\r\n"), std::string::npos);
  ExpectWellFormed("base64.xml");
}

TEST_F(XmlDatasetTest, NamesLabelsAndValuesCannotInjectMarkup) {
  TMemoryDataSet data;
  // The name tries to close its attribute and tag and open an element of its own. It is written
  // twice, in the field definition and in the row, and both places are checked.
  TFieldDef& def = data.FieldDefs().Add("A\"><x y=\"", ftString, 40);
  def.DisplayLabel = "<label & more>";
  data.FieldDefs().Add("B", ftString, 10);
  data.Open();
  data.Append();
  data.Fields()[0].SetAsString("A<B");
  data.Fields()[1].SetAsString(std::string("\x01", 1));
  data.Post();
  writer.DataSet = &data;
  writer.Encoding = "utf-8";
  writer.Options = xmloStringFieldsAsText;
  const std::string packet = Save("inject.xml");
  EXPECT_NE(packet.find("<fielddef name=\"A&quot;&gt;&lt;x y=&quot;\" fieldkind=\"data\" datatype=\"string\" "
                        "fieldsize=\"40\" displaylabel=\"&lt;label &amp; more&gt;\" editmask=\"\" displaywidth=\"40\" "
                        "fieldindex=\"0\" required=\"false\" readonly=\"false\"/>"),
            std::string::npos);
  EXPECT_NE(packet.find("<field name=\"A&quot;&gt;&lt;x y=&quot;\" value=\"A&lt;B\"/>"), std::string::npos);
  // A control character cannot be escaped: the value goes to base64.
  EXPECT_NE(packet.find("<field name=\"B\" size=\"1\">\r\n<![CDATA[\r\nAQ==\r\n]]>\r\n</field>"), std::string::npos);
  ExpectWellFormed("inject.xml");
}

// With every text option on, strings, memos and dates are text; the blob
// kinds, the formatted memo among them, stay base64.
TEST_F(XmlDatasetTest, WhichValuesAreWrittenAsText) {
  struct Case {
    TFieldType Type;
    const char* Element;
  };
  const Case cases[] = {
      {ftString, "<field name=\"V\" value=\"ab\"/>"},
      {ftFixedChar, "<field name=\"V\" value=\"ab\"/>"},
      {ftMemo, "<field name=\"V\" value=\"ab\"/>"},
      {ftOraClob, "<field name=\"V\" value=\"ab\"/>"},
      {ftFmtMemo, "<field name=\"V\" size=\"2\">\r\n<![CDATA[\r\nYWI=\r\n]]>\r\n</field>"},
      {ftBlob, "<field name=\"V\" size=\"2\">\r\n<![CDATA[\r\nYWI=\r\n]]>\r\n</field>"},
      {ftGraphic, "<field name=\"V\" size=\"2\">\r\n<![CDATA[\r\nYWI=\r\n]]>\r\n</field>"},
  };
  for (const Case& c : cases) {
    TMemoryDataSet data;
    // FillOneValue adds a column, so every case needs its own dataset.
    FillOneValue(data, c.Type, 10, "ab");
    writer.DataSet = &data;
    writer.Encoding = "windows-1252";
    writer.Options = xmloStringFieldsAsText | xmloMemoFieldsAsText | xmloDateTimeFieldsAsText;
    // The row tags are part of the searched text, so the element must be the row's whole content.
    // In base64 the two bytes "ab" are YWI=.
    EXPECT_NE(Save("kinds.xml").find(std::string("<row>\r\n") + c.Element + "\r\n</row>"), std::string::npos)
        << c.Type;
  }
}

TEST_F(XmlDatasetTest, EmptyDatasetHasNoRows) {
  TMemoryDataSet empty;
  FillEmptySample(empty);
  writer.DataSet = &empty;
  const std::string packet = Save("empty.xml");
  // The recorddata element is still written, as a pair of tags with a count of 0.
  EXPECT_NE(packet.find("<recorddata count=\"0\">\r\n</recorddata>\r\n</datapacket>\r\n"), std::string::npos);
  ExpectWellFormed("empty.xml");
}

TEST_F(XmlDatasetTest, ClosedDatasetIsOpenedAndClosedAgain) {
  Data.Close();
  // Save must open the dataset itself, and afterwards leave it closed as it was found.
  Save("closed.xml");
  EXPECT_FALSE(Data.Active());
  EXPECT_EQ(writer.RecordsSaved(), 0);  // the in-memory rows went with the close
}

TEST_F(XmlDatasetTest, ForwardOnlyDatasetIsCountedAndWritten) {
  using testing::Def;
  testing::ForwardOnlyDataSet source({Def("ID", ftInteger)}, {{1}, {2}});
  source.Open();
  writer.DataSet = &source;
  const std::string packet = Save("forward.xml");
  // The count stands in the opening tag, ahead of the rows, so it has to be known before the first
  // row is written although the source is read in one direction.
  EXPECT_NE(packet.find("<recorddata count=\"2\">"), std::string::npos);
  EXPECT_EQ(writer.RecordsSaved(), 2);
}

// Names another process could have made beside the target, links and
// files of the user's alike, stay as they were: the rows wait in an
// unnamed file, and only the target is left in the folder.
TEST_F(XmlDatasetTest, NamesBesideTheTargetAreLeftAlone) {
  // The links' target lives in a second folder, so it is not among the entries counted below.
  TempDir elsewhere;
  const std::string victim = elsewhere.File("victim");
  WriteFile(victim, "victim's bytes");
  const std::string target = Dir.File("planted.xml");
  // The writer runs inside the test's process, so this is also the process number it would see.
  const std::string pid = std::to_string(getpid());
  std::map<std::string, std::string> planted;
  for (int n = 1; n <= 256; ++n) {
    const std::string name = target + ".rows-" + pid + "-" + std::to_string(n);
    // Even numbers become links and odd ones plain files, 128 of each. Writing through a link
    // would change the victim, and writing to a file would change its text.
    if (n % 2 == 0) {
      std::filesystem::create_symlink(victim, name);
      planted[name] = "link";
    } else {
      WriteFile(name, "user file " + std::to_string(n));
      planted[name] = "user file " + std::to_string(n);
    }
  }
  writer.Encoding = "windows-1252";
  writer.Options = xmloStringFieldsAsText | xmloMemoFieldsAsText | xmloDateTimeFieldsAsText;
  // The second round saves over a target that already exists.
  for (int round = 0; round < 2; ++round) {
    writer.SaveToFile(target);
    ExpectWellFormed("planted.xml");
    EXPECT_EQ(RunReader("read_xml.py", {target}), SampleRows);
  }
  EXPECT_EQ(ReadFile(victim), "victim's bytes");
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
    ++entries;
    const std::string name = entry.path().string();
    if (name == target) continue;
    // This must come before planted[name], which would insert an unknown name and so raise the
    // size compared at the end.
    ASSERT_EQ(planted.count(name), 1u) << name;
    if (planted[name] == "link") {
      EXPECT_EQ(std::filesystem::read_symlink(name), victim);
    } else {
      EXPECT_EQ(ReadFile(name), planted[name]);
    }
  }
  // 256 planted names and the target make 257 entries; a leftover working file would make more.
  EXPECT_EQ(entries, planted.size() + 1);
}

// The packet could not be finished: the caller hears of it, the settings
// are back and no truncated file stays behind.
TEST_F(XmlDatasetTest, UnwritableFieldIsReportedAndLeavesNoFile) {
  TMemoryDataSet data;
  data.FieldDefs().Add("ID", ftInteger);
  // A bytes column is the kind the writer refuses. It comes second, so the failure strikes after
  // the row's ID has been handled.
  data.FieldDefs().Add("RAW", ftBytes, 4);
  data.Open();
  data.Append();
  data.Fields()[0].SetAsInteger(1);
  data.Fields()[1].SetAsString("abcd");
  data.Post();
  writer.DataSet = &data;
  FormatSettingsGuard guard;
  // The packet uses a decimal point and year-first dates, so a comma and a day-first date differ
  // from what writing needs, and finding them afterwards shows that the caller's settings are in
  // force again.
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  try {
    writer.SaveToFile(Dir.File("bytes.xml"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "BinaryFields are not handled!");
  }
  EXPECT_EQ(FormatSettings.DecimalSeparator, ',');
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd.mm.yyyy");
  EXPECT_EQ(FormatSettings.ShortTimeFormat, DefaultFormatSettings().ShortTimeFormat);
  EXPECT_EQ(FormatSettings.LongTimeFormat, DefaultFormatSettings().LongTimeFormat);
  EXPECT_FALSE(std::filesystem::exists(Dir.File("bytes.xml")));
  // The row that failed is not counted, and the dataset's controls must not stay disabled after
  // the exception.
  EXPECT_EQ(writer.RecordsSaved(), 0);
  EXPECT_FALSE(data.ControlsDisabled());
}

TEST_F(XmlDatasetTest, MissingDatasetOrStream) {
  TXMLDataset empty;
  // Two different omissions, no dataset and a null stream, are expected to give the same message.
  for (const auto& save : std::vector<std::function<void()>>{
           [&] { empty.SaveToFile(Dir.File("none.xml")); }, [&] { writer.SaveToStream(nullptr); }}) {
    try {
      save();
      // FAIL would return from the test here; ADD_FAILURE records the failure and lets the loop go
      // on to the second case.
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "Dataset not assigned");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(Dir.File("none.xml")));
}

}  // namespace
}  // namespace quaver::test
