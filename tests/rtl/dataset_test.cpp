/*
 * Exercises the field and cursor behaviour that datasets share. The field tests write values into
 * the open record of a TMemoryDataSet and read them back as text or other types, some under
 * swapped global format settings. The unidirectional tests run on ForwardOnlyDataSet, whose
 * OpenCount reveals when First has to run the source again. Refused values, moves and changes
 * surface as EDatabaseError.
 */
#include "platform/rtl/dataset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/memory_dataset.h"
#include "tests/rtl/forward_only_dataset.h"

namespace quaver {
namespace {

using testing::Def;

// The '/' in ShortDateFormat is a placeholder for DateSeparator, so dates come out as 29.02.2024.
// The time picture is left alone; its ':' is replaced by TimeSeparator in the same way, giving
// 13.45.30.
TFormatSettings CommaSettings() {
  TFormatSettings settings;
  settings.DecimalSeparator = ',';
  settings.ThousandSeparator = '.';
  settings.DateSeparator = '.';
  settings.TimeSeparator = '.';
  settings.ShortDateFormat = "dd/mm/yyyy";
  return settings;
}

// A one-record table with a field per case.
struct TextCase {
  TFieldDef Def;
  Variant Value;
  std::string Dot;    // AsString under the default settings
  std::string Comma;  // and under CommaSettings
};

TEST(FieldAsString, EveryFieldTypeUnderTwoFormatSettings) {
  const TDateTime date = EncodeDate(2024, 2, 29);
  const TDateTime time = EncodeTime(13, 45, 30, 0);
  // Some values are picked to expose a lossy route. 9007199254740993 is 2^53 + 1, which a double
  // cannot hold, so a large integer must not pass through one. The date and time fields both
  // receive date + time and must show just their own part. The blob is built with an explicit
  // length because it contains a zero byte.
  const std::vector<TextCase> cases = {
      {Def("S", ftString, 20), Variant("abc"), "abc", "abc"},
      {Def("FC", ftFixedChar, 5), Variant("ab"), "ab", "ab"},
      {Def("WS", ftWideString, 10), Variant("w"), "w", "w"},
      {Def("SI", ftSmallint), Variant(-12), "-12", "-12"},
      {Def("I", ftInteger), Variant(123456), "123456", "123456"},
      {Def("W", ftWord), Variant(65535), "65535", "65535"},
      {Def("AI", ftAutoInc), Variant(7), "7", "7"},
      {Def("LI", ftLargeint), Variant(int64_t{9007199254740993}), "9007199254740993",
       "9007199254740993"},
      {Def("B", ftBoolean), Variant(true), "True", "True"},
      {Def("B0", ftBoolean), Variant(false), "False", "False"},
      {Def("F", ftFloat), Variant(1234.5), "1234.5", "1234,5"},
      {Def("C", ftCurrency), Variant(Currency{12345678}), "1234.5678", "1234,5678"},
      {Def("N", ftBCD, 0, 2), Variant("-1234.50"), "-1234.50", "-1234,50"},
      {Def("D", ftDate), Variant::FromDateTime(date + time), "2024-02-29", "29.02.2024"},
      {Def("T", ftTime), Variant::FromDateTime(date + time), "13:45:30", "13.45.30"},
      {Def("DT", ftDateTime), Variant::FromDateTime(date + time), "2024-02-29 13:45:30",
       "29.02.2024 13.45.30"},
      {Def("M", ftMemo), Variant("line1\r\nline2"), "line1\r\nline2", "line1\r\nline2"},
      {Def("BL", ftBlob), Variant(std::string("a\0b", 3)), std::string("a\0b", 3),
       std::string("a\0b", 3)},
      {Def("VB", ftVarBytes, 4), Variant("\x01\x02"), "\x01\x02", "\x01\x02"},
      {Def("G", ftGuid, 38), Variant("{00000000-0000-0000-0000-000000000001}"),
       "{00000000-0000-0000-0000-000000000001}", "{00000000-0000-0000-0000-000000000001}"},
  };
  TMemoryDataSet ds;
  // Field i belongs to case i, which the loops below rely on. The definitions have to be in place
  // before Open, which creates the fields from them.
  for (const auto& c : cases) ds.FieldDefs().Add(c.Def);
  ds.Open();
  ds.Append();
  for (size_t i = 0; i < cases.size(); ++i) ds.Fields()[i].SetValue(cases[i].Value);
  ds.Post();
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ds.Fields()[i].AsString(), cases[i].Dot) << cases[i].Def.Name;
  }
  // The stored record stays as it is; only the global settings change. Different text from here on
  // proves that AsString formats at the time of reading. The guard restores the settings at the
  // end of the test.
  FormatSettingsGuard guard(CommaSettings());
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ds.Fields()[i].AsString(), cases[i].Comma) << cases[i].Def.Name;
  }
  // NULL reads as empty text whatever the type.
  ds.Append();
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(ds.Fields()[i].IsNull());
    EXPECT_EQ(ds.Fields()[i].AsString(), "") << cases[i].Def.Name;
  }
}

