// HTML user forms shown through the browser host, run the way a host runs
// scripts: the page is served on 127.0.0.1 and opened by a browser command.
// Either Debian's headless chromium is the user's browser, or a command
// that only notes the address, so that the test itself plays the browser
// over plain HTTP.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/os/shutdown_signals.h"
#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/library/devtools_pipe.h"
#include "tests/support/eventually.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string Literal(const std::string& text) { return "'" + StringReplace(text, "'", "''", {true, false}) + "'"; }

// One HTTP/1.0 request to an IPv4 or IPv6 address; the status code, or -1
// when nothing answers there.
int HttpStatus(const std::string& host, int port, const std::string& method, const std::string& path,
               const std::string& body = "", const std::string& hostHeader = "") {
  const bool v6 = host.find(':') != std::string::npos;
  const int s = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (s < 0) return -1;
  int connected = -1;
  if (v6) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET6, host.c_str(), &address.sin6_addr);
    connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } else {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &address.sin_addr);
    connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  std::string answer;
  if (connected == 0) {
    const std::string request = method + " " + path + " HTTP/1.0\r\nHost: " +
                                (hostHeader.empty() ? host + ":" + std::to_string(port) : hostHeader) +
                                "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (send(s, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
    }
  }
  close(s);
  std::smatch status;
  if (!std::regex_search(answer, status, std::regex("^HTTP/1\\.[01] (\\d{3})"))) return -1;
  return std::stoi(status[1]);
}

// The address a form's page was opened at, taken apart.
struct TPageAddress {
  std::string Host;
  int Port = 0;
  std::string Token;
};

class BrowserFormsTest : public BlockBuiltinTest {
 protected:
  BrowserFormsTest() {
    // The library opens pages only where there is a display; chromium runs
    // headless without one (the browser scripts drop it).
    setenv("DISPLAY", ":0", 1);
    setenv("QUAVER_FORM_WAIT", "120", 1);
    setenv("QUAVER_FORM_SCRIPT_WAIT", "60", 1);
    setenv("QUAVER_FORM_OPEN_WAIT", "120", 1);
    setenv("QUAVER_BROWSER", Dir.File("browser").c_str(), 1);
  }

  ~BrowserFormsTest() override {
    // Each chromium leads a process group of its own. A browser command
    // that noted its address notes its chromium next: every one is killed,
    // even one started as the test ended, and is gone before its profile
    // folder and its temporary folder are removed.
    const std::string pids = Dir.File("browser.pids");
    if (chromiumTmp_) Eventually([&] { return WholeLines(pids).size() >= Urls().size(); });
    for (const std::string& pid : WholeLines(pids)) {
      kill(-std::stoi(pid), SIGKILL);
      EXPECT_TRUE(Eventually([&] { return !GroupRuns(std::stoi(pid)); })) << "chromium " << pid;
    }
    if (chromiumTmp_) {
      const fs::path folder = chromiumTmp_->Path();
      chromiumTmp_.reset();
      EXPECT_FALSE(fs::exists(folder)) << folder;
    }
    for (const char* name : {"DISPLAY", "QUAVER_FORM_WAIT", "QUAVER_FORM_SCRIPT_WAIT", "QUAVER_BROWSER",
                             "QUAVER_FORM_OPEN_WAIT"})
      unsetenv(name);
  }

