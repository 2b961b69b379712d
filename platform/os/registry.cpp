#include "platform/os/registry.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os/environment.h"
#include "platform/os/file_lock.h"
#include "platform/os/paths.h"
#include "platform/rtl/random_text.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/whole_file.h"

namespace quaver {

namespace {

const char* const kHeader = "QUAVER-REGISTRY 1";
// A journal's first line names it: a journal made after another's removal
// may get its inode, so a reader knows the one it read by this line.
const char* const kJournalHeader = "QUAVER-JOURNAL ";
// A journal longer than the store, and than this, is folded in at once:
// every reader replays it, and folding costs what it grew.
constexpr off_t kJournalFloor = 65536;
// Milliseconds a change waits for another process's lock on the store.
const char* const kWaitLimitSetting = "QUAVER_REGISTRY_WAIT_LIMIT";
constexpr int kDefaultWaitLimit = 10000;
const char kKeyDelimiter = '\\';

struct TRegValue {
  std::string Name;
  TRegDataType Type;
  std::string Data;  // rdInteger: decimal text
};

struct TRegKey {
  std::string Path;
  std::vector<TRegValue> Values;
  // The values' names in upper case to their places in Values; the first
  // of two same names is the one found.
  std::unordered_map<std::string, size_t> ValueIndex;

  TRegValue* FindValue(const std::string& name) {
    auto it = ValueIndex.find(UpperCase(name));
    return it == ValueIndex.end() ? nullptr : &Values[it->second];
  }

  void SetValue(TRegValue value) {
    if (TRegValue* held = FindValue(value.Name)) {
      *held = std::move(value);
      return;
    }
    ValueIndex.emplace(UpperCase(value.Name), Values.size());
    Values.push_back(std::move(value));
  }
};

// What tells one version of the store file from another: a save renames a
// new file over it, so its inode changes with every save.
struct TStoreStamp {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  off_t Size = 0;
  timespec Modified{}, Changed{};

