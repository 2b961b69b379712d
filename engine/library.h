// The process-wide objects of a run behind the six exports of libquaver.so:
// the one database object, the engine and its adapter, the host's callbacks
// and the connection mode.
#pragma once

#include <string>

namespace quaver {

class TStringList;

// The host's file version, formatted; rewritten at the start of every
// exported call.
extern std::string VLMVersion;
// The reserved words every engine copies.
TStringList& ReservedWordList();

}  // namespace quaver