// A one-field table holding NUMERIC values of a given scale.
class NumericField {
 public:
  // Leaves the dataset in a newly appended record, so callers can assign to Field() without
  // calling Edit or Append.
  explicit NumericField(int scale) {
    ds.FieldDefs().Add(Def("N", ftBCD, 0, scale));
    ds.Open();
    ds.Append();
  }
  TField& Field() { return ds.Fields()[0]; }

 private:
  TMemoryDataSet ds;
};

TEST(FieldNumeric, ValuesAreKeptExactly) {
  struct Case {
    int Scale;
    Variant Input;
    std::string Text;
  };
  // At scale 4 the two long values are the largest and smallest 64-bit integers once the decimal
  // point is removed, so the full range is usable. 123456789012.345678 has 18 digits, more than a
  // double keeps. The double nearest to 1.005 lies slightly below it, so rounding its binary value
  // would give 1.00 instead of 1.01. Currency counts ten-thousandths: 123456 is 12.3456, rounded
  // to 12.35 at scale 2.
  const std::vector<Case> cases = {
      {2, Variant("1.005"), "1.01"},  // half away from zero
      {2, Variant("-1.005"), "-1.01"},
      {2, Variant(" 7 "), "7.00"},
      {4, Variant("922337203685477.5807"), "922337203685477.5807"},
      {4, Variant("-922337203685477.5808"), "-922337203685477.5808"},
      {6, Variant("123456789012.345678"), "123456789012.345678"},
      {6, Variant("0.0000005"), "0.000001"},
      {2, Variant(1.005), "1.01"},  // a double is read as its 15-digit text
      {2, Variant(Currency{123456}), "12.35"},
      {6, Variant(Currency{123456}), "12.345600"},
      {3, Variant(42), "42.000"},
      {0, Variant("17"), "17"},
  };
  for (const auto& c : cases) {
    NumericField n(c.Scale);
    n.Field().SetValue(c.Input);
    EXPECT_EQ(n.Field().AsString(), c.Text) << c.Input;
    EXPECT_EQ(n.Field().DataType(), ftBCD);
  }
}

TEST(FieldNumeric, ConversionsAndRefusedValues) {
  NumericField cents(2);
  cents.Field().SetAsString("12.34");
  EXPECT_TRUE(cents.Field().Value().IsCurrency());
  // The same 12.34 has two integer forms: Currency counts ten-thousandths, giving 123400, while
  // GetData returns the number in units of the field's own scale, giving 1234.
  EXPECT_EQ(cents.Field().AsCurrency(), Currency{123400});
  EXPECT_DOUBLE_EQ(cents.Field().AsFloat(), 12.34);
  EXPECT_EQ(cents.Field().AsInteger(), 12);
  EXPECT_EQ(cents.Field().GetData().AsInt64(), 1234);

  NumericField fine(6);
  fine.Field().SetAsString("1.234567");
  // Currency has four decimals, so 1.234567 is rounded to 1.2346. Value therefore offers this
  // finer scale as a double, where the field of scale 2 gave a Currency.
  EXPECT_EQ(fine.Field().AsCurrency(), Currency{12346});
  EXPECT_DOUBLE_EQ(fine.Field().Value().AsDouble(), 1.234567);

  {
    FormatSettingsGuard guard(CommaSettings());
    cents.Field().SetAsString("1,5");
    EXPECT_EQ(cents.Field().AsString(), "1,50");
  }
  // The first text is one ten-thousandth above the largest value that scale 4 can hold, so
  // overflow must be refused instead of wrapping. Syntax errors and values out of range share one
  // message, which names the field.
  for (const char* bad : {"922337203685477.5808", "1.2.3", "abc", "1e400"}) {
    NumericField n(4);
    try {
      n.Field().SetAsString(bad);
      FAIL() << bad;
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Invalid value for field 'N'") << bad;
    }
  }
}

