#include "platform/rtl/mem_ini_file.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

TMemIniFile::TMemIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName_, ec)) return;
  TStringList list;
  list.LoadFromFile(fileName_);
  if (list.Count() > 0 && Utf8BomSize(list[0]) > 0) {
    bom_ = true;
    list.SetStrings(0, list[0].substr(Utf8BomSize(list[0])));
  }
  SetStrings(list);
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& name) const {
  auto it = std::find_if(sections_.begin(), sections_.end(), [&](const TSection& s) { return SameText(s.Name, name); });
  return it == sections_.end() ? nullptr : &*it;
}

TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& name) {
  return const_cast<TSection*>(std::as_const(*this).FindSection(name));
}

int TMemIniFile::FindLine(const TSection& section, const std::string& ident) {
  for (size_t i = 0; i < section.Lines.size(); ++i) {
    const std::string& line = section.Lines[i];
    const size_t eq = line.find('=');
    if (eq != std::string::npos && SameText(Trim(line.substr(0, eq)), ident)) return static_cast<int>(i);
  }
  return -1;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) const {
  const TSection* found = FindSection(section);
  const int line = found ? FindLine(*found, ident) : -1;
  if (line < 0) return defaultValue;
  const std::string& text = found->Lines[static_cast<size_t>(line)];
  return Trim(text.substr(text.find('=') + 1));
}

void TMemIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  TSection* found = FindSection(section);
  if (!found) found = &sections_.emplace_back(TSection{section, {}});
  const int line = FindLine(*found, ident);
  if (line < 0) found->Lines.push_back(ident + "=" + value);
  else found->Lines[static_cast<size_t>(line)] = ident + "=" + value;
}

void TMemIniFile::EraseSection(const std::string& section) {
  auto it = std::find_if(sections_.begin(), sections_.end(), [&](const TSection& s) { return SameText(s.Name, section); });
  if (it != sections_.end()) sections_.erase(it);
}

void TMemIniFile::UpdateFile() const {
  TStringList list;
  GetStrings(list);
  if (bom_ && list.Count() > 0) list.SetStrings(0, std::string(Utf8Bom) + list[0]);
  list.SaveToFile(fileName_);
}

void TMemIniFile::GetStrings(TStringList& list) const {
  list.Clear();
  for (const TSection& section : sections_) {
    list.Add("[" + section.Name + "]");
    for (const std::string& line : section.Lines) list.Add(line);
    list.Add("");
  }
}

void TMemIniFile::SetStrings(const TStringList& list) {
  sections_.clear();
  TSection* current = nullptr;
  for (const std::string& item : list) {
    const std::string line = Trim(item);
    if (line.empty() || line[0] == ';') continue;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = &sections_.emplace_back(TSection{line.substr(1, line.size() - 2), {}});
    } else if (current) {
      current->Lines.push_back(line);
    }
  }
}

}  // namespace quaver