  bool operator==(const TStoreStamp& other) const {
    return Exists == other.Exists && Device == other.Device && Inode == other.Inode && Size == other.Size &&
           Modified.tv_sec == other.Modified.tv_sec && Modified.tv_nsec == other.Modified.tv_nsec &&
           Changed.tv_sec == other.Changed.tv_sec && Changed.tv_nsec == other.Changed.tv_nsec;
  }
};

TStoreStamp StampOf(const std::string& file) {
  struct stat info {};
  if (stat(file.c_str(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

// Names, paths and data go into the store with their bytes that could
// break a line or a field written as %XX.
std::string Escape(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string result;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']') {
      result += '%';
      result += kHex[c >> 4];
      result += kHex[c & 15];
    } else {
      result += static_cast<char>(c);
    }
  }
  return result;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    result += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return result;
}

// A value's line in the store: its type, name and data.
std::string ValueLine(const TRegValue& value) {
  return std::string(1, static_cast<char>(value.Type)) + " " + Escape(value.Name) + "=" + Escape(value.Data) + "\n";
}

bool IsInteger(const std::string& text) {
  if (text.empty() || text.size() > 11) return false;
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && value >= INT32_MIN && value <= INT32_MAX;
}

// "a\\b\" -> "a\b": empty parts go.
std::string NormalizeKeyPath(const std::string& path) {
  std::string result;
  size_t from = 0;
  while (from <= path.size()) {
    size_t end = path.find(kKeyDelimiter, from);
    if (end == std::string::npos) end = path.size();
    if (end > from) result += (result.empty() ? "" : std::string(1, kKeyDelimiter)) + path.substr(from, end - from);
    from = end + 1;
  }
  return result;
}

// As NormalizeKeyPath leaves it: no empty parts.
bool IsNormalKeyPath(std::string_view path) {
  return path.empty() || (path.front() != kKeyDelimiter && path.back() != kKeyDelimiter &&
                          path.find(std::string{kKeyDelimiter, kKeyDelimiter}) == std::string_view::npos);
}

bool IsSameOrBelow(const std::string& path, const std::string& key) {
  return SameText(path, key) || (path.size() > key.size() && path[key.size()] == kKeyDelimiter &&
                                 SameText(path.substr(0, key.size()), key));
}

const char* RootKeyName(uint32_t root) {
  switch (root) {
    case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
    case HKEY_USERS: return "HKEY_USERS";
    case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    default: return nullptr;
  }
}

}  // namespace

// One root key's keys and values as this process holds them: the store
// file as last read or saved, with the journal beside it replayed on top.
// A value written goes to the end of the journal at once, one line each
// ("[key]" and the value's line) after the line naming the journal; the
// journal is folded into the store file, and removed, by every save of the
// store. A save that fails leaves the copy to be read again.
class TRegStore {
 public:
  explicit TRegStore(std::string file) : file_(std::move(file)), journalFile_(file_ + ".journal") {}

  // Held by every call that reads or changes the store.
  std::mutex Mutex;

  // Reads the file again when it is not the one held, and the journal from
  // where it was read last. A missing file is an empty store. A store
  // replaced meanwhile is read again, so the journal read is the one that
  // goes with the store read.
  void Refresh() {
    for (;;) {
      const TStoreStamp stamp = StampOf(file_);
      if (!loaded_ || !(*loaded_ == stamp)) {
        loaded_.reset();
        journal_ = {};
        Load();
        loaded_ = stamp;
      }
      try {
        if (ReadJournal() && StampOf(file_) == stamp) return;
      } catch (const ERegistryException&) {
        loaded_.reset();
        throw;
      }
      loaded_.reset();
    }
  }

  // Written whole to a new file that replaces the store; then the journal,
  // now in the store, goes. A journal that does not go would be replayed
  // over later changes (a deleted key's values back with the key), so the
  // old store, held open meanwhile, is put back and the save fails.
  void Save() {
    const int old = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    std::string failed = file_;
    int error = old < 0 && errno != ENOENT ? errno : ReplaceFileWhole(file_, Text(), 0600).Error;
    if (!error && unlink(journalFile_.c_str()) != 0 && errno != ENOENT) {
      error = errno;
      failed = journalFile_;
      PutBack(old);
    }
    if (old >= 0) close(old);
    if (error) {
      loaded_.reset();
      throw ERegistryException("Cannot write the registry store " + failed + ": " + std::strerror(error));
    }
    journal_ = {};
    unfolded_ = false;
    loaded_ = StampOf(file_);
  }

  // Folds the journal this process wrote into the store, when the lock is
  // had; false when it stays for a later save (readers replay it meanwhile).
  bool Fold() {
    if (!unfolded_) return true;
    TLock lock(*this);
    if (!lock.Held()) return false;
    try {
      Refresh();
      Save();
    } catch (const ERegistryException&) {
      return false;
    }
    return true;
  }

  // A value written into an existing key: appended to the journal under
  // the lock, after a Refresh. A line cut short by a writer that died goes
  // first; a line that cannot be written whole is taken back and raises.
  // A journal grown too long is folded in (or stays when that fails).
  void Write(const std::string& path, TRegValue value) {
    const std::string identity = journal_.Read == 0 ? kJournalHeader + RandomHex(16) + "\n" : journal_.Identity;
    const std::string line = (journal_.Read == 0 ? identity : "") + "[" + Escape(path) + "]" + ValueLine(value);
    const int fd = open(journalFile_.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) JournalFailure(errno);
    int error = ftruncate(fd, journal_.Read) == 0 ? 0 : errno;
    for (size_t done = 0; !error && done < line.size();) {
      const ssize_t n = pwrite(fd, line.data() + done, line.size() - done, journal_.Read + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) error = n < 0 ? errno : ENOSPC;
      else done += static_cast<size_t>(n);
    }
    struct stat info {};
    if (!error && fstat(fd, &info) != 0) error = errno;
    if (error && ftruncate(fd, journal_.Read) != 0) {
      // The line stays cut short: readers stop before it, the next writer
      // takes it away.
    }
    if (close(fd) != 0 && !error) error = errno;
    if (error) JournalFailure(error);
    journal_ = {info.st_dev, info.st_ino, journal_.Read + static_cast<off_t>(line.size()),
                journal_.Lines + (journal_.Read == 0 ? 2 : 1), identity};
    unfolded_ = true;
    Add(path).SetValue(std::move(value));
    if (journal_.Read <= std::max(loaded_ ? loaded_->Size : 0, kJournalFloor)) return;
    try {
      Save();
    } catch (const ERegistryException&) {
      // Readers go on replaying it; the next save folds it.
    }
  }

  // The exclusive lock every change holds from reading to writing; Held()
  // tells whether it was taken within the wait limit.
  class TLock {
   public:
    explicit TLock(const TRegStore& store)
        : lock_(LockFile(store), StrToIntDef(GetEnvironmentVariable(kWaitLimitSetting), kDefaultWaitLimit)),
          file_(store.file_) {}

    bool Held() const { return lock_.Held(); }
    std::string Failure() const { return "Cannot lock the registry store " + file_ + ": " + lock_.Failure(); }

   private:
    static std::string LockFile(const TRegStore& store) {
      ForceDirectories(RegistryDirectory());
      return store.file_ + ".lock";
    }

    TFileLock lock_;
    std::string file_;
  };

  TRegKey* Find(const std::string& path) {
    auto it = index_.find(UpperCase(path));
    return it == index_.end() ? nullptr : &keys_[it->second];
  }
  bool Exists(const std::string& path) { return path.empty() || Find(path); }

  // The key and every missing key above it.
  TRegKey& Add(const std::string& path) {
    for (size_t at = path.find(kKeyDelimiter); at != std::string::npos; at = path.find(kKeyDelimiter, at + 1))
      Insert(path.substr(0, at));
    Insert(path);
    return *Find(path);
  }

  // Removes the key and its subkeys; false when the key was not there.
  bool Remove(const std::string& path) {
    if (!Find(path)) return false;
    std::erase_if(keys_, [&](const TRegKey& k) { return IsSameOrBelow(k.Path, path); });
    index_.clear();
    for (size_t i = 0; i < keys_.size(); ++i) index_.emplace(UpperCase(keys_[i].Path), i);
    return true;
  }

 private:
  void Load() {
    keys_.clear();
    index_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return;
    std::ifstream in(file_, std::ios::binary);
    if (!in) throw ERegistryException("Cannot read the registry store " + file_);
    std::string bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<size_t>(in.gcount()));
    const std::string_view text(bytes);
    size_t from = 0, number = 0;
    while (from < text.size()) {
      size_t end = text.find('\n', from);
      if (end == std::string_view::npos) Damaged(file_, number + 1);
      ParseLine(text.substr(from, end - from), ++number);
      from = end + 1;
    }
    if (number == 0) Damaged(file_, 1);
  }

  // A key not in the store yet; false when it is there already.
  bool Insert(std::string path) {
    if (!index_.emplace(UpperCase(path), keys_.size()).second) return false;
    keys_.push_back({std::move(path), {}, {}});
    return true;
  }

  [[noreturn]] void Damaged(const std::string& file, size_t line) {
    keys_.clear();
    index_.clear();
    throw ERegistryException("The registry store " + file + " is damaged (line " + std::to_string(line) + ")");
  }

  // The store file's bytes.
  std::string Text() const {
    std::string bytes = std::string(kHeader) + "\n";
    for (const TRegKey& key : keys_) {
      bytes += "[" + Escape(key.Path) + "]\n";
      for (const TRegValue& value : key.Values) bytes += ValueLine(value);
    }
    return bytes;
  }

  // The store as it was before a save: the bytes of the old file, open in
  // old, or none; as well as it can be, the save fails all the same.
  void PutBack(int old) const {
    if (old < 0)
      unlink(file_.c_str());
    else
      CopyFileWhole(old, file_, 0600);
  }

  [[noreturn]] void JournalFailure(int error) const {
    throw ERegistryException("Cannot write the registry store " + journalFile_ + ": " + std::strerror(error));
  }

  void ParseLine(std::string_view line, size_t number) {
    if (number == 1) {
      if (line != kHeader) Damaged(file_, number);
      return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::optional<std::string> path = Unescape(line.substr(1, line.size() - 2));
      if (!path || !IsNormalKeyPath(*path) || !Insert(std::move(*path))) Damaged(file_, number);
      return;
    }
    std::optional<TRegValue> value = ParseValue(line);
    if (keys_.empty() || !value) Damaged(file_, number);
    TRegKey& key = keys_.back();
    key.ValueIndex.emplace(UpperCase(value->Name), key.Values.size());
    key.Values.push_back(std::move(*value));
  }

  // "T name=data"; none when the line is no such line.
  static std::optional<TRegValue> ParseValue(std::string_view line) {
    const size_t eq = line.find('=');
    const auto type = static_cast<TRegDataType>(line.empty() ? 0 : line[0]);
    const bool typed = type == TRegDataType::rdString || type == TRegDataType::rdInteger || type == TRegDataType::rdBinary;
    if (!typed || line.size() < 2 || line[1] != ' ' || eq == std::string_view::npos) return std::nullopt;
    std::optional<std::string> name = Unescape(line.substr(2, eq - 2));
    std::optional<std::string> data = Unescape(line.substr(eq + 1));
    if (!name || !data || (type == TRegDataType::rdInteger && !IsInteger(*data))) return std::nullopt;
    return TRegValue{std::move(*name), type, std::move(*data)};
  }

  // Replays the journal's whole lines past those read; false when the
  // journal is not the one read before (it went with a save): its inode
  // may be another's again, its first line is its own.
  bool ReadJournal() {
    const int fd = open(journalFile_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno != ENOENT) throw ERegistryException("Cannot read the registry store " + journalFile_);
      return journal_.Read == 0;
    }
    struct stat info {};
    std::string bytes;
    bool same = false;
    try {
      same = fstat(fd, &info) == 0 && info.st_size >= journal_.Read &&
             (journal_.Read == 0 || (journal_.Device == info.st_dev && journal_.Inode == info.st_ino &&
                                     ReadFrom(fd, 0, std::ssize(journal_.Identity)) == journal_.Identity));
      if (same) bytes = ReadFrom(fd, journal_.Read, info.st_size - journal_.Read);
    } catch (const ERegistryException&) {
      close(fd);
      throw;
    }
    close(fd);
    if (!same) return false;
    journal_.Device = info.st_dev;
    journal_.Inode = info.st_ino;
    size_t from = 0;
    for (size_t end; (end = bytes.find('\n', from)) != std::string::npos; from = end + 1) {
      const std::string_view line = std::string_view(bytes).substr(from, end - from);
      if (++journal_.Lines == 1) journal_.Identity = bytes.substr(from, end + 1 - from);
      if (journal_.Lines > 1 || !line.starts_with(kJournalHeader)) ReplayLine(line, journal_.Lines);
      journal_.Read += static_cast<off_t>(end + 1 - from);
    }
    return true;
  }

