// Child processes and system values: running a program with its output
// passed line by line to a callback block, handing a file to the desktop,
// waiting, the environment, GUIDs and the tick count.
#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/callback_block.h"
#include "engine/my_string_list.h"
#include "platform/fib/stop_watch.h"
#include "platform/os/code_page.h"
#include "platform/os/environment.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/ui/message_pump.h"

namespace quaver {
namespace {

const char* const kNoParameters = "** No parameters expected **";

// Output is read in pieces of this size at most.
constexpr size_t kExecReadSize = 4096;

using Clock = std::chrono::steady_clock;

uint32_t TickCount() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(ms);
}

void vlmc_GetTickCount(TVarItemList&, TVLMBlock*, Variant& result) {
  result = static_cast<int32_t>(TickCount());
}

// Line breaks of a command line become blanks: CR LF first, then LF, then CR.
std::string OneLine(std::string commandLine) {
  commandLine = StringReplace(commandLine, "\r\n", " ", {true, false});
  commandLine = StringReplace(commandLine, "\n", " ", {true, false});
  return StringReplace(commandLine, "\r", " ", {true, false});
}

// Where the lines of one vlmc_Exec call go: lines end at CR or CR LF, a
// bare LF stays in its line. A failure while delivering
// ends the delivery, not the reading: the child's output is still drained
// until it ends, so it never blocks on a full pipe.
class TExecOutput {
 public:
  TExecOutput(TVLMBlock* block, const Variant& callbackText, std::unique_ptr<std::ofstream> outFile, bool convert)
      : callback_(block, callbackText), outFile_(std::move(outFile)), convert_(convert),
        lines_([this](const std::string& line) { Deliver(line); }, true) {}

  void Add(std::string_view bytes) {
    if (stopped_ || (!callback_.Exists() && !outFile_)) return;
    std::string piece(bytes.substr(0, bytes.find('\0')));
    if (convert_) piece = OemToAnsi(piece);
    Guarded([&] { lines_.Add(piece); });
  }

  void Finish() {
    if (!stopped_) Guarded([&] { lines_.Finish(); });
  }

 private:
  template <class Step>
  void Guarded(Step step) {
    try {
      step();
    } catch (...) {
      stopped_ = true;
    }
  }

  void Deliver(const std::string& line) {
    if (callback_.Exists()) {
      callback_.Fire(Variant(line));
      if (const std::string error = callback_.LastRunError(); !error.empty()) throw Exception(error);
      ProcessMessages();
    }
    if (outFile_) {
      *outFile_ << line << "\r\n";
      if (!*outFile_) throw EWriteError("Stream write error");
    }
  }

