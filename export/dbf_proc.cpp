/*
 * Writes dBase tables and their memo files, and reads the header and column list of existing ones.
 * The 32 header bytes stay in memory as the working state: record count at byte 4, header length
 * at 8, record length at 10. A new table takes CreateTable, then CreateMemoFile if it has memo
 * columns, then values column by column from index 0, then Close. Values are appended as they
 * come, while the record count and the next free memo block reach the files in Close or, failing
 * that, the destructor.
 */
#include "export/dbf_proc.h"

#include <algorithm>
#include <map>

#include "export/export_file.h"
#include "export/vexport.h"
#include "platform/os/paths.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

constexpr size_t HeaderSize = 32;
constexpr size_t DescriptorSize = 32;
constexpr size_t MemoBlockSize = 512;
constexpr uint32_t MaxLength = 0xFFFF;
// The name field of a descriptor has room for an eleventh byte before the type letter; holding
// names to 10 leaves that byte zero as the terminator.
constexpr size_t NameBytes = 10;

// The texts, in Windows-1251.
const std::map<int, std::string>& ErrorTexts() {
  static const std::map<int, std::string> texts = {
      {100, "\xD4\xE0\xE9\xEB\x20\xEF\xF3\xF1\xF2"},  // "Файл пуст"
      {101, "\xCD\xE5\x20\xF3\xEA\xE0\xE7\xE0\xED\xEE\x20\xE8\xEC\xFF\x20\xF4\xE0\xE9\xEB\xE0"},
      {102, "\xD4\xE0\xE9\xEB\x20\xED\xE5\x20\xED\xE0\xE9\xE4\xE5\xED"},
      {103, "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xF1\xEE\xE7\xE4\xE0\xED\xE8\xFF\x20\xF4\xE0\xE9\xEB\xE0"},
      {104, "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xEE\xF2\xEA\xF0\xFB\xF2\xE8\xFF\x20\xF4\xE0\xE9\xEB\xE0"},
      {105, "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xEF\xEE\xE7\xE8\xF6\xE8\xEE\xED\xE8\xF0\xEE\xE2\xE0\xED\xE8\xFF\x20\xF4"
            "\xE0\xE9\xEB\xE0"},
      {106, "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xF7\xF2\xE5\xED\xE8\xFF\x20\xF4\xE0\xE9\xEB\xE0"},
      {107, "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xE7\xE0\xEF\xE8\xF1\xE8\x20\xE2\x20\xF4\xE0\xE9\xEB"},
      {108, "\xCD\xE5\xE4\xEE\xF1\xF2\xE0\xF2\xEE\xF7\xED\xEE\x20\xEF\xE0\xEC\xFF\xF2\xE8"},
      {109, "\xD1\xF2\xF0\xF3\xEA\xF2\xF3\xF0\xE0\x20\xE1\xE0\xE7\xFB\x20\xF0\xE0\xE7\xF0\xF3\xF8\xE5\xED\xE0"},
      {110, "\xCE\xF8\xE8\xE1\xEA\xE0\x20\xF1\xEE\xE7\xE4\xE0\xED\xE8\xFF\x20\xF1\xEF\xE8\xF1\xEA\xE0\x20\xE4\xE5"
            "\xF1\xEA\xF0\xE8\xEF\xF2\xEE\xF0\xEE\xE2"},
      {111, "\xC2\xFB\xF5\xEE\xE4\x20\xE7\xE0\x20\xEF\xF0\xE5\xE4\xE5\xEB\xFB\x20\xE8\xED\xE4\xE5\xEA\xF1\xE0"},
  };
  return texts;
}

