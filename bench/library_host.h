// What the benchmarks that run libquaver.so as a host share: the library
// loaded with dlopen and its exports bound by name.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

#include "engine/quaver.h"

namespace bench {

struct TQuaver {
  int32_t (*Connect)(const char*, TConnectErrorCallback) = nullptr;
  int32_t (*Disconnect)() = nullptr;
  void (*ExecScriptFile)(const char*, TStatementErrorCallback, TBeforeStatementCallback,
                         TAfterStatementCallback) = nullptr;
};

inline TQuaver LoadQuaver(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) throw std::runtime_error(dlerror());
  TQuaver quaver;
  quaver.Connect = reinterpret_cast<decltype(quaver.Connect)>(dlsym(library, "Connect"));
  quaver.Disconnect = reinterpret_cast<decltype(quaver.Disconnect)>(dlsym(library, "Disconnect"));
  quaver.ExecScriptFile = reinterpret_cast<decltype(quaver.ExecScriptFile)>(dlsym(library, "ExecScriptFile"));
  if (!quaver.Connect || !quaver.Disconnect || !quaver.ExecScriptFile)
    throw std::runtime_error("libquaver.so lacks its exports");
  return quaver;
}

}  // namespace bench
