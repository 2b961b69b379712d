// The extractor's fields and the text forms its writers share.
#include <gtest/gtest.h>

#include "extract/extract_text.h"
#include "extract/fib_extract.h"
#include "platform/rtl/string_list.h"

namespace quaver {
namespace {

// Checks the extractor's defaults and setters, then the text helpers that build comment boxes,
// name filters and part file names. Nothing here opens a database: each test uses a fresh
// TpFIBExtract or calls a helper directly. Many cases are rows of input and expected result, so a
// new edge case is usually one more row.
TEST(ExtractComponent, FreshComponentHasTheDocumentedDefaults) {
  TpFIBExtract extract;
  // The value is bits 0 to 6 (0x7F) plus bit 19 (0x80000). Adding an option to the defaults
  // changes this number.
  EXPECT_EQ(extract.Options, 0x8007Fu);
  EXPECT_TRUE(extract.HasOption(eopUseDomainDefault));
  EXPECT_FALSE(extract.HasOption(eopSetGenerators));
  EXPECT_EQ(extract.CommitAfter, 500);
  EXPECT_EQ(extract.TabWidth, 2);
  EXPECT_TRUE(extract.ReplaceTabs);
  EXPECT_TRUE(extract.ExtractBlobs);
  EXPECT_EQ(extract.MaxFileSize, 0);
  EXPECT_FALSE(extract.VCSFiles || extract.SeparateFiles || extract.DDLOnly || extract.DecodeDomains ||
               extract.ExcludeVLM || extract.ExcludeTMP || extract.AlterProceduresOnly ||
               extract.AlterTriggersOnly || extract.UseCreateOrAlter);
  EXPECT_TRUE(extract.KeyWords.Sorted());
  for (const TStringList* list : {&extract.Domains, &extract.Tables, &extract.Views, &extract.Procedures,
                                  &extract.Triggers, &extract.Generators, &extract.Exceptions, &extract.UDFs,
                                  &extract.Roles, &extract.DataTables, &extract.KeyWords})
    EXPECT_EQ(list->Count(), 0);
  for (bool all : extract.ExtractAll) EXPECT_FALSE(all);
  EXPECT_EQ(extract.DateFormat(), "");
  EXPECT_EQ(extract.OutputDirectory(), "");
}

TEST(ExtractComponent, FileNameGivesTheBlobFileName) {
  // Only the last extension is replaced, so db.backup.sql gives db.backup.lob, and a name without
  // one gains it. A blank file name gives no blob file name, although FileName still returns the
  // blank as it was given.
  const struct {
    const char* fileName;
    const char* blobFileName;
  } cases[] = {
      {"/out/db.sql", "/out/db.lob"},
      {"/out/db", "/out/db.lob"},
      {"/out.d/db.backup.sql", "/out.d/db.backup.lob"},
      {"", ""},
      {" ", ""},
  };
  for (const auto& c : cases) {
    TpFIBExtract extract;
    extract.SetFileName(c.fileName);
    EXPECT_EQ(extract.BlobFileName(), c.blobFileName) << c.fileName;
    EXPECT_EQ(extract.FileName(), c.fileName);
  }
}

TEST(ExtractComponent, OutputDirectoryIsTrimmedAndEndsInASeparator) {
  // A trailing backslash counts as a separator, so no slash is added after it. A blank directory
  // stays empty, since a lone separator would mean the root directory.
  const struct {
    const char* given;
    const char* stored;
  } cases[] = {
      {" /out ", "/out/"},
      {"/out/", "/out/"},
      {"C:\\out\\", "C:\\out\\"},
      {"", ""},
      {"  ", ""},
  };
  for (const auto& c : cases) {
    TpFIBExtract extract;
    extract.SetOutputDirectory(c.given);
    EXPECT_EQ(extract.OutputDirectory(), c.stored) << "[" << c.given << "]";
  }
}

TEST(ExtractComponent, DateFormatsAreStoredTrimmed) {
  TpFIBExtract extract;
  // Only the outer blanks go; the one between date and time in the second format must survive.
  extract.SetDateFormat("  yyyy-mm-dd ");
  extract.SetDateTimeFormat(" yyyy-mm-dd hh:nn ");
  EXPECT_EQ(extract.DateFormat(), "yyyy-mm-dd");
  EXPECT_EQ(extract.DateTimeFormat(), "yyyy-mm-dd hh:nn");
}

TEST(ExtractComponent, NameListsTakeKindsZeroToNineOnly) {
  TpFIBExtract extract;
  extract.AddObjectName(eoDomains, "D1");
  extract.AddObjectName(eoData, "T1");
  // Kinds without a name list are ignored, as is a negative one: T2 does not end up in Tables, and
  // neither call may fail.
  extract.AddObjectName(eoPrimaryKeys, "T2");
  extract.AddObjectName(-1, "X");
  extract.SetExtractAll(eoRoles, true);
  extract.SetExtractAll(eoIndices, true);
  EXPECT_EQ(extract.Domains.Text(), "D1\r\n");
  EXPECT_EQ(extract.DataTables.Text(), "T1\r\n");
  EXPECT_EQ(extract.Tables.Count(), 0);
  EXPECT_TRUE(extract.ExtractAll[eoRoles]);
  extract.ClearObjectNames(eoDomains);
  EXPECT_EQ(extract.Domains.Count(), 0);
}

TEST(ExtractText, CommentBoxIsThreeLinesOfEightyCharacters) {
  const std::string box = CommentBox("Domains");
  const std::string rule = "/*" + std::string(76, '*') + "*/";
  // The inner width is 76, so the seven letters of the title leave 69 blanks: 34 before it and the
  // odd one after it, making 35.
  EXPECT_EQ(box, rule + "\r\n/*" + std::string(34, ' ') + "Domains" + std::string(35, ' ') + "*/\r\n" + rule);
  EXPECT_EQ(CommentBox(std::string(76, 'x')), rule + "\r\n/*" + std::string(76, 'x') + "*/\r\n" + rule);
  // A title too long for the box is written without blanks.
  EXPECT_EQ(CommentBox(std::string(80, 'y')), rule + "\r\n/*" + std::string(80, 'y') + "*/\r\n" + rule);
}

// Counts the places where the part starts. The search resumes one character later, so overlapping
// matches count too.
int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ExtractText, NameFilterGroupsTwoHundredNames) {
  const struct {
    int names;
    // This counts the separators between groups, one fewer than the groups themselves. The first
    // group takes 201 names and later ones 200, so 401 names fill two groups (one separator) and
    // the 402nd opens a third.
    int groups;
  } cases[] = {{2, 0}, {200, 0}, {201, 0}, {202, 1}, {401, 1}, {402, 2}};
  for (const auto& c : cases) {
    TStringList names;
    for (int i = 0; i < c.names; ++i) names.Add("N" + std::to_string(i));
    const std::string filter = BuildNameFilter(names, "X");
    EXPECT_EQ(Occurrences(filter, ")) or ("), c.groups) << c.names;
    // The quotes are part of the search text, so that N1 is not found inside N10.
    for (int i = 0; i < c.names; ++i) EXPECT_NE(filter.find("'N" + std::to_string(i) + "'"), std::string::npos);
    // Every line stays short enough to read.
    EXPECT_LT(filter.find("\r\n") == std::string::npos ? filter.size() : filter.find("\r\n"), 120u);
  }
  TStringList two;
  two.Add("A");
  two.Add("B");
  EXPECT_EQ(BuildNameFilter(two, "X"), "((X in ('A','B')))");
  TStringList quoted;
  quoted.Add("O'Brien");
  // A quote inside a name is doubled, which keeps the SQL literal intact.
  EXPECT_EQ(BuildNameFilter(quoted, "X"), "((X in ('O''Brien')))");
}

TEST(ExtractText, NameFilterOverTwoHundredAndOneNames) {
  // The Part's counting: a group starts after index 200 when more follow.
  TStringList names;
  // The bound is inclusive, so this adds 202 names, the smallest count that opens a second group;
  // the loop below adds 402.
  for (int i = 0; i <= 201; ++i) names.Add("N" + std::to_string(i));
  EXPECT_EQ(Occurrences(BuildNameFilter(names, "X"), ")) or ("), 1);
  names.Clear();
  for (int i = 0; i <= 401; ++i) names.Add("N" + std::to_string(i));
  EXPECT_EQ(Occurrences(BuildNameFilter(names, "X"), ")) or ("), 2);
}

TEST(ExtractText, ScriptPartsAreNumberedInFourDigits) {
  const struct {
    const char* path;
    // When set, the result loses its directory and is the file name alone.
    bool bare;
    const char* next;
  } cases[] = {
      {"/out/db.sql", false, "/out/db.0001.sql"},
      {"/out/db.0001.sql", false, "/out/db.0002.sql"},
      {"/out/db.9999.sql", false, "/out/db.10000.sql"},
      {"/out/db.10000.sql", false, "/out/db.10000.0001.sql"},
      {"/out/db.lob", false, "/out/db.0001.lob"},
      {"/out/db", false, "/out/db.0001"},
      {"/out/_vlm$start_.sql", true, "_vlm$start_.0001.sql"},
      {"/out/x.$$VLM$$y.sql", false, "/out/xy.0001.sql"},
      {"/out/db.abcd.sql", false, "/out/db.abcd.0001.sql"},
      {"/out/db.0000.sql", false, "/out/db.0000.0001.sql"},
  };
  // A four-digit part number above zero is raised by one; otherwise .0001 is inserted before the
  // extension, or appended if there is none. So 9999 becomes 10000, which has five digits and is
  // no longer taken as a part number, and the next name is db.10000.0001.sql. A $$VLM$$ marker in
  // the name is removed.
  for (const auto& c : cases) EXPECT_EQ(NextPartName(c.path, c.bare), c.next) << c.path;
}

}  // namespace
}  // namespace quaver
