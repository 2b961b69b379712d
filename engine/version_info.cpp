/*
 * Looks up items of the host's version text and shapes its file version for display. The text is
 * parsed into one shared list on first use, and every lookup reads that list. FormatFileVersion
 * without an argument chains the lookup and the shaping.
 */
#include "engine/version_info.h"

#include <vector>

#include "platform/os/dynamic_library.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

const TStringList& HostVersionItems() {
  // A function-local static is built once, on the first call, even when that call comes from
  // another file's initializer.
  static const TStringList items = [] {
    TStringList lines;
    lines.SetText(HostVersionInfo());
    return lines;
  }();
  return items;
}

// Made as the library loads, as the stop watcher is (see platform/fib/stop_watch.cpp).
[[maybe_unused]] const TStringList& hostVersionMade = HostVersionItems();

std::string PadTwo(const std::string& part) { return part.size() >= 2 ? part : std::string(2 - part.size(), '0') + part; }

}  // namespace

std::string GetVersionInfoString(const std::string& key) { return HostVersionItems().Values(key); }

std::string GetFileVersionString() { return GetVersionInfoString("FileVersion"); }

std::string FormatFileVersion(const std::string& fileVersion) {
  if (fileVersion.empty()) return {};
  std::vector<std::string> parts(4);
  size_t start = 0;
  // Parts after the fourth are scanned but dropped; a missing dot sets start to npos, which ends
  // the loop.
  for (size_t i = 0; start != std::string::npos; ++i) {
    const size_t dot = fileVersion.find('.', start);
    const std::string part = fileVersion.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (i < parts.size()) parts[i] = part;
    start = dot == std::string::npos ? dot : dot + 1;
  }
  std::string result = parts[0] + "." + PadTwo(parts[1]) + "." + PadTwo(parts[2]);
  if (StrToIntDef(Trim(parts[3]), 0) > 1) result += "." + Trim(parts[3]);
  return result;
}

std::string FormatFileVersion() { return FormatFileVersion(GetFileVersionString()); }

}  // namespace quaver
