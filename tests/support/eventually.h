// Waiting for what another process or thread does: a poll whose limit only
// something stuck reaches, however busy the machine.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace quaver::test {

// Polls until the check holds (true) or two minutes have passed (false).
bool Eventually(const std::function<bool()>& check);

// Waits until the file exists; its content, "" when it never came. Its
// writer makes it whole at once: written under another name and renamed.
std::string AwaitFile(const std::filesystem::path& path);

}  // namespace quaver::test
