// The host program's version text: the items of its exported version
// information ("FileVersion=5.3.7.120", one a line), read once.
#pragma once

#include <string>

namespace quaver {

// The value of one item; empty when the host has no version information or
// no such item.
std::string GetVersionInfoString(const std::string& key);
std::string GetFileVersionString();

// "5.3.7.120" -> "5.03.07.120"; the fourth part only when it is above 1,
// missing parts count as empty ("5.3" -> "5.03.00"), "" stays "".
std::string FormatFileVersion(const std::string& fileVersion);
// Of the host's file version.
std::string FormatFileVersion();

}  // namespace quaver
