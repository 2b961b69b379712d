/*
 * Connects an HTTP client to a reference-counted body buffer, which goes out to block code
 * uncopied once a request is finished and is split off before the next one writes.
 */
#include "builtins/http_session.h"

namespace quaver {

THTTPSession::THTTPSession() {
  Client.Agent = "Mozilla/4.0 (compatible; MSIE 5.0; Windows 98)";
  Client.Accept = "*/*";
  Client.RcvdStream = ReceivedData.get();
  Client.OnHeaderData = [this](const std::string& line) {
    if (ReplaceHeaderText) HeaderText.clear();
    ReplaceHeaderText = false;
    HeaderText += "\r\n" + line;
  };
  Client.OnRequestDone = [this] { Done = true; };
  RegisterHandle(this);
}

Variant THTTPSession::Data() const {
  const THttpState state = Client.State();
  if (state == THttpState::httpReady || state == THttpState::httpBodyReceived) return Variant::SharedText(ReceivedData);
  return Variant(*ReceivedData);  // still growing
}

void THTTPSession::PrepareRequest() {
  ReplaceHeaderText = false;
  // A count of 1 means that no value handed out shares the buffer.
  if (ReceivedData.use_count() == 1) return;
  ReceivedData = std::make_shared<std::string>(*ReceivedData);
  // The client writes through a raw pointer, which must follow the new buffer.
  Client.RcvdStream = ReceivedData.get();
}

}  // namespace quaver
