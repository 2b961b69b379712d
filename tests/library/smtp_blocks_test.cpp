// Mail sending run by blocks the way a host runs them, against an aiosmtpd
// server on a loopback port that keeps every message it accepts; the
// callback block writes every event into the database.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>

#include "platform/os/process.h"
#include "platform/rtl/base64.h"
#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/library/script_child.h"
#include "tests/support/mail_servers.h"
#include "tests/support/test_daemon.h"

namespace quaver::test {
namespace {

using Lines = std::vector<std::string>;

std::string Literal(const std::string& text) { return "'" + StringReplace(text, "'", "''", {true, false}) + "'"; }

const char* const kCallback =
    "EXECUTE VLMBLOCK (E VARIANT) AS DECLARE VARIABLE V VARCHAR(20); DECLARE VARIABLE T VARCHAR(2000);\n"
    "BEGIN V = E['EVENT']; T = E['TEXT']; INSERT INTO EV VALUES (GEN_ID(G, 1), :V, :T); END";

// The fourteen arguments, each as block code.
struct TMailArgs {
  std::string Host = "'127.0.0.1'", Port, User = Literal(TestSmtpServer::User),
              Password = Literal(TestSmtpServer::Password), From = "'Sender <sender@example.com>'",
              To = "'to@example.com'", CC = "NULL", BCC = "NULL", Subject = "'Greetings'", Message = "'Hello'",
              Files = "NULL", Headers = "NULL", Options = "NULL", Callback = "CB";
  std::string Call() const {
    return "vlmc_smtp_SendMail(" + Host + ", " + Port + ", " + User + ", " + Password + ", " + From + ", " + To +
           ", " + CC + ", " + BCC + ", " + Subject + ", " + Message + ", " + Files + ", " + Headers + ", " +
           Options + ", " + Callback + ")";
  }
};

// What python3's email package reads in a received message: the headers
// asked for (encoded-words decoded), the types of the parts, the text part
// and whether the attachment equals the file.
std::string ParsedByPython(const std::string& messageFile, const std::string& attachment) {
  const char* const script =
      "import email, email.header, sys\n"
      "m = email.message_from_bytes(open(sys.argv[1], 'rb').read())\n"
      "for h in ['From', 'Subject', 'X-Test', 'X-Priority', 'Disposition-Notification-To', 'Bcc', 'To']:\n"
      "    v = m.get(h)\n"
      "    print(h + '=' + str(v if v is None else email.header.make_header(email.header.decode_header(v))))\n"
      "parts = list(m.walk()) if m.is_multipart() else [m]\n"
      "print('types=' + ' '.join(p.get_content_type() for p in parts))\n"
      "text = [p for p in parts if p.get_content_type() == 'text/plain'][0]\n"
      "print('text=' + repr(text.get_payload(decode=True)))\n"
      "files = [p for p in parts if p.get_filename()]\n"
      "for f in files:\n"
      "    print(f.get_filename() + '=' + str(f.get_payload(decode=True) == open(sys.argv[2], 'rb').read()))\n";
  WriteFile(messageFile + ".py", script);
  ProcessOptions options;
  options.CommandLine = "/usr/bin/python3 " + messageFile + ".py " + messageFile + " " + attachment;
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  return RunProcess(options).Out;
}

bool IsAsciiText(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Python's repr of bytes that are printable ASCII, CR and LF.
std::string PythonBytes(const std::string& bytes) {
  return "b'" + StringReplace(StringReplace(bytes, "\r", "\\r", {true, false}), "\n", "\\n", {true, false}) + "'";
}

class SmtpBlocksTest : public BlockBuiltinTest {
 protected:
  SmtpBlocksTest() {
    EXPECT_EQ(Quaver().Connect(ConnectParams(Database).c_str(), OnConnectError), 0);
    RunText("CREATE TABLE EV (N INTEGER, EVENT VARCHAR(20), TXT VARCHAR(2000));\nCREATE GENERATOR G;\nCOMMIT;\n");
  }

  // Runs the call with the callback in CB; the answer, "accepted" for NULL.
  // Further declarations of the calling block may come in declarations.
  std::string Send(const TMailArgs& args, const std::string& declarations = "") {
    Log() = TCallbackLog();
    EXPECT_EQ(Quaver().Connect(ConnectParams(Database).c_str(), OnConnectError), 0);
    RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE CB VARCHAR(2000) = " + Literal(kCallback) +
            ";\nDECLARE VARIABLE R VARCHAR(2000);\n" + declarations + "BEGIN\nR = " + args.Call() +
            ";\nIF (R IS NULL) THEN R = 'accepted'; vlmc_Progress(R);\nEND;\nCOMMIT;\n");
    EXPECT_EQ(Errors(), Lines{});
    const Lines progress = Progress();
    return progress.empty() ? std::string() : progress.back();
  }

  Lines Events(const std::string& where = "1 = 1") {
    Lines events;
    const std::string rows = QueryRows(Database, "SELECT EVENT || ' ' || TXT FROM EV WHERE " + where + " ORDER BY N");
    size_t start = 0;
    while (start < rows.size()) {
      const size_t end = rows.find('\n', start);
      events.push_back(rows.substr(start, end == std::string::npos ? std::string::npos : end - start));
      start = end == std::string::npos ? rows.size() : end + 1;
    }
    return events;
  }

  TestSmtpServer Server;
};

// One message to three header recipients and a hidden one, with an extra
// header, high priority, a receipt request, dot lines in the body and an
// attachment; the events come in the order of the run and never show the
// credentials.
TEST_F(SmtpBlocksTest, AMessageArrivesWithEveryPart) {
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 7 % 256);
  WriteFile(Dir.File("data.bin"), bytes);
  TMailArgs args;
  args.Port = Literal(std::to_string(Server.Port()));
  args.To = "'\"Doe, John\" <john@example.com>, mary@example.com'";
  args.CC = "'cc@example.com'";
  args.BCC = "'hidden@example.com'";
  args.Message = Literal("Hello\r\n.\r\n.x\r\nend");
  args.Files = Literal(Dir.File("data.bin"));
  args.Headers = "'X-Test: yes'";
  args.Options = "'PRIORITY=high; CONFIRM'";
  EXPECT_EQ(Send(args), "accepted");
  ASSERT_EQ(Server.MessageCount(), 1);
  EXPECT_EQ(Server.Envelope(1), (Lines{"sender@example.com", "john@example.com", "mary@example.com",
                                       "cc@example.com", "hidden@example.com"}));
  WriteFile(Dir.File("got.eml"), Server.Message(1));
  EXPECT_EQ(ParsedByPython(Dir.File("got.eml"), Dir.File("data.bin")),
            "From=Sender <sender@example.com>\nSubject=Greetings\nX-Test=yes\nX-Priority=2 (High)\n"
            "Disposition-Notification-To=Sender <sender@example.com>\nBcc=None\nTo=None\n"
            "types=multipart/mixed text/plain application/octet-stream\n"
            "text=b'Hello\\r\\n.\\r\\n.x\\r\\nend\\r\\n'\ndata.bin=True\n");

