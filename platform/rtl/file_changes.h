// A count of the changes this process makes to files: its writes and size
// changes, files it replaces, the child processes it runs. A reader that
// keeps a file's bytes in memory trusts them only while the count stands
// still.
#pragma once

#include <cstdint>

namespace quaver {

uint64_t FileChangeCount();
void NoteFileChange();

}  // namespace quaver