TEST(FieldConversions, TypedReadsAndWrites) {
  TMemoryDataSet ds;
  ds.FieldDefs().Add("SI", ftSmallint);
  ds.FieldDefs().Add("F", ftFloat);
  ds.FieldDefs().Add("D", ftDate);
  ds.FieldDefs().Add("B", ftBoolean);
  ds.FieldDefs().Add("S", ftString, 10);
  ds.Open();
  ds.Append();
  TField& si = ds.Fields()[0];
  TField& f = ds.Fields()[1];
  TField& d = ds.Fields()[2];
  TField& b = ds.Fields()[3];
  TField& s = ds.Fields()[4];
  // NULL reads as zero, false and empty.
  EXPECT_EQ(si.AsInteger(), 0);
  EXPECT_EQ(f.AsFloat(), 0);
  EXPECT_FALSE(b.AsBoolean());
  EXPECT_EQ(d.AsDateTime(), 0);

  si.SetAsString("-32768");
  EXPECT_EQ(si.AsLargeInt(), -32768);
  // These are the first integers beyond each end of the 16-bit range; the lower limit itself was
  // accepted just above.
  for (int bad : {-32769, 32768}) {
    EXPECT_THROW(si.SetAsInteger(bad), EDatabaseError);
  }
  f.SetAsString("2.5");
  EXPECT_EQ(f.AsInteger(), 2);  // halves round to even
  d.SetAsDateTime(EncodeDate(2020, 1, 2) + 0.75);
  EXPECT_EQ(d.AsDateTime(), EncodeDate(2020, 1, 2));  // a date keeps no time
  b.SetAsString("true");
  EXPECT_TRUE(b.AsBoolean());
  s.SetAsBoolean(false);
  EXPECT_EQ(s.AsString(), "False");
  s.SetAsFloat(0.5);
  EXPECT_EQ(s.AsFloat(), 0.5);
}