  EXPECT_EQ(Events("EVENT = 'REQUEST_DONE'"),
            (Lines{"REQUEST_DONE RequestDone Rq=0", "REQUEST_DONE RequestDone Rq=10", "REQUEST_DONE RequestDone Rq=11",
                   "REQUEST_DONE RequestDone Rq=2", "REQUEST_DONE RequestDone Rq=4", "REQUEST_DONE RequestDone Rq=5",
                   "REQUEST_DONE RequestDone Rq=6"}));
  const Lines events = Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0], "CONNECT Connecting to SMTP server (127.0.0.1)...");
  EXPECT_EQ(Events("EVENT = 'COMMAND' AND TXT NOT STARTING WITH 'EHLO'"),
            (Lines{"COMMAND AUTH LOGIN", "COMMAND ***", "COMMAND ***", "COMMAND MAIL FROM:<sender@example.com>",
                   "COMMAND RCPT TO:<john@example.com>", "COMMAND RCPT TO:<mary@example.com>",
                   "COMMAND RCPT TO:<cc@example.com>", "COMMAND RCPT TO:<hidden@example.com>", "COMMAND DATA",
                   "COMMAND QUIT"}));
  // QUIT's answer comes as every other one does.
  EXPECT_EQ(Events("EVENT IN ('COMMAND', 'RESPONSE')").back().substr(0, 12), "RESPONSE 221");
  // The header lines come between DATA's answer and DATA's end.
  const Lines headers = Events("EVENT = 'HEADER'");
  EXPECT_EQ(headers.front(), "HEADER From: Sender <sender@example.com>");
  EXPECT_EQ(headers.back(), "HEADER X-Test: yes");
  size_t lastHeader = 0, dataDone = 0, dataAnswer = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i].compare(0, 6, "HEADER") == 0) lastHeader = i;
    if (events[i] == "REQUEST_DONE RequestDone Rq=5") dataDone = i;
    if (events[i].compare(0, 12, "RESPONSE 354") == 0) dataAnswer = i;
  }
  EXPECT_LT(dataAnswer, lastHeader);
  EXPECT_LT(lastHeader, dataDone);
  for (const std::string& secret : {std::string(TestSmtpServer::Password), Base64Encode(TestSmtpServer::Password),
                                    Base64Encode(TestSmtpServer::User)})
    for (const std::string& event : events) EXPECT_EQ(event.find(secret), std::string::npos) << event;
}

// A refused run sends nothing and raises no event.
TEST_F(SmtpBlocksTest, MissingArgumentsAreRefused) {
  const struct {
    std::string TMailArgs::*Field;
    const char* Value;
    const char* Expected;
  } cases[] = {
      {&TMailArgs::Host, "NULL", "VLM: Empty SMTP host."},
      {&TMailArgs::Host, "'  '", "VLM: Empty SMTP host."},
      {&TMailArgs::User, "''", "VLM: Empty username."},
      {&TMailArgs::To, "NULL", "VLM: Empty recepient address."},
      {&TMailArgs::From, "' '", "VLM: Empty sender address."},
      // No address can be read: the envelope would name the null sender.
      {&TMailArgs::From, "'(unterminated a10@ok.example'", "VLM: Empty sender address."},
      {&TMailArgs::From, "'Ann <>'", "VLM: Empty sender address."},
      {&TMailArgs::From, "'Team:;'", "VLM: Empty sender address."},
      {&TMailArgs::From, "'(only a comment)'", "VLM: Empty sender address."},
  };
  for (const auto& c : cases) {
    TMailArgs args;
    args.Port = Literal(std::to_string(Server.Port()));
    args.*c.Field = c.Value;
    args.Password = "NULL";  // refused before the password is taken
    EXPECT_EQ(Send(args), c.Expected) << c.Value;
  }
  EXPECT_EQ(Server.MessageCount(), 0);
  EXPECT_EQ(Events(), Lines{});
}

