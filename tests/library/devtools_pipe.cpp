/*
 * Drives a browser page with JSON commands over a pair of named pipes, one command at a time. Call
 * numbers each command and writes it, and Receive waits for the answer with that number, dropping
 * other messages on the way. AttachPage has to succeed first, because it stores the session that
 * page commands carry. Evaluate runs script in the page, and Click uses it to find the point for
 * its mouse events.
 */
#include "tests/library/devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <regex>

#include "platform/ui/form_page.h"
#include "tests/support/eventually.h"

namespace quaver::test {

namespace {

using TClock = std::chrono::steady_clock;

// Appends one code point as one to four bytes; the first byte tells the length and each later one
// carries six bits. 0xE9 is below 0x800, so it becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& text, unsigned code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The JSON string that starts at the quote at pos, decoded.
std::string DecodeString(const std::string& json, size_t pos) {
  std::string text;
  for (size_t i = pos + 1; i < json.size() && json[i] != '"'; ++i) {
    if (json[i] != '\\') {
      text += json[i];
      continue;
    }
    const char escape = json[++i];
    if (escape != 'u') {
      // The two lists pair by position, so 'n' at index 2 gives a line feed. An escape not listed,
      // such as a quote or a backslash, stands for itself.
      const std::string from = "bfnrt", to = "\b\f\n\r\t";
      const size_t which = from.find(escape);
      text += which == std::string::npos ? escape : to[which];
      continue;
    }
    unsigned code = std::stoul(json.substr(i + 1, 4), nullptr, 16);
    i += 4;
    // Characters above 0xFFFF come as two escapes, each carrying ten bits. D83D then DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the six extra characters of the second escape
    // are passed over.
    if (code >= 0xD800 && code < 0xDC00 && json.compare(i + 1, 2, "\\u") == 0) {
      code = 0x10000 + ((code - 0xD800) << 10) + (std::stoul(json.substr(i + 3, 4), nullptr, 16) - 0xDC00);
      i += 6;
    }
    AppendUtf8(text, code);
  }
  return text;
}

// The string value of the first "name":"..." in the JSON text.
std::string StringField(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\":\"";
  const size_t at = json.find(key);
  // The key ends with the value's opening quote, and the -1 steps back onto it, where DecodeString
  // starts. A value that is not a string does not match and gives "".
  return at == std::string::npos ? "" : DecodeString(json, at + key.size() - 1);
}

}  // namespace

TDevToolsPipe::TDevToolsPipe(const std::filesystem::path& folder) : in_(folder / "devtools.in"), out_(folder / "devtools.out") {
  mkfifo(in_.c_str(), 0600);
  mkfifo(out_.c_str(), 0600);
  // Read and write: neither open waits for the browser.
  write_ = open(in_.c_str(), O_RDWR | O_CLOEXEC);
  // As this side holds a writing end too, the pipe reports no end of file when the browser goes
  // away; Receive then runs into its time limit.
  read_ = open(out_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
}

TDevToolsPipe::~TDevToolsPipe() {
  for (int fd : {write_, read_})
    if (fd >= 0) close(fd);
}

std::string TDevToolsPipe::Redirections() const { return "3<'" + in_.string() + "' 4>'" + out_.string() + "'"; }

std::string TDevToolsPipe::Receive(int id) {
  // The comma belongs to the match: without it, the start for id 1 would also fit an answer to id
  // 12.
  const std::string start = "{\"id\":" + std::to_string(id) + ",";
  const auto until = TClock::now() + std::chrono::minutes(1);
  for (;;) {
    // A read can end inside a message or bring several. An unfinished one stays in pending_ until
    // its NUL arrives, and whatever follows the wanted answer is kept for the next call.
    for (size_t end; (end = pending_.find('\0')) != std::string::npos;) {
      std::string message = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (message.compare(0, start.size(), start) == 0) return message;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - TClock::now()).count();
    if (left <= 0) return "";
    pollfd wait{read_, POLLIN, 0};
    if (poll(&wait, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(read_, buffer, sizeof buffer);
    if (n > 0) pending_.append(buffer, static_cast<size_t>(n));
  }
}

std::string TDevToolsPipe::Call(const std::string& method, const std::string& params, bool inPage) {
  const int id = nextId_++;
  std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + method + "\",\"params\":" + params;
  if (inPage) message += ",\"sessionId\":\"" + session_ + "\"";
  message += "}";
  // The NUL counts in the string's size, so the loop below sends it as the end of the message.
  message += '\0';
  for (size_t sent = 0; sent < message.size();) {
    const ssize_t n = write(write_, message.data() + sent, message.size() - sent);
    if (n <= 0) return "";
    sent += static_cast<size_t>(n);
  }
  return Receive(id);
}

bool TDevToolsPipe::AttachPage(const std::string& urlPrefix) {
  // Group 1 is the target's id and group 2 its address. The pattern relies on the fields coming in
  // this order, and its title part steps over escaped quotes.
  const std::regex page("\\{\"targetId\":\"([0-9A-F]+)\",\"type\":\"page\",\"title\":\"(?:[^\"\\\\]|\\\\.)*\",\"url\":\"([^\"]*)\"");
  std::string target;
  Eventually([&] {
    const std::string targets = Call("Target.getTargets", "{}", false);
    for (std::sregex_iterator i(targets.begin(), targets.end(), page), end; i != end; ++i)
      if ((*i)[2].str().compare(0, urlPrefix.size(), urlPrefix) == 0) target = (*i)[1];
    return !target.empty();
  });
  if (target.empty()) return false;
  target_ = target;
  session_ = StringField(Call("Target.attachToTarget", "{\"targetId\":\"" + target + "\",\"flatten\":true}", false),
                         "sessionId");
  // The tab's first, empty document is complete too.
  const std::string loaded =
      "location.href.indexOf(" + ScriptString(urlPrefix) + ") === 0 && document.readyState === 'complete'";
  return !session_.empty() && Eventually([&] { return Evaluate(loaded) == "true"; });
}

std::string TDevToolsPipe::Evaluate(const std::string& expression) {
  // The expression is quoted twice, as the string given to eval and again inside the JSON.
  // String() turns each result into text, so 5 arrives as "5" and StringField can find it.
  const std::string wrapped = "(function () { try { return String(eval(" + ScriptString(expression) +
                              ")); } catch (e) { return '<error>'; } })()";
  return StringField(Call("Runtime.evaluate", "{\"expression\":" + ScriptString(wrapped) + ",\"returnByValue\":true}"),
                     "value");
}

// The selector is pasted in as a script expression that yields an element, not as CSS text. A
// missing element gives '' and a raised error '<error>'; neither has a comma, so both return
// false.
bool TDevToolsPipe::Click(const std::string& selector, const std::string& button) {
  // The middle of the element, frames it is in added.
  const std::string point = Evaluate(
      "(function () { var e = " + selector + "; if (!e) return ''; e.scrollIntoView({block: 'center'});"
      " var r = e.getBoundingClientRect(), x = r.left + r.width / 2, y = r.top + r.height / 2;"
      " for (var w = e.ownerDocument.defaultView; w.frameElement; w = w.parent) {"
      " var f = w.frameElement.getBoundingClientRect(); x += f.left + w.frameElement.clientLeft;"
      " y += f.top + w.frameElement.clientTop; }"
      " return Math.round(x) + ',' + Math.round(y); })()");
  const size_t comma = point.find(',');
  if (comma == std::string::npos) return false;
  const std::string at = "\"x\":" + point.substr(0, comma) + ",\"y\":" + point.substr(comma + 1);
  // A bit mask of the buttons held down, in which the middle one is 4 and the left one 1.
  const std::string buttons = button == "middle" ? "4" : "1";
  Call("Input.dispatchMouseEvent", "{\"type\":\"mouseMoved\"," + at + "}");
  for (const char* type : {"mousePressed", "mouseReleased"})
    Call("Input.dispatchMouseEvent", "{\"type\":\"" + std::string(type) + "\"," + at + ",\"button\":\"" + button +
                                         "\",\"buttons\":" + buttons + ",\"clickCount\":1}");
  return true;
}

void TDevToolsPipe::Type(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    // Bytes of the form 10xxxxxx continue a character, so 0xC3 0xA9 goes out as one key press and
    // not as two broken ones.
    size_t length = 1;
    while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
    const std::string character = text.substr(i, length);
    i += length;
    const std::string key =
        character == "\n" ? "\"key\":\"Enter\",\"code\":\"Enter\",\"windowsVirtualKeyCode\":13"
                          : "\"key\":" + ScriptString(character);
    const std::string typed = character == "\n" ? "\r" : character;
    Call("Input.dispatchKeyEvent", "{\"type\":\"keyDown\"," + key + ",\"text\":" + ScriptString(typed) + "}");
    // Only the keyDown carries text; the release types nothing more.
    Call("Input.dispatchKeyEvent", "{\"type\":\"keyUp\"," + key + "}");
  }
}

bool TDevToolsPipe::CloseTab() {
  Call("Target.createTarget", "{\"url\":\"about:blank\"}", false);
  const std::string answer = Call("Page.close", "{}");
  // An empty answer, after a failed write or a timeout, counts as a refusal too.
  return !answer.empty() && answer.find("\"error\"") == std::string::npos;
}

}  // namespace quaver::test
