/*
 * Settles a file name's encoding by trying UTF-8, then the named set, then the ANSI code page,
 * which also takes bytes the set fails to convert.
 */
#include "platform/fib/file_names.h"

#include "platform/fib/character_sets.h"
#include "platform/os/code_page.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string Utf8FileName(const std::string& name, const std::string& characterSet) {
  if (IsUtf8(name)) return name;
  std::string out;
  const TTextConversion fromSet(characterSet, "UTF8");
  if (fromSet.Converts() && fromSet.TryConvert(name, out)) return out;
  return ToUtf8(name, AnsiCharset);
}

}  // namespace quaver
