// quaver-run [--connect 'key=value;...'] SCRIPT: runs a script file through
// libquaver.so and prints one line per callback, as kHelp gives them. Line
// breaks and tabs inside a text are written as \r, \n and \t.
// SIGINT and SIGTERM end the run after the running statement, as isql-fb
// does: a statement that waits on the server is cancelled there, the rest
// of the script is skipped and what it left uncommitted is rolled back when
// the host disconnects.
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/quaver.h"
#include "platform/os/command_line.h"
#include "platform/os/dynamic_library.h"
#include "platform/os/shutdown_signals.h"

QUAVER_HOST_VERSION_INFO("FileVersion=5.3.7.120\nProductName=quaver-run\n");

namespace {

const char kUsage[] = "usage: quaver-run [--connect 'key=value;...'] SCRIPT\n";
const char kHelp[] =
    "Runs SCRIPT through libquaver.so, after Connect with the --connect text\n"
    "(db_name=...;user_name=...;password=...;lc_ctype=...) when one is given,\n"
    "and prints a line per callback:\n"
    "  BEFORE<TAB>progress text<TAB>statement text\n"
    "  ERROR<TAB>statement text<TAB>message\n"
    "  AFTER<TAB>1 or 0<TAB>text\n"
    "  PROGRESS<TAB>message\n"
    "  CONNECT-ERROR<TAB>message\n"
    "Exit code: 0; 1 after an error callback (a CONNECT-ERROR too, such as a\n"
    "client library that cannot be loaded); 2 for a usage problem or when\n"
    "libquaver.so cannot be loaded; 3 when SIGINT or SIGTERM stopped the run.\n";

int errorCount = 0;

std::string OneLine(const char* text) {
  std::string result;
  for (const char* p = text ? text : ""; *p; ++p) {
    switch (*p) {
      case '\r': result += "\\r"; break;
      case '\n': result += "\\n"; break;
      case '\t': result += "\\t"; break;
      default: result += *p;
    }
  }
  return result;
}

int32_t OnError(const char* statementText, const char* message) {
  ++errorCount;
  std::printf("ERROR\t%s\t%s\n", OneLine(statementText).c_str(), OneLine(message).c_str());
  return quaver::ShutdownSignalPending() ? 1 : 0;
}

// After a stop the remaining statements are skipped without a line.
int32_t OnBefore(const char* statementText, const char* progressText) {
  if (quaver::ShutdownSignalPending()) return 1;
  std::printf("BEFORE\t%s\t%s\n", OneLine(progressText).c_str(), OneLine(statementText).c_str());
  return 0;
}

int32_t OnAfter(const char* sourceText, int32_t succeeded) {
  std::printf("AFTER\t%d\t%s\n", succeeded, OneLine(sourceText).c_str());
  // A pipe or file sees each statement as it ends.
  std::fflush(stdout);
  return quaver::ShutdownSignalPending() ? 1 : 0;
}

int32_t OnProgress(const char* message) {
  std::printf("PROGRESS\t%s\n", OneLine(message).c_str());
  return 0;
}

int32_t OnConnectError(const char* message) {
  ++errorCount;
  std::printf("CONNECT-ERROR\t%s\n", OneLine(message).c_str());
  return 0;
}

// The value of each password item of a --connect text blanked in the
// command line others see. Items are split as Connect splits them: at ";"
// and at line breaks, the key in any case with blanks around it.
void BlankPasswordItems(char* argument) {
  const std::string text = argument;
  for (size_t begin = 0; begin <= text.size();) {
    const size_t end = std::min(text.find_first_of(";\r\n", begin), text.size());
    const size_t equals = text.find('=', begin);
    if (equals < end) {
      std::string key = text.substr(begin, equals - begin);
      const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
      while (!key.empty() && blank(key.back())) key.pop_back();
      while (!key.empty() && blank(key.front())) key.erase(0, 1);
      if (strcasecmp(key.c_str(), "password") == 0) quaver::BlankArgument(argument, equals + 1, end);
    }
    begin = end + 1;
  }
}

// The directory this program lives in, with a trailing "/".
std::string ProgramDirectory() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "./";
  std::string result(path, static_cast<size_t>(length));
  return result.substr(0, result.rfind('/') + 1);
}

template <class T>
T Bind(void* library, const char* name) {
  return reinterpret_cast<T>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
  // Before the library starts any thread.
  quaver::HoldShutdownSignals();
  std::string connectParams;
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::printf("%s%s", kUsage, kHelp);
      return 0;
    }
    if (arg == "--connect" && i + 1 < argc) {
      connectParams = argv[++i];
      BlankPasswordItems(argv[i]);
      continue;
    }
    // One script, and no option this host does not know: a run of some
    // other file than the user meant is worse than none.
    if (!script.empty() || arg.empty() || arg[0] == '-') {
      script.clear();
      break;
    }
    script = arg;
  }
  if (script.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string libraryPath = ProgramDirectory() + "libquaver.so";
  void* library = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "quaver-run: %s\n", dlerror());
    return 2;
  }
  using TConnect = int32_t (*)(const char*, TConnectErrorCallback);
  using TDisconnect = int32_t (*)();
  using TExecScriptFile2 = void (*)(const char*, TStatementErrorCallback, TBeforeStatementCallback,
                                    TAfterStatementCallback, TProgressCallback);
  auto connect = Bind<TConnect>(library, "Connect");
  auto disconnect = Bind<TDisconnect>(library, "Disconnect");
  auto execScriptFile2 = Bind<TExecScriptFile2>(library, "ExecScriptFile2");
  if (!connect || !disconnect || !execScriptFile2) {
    std::fprintf(stderr, "quaver-run: %s lacks its exports\n", libraryPath.c_str());
    dlclose(library);
    return 2;
  }
  if (connectParams.empty() || connect(connectParams.c_str(), OnConnectError) == 0)
    execScriptFile2(script.c_str(), OnError, OnBefore, OnAfter, OnProgress);
  disconnect();
  std::fflush(stdout);
  dlclose(library);
  if (quaver::ShutdownSignalPending()) {
    std::fprintf(stderr, "quaver-run: stopped by a signal\n");
    return 3;
  }
  return errorCount == 0 ? 0 : 1;
}
