// Child processes: a command line run through the command interpreter (or
// directly), its output read through pipes while it runs. Children are
// started with posix_spawn only: this process hosts the database engine's
// threads, so it never forks without exec.
#pragma once

#include <sys/types.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quaver {

enum class TOutputStream { Out, Err };

using OutputHandler = std::function<void(TOutputStream stream, std::string_view bytes)>;
using LineHandler = std::function<void(TOutputStream stream, const std::string& line)>;

struct ProcessOptions {
  std::string CommandLine;
  // True: run through the interpreter named by ComSpec (else /bin/sh) with
  // "-c". False: the command line's first word is the program, found on PATH.
  bool UseInterpreter = true;
  // When not empty: the program and its arguments, each passed as it is;
  // CommandLine and UseInterpreter are then not read.
  std::vector<std::string> Arguments;
  // Working directory of the child; empty: this process's current one.
  std::string Directory;
  // Start and return at once; the child gets no standard handles (all
  // /dev/null) and is never waited for.
  bool NoWait = false;
  // Standard error goes to the same pipe as standard output (into Out).
  bool MergeOutput = false;
  // Text fed to standard input; none: standard input is /dev/null.
  std::optional<std::string> Input;
  // Longest wait in milliseconds; negative: no limit. On expiry the child and
  // the processes it started are killed.
  int TimeoutMs = -1;
  // At most this many bytes of each stream are kept in Out and Err; the rest
  // is read and dropped.
  size_t CaptureLimit = std::numeric_limits<size_t>::max();
  // Output is read in pieces of at most this many bytes (at most 65536).
  size_t ReadSize = 65536;
  // When set, output goes here as it arrives instead of into Out and Err.
  // An exception it raises kills the child and propagates.
  OutputHandler OnOutput;
  // When set, called at least every 50 ms while the child runs; an
  // exception it raises kills the child and propagates.
  std::function<void()> EachTurn;
};

struct ProcessResult {
  bool Started = false;
  // The system's error code and text when the child could not be started.
  int ErrorCode = 0;
  std::string ErrorMessage;
  pid_t ProcessId = 0;
  // The exit status; 128 + the signal for a child ended by a signal; -1
  // when it was not waited for.
  int ExitCode = -1;
  bool TimedOut = false;
  std::string Out;
  std::string Err;
};

ProcessResult RunProcess(const ProcessOptions& options);
// The exit status of a child started with NoWait once it has ended (it is
// then reaped); none while it runs or once it was reaped by a later run.
std::optional<int> DetachedExitCode(pid_t pid);
// RunProcess delivering whole lines of each stream as they arrive (see
// TLineSplitter); options.OnOutput is replaced.
ProcessResult RunProcessLines(ProcessOptions options, const LineHandler& onLine);

// The argument vector the interpreter gets for a command line.
std::vector<std::string> InterpreterArguments(const std::string& commandLine);
// Words separated by blanks and control characters; a part in double or
// single quotes belongs to its word, quotes removed.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Cuts a stream of pieces into lines ending at LF, CR LF or CR (also when
// the CR and the LF arrive in different pieces).
// With crOnly, only CR (or CR LF) ends a line and a bare LF stays inside.
class TLineSplitter {
 public:
  explicit TLineSplitter(std::function<void(const std::string&)> onLine, bool crOnly = false)
      : onLine_(std::move(onLine)), crOnly_(crOnly) {}
  void Add(std::string_view bytes);
  // Delivers the text after the last line end, when there is any.
  void Finish();

 private:
  std::function<void(const std::string&)> onLine_;
  bool crOnly_;
  std::string pending_;
  bool afterCr_ = false;
};

}  // namespace quaver