  // Up to count bytes of the open file from offset.
  std::string ReadFrom(int fd, off_t offset, off_t count) const {
    std::string bytes(static_cast<size_t>(count), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw ERegistryException("Cannot read the registry store " + journalFile_);
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  }

  // "[key]T name=data": the value goes into the key, when the key is there.
  void ReplayLine(std::string_view line, size_t number) {
    const size_t close = line.find(']');
    std::optional<std::string> path;
    if (!line.empty() && line[0] == '[' && close != std::string_view::npos) path = Unescape(line.substr(1, close - 1));
    std::optional<TRegValue> value = path ? ParseValue(line.substr(close + 1)) : std::nullopt;
    if (!value) Damaged(journalFile_, number);
    if (Exists(*path)) Add(*path).SetValue(std::move(*value));
  }

  std::string file_;
  std::vector<TRegKey> keys_;
  // The keys' paths in upper case to their places in keys_.
  std::unordered_map<std::string, size_t> index_;
  // The file's stamp when keys_ was read from it or saved to it; none
  // while keys_ holds no whole read.
  std::optional<TStoreStamp> loaded_;
  std::string journalFile_;
  // The journal as far as it was read (whole lines) or written.
  struct TJournalRead {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Read = 0;
    size_t Lines = 0;
    // Its first line with the line break: the line naming it, or the first
    // value of a journal from before journals were named.
    std::string Identity;
  } journal_;
  // Values this process wrote into the journal since the last save.
  bool unfolded_ = false;
};

namespace {

// The stores of this process by file name. They outlive every registry
// object (never freed), and what is not saved yet is saved at exit.
class TRegStores {
 public:
  static TRegStores& Instance() {
    static TRegStores* stores = [] {
      std::atexit([] { Instance().SaveAll(); });
      // A child saves them at its exit too: a fork waits for the store work
      // under way, so that no lock in the child is held by a thread of the
      // parent, which is not there to let it go.
      pthread_atfork([] { Instance().LockAll(); }, [] { Instance().UnlockAll(); }, [] { Instance().UnlockAll(); });
      return new TRegStores;
    }();
    return *stores;
  }

