#include "platform/os/utf8_names.h"

#include <langinfo.h>
#include <locale.h>

#include "platform/rtl/strings.h"

namespace quaver {

TUtf8NamesScope::TUtf8NamesScope() {
  if (SameText(nl_langinfo(CODESET), "UTF-8")) return;
  // One UTF-8 character type held for the process keeps its tables loaded:
  // each scope would otherwise read them from disk again.
  static const locale_t kept = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  (void)kept;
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
