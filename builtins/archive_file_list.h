// The files a compression takes: the masks of FileSpec found on disk (in
// subdirectories too with RecurseDirs), less those ExcludeFileSpec names,
// each with the name it is stored under.
#pragma once

#include <string>
#include <vector>

#include "builtins/archive_options.h"
#include "platform/archive/archive_write.h"

namespace quaver {

// The archive itself and the parts of a split zip are never among them.
std::vector<TArchiveItem> CollectArchiveItems(const std::string& fileSpec, const std::string& excludeSpec,
                                              const TCompressSettings& settings, const std::string& arcName);

}  // namespace quaver