  // Whether a process of the group still runs (zombies are gone).
  static bool GroupRuns(pid_t group) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
      std::ifstream file(entry.path() / "stat");
      std::string stat;
      std::getline(file, stat);
      const size_t name = stat.rfind(')');
      if (name == std::string::npos) continue;
      std::istringstream rest(stat.substr(name + 1));
      char state = 0;
      long parent = 0, processGroup = 0;
      rest >> state >> parent >> processGroup;
      if (processGroup == group && state != 'Z') return true;
    }
    return false;
  }

  // The browser command: notes each address it is given, then runs the
  // rest of the script.
  void Browser(const std::string& run) {
    WriteFile(Dir.File("browser"), "#!/bin/sh\necho \"$1\" >> '" + Dir.File("urls") + "'\n" + run);
    fs::permissions(Dir.File("browser"), fs::perms::owner_all);
  }

  // Headless chromium as the browser; --no-sandbox only because the tests
  // run as root.
  void Chromium(const std::string& flags = "") {
    UseChromium();
    Browser(ChromiumLine(flags, "") + "echo $! >> '" + Dir.File("browser.pids") + "'\n");
  }

  // Chromium as the browser, the first one driven over DevTools by the test.
  TDevToolsPipe& DrivenChromium() {
    UseChromium();
    devTools_ = std::make_unique<TDevToolsPipe>(Dir.Path());
    Browser("if mkdir '" + Dir.File("driven") + "' 2>/dev/null; then\n" +
            ChromiumLine("--remote-debugging-pipe", devTools_->Redirections()) + "else\n" + ChromiumLine("", "") +
            "fi\necho $! >> '" + Dir.File("browser.pids") + "'\n");
    return *devTools_;
  }

  // Chromium keeps its singleton socket in a folder under TMPDIR, left
  // behind when it is killed: each test gives its chromiums a folder of
  // their own, short enough for a socket's path.
  void UseChromium() { chromiumTmp_.emplace("/tmp"); }

  // The command line of a chromium in the background.
  std::string ChromiumLine(const std::string& flags, const std::string& redirections) const {
    return "env -u DISPLAY TMPDIR='" + chromiumTmp_->Path().string() +
           "' setsid chromium --headless --no-sandbox --disable-gpu --user-data-dir='" + Dir.File("profile") + "'-$$ " +
           flags + " \"$1\" " + redirections + " >> '" + Dir.File("chromium.log") + "' 2>&1 &\n";
  }

  // The whole lines of a file that is being appended to.
  static Lines WholeLines(const std::string& path) {
    Lines lines;
    std::istringstream text(fs::exists(path) ? ReadFile(path) : "");
    for (std::string line; std::getline(text, line);)
      if (!text.eof()) lines.push_back(line);
    return lines;
  }

  // The addresses the browser command noted so far.
  Lines Urls() const { return WholeLines(Dir.File("urls")); }

  // The first page's address, once the browser command got it.
  TPageAddress Page() const {
    EXPECT_TRUE(Eventually([this] { return !Urls().empty(); }));
    std::smatch parts;
    const std::string url = Urls().empty() ? "" : Urls()[0];
    if (!std::regex_match(url, parts, std::regex("http://([0-9.]+):(\\d+)/([0-9a-f]{32})/"))) {
      ADD_FAILURE() << "page address " << url;
      return {};
    }
    return {parts[1], std::stoi(parts[2]), parts[3]};
  }

  void CreateLinksTable() {
    ASSERT_EQ(Quaver().Connect(ConnectParams(Database).c_str(), OnConnectError), 0);
    RunText("CREATE TABLE LINKS (N INTEGER, URL VARCHAR(200));\nCOMMIT;\n");
    Quaver().Disconnect();
  }

 private:
  std::optional<TempDir> chromiumTmp_;
  std::unique_ptr<TDevToolsPipe> devTools_;
};

// A page that follows its links itself once loaded, in the order given.
std::string ClickingPage(const std::vector<std::string>& ids) {
  std::string clicks;
  for (const std::string& id : ids) clicks += "document.getElementById('" + id + "').click();";
  return "<html><body><input id=t value=before><a id=rel href='next.html'>next</a>"
         "<a id=abs href='http://example.org/x'>x</a><script>onload = function () {" + clicks +
         "};</script></body></html>";
}

TEST_F(BrowserFormsTest, HandlerBlockTakesTheLinksAndClosesTheForm) {
  CreateLinksTable();
  Chromium();
  const std::string handler =
      "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS BEGIN\n"
      "INSERT INTO LINKS VALUES (:F, :URL);\n"
      "IF (URL = 'HTTP://EXAMPLE.ORG/X') THEN vlmc_uf_CloseForm(F, 2); END";
  RunBody("A = vlmc_uf_CreateForm(" + Literal(ClickingPage({"rel", "abs"})) + ");\n"
          "vlmc_Progress('form ' || A);\n"
          "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', " + Literal(handler) + "));\n"
          "vlmc_uf_FreeForm(A);",
          "COMMIT;\n");
  EXPECT_TRUE(Errors().empty());
  ASSERT_EQ(Progress().size(), 2u);
  EXPECT_EQ(Progress()[1], "modal 2");
  const std::string form = Progress()[0].substr(5);
  EXPECT_EQ(QueryRows(Database, "SELECT N, URL FROM LINKS ORDER BY URL DESC"),
            form + "|next.html\n" + form + "|HTTP://EXAMPLE.ORG/X");
}

