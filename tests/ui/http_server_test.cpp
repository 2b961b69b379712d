// When the server says a response went out: only once the client could
// read all of it.
#include "platform/http_server/http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "tests/support/eventually.h"

namespace quaver {
namespace {

// A client socket that has sent one HTTP/1.0 GET to the server's folder.
int SendGet(const THttpServer& server) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server.Port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const std::string request = "GET /f/ HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n\r\n";
  EXPECT_EQ(send(s, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
  return s;
}

THttpHandler Page(size_t size, std::atomic<int>& sent) {
  return [size, &sent](const THttpRequest&) {
    return THttpResponse{200, "text/html", {}, std::string(size, 'x'), [&sent] { ++sent; }};
  };
}

TEST(HttpServer, SentOnceTheWholeResponseWentOut) {
  std::atomic<int> sent = 0;
  THttpServer server(Page(100000, sent), "/f/");
  const int s = SendGet(server);
  std::string answer;
  char buffer[65536];
  for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(s);
  EXPECT_EQ(answer.substr(answer.size() - 100000), std::string(100000, 'x'));
  EXPECT_TRUE(test::Eventually([&] { return sent == 1; }));
}

// A response larger than any socket buffer, its client reading none of it:
// the server stops before it went out, and it was never sent.
TEST(HttpServer, NotSentWhenTheServerStopsFirst) {
  std::atomic<int> sent = 0;
  int s = -1;
  {
    THttpServer server(Page(64 << 20, sent), "/f/");
    s = SendGet(server);
    char first[16];
    ASSERT_EQ(recv(s, first, sizeof first, MSG_WAITALL), static_cast<ssize_t>(sizeof first));
  }
  close(s);
  EXPECT_EQ(sent, 0);
}

}  // namespace
}  // namespace quaver
