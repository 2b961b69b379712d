/*
 * Exports small in-memory datasets to HTML pages and checks the files written. The fixture fills
 * the sample and ties the exporter to it; a test then changes options, sets the file name, calls
 * Export and reads the result back. Whole pages are compared with golden files, while narrower
 * rules such as escaping, page numbering and the empty dataset are checked by searching the page
 * or the folder.
 */
#include "export/html_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/export/export_fixture.h"

namespace quaver::test {
namespace {

class HtmlExportTest : public ::testing::Test {
 protected:
  HtmlExportTest() {
    FillSample(Data);
    exporter.SetDataset(&Data);
    // The sample's text is Windows-1252.
    exporter.TextCharset = "CP1252";
  }

  TempDir Dir;
  TMemoryDataSet Data;
  // Declared after Data, whose address it is given, so it is destroyed before the dataset.
  TVHTMLExport exporter;
};

// The dispatcher's page: the Classic template, the style sheet inside.
TEST_F(HtmlExportTest, ClassicPageWithInternalStyleSheet) {
  // The entries differ in form on purpose: a lower-case column name, spaces round the equals sign,
  // and one-letter alignments in either case.
  exporter.ColumnsAllign.Add("name=left");
  exporter.ColumnsAllign.Add("ID = r");
  exporter.ColumnsAllign.Add("PRICE=C");
  exporter.FileName = Dir.File("page.htm");
  ASSERT_TRUE(exporter.Export());
  ExpectGolden("classic.htm", ReadFile(exporter.FileName));
}

// Two records a page: two files, each a whole page; the style sheet once,
// beside the pages.
TEST_F(HtmlExportTest, OliveTemplateWithExternalStyleSheetOverPages) {
  exporter.SetHTMLTemplate(htOlive);
  exporter.UsingCSS = usExternal;
  // Three rows at two a page make two files: report1.htm with IDs 1 and 2, report2.htm with ID 3.
  exporter.SetMaxRecords(2);
  exporter.HTMLOptions.BackgroundFileName = "paper.png";
  exporter.Title = "Rows & <more>";
  exporter.FileName = Dir.File("report.htm");
  ASSERT_TRUE(exporter.Export());
  EXPECT_EQ(exporter.CSSFileName, Dir.File("report.css"));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("report.htm")));
  EXPECT_FALSE(std::filesystem::exists(Dir.File("report3.htm")));
  // The link names the style sheet by its full path, here the test's folder.
  const auto page = [&](const std::string& name) {
    std::string text = ReadFile(Dir.File(name));
    // The temporary folder's path is replaced by a fixed word, since a golden file could not match
    // a path that varies.
    const size_t at = text.find(Dir.Path().string());
    return at == std::string::npos ? text : text.replace(at, Dir.Path().string().size(), "DIR");
  };
  ExpectGolden("olive1.htm", page("report1.htm"));
  ExpectGolden("olive2.htm", page("report2.htm"));
  ExpectGolden("olive.css", ReadFile(Dir.File("report.css")));
}

TEST_F(HtmlExportTest, PageNumberGoesIntoTheFileNameNotTheFolder) {
  // The folder has a dot and the file name has none, so looking for the extension in the whole
  // path would put the number inside "out.d".
  std::filesystem::create_directory(Dir.Path() / "out.d");
  exporter.SetMaxRecords(10);
  exporter.FileName = Dir.File("out.d/report");
  ASSERT_TRUE(exporter.Export());
  EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "out.d/report1"));
}

TEST_F(HtmlExportTest, DataCannotInjectMarkup) {
  TMemoryDataSet data;
  data.FieldDefs().Add("A<b>", ftString, 40);
  data.Open();
  data.Append();
  data.Fields()[0].SetAsString("</td><script>alert(\"x\")</script>&");
  data.Post();
  exporter.SetDataset(&data);
  exporter.FileName = Dir.File("inject.htm");
  ASSERT_TRUE(exporter.Export());
  const std::string page = ReadFile(exporter.FileName);
  EXPECT_NE(page.find(">&lt;/td&gt;&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&amp;</td>"), std::string::npos);
  // The column name reaches the page as a caption and needs the same escaping as a value.
  EXPECT_NE(page.find(">A&lt;b&gt;</td>"), std::string::npos);
  EXPECT_EQ(page.find("<script>"), std::string::npos);
}

TEST_F(HtmlExportTest, EmptyDatasetGivesOnePageWithTheCaptionRow) {
  TMemoryDataSet empty;
  FillEmptySample(empty);
  exporter.SetDataset(&empty);
  exporter.SetMaxRecords(5);
  exporter.FileName = Dir.File("empty.htm");
  ASSERT_TRUE(exporter.Export());
  const std::string page = ReadFile(Dir.File("empty1.htm"));
  // FLAG ends the caption row: the memo and blob columns defined after it get no caption. The
  // table closes right behind it, with no data row.
  EXPECT_NE(page.find("ThRows\">FLAG</td>\r\n  </tr>\r\n</Table>\r\n<br>\r\n</BODY>\r\n</HTML>\r\n"), std::string::npos);
}

TEST(HtmlTemplates, CopyTheirColoursExceptCustom) {
  TVHTMLExport exporter;
  EXPECT_EQ(ColorToHtml(exporter.HTMLOptions.BackgroundColor), "#333399");
  EXPECT_EQ(ColorToHtml(exporter.TableOptions.OddRowBgColor), "#006BCE");
  exporter.SetHTMLTemplate(htMS_Money);
  EXPECT_EQ(ColorToHtml(exporter.TableOptions.HeadersRowBgColor), "#CEC6B5");
  // The lowest byte is red, so 0x0000FF becomes #FF0000 in HTML order.
  exporter.TableOptions.OddRowBgColor = 0x0000FF;  // red
  exporter.SetHTMLTemplate(htCustom);
  EXPECT_EQ(ColorToHtml(exporter.TableOptions.OddRowBgColor), "#FF0000");
  EXPECT_EQ(ColorToHtml(exporter.TableOptions.TableBgColor), "#DEE7DE");
  exporter.SetMaxRecords(-4);
  EXPECT_EQ(exporter.MaxRecords(), 0);
}

}  // namespace
}  // namespace quaver::test
