// TStringList: the class library's list of strings with an object per line,
// sorted or not, name=value access and the Text/CommaText/DelimitedText forms.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quaver {

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList {
 public:
  TStringList() = default;
  virtual ~TStringList() = default;

  int Count() const { return static_cast<int>(items_.size()); }
  // Index out of range raises EStringListError "List index out of bounds (N)".
  const std::string& operator[](int index) const;
  const std::string& Strings(int index) const { return (*this)[index]; }
  void SetStrings(int index, const std::string& s);
  void* Objects(int index) const;
  void SetObjects(int index, void* object);

  // Sorted lists insert in order and apply Duplicates; positional changes
  // (Insert, SetStrings, Move) on them raise EStringListError
  // "Operation not allowed on sorted list".
  int Add(const std::string& s);
  int AddObject(const std::string& s, void* object);
  void Insert(int index, const std::string& s);
  void InsertObject(int index, const std::string& s, void* object);
  void Delete(int index);
  void Clear();
  void Exchange(int a, int b);
  void Move(int from, int to);
  void Assign(const TStringList& other);  // Clear, then AddStrings
  void AddStrings(const TStringList& other);

  int IndexOf(const std::string& s) const;
  int IndexOfName(const std::string& name) const;
  int IndexOfObject(const void* object) const;
  // Sorted lists only: binary search; Index is where s is or would go.
  bool Find(const std::string& s, int& index) const;

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted);
  void Sort();
  TDuplicates Duplicates = TDuplicates::dupIgnore;
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool value);

  // Name=value items; the name is compared without regard to case (unless
  // CaseSensitive), Values of a missing name is empty, setting an empty value
  // deletes the item.
  std::string Names(int index) const;
  std::string Values(const std::string& name) const;
  void SetValues(const std::string& name, const std::string& value);
  std::string ValueFromIndex(int index) const;
  char NameValueSeparator = '=';

  // Lines joined with CR LF after every line; set splits at CR, LF or CR LF.
  std::string Text() const;
  void SetText(const std::string& text);
  std::string CommaText() const;
  void SetCommaText(const std::string& text);
  std::string DelimitedText() const;
  void SetDelimitedText(const std::string& text);
  char Delimiter = ',';
  char QuoteChar = '"';

  void LoadFromFile(const std::string& fileName);  // EFOpenError when it cannot be read
  // EFCreateError when it cannot be written; mode as ReplaceFileWhole takes it.
  void SaveToFile(const std::string& fileName, mode_t mode = 0666) const;

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate() { --updateCount_; }

  std::vector<std::string>::const_iterator begin() const { return items_.begin(); }
  std::vector<std::string>::const_iterator end() const { return items_.end(); }

 private:
  int CompareStrings(const std::string& a, const std::string& b) const;
  void InsertItem(int index, const std::string& s, void* object);
  // Replaces the content by items, each added as Add does.
  void AssignItems(const std::vector<std::string>& items);
  void CheckIndex(int index) const;

  std::vector<std::string> items_;
  std::vector<void*> objects_;  // parallel to items_
  bool sorted_ = false;
  bool caseSensitive_ = false;
  int updateCount_ = 0;
};

}  // namespace quaver
