// The file-backed registry: concurrent changes all land, and a store that
// does not read back is never written over.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/registry.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged_child.h"

namespace quaver::test {

// When set, this process's removal of a journal calls it instead.
std::function<int(const char*)> journalRemoval;

}  // namespace quaver::test

// The removal the registry calls: the test may put itself in between.
extern "C" int unlink(const char* path) noexcept {
  static const auto real = reinterpret_cast<int (*)(const char*)>(dlsym(RTLD_NEXT, "unlink"));
  if (quaver::test::journalRemoval && std::string_view(path).ends_with(".journal"))
    return quaver::test::journalRemoval(path);
  return real(path);
}

namespace quaver::test {
namespace {

// A child process running body, and the test, each sending the other lines
// through a socket pair and waiting for the other's: the two processes'
// steps come in the order the test gives, whatever the timing.
class TPeer {
 public:
  explicit TPeer(const std::function<void(TPeer&)>& body) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) throw std::runtime_error("socketpair");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    const bool child = pid_ == 0;
    end_ = ends[child ? 1 : 0];
    close(ends[child ? 0 : 1]);
    if (!child) return;
    try {
      body(*this);
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  ~TPeer() {
    close(end_);
    Wait();
  }
  TPeer(const TPeer&) = delete;
  TPeer& operator=(const TPeer&) = delete;

  void Send(const std::string& line) {
    const std::string bytes = line + "\n";
    if (send(end_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) Lost();
  }
  // The other's next line; a child whose test has gone ends.
  std::string Receive() {
    std::string line;
    for (char c; read(end_, &c, 1) == 1;) {
      if (c == '\n') return line;
      line += c;
    }
    Lost();
    return "(the child ended)";
  }
  // The child's exit status.
  int Wait() {
    if (pid_ > 0 && status_ < 0 && waitpid(pid_, &status_, 0) != pid_) status_ = 0x7F00;
    return status_;
  }

 private:
  void Lost() const {
    if (pid_ == 0) _exit(2);
  }

  pid_t pid_ = -1;
  int end_ = -1;
  int status_ = -1;
};

// What a registry call answered: "True", "False" or the message it raised.
std::string Answer(const std::function<bool()>& call) {
  try {
    return call() ? "True" : "False";
  } catch (const ERegistryException& e) {
    return e.Message();
  }
}

off_t SizeOf(const std::string& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  return ec ? 0 : static_cast<off_t>(size);
}

class RegistryStoreTest : public ::testing::Test {
 protected:
  RegistryStoreTest() { setenv("QUAVER_REGISTRY_DIR", Dir.File("store").c_str(), 1); }
  ~RegistryStoreTest() override { unsetenv("QUAVER_REGISTRY_DIR"); }
  TempDir Dir;
};

// Each change rereads the store under the lock, so no writer loses another's.
TEST_F(RegistryStoreTest, ConcurrentWritersKeepEveryValue) {
  constexpr int kWriters = 6, kValues = 15;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      TRegistry registry;
      ASSERT_TRUE(registry.OpenKey("Shared\\Key", true));
      for (int v = 0; v < kValues; ++v) registry.WriteInteger("w" + std::to_string(w) + "v" + std::to_string(v), w * 100 + v);
    });
  }
  for (std::thread& writer : writers) writer.join();
  TRegistry reader;
  reader.RootKey = HKEY_CURRENT_USER;
  ASSERT_TRUE(reader.OpenKey("\\shared\\KEY", false));
  for (int w = 0; w < kWriters; ++w)
    for (int v = 0; v < kValues; ++v) EXPECT_EQ(reader.ReadInteger("W" + std::to_string(w) + "V" + std::to_string(v)), w * 100 + v);
}

TEST_F(RegistryStoreTest, TextsWithEveryByteRoundTrip) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("K[1]=%\x01", true));
  registry.WriteString(all, all);
  TRegistry other;
  ASSERT_TRUE(other.OpenKey("k[1]=%\x01", false));
  EXPECT_EQ(other.ReadString(all), all);
}