TEST_F(BrowserFormsTest, LinkWithoutHandlerEndsTheModalShowAndComesBack) {
  Chromium();
  RunBody("A = vlmc_uf_CreateForm(" + Literal(ClickingPage({"abs"})) + ");\n"
          "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', NULL));\n"
          "vlmc_Progress('address ' || vlmc_uf_ShowForm(A, '', NULL));\n"
          "vlmc_uf_FreeForm(A);");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Progress(), (Lines{"modal 1", "address HTTP://EXAMPLE.ORG/X"}));
  // The modeless show opened the page again.
  EXPECT_TRUE(Eventually([&] { return Urls().size() == 2; }));
}

TEST_F(BrowserFormsTest, ScriptsRunInThePageAndItsDocumentIsRead) {
  Chromium();
  const std::string page = "<html><body><input id=t value=before><a id=abs href='http://example.org/x'>x</a>"
                           "</body></html>";
  RunBody("A = vlmc_uf_CreateForm(" + Literal(page) + ");\n"
          "vlmc_uf_ShowForm(A, 'Caption=Scripts', NULL);\n"
          "vlmc_uf_ExecScript(A, 'document.getElementById(\"t\").setAttribute(\"value\", \"not run\")', 'VBScript');\n"
          "vlmc_Progress('vbscript ' || vlmc_uf_GetElementAttribute(A, 't', 'value', 0));\n"
          "X = vlmc_uf_ExecScript(A, 'document.getElementById(\"t\").setAttribute(\"value\", \"caf\xE9\");"
          " document.body.appendChild(document.createElement(\"p\")).id = \"added\"', '');\n"
          "IF (X IS NULL) THEN vlmc_Progress('answer null');\n"
          "vlmc_Progress('script ' || vlmc_uf_GetElementAttribute(A, 't', 'value', 0) || ' ' ||"
          " vlmc_uf_GetElementAttributeDef(A, 'added', 'id', 0, 'none'));\n"
          "IF (vlmc_uf_GetFormData(A) = " + Literal(page) + ") THEN vlmc_Progress('data as written');\n"
          "vlmc_uf_ExecScript(A, 'document.getElementById(\"abs\").click()', 'JScript');\n"
          "vlmc_Progress('address ' || vlmc_uf_ShowForm(A, '', NULL));\n"
          "vlmc_uf_FreeForm(A);");
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Progress(), (Lines{"vbscript before", "answer null", "script caf\xE9 added", "data as written",
                               "address HTTP://EXAMPLE.ORG/X"}));
}

// The test is the user of a chromium it drives while the block runs.
class DrivenFormsTest : public BrowserFormsTest {
 protected:
  DrivenFormsTest() : Browser(DrivenChromium()) {}

  // Runs the block body on a thread of its own while the test uses the
  // page; answers once the run is over.
  void RunWhile(const std::string& body, const std::function<void()>& use) {
    std::thread run([&] { RunBody(body); });
    if (Browser.AttachPage("http://127.0.0.1:")) use();
    else ADD_FAILURE() << "no page in the browser";
    run.join();
  }

  // Waits until the expression has the value in the page.
  bool PageShows(const std::string& expression, const std::string& value) {
    return Eventually([&] { return Browser.Evaluate(expression) == value; });
  }

  TDevToolsPipe& Browser;
};

std::string ById(const std::string& id) { return "document.getElementById('" + id + "')"; }

// A block body that shows the page modally with the handler block and
// notes the show's result.
std::string ModalShow(const std::string& page, const std::string& handler) {
  return "A = vlmc_uf_CreateForm(" + Literal(page) + ");\n"
         "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', " + Literal(handler) + "));\n"
         "vlmc_uf_FreeForm(A);";
}

// The page's computed style shows the host's style sheet reached it,
// whatever the browser's layout rounding.
TEST_F(DrivenFormsTest, ServedPageCarriesTheHostStyleSheet) {
  const std::string page = "<html><body><div id=r class=ruled>r</div><a id=ok href='ok.html'>OK</a></body></html>";
  const struct {
    std::string Element, Property, Value;
  } styles[] = {
      {"document.body", "backgroundColor", "rgb(240, 240, 240)"},
      {"document.body", "color", "rgb(0, 0, 0)"},
      {"document.body", "marginTop", "4px"},
      {"document.body", "fontFamily", "Verdana"},
      {"document.body", "fontSize", "10.6667px"},
      {ById("r"), "borderBottomColor", "rgb(191, 205, 219)"},
      {ById("r"), "borderBottomStyle", "solid"},
      {ById("r"), "borderBottomWidth", "2px"},
      {ById("r"), "paddingBottom", "6px"},
  };
  RunWhile(ModalShow(page, ""), [&] {
    ASSERT_TRUE(PageShows("!!" + ById("ok"), "true"));
    for (const auto& style : styles)
      EXPECT_EQ(Browser.Evaluate("getComputedStyle(" + style.Element + ")." + style.Property), style.Value)
          << style.Element << " " << style.Property;
    EXPECT_TRUE(Browser.Click(ById("ok")));
  });
  EXPECT_EQ(Errors(), Lines{});
}

