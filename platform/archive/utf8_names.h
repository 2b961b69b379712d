// libarchive converts entry names between an archive's character set and
// the character type of the calling thread. Names here are UTF-8 whatever
// the host's locale, so each libarchive call that reads or writes a name
// runs under a UTF-8 character type for this thread alone; the thread's
// own comes back before anything else runs, and the process's locale is
// never touched.
#pragma once

#include <locale.h>

namespace quaver {

class TUtf8Names {
 public:
  TUtf8Names();
  ~TUtf8Names();
  TUtf8Names(const TUtf8Names&) = delete;
  TUtf8Names& operator=(const TUtf8Names&) = delete;

 private:
  locale_t previous_ = nullptr;
};

}  // namespace quaver
