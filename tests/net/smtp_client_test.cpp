// The SMTP client against aiosmtpd on a loopback port: a composed message
// with attachments, sent as it is written, arrives byte for byte as the
// whole message composed at once (each file encoded whole) would.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/net/mail_message.h"
#include "platform/net/smtp_client.h"
#include "platform/rtl/base64.h"
#include "tests/support/mail_servers.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

// The message as one text: each file's whole encoding after its text.
std::string WholeMessage(const TComposedMail& mail) {
  std::string text;
  for (size_t i = 0; i < mail.Texts.size(); ++i) {
    text += mail.Texts[i];
    if (i < mail.Files.size()) text += Base64Encode(ReadFile(mail.Files[i])) + "\r\n";
  }
  return text;
}

TEST(SmtpClientTest, AttachmentsArriveAsTheWholeMessageWould) {
  TempDir dir;
  TestSmtpServer server;
  // Files of several pieces, of one piece and a line, and of nothing.
  std::string big;
  for (int i = 0; i < 57 * 4096 * 3 + 5; ++i) big += static_cast<char>((i * 131 + i / 257) % 256);
  WriteFile(dir.File("big.bin"), big);
  WriteFile(dir.File("small.bin"), big.substr(0, 57 * 4096 + 57));
  WriteFile(dir.File("empty.bin"), "");
  TMailMessage message;
  message.HdrFrom = "sender@example.com";
  message.HdrSubject = "Files";
  message.BodyLines = {".first", "..second", "", "."};
  message.EmailFiles = {dir.File("big.bin"), dir.File("empty.bin"), dir.File("small.bin")};
  const TComposedMail mail = ComposeMail(message, 0);
  ASSERT_EQ(mail.Files.size(), 3u);

  TSmtpClient client([](TSmtpLine, const std::string&) {}, 30000);
  EXPECT_EQ(client.Connect("127.0.0.1", std::to_string(server.Port())).Code, 0);
  EXPECT_EQ(client.Ehlo().Code, 0);
  EXPECT_EQ(client.AuthLogin(TestSmtpServer::User, TestSmtpServer::Password).Code, 0);
  EXPECT_EQ(client.MailFrom("sender@example.com").Code, 0);
  EXPECT_EQ(client.RcptTo("to@example.com").Code, 0);
  const TMailFailure sent = client.Data(mail, [] {});
  EXPECT_EQ(sent.Code, 0) << sent.Message;
  EXPECT_EQ(client.Quit().Code, 0);
  ASSERT_EQ(server.MessageCount(), 1);
  const std::string expected = WholeMessage(mail);
  const std::string received = server.Message(1);
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

// A file that is gone by the time the message is written ends the
// connection: the server keeps no message cut short.
TEST(SmtpClientTest, AFileGoneBeforeSendingSendsNoMessage) {
  TempDir dir;
  TestSmtpServer server;
  WriteFile(dir.File("gone.bin"), "bytes");
  TMailMessage message;
  message.HdrFrom = "sender@example.com";
  message.BodyLines = {"text"};
  message.EmailFiles = {dir.File("gone.bin")};
  const TComposedMail mail = ComposeMail(message, 0);
  std::filesystem::remove(dir.File("gone.bin"));
  TSmtpClient client([](TSmtpLine, const std::string&) {}, 30000);
  EXPECT_EQ(client.Connect("127.0.0.1", std::to_string(server.Port())).Code, 0);
  EXPECT_EQ(client.Ehlo().Code, 0);
  EXPECT_EQ(client.AuthLogin(TestSmtpServer::User, TestSmtpServer::Password).Code, 0);
  EXPECT_EQ(client.MailFrom("sender@example.com").Code, 0);
  EXPECT_EQ(client.RcptTo("to@example.com").Code, 0);
  const TMailFailure failure = client.Data(mail, [] {});
  EXPECT_EQ(failure.Code, kMailConnectionClosed);
  EXPECT_EQ(failure.Message, "Cannot open file \"" + dir.File("gone.bin") + "\". No such file or directory");
  EXPECT_EQ(server.MessageCount(), 0);
}

}  // namespace
}  // namespace quaver::test