TEST_F(RegistryStoreTest, DamagedStoresRaiseAndStayAsTheyAre) {
  std::filesystem::create_directory(Dir.File("store"));
  const std::string file = Dir.File("store") + "/HKEY_CURRENT_USER.reg";
  const struct {
    const char* Bytes;
    int Line;
  } cases[] = {
      {"", 1},
      {"something else\n", 1},
      {"QUAVER-REGISTRY 1\nS name=value\n", 2},
      {"QUAVER-REGISTRY 1\n[K]\nD n=12x\n", 3},
      {"QUAVER-REGISTRY 1\n[K]\nX n=1\n", 3},
      {"QUAVER-REGISTRY 1\n[K]\n[k]\n", 3},
      {"QUAVER-REGISTRY 1\n[K]\nS n=1", 3},
  };
  for (const auto& c : cases) {
    WriteFile(file, c.Bytes);
    TRegistry registry;
    try {
      registry.CreateKey("New");
      ADD_FAILURE() << c.Bytes;
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), "The registry store " + file + " is damaged (line " + std::to_string(c.Line) + ")");
    }
    EXPECT_EQ(ReadFile(file), c.Bytes);
  }
}

// A value is in the store once its write returns: another process reads
// it while the writer still has the key open, and it stays when the writer
// is killed before any close. A line the writer left cut short is passed
// over by readers and taken away by the next writer; the next close folds
// every whole line into the store file.
TEST_F(RegistryStoreTest, WrittenValuesOutliveAKilledWriter) {
  constexpr int kValues = 40;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TRegistry registry;
    if (!registry.OpenKey("Kept", true)) _exit(1);
    for (int v = 0; v < kValues; ++v) {
      registry.WriteString("S" + std::to_string(v), "text " + std::to_string(v));
      registry.WriteInteger("I" + std::to_string(v), v);
    }
    if (write(ready[1], "w", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char written = 0;
  const bool childWrote = read(ready[0], &written, 1) == 1;
  close(ready[0]);
  auto expectEveryValue = [&] {
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKey("Kept", false));
    for (int v = 0; v < kValues; ++v) {
      EXPECT_EQ(reader.ReadString("S" + std::to_string(v)), "text " + std::to_string(v));
      EXPECT_EQ(reader.ReadInteger("I" + std::to_string(v)), v);
    }
  };
  if (childWrote) expectEveryValue();
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(childWrote);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  const std::string store = Dir.File("store") + "/HKEY_CURRENT_USER.reg";
  const std::string journal = store + ".journal";
  EXPECT_EQ(ReadFile(store), "QUAVER-REGISTRY 1\n[Kept]\n");
  WriteFile(journal, ReadFile(journal) + "[Kept]S Cut=half a li");
  expectEveryValue();
  TRegistry writer;
  ASSERT_TRUE(writer.OpenKey("Kept", false));
  EXPECT_EQ(writer.ReadString("Cut"), "");
  writer.WriteString("After", "the kill");
  writer.CloseKey();
  EXPECT_FALSE(std::filesystem::exists(journal));
  std::string folded = "QUAVER-REGISTRY 1\n[Kept]\n";
  for (int v = 0; v < kValues; ++v)
    folded += "S S" + std::to_string(v) + "=text " + std::to_string(v) + "\nD I" + std::to_string(v) + "=" +
              std::to_string(v) + "\n";
  EXPECT_EQ(ReadFile(store), folded + "S After=the kill\n");
  expectEveryValue();
}

// A write the disk cannot take fails with the system's reason, and the
// value is nowhere: not in this process, not in the store; the writes
// before and after it are kept.
TEST_F(RegistryStoreTest, AFullDiskFailsTheWrite) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Full", true));
  const std::string journal = Dir.File("store") + "/HKEY_CURRENT_USER.reg.journal";
  std::string error;
  {
    TFileSizeLimit limit(4096);
    registry.WriteString("Before", "small");
    try {
      registry.WriteString("Big", std::string(8000, 'b'));
    } catch (const ERegistryException& e) {
      error = e.Message();
    }
  }
  EXPECT_EQ(error, "Failed to set data for 'Big': Cannot write the registry store " + journal + ": " +
                       std::strerror(EFBIG));
  EXPECT_EQ(registry.ReadString("Big"), "");
  registry.WriteString("After", "small too");
  TRegistry other;
  ASSERT_TRUE(other.OpenKey("Full", false));
  EXPECT_EQ(other.ReadString("Before"), "small");
  EXPECT_EQ(other.ReadString("Big"), "");
  EXPECT_EQ(other.ReadString("After"), "small too");
  registry.CloseKey();
  EXPECT_EQ(ReadFile(Dir.File("store") + "/HKEY_CURRENT_USER.reg"),
            "QUAVER-REGISTRY 1\n[Full]\nS Before=small\nS After=small too\n");
}

