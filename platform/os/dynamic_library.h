// A shared library loaded at run time (dlopen), unloaded with its owner, and
// the data symbols a host executable exports for the library.
#pragma once

#include <string>

namespace quaver {

class TDynamicLibrary {
 public:
  TDynamicLibrary() = default;
  explicit TDynamicLibrary(const std::string& name) { Load(name); }
  ~TDynamicLibrary() { Unload(); }
  TDynamicLibrary(TDynamicLibrary&& other) noexcept;
  TDynamicLibrary& operator=(TDynamicLibrary&& other) noexcept;
  TDynamicLibrary(const TDynamicLibrary&) = delete;
  TDynamicLibrary& operator=(const TDynamicLibrary&) = delete;

  // Loads the library (a path, or a name the loader searches for), unloading
  // the one held before; false on failure, with the loader's text in LastError.
  bool Load(const std::string& name);
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }
  // The name Load was given.
  const std::string& Name() const { return name_; }
  const std::string& LastError() const { return lastError_; }

  // The symbol's address; nullptr when the library lacks it or none is loaded.
  void* Symbol(const std::string& name) const;
  // Symbol cast to a function pointer or data pointer type.
  template <class T>
  T SymbolAs(const std::string& name) const {
    return reinterpret_cast<T>(Symbol(name));
  }

 private:
  void* handle_ = nullptr;
  std::string name_;
  std::string lastError_;
};

// The address of a symbol the host executable exports (it must be linked
// with its symbols exported, e.g. CMake's ENABLE_EXPORTS); nullptr when absent.
void* HostSymbol(const std::string& name);

// Keeps the module (executable or library) that holds address loaded until
// the process ends, whatever dlclose its loader calls: code that another
// library will call back later must not go away under it.
void PinModuleOf(const void* address);

// Loads the library (a name the loader searches for) where there is one, and
// keeps it loaded until the process ends.
void PinModule(const char* name);

// Frees room for count exit handlers ahead of their registration: a library
// loaded later then registers its handlers without allocating memory under
// the exit handlers' lock, which another thread's fork (which holds the
// allocator's locks) would leave held in the child, whose exit() would wait
// for ever.
void MakeRoomForExitHandlers(int count);

// The host's version text, "FileVersion=5.3.7.120", one item a line; empty
// when the host defines none. A host defines it with QUAVER_HOST_VERSION_INFO.
std::string HostVersionInfo();

}  // namespace quaver

// Defines the host's version text, e.g. QUAVER_HOST_VERSION_INFO("FileVersion=5.3.7.120\n").
#define QUAVER_HOST_VERSION_INFO(text)                                        \
  extern "C" __attribute__((visibility("default"), used)) const char         \
      quaver_host_version_info[] = text
