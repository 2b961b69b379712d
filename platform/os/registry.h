// TRegistry: the Windows registry's keys and typed values, kept in files.
// Each root key is one store file in the registry directory (the setting
// QUAVER_REGISTRY_DIR, by default quaver/registry in the user's config
// directory: XDG_CONFIG_HOME, else .config in HOME or, without HOME, in the
// account's home). Key paths are separated by "\" and compare without
// regard to case. A process holds each store in memory once, shared by all
// its registry objects, and reads it again only when the file has changed.
// Every change takes an exclusive lock (TFileLock) waited for at most
// QUAVER_REGISTRY_WAIT_LIMIT milliseconds and is checked against the store
// as it is then. A value written goes at once to the end of a journal
// beside the store (<store>.journal), which readers replay on top of the
// store; key creation and deletion, the close of a key written into
// (CloseKey, opening another key, the object's end, the process's end) and
// a journal grown longer than the store (and than 64 KiB) save the store
// with the journal folded in. A journal's first line names it, so a reader
// never takes a new journal for the one it read before. A save writes the
// store whole to a new temporary file beside it renamed over the old one,
// under the lock, over the store as another process may have left it, and
// then removes the journal; a save that fails leaves the process's copy as
// the store is. A store or journal that does not read back raises
// ERegistryException and is never written. Without the lock OpenKey and
// DeleteKey answer false, CreateKey and the writes fail with their message
// and the lock's reason; a write the journal cannot take (a full disk)
// fails with the system's reason.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

namespace quaver {

QUAVER_EXCEPTION_CLASS(ERegistryException, Exception);

inline constexpr uint32_t HKEY_CLASSES_ROOT = 0x80000000U;
inline constexpr uint32_t HKEY_CURRENT_USER = 0x80000001U;
inline constexpr uint32_t HKEY_LOCAL_MACHINE = 0x80000002U;
inline constexpr uint32_t HKEY_USERS = 0x80000003U;
inline constexpr uint32_t HKEY_CURRENT_CONFIG = 0x80000005U;
inline constexpr uint32_t KEY_ALL_ACCESS = 0xF003FU;

enum class TRegDataType : char { rdString = 'S', rdInteger = 'D', rdBinary = 'B' };

// The directory of the store files; raises ERegistryException when there
// is no home directory to put it in.
std::string RegistryDirectory();

class TRegStore;

class TRegistry {
 public:
  uint32_t RootKey = HKEY_CURRENT_USER;
  uint32_t Access = KEY_ALL_ACCESS;

  TRegistry() = default;
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  // Closes the open key.
  ~TRegistry();

  // The open key's path below the root; empty when none is open or the
  // root itself is.
  const std::string& CurrentPath() const { return currentPath_; }
  bool HasCurrentKey() const { return open_; }

  // A key starting with "\" is taken from the root, any other below the
  // open key. True when the key is open afterwards.
  bool OpenKey(const std::string& key, bool canCreate);
  // Folds the values written meanwhile into the store; when the store
  // cannot be locked or written they stay in the journal for a later save.
  void CloseKey();
  // Raises "Failed to create key KEY" when it cannot.
  bool CreateKey(const std::string& key);
  // The key with all its subkeys; false when there was no such key.
  bool DeleteKey(const std::string& key);
  bool KeyExists(const std::string& key);

  // Writes to the open key; "Failed to set data for 'NAME'" when none is
  // open or the store cannot be written.
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  // Floats, dates and times: 8 binary bytes of the double.
  void WriteFloat(const std::string& name, double value);

  // Empty when the value is missing.
  std::string ReadString(const std::string& name);
  // "Failed to get data for 'NAME'" when missing, "Invalid data type for
  // 'NAME'" when of another type.
  int32_t ReadInteger(const std::string& name);
  bool ReadBool(const std::string& name) { return ReadInteger(name) != 0; }
  double ReadFloat(const std::string& name);

 private:
  // The path below the root that a key names.
  std::string Resolve(const std::string& key) const;
  // True when the key is in the store, created there when asked.
  static bool OpenIn(TRegStore& store, const std::string& path, bool canCreate);
  void WriteValue(const std::string& name, TRegDataType type, const std::string& data);
  // False when the value is missing; its type and bytes otherwise.
  bool ReadValue(const std::string& name, TRegDataType& type, std::string& data);
  std::string ReadTyped(const std::string& name, TRegDataType type);

  bool open_ = false;
  std::string currentPath_;
  // The store the open key is in.
  TRegStore* store_ = nullptr;
};

}  // namespace quaver
