// TIniFile: "[Section]" and "key=value" lines in a text file, read afresh on
// every call and written through at once, as the private-profile functions
// of the original platform do. A UTF-8 byte-order mark at the start is read
// through and written back.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"

namespace quaver {

// A section, key or value that would break the line structure of the file.
QUAVER_EXCEPTION_CLASS(EIniFileException, Exception);

// Refuses, with EIniFileException, a section, key or value that the file
// cannot hold as written: one that would split its line or read back as
// another section or key (a line break anywhere, '=' in a key, a key that
// starts with ';' or '[', ']' in a section name).
void CheckIniEntry(const std::string& section, const std::string& ident, const std::string& value);

class TIniFile {
 public:
  explicit TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

  const std::string& FileName() const { return fileName_; }

  // Section and key names ignore case; values come back trimmed, without
  // one pair of enclosing quotes. A missing file reads as empty.
  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;
  int32_t ReadInteger(const std::string& section, const std::string& ident, int32_t defaultValue) const;
  // "0" is false, any other integer true; missing or not a number: the default.
  bool ReadBool(const std::string& section, const std::string& ident, bool defaultValue) const;
  double ReadFloat(const std::string& section, const std::string& ident, double defaultValue) const;

  // Each write rewrites the file; one that cannot be written raises
  // EFCreateError "Unable to write to FILE".
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& ident, int64_t value);
  void WriteBool(const std::string& section, const std::string& ident, bool value);
  void WriteFloat(const std::string& section, const std::string& ident, double value);

  // These replace the content of strings.
  void ReadSection(const std::string& section, TStringList& strings) const;  // key names
  void ReadSections(TStringList& strings) const;
  void ReadSectionValues(const std::string& section, TStringList& strings) const;  // name=value
  // True when the section holds at least one key.
  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& ident) const;

  void EraseSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& ident);
  // Writes go through at once, so there is nothing left to flush.
  void UpdateFile() {}

 private:
  std::string fileName_;
};

}  // namespace quaver
