// The backup files of a backup as block code writes them ("a.fbk=100M;
// b.fbk=200;c.fbk") and as the backup service takes them ("a.fbk|104857600").
#pragma once

#include <string>

#include "platform/rtl/string_list.h"

namespace quaver {

// Sizes take K, M or G; a file without a size gets 2147483647 bytes. A size
// that is no number, or whose byte count does not fit 32 bits, raises
// EConvertError.
TStringList BackupFileList(const std::string& files);

}  // namespace quaver
