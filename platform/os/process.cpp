#include "platform/os/process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os/environment.h"
#include "platform/rtl/file_changes.h"

extern char** environ;

namespace quaver {

namespace {

using Clock = std::chrono::steady_clock;

// An owned file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int Get() const { return fd_; }
  bool Open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd Read, Write;
};

// Moves a descriptor above the standard ones, so the child's dup2 actions
// can never overwrite one another when this process runs without them.
int AboveStandardFds(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

// Both ends close on exec; the child gets its ends through dup2 only.
int MakePipe(Pipe& pipe) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.Read = Fd(AboveStandardFds(fds[0]));
  pipe.Write = Fd(AboveStandardFds(fds[1]));
  if (!pipe.Read.Open() || !pipe.Write.Open()) return EMFILE;
  return 0;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Children started without waiting are reaped by later runs, so they do not
// linger as zombies.
class DetachedChildren {
 public:
  void Add(pid_t pid) {
    std::lock_guard lock(mutex_);
    pids_.push_back(pid);
  }
  void Reap() {
    std::lock_guard lock(mutex_);
    std::erase_if(pids_, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
  }
  std::optional<int> ExitCode(pid_t pid) {
    std::lock_guard lock(mutex_);
    const auto found = std::find(pids_.begin(), pids_.end(), pid);
    int status = 0;
    if (found == pids_.end() || waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    pids_.erase(found);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::mutex mutex_;
  std::vector<pid_t> pids_;
};

DetachedChildren& Detached() {
  static DetachedChildren children;
  return children;
}

// The standard handles and attributes of one child.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void Use(int fd, int target) { posix_spawn_file_actions_adddup2(&actions_, fd, target); }
  void UseNull(int target) {
    posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
  }
  void SetDirectory(const std::string& dir) { posix_spawn_file_actions_addchdir_np(&actions_, dir.c_str()); }

  // The child starts with default signal handling and its own process group
  // when it is to be killable as a whole.
  void SetAttributes(bool ownGroup) {
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (ownGroup) {
      flags |= POSIX_SPAWN_SETPGROUP;
      posix_spawnattr_setpgroup(&attr_, 0);
    }
    posix_spawnattr_setflags(&attr_, flags);
  }

  // 0 or the system's error code.
  int Spawn(const std::vector<std::string>& args, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return posix_spawnp(&pid, argv[0], &actions_, &attr_, argv.data(), environ);
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Keeps a write to a pipe whose reader has gone from raising SIGPIPE in this
// process: the signal is blocked for this thread and a pending one consumed.
class SigPipeBlock {
 public:
  SigPipeBlock() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &saved_);
    wasPending_ = Pending();
  }
  ~SigPipeBlock() {
    if (!wasPending_ && Pending()) {
      timespec zero{};
      sigtimedwait(&pipeSet_, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  SigPipeBlock(const SigPipeBlock&) = delete;
  SigPipeBlock& operator=(const SigPipeBlock&) = delete;

 private:
  bool Pending() const {
    sigset_t pending;
    sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
  }
  sigset_t pipeSet_, saved_;
  bool wasPending_ = false;
};

// One started child being waited for: feeds its input, drains its output
// and collects its exit status. A child still running when this object goes
// (an exception) is killed and reaped.
class ChildRun {
 public:
  ChildRun(const ProcessOptions& options, ProcessResult& result, pid_t pid, Fd out, Fd err, Fd in)
      : options_(options), result_(result), pid_(pid), out_(std::move(out)), err_(std::move(err)),
        in_(std::move(in)) {
    if (options.Input) input_ = *options.Input;
    if (options.TimeoutMs >= 0) deadline_ = Clock::now() + std::chrono::milliseconds(options.TimeoutMs);
  }
  ~ChildRun() {
    if (!exited_) KillAndReap();
  }
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  void Run() {
    while (!TryReap()) {
      if (options_.EachTurn) options_.EachTurn();
      if (Expired()) {
        KillAndReap();
        result_.TimedOut = true;
        break;
      }
      if (!out_.Open() && !err_.Open() && !in_.Open()) {
        WaitWithoutPipes();
        continue;
      }
      PollOnce();
    }
    DrainAvailable();
    result_.ExitCode = ExitCodeOf(status_);
  }

 private:
  static constexpr int kSliceMs = 50;
  static constexpr size_t kChunk = 65536;
  static constexpr size_t kMaxPipeSize = 1 << 20;

  bool TryReap() {
    if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return exited_;
  }

  bool Expired() const { return deadline_ && Clock::now() >= *deadline_; }

  int RemainingMs() const {
    if (!deadline_) return kSliceMs;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline_ - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, kSliceMs));
  }

  void KillAndReap() {
    // The child leads its own group: kill whatever it started as well.
    kill(-pid_, SIGKILL);
    while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    exited_ = true;
  }

  // The child closed its standard handles but runs on.
  void WaitWithoutPipes() {
    if (!deadline_ && !options_.EachTurn) {
      while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      exited_ = true;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(1, RemainingMs() / 10)));
  }

  // Waits a slice for output or room for input; the slice bounds how late
  // the end of a child is seen whose own children keep its pipes open.
  void PollOnce() {
    pollfd fds[3];
    Fd* owners[3];
    nfds_t count = 0;
    for (Fd* fd : {&out_, &err_, &in_}) {
      if (!fd->Open()) continue;
      fds[count] = {fd->Get(), static_cast<short>(fd == &in_ ? POLLOUT : POLLIN), 0};
      owners[count++] = fd;
    }
    if (poll(fds, count, RemainingMs()) <= 0) return;
    for (nfds_t i = 0; i < count; ++i) {
      if (!fds[i].revents) continue;
      if (owners[i] == &in_) WriteInput();
      else ReadFrom(*owners[i], owners[i] == &out_ ? TOutputStream::Out : TOutputStream::Err);
    }
  }

  // One read; false when nothing more is to be had now.
  bool ReadFrom(Fd& fd, TOutputStream stream) {
    char buffer[kChunk];
    ssize_t n = read(fd.Get(), buffer, std::clamp<size_t>(options_.ReadSize, 1, sizeof buffer));
    if (n > 0) {
      Deliver(stream, std::string_view(buffer, static_cast<size_t>(n)));
      return true;
    }
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) fd.Close();
    return false;
  }

  void Deliver(TOutputStream stream, std::string_view bytes) {
    if (options_.OnOutput) return options_.OnOutput(stream, bytes);
    std::string& target = stream == TOutputStream::Out ? result_.Out : result_.Err;
    size_t room = options_.CaptureLimit - std::min(options_.CaptureLimit, target.size());
    target.append(bytes.substr(0, room));
  }

  void WriteInput() {
    ssize_t n = write(in_.Get(), input_.data() + written_, input_.size() - written_);
    if (n > 0) written_ += static_cast<size_t>(n);
    if (written_ == input_.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) in_.Close();
  }

  // After the child's end: what it wrote is all in the pipes by now. The
  // reads are bounded by the largest pipe, so a grandchild that keeps
  // writing cannot hold the caller.
  void DrainAvailable() {
    in_.Close();
    for (auto [fd, stream] : {std::pair{&out_, TOutputStream::Out}, std::pair{&err_, TOutputStream::Err}}) {
      if (!fd->Open()) continue;
      fcntl(fd->Get(), F_SETFL, fcntl(fd->Get(), F_GETFL) | O_NONBLOCK);
      const size_t maxReads = kMaxPipeSize / std::clamp<size_t>(options_.ReadSize, 1, kChunk);
      for (size_t reads = 0; reads <= maxReads && ReadFrom(*fd, stream); ++reads) {
      }
      fd->Close();
    }
  }

  const ProcessOptions& options_;
  ProcessResult& result_;
  pid_t pid_;
  Fd out_, err_, in_;
  std::string_view input_;
  size_t written_ = 0;
  std::optional<Clock::time_point> deadline_;
  bool exited_ = false;
  int status_ = 0;
};

void SetNonBlocking(const Fd& fd) {
  if (fd.Open()) fcntl(fd.Get(), F_SETFL, fcntl(fd.Get(), F_GETFL) | O_NONBLOCK);
}

ProcessResult StartFailure(int error) {
  ProcessResult result;
  result.ErrorCode = error;
  result.ErrorMessage = std::strerror(error);
  return result;
}

// Pipes for the standard handles a waited-for child writes and reads.
struct ChildPipes {
  Pipe Out, Err, In;
};

int MakeChildPipes(const ProcessOptions& options, ChildPipes& pipes) {
  int error = MakePipe(pipes.Out);
  if (!error && !options.MergeOutput) error = MakePipe(pipes.Err);
  if (!error && options.Input) error = MakePipe(pipes.In);
  return error;
}

void ConnectStandardHandles(const ProcessOptions& options, const ChildPipes& pipes, SpawnSetup& setup) {
  if (options.NoWait) {
    for (int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) setup.UseNull(target);
    return;
  }
  if (options.Input) setup.Use(pipes.In.Read.Get(), STDIN_FILENO);
  else setup.UseNull(STDIN_FILENO);
  setup.Use(pipes.Out.Write.Get(), STDOUT_FILENO);
  setup.Use((options.MergeOutput ? pipes.Out : pipes.Err).Write.Get(), STDERR_FILENO);
}

}  // namespace

std::vector<std::string> InterpreterArguments(const std::string& commandLine) {
  std::string interpreter = GetEnvironmentVariable("ComSpec");
  return {interpreter.empty() ? "/bin/sh" : interpreter, "-c", commandLine};
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : commandLine) {
    if (quote) {
      if (c == quote) quote = 0;
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (static_cast<unsigned char>(c) <= ' ') {
      if (inWord) words.push_back(std::exchange(word, {}));
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::optional<int> DetachedExitCode(pid_t pid) { return Detached().ExitCode(pid); }

ProcessResult RunProcess(const ProcessOptions& options) {
  Detached().Reap();
  std::vector<std::string> args = !options.Arguments.empty() ? options.Arguments
                                  : options.UseInterpreter ? InterpreterArguments(options.CommandLine)
                                                           : SplitCommandLine(options.CommandLine);
  if (args.empty() || args[0].empty()) return StartFailure(ENOENT);

  ChildPipes pipes;
  if (int error = options.NoWait ? 0 : MakeChildPipes(options, pipes)) return StartFailure(error);
  SpawnSetup setup;
  ConnectStandardHandles(options, pipes, setup);
  if (!options.Directory.empty()) setup.SetDirectory(options.Directory);
  setup.SetAttributes(!options.NoWait);

  pid_t pid = 0;
  if (int error = setup.Spawn(args, pid)) return StartFailure(error);
  ProcessResult result;
  result.Started = true;
  result.ProcessId = pid;
  if (options.NoWait) {
    Detached().Add(pid);
    NoteFileChange();
    return result;
  }
  // Close this process's copies of the child's ends, so end of file comes.
  pipes.Out.Write.Close();
  pipes.Err.Write.Close();
  pipes.In.Read.Close();
  SetNonBlocking(pipes.In.Write);
  std::optional<SigPipeBlock> sigPipe;
  if (options.Input) sigPipe.emplace();
  ChildRun run(options, result, pid, std::move(pipes.Out.Read), std::move(pipes.Err.Read),
               std::move(pipes.In.Write));
  run.Run();
  // The child may have changed any file.
  NoteFileChange();
  return result;
}

ProcessResult RunProcessLines(ProcessOptions options, const LineHandler& onLine) {
  TLineSplitter out([&](const std::string& line) { onLine(TOutputStream::Out, line); });
  TLineSplitter err([&](const std::string& line) { onLine(TOutputStream::Err, line); });
  options.OnOutput = [&](TOutputStream stream, std::string_view bytes) {
    (stream == TOutputStream::Out ? out : err).Add(bytes);
  };
  ProcessResult result = RunProcess(options);
  out.Finish();
  err.Finish();
  return result;
}

void TLineSplitter::Add(std::string_view bytes) {
  for (char c : bytes) {
    bool lfAfterCr = c == '\n' && afterCr_;
    afterCr_ = c == '\r';
    if (lfAfterCr) continue;
    if (c == '\r' || (c == '\n' && !crOnly_)) onLine_(std::exchange(pending_, {}));
    else pending_ += c;
  }
}

void TLineSplitter::Finish() {
  if (!pending_.empty()) onLine_(std::exchange(pending_, {}));
  afterCr_ = false;
}

}  // namespace quaver
