// TVExcelExport: the exported columns of a dataset as a one-sheet Excel 2.1
// (BIFF2) workbook: fonts, number formats, cell formats, a caption row, one
// row per record with numbers as numeric cells and everything else as text,
// and column widths.
#pragma once

#include <string>
#include <vector>

#include "export/vexport.h"

namespace quaver {

class TExportFile;

// The sheet has room for this many rows (caption row included) and columns.
inline constexpr int ExcelMaxRows = 16384;
inline constexpr int ExcelMaxColumns = 256;

struct TExcelOptions {
  TExcelOptions();
  std::string PageHeader;
  std::string PageFooter = "Page &P of &N";
  TFont DefaultFont;
  TFont RowHeaderFont;
};

class TVExcelExport : public TVExport {
 public:
  TVExcelExport();

  bool Export() override;

  TExcelOptions ExcelOptions;
  // display name=width lines, widths in characters.
  TStringList ColumnsWidth;

 private:
  // The number formats after "General" and the cell formats that use them.
  struct TSheetFormats {
    std::vector<std::string> Texts;
    // field name and index into Texts (from 1), in UserFormats order.
    std::vector<std::pair<std::string, int>> Columns;
    // Per exported column: the cell format, or -1 to choose by type.
    std::vector<int> ColumnXF;
    // The format of each column cell format, in order (XF 2 onwards).
    std::vector<int> XFFormats;
  };

  static std::string TooManyRows();
  void CheckSize() const;
  void FillUserFormats();
  std::string TypeFormat(const TField& field) const;
  TSheetFormats BuildFormats() const;
  void WriteFormats(std::string& out, const TSheetFormats& formats) const;
  void WriteCaptions(std::string& out) const;
  void WriteRecord(std::string& out, int row, const TSheetFormats& formats) const;
  int CellXF(const TField& field, int column, const TSheetFormats& formats) const;
  void WriteColumnWidths(std::string& out) const;

  std::vector<TField*> fields_;
};

}  // namespace quaver