TEST_F(DrivenFormsTest, ControlsReadAsTheUserAndThePageLeftThem) {
  const std::string page =
      "<html><body><input id=t1 value=init><input id=t2 value=v2><textarea id=ta>old text</textarea>"
      "<select id=s><option id=oa value=a>A</option><option id=ob value=b>B</option></select>"
      "<input type=checkbox id=c1><input type=checkbox id=c2 checked>"
      "<input type=radio name=r id=r1 value=one checked><input type=radio name=r id=r2 value=two>"
      "<p id=p title=old>p</p><a id=ok href='ok.html'>OK</a>"
      "<script>onload = function () { document.getElementById('p').setAttribute('title', 'by page'); };</script>"
      "</body></html>";
  // What the block reads after the user's changes; NULL reads as "null".
  const struct {
    std::string Element, Attribute, Value;
  } reads[] = {
      {"t1", "value", "typed by user \xE9"}, {"ta", "value", "in the area"}, {"s", "value", "b"},
      {"oa", "selected", "null"},            {"ob", "selected", "selected"}, {"c1", "checked", "checked"},
      {"c2", "checked", "null"},             {"r1", "checked", "null"},      {"r2", "checked", "checked"},
      {"p", "title", "by page"},             {"t1", "id", "t1"},             {"t2", "value", "x?y?z"},
  };
  std::string body = "A = vlmc_uf_CreateForm(" + Literal(page) + ");\n"
                     "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', NULL));\n";
  Lines expected = {"modal 1"};
  for (const auto& read : reads) {
    const std::string name = read.Element + "." + read.Attribute;
    body += "X = vlmc_uf_GetElementAttribute(A, '" + read.Element + "', '" + read.Attribute + "', 0);\n"
            "IF (X IS NULL) THEN X = 'null';\nvlmc_Progress('" + name + " ' || X);\n";
    expected.push_back(name + " " + read.Value);
  }
  body += "vlmc_uf_FreeForm(A);";
  RunWhile(body, [&] {
    ASSERT_TRUE(PageShows(ById("p") + ".title", "by page"));
    ASSERT_TRUE(Browser.Click(ById("t1")));
    Browser.Evaluate(ById("t1") + ".select()");
    Browser.Type("typed by user \xC3\xA9");
    // Characters the form's code page lacks are one '?' each.
    ASSERT_TRUE(Browser.Click(ById("t2")));
    Browser.Evaluate(ById("t2") + ".select()");
    Browser.Type("x\xD7\x90y\xF0\x9F\x98\x80z");
    ASSERT_TRUE(Browser.Click(ById("ta")));
    Browser.Evaluate(ById("ta") + ".select()");
    Browser.Type("in the area");
    Browser.Evaluate(ById("s") + ".focus()");
    Browser.Type("B");
    for (const char* box : {"c1", "c2", "r2"}) EXPECT_TRUE(Browser.Click(ById(box)));
    EXPECT_EQ(Browser.Evaluate(ById("s") + ".value + " + ById("c1") + ".checked + " + ById("t1") + ".value"),
              "btruetyped by user \xC3\xA9");
    EXPECT_TRUE(Browser.Click(ById("ok")));
  });
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Progress(), expected);
}

