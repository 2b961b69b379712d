#include "platform/os/registry.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/os/environment.h"
#include "platform/os/file_lock.h"
#include "platform/os/paths.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/whole_file.h"

namespace quaver {

namespace {

const char* const kHeader = "QUAVER-REGISTRY 1";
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
};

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

// One root key's keys and values, as read from its store file.
class TRegStore {
 public:
  explicit TRegStore(uint32_t root) {
    if (const char* name = RootKeyName(root)) file_ = IncludeTrailingPathDelimiter(RegistryDirectory()) + name + ".reg";
  }

  bool Known() const { return !file_.empty(); }

  // A missing file is an empty store.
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
      if (end == std::string_view::npos) Damaged(number + 1);
      ParseLine(text.substr(from, end - from), ++number);
      from = end + 1;
    }
    if (number == 0) Damaged(1);
  }

  // Written whole to a temporary file that replaces the store.
  void Save() const {
    std::string bytes = std::string(kHeader) + "\n";
    for (const TRegKey& key : keys_) {
      bytes += "[" + Escape(key.Path) + "]\n";
      for (const TRegValue& value : key.Values)
        bytes += std::string(1, static_cast<char>(value.Type)) + " " + Escape(value.Name) + "=" + Escape(value.Data) + "\n";
    }
    if (const int error = ReplaceFileWhole(file_, bytes, 0600).Error)
      throw ERegistryException("Cannot write the registry store " + file_ + ": " + std::strerror(error));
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
  // A key not in the store yet; false when it is there already.
  bool Insert(std::string path) {
    if (!index_.emplace(UpperCase(path), keys_.size()).second) return false;
    keys_.push_back({std::move(path), {}});
    return true;
  }

  [[noreturn]] void Damaged(size_t line) const {
    throw ERegistryException("The registry store " + file_ + " is damaged (line " + std::to_string(line) + ")");
  }

  void ParseLine(std::string_view line, size_t number) {
    if (number == 1) {
      if (line != kHeader) Damaged(number);
      return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      std::optional<std::string> path = Unescape(line.substr(1, line.size() - 2));
      if (!path || !IsNormalKeyPath(*path) || !Insert(std::move(*path))) Damaged(number);
      return;
    }
    const size_t eq = line.find('=');
    const auto type = static_cast<TRegDataType>(line.empty() ? 0 : line[0]);
    const bool typed = type == TRegDataType::rdString || type == TRegDataType::rdInteger || type == TRegDataType::rdBinary;
    if (keys_.empty() || !typed || line.size() < 2 || line[1] != ' ' || eq == std::string_view::npos) Damaged(number);
    std::optional<std::string> name = Unescape(line.substr(2, eq - 2));
    std::optional<std::string> data = Unescape(line.substr(eq + 1));
    if (!name || !data || (type == TRegDataType::rdInteger && !IsInteger(*data))) Damaged(number);
    keys_.back().Values.push_back({std::move(*name), type, std::move(*data)});
  }

  std::string file_;
  std::vector<TRegKey> keys_;
  // The keys' paths in upper case to their places in keys_.
  std::unordered_map<std::string, size_t> index_;
};

TRegValue* FindValue(TRegKey& key, const std::string& name) {
  auto it = std::find_if(key.Values.begin(), key.Values.end(), [&](const TRegValue& v) { return SameText(v.Name, name); });
  return it == key.Values.end() ? nullptr : &*it;
}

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

// An existing key opens without the lock: only a key to create takes it.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  TRegStore store(RootKey);
  if (!store.Known()) return false;
  const std::string path = Resolve(key);
  store.Load();
  if (!store.Exists(path)) {
    if (!canCreate) return false;
    TRegStore::TLock lock(store);
    if (!lock.Held()) return false;
    store.Load();
    if (!store.Exists(path)) {
      store.Add(path);
      try {
        store.Save();
      } catch (const ERegistryException&) {
        return false;
      }
    }
  }
  open_ = true;
  currentPath_ = path;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  currentPath_.clear();
}

bool TRegistry::CreateKey(const std::string& key) {
  TRegStore store(RootKey);
  const std::string path = Resolve(key);
  if (!store.Known() || path.empty()) throw ERegistryException("Failed to create key " + key);
  TRegStore::TLock lock(store);
  if (!lock.Held()) throw ERegistryException("Failed to create key " + key + ": " + lock.Failure());
  store.Load();
  if (store.Exists(path)) return true;
  store.Add(path);
  try {
    store.Save();
  } catch (const ERegistryException&) {
    throw ERegistryException("Failed to create key " + key);
  }
  return true;
}

bool TRegistry::DeleteKey(const std::string& key) {
  TRegStore store(RootKey);
  const std::string path = Resolve(key);
  if (!store.Known() || path.empty()) return false;
  TRegStore::TLock lock(store);
  if (!lock.Held()) return false;
  store.Load();
  if (!store.Remove(path)) return false;
  try {
    store.Save();
  } catch (const ERegistryException&) {
    return false;
  }
  return true;
}

bool TRegistry::KeyExists(const std::string& key) {
  TRegStore store(RootKey);
  if (!store.Known()) return false;
  store.Load();
  return store.Exists(Resolve(key));
}

void TRegistry::WriteValue(const std::string& name, TRegDataType type, const std::string& data) {
  TRegStore store(RootKey);
  if (!open_ || !store.Known()) FailedToSet(name);
  TRegStore::TLock lock(store);
  if (!lock.Held()) FailedToSet(name, lock.Failure());
  store.Load();
  if (!store.Exists(currentPath_)) FailedToSet(name);
  TRegKey& key = store.Add(currentPath_);
  if (TRegValue* value = FindValue(key, name)) *value = {name, type, data};
  else key.Values.push_back({name, type, data});
  try {
    store.Save();
  } catch (const ERegistryException&) {
    FailedToSet(name);
  }
}

bool TRegistry::ReadValue(const std::string& name, TRegDataType& type, std::string& data) {
  TRegStore store(RootKey);
  if (!open_ || !store.Known()) return false;
  store.Load();
  TRegKey* key = store.Find(currentPath_);
  TRegValue* value = key ? FindValue(*key, name) : nullptr;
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
