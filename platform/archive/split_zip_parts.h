// The parts of a split zip: name.z01, name.z02, ..., name.zip, the first
// beginning with the split signature.
#pragma once

#include <string>

namespace quaver {

// "dir/name.z07" for part 7 of "dir/name.zip".
std::string SplitPartName(const std::string& zipName, int part);
// The parts of the split archive that path belongs to, joined in order
// without the split signature: one zip stream. Raises EArchiveError when a
// part is missing.
std::string JoinSplitZip(const std::string& path);
std::string StripSplitMarker(const std::string& bytes);

}  // namespace quaver