// Failed runs answer their failure line; a server that stops answering
// ends the run within the limit, and one whose greeting never ends as soon
// as the line runs over its limit. The limit leaves the silent server two
// seconds to greet however busy the machine, and ends the run a second
// before the stream's own time-out (the limit rounded up to whole seconds)
// would.
TEST_F(SmtpBlocksTest, FailedRunsAnswerTheirFailureLines) {
  const ReservedLoopbackPort closed;
  TestSilentPeer silent("220 silent.example ESMTP\r\n");
  TestPop3Peer endless({"greeting-endless", "banner-endless"});
  const char* const tooLong = "Error=10053 The server sent a line longer than 8192 bytes\r\n";
  const struct {
    std::string Port;
    std::string Password;
    const char* Limit;
    const char* Answer;
    const char* Done;
  } cases[] = {
      {std::to_string(Server.Port()), "wrong", "", "Error=535 535 5.7.8 Authentication credentials invalid\r\n",
       "REQUEST_DONE RequestDone Rq=11 Error=535 5.7.8 Authentication credentials invalid"},
      {std::to_string(closed.Port()), "x", "", "Error=10061 Connection refused\r\n",
       "REQUEST_DONE RequestDone Rq=0 Error=10061"},
      {std::to_string(silent.Port()), "x", "2001", "Error=10060 Connection timed out\r\n",
       "REQUEST_DONE RequestDone Rq=10 Error=10060"},
      {std::to_string(endless.Port("greeting-endless")), "x", "", tooLong, "REQUEST_DONE RequestDone Rq=0 Error=10053"},
      {std::to_string(endless.Port("banner-endless")), "x", "", tooLong, "REQUEST_DONE RequestDone Rq=0 Error=10053"},
  };
  for (const auto& c : cases) {
    setenv("QUAVER_SMTP_WAIT_LIMIT", c.Limit, 1);
    RunText("DELETE FROM EV;\nCOMMIT;\n");
    TMailArgs args;
    args.Port = Literal(c.Port);
    args.Password = Literal(c.Password);
    EXPECT_EQ(Send(args), c.Answer) << c.Port;
    const Lines done = Events("EVENT = 'REQUEST_DONE'");
    EXPECT_EQ(done.empty() ? std::string() : done.back(), c.Done);
  }
  unsetenv("QUAVER_SMTP_WAIT_LIMIT");
  EXPECT_EQ(Server.MessageCount(), 0);
}

// The addresses Python's email.utils.getaddresses reads in each field, in
// order, empty ones left out. Its strict mode refuses lists it finds
// ambiguous ("a; b", a comma in a comment) as a whole; the addresses are
// those of its reading.
Lines AddressesByPython(const std::vector<std::string>& fields) {
  ProcessOptions options;
  options.Arguments = {"/usr/bin/python3", "-c",
                       "import sys\nfrom email.utils import getaddresses\n"
                       "for f in sys.argv[1:]:\n"
                       "    for _, a in getaddresses([f], strict=False):\n"
                       "        if a: print(a)\n"};
  options.Arguments.insert(options.Arguments.end(), fields.begin(), fields.end());
  options.TimeoutMs = 60000;
  Lines addresses;
  TStringList lines;
  lines.SetText(RunProcess(options).Out);
  for (const std::string& line : lines) addresses.push_back(line);
  return addresses;
}

// Recipient lists are cut as mail readers cut them: a quoted pair inside a
// quoted display name ends nothing, comments and groups hold no address,
// a domain literal runs to its "]" whatever it holds;
// the envelope gets exactly the addresses Python reads in To, CC and BCC.
TEST_F(SmtpBlocksTest, RecipientsAreTheAddressesMailReadersRead) {
  const struct {
    std::string To, CC, BCC;
  } cases[] = {
      {R"("A\" <a@x.example>, b@x.example, \"" <c@x.example>)", "", ""},
      {R"("a\", other@x.example, \"b" <good@x.example>)", "", ""},
      {R"("back\\" <a@x.example>, b@x.example)", "", ""},
      {R"("Doe, John" <john@x.example>; mary@x.example,)", "cc@x.example (Carbon, copy)",
       R"(Team: t1@x.example, "T, 2" <t2@x.example>;)"},
      {"plain@x.example", "Name <n@x.example>", R"((c) <h@x.example>, Undisclosed recipients:;)"},
      {"x@[127.0.0.1(], b@ok.example, )]", R"("q" <y@["1] (c>)>)", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.To);
    TMailArgs args;
    args.Port = Literal(std::to_string(Server.Port()));
    args.To = Literal(c.To);
    if (!c.CC.empty()) args.CC = Literal(c.CC);
    if (!c.BCC.empty()) args.BCC = Literal(c.BCC);
    EXPECT_EQ(Send(args), "accepted");
    ASSERT_EQ(Server.MessageCount(), ++n);
    Lines envelope = Server.Envelope(n);
    ASSERT_FALSE(envelope.empty());
    envelope.erase(envelope.begin());
    const Lines expected = AddressesByPython({c.To, c.CC, c.BCC});
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(envelope, expected);
  }
}

// Line breaks in the addresses and the subject become blanks: no header
// and no recipient can be slipped in. A callback's further parameters get
// the calling block's variables of their names.
TEST_F(SmtpBlocksTest, LineBreaksInArgumentsAddNoHeader) {
  TMailArgs args;
  args.Port = Literal(std::to_string(Server.Port()));
  args.Subject = Literal("Hi\r\nBcc: sneaky@example.com");
  args.From = Literal("Sender <sender@example.com>\r\nX-Injected: 1");
  args.Callback = Literal("EXECUTE VLMBLOCK (E VARIANT, TAG VARCHAR(20)) AS BEGIN "
                          "INSERT INTO EV VALUES (GEN_ID(G, 1), 'TAG', :TAG); END");
  EXPECT_EQ(Send(args, "DECLARE VARIABLE TAG VARCHAR(20) = 'caller';\n"), "accepted");
  const Lines tags = Events();
  ASSERT_FALSE(tags.empty());
  EXPECT_EQ(tags, Lines(tags.size(), "TAG caller"));
  ASSERT_EQ(Server.MessageCount(), 1);
  EXPECT_EQ(Server.Envelope(1), (Lines{"sender@example.com", "to@example.com"}));
  const std::string message = Server.Message(1);
  EXPECT_NE(message.find("Subject: Hi  Bcc: sneaky@example.com\r\n"), std::string::npos) << message;
  EXPECT_EQ(message.find("\r\nBcc:"), std::string::npos) << message;
  EXPECT_EQ(message.find("\r\nX-Injected:"), std::string::npos) << message;
}

