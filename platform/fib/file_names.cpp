#include "platform/fib/file_names.h"

#include <langinfo.h>
#include <locale.h>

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

TUtf8NamesScope::TUtf8NamesScope() {
  if (SameText(nl_langinfo(CODESET), "UTF-8")) return;
  const locale_t current = duplocale(uselocale(nullptr));
  if (!current) return;
  utf8_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", current);
  if (!utf8_) {
    freelocale(current);
    return;
  }
  previous_ = uselocale(utf8_);
}

TUtf8NamesScope::~TUtf8NamesScope() {
  if (!utf8_) return;
  uselocale(previous_);
  freelocale(utf8_);
}

}  // namespace quaver