// A journal line that does not read back is refused with its line, and
// neither the store nor the journal is written.
TEST_F(RegistryStoreTest, DamagedJournalsRaiseAndStayAsTheyAre) {
  std::filesystem::create_directory(Dir.File("store"));
  const std::string file = Dir.File("store") + "/HKEY_CURRENT_USER.reg", journal = file + ".journal";
  const std::string store = "QUAVER-REGISTRY 1\n[K]\n";
  for (const char* bytes : {"[K]S a=1\nS b=2\n", "[K]S a=1\n[K]D b=x\n", "[K]S a=1\n[K%ZZ]S b=2\n", "[K]S a=1\n[K\n"}) {
    WriteFile(file, store);
    WriteFile(journal, bytes);
    TRegistry registry;
    try {
      registry.CreateKey("New");
      ADD_FAILURE() << bytes;
    } catch (const ERegistryException& e) {
      EXPECT_EQ(e.Message(), "The registry store " + journal + " is damaged (line 2)");
    }
    EXPECT_THROW(registry.OpenKey("K", false), ERegistryException) << bytes;
    EXPECT_EQ(ReadFile(file), store);
    EXPECT_EQ(ReadFile(journal), bytes);
  }
}

// A variable unset for the life of the guard.
class TUnsetVariable {
 public:
  explicit TUnsetVariable(const char* name) : name_(name) {
    if (const char* value = getenv(name)) value_ = value;
    unsetenv(name);
  }
  ~TUnsetVariable() {
    if (value_) setenv(name_, value_->c_str(), 1);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

// Without HOME the store goes to the account's own home, never to a
// directory other users share; an account without one is refused.
TEST(RegistryDirectoryTest, WithoutHomeTheAccountsHomeServes) {
  TUnsetVariable dir("QUAVER_REGISTRY_DIR"), config("XDG_CONFIG_HOME"), home("HOME");
  const passwd* account = getpwuid(geteuid());
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(RegistryDirectory(), std::string(account->pw_dir) + "/.config/quaver/registry");
  if (geteuid() != 0) GTEST_SKIP() << "an account without a home needs root to become";
  uid_t unknown = 54321;
  while (getpwuid(unknown)) ++unknown;
  ASSERT_EQ(seteuid(unknown), 0);
  std::string refused;
  try {
    RegistryDirectory();
  } catch (const ERegistryException& e) {
    refused = e.Message();
  }
  TRegistry registry;
  EXPECT_THROW(registry.OpenKey("Software", true), ERegistryException);
  ASSERT_EQ(seteuid(0), 0);
  EXPECT_EQ(refused, "No home directory for the registry: set HOME or QUAVER_REGISTRY_DIR");
}

// The temporary file is a new one: a link planted where it might go is
// never written through.
TEST_F(RegistryStoreTest, WritesNeverFollowPlantedLinks) {
  std::filesystem::create_directory(Dir.File("store"));
  const std::string victim = Dir.File("victim");
  WriteFile(victim, "keep");
  const std::string store = Dir.File("store") + "/HKEY_CURRENT_USER.reg";
  for (const std::string& name : {store + ".tmp" + std::to_string(getpid()), store + ".tmp"})
    std::filesystem::create_symlink(victim, name);
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software\\Planted", true));
  registry.WriteString("Name", "value");
  EXPECT_EQ(ReadFile(victim), "keep");
  TRegistry other;
  ASSERT_TRUE(other.OpenKey("Software\\Planted", false));
  EXPECT_EQ(other.ReadString("Name"), "value");
  registry.CloseKey();
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Dir.File("store")))
    files += !entry.is_symlink() && entry.is_regular_file();
  EXPECT_EQ(files, 2u);  // the store and its lock
}

