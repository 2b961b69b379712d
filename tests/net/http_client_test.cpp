// The HTTP client against a real HTTP server on 127.0.0.1: header lines in
// turn, the states of a request, busy and abandoned requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/http_client.h"
#include "platform/net/http_pump.h"
#include "platform/ui/message_pump.h"
#include "tests/support/eventually.h"
#include "tests/support/http_server.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

class HttpClientTest : public ::testing::Test {
 protected:
  HttpClientTest() {
    Client.RcvdStream = &Body;
    Client.OnHeaderData = [this](const std::string& line) { Header.push_back(line); };
    Client.OnRequestDone = [this] { ++Done; };
  }

  // The header lines of the responses that begin with the status line or
  // name one of the words.
  Lines HeaderLines(const Lines& names) const {
    Lines found;
    for (const std::string& line : Header) {
      bool wanted = line.starts_with("HTTP/");
      for (const std::string& name : names) wanted = wanted || line.starts_with(name + ":");
      if (wanted) found.push_back(line);
    }
    return found;
  }

  TestHttpServer Server;
  THttpCli Client;
  std::string Body;
  Lines Header;
  int Done = 0;
};

TEST_F(HttpClientTest, HeaderLinesOfEveryResponseComeInTurn) {
  Client.URL = Server.Url("/redirect");
  Client.Get();
  EXPECT_EQ(HeaderLines({"Location", "Content-Type", "Content-Length"}),
            (Lines{"HTTP/1.1 302 Found", "Location: /hello", "Content-Length: 0", "HTTP/1.1 200 OK",
                   "Content-Type: text/plain", "Content-Length: 13"}));
  EXPECT_EQ(Body, "Hello, world\n");
  EXPECT_EQ(Client.StatusCode(), 200);
  EXPECT_EQ(Client.ReasonPhrase(), "OK");
  EXPECT_EQ(Done, 1);
}

TEST_F(HttpClientTest, FailuresRaiseTheHttpError) {
  const struct {
    const char* Path;
    const char* Message;
  } cases[] = {
      {"/missing", "Not Found"},
      {"/redirect-file", "Protocol \"file\" not supported"},
  };
  for (const auto& c : cases) {
    Client.URL = Server.Url(c.Path);
    try {
      Client.Get();
      ADD_FAILURE() << c.Path;
    } catch (const EHttpException& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Path << ": " << e.what();
      EXPECT_STREQ(e.ClassName(), "EHttpException");
    }
    EXPECT_EQ(Client.State(), THttpState::httpReady) << c.Path;
  }
  EXPECT_EQ(Done, 2);
}

// Each round of the pump moves the request one step at most; the end of the
// body is reported as ended one round later.
TEST_F(HttpClientTest, StatesFollowTheRequest) {
  Client.URL = Server.Url("/hello");
  Client.GetASync();
  std::vector<THttpState> seen{Client.State()};
  // One pump round at a time, so the state between two rounds is seen.
  EXPECT_TRUE(Eventually([&] {
    THttpPump::Instance().Wait(10);
    ProcessMessages();
    if (Client.State() != seen.back()) seen.push_back(Client.State());
    return Client.State() == THttpState::httpReady;
  }));
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front(), THttpState::httpDnsLookup);
  EXPECT_EQ(seen[seen.size() - 2], THttpState::httpBodyReceived);
  EXPECT_EQ(seen.back(), THttpState::httpReady);
  EXPECT_EQ(Client.RcvdCount(), 13);
}

TEST_F(HttpClientTest, OneRequestAtATime) {
  Client.URL = Server.Url("/slow");
  Client.GetASync();
  EXPECT_THROW(Client.HeadASync(), EHttpException);
  Client.Abort();
  EXPECT_EQ(Client.State(), THttpState::httpAborting);
  EXPECT_TRUE(Client.WaitUntilReady(0));
  EXPECT_EQ(Client.RequestError(), "Request aborted");
  Client.URL = Server.Url("/hello");
  Client.HeadASync();
  EXPECT_TRUE(Client.WaitUntilReady(0));
  EXPECT_EQ(Client.StatusCode(), 200);
  EXPECT_EQ(Client.RcvdCount(), 0);
  EXPECT_EQ(Done, 2);
}

// A request started after an abort first reports the aborted one ended.
TEST_F(HttpClientTest, ARequestAfterAnAbortStartsAtOnce) {
  Client.URL = Server.Url("/slow");
  Client.GetASync();
  Client.Abort();
  Client.URL = Server.Url("/hello");
  Client.HeadASync();
  EXPECT_EQ(Done, 1);
  EXPECT_TRUE(Client.RequestError().empty());
  EXPECT_TRUE(Client.WaitUntilReady(0));
  EXPECT_EQ(Client.StatusCode(), 200);
  EXPECT_EQ(Done, 2);
}

// A client freed in the middle of its request leaves the others running.
TEST_F(HttpClientTest, AClientFreedWhileReceivingLeavesOthersAlone) {
  auto doomed = std::make_unique<THttpCli>();
  std::string doomedBody;
  doomed->RcvdStream = &doomedBody;
  doomed->URL = Server.Url("/slow");
  doomed->GetASync();
  ASSERT_TRUE(Eventually([&] {
    doomed->WaitUntilReady(10);
    return doomed->RcvdCount() > 0;
  }));
  doomed.reset();
  for (int i = 0; i < 5; ++i) ProcessMessages();
  Client.URL = Server.Url("/hello");
  Client.Get();
  EXPECT_EQ(Body, "Hello, world\n");
}

}  // namespace
}  // namespace quaver::test