  // The root key's store; null for an unknown root key.
  TRegStore* Of(uint32_t root) {
    const char* name = RootKeyName(root);
    if (!name) return nullptr;
    const std::string file = IncludeTrailingPathDelimiter(RegistryDirectory()) + name + ".reg";
    std::lock_guard guard(mutex_);
    std::unique_ptr<TRegStore>& store = stores_[file];
    if (!store) store = std::make_unique<TRegStore>(file);
    return store.get();
  }

 private:
  void LockAll() {
    mutex_.lock();
    for (auto& [file, store] : stores_) store->Mutex.lock();
  }

  void UnlockAll() {
    for (auto& [file, store] : stores_) store->Mutex.unlock();
    mutex_.unlock();
  }

  void SaveAll() {
    std::lock_guard guard(mutex_);
    for (auto& [file, store] : stores_) {
      std::lock_guard storeGuard(store->Mutex);
      store->Fold();
    }
  }

  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<TRegStore>> stores_;
};

// The reason, when given, follows the message.
[[noreturn]] void FailedToSet(const std::string& name, const std::string& reason = "") {
  throw ERegistryException("Failed to set data for '" + name + "'" + (reason.empty() ? "" : ": " + reason));
}

[[noreturn]] void FailedToGet(const std::string& name) {
  throw ERegistryException("Failed to get data for '" + name + "'");
}

[[noreturn]] void InvalidType(const std::string& name) {
  throw ERegistryException("Invalid data type for '" + name + "'");
}

// The home directory of the account this process runs as; a store never
// goes to a directory that other users share.
std::string AccountHome() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (found && found->pw_dir && DirectoryExists(found->pw_dir) && std::string(found->pw_dir) != "/")
    return found->pw_dir;
  throw ERegistryException("No home directory for the registry: set HOME or QUAVER_REGISTRY_DIR");
}

}  // namespace

std::string RegistryDirectory() {
  const std::string setting = GetEnvironmentVariable("QUAVER_REGISTRY_DIR");
  if (!setting.empty()) return ExcludeTrailingPathDelimiter(setting);
  std::string config = GetEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.empty()) {
    std::string home = GetEnvironmentVariable("HOME");
    if (home.empty()) home = AccountHome();
    config = IncludeTrailingPathDelimiter(home) + ".config";
  }
  return IncludeTrailingPathDelimiter(config) + "quaver/registry";
}

