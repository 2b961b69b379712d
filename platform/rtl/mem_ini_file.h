// TMemIniFile: an INI file read once into memory. Reads and writes work on
// the memory copy; only UpdateFile writes it back, with the UTF-8 byte-order
// mark the file began with. Sections and names compare without regard to
// case, and are found through indexes, so a read or write takes the same
// time however many keys the file holds.
#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/string_list.h"

namespace quaver {

class TMemIniFile {
 public:
  // Loads the file when it exists; an existing file that cannot be read
  // raises EFOpenError.
  explicit TMemIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& ident, const std::string& defaultValue) const;
  // Adds the section and the name when they are missing. What the file
  // cannot hold as written raises EIniFileException (see CheckIniEntry).
  void WriteString(const std::string& section, const std::string& ident, const std::string& value);
  void EraseSection(const std::string& section);
  void Clear();
  // Raises EFCreateError when the file cannot be written.
  void UpdateFile() const;

  // Each section as "[name]", its lines, then an empty line.
  void GetStrings(TStringList& list) const;
  // Replaces the content: empty lines and ";" lines are skipped, "[name]"
  // starts a section, other lines (trimmed) belong to the section above
  // them and are dropped before the first one.
  void SetStrings(const TStringList& list);

 private:
  struct TSection {
    std::string Name;
    std::vector<std::string> Lines;
    // The first line of each name (before "=", trimmed), by its upper case.
    std::unordered_map<std::string, size_t> Keys;

    void AddLine(std::string line);
  };
  const TSection* FindSection(const std::string& name) const;
  TSection* FindSection(const std::string& name);
  TSection& AddSection(const std::string& name);
  // Index of the line whose name is ident; -1 if none.
  static int FindLine(const TSection& section, const std::string& ident);

  std::string fileName_;
  bool bom_ = false;
  // A list, so that erasing a section costs what it holds.
  std::list<TSection> sections_;
  // The sections of each name in file order, by its upper case; the first
  // one is the one read and written.
  std::unordered_map<std::string, std::vector<std::list<TSection>::iterator>> sectionIndex_;
};

}  // namespace quaver
