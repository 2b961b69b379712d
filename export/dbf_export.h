// TVDBFExport: the visible fields of a dataset as a dBase III table (with a
// memo file when a column needs one), written by TDBF. Every field gets a
// column type and width by its data type; one record per dataset record.
#pragma once

#include <string>
#include <vector>

#include "export/dbf_proc.h"
#include "export/vexport.h"
#include "platform/os/code_page.h"

namespace quaver {

class TVDBFExport : public TVExport {
 public:
  bool Export() override;
  // Defines and creates the empty table (and its memo file).
  void CreateStructure();

  // Decimals of float columns, by the dataset's field index; currency and
  // BCD columns keep the decimals of their values.
  void AddFieldDecimals(int value) { decimals_.push_back(value); }
  void ClearFieldDecimals() { decimals_.clear(); }
  // 4 for an index outside the list.
  int GetFieldDecimals(int index) const;

  // Texts go from the set they are in to the DOS code page, a character
  // for a character; binary values keep their bytes.
  bool ConvertToDOS = false;
  // The iconv set the dataset's text is in; "" reads UTF-8 text as UTF-8
  // where Utf8Text is set, other text in the ANSI code page.
  std::string TextCharset;
  // The DOS code page ConvertToDOS writes (an iconv set), and where it is a
  // multi-byte set, the characters it tells apart and their most bytes.
  std::string DosCharset = OemCharset;
  TCharacterBytes DosCharacters;
  int DosCharacterBytes = 1;
  // Strings whose text can take 254 bytes or more become memo columns.
  bool LongStringsToMemo = false;
  // Date-time fields become date columns.
  bool DateTimeAsDate = false;

 private:
  struct TColumn {
    const TField* Field;
    TBaseElem Elem;
  };

  void DefineColumns();
  TBaseElem ColumnOf(const TField& field) const;
  // The bytes the text of a string field of `size` characters can take.
  int StringBytes(int size) const;
  // Whether ConvertToDOS changes the text: not where it is in that page.
  bool Recodes() const;
  // How value texts are sized and cut before they are written.
  TTextMeasure ValueMeasure() const;
  // The field's text; as UTF-8 where it goes to the DOS code page.
  std::string FieldText(const TField& field) const;
  std::string ValueText(const TColumn& column) const;
  // UTF-8 text in the DOS code page.
  std::string DosText(const std::string& text) const;
  // What goes into the column: the value text, converted or fitted.
  std::string WrittenText(const TColumn& column) const;
  int ColumnDecimals(const TField& field) const;
  std::string NumberText(const TColumn& column) const;
  std::string ExactText(const TColumn& column) const;
  // The number text right-aligned in its column; raises naming the column
  // when it does not fit.
  std::string FittedNumber(std::string text, const TColumn& column) const;

  std::vector<int> decimals_;
  std::vector<TColumn> columns_;
};

// "YYYYMMDD" of a date in the short date format; 8 blanks for an empty text.
std::string DateTextToDBF(const std::string& text);

}  // namespace quaver