TEST_F(DrivenFormsTest, AttributesAndFormDataTheBlockSetsReachThePage) {
  const std::string page = "<html><body><input id=t1 value=init><a id=set href=set>set</a>"
                           "<a id=data href=data>data</a></body></html>";
  const std::string handler =
      "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS BEGIN\n"
      "IF (URL = 'set') THEN vlmc_uf_SetElementAttribute(F, 't1', 'value', 'set while open', 0);\n"
      "IF (URL = 'data') THEN vlmc_uf_SetFormData(F, " + Literal("<p id=new>new</p><a id=end href=end>end</a>") + ");\n"
      "IF (URL = 'end') THEN vlmc_uf_CloseForm(F, 1); END";
  RunWhile("A = vlmc_uf_CreateForm(" + Literal(page) + ");\n"
           "vlmc_uf_SetElementAttribute(A, 't1', 'value', 'set by block', 0);\n"
           "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', " + Literal(handler) + "));\n"
           "vlmc_Progress('new ' || vlmc_uf_GetElementAttributeDef(A, 'new', 'id', 0, 'none') || ' ' ||"
           " vlmc_uf_GetElementAttributeDef(A, 't1', 'value', 0, 'none'));\n"
           "vlmc_uf_FreeForm(A);",
           [&] {
             EXPECT_TRUE(PageShows(ById("t1") + ".value", "set by block"));
             ASSERT_TRUE(Browser.Click(ById("set")));
             EXPECT_TRUE(PageShows(ById("t1") + ".value", "set while open"));
             ASSERT_TRUE(Browser.Click(ById("data")));
             // The open page shows the new form data.
             ASSERT_TRUE(PageShows(ById("new") + " && " + ById("new") + ".textContent", "new"));
             EXPECT_TRUE(Browser.Click(ById("end")));
           });
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Progress(), (Lines{"modal 1", "new new none"}));
}

// A socket on 127.0.0.1 that keeps what is sent to it. A browser may
// connect ahead of a click (a preconnect) without sending anything.
class TListener {
 public:
  TListener() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(socket_, reinterpret_cast<sockaddr*>(&address), size);
    listen(socket_, 64);
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (int client; (client = accept(socket_, nullptr, nullptr)) >= 0;) {
        const std::lock_guard guard(lock_);
        clients_.push_back(client);
      }
    });
  }
  ~TListener() {
    shutdown(socket_, SHUT_RDWR);
    thread_.join();
    close(socket_);
    for (int client : clients_) close(client);
  }
  int Port() const { return port_; }
  // What the connections sent so far.
  std::string Received() {
    const std::lock_guard guard(lock_);
    std::string received;
    char buffer[4096];
    for (int client : clients_)
      for (ssize_t n; (n = recv(client, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
        received.append(buffer, static_cast<size_t>(n));
    return received;
  }

 private:
  int socket_;
  int port_ = 0;
  std::mutex lock_;
  std::vector<int> clients_;
  std::thread thread_;
};

TEST_F(DrivenFormsTest, BaseAddressTakesLinksButNotThePagesOwnTraffic) {
  TListener other;
  const std::string base = "http://127.0.0.1:" + std::to_string(other.Port()) + "/intranet/";
  const std::string page = "<html><head><base href='" + base + "'></head><body><input id=t1 value=init>"
                           "<a id=l href='page.html'>page</a></body></html>";
  const std::string handler = "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS BEGIN\n"
                              "vlmc_Progress('link ' || URL || ' ' || vlmc_uf_GetElementAttribute(F, 't1', 'value', 0));\n"
                              "vlmc_uf_CloseForm(F, 1); END";
  RunWhile(ModalShow(page, handler), [&] {
             ASSERT_TRUE(Browser.Click(ById("t1")));
             Browser.Evaluate(ById("t1") + ".select()");
             Browser.Type("typed");
             EXPECT_TRUE(Browser.Click(ById("l")));
           });
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Progress(), (Lines{"link " + UpperCase(base) + "PAGE.HTML typed", "modal 1"}));
  EXPECT_EQ(other.Received(), "");
}

TEST_F(DrivenFormsTest, EveryWayOfLeavingThePageIsALink) {
  const std::string page =
      "<html><body><a id=m href='middle.html'>middle</a>"
      "<img id=i width=60 height=60 usemap='#map' alt=''><map name=map><area shape=rect coords='0,0,60,60' href='area.html'></map>"
      "<iframe id=f srcdoc=\"<a id=inner href='frame.html'>frame</a>\"></iframe>"
      "<a id=end href=end>end</a></body></html>";
  const std::string handler = "EXECUTE VLMBLOCK (F INTEGER, URL VARCHAR(200)) AS BEGIN\n"
                              "vlmc_Progress('link ' || URL);\n"
                              "IF (URL = 'end') THEN vlmc_uf_CloseForm(F, 1); END";
  RunWhile(ModalShow(page, handler), [&] {
             EXPECT_TRUE(Browser.Click(ById("m"), "middle"));
             EXPECT_TRUE(Browser.Click(ById("i")));
             const std::string inner = ById("f") + ".contentDocument.getElementById('inner')";
             ASSERT_TRUE(PageShows("!!" + inner, "true"));
             EXPECT_TRUE(Browser.Click(inner));
             EXPECT_TRUE(Browser.Click(ById("end")));
           });
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Progress(), (Lines{"link middle.html", "link area.html", "link frame.html", "link end", "modal 1"}));
}

