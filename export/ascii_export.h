// TVASCIIExport: the exported columns of a dataset as fixed-width text,
// delimited text (CSV), the Data Interchange Format or the Symbolic Link
// format. Files are 8-bit text, written without conversion, every line
// ending with CR LF.
#pragma once

#include <string>
#include <vector>

#include "export/vexport.h"

namespace quaver {

class TExportFile;

enum TASCIIExportType { etTxt, etCSV, etDIF, etSYLK };

// Column widths of the fixed-width format.
struct TTxtOptions {
  // caption=width lines.
  TStringList ColumnsWidth;
  // Measure every column over the data before writing.
  bool AutoCalc = true;
  // Blanks after every column.
  int Spacing = 1;
};

class TVASCIIExport : public TVExport {
 public:
  TVASCIIExport();

  bool Export() override;

  TASCIIExportType ExportType = etTxt;
  // One character; a character of UTF-8 text may take several bytes.
  std::string CSVComma = ";";
  TTxtOptions TxtOptions;
  // CSV: string values in double quotes, quotes inside doubled.
  bool QuoteStrings = false;
  TRecordExportedEvent OnRecordFetched;

 protected:
  bool ReadsTwice() const override;

 private:
  void WriteFile(TExportFile& file);
  void WriteTxt(TExportFile& file);
  void WriteCsv(TExportFile& file);
  void WriteDif(TExportFile& file);
  void WriteSylk(TExportFile& file);

  std::vector<int> InitialWidths() const;
  void MeasureWidths(std::vector<int>& widths);
  void WriteTxtCaptions(TExportFile& file, std::vector<int>& widths) const;
  void WriteTxtRecords(TExportFile& file, const std::vector<int>& widths);
  int CountRecords();

  // The text of the data pass; a NULL number reads as its formatted zero.
  std::string DataText(const TField& field) const;
  // The text of the fixed-width writing pass; NULL is empty.
  std::string TxtText(const TField& field, const std::string& caption) const;

  std::vector<TField*> fields_;
};

}  // namespace quaver