// A string field keeps Size characters: UTF-8 text (what a UTF8 connection
// reads) is cut between whole characters, other 8-bit text by bytes.
TEST(FieldConversions, LongTextIsCutToTheFieldSize) {
  // Size counts characters: C3 A4 is one character in two bytes, so a size of 3 keeps six bytes.
  // E4 F6 cannot be UTF-8, because E4 must be followed by continuation bytes, so there each byte
  // counts as one character. Some literals are split before "b" because it would otherwise be read
  // as another hexadecimal digit of the escape.
  const struct {
    int size;
    std::string text, kept;
  } cases[] = {
      {3, "abcdef", "abc"},
      {3, "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", "\xC3\xA4\xC3\xB6\xC3\xBC"},  // UTF-8
      {2, "a\xE2\x82\xAC" "b", "a\xE2\x82\xAC"},
      {3, "\xE4\xF6\xFC\xDF", "\xE4\xF6\xFC"},  // Windows-1252
      {3, "a\xB0" "bc", "a\xB0" "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TMemoryDataSet ds;
    ds.FieldDefs().Add("S", ftString, c.size);
    ds.Open();
    ds.Append();
    ds.Fields()[0].SetAsString(c.text);
    EXPECT_EQ(ds.Fields()[0].AsString(), c.kept);
  }
}

TEST(FieldConversions, CopiedRowsKeepTheirMultiByteText) {
  const std::string name = "J\xC3\xBCrgen \xC3\x96st";  // ten characters, twelve bytes
  testing::ForwardOnlyDataSet source{{Def("NAME", ftString, 10)}, {{Variant(name)}}};
  TMemoryDataSet copy;
  // The name fills the ten-character field exactly, so a cut at ten bytes would lose its last two
  // letters. LoadFromDataSet takes over the definitions and leaves a record current, hence no Open
  // here.
  copy.LoadFromDataSet(source);
  EXPECT_EQ(copy.Fields()[0].AsString(), name);
}

TEST(FieldMetadata, SizesLabelsAndWidths) {
  TMemoryDataSet ds;
  ds.FieldDefs().Add("S", ftString, 10);
  ds.FieldDefs().Add("I", ftInteger);
  ds.FieldDefs().Add("M", ftMemo);
  ds.FieldDefs().Add("N", ftBCD, 0).Scale = 3;
  ds.Open();
  // DataSize of a string field is its length plus one, while a memo reports 0. For the BCD field,
  // Size returns the scale.
  EXPECT_EQ(ds.Fields()[0].DataSize(), 11);
  EXPECT_EQ(ds.Fields()[1].DataSize(), 4);
  EXPECT_EQ(ds.Fields()[2].DataSize(), 0);
  EXPECT_EQ(ds.Fields()[3].Size(), 3);
  EXPECT_TRUE(ds.Fields()[2].IsBlob());
  EXPECT_FALSE(ds.Fields()[0].IsBlob());
  EXPECT_EQ(ds.Fields()[0].DisplayWidth(), 10);
  EXPECT_EQ(ds.Fields()[0].DisplayLabel(), "S");
  ds.Fields()[0].SetDisplayLabel("Label");
  EXPECT_EQ(ds.Fields()[0].DisplayName(), "Label");
  EXPECT_EQ(ds.Fields()[0].FieldName(), "S");
}

class UnidirectionalTest : public ::testing::Test {
 protected:
  testing::ForwardOnlyDataSet ds{{Def("ID", ftInteger)}, {{Variant(1)}, {Variant(2)}}};
};

TEST_F(UnidirectionalTest, ReadsForwardAndRefusesBackwardMoves) {
  ds.Open();
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(ds.RecNo(), 1);
  ds.Next();
  EXPECT_EQ(ds.Fields()[0].AsInteger(), 2);
  ds.Next();
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(ds.Fields()[0].AsInteger(), 2);  // the last record stays current
  // The unary plus turns each lambda into a plain function pointer; without it the list elements
  // would have different types and the loop would not compile.
  for (const auto& move : {+[](TDataSet& d) { d.Prior(); }, +[](TDataSet& d) { d.Last(); }}) {
    try {
      move(ds);
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Operation not allowed on a unidirectional dataset");
    }
  }
  EXPECT_TRUE(ds.GetBookmark().empty());
}

TEST_F(UnidirectionalTest, FirstReopensOnlyWhenTheCursorHasMoved) {
  ds.Open();
  TField* id = &ds.Fields()[0];
  // The cursor still stands on the first record, so this call must not run the source a second
  // time.
  ds.First();
  EXPECT_EQ(ds.OpenCount, 1);
  ds.Next();
  ds.First();
  EXPECT_EQ(ds.OpenCount, 2);
  EXPECT_EQ(&ds.Fields()[0], id);  // fields held by readers stay valid
  EXPECT_EQ(id->AsInteger(), 1);
}

TEST(Unidirectional, FirstStartsOverAfterASingleRowWasRead) {
  testing::ForwardOnlyDataSet ds{{Def("ID", ftInteger)}, {{Variant(7)}}};
  ds.Open();
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    int rows = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) ++rows;
    EXPECT_EQ(rows, 1);
  }
  // With a single row, Next reaches the end without changing the current record. First must still
  // count that as movement: the first pass uses the original opening and the second reopens, which
  // makes two.
  EXPECT_EQ(ds.OpenCount, 2);
}

TEST_F(UnidirectionalTest, IsReadOnly) {
  ds.Open();
  EXPECT_FALSE(ds.CanModify());
  // Assigning to a field outside of editing is refused with the same message as the dataset's own
  // operations.
  for (const auto& change : {+[](TDataSet& d) { d.Edit(); }, +[](TDataSet& d) { d.Append(); },
                             +[](TDataSet& d) { d.Delete(); },
                             +[](TDataSet& d) { d.Fields()[0].SetAsInteger(5); }}) {
    try {
      change(ds);
      FAIL();
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Cannot modify a read-only dataset");
    }
  }
}

}  // namespace
}  // namespace quaver
