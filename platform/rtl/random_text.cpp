/*
 * Fills a buffer from getrandom and spells each byte as two hex digits, high half first, so the
 * text is twice count characters long.
 */
#include "platform/rtl/random_text.h"

#include <sys/random.h>

#include <cerrno>
#include <vector>

#include "platform/rtl/exceptions.h"

namespace quaver {

std::string RandomHex(size_t count) {
  std::vector<unsigned char> bytes(count);
  size_t got = 0;
  while (got < count) {
    // One call may deliver fewer bytes than asked, so the loop continues after those received.
    const ssize_t n = getrandom(bytes.data() + got, count - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EOSError("No random bytes available");
    got += static_cast<size_t>(n);
  }
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace quaver
