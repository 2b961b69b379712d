// THTTPSession: an HTTP client that block code holds as a handle, with
// the bodies it received and the header lines of its responses. The
// running block owns it; freeing it aborts a request still running.
#pragma once

#include <string>

#include "block/block_object.h"
#include "platform/net/http_client.h"

namespace quaver {

class THTTPSession : public TVLMBlockObject {
 public:
  THTTPSession();

  // Set by the end of every request; cleared before a HEAD request.
  bool Done = false;
  // Every body, one after the other; never emptied.
  std::string ReceivedData;
  // CR LF and the line, for every response header line.
  std::string HeaderText;
  // Last, so that it goes (aborting its request) before what it writes to.
  THttpCli Client;
};

}  // namespace quaver