// A change waits for another holder of the lock only as long as the limit;
// then OpenKey and DeleteKey answer false, CreateKey and the writes fail
// with their message and the lock's reason. An existing key opens and
// reads go on meanwhile.
TEST_F(RegistryStoreTest, ALockHeldElsewhereEndsTheWait) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("Software", true));
  registry.WriteString("Old", "value");
  const std::string store = Dir.File("store") + "/HKEY_CURRENT_USER.reg";
  const int held = open((store + ".lock").c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  setenv("QUAVER_REGISTRY_WAIT_LIMIT", "300", 1);
  const std::string reason = "Cannot lock the registry store " + store + ": another process holds it";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(registry.OpenKey("\\Software\\New", true));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_TRUE(registry.OpenKey("\\Software", true));
  EXPECT_FALSE(registry.DeleteKey("\\Software"));
  EXPECT_EQ(registry.ReadString("Old"), "value");
  const struct {
    std::function<void()> Change;
    std::string Message;
  } failures[] = {
      {[&] { registry.WriteString("Name", "value"); }, "Failed to set data for 'Name': " + reason},
      {[&] { registry.WriteInteger("Count", 1); }, "Failed to set data for 'Count': " + reason},
      {[&] { registry.CreateKey("Below"); }, "Failed to create key Below: " + reason},
  };
  for (const auto& f : failures) {
    std::string error;
    try {
      f.Change();
    } catch (const ERegistryException& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, f.Message);
  }
  unsetenv("QUAVER_REGISTRY_WAIT_LIMIT");
  close(held);
  registry.WriteString("Name", "value");
  EXPECT_EQ(registry.ReadString("Name"), "value");
  EXPECT_TRUE(registry.OpenKey("\\Software\\New", true));
  EXPECT_TRUE(registry.DeleteKey("\\Software"));
}

// A store of thousands of keys: found whatever their case, changed in
// place and below, a subtree deleted; the file is exactly what the changes
// make of it.
TEST_F(RegistryStoreTest, AStoreOfThousandsOfKeys) {
  constexpr int kKeys = 5000, kStep = 500;
  std::filesystem::create_directory(Dir.File("store"));
  const std::string file = Dir.File("store") + "/HKEY_CURRENT_USER.reg";
  std::string stored = "QUAVER-REGISTRY 1\n[App]\n";
  for (int k = 0; k < kKeys; ++k) stored += "[App\\K" + std::to_string(k) + "]\nD N=" + std::to_string(k) + "\n";
  WriteFile(file, stored);
  TRegistry registry;
  for (int k : {0, 1, kKeys / 2, kKeys - 1}) {
    ASSERT_TRUE(registry.OpenKey("\\app\\k" + std::to_string(k), false)) << k;
    EXPECT_EQ(registry.ReadInteger("n"), k);
  }
  EXPECT_FALSE(registry.OpenKey("\\App\\K" + std::to_string(kKeys), false));
  for (int k = 0; k < kKeys; k += kStep) {
    ASSERT_TRUE(registry.OpenKey("\\App\\K" + std::to_string(k), false));
    registry.WriteInteger("N", k + 1);
    registry.WriteString("S", "s" + std::to_string(k));
    ASSERT_TRUE(registry.OpenKey("Sub", true));
    registry.WriteInteger("N", -k);
  }
  EXPECT_TRUE(registry.DeleteKey("\\App\\K" + std::to_string(kStep)));
  std::string expected = "QUAVER-REGISTRY 1\n[App]\n", below;
  for (int k = 0; k < kKeys; ++k) {
    if (k == kStep) continue;
    const bool changed = k % kStep == 0;
    expected += "[App\\K" + std::to_string(k) + "]\nD N=" + std::to_string(changed ? k + 1 : k) + "\n";
    if (!changed) continue;
    expected += "S S=s" + std::to_string(k) + "\n";
    below += "[App\\K" + std::to_string(k) + "\\Sub]\nD N=" + std::to_string(-k) + "\n";
  }
  EXPECT_EQ(ReadFile(file), expected + below);
  TRegistry reader;
  ASSERT_TRUE(reader.OpenKey("\\APP\\K4500\\SUB", false));
  EXPECT_EQ(reader.ReadInteger("N"), -4500);
  EXPECT_FALSE(reader.OpenKey("\\App\\K500\\Sub", false));
}

