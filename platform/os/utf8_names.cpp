#include "platform/os/utf8_names.h"

#include <langinfo.h>
#include <locale.h>

#include "platform/rtl/strings.h"

namespace quaver {

TUtf8NamesScope::TUtf8NamesScope(bool utf8) {
  if (SameText(nl_langinfo(CODESET), "UTF-8") == utf8) return;
  // One UTF-8 character type held for the process keeps its tables loaded:
  // each scope would otherwise read them from disk again.
  static const locale_t kept = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  (void)kept;
  const locale_t current = duplocale(uselocale(nullptr));
  if (!current) return;
  scoped_ = newlocale(LC_CTYPE_MASK, utf8 ? "C.UTF-8" : "C", current);
  if (!scoped_) {
    freelocale(current);
    return;
  }
  previous_ = uselocale(scoped_);
}

TUtf8NamesScope::~TUtf8NamesScope() {
  if (!scoped_) return;
  uselocale(previous_);
  freelocale(scoped_);
}

}  // namespace quaver
