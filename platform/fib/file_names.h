// Database and backup file names as the client library takes them: UTF-8,
// marked so in the parameter blocks, whatever locale the host runs in.
#pragma once

#include <clocale>
#include <string>

namespace quaver {

// The name as UTF-8: valid UTF-8 stays; other bytes are read as text of the
// character set (a connection's lc_ctype), or of the ANSI code page where
// that set converts nothing ("NONE": a text no set is known for).
std::string Utf8FileName(const std::string& name, const std::string& characterSet);

// The client library and the embedded engine learn the system's character
// set from the calling thread's locale the first time they convert a file
// name, and keep it. A host that never set a locale has the C locale, whose
// ASCII holds no "Datenbank_ä.fdb". While this guard lives, the calling
// thread alone has a UTF-8 character type; the process's locale, the rest
// of the thread's and every other thread's stay as they are.
class TUtf8NamesScope {
 public:
  TUtf8NamesScope();
  ~TUtf8NamesScope();
  TUtf8NamesScope(const TUtf8NamesScope&) = delete;
  TUtf8NamesScope& operator=(const TUtf8NamesScope&) = delete;

 private:
  locale_t previous_ = nullptr;
  locale_t utf8_ = nullptr;
};

}  // namespace quaver
