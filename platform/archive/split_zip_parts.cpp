#include "platform/archive/split_zip_parts.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/archive/archive_error.h"

namespace quaver {
namespace {

const std::string kSplitSignature("PK\x07\x08", 4);
const std::string kSinglePartMarker("PK00", 4);

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EArchiveError("Missing part of a split archive: " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

std::string SplitPartName(const std::string& zipName, int part) {
  std::string number = std::to_string(part);
  if (number.size() < 2) number = "0" + number;
  return std::filesystem::path(zipName).replace_extension(".z" + number).string();
}

std::string JoinSplitZip(const std::string& path) {
  const std::string zipName = std::filesystem::path(path).replace_extension(".zip").string();
  std::string joined;
  for (int part = 1; std::filesystem::exists(SplitPartName(zipName, part)); ++part)
    joined += ReadWhole(SplitPartName(zipName, part));
  const std::string last = ReadWhole(zipName);
  // Without parts only an archive that says it is whole in one part.
  if (joined.empty() && StripSplitMarker(last).size() == last.size()) ReadWhole(SplitPartName(zipName, 1));
  joined += last;
  return StripSplitMarker(joined);
}

std::string StripSplitMarker(const std::string& bytes) {
  const bool marked = bytes.starts_with(kSplitSignature) || bytes.starts_with(kSinglePartMarker);
  return marked ? bytes.substr(4) : bytes;
}

}  // namespace quaver
