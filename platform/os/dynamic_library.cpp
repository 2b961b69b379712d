#include "platform/os/dynamic_library.h"

#include <utility>

#include <cxxabi.h>
#include <dlfcn.h>

namespace quaver {

TDynamicLibrary::TDynamicLibrary(TDynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      name_(std::move(other.name_)),
      lastError_(std::move(other.lastError_)) {}

TDynamicLibrary& TDynamicLibrary::operator=(TDynamicLibrary&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    name_ = std::move(other.name_);
    lastError_ = std::move(other.lastError_);
  }
  return *this;
}

bool TDynamicLibrary::Load(const std::string& name) {
  Unload();
  name_ = name;
  lastError_.clear();
  if (name.empty()) {
    lastError_ = "No library name given";
    return false;
  }
  handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* error = dlerror();
    lastError_ = error ? error : "Cannot load " + name;
  }
  return Loaded();
}

void TDynamicLibrary::Unload() {
  if (handle_) dlclose(std::exchange(handle_, nullptr));
}

void* TDynamicLibrary::Symbol(const std::string& name) const {
  return handle_ ? dlsym(handle_, name.c_str()) : nullptr;
}

void* HostSymbol(const std::string& name) {
  void* host = dlopen(nullptr, RTLD_NOW);
  if (!host) return nullptr;
  // The address stays valid after closing: the main program is never unloaded.
  void* symbol = dlsym(host, name.c_str());
  dlclose(host);
  return symbol;
}

std::string HostVersionInfo() {
  const char* text = static_cast<const char*>(HostSymbol("quaver_host_version_info"));
  return text ? text : "";
}

void PinModuleOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return;
  // RTLD_NOLOAD finds the loaded module without loading anything; the main
  // program answers to no file name, and needs no pin.
  if (void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

namespace {
// Stands for a module that registered the handlers; none has this address.
char roomMaker;
void DoNothingAtExit(void*) {}
// Out of the optimizer's sight, which drops the registration of a handler
// that does nothing.
void (*volatile doNothingAtExit)(void*) = DoNothingAtExit;
}  // namespace

void MakeRoomForExitHandlers(int count) {
  for (int i = 0; i < count; ++i) __cxxabiv1::__cxa_atexit(doNothingAtExit, nullptr, &roomMaker);
  // Run (doing nothing), their places are free for the next registrations.
  __cxxabiv1::__cxa_finalize(&roomMaker);
}

void PinModule(const char* name) {
  if (void* handle = dlopen(name, RTLD_NOW | RTLD_NODELETE)) dlclose(handle);
}

}  // namespace quaver
