// TXMLDataset: writes an open dataset, its field definitions and all its
// records, as one XML data packet. Values go into attributes as escaped
// text where the options allow it and XML can carry them in the declared
// encoding, otherwise as base64 of their bytes. The rows are written aside
// while they are counted, so any number of them takes little memory.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "export/file_encoding.h"
#include "platform/rtl/dataset.h"
#include "platform/rtl/date_time.h"

namespace quaver {

class TExportFile;
class TRowFile;

// Bits of TXMLDataset::Options.
enum TXMLOptions : unsigned {
  xmloStringFieldsAsText = 1,
  xmloMemoFieldsAsText = 2,
  xmloDateTimeFieldsAsText = 4,
};
using TXMLOptionSet = unsigned;

inline constexpr const char* SXMLDatasetNotAssigned = "Dataset not assigned";

class TXMLDataset {
 public:
  // Creates the file (an existing one is emptied) and writes the packet.
  // A packet that could not be finished is reported and its file removed.
  void SaveToFile(const std::string& fileName);
  // Writes the packet at the stream's position.
  void SaveToStream(TExportFile* stream);

  TDataSet* DataSet = nullptr;
  // Written into the declaration, the text converted into it; values are
  // written as text only with it. Empty: the declaration names the set of
  // the dataset's text.
  std::string Encoding;
  // The iconv set the dataset's text is in; "" for bytes of no known set
  // (the declaration then says UTF-8 and text that is no UTF-8 goes base64).
  std::string TextCharset = "UTF-8";
  TXMLOptionSet Options = 0;
  // The moment written into the packet; the clock by default.
  std::function<TDateTime()> Clock = [] { return Now(); };
  // Called before each row is written; what it raises ends the save.
  std::function<void()> EachRow;

  const std::string& TableName() const { return tableName_; }
  float FileVersion() const { return 2.0f; }
  // Complete rows written by the last save.
  int RecordsSaved() const { return recordsSaved_; }

 private:
  void WriteHead(TExportFile& stream, TDataSet& data, TDateTime now) const;
  void WriteFieldDefs(TExportFile& stream, TDataSet& data) const;
  void WriteRows(TRowFile& rows, TDataSet& data);
  std::string FieldElement(const TField& field) const;
  bool WrittenAsText(const TField& field) const;
  bool TryText(const std::string& text, std::string& escaped) const;
  std::string Attr(const std::string& text) const;

  std::string tableName_;
  std::unique_ptr<TFileEncoding> encoding_;
  int recordsSaved_ = 0;
};

// The packet's data-type word of a field type.
std::string XMLDataTypeWord(TFieldType type);
// Escapes a value for an attribute; false when it holds a control character
// other than tab, line feed and carriage return, which XML cannot carry.
bool TryXMLEscape(const std::string& text, std::string& escaped);

}  // namespace quaver
