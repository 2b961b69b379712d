// Libraries that convert file and entry names (the database client and
// embedded engine, libarchive) read them in the calling thread's character
// type; a host that never set a locale has the C locale, whose ASCII holds
// no "Datenbank_ä.fdb". While this guard lives, the calling thread alone
// has a UTF-8 character type (or, asked so, the C locale's, in which
// libarchive takes a name as its bytes and claims no UTF-8 for it); the
// process's locale, the rest of the thread's and every other thread's stay
// as they are.
#pragma once

#include <clocale>

namespace quaver {

class TUtf8NamesScope {
 public:
  explicit TUtf8NamesScope(bool utf8 = true);
  ~TUtf8NamesScope();
  TUtf8NamesScope(const TUtf8NamesScope&) = delete;
  TUtf8NamesScope& operator=(const TUtf8NamesScope&) = delete;

 private:
  locale_t previous_ = nullptr;
  locale_t scoped_ = nullptr;
};

}  // namespace quaver