// The whole header line of the name in a received message, unfolded; ""
// when it has none.
std::string HeaderOf(const std::string& message, const std::string& name) {
  const std::string head = "\r\n" + message.substr(0, message.find("\r\n\r\n") + 2);
  const size_t at = head.find("\r\n" + name + ": ");
  if (at == std::string::npos) return std::string();
  size_t end = head.find("\r\n", at + 2);
  while (end + 2 < head.size() && (head[end + 2] == ' ' || head[end + 2] == '\t')) end = head.find("\r\n", end + 2);
  return StringReplace(head.substr(at + 2, end - at - 2), "\r\n", "", {true, false});
}

// Options in their order, a later one winning; unknown priorities give
// none; a callback block without parameters still runs for every event.
TEST_F(SmtpBlocksTest, OptionsSetPriorityReceiptAndCharset) {
  const struct {
    const char* Options;
    const char* Priority;
    bool Receipt;
    const char* Type;
  } cases[] = {
      {"'PRIORITY=urgent'", "", false, "Content-Type: text/plain; charset=\"iso-8859-1\""},
      {"'CONFIRM=NO; PRIORITY=LOWEST'", "X-Priority: 5 (Lowest)", false, ""},
      {"'PRIORITY=HIGHEST; priority='", "", false, ""},
      {"'ConfirmReceipt=yes; CHARSET=utf-8; AUTHTYPE=PLAIN'", "", true,
       "Content-Type: text/plain; charset=\"utf-8\""},
  };
  int n = 0;
  for (const auto& c : cases) {
    TMailArgs args;
    args.Port = Literal(std::to_string(Server.Port()));
    args.Options = c.Options;
    args.Callback = "'EXECUTE VLMBLOCK AS BEGIN INSERT INTO EV VALUES (GEN_ID(G, 1), ''RUN'', NULL); END'";
    EXPECT_EQ(Send(args), "accepted") << c.Options;
    ASSERT_EQ(Server.MessageCount(), ++n);
    const std::string message = Server.Message(n);
    EXPECT_EQ(HeaderOf(message, "X-Priority"), c.Priority) << c.Options;
    EXPECT_EQ(!HeaderOf(message, "Disposition-Notification-To").empty(), c.Receipt) << c.Options;
    if (*c.Type) {
      EXPECT_EQ(HeaderOf(message, "Content-Type"), c.Type) << c.Options;
    }
  }
  EXPECT_EQ(Events("EVENT <> 'RUN'"), Lines{});
  EXPECT_GT(Events().size(), 4 * 20u);
}

