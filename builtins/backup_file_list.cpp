#include "builtins/backup_file_list.h"

#include <cstdint>

#include "engine/my_string_list.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// An item without a size takes the largest a part may have.
constexpr const char* kWholeFile = "2147483647";

// "100M" as bytes. A count beyond 32 bits would wrap to a wrong part size
// (5G would become 1G), so it is refused.
std::string BackupFileSize(const std::string& text) {
  std::string size = UpperCase(Trim(text));
  int64_t factor = 1;
  if (!size.empty()) {
    const char unit = size.back();
    factor = unit == 'K' ? 1024 : unit == 'M' ? 1048576 : unit == 'G' ? 1073741824 : 1;
    if (factor > 1) size.pop_back();
  }
  const int64_t bytes = int64_t{StrToInt(size)} * factor;
  if (bytes < 0 || bytes > int64_t{UINT32_MAX}) throw EConvertError("Backup file size out of range: " + Trim(text));
  return IntToStr(bytes);
}

}  // namespace

TStringList BackupFileList(const std::string& files) {
  TMyStringList items;
  items.SetOptionText(Trim(files));
  TStringList list;
  for (const std::string& item : items) {
    const size_t eq = item.find('=');
    const std::string size = eq == std::string::npos ? kWholeFile : BackupFileSize(item.substr(eq + 1));
    list.Add(item.substr(0, eq) + "|" + size);
  }
  return list;
}

}  // namespace quaver