TEST_F(DrivenFormsTest, FreedFormsPageSaysSoAndTakesNoInput) {
  RunWhile("A = vlmc_uf_CreateForm('<input id=t1 value=init>');\n"
           "vlmc_uf_ShowForm(A, '', NULL);\n"
           "vlmc_uf_FreeForm(A);",
           [&] {
             ASSERT_TRUE(PageShows("document.body.innerText.indexOf('This form is closed.') >= 0", "true"));
             Browser.Click(ById("t1"));
             Browser.Type("x");
             EXPECT_EQ(Browser.Evaluate(ById("t1") + ".value"), "init");
           });
  EXPECT_EQ(Errors(), Lines{});
}

// A form whose page state is large: a field, a textarea and a link. The
// block notes the show's result, the field and the textarea's length and
// what is left of it without the text given.
std::string LargeStateShow(const std::string& without) {
  const std::string page = "<html><body><input id=h value=init><textarea id=ta>first</textarea>"
                           "<a id=go href=go>go</a></body></html>";
  return "A = vlmc_uf_CreateForm(" + Literal(page) + ");\n"
         "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', NULL));\n"
         "X = vlmc_uf_GetElementAttribute(A, 'ta', 'value', 0);\n"
         "vlmc_Progress('h ' || vlmc_uf_GetElementAttribute(A, 'h', 'value', 0));\n"
         "vlmc_Progress('ta ' || vlmc_Length(X) || ' [' || vlmc_StringReplace(X, " + Literal(without) + ", '', 1) || ']');\n"
         "vlmc_uf_FreeForm(A);";
}

// About 21 MB of state: every quote is "&quot;" in the page's document.
TEST_F(DrivenFormsTest, LinkCarriesAStateOfTwentyMegabytes) {
  RunWhile(LargeStateShow("\""), [&] {
    ASSERT_TRUE(PageShows("!!" + ById("go"), "true"));
    Browser.Evaluate(ById("h") + ".value = 'changed'; " + ById("ta") + ".value = '\"'.repeat(3500000); 0");
    EXPECT_TRUE(Browser.Click(ById("go")));
  });
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Progress(), (Lines{"modal 1", "h changed", "ta 3500000 []"}));
}

// What the user typed goes to the form as it changes, so that a closed tab
// loses none of it.
TEST_F(DrivenFormsTest, ClosedTabKeepsSeventyKilobytesTyped) {
  RunWhile(LargeStateShow("a\xE9"), [&] {
    ASSERT_TRUE(PageShows("!!" + ById("go"), "true"));
    Browser.Evaluate(ById("h") + ".value = 'changed'; " + ById("ta") + ".value = 'a\\u00e9'.repeat(35000); 0");
    ASSERT_TRUE(Browser.Click(ById("ta")));
    Browser.Evaluate(ById("ta") + ".setSelectionRange(70000, 70000)");
    Browser.Type("!");
    ASSERT_TRUE(PageShows("window.formHostSaved", "true"));
    EXPECT_TRUE(Browser.CloseTab());
  });
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Progress(), (Lines{"modal 2", "h changed", "ta 70001 [!]"}));
}

// The test plays the browser: it knows the address only from the command,
// which only fetches the page once.
class BrowserFormsOverHttpTest : public BrowserFormsTest {
 protected:
  BrowserFormsOverHttpTest() { Browser("curl -s -o /dev/null \"$1\" &\n"); }

  // Runs the block body on a thread of its own while the test talks to the
  // page; answers once the run is over.
  void RunWhile(const std::string& body, const std::function<void(const TPageAddress&)>& play) {
    std::thread run([&] { RunBody(body); });
    const TPageAddress page = Page();
    play(page);
    run.join();
  }
};

