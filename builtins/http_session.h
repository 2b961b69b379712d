// THTTPSession: an HTTP client that block code holds as a handle, with
// the bodies it received and the header lines of its responses. The
// running block owns it; freeing it aborts a request still running.
#pragma once

#include <memory>
#include <string>

#include "block/block_object.h"
#include "platform/net/http_client.h"
#include "platform/rtl/variant.h"

namespace quaver {

class THTTPSession : public TVLMBlockObject {
 public:
  THTTPSession();

  // Set by the end of every request; cleared when a HEAD request starts.
  bool Done = false;
  // Every body, one after the other; never emptied. Handed out without a
  // copy once no request writes to it.
  std::shared_ptr<std::string> ReceivedData = std::make_shared<std::string>();
  // CR LF and the line, for every response header line.
  std::string HeaderText;
  // Set when a HEAD request starts: its answer replaces the header text.
  bool ReplaceHeaderText = false;
  // The bodies as a value.
  Variant Data() const;
  // Before a request: the bodies get a copy of their own when values
  // handed out share them; a GET adds to the header text.
  void PrepareRequest();

  // Last, so that it goes (aborting its request) before what it writes to.
  THttpCli Client;
};

}  // namespace quaver