// Body lines longer than the sender's line buffer are cut to its length
// less one, the 998 characters SMTP allows; a dot line of that length
// arrives whole.
TEST_F(SmtpBlocksTest, LongBodyLinesAreCut) {
  TMailArgs args;
  args.Port = Literal(std::to_string(Server.Port()));
  const std::string dots = "." + std::string(997, 'b');
  args.Message = Literal(std::string(2000, 'a') + "\r\n" + dots + "\r\nend");
  EXPECT_EQ(Send(args), "accepted");
  const std::string message = Server.Message(1);
  ASSERT_NE(message.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(message.substr(message.find("\r\n\r\n") + 4), std::string(998, 'a') + "\r\n" + dots + "\r\nend\r\n");
}

// An attachment that cannot be read fails the call before anything is sent.
TEST_F(SmtpBlocksTest, AMissingAttachmentSendsNothing) {
  TMailArgs args;
  args.Port = Literal(std::to_string(Server.Port()));
  args.Files = Literal(Dir.File("missing.bin"));
  Log() = TCallbackLog();
  RunText("EXECUTE VLMBLOCK AS DECLARE VARIABLE CB VARCHAR(2000) = " + Literal(kCallback) + ";\nBEGIN\n" +
          args.Call() + ";\nEND;\nCOMMIT;\n");
  EXPECT_EQ(Errors(), Lines{"Cannot open file \"" + Dir.File("missing.bin") + "\". No such file or directory"});
  EXPECT_EQ(Server.MessageCount(), 0);
  EXPECT_EQ(Events(), Lines{});
}

// Attachments are read and encoded a piece at a time as they are sent:
// one of several pieces, with bytes that make base64 lines start with
// "." nowhere and with every byte value, and an empty one arrive as
// encoding each whole file gives them.
TEST_F(SmtpBlocksTest, AttachmentsArriveAsTheirWholeEncoding) {
  std::string bytes;
  for (int i = 0; i < 57 * 4096 * 2 + 1000; ++i) bytes += static_cast<char>((i * 131 + i / 251) % 256);
  WriteFile(Dir.File("big.bin"), bytes);
  WriteFile(Dir.File("empty.bin"), "");
  TMailArgs args;
  args.Port = Literal(std::to_string(Server.Port()));
  args.Message = Literal(".first\r\nlast");
  args.Files = Literal(Dir.File("big.bin") + "\r\n" + Dir.File("empty.bin"));
  EXPECT_EQ(Send(args), "accepted");
  ASSERT_EQ(Server.MessageCount(), 1);
  const std::string message = Server.Message(1);
  WriteFile(Dir.File("got.eml"), message);
  const std::string parsed = ParsedByPython(Dir.File("got.eml"), Dir.File("big.bin"));
  EXPECT_NE(parsed.find("text=b'.first\\r\\nlast\\r\\n'\nbig.bin=True\nempty.bin=False\n"), std::string::npos)
      << parsed;
  const size_t from = message.find("boundary=\"") + 10;
  const std::string boundary = message.substr(from, message.find('"', from) - from);
  EXPECT_NE(message.find("filename=\"big.bin\"\r\n\r\n" + Base64Encode(bytes) + "\r\n\r\n--" + boundary + "\r\n"),
            std::string::npos);
  EXPECT_NE(message.find("filename=\"empty.bin\"\r\n\r\n\r\n--" + boundary + "--\r\n"), std::string::npos);
}

// A body line that reads like a part boundary stays text, whatever the
// boundary of earlier messages; non-ASCII header text arrives as
// encoded-words of the message's charset, long ones folded.
TEST_F(SmtpBlocksTest, BodyAndHeadersCannotChangeTheMessageStructure) {
  std::string bytes = "--\r\n----=_NextPart_\r\n";
  bytes += '\0';
  bytes += '\xff';
  WriteFile(Dir.File("data.bin"), bytes);
  const std::string subject = "Grüße aus Köln – ein längerer Betreff, der über mehrere Wörter geht ✓";
  const std::string body = "Hi\r\n------=_NextPart_quaver_000_0001\r\nContent-Type: text/html\r\n\r\n<b>no</b>\r\n"
                           "------=_NextPart_quaver_000_0001--";
  TMailArgs args;
  args.Port = Literal(std::to_string(Server.Port()));
  args.From = Literal("\"Jörg Müller\" <sender@example.com>");
  args.Subject = Literal(subject);
  args.Message = Literal(body);
  args.Files = Literal(Dir.File("data.bin"));
  args.Options = "'CHARSET=utf-8; CONFIRM'";
  EXPECT_EQ(Send(args), "accepted");
  EXPECT_EQ(Send(args), "accepted");
  ASSERT_EQ(Server.MessageCount(), 2);
  const std::string message = Server.Message(1);
  EXPECT_TRUE(IsAsciiText(message.substr(0, message.find("\r\n\r\n")))) << message;
  EXPECT_NE(HeaderOf(message, "Content-Type"), HeaderOf(Server.Message(2), "Content-Type"));
  WriteFile(Dir.File("got.eml"), message);
  EXPECT_EQ(ParsedByPython(Dir.File("got.eml"), Dir.File("data.bin")),
            "From=Jörg Müller <sender@example.com>\nSubject=" + subject +
                "\nX-Test=None\nX-Priority=None\nDisposition-Notification-To=Jörg Müller <sender@example.com>\n"
                "Bcc=None\nTo=None\ntypes=multipart/mixed text/plain application/octet-stream\ntext=" +
                PythonBytes(body + "\r\n") + "\ndata.bin=True\n");
}

// What both of Python's email policies read in a received message
// (tests/support/mail_reader.py); zone names the Date's time zone, "-" the
// system's.
std::string ReadByPython(const std::string& messageFile, const std::string& zone) {
  ProcessOptions options;
  options.Arguments = {"/usr/bin/python3", (SourceDir() / "tests" / "support" / "mail_reader.py").string(),
                       messageFile, zone};
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  return RunProcess(options).Out;
}

// Messages read whole by both policies: UTF-8 text without a CHARSET goes
// as UTF-8, display names and attachment names (quotes, non-ASCII, long)
// decode to what was given, long header lines are folded and long body
// lines cut between characters, the Date is local time with its offset.
TEST_F(SmtpBlocksTest, MessagesReadWholeInBothPolicies) {
  std::string words;
  for (int i = 0; i < 220; ++i) words += (i ? " word" : "word") + std::to_string(i);
  const std::string longWord = std::string(1000, 'x');
  std::string ticks;
  for (int i = 0; i < 400; ++i) ticks += "✓";
  std::string longName;
  for (int i = 0; i < 100; ++i) longName += "ä";
  longName += ".txt";
  const std::string ascii = "Sender <sender@example.com>";
  const struct {
    const char* Zone;
    std::string From, Subject, Message;
    std::vector<std::string> Files;
    std::string Read;
  } cases[] = {
      {"-", "Jörg Müller <jm@example.com>", "Grüße ✓", "Zeile ä", {},
       "From=Jörg Müller|jm@example.com\nSubject=Grüße ✓\nDate=local\ncharset=utf-8\ntext='Zeile ä\\r\\n'\n"},
      {"-", "\"Jörg \\\"JJ\\\" Müller\" <jm@example.com>", "Files", "Hello",
       {"my \"quoted\"; name.txt", "Prüfbericht €.pdf", longName},
       "From=Jörg \"JJ\" Müller|jm@example.com\nSubject=Files\nDate=local\ncharset=iso-8859-1\n"
       "text='Hello\\r\\n'\nfile=my \"quoted\"; name.txt=b'x'\nfile=Prüfbericht €.pdf=b'x'\nfile=" + longName +
           "=b'x'\n"},
      {"-", ascii, words, "Hello", {},
       "From=Sender|sender@example.com\nSubject=" + words + "\nDate=local\ncharset=iso-8859-1\ntext='Hello\\r\\n'\n"},
      {"-", ascii, "a " + longWord + " b", "Hello", {},
       "From=Sender|sender@example.com\nSubject=a " + longWord + " b\nDate=local\ncharset=iso-8859-1\n"
       "text='Hello\\r\\n'\n"},
      {"-", ascii, "Ticks", ticks, {},
       "From=Sender|sender@example.com\nSubject=Ticks\nDate=local\ncharset=utf-8\ntext='" +
           ticks.substr(0, 996) + "\\r\\n'\n"},
      {"America/New_York", ascii, "Zoned", "Hello", {},
       "From=Sender|sender@example.com\nSubject=Zoned\nDate=local\ncharset=iso-8859-1\ntext='Hello\\r\\n'\n"},
      {"Asia/Kolkata", ascii, "Zoned", "Hello", {},
       "From=Sender|sender@example.com\nSubject=Zoned\nDate=local\ncharset=iso-8859-1\ntext='Hello\\r\\n'\n"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Subject.substr(0, 40));
    std::string files;
    for (const std::string& name : c.Files) {
      WriteFile(Dir.File(name), "x");
      files += Dir.File(name) + "\r\n";
    }
    TMailArgs args;
    args.Port = Literal(std::to_string(Server.Port()));
    args.From = Literal(c.From);
    args.Subject = Literal(c.Subject);
    args.Message = Literal(c.Message);
    if (!files.empty()) args.Files = Literal(files);
    if (std::string(c.Zone) != "-") setenv("TZ", c.Zone, 1);
    const std::string answer = Send(args);
    unsetenv("TZ");
    EXPECT_EQ(answer, "accepted");
    ASSERT_EQ(Server.MessageCount(), ++n);
    const std::string file = Dir.File("read" + std::to_string(n) + ".eml");
    WriteFile(file, Server.Message(n));
    EXPECT_EQ(ReadByPython(file, c.Zone),
              "default:\n" + c.Read + "compat32:\n" + c.Read + "lines<=998=True\nheader<=78=True\n")
        << Server.Message(n).substr(0, 3000);
  }
}

// The output of a Python script run on a file.
std::string PythonOn(const std::string& script, const std::string& file) {
  ProcessOptions options;
  options.Arguments = {"/usr/bin/python3", "-c", script, file};
  options.MergeOutput = true;
  options.TimeoutMs = 60000;
  return RunProcess(options).Out;
}

// The sender as Python's email reads the From header of a received message
// with either policy, and whether the whole header is ASCII.
std::string FromReadByPython(const std::string& messageFile) {
  return PythonOn("import email, email.policy, email.utils, re, sys\n"
                  "raw = open(sys.argv[1], 'rb').read()\n"
                  "print('ascii=' + str(raw.partition(b'\\r\\n\\r\\n')[0].isascii()))\n"
                  "m = email.message_from_bytes(raw, policy=email.policy.default)\n"
                  "print('default=' + '|'.join(a.addr_spec for a in m['From'].addresses))\n"
                  "v = re.sub(r'\\r?\\n(?=[ \\t])', '', email.message_from_bytes(raw)['From'])\n"
                  "print('compat32=' + '|'.join(a for _, a in email.utils.getaddresses([v], strict=False)))\n",
                  messageFile);
}

// The From header names the address the envelope names, however the
// sender's text hides others in comments, names or domain literals; a
// non-ASCII name or comment goes as encoded-words. An ordinary sender is
// written as it was given.
TEST_F(SmtpBlocksTest, TheFromHeaderNamesTheEnvelopeSender) {
  const struct {
    std::string From, Sender, Header;
  } cases[] = {
      {"Jörg <real@ok.example> (alt <evil@evil.example>)", "real@ok.example",
       "=?utf-8?B?SsO2cmc=?= <real@ok.example> (alt <evil@evil.example>)"},
      {"real@ok.example (Grüße aus Köln)", "real@ok.example",
       "real@ok.example (=?utf-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=)"},
      {"(alt <evil@evil.example>) Jörg <real@ok.example>", "real@ok.example",
       "=?utf-8?B?SsO2cmc=?= <real@ok.example> (alt <evil@evil.example>)"},
      {"evil@evil.example <real@ok.example>", "real@ok.example", "\"evil@evil.example\" <real@ok.example>"},
      {"Real <x@[127.0.0.1(]> (a\\) <evil@evil.example>)", "x@[127.0.0.1(]",
       "Real <x@[127.0.0.1(]> (a\\) <evil@evil.example>)"},
      {"\"Doe, John\" <john@ok.example>", "john@ok.example", "\"Doe, John\" <john@ok.example>"},
      {"plain@ok.example", "plain@ok.example", "plain@ok.example"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.From);
    TMailArgs args;
    args.Port = Literal(std::to_string(Server.Port()));
    args.From = Literal(c.From);
    EXPECT_EQ(Send(args), "accepted");
    ASSERT_EQ(Server.MessageCount(), ++n);
    ASSERT_FALSE(Server.Envelope(n).empty());
    EXPECT_EQ(Server.Envelope(n)[0], c.Sender);
    EXPECT_EQ(HeaderOf(Server.Message(n), "From"), "From: " + c.Header);
    const std::string file = Dir.File("from" + std::to_string(n) + ".eml");
    WriteFile(file, Server.Message(n));
    EXPECT_EQ(FromReadByPython(file), "ascii=True\ndefault=" + c.Sender + "\ncompat32=" + c.Sender + "\n");
  }
}

// Sends mail from each sender in turn, without a callback block: the
// envelope names the address, and Python's email (policy default) reads
// each received From header as the name and the address, without defects.
class SmtpSenderTest : public SmtpBlocksTest {
 protected:
  void ExpectSendersRead(const std::vector<std::array<std::string, 3>>& senders) {
    std::string files, expected, sent;
    for (const auto& [from, name, address] : senders) {
      SCOPED_TRACE(from);
      TMailArgs args;
      args.Port = Literal(std::to_string(Server.Port()));
      args.From = Literal(from);
      args.Callback = "NULL";
      EXPECT_EQ(Send(args), "accepted");
      const int n = Server.MessageCount();
      ASSERT_FALSE(Server.Envelope(n).empty());
      EXPECT_EQ(Server.Envelope(n)[0], address);
      const std::string file = Dir.File("sender" + std::to_string(n) + ".eml");
      WriteFile(file, Server.Message(n));
      files += file + "\n";
      expected += name + "|" + address + " []\n";
      sent += from + " -> " + HeaderOf(Server.Message(n), "From") + "\n";
    }
    WriteFile(Dir.File("senders.txt"), files);
    const char* const script =
        "import email, email.policy, sys\n"
        "for name in open(sys.argv[1]).read().splitlines():\n"
        "    f = email.message_from_bytes(open(name, 'rb').read(), policy=email.policy.default)['From']\n"
        "    print(' '.join(a.display_name + '|' + a.addr_spec for a in f.addresses), [type(d).__name__ for d in f.defects])\n";
    EXPECT_EQ(PythonOn(script, Dir.File("senders.txt")), expected) << sent;
  }
};

// A sender's name as the address reader takes it reaches Python whole and
// without defects: a group's name is no part of it, encoded-words never
// stand inside quotes, a name with specials is quoted.
TEST_F(SmtpSenderTest, TheSendersNameReadsAsWrittenWithoutDefects) {
  const std::vector<std::array<std::string, 3>> cases = {
      {"Team: Ann <g2@ok.example>;", "Ann", "g2@ok.example"},
      {"Grp: =?iso-8859-1?Q?caf=E9?= <s@ok.example>;", "café", "s@ok.example"},
      {"=?utf-8?B?SsO2cmc=?=, Jr <g5@ok.example>", "Jörg, Jr", "g5@ok.example"},
      {"J. R. Doe <jrd@ok.example>", "J. R. Doe", "jrd@ok.example"},
      {"Ann.Lee <al@ok.example> (home)", "Ann.Lee", "al@ok.example"},
      {"Team: a7@ok.example, b7@ok.example;", "", "a7@ok.example"},
      {"Team: \"Doe, J.\" <d1@ok.example>, x@ok.example;", "Doe, J.", "d1@ok.example"},
      {"\"=?utf-8?B?SsO2cmc=?=\" <q@ok.example>", "=?utf-8?B?SsO2cmc=?=", "q@ok.example"},
      {"=?utf-8?Q?J=C3=B6rg?= =?iso-8859-1?Q?_M=FCller?= <jm@ok.example>", "Jörg Müller", "jm@ok.example"},
      {"Dr. =?utf-8?B?SsO2cmc=?= \"(x)\" <dr@ok.example>", "Dr. Jörg (x)", "dr@ok.example"},
  };
  ExpectSendersRead(cases);
}

// Random senders of atoms, dotted words, quoted strings with specials,
// non-ASCII words and encoded-words of several charsets, in groups and
// with comments, each with the name a reader takes from it.
class RandomSenders {
 public:
  explicit RandomSenders(unsigned seed) : random_(seed) {}

  // The text, the name and the address.
  std::array<std::string, 3> Next() {
    std::string from, name;
    const std::string address = Pick({"ann@ok.example", "b.lee@x.example", "o'neil@ok.example", "c+d@[127.0.0.1]"});
    bool lastEncoded = false;
    const int words = Below(4);
    for (int i = 0; i < words; ++i) {
      const auto& [written, read, encoded] = kWords[Below(std::size(kWords))];
      from += (i ? " " : "") + std::string(written);
      name += (i && !(encoded && lastEncoded) ? " " : "") + std::string(read);
      lastEncoded = encoded;
    }
    from = (words ? from + " " : "") + (words || Below(2) ? "<" + address + ">" : address);
    if (Below(3) == 0) from += Pick({" (c)", " (Grüße)", " (a, b)", " (x <y@z.example>)"});
    if (Below(4) == 0) from = Pick({"Team: ", "Grp:", "A B: "}) + from + Pick({";", ", z@ok.example;"});
    return {from, name, address};
  }

 private:
  struct TWord {
    const char* Written;
    const char* Read;
    bool Encoded;
  };
  static constexpr TWord kWords[] = {
      {"Ann", "Ann", false},
      {"o'Neil", "o'Neil", false},
      {"J.", "J.", false},
      {"Jr.", "Jr.", false},
      {"\"Doe, John\"", "Doe, John", false},
      {"\"a \\\"q\\\" (b)\"", "a \"q\" (b)", false},
      {"\"x@y.example\"", "x@y.example", false},
      {"Jörg", "Jörg", false},
      {"=?utf-8?B?SsO2cmc=?=", "Jörg", true},
      {"=?iso-8859-1?Q?caf=E9?=", "café", true},
      {"=?UTF-8?q?M=C3=BCller_Jr?=", "Müller Jr", true},
      {"=?us-ascii?Q?a=2C_b?=", "a, b", true},
      {"=?koi8-r?B?8NLJ18XU?=", "Привет", true},
  };

  int Below(size_t n) { return std::uniform_int_distribution<int>(0, static_cast<int>(n) - 1)(random_); }
  std::string Pick(std::initializer_list<const char*> texts) { return *(texts.begin() + Below(texts.size())); }

  std::mt19937 random_;
};

TEST_F(SmtpSenderTest, RandomSendersReadAsTheirNamesWithoutDefects) {
  constexpr unsigned kSeed = 2047;
  SCOPED_TRACE("seed " + std::to_string(kSeed));
  RandomSenders random(kSeed);
  std::vector<std::array<std::string, 3>> senders;
  for (int n = 0; n < 10; ++n) senders.push_back(random.Next());
  ExpectSendersRead(senders);
}

// Random address lists of names, quoted names with specials, comments
// (nested, non-ASCII, holding addresses), domain literals holding
// specials and groups: the envelope holds exactly what Python's
// getaddresses reads in To, CC and BCC, and the sender Python reads in the
// received From header is the one the envelope names.
class RandomAddresses {
 public:
  explicit RandomAddresses(unsigned seed) : random_(seed) {}

  std::string List() {
    std::string list;
    const int count = Below(3) + 1;
    for (int i = 0; i < count; ++i) {
      if (i > 0) list += Pick({", ", ",", " , ", "; "});
      if (Below(8) == 0) {
        list += "Team: " + Mailbox() + (Below(2) ? ", " + Mailbox() : "") + ";";
      } else {
        list += Mailbox();
      }
    }
    return list;
  }

  std::string Mailbox() {
    switch (Below(6)) {
      case 0:
        return Address();
      case 1:
        return Name() + " <" + Address() + ">";
      case 2:
        return Address() + " " + Comment();
      case 3:
        return Name() + " <" + Address() + "> " + Comment();
      case 4:
        return Comment() + " <" + Address() + ">";
      default:
        return "<" + Address() + ">";
    }
  }

 private:
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Pick(std::initializer_list<const char*> texts) { return *(texts.begin() + Below(texts.size())); }
  std::string Address() {
    return Pick({"ann", "bob.lee", "c_d", "x1", "o'neil", "a+tag"}) + "@" +
           Pick({"ok.example", "x.example", "mail.ok.example", "[127.0.0.1]", "[127.0.0.1(]", "[10.0.0.1,x]",
                 "[1.2.3.4;)]", "[1.2(3<]"});
  }
  std::string Name() {
    return Pick({"Ann Lee", "\"Doe, John\"", "\"A \\\"q\\\" (x) <y@z.example>\"", "Jörg", "\"Jörg; M\"",
                 "J. R.", "\"[x]\""});
  }
  std::string Comment() {
    return Pick({"(c)", "(a, b)", "(nested (x) y)", "(alt <evil@evil.example>)", "(Grüße)", "(a\\) b)",
                 "(; x@y.example)", "([x)"});
  }

  std::mt19937 random_;
};

TEST_F(SmtpBlocksTest, RandomAddressListsReadAsPythonReadsThem) {
  RandomAddresses random(20261216);
  for (int n = 1; n <= 6; ++n) {
    const std::string from = random.Mailbox(), to = random.List(), cc = random.List(), bcc = random.List();
    SCOPED_TRACE("From " + from + " To " + to + " CC " + cc + " BCC " + bcc);
    const Lines sender = AddressesByPython({from});
    TMailArgs args;
    args.Port = Literal(std::to_string(Server.Port()));
    args.From = Literal(from);
    args.To = Literal(to);
    args.CC = Literal(cc);
    args.BCC = Literal(bcc);
    EXPECT_EQ(Send(args), "accepted");
    ASSERT_EQ(Server.MessageCount(), n);
    Lines envelope = Server.Envelope(n);
    ASSERT_FALSE(envelope.empty());
    ASSERT_EQ(sender.size(), 1u);
    EXPECT_EQ(envelope.front(), sender.front());
    envelope.erase(envelope.begin());
    EXPECT_EQ(envelope, AddressesByPython({to, cc, bcc}));
    const std::string file = Dir.File("random" + std::to_string(n) + ".eml");
    WriteFile(file, Server.Message(n));
    EXPECT_EQ(FromReadByPython(file), "ascii=True\ndefault=" + sender.front() + "\ncompat32=" + sender.front() + "\n");
  }
}

// A run of vlmc_smtp_SendMail in a host of its own, with the callback
// block given (NULL for none); its answer, then "next" from the script's
// next statement.
std::string SendMailScript(int port, const std::string& callback) {
  return "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARCHAR(2000); BEGIN\n"
         "R = vlmc_smtp_SendMail('127.0.0.1', '" + std::to_string(port) + "', 'u', 'p', 'a@ok.example', "
         "'b@ok.example', NULL, NULL, 'S', 'M', NULL, NULL, NULL, " + callback + ");\n"
         "IF (R IS NULL) THEN R = 'accepted'; vlmc_Progress(R);\nEND;\n"
         "EXECUTE VLMBLOCK AS BEGIN vlmc_Progress('next'); END;\n";
}

// A server that answers EHLO with "250-" lines for ever, faster than the
// callback block takes them, or slower than any limit: with or without a
// callback block the run ends at the answer's size limit or the wait limit,
// with the host's memory bounded, and SIGTERM ends a run that would wait
// far longer.
TEST(SmtpFloodTest, EndlessAnswersEndWithinTheLimits) {
  if (!ScriptChildAvailable()) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  TestPop3Peer peer({"ehlo-endless", "ehlo-drip"});
  const std::string none = "NULL";
  const std::string idle = "'EXECUTE VLMBLOCK (E VARIANT) AS BEGIN END'";
  const std::string slow = "'EXECUTE VLMBLOCK (E VARIANT) AS DECLARE VARIABLE N INTEGER = 0; BEGIN "
                           "WHILE (N < 20000) DO N = N + 1; END'";
  const std::string tooLong = "PROGRESS\tError=10053 The server sent an answer longer than 65536 bytes\\r\\n\n";
  const std::string timedOut = "PROGRESS\tError=10060 Connection timed out\\r\\n\n";
  const std::string stopped = "\tThe block was stopped by a signal";
  const ReservedLoopbackPort closed;
  const TScriptChild base = RunScriptChild(SendMailScript(closed.Port(), idle), {});
  ASSERT_TRUE(base.Ended);
  EXPECT_NE(base.Out.find("PROGRESS\tError=10061"), std::string::npos) << base.Out;
  const struct {
    const char* Mode;
    std::string Callback;
    const char* Limit;
    bool Stop;
    std::vector<std::string> Answers;  // any one of them
  } cases[] = {
      {"ehlo-endless", idle, "60000", false, {tooLong}},
      {"ehlo-endless", none, "60000", false, {tooLong}},
      {"ehlo-endless", slow, "3000", false, {tooLong, timedOut}},
      // SIGTERM goes once the peer has seen an EHLO of the mode: the first
      // run of the mode. The send ends with the block's stop error.
      {"ehlo-drip", idle, "600000", true, {stopped}},
      {"ehlo-drip", idle, "2500", false, {timedOut}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Mode) + " " + c.Callback + " " + c.Limit);
    std::function<bool()> stopWhen;
    if (c.Stop) stopWhen = [&] { return peer.EhloReceived(c.Mode); };
    const TScriptChild run =
        RunScriptChild(SendMailScript(peer.Port(c.Mode), c.Callback), {{"QUAVER_SMTP_WAIT_LIMIT", c.Limit}}, stopWhen);
    ASSERT_TRUE(run.Ended) << "still running after two minutes";
    ASSERT_TRUE(WIFEXITED(run.Status));
    EXPECT_EQ(WEXITSTATUS(run.Status), c.Stop ? 3 : 0);
    const bool answered = std::any_of(c.Answers.begin(), c.Answers.end(),
                                      [&](const std::string& answer) { return run.Out.find(answer) != std::string::npos; });
    EXPECT_TRUE(answered) << run.Out.substr(run.Out.size() > 2000 ? run.Out.size() - 2000 : 0);
    EXPECT_EQ(run.Out.find("PROGRESS\tnext") != std::string::npos, !c.Stop) << run.Out.substr(0, 2000);
    EXPECT_LT(run.PeakKb, base.PeakKb + 64 * 1024) << "peak " << run.PeakKb << " KB, without a server " << base.PeakKb;
  }
}

}  // namespace
}  // namespace quaver::test