TEST_F(BrowserFormsOverHttpTest, OnlyTheFormsTokenOnLoopbackIsAnswered) {
  TPageAddress address;
  RunWhile("A = vlmc_uf_CreateForm('<a href=x>x</a>');\n"
           "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', NULL));\n"
           "vlmc_Progress('address ' || vlmc_uf_ShowForm(A, '', NULL));\n"
           "vlmc_uf_FreeForm(A);",
           [&](const TPageAddress& page) {
             address = page;
             EXPECT_EQ(page.Host, "127.0.0.1");
             const std::string wrong = std::string(page.Token.rbegin(), page.Token.rend());
             const std::string port = std::to_string(page.Port);
             const struct {
               std::string Method, Path;
               int Status;
               std::string Host = "";
             } cases[] = {
                 {"GET", "/", 403},
                 {"GET", "/" + wrong + "/", 403},
                 {"POST", "/" + wrong + "/navigate", 403},
                 {"POST", "/" + wrong + "/closed", 403},
                 {"POST", "/" + page.Token.substr(0, 31) + "/navigate", 403},
                 {"POST", "/navigate", 403},
                 {"GET", "/" + page.Token + "/navigate", 403},
                 {"POST", "/" + page.Token + "/elsewhere", 403},
                 {"GET", "/" + page.Token + "/", 200},
                 {"GET", "/" + page.Token + "/", 200, "localhost:" + port},
                 {"GET", "/" + page.Token + "/", 403, "127.0.0.1"},
                 {"GET", "/" + page.Token + "/", 403, "evil.example:" + port},
                 {"POST", "/" + page.Token + "/navigate", 403, "localhost.evil.example:" + port},
             };
             for (const auto& c : cases)
               EXPECT_EQ(HttpStatus(page.Host, page.Port, c.Method, c.Path, "http://wrong/", c.Host), c.Status)
                   << c.Method << " " << c.Path << " " << c.Host;
             // Nothing listens on another loopback address or on IPv6.
             EXPECT_EQ(HttpStatus("127.0.0.2", page.Port, "GET", "/" + page.Token + "/"), -1);
             EXPECT_EQ(HttpStatus("::1", page.Port, "GET", "/" + page.Token + "/"), -1);
             // The show may end before the answer is sent.
             HttpStatus(page.Host, page.Port, "POST", "/" + page.Token + "/navigate", "about:blankok.html");
           });
  // The refused requests changed nothing: the form's own link ended it.
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Progress(), (Lines{"modal 1", "address ok.html"}));
  // Nothing listens once the form is freed.
  EXPECT_EQ(HttpStatus(address.Host, address.Port, "GET", "/" + address.Token + "/"), -1);
}

// The status a request with a huge body gets when only its start is sent;
// -1 when no answer comes before the rest would be needed.
int StatusBeforeBody(const TPageAddress& page, const std::string& path, const std::string& host) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(page.Port));
  inet_pton(AF_INET, page.Host.c_str(), &address.sin_addr);
  std::string answer;
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + host +
                                "\r\nContent-Length: 1073741824\r\n\r\n" + std::string(65536, 'x');
    send(s, request.data(), request.size(), MSG_NOSIGNAL);
    timeval limit{60, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[4096];
    const ssize_t n = recv(s, buffer, sizeof buffer, 0);
    if (n > 0) answer.assign(buffer, static_cast<size_t>(n));
  }
  close(s);
  std::smatch status;
  return std::regex_search(answer, status, std::regex("^HTTP/1\\.[01] (\\d{3})")) ? std::stoi(status[1]) : -1;
}

TEST_F(BrowserFormsOverHttpTest, HugeBodiesAreRefusedBeforeTheyAreRead) {
  RunWhile("A = vlmc_uf_CreateForm('<a href=x>x</a>');\n"
           "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', NULL));\n"
           "vlmc_uf_FreeForm(A);",
           [&](const TPageAddress& page) {
             const std::string host = "127.0.0.1:" + std::to_string(page.Port);
             EXPECT_EQ(StatusBeforeBody(page, "/not-the-token/x", host), 403);
             EXPECT_EQ(StatusBeforeBody(page, "/" + page.Token + "/navigate", "elsewhere"), 403);
             EXPECT_EQ(StatusBeforeBody(page, "/" + page.Token + "/navigate", host), 413);
             HttpStatus(page.Host, page.Port, "POST", "/" + page.Token + "/navigate", "about:blankok.html");
           });
  EXPECT_EQ(Errors(), Lines{});
  EXPECT_EQ(Progress(), (Lines{"modal 1"}));
}

