// HTML user forms shown through the browser host, run the way a host runs
// scripts: the page is served on 127.0.0.1 and opened by a browser command.
// Either Debian's headless chromium is the user's browser, or a command
// that only notes the address, so that the test itself plays the browser
// over plain HTTP.
#include <arpa/inet.h>
#include <cairo.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/eventually.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string Literal(const std::string& text) { return "'" + StringReplace(text, "'", "''", {true, false}) + "'"; }

// One HTTP/1.0 request to an IPv4 or IPv6 address; the status code, or -1
// when nothing answers there.
int HttpStatus(const std::string& host, int port, const std::string& method, const std::string& path,
               const std::string& body = "") {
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
    const std::string request = method + " " + path + " HTTP/1.0\r\nHost: " + host +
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
    setenv("QUAVER_BROWSER", Dir.File("browser").c_str(), 1);
  }

  ~BrowserFormsTest() override {
    // Each chromium leads a process group of its own. A browser command
    // that noted its address notes its chromium next: every one is killed,
    // even one started as the test ended.
    const std::string pids = Dir.File("browser.pids");
    if (chromium_) Eventually([&] { return WholeLines(pids).size() >= Urls().size(); });
    for (const std::string& pid : WholeLines(pids)) kill(-std::stoi(pid), SIGKILL);
    for (const char* name : {"DISPLAY", "QUAVER_FORM_WAIT", "QUAVER_FORM_SCRIPT_WAIT", "QUAVER_BROWSER"})
      unsetenv(name);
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
    chromium_ = true;
    Browser("env -u DISPLAY setsid chromium --headless --no-sandbox --disable-gpu --user-data-dir='" +
            Dir.File("profile") + "'-$$ " + flags + " \"$1\" >> '" + Dir.File("chromium.log") +
            "' 2>&1 &\necho $! >> '" + Dir.File("browser.pids") + "'\n");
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
  bool chromium_ = false;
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

// Reads one pixel of a PNG file as "#rrggbb".
std::string PixelColour(const std::string& file, int x, int y) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
  std::string colour = "none";
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(image);
    const unsigned char* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * x, 4);
    char text[8];
    std::snprintf(text, sizeof text, "#%.6x", pixel & 0xFFFFFF);
    colour = text;
  }
  cairo_surface_destroy(image);
  return colour;
}

TEST_F(BrowserFormsTest, ServedPageCarriesTheHostStyleSheet) {
  const std::string shot = Dir.File("shot.png");
  Chromium("--screenshot='" + shot + "' --window-size=400,300 --hide-scrollbars");
  // The ruled block starts below the body's margin and is 20px high with
  // its padding, so its bottom border is at rows 24 and 25.
  const std::string page = "<html><body><div class=ruled style='height:14px'></div></body></html>";
  RunBody("A = vlmc_uf_CreateForm(" + Literal(page) + ");\n"
          "vlmc_uf_ShowForm(A, '', NULL);\n"
          "vlmc_uf_ExecScript(A, '0', '');\n"
          "vlmc_uf_FreeForm(A);");
  EXPECT_TRUE(Errors().empty());
  ASSERT_TRUE(Eventually([&] { return fs::exists(shot) && PixelColour(shot, 0, 0) != "none"; }));
  EXPECT_EQ(PixelColour(shot, 200, 150), "#f0f0f0");
  EXPECT_EQ(PixelColour(shot, 2, 2), "#f0f0f0");
  EXPECT_EQ(PixelColour(shot, 200, 10), "#f0f0f0");
  EXPECT_EQ(PixelColour(shot, 200, 25), "#bfcddb");
}

// The test plays the browser: it knows the address only from the command.
class BrowserFormsOverHttpTest : public BrowserFormsTest {
 protected:
  BrowserFormsOverHttpTest() { Browser(""); }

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
             const struct {
               std::string Method, Path;
               int Status;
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
             };
             for (const auto& c : cases)
               EXPECT_EQ(HttpStatus(page.Host, page.Port, c.Method, c.Path, "http://wrong/"), c.Status)
                   << c.Method << " " << c.Path;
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
