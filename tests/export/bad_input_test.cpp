/*
 * Drives the exporters with missing settings, targets that cannot be written and unusual format
 * settings. A table of factories lets one test body run over the formats, and a helper turns an
 * exception into its message so that it can be compared like a value. The XML writer has another
 * interface and is called separately. The tests look at what a run leaves behind as well: files,
 * links and the process-wide format settings.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "export/ascii_export.h"
#include "export/dbf_export.h"
#include "export/excel_export.h"
#include "export/html_export.h"
#include "export/xml_dataset.h"
#include "platform/rtl/exceptions.h"
#include "tests/export/export_fixture.h"

namespace quaver::test {
namespace {

// A factory and not an exporter, so each use starts from default settings.
struct Format {
  const char* Name;
  std::function<std::unique_ptr<TVExport>()> Create;
};

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"TXT", [] { return std::make_unique<TVASCIIExport>(); }},
      {"CSV",
       [] {
         auto e = std::make_unique<TVASCIIExport>();
         e->ExportType = etCSV;
         return e;
       }},
      {"DIF",
       [] {
         auto e = std::make_unique<TVASCIIExport>();
         e->ExportType = etDIF;
         return e;
       }},
      {"SYLK",
       [] {
         auto e = std::make_unique<TVASCIIExport>();
         e->ExportType = etSYLK;
         return e;
       }},
      {"HTML", [] { return std::make_unique<TVHTMLExport>(); }},
      {"XLS", [] { return std::make_unique<TVExcelExport>(); }},
      {"DBF", [] { return std::make_unique<TVDBFExport>(); }},
  };
  return formats;
}

// Returns the message, or "no error" when the action finishes. Exceptions not derived from
// Exception pass through and fail the test.
std::string Failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

class BadInputTest : public ::testing::Test {
 protected:
  BadInputTest() { FillSample(Data); }
  TempDir Dir;
  TMemoryDataSet Data;
};

// The checks run in order and before any file is touched.
TEST_F(BadInputTest, BaseChecksGiveTheirMessages) {
  TMemoryDataSet closed;
  FillEmptySample(closed);
  closed.Close();
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.Name);
    auto exporter = format.Create();
    EXPECT_EQ(Failure([&] { exporter->Export(); }), "Invalid file name!");
    exporter->FileName = Dir.File("out");
    EXPECT_EQ(Failure([&] { exporter->Export(); }), "Dataset not assigned!");
    exporter->SetDataset(&closed);
    EXPECT_EQ(Failure([&] { exporter->Export(); }), "Dataset not active!");
    // Even the step that already has a valid file name must leave nothing in the directory.
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
  }
}

TEST_F(BadInputTest, UnwritableTargetIsAClearError) {
  const std::string target = Dir.File("missing/out.x");
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.Name);
    auto exporter = format.Create();
    exporter->SetDataset(&Data);
    exporter->FileName = target;
    const std::string message = Failure([&] { exporter->Export(); });
    // The dBase exporter reports by numbered message. The others name the target and may add a
    // reason after ". ", which is cut off before comparing.
    if (std::string(format.Name) == "DBF") {
      EXPECT_EQ(message, DBFErrorMessage(103));
    } else {
      EXPECT_EQ(message.substr(0, message.find(". ")), "Cannot create file \"" + target + "\"");
    }
  }
  TXMLDataset writer;
  writer.DataSet = &Data;
  // 13 characters are the length of "Cannot create"; the rest of the message is left open.
  EXPECT_EQ(Failure([&] { writer.SaveToFile(target); }).substr(0, 13), "Cannot create");
}

// A failed export leaves the path it was given: a link to a device that
// refuses writes, a link to a file on a "full" disk.
TEST_F(BadInputTest, FailedExportLeavesItsLinkOrDevice) {
  namespace fs = std::filesystem;
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string device = Dir.File("device.out"), link = Dir.File("link.out"), file = Dir.File("file.out");
  fs::create_symlink("/dev/full", device);
  WriteFile(file, "before");
  fs::create_symlink(file, link);
  std::vector<std::pair<std::string, std::function<void(const std::string&)>>> exports;
  for (const Format& format : Formats()) {
    // dBase reopens an existing table, so it starts from a fresh file.
    if (std::string(format.Name) == "DBF") continue;
    // The reference to format stays valid after the loop, because it refers to an element of the
    // static list in Formats().
    exports.emplace_back(format.Name, [&](const std::string& target) {
      auto exporter = format.Create();
      exporter->SetDataset(&Data);
      exporter->FileName = target;
      exporter->Export();
    });
  }
  exports.emplace_back("XML", [&](const std::string& target) {
    TXMLDataset writer;
    writer.DataSet = &Data;
    writer.SaveToFile(target);
  });
  for (const auto& entry : exports) {
    SCOPED_TRACE(entry.first);
    const auto& run = entry.second;
    EXPECT_NE(Failure([&] { run(device); }), "no error");
    {
      const TFileSizeLimit limit(3);
      EXPECT_NE(Failure([&] { run(link); }), "no error");
    }
    EXPECT_TRUE(fs::is_symlink(device));
    EXPECT_EQ(fs::read_symlink(device), "/dev/full");
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_regular_file(file));
  }
}

// Exporters that change the process's format settings put them back, also
// when the export fails; the others leave them alone.
TEST_F(BadInputTest, FormatSettingsAreTheSameAfterEveryExport) {
  FormatSettingsGuard guard;
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '.';
  FormatSettings.ShortDateFormat = "dd.mm.yyyy";
  FormatSettings.ShortTimeFormat = "h:n";
  FormatSettings.LongTimeFormat = "h:n:s";
  // Taken after the changes: these are the values each export must leave behind.
  const TFormatSettings before = FormatSettings;
  const auto expectUnchanged = [&] {
    EXPECT_EQ(FormatSettings.DecimalSeparator, before.DecimalSeparator);
    EXPECT_EQ(FormatSettings.ThousandSeparator, before.ThousandSeparator);
    EXPECT_EQ(FormatSettings.ShortDateFormat, before.ShortDateFormat);
    EXPECT_EQ(FormatSettings.ShortTimeFormat, before.ShortTimeFormat);
    EXPECT_EQ(FormatSettings.LongTimeFormat, before.LongTimeFormat);
  };
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.Name);
    // The first target succeeds, the second fails because its directory does not exist; both ways
    // out must restore the settings.
    for (const std::string& target : {Dir.File("ok.out"), Dir.File("missing/out.x")}) {
      auto exporter = format.Create();
      exporter->SetDataset(&Data);
      exporter->FileName = target;
      // The message is of no interest here; Failure just keeps the expected exception from ending
      // the test.
      Failure([&] { exporter->Export(); });
      expectUnchanged();
    }
  }
  TXMLDataset writer;
  writer.DataSet = &Data;
  writer.SaveToFile(Dir.File("ok.xml"));
  expectUnchanged();
  Failure([&] { writer.SaveToFile(Dir.File("missing/out.xml")); });
  expectUnchanged();
  // The packet itself was written under its own settings.
  EXPECT_NE(ReadFile(Dir.File("ok.xml")).find("<field name=\"PRICE\" value=\"3.14159\"/>"), std::string::npos);
}

// The dBase exporter's numbers take "." whatever the process uses.
TEST_F(BadInputTest, DbfNumbersUseThePointUnderOtherSettings) {
  FormatSettingsGuard guard;
  FormatSettings.DecimalSeparator = ',';
  TVDBFExport exporter;
  exporter.SetDataset(&Data);
  exporter.FileName = Dir.File("point.dbf");
  ASSERT_TRUE(exporter.Export());
  // 3.14159 is stored with four decimals and padded on the left. With the process's comma it would
  // read 3,1416.
  EXPECT_NE(ReadFile(Dir.File("point.dbf")).find("         3.1416"), std::string::npos);
}

}  // namespace
}  // namespace quaver::test
