#include "builtins/http_session.h"

namespace quaver {

THTTPSession::THTTPSession() {
  Client.Agent = "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)";
  Client.Accept = "*/*";
  Client.RcvdStream = &ReceivedData;
  Client.OnHeaderData = [this](const std::string& line) { HeaderText += "\r\n" + line; };
  Client.OnRequestDone = [this] { Done = true; };
  RegisterHandle(this);
}

}  // namespace quaver