std::string TRegistry::Resolve(const std::string& key) const {
  const bool fromRoot = !key.empty() && key[0] == kKeyDelimiter;
  return NormalizeKeyPath(fromRoot || !open_ ? key : currentPath_ + kKeyDelimiter + key);
}

TRegistry::~TRegistry() { CloseKey(); }

// An existing key opens without the lock: only a key to create takes it.
// The key open before stays open when this one does not open.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  TRegStore* store = TRegStores::Instance().Of(RootKey);
  if (!store) return false;
  const std::string path = Resolve(key);
  if (!OpenIn(*store, path, canCreate)) return false;
  CloseKey();
  open_ = true;
  currentPath_ = path;
  store_ = store;
  return true;
}

bool TRegistry::OpenIn(TRegStore& store, const std::string& path, bool canCreate) {
  std::lock_guard guard(store.Mutex);
  store.Refresh();
  if (store.Exists(path)) return true;
  if (!canCreate) return false;
  TRegStore::TLock lock(store);
  if (!lock.Held()) return false;
  store.Refresh();
  if (store.Exists(path)) return true;
  store.Add(path);
  try {
    store.Save();
  } catch (const ERegistryException&) {
    return false;
  }
  return true;
}

void TRegistry::CloseKey() {
  if (store_) {
    std::lock_guard guard(store_->Mutex);
    store_->Fold();
  }
  open_ = false;
  currentPath_.clear();
  store_ = nullptr;
}