// A change answered False or raised leaves the store, and this process's
// copy of it, as they were: a later save of the same process does not do
// it after all, and a key whose create failed neither opens nor takes a
// value. The process is short of disk (its files hold 4096 bytes, less
// than the store); the test saves between its steps.
TEST_F(RegistryStoreTest, AFailedChangeIsNotDoneLater) {
  const std::string big(3000, 'b');
  const std::string store = Dir.File("store") + "/HKEY_CURRENT_USER.reg";
  // The store with each long value as "BIG".
  auto stored = [&] {
    std::string text = ReadFile(store);
    for (size_t at; (at = text.find(big)) != std::string::npos;) text.replace(at, big.size(), "BIG");
    return text;
  };
  {
    TRegistry setup;
    ASSERT_TRUE(setup.CreateKey("\\Small"));
    for (const char* key : {"\\Big1", "\\Big2"}) {
      ASSERT_TRUE(setup.OpenKey(key, true));
      setup.WriteString("Data", big);
    }
  }
  TRegistry registry;  // the child's
  auto write = [&](const char* name, const char* value) {
    return [&registry, name, value] {
      registry.WriteString(name, value);
      return true;
    };
  };
  struct TStep {
    const char* Call;
    std::function<bool()> Run;
    std::string Answer;
  };
  // Each phase's calls, then the test's turn.
  const std::vector<std::vector<TStep>> steps = {
      {
          {"DeleteKey Small", [&] { return registry.DeleteKey("\\Small"); }, "False"},
          {"DeleteKey Big1", [&] { return registry.DeleteKey("\\Big1"); }, "True"},
          {"KeyExists Small", [&] { return registry.KeyExists("\\Small"); }, "True"},
      },
      {
          {"CreateKey New", [&] { return registry.CreateKey("\\New"); }, "Failed to create key \\New"},
          {"OpenKey New", [&] { return registry.OpenKey("\\New", false); }, "False"},
          {"WriteString v", write("v", "lost"), "Failed to set data for 'v'"},
          {"OpenKey Small", [&] { return registry.OpenKey("\\Small", false); }, "True"},
          {"WriteString v", write("v", "kept"), "True"},
      },
      {
          {"KeyExists New", [&] { return registry.KeyExists("\\New"); }, "False"},
          {"OpenKey New", [&] { return registry.OpenKey("\\New", false); }, "False"},
      },
  };
  TPeer limited([&](TPeer& test) {
    TFileSizeLimit limit(4096);
    for (const auto& phase : steps) {
      for (const TStep& step : phase) test.Send(Answer(step.Run));
      test.Receive();
    }
  });
  const std::function<void()> between[] = {
      [&] {
        EXPECT_EQ(stored(), "QUAVER-REGISTRY 1\n[Small]\n[Big2]\nS Data=BIG\n");
        TRegistry other;
        ASSERT_TRUE(other.OpenKey("\\Big1", true));
        other.WriteString("Data", big);
      },
      [&] {
        TRegistry other;
        EXPECT_TRUE(other.CreateKey("\\Other"));
      },
      [] {},
  };
  for (size_t phase = 0; phase < std::size(steps); ++phase) {
    for (const TStep& step : steps[phase]) EXPECT_EQ(limited.Receive(), step.Answer) << step.Call;
    between[phase]();
    limited.Send("go on");
  }
  EXPECT_EQ(limited.Wait(), 0);
  EXPECT_EQ(stored(), "QUAVER-REGISTRY 1\n[Small]\nS v=kept\n[Big2]\nS Data=BIG\n[Big1]\nS Data=BIG\n[Other]\n");
}