  TCallbackBlock callback_;
  std::unique_ptr<std::ofstream> outFile_;
  bool convert_;
  TLineSplitter lines_;
  bool stopped_ = false;
};

std::unique_ptr<std::ofstream> CreateOutFile(const std::string& fileName) {
  if (fileName.empty()) return nullptr;
  auto file = std::make_unique<std::ofstream>(NormalizePathDelimiters(fileName), std::ios::binary | std::ios::trunc);
  if (!*file) throw EFCreateError("Cannot create file " + fileName);
  return file;
}

bool HasWord(const TStringList& options, const std::string& word) {
  for (const std::string& option : options)
    if (SameText(option, word)) return true;
  return false;
}

// The output file and the callback block are made before the child starts,
// so a failure to make them leaves no child running unattended.
void vlmc_Exec(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant callbackText = PopValue(args);
  const Variant optionText = PopValue(args);
  const std::string commandLine = OneLine(PopValue(args).AsString());
  result = Variant::Null();
  TMyStringList options;
  if (!optionText.IsNull()) options.SetOptionText(optionText.AsString());
  std::unique_ptr<TExecOutput> output;
  try {
    output = std::make_unique<TExecOutput>(block, callbackText, CreateOutFile(options.Values("OutFile")),
                                           HasWord(options, "ConvertToANSI"));
  } catch (const std::exception& e) {
    result = std::string(e.what());
    return;
  }
  ProcessOptions run;
  run.CommandLine = commandLine;
  run.UseInterpreter = false;
  run.MergeOutput = true;
  run.ReadSize = kExecReadSize;
  run.TimeoutMs = block ? block->ShellTimeout : -1;
  run.OnOutput = [&output](TOutputStream, std::string_view bytes) { output->Add(bytes); };
  run.EachTurn = [block] {
    if (block) block->RaiseIfStopped();
  };
  const ProcessResult process = RunProcess(run);
  // The program may have signalled the host as it ended: the block's next
  // step knows of it.
  CountHeldStop();
  if (!process.Started) {
    result = process.ErrorCode;
    return;
  }
  output->Finish();
  result = process.ExitCode;
}

// The program file a name stands for: as given when it holds a "/", else
// the first match on PATH; empty when it is no executable file.
std::string ExecutableFile(const std::string& name) {
  if (name.find('/') != std::string::npos) return FileExists(name) && access(name.c_str(), X_OK) == 0 ? name : "";
  const std::string path = GetEnvironmentVariable("PATH");
  size_t from = 0;
  while (from <= path.size()) {
    size_t end = path.find(':', from);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = IncludeTrailingPathDelimiter(path.substr(from, end - from)) + name;
    if (end > from && FileExists(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
    from = end + 1;
  }
  return "";
}

// Programs start with their parameters; anything else goes to the
// desktop's opener. Neither is waited for; no shell reads the texts.
void vlmc_ShellExecute(TVarItemList& args, TVLMBlock*, Variant&) {
  PopValue(args).AsInteger();
  const std::string directory = NormalizePathDelimiters(PopValue(args).AsString());
  const std::string parameters = PopValue(args).AsString();
  const std::string file = NormalizePathDelimiters(PopValue(args).AsString());
  PopValue(args).AsString();
  ProcessOptions run;
  run.NoWait = true;
  if (DirectoryExists(directory)) run.Directory = directory;
  // The file is one argument whatever it holds; only the parameters are
  // split into words.
  if (const std::string program = ExecutableFile(file); !program.empty()) {
    run.Arguments = SplitCommandLine(parameters);
    run.Arguments.insert(run.Arguments.begin(), program);
  } else {
    const std::string opener = ExecutableFile("xdg-open");
    if (file.empty() || opener.empty()) return;
    run.Arguments = {opener, file};
  }
  RunProcess(run);
}

void vlmc_GUID(TVarItemList&, TVLMBlock*, Variant& result) {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) throw EOSError("Cannot create a GUID");
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 1
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  result = std::string(text);
}

void vlmc_GetEnvironmentVariable(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string value = GetEnvironmentVariable(PopValue(args).AsString());
  result = value.empty() ? Variant::Null() : Variant(value);
}

// A negative count waits no time.
uint32_t PopMilliseconds(TVarItemList& args) { return static_cast<uint32_t>(std::max(0, PopValue(args).AsInteger())); }

// Waits in steps of at most 10 ms, pending work run between them when
// asked; a stop signal ends the wait and the block.
void Wait(TVLMBlock* block, uint32_t ms, bool runPending) {
  const uint32_t start = TickCount();
  for (uint32_t passed = 0; passed < ms; passed = TickCount() - start) {
    if (block) block->RaiseIfStopped();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(10, ms - passed)));
    if (runPending) ProcessMessages();
  }
}

void vlmc_Sleep(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const uint32_t ms = PopMilliseconds(args);
  result = Variant::Null();
  Wait(block, ms, false);
}

void vlmc_Pause(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const uint32_t ms = PopMilliseconds(args);
  result = Variant::Null();
  Wait(block, ms, true);
}

}  // namespace

void RegisterProcessBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_GetTickCount", 0, kNoParameters, vlmc_GetTickCount},
      {"vlmc_ShellExecute", 5,
       "\"Operation : string\", \"File : string\", \"Parameters : string\", \"Directory : string\", \"ShowCmd : integer\"",
       vlmc_ShellExecute},
      {"vlmc_GUID", 0, "", vlmc_GUID},
      {"vlmc_Exec", 3, "\"CommandLine : string\", \"Options : string\", \"CallbackBlock : string\"", vlmc_Exec},
      {"vlmc_GetEnvironmentVariable", 1, "\"VarName : string\"", vlmc_GetEnvironmentVariable},
      {"vlmc_Sleep", 1, "\"Milliseconds : integer\"", vlmc_Sleep},
      {"vlmc_Pause", 1, "\"Milliseconds : integer\"", vlmc_Pause},
  });
}

}  // namespace quaver
