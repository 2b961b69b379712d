// Database and backup file names as the client library takes them: UTF-8,
// marked so in the parameter blocks, whatever locale the host runs in.
#pragma once

#include <string>

namespace quaver {

// The name as UTF-8: valid UTF-8 stays; other bytes are read as text of the
// character set (a connection's lc_ctype), or of the ANSI code page where
// that set converts nothing ("NONE": a text no set is known for).
std::string Utf8FileName(const std::string& name, const std::string& characterSet);

}  // namespace quaver