// A store in a folder that takes no new file (read-only, the files in it
// still writable) and a process whose files hold at most 4096 bytes, less
// than the store: every save fails and leaves the store and the journal as
// they were, a key to delete stays with its values, a value still goes
// into the journal; every other process reads every value afterwards.
TEST_F(RegistryStoreTest, AFolderThatTakesNoNewFileKeepsTheStore) {
  constexpr int kKeys = 60;
  auto value = [](int k) { return std::string(80, 'v') + std::to_string(k); };
  TRegistry writer;
  for (int k = 0; k < kKeys; ++k) {
    ASSERT_TRUE(writer.OpenKey("\\App\\K" + std::to_string(k), true));
    writer.WriteString("Value", value(k));
  }
  // Held open: the value stays in the journal.
  ASSERT_TRUE(writer.OpenKey("\\k", true));
  writer.WriteString("secret", "old value");
  const std::string folder = Dir.File("store"), store = folder + "/HKEY_CURRENT_USER.reg";
  const std::string journal = store + ".journal";
  const std::string storeBefore = ReadFile(store), journalBefore = ReadFile(journal);
  ASSERT_GT(storeBefore.size(), 4096u);
  GiveToUnprivilegedUser(Dir.Path());
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  const std::string answers = InUnprivilegedChild([] {
    TRegistry registry;
    const std::pair<bool, std::function<bool()>> steps[] = {
        {true, [&] { return registry.CreateKey("\\New"); }},
        {true, [&] { return registry.DeleteKey("\\App\\K1"); }},
        {false, [&] { return registry.DeleteKey("\\k"); }},
        {false, [&] { return registry.CreateKey("\\k"); }},
        {false, [&] { return registry.OpenKey("\\Fresh", true); }},
        {false, [&] { return registry.OpenKey("\\k", false); }},
        {false, [&] { return registry.ReadString("secret") == "old value"; }},
        {false, [&] {
           registry.WriteString("later", "in the journal");
           return true;
         }},
    };
    std::string answers;
    for (const auto& [limited, step] : steps) {
      std::optional<TFileSizeLimit> limit;
      if (limited) limit.emplace(4096);
      answers += Answer(step) + "\n";
    }
    return answers;
  });
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  EXPECT_EQ(answers, "Failed to create key \\New\nFalse\nFalse\nTrue\nFalse\nTrue\nTrue\nTrue\n");
  EXPECT_EQ(ReadFile(store), storeBefore);
  EXPECT_EQ(ReadFile(journal), journalBefore + "[k]S later=in the journal\n");
  TPeer reader([&](TPeer& test) {
    TRegistry registry;
    int read = 0;
    for (int k = 0; k < kKeys; ++k)
      read += registry.OpenKey("\\App\\K" + std::to_string(k), false) && registry.ReadString("Value") == value(k);
    test.Send(std::to_string(read) + " " + Answer([&] { return registry.KeyExists("\\New"); }) + " " +
              Answer([&] { return registry.KeyExists("\\Fresh"); }));
    if (registry.OpenKey("\\k", false)) test.Send(registry.ReadString("secret") + "|" + registry.ReadString("later"));
  });
  EXPECT_EQ(reader.Receive(), std::to_string(kKeys) + " False False");
  EXPECT_EQ(reader.Receive(), "old value|in the journal");
  EXPECT_EQ(reader.Wait(), 0);
}

// A journal that cannot be removed once its store is saved fails the save:
// the old store is put back, so the key to delete is there with its value
// for this process and every other, and the journal is never replayed
// over a later change.
TEST_F(RegistryStoreTest, AJournalThatStaysFailsTheSave) {
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\k", true));
  registry.WriteString("secret", "old value");
  const std::string store = Dir.File("store") + "/HKEY_CURRENT_USER.reg", journal = store + ".journal";
  const std::string storeBefore = ReadFile(store), journalBefore = ReadFile(journal);
  journalRemoval = [](const char*) {
    errno = EPERM;
    return -1;
  };
  EXPECT_EQ(Answer([&] { return registry.DeleteKey("\\k"); }), "False");
  EXPECT_EQ(Answer([&] { return registry.CreateKey("\\New"); }), "Failed to create key \\New");
  EXPECT_EQ(Answer([&] { return registry.OpenKey("\\Other", true); }), "False");
  journalRemoval = nullptr;
  EXPECT_EQ(ReadFile(store), storeBefore);
  EXPECT_EQ(ReadFile(journal), journalBefore);
  // What another process reads of the key and of the two keys not made.
  auto readElsewhere = [] {
    TPeer other([](TPeer& test) {
      TRegistry reader;
      test.Send(Answer([&] { return reader.OpenKey("\\k", false); }) + "|" + reader.ReadString("secret") + "|" +
                Answer([&] { return reader.KeyExists("\\New") || reader.KeyExists("\\Other"); }));
    });
    return other.Receive();
  };
  EXPECT_EQ(readElsewhere(), "True|old value|False");
  EXPECT_TRUE(registry.OpenKey("\\k", false));
  EXPECT_EQ(registry.ReadString("secret"), "old value");
  EXPECT_TRUE(registry.DeleteKey("\\k"));
  EXPECT_TRUE(registry.CreateKey("\\k"));
  EXPECT_TRUE(registry.OpenKey("\\k", false));
  EXPECT_EQ(registry.ReadString("secret"), "");
  EXPECT_EQ(readElsewhere(), "True||False");
}

