/*
 * Looks variables up through the platform layer and expands references in one left-to-right pass,
 * so an inserted value is not itself expanded.
 */
#include "engine/environment_vars.h"

#include "platform/os/environment.h"

namespace quaver {

bool GetEnvVariable(const std::string& name, std::string& output, bool expand) {
  output = GetEnvironmentVariable(name);
  if (output.empty()) return false;
  if (expand) ExpandEnvironmentVars(output);
  return true;
}

bool ExpandEnvironmentVars(std::string& text) {
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    // Only the opening '%' of an unset name is copied, so its closing one may open the next
    // reference: with only B set, "%A%B%" becomes "%A" and B's value.
    const size_t close = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
    const std::string name = close == std::string::npos ? std::string() : text.substr(i + 1, close - i - 1);
    if (!name.empty() && EnvironmentVariableExists(name)) {
      result += GetEnvironmentVariable(name);
      i = close + 1;
    } else {
      result += text[i++];
    }
  }
  text = std::move(result);
  return true;
}

}  // namespace quaver
