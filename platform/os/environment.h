// The process environment and where this program and its modules live.
#pragma once

#include <string>

namespace quaver {

// The variable's value; empty when it is not set.
std::string GetEnvironmentVariable(const std::string& name);
bool EnvironmentVariableExists(const std::string& name);
// Sets (replacing) a variable for this process and the children it starts.
// Not safe while another thread reads the environment.
bool SetEnvironmentVariable(const std::string& name, const std::string& value);
bool UnsetEnvironmentVariable(const std::string& name);

// The full path of the running executable, symbolic links resolved
// (ParamStr(0) of the class library).
std::string ExecutableFileName();
// The full path of the executable or shared object that contains the given
// code or data address; empty when no loaded module holds it.
std::string ModuleFileName(const void* address);
// ExtractFilePath of ModuleFileName: the module's directory with a trailing "/".
std::string ModuleDirectory(const void* address);

}  // namespace quaver
