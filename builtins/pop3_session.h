// TPop3Session: a POP3 session that block code holds as a handle. The
// running block owns it; it keeps the client and the lines the client
// reported: the status line of each answer, and the UIDL, LIST and message
// lines of the last listing or retrieval, each as one text (every line
// followed by CR LF).
#pragma once

#include <string>

#include "block/block_object.h"
#include "platform/net/pop3_client.h"
#include "platform/rtl/string_list.h"

namespace quaver {

class TPop3Session : public TVLMBlockObject {
 public:
  TPop3Session() { RegisterHandle(this); }
  // The client is aborted before anything else goes.
  ~TPop3Session() override { Client.Abort(); }

  TPop3Client Client;
  TStringList ResponseLines;
  std::string UidlLines;
  std::string ListLines;
  std::string MessageLines;
};

}  // namespace quaver
