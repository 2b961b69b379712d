// An INSERTEX statement and the lines of its file: the first line of the
// input is the statement (its quote character and delimiters), the rest
// are the file's rows, split into values as the import splits them.
#include "engine/insertex.h"
#include "fuzz/fuzz_input.h"
#include "platform/rtl/string_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quaver;
  const std::string text = fuzz::InputText(data, size);
  const size_t firstBreak = text.find('\n');
  TInsertExStatement statement;
  if (!ParseInsertEx(text.substr(0, firstBreak), statement)) statement = {};
  const TImportColumns listed = ColumnsFromText(statement.ColumnsText);
  TCsvLineReader reader;
  if (!reader.Open(fuzz::WriteInputFile(firstBreak == std::string::npos ? "" : text.substr(firstBreak + 1))))
    return 0;
  reader.LooksBinary();
  const bool utf8 = reader.RestIsUtf8();
  const std::string delimiters = statement.Delimiters.InText(utf8);
  TCsvSplitter splitter(statement.QuoteChar.InText(utf8), delimiters.empty() ? "," : delimiters, utf8);
  std::string row;
  const TFieldInfo varchar{ftVarCharType, 3};
  for (TStringList values; reader.ReadRow(splitter, row, values);) {
    const TImportColumns columns = listed.empty() ? NewTableColumns(listed, values.Count()) : listed;
    InsertSQL("T", columns);
    for (int i = 0; i < values.Count() && i < 64; ++i) {
      ImportValue(values, i, varchar, true);
      ImportValue(values, i, varchar, false);
    }
  }
  return 0;
}
