/*
 * Reads and changes the process environment and finds the paths of the running executable and of
 * loaded modules. The variable functions check the name first, so a malformed one reads as unset
 * or makes a change return false. ModuleDirectory builds on ModuleFileName, which turns to
 * ExecutableFileName for the main program.
 */
#include "platform/os/environment.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <dlfcn.h>
#include <link.h>

#include "platform/os/paths.h"

namespace quaver {

namespace fs = std::filesystem;

namespace {

// A valid name is not empty and holds neither "=" nor NUL.
bool ValidVariableName(const std::string& name) {
  // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
  return !name.empty() && name.find_first_of(std::string("=\0", 2)) == std::string::npos;
}

std::string ResolvedPath(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return ec ? path.string() : resolved.string();
}

}  // namespace

std::string GetEnvironmentVariable(const std::string& name) {
  const char* value = ValidVariableName(name) ? std::getenv(name.c_str()) : nullptr;
  return value ? value : "";
}

bool EnvironmentVariableExists(const std::string& name) {
  return ValidVariableName(name) && std::getenv(name.c_str()) != nullptr;
}

bool SetEnvironmentVariable(const std::string& name, const std::string& value) {
  // setenv takes a C string, so a value with a NUL inside would be cut short without an error.
  return ValidVariableName(name) && value.find('\0') == std::string::npos &&
         setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool UnsetEnvironmentVariable(const std::string& name) {
  return ValidVariableName(name) && unsetenv(name.c_str()) == 0;
}

std::string ExecutableFileName() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string ModuleFileName(const void* address) {
  Dl_info info{};
  link_map* module = nullptr;
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) || !module) return {};
  // The main program's entry has no name of its own.
  if (!module->l_name || !*module->l_name) return ExecutableFileName();
  return ResolvedPath(module->l_name);
}

std::string ModuleDirectory(const void* address) { return ExtractFilePath(ModuleFileName(address)); }

}  // namespace quaver