uint32_t Get32(const uint8_t* bytes) {
  // The top byte is widened to unsigned before its shift, since a value of 0x80 or more would not
  // fit a signed int there.
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void Set32(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Keeps the low 16 bits and drops the rest, so AddField checks its lengths against MaxLength
// before it stores them.
void Set16(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t Get16(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }

std::string Bytes(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

// Widths and decimals a type letter allows.
void Shape(char letter, int& width, int& decimals) {
  switch (letter) {
    case 'C': width = std::clamp(width, 0, 255); break;
    case 'N':
      width = std::clamp(width, 0, 20);
      // At least one character stays outside the decimals: width 6 with 8 decimals gives 5. Width
      // 0 would give -1, which the clamp lifts to 0.
      decimals = std::clamp(std::min(decimals, width - 1), 0, 255);
      return;
    case 'D': width = 8; break;
    case 'L': width = 1; break;
    case 'M': width = 10; break;
    // An unknown letter gets a column of width 0, which takes no bytes in the record.
    default: width = 0; break;
  }
  decimals = 0;
}

}  // namespace

std::string DBFErrorMessage(int code) {
  const auto found = ErrorTexts().find(code);
  if (found != ErrorTexts().end()) return found->second;
  return "\xCD\xE5\xE8\xE7\xE2\xE5\xF1\xF2\xED\xE0\xFF\x20\xEE\xF8\xE8\xE1\xEA\xE0";  // "Неизвестная ошибка"
}

// "a" becomes "a.DBF", "a.dbf" stays as it is and "a.txt" becomes "a.DBF". A blank file name
// returns false and leaves tableName untouched.
bool ResolveDBFFileName(const std::string& fileName, std::string& tableName) {
  const std::string name = ExtractFileName(fileName);
  if (Trim(name).empty()) return false;
  const std::string ext = ExtractFileExt(name);
  tableName = ext.empty() ? fileName + ".DBF" : UpperCase(ext) == ".DBF" ? fileName : ChangeFileExt(fileName, ".DBF");
  return true;
}

std::string DBFMemoFileName(const std::string& tableName) { return ChangeFileExt(tableName, ".dbt"); }

// ------------------------------------------------------------------- TDBF

TDBF::TDBF(const std::string& fileName) {
  if (!ResolveDBFFileName(fileName, fileName_)) Error(101);
  if (FileExists(fileName_)) {
    OpenExisting();
  } else {
    CreateEmpty();
  }
}

// A table given up part way still gets its record count and its memo
// header, so it reads as far as it was written and the blocks its records
// name are never handed out again.
TDBF::~TDBF() {
  try {
    if (countPending_) StoreRecordCount();
    if (memo_) StoreMemoHeader();
  } catch (const EStreamError&) {
  }
}

// Does not return: the throw ends the caller's work, so the code after a call to it relies on the
// checked condition.
void TDBF::Error(int code) {
  active_ = false;
  status_ = code;
  throw EDBFError(code);
}

void TDBF::OpenExisting() {
  try {
    table_ = std::make_unique<TExportFile>(fileName_, TExportFile::omReadWrite);
  } catch (const EStreamError&) {
    Error(104);
  }
  size_t read = 0;
  try {
    read = table_->Read(reinterpret_cast<char*>(header_.data()), HeaderSize);
  } catch (const EStreamError&) {
    table_.reset();
    Error(106);
  }
  // An empty file is no error here: the table stays open with status 100, and CreateTable can
  // still write a header into it.
  if (read == 0) {
    status_ = 100;
    return;
  }
  if (read < HeaderSize) {
    table_.reset();
    Error(109);
  }
  ReadDescriptors();
  active_ = true;
  // The header length is also the position of the first record.
  table_->Seek(Get16(&header_[8]));
  appending_ = false;
  if (header_[0] == 0x83) OpenMemoFile();
}

void TDBF::ReadDescriptors() {
  // The division drops the closing byte and the subtraction takes off the header itself: two
  // columns make 32 + 64 + 1 = 97 bytes, and 97 / 32 - 1 = 2.
  const uint32_t count = Get16(&header_[8]) / DescriptorSize - 1;
  descriptors_.clear();
  hasDescriptors_ = true;
  // Byte 0 of a record is its deletion mark, so the first column starts at 1. Offsets are summed
  // from the widths, not taken from the file.
  uint32_t offset = 1;
  for (uint32_t i = 0; i < count; ++i) {
    std::array<uint8_t, DescriptorSize> bytes{};
    size_t read = 0;
    try {
      read = table_->Read(reinterpret_cast<char*>(bytes.data()), DescriptorSize);
    } catch (const EStreamError&) {
    }
    // A read that threw leaves the count at 0 and ends up here too, with the same error as a short
    // read.
    if (read < DescriptorSize) {
      table_.reset();
      Error(106);
    }
    TDescriptor descriptor;
    // Going through c_str() cuts the name at its first zero byte.
    descriptor.Name = Bytes(bytes.data(), 10).c_str();
    descriptor.TypeLetter = static_cast<char>(bytes[11]);
    descriptor.Offset = offset;
    descriptor.Width = bytes[16];
    descriptor.Decimals = bytes[17];
    offset += descriptor.Width;
    descriptors_.push_back(descriptor);
  }
}

void TDBF::OpenMemoFile() {
  memo_ = std::make_unique<TExportFile>(DBFMemoFileName(fileName_), TExportFile::omReadWrite);
  memo_->Read(reinterpret_cast<char*>(memoHeader_.data()), MemoBlockSize);
}

void TDBF::CreateEmpty() {
  try {
    TExportFile(fileName_, TExportFile::omCreate).Close();
  } catch (const EStreamError&) {
    Error(103);
  }
  ReopenTable();
  status_ = 100;
  active_ = true;
}

void TDBF::ReopenTable() {
  // The old handle is released before the same file is opened again; assigning the new one
  // directly would hold both open for a moment.
  table_.reset();
  appending_ = false;
  try {
    table_ = std::make_unique<TExportFile>(fileName_, TExportFile::omReadWrite);
  } catch (const EStreamError&) {
    Error(104);
  }
}

uint32_t TDBF::RecordCount() const { return Get32(&header_[4]); }

// With records already counted in the header, the steps below leave the table and its columns as
// they are, and the result is still true. TVDBFExport deletes the old table first, so it starts
// from an empty one.
bool TDBF::CreateTable(const TBaseList* fields, uint8_t version) {
  if (fields == nullptr) return false;
  active_ = true;
  InitHeader(version);
  for (const TBaseElem& field : *fields) AddField(field.Name, field.TypeLetter, field.Width, field.Decimals);
  WriteHeader();
  ReopenTable();
  return true;
}

void TDBF::InitHeader(uint8_t version) {
  if (RecordCount() > 0) return;
  header_.fill(0);
  header_[0] = version;
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  header_[1] = static_cast<uint8_t>(year - 1900);
  header_[2] = static_cast<uint8_t>(month);
  header_[3] = static_cast<uint8_t>(day);
  // The extra byte is the 0x0D that closes the column list, and the record length of 1 is the
  // deletion mark. AddField grows both: columns of width 10 and 20 take the header from 33 to 97
  // and the record from 1 to 31.
  Set16(&header_[8], HeaderSize + 1);
  Set16(&header_[10], 1);
  // A new header describes only the columns added after it.
  descriptors_.clear();
}

void TDBF::AddField(const std::string& name, char typeLetter, int width, int decimals) {
  if (RecordCount() > 0 || !active_) return;
  hasDescriptors_ = true;
  TDescriptor descriptor;
  descriptor.Name = UniqueName(UpperCase(Trim(name)).substr(0, NameBytes));
  descriptor.TypeLetter = UpperCase(std::string(1, typeLetter))[0];
  Shape(descriptor.TypeLetter, width, decimals);
  descriptor.Width = static_cast<uint8_t>(width);
  descriptor.Decimals = static_cast<uint8_t>(decimals);
  const uint32_t recordLength = Get16(&header_[10]);
  // Both new lengths are worked out before anything is stored, so a column that does not fit
  // leaves the header and the list unchanged.
  const uint32_t headerLength = Get16(&header_[8]) + DescriptorSize;
  // Both lengths are 16-bit fields of the header.
  if (headerLength > MaxLength || recordLength + descriptor.Width > MaxLength) {
    throw Exception("The columns do not fit a dBase table: its header and each record hold at most 65535 bytes");
  }
  descriptor.Offset = recordLength;
  Set16(&header_[8], headerLength);
  Set16(&header_[10], recordLength + descriptor.Width);
  descriptors_.push_back(descriptor);
}

// Readers key columns by name: a name that the cut to 10 bytes made equal to
// an earlier one gives up its last characters for "_" and a number.
std::string TDBF::UniqueName(const std::string& name) const {
  const auto taken = [this](const std::string& candidate) {
    return std::any_of(descriptors_.begin(), descriptors_.end(),
                       [&](const TDescriptor& descriptor) { return AnsiSameText(descriptor.Name, candidate); });
  };
  std::string unique = name;
  for (int n = 1; taken(unique); ++n) {
    const std::string suffix = "_" + IntToStr(n);
    // Each try cuts the original name again, by whole characters: a second "DESCRIPTIO" becomes
    // "DESCRIPT_1", and from "_10" on one more byte is given up.
    unique = TTextMeasure{true, {}}.Within(name, NameBytes - suffix.size()) + suffix;
  }
  return unique;
}

void TDBF::WriteHeader() {
  if (RecordCount() > 0 || !active_) return;
  std::string bytes = Bytes(header_.data(), HeaderSize);
  for (const TDescriptor& descriptor : descriptors_) {
    std::array<uint8_t, DescriptorSize> raw{};
    std::copy(descriptor.Name.begin(), descriptor.Name.end(), raw.begin());
    raw[11] = static_cast<uint8_t>(descriptor.TypeLetter);
    Set32(&raw[12], descriptor.Offset);
    raw[16] = descriptor.Width;
    raw[17] = descriptor.Decimals;
    bytes += Bytes(raw.data(), raw.size());
  }
  bytes += '\x0D';
  // The seek below leaves the end of the file, so the next value has to look for it again.
  appending_ = false;
  try {
    table_->Seek(0);
    table_->Write(bytes);
    table_->Flush();
  } catch (const EStreamError&) {
    Error(107);
  }
}

void TDBF::CreateMemoFile() {
  if (memo_) return;
  memo_ = std::make_unique<TExportFile>(DBFMemoFileName(fileName_), TExportFile::omCreate);
  memoHeader_.fill(0);
  // Block 0 is this header, so the first memo goes into block 1.
  Set32(memoHeader_.data(), 1);
  try {
    memo_->Write(Bytes(memoHeader_.data(), MemoBlockSize));
    memo_->Flush();
  } catch (const EStreamError&) {
    throw Exception("Error creating memo file!");
  }
}

// -1 means that no columns have been read or added yet, as distinct from an empty list.
int TDBF::FieldCount() const { return hasDescriptors_ ? static_cast<int>(descriptors_.size()) : -1; }

char TDBF::FieldType(int index) const {
  if (!active_ || index < 0 || index >= static_cast<int>(descriptors_.size())) return 0;
  return descriptors_[index].TypeLetter;
}

int TDBF::FieldWidth(int index) const {
  if (!active_ || index < 0 || index >= static_cast<int>(descriptors_.size())) return 0;
  return descriptors_[index].Width;
}

uint32_t TDBF::NextMemoBlock() const { return Get32(memoHeader_.data()); }

// Appends at the end of the table; a failed write is an error, never lost.
void TDBF::WriteToTable(std::string_view bytes) {
  try {
    // Consecutive writes skip the seek. Whatever moves the table's position elsewhere must clear
    // appending_, or values would land in the wrong place.
    if (!appending_) table_->SeekEnd();
    appending_ = true;
    table_->Write(bytes);
  } catch (const EStreamError&) {
    Error(107);
  }
}

void TDBF::StoreRecordCount() {
  appending_ = false;
  table_->Seek(4);
  table_->Write(Bytes(&header_[4], 4));
  // Cleared after the write has succeeded, so a failed attempt is repeated by the destructor.
  countPending_ = false;
}

void TDBF::WriteFieldValue(int index, const std::string& value) {
  if (!table_ || index < 0 || index >= static_cast<int>(descriptors_.size())) {
    throw Exception("Invalid Field Number!");
  }
  // Column 0 opens a new record with a blank deletion mark. Nothing records which column comes
  // next, so a caller that skips or reorders columns shifts the rest of the table. The new count
  // stays in memory until StoreRecordCount.
  if (index == 0) {
    WriteToTable(" ");
    Set32(&header_[4], RecordCount() + 1);
    countPending_ = true;
  }
  const TDescriptor& descriptor = descriptors_[index];
  if (descriptor.TypeLetter == 'M') {
    WriteMemo(index, value);
    return;
  }
  // Widths are single bytes, so 255 blanks pad any column. "ABC" in a column of 8 gets 5 of them,
  // and a longer value is cut to the width.
  static const std::string Blanks(255, ' ');
  const std::string_view text = std::string_view(value).substr(0, descriptor.Width);
  WriteToTable(text);
  WriteToTable(std::string_view(Blanks).substr(0, descriptor.Width - text.size()));
}

void TDBF::WriteMemo(int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(descriptors_.size())) throw Exception("Invalid Field Number!");
  if (!memo_) Error(107);
  const uint32_t block = NextMemoBlock();
  WriteToTable(PadLeft(IntToStr(block), 10));
  try {
    // Widened before multiplying, since 32 bits would overflow from block 8388608 on.
    AppendMemo(static_cast<int64_t>(block) * MemoBlockSize, text);
  } catch (const EStreamError&) {
    Error(107);
  }
  // Rounds the text and its two end marks up to whole blocks: 510 bytes take one, 511 take two,
  // and an empty text still takes one. The number moves on after the memo is written.
  Set32(memoHeader_.data(), block + static_cast<uint32_t>((text.size() + 2 + MemoBlockSize - 1) / MemoBlockSize));
}

// Before a memo the file's last byte and one more become end marks; the text
// and two more marks start at the memo's block. While memos follow one
// another the file already ends in marks, and they go on from there in one
// run through the buffer.
void TDBF::AppendMemo(int64_t start, const std::string& text) {
  const std::string marked = text + "\x1A\x1A";
  bool ends = true;
  if (memoEnd_ >= 0 && start >= memoEnd_) {
    // Fills up to the next block without a seek: a memo of 100 bytes at 512 ends at 614, so the
    // next one at 1024 is preceded by one mark and 409 zeros.
    if (start > memoEnd_) memo_->Write('\x1A' + std::string(start - memoEnd_ - 1, '\0'));
  } else {
    const int64_t size = memo_->SeekEnd();
    memo_->Seek(size - 1);
    memo_->Write("\x1A\x1A");
    memo_->Seek(start);
    // The marks above made the file one byte longer than size, so a memo ending past size reaches
    // its very end. Otherwise older bytes follow it, and -1 makes the next memo find the end
    // afresh.
    ends = start + static_cast<int64_t>(marked.size()) > size;
  }
  memo_->Write(marked);
  memoEnd_ = ends ? start + static_cast<int64_t>(marked.size()) : -1;
}

void TDBF::StoreMemoHeader() {
  // The seek below breaks the run of memos, so the known end is given up.
  memoEnd_ = -1;
  memo_->Seek(0);
  memo_->Write(Bytes(memoHeader_.data(), 4));
}

// A failure throws before the handles are released, which leaves the destructor another try at the
// count and memo header. After a successful call a second one finds nothing to do.
void TDBF::Close() {
  try {
    if (countPending_) StoreRecordCount();
    if (memo_) {
      StoreMemoHeader();
      memo_->Close();
    }
    if (table_) table_->Close();
  } catch (const EStreamError&) {
    Error(107);
  }
  memo_.reset();
  table_.reset();
  active_ = false;
}

}  // namespace quaver