// A reader that refreshes after another process renamed its new store over
// the old one but before it removed the old journal, whose inode the next
// journal then gets (as ext4 gives a freed inode at once), reads that
// journal from its start: every value is read, and kept when the reader
// saves.
TEST_F(RegistryStoreTest, AJournalOnAReusedInodeIsReadWhole) {
  TRegistry reader;
  ASSERT_TRUE(reader.CreateKey("\\K"));
  constexpr int kLater = 4;
  TPeer folder([](TPeer& test) {
    journalRemoval = [&test, first = true](const char* path) mutable {
      if (std::exchange(first, false)) {
        test.Send("removing");
        test.Receive();
      }
      return truncate(path, 0);
    };
    TRegistry registry;
    if (!registry.OpenKey("\\K", false)) _exit(1);
    registry.WriteString("a1", "1");
    registry.WriteString("a2", "2");
    registry.CloseKey();
    if (!registry.OpenKey("\\K", false)) _exit(1);
    for (int v = 1; v <= kLater; ++v) registry.WriteString("b" + std::to_string(v), std::to_string(v));
    test.Send("written");
    test.Receive();
  });
  ASSERT_EQ(folder.Receive(), "removing");
  ASSERT_TRUE(reader.OpenKey("\\K", false));
  EXPECT_EQ(reader.ReadString("a2"), "2");
  folder.Send("remove it");
  ASSERT_EQ(folder.Receive(), "written");
  for (int v = 1; v <= kLater; ++v) EXPECT_EQ(reader.ReadString("b" + std::to_string(v)), std::to_string(v)) << v;
  reader.WriteString("c", "3");
  reader.CloseKey();
  folder.Send("close");
  EXPECT_EQ(folder.Wait(), 0);
  EXPECT_EQ(ReadFile(Dir.File("store") + "/HKEY_CURRENT_USER.reg"),
            "QUAVER-REGISTRY 1\n[K]\nS a1=1\nS a2=2\nS b1=1\nS b2=2\nS b3=3\nS b4=4\nS c=3\n");
}

// A key kept open and written into never makes the journal longer than the
// store or 64 KiB, whichever is more; another process reads every value
// meanwhile, and the close leaves them all in the store.
TEST_F(RegistryStoreTest, AJournalStaysWithinTheStoresSize) {
  constexpr int kValues = 3000;
  const std::string store = Dir.File("store") + "/HKEY_CURRENT_USER.reg", journal = store + ".journal";
  auto value = [](int v) { return std::string(60, static_cast<char>('a' + v % 26)) + std::to_string(v); };
  TRegistry registry;
  ASSERT_TRUE(registry.OpenKey("\\Long", true));
  off_t longest = 0, storeThen = 0;
  for (int v = 0; v < kValues; ++v) {
    registry.WriteString("V" + std::to_string(v), value(v));
    const off_t journalSize = SizeOf(journal), storeSize = SizeOf(store);
    if (journalSize <= std::max<off_t>(storeSize, 65536) || journalSize <= longest) continue;
    longest = journalSize;
    storeThen = storeSize;
  }
  EXPECT_EQ(longest, 0) << "a journal of " << longest << " bytes beside a store of " << storeThen;
  TPeer other([&](TPeer& test) {
    TRegistry reader;
    int read = 0;
    if (reader.OpenKey("\\Long", false))
      for (int v = 0; v < kValues; ++v) read += reader.ReadString("V" + std::to_string(v)) == value(v);
    test.Send(std::to_string(read));
  });
  EXPECT_EQ(other.Receive(), std::to_string(kValues));
  registry.CloseKey();
  EXPECT_FALSE(std::filesystem::exists(journal));
  std::string folded = "QUAVER-REGISTRY 1\n[Long]\n";
  for (int v = 0; v < kValues; ++v) folded += "S V" + std::to_string(v) + "=" + value(v) + "\n";
  EXPECT_EQ(ReadFile(store), folded);
}

}  // namespace
}  // namespace quaver::test