bool TRegistry::CreateKey(const std::string& key) {
  TRegStore* store = TRegStores::Instance().Of(RootKey);
  const std::string path = Resolve(key);
  if (!store || path.empty()) throw ERegistryException("Failed to create key " + key);
  std::lock_guard guard(store->Mutex);
  TRegStore::TLock lock(*store);
  if (!lock.Held()) throw ERegistryException("Failed to create key " + key + ": " + lock.Failure());
  store->Refresh();
  if (store->Exists(path)) return true;
  store->Add(path);
  try {
    store->Save();
  } catch (const ERegistryException&) {
    throw ERegistryException("Failed to create key " + key);
  }
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  TRegStore* store = TRegStores::Instance().Of(RootKey);
  const std::string path = Resolve(key);
  if (!store || path.empty()) return false;
  std::lock_guard guard(store->Mutex);
  TRegStore::TLock lock(*store);
  if (!lock.Held()) return false;
  store->Refresh();
  if (!store->Remove(path)) return false;
  try {
    store->Save();
  } catch (const ERegistryException&) {
    return false;
  }
  return true;
}

bool TRegistry::KeyExists(const std::string& key) {
  TRegStore* store = TRegStores::Instance().Of(RootKey);
  if (!store) return false;
  std::lock_guard guard(store->Mutex);
  store->Refresh();
  return store->Exists(Resolve(key));
}

void TRegistry::WriteValue(const std::string& name, TRegDataType type, const std::string& data) {
  TRegStore* store = store_;
  if (!store) FailedToSet(name);
  std::lock_guard guard(store->Mutex);
  TRegStore::TLock lock(*store);
  if (!lock.Held()) FailedToSet(name, lock.Failure());
  store->Refresh();
  if (!store->Exists(currentPath_)) FailedToSet(name);
  try {
    store->Write(currentPath_, {name, type, data});
  } catch (const ERegistryException& e) {
    FailedToSet(name, e.Message());
  }
}

bool TRegistry::ReadValue(const std::string& name, TRegDataType& type, std::string& data) {
  TRegStore* store = store_;
  if (!store) return false;
  std::lock_guard guard(store->Mutex);
  store->Refresh();
  TRegKey* key = store->Find(currentPath_);
  TRegValue* value = key ? key->FindValue(name) : nullptr;
  if (!value) return false;
  type = value->Type;
  data = value->Data;
  return true;
}

std::string TRegistry::ReadTyped(const std::string& name, TRegDataType type) {
  TRegDataType found = type;
  std::string data;
  if (!ReadValue(name, found, data)) FailedToGet(name);
  if (found != type) InvalidType(name);
  return data;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  WriteValue(name, TRegDataType::rdString, value);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  WriteValue(name, TRegDataType::rdInteger, std::to_string(value));
}

void TRegistry::WriteFloat(const std::string& name, double value) {
  std::string bytes(sizeof value, '\0');
  std::memcpy(bytes.data(), &value, sizeof value);
  WriteValue(name, TRegDataType::rdBinary, bytes);
}

std::string TRegistry::ReadString(const std::string& name) {
  TRegDataType type = TRegDataType::rdString;
  std::string data;
  if (!ReadValue(name, type, data)) return "";
  if (type != TRegDataType::rdString) InvalidType(name);
  return data;
}

int32_t TRegistry::ReadInteger(const std::string& name) {
  return static_cast<int32_t>(std::stoll(ReadTyped(name, TRegDataType::rdInteger)));
}

double TRegistry::ReadFloat(const std::string& name) {
  const std::string bytes = ReadTyped(name, TRegDataType::rdBinary);
  double value = 0;
  if (bytes.size() != sizeof value) InvalidType(name);
  std::memcpy(&value, bytes.data(), sizeof value);
  return value;
}

}  // namespace quaver
