#include "platform/archive/utf8_names.h"

namespace quaver {
namespace {

// Made once and kept for the life of the process; none where the C
// library lacks a UTF-8 character type, and then names keep their bytes.
locale_t Utf8Ctype() {
  static const locale_t ctype = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return ctype;
}

}  // namespace

TUtf8Names::TUtf8Names() {
  if (const locale_t ctype = Utf8Ctype()) previous_ = uselocale(ctype);
}

TUtf8Names::~TUtf8Names() {
  if (previous_) uselocale(previous_);
}

}  // namespace quaver
