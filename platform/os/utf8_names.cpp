#include "platform/os/utf8_names.h"

#include <langinfo.h>
#include <locale.h>
#include <pthread.h>

#include <mutex>

#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// One UTF-8 character type held for the process keeps its tables loaded:
// each scope would otherwise read them from disk again. Made as the library
// loads (see platform/fib/stop_watch.cpp).
[[maybe_unused]] const locale_t keptUtf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);

// The C library's lock of the locales does not survive a fork taken while a
// thread holds it: a child would wait for it for ever (at its exit too,
// where other libraries free their locales). A fork waits for the locale
// work of this layer.
std::mutex localeWork;
[[maybe_unused]] const int localeForkWatch =
    pthread_atfork([] { localeWork.lock(); }, [] { localeWork.unlock(); }, [] { localeWork.unlock(); });

}  // namespace

TUtf8NamesScope::TUtf8NamesScope(bool utf8) {
  if (SameText(nl_langinfo(CODESET), "UTF-8") == utf8) return;
  const std::lock_guard<std::mutex> guard(localeWork);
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
  const std::lock_guard<std::mutex> guard(localeWork);
  uselocale(previous_);
  freelocale(scoped_);
}

}  // namespace quaver
