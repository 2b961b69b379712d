// TXMLDataset: writes an open dataset, its field definitions and all its
// records, as one XML data packet. Values go into attributes as escaped
// text where the options allow it, otherwise as base64 of their bytes.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/dataset.h"
#include "platform/rtl/date_time.h"

namespace quaver {

class TExportFile;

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
  // Written into the declaration; values are written as text only with it.
  std::string Encoding;
  TXMLOptionSet Options = 0;
  // The moment written into the packet; the clock by default.
  std::function<TDateTime()> Clock = [] { return Now(); };

  const std::string& TableName() const { return tableName_; }
  float FileVersion() const { return 2.0f; }
  // Complete rows written by the last save.
  int RecordsSaved() const { return recordsSaved_; }

 private:
  void WritePacket(TExportFile& stream, TDataSet& data, TDateTime now);
  void WriteFieldDefs(TExportFile& stream, TDataSet& data) const;
  void WriteRows(TExportFile& stream, TDataSet& data);
  std::string FieldElement(const TField& field) const;
  bool WrittenAsText(const TField& field) const;

  std::string tableName_;
  int recordsSaved_ = 0;
};

// The packet's data-type word of a field type.
std::string XMLDataTypeWord(TFieldType type);
// Escapes a value for an attribute; false when it holds a control character
// other than tab, line feed and carriage return, which XML cannot carry.
bool TryXMLEscape(const std::string& text, std::string& escaped);

}  // namespace quaver