TEST_F(BrowserFormsOverHttpTest, BrowserThatDoesNotOpenThePageFailsTheShow) {
  const struct {
    std::string Command, OpenWait, Error;
  } cases[] = {
      {"/nonexistent/browser", "", "The browser command failed with exit code 127: /nonexistent/browser"},
      {"true", "1", "The browser did not open the form's page within 1 seconds: true"},
  };
  for (const auto& c : cases) {
    setenv("QUAVER_BROWSER", c.Command.c_str(), 1);
    setenv("QUAVER_FORM_OPEN_WAIT", c.OpenWait.c_str(), 1);
    Log().Lines.clear();
    const auto start = std::chrono::steady_clock::now();
    RunBody("A = vlmc_uf_CreateForm('<a href=x>x</a>');\n"
            "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', NULL));");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.Command;
    EXPECT_EQ(Errors(), Lines{c.Error});
    EXPECT_EQ(Progress(), Lines{});
    Quaver().Disconnect();
  }
}

// The suite runs in a process of its own that holds SIGINT and SIGTERM as
// a host does; its browser command fetches the page, then stops the host.
class BrowserFormsShutdownTest : public BrowserFormsTest {
 protected:
  static void SetUpTestSuite() { HoldShutdownSignals(); }
};

TEST_F(BrowserFormsShutdownTest, TermSignalEndsTheModalShow) {
  Browser("(curl -s -o /dev/null \"$1\"; kill -TERM " + std::to_string(getpid()) + ") &\n");
  RunBody("A = vlmc_uf_CreateForm('<a href=x>x</a>');\n"
          "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', NULL));");
  EXPECT_TRUE(ShutdownSignalPending());
  // The wait's end is the stop's: the block ends with its stop error.
  EXPECT_EQ(Errors(), Lines{"The block was stopped by a signal"});
  EXPECT_EQ(Progress(), Lines{});
}

TEST_F(BrowserFormsOverHttpTest, ClosedPageEndsTheModalShowWithCancel) {
  RunWhile("A = vlmc_uf_CreateForm('<a href=x>x</a>');\n"
           "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', NULL));\n"
           "vlmc_Progress('address [' || vlmc_uf_ShowForm(A, '', NULL) || ']');\n"
           "vlmc_uf_FreeForm(A);",
           [&](const TPageAddress& page) {
             const std::string folder = "/" + page.Token + "/";
             EXPECT_EQ(HttpStatus(page.Host, page.Port, "POST", folder + "script"), 204);
             // The show may end before the answer is sent.
             HttpStatus(page.Host, page.Port, "POST", folder + "closed");
             // The form is hidden at once: its page is told so (or it is gone).
             EXPECT_TRUE(Eventually([&] { return HttpStatus(page.Host, page.Port, "POST", folder + "script") != 204; }));
           });
  EXPECT_TRUE(Errors().empty());
  // The modeless show opened the page again.
  EXPECT_EQ(Progress(), (Lines{"modal 2", "address []"}));
  EXPECT_TRUE(Eventually([&] { return Urls().size() == 2; }));
}

TEST_F(BrowserFormsOverHttpTest, FailingHandlerBlockEndsTheShowAndItsPage) {
  RunWhile("A = vlmc_uf_CreateForm('<a href=x>x</a>');\n"
           "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', 'EXECUTE VLMBLOCK (F INTEGER) AS BEGIN END'));",
           [&](const TPageAddress& page) {
             const std::string folder = "/" + page.Token + "/";
             HttpStatus(page.Host, page.Port, "POST", folder + "navigate", "about:blankx");
             EXPECT_TRUE(Eventually([&] { return HttpStatus(page.Host, page.Port, "POST", folder + "script") == 410; }));
           });
  EXPECT_EQ(Errors(), Lines{"List index out of bounds (1)"});
  EXPECT_TRUE(Progress().empty());
}

TEST_F(BrowserFormsOverHttpTest, ModalShowEndsWithCancelAtItsLimit) {
  setenv("QUAVER_FORM_WAIT", "0", 1);
  RunBody("A = vlmc_uf_CreateForm('<a href=x>x</a>');\n"
          "vlmc_Progress('modal ' || vlmc_uf_ShowForm(A, 'ShowModal', NULL));\n"
          "vlmc_uf_FreeForm(A);");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Progress(), (Lines{"modal 2"}));
  EXPECT_TRUE(Eventually([&] { return Urls().size() == 1; }));
}

}  // namespace
}  // namespace quaver::test
