// A child process for what a folder must refuse. A read-only folder does
// not stop root, so where the tests run as root the child becomes the
// unprivileged account "nobody" first, and the files it works on are given
// to that account beforehand.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace quaver::test {

// Gives path and everything under it to that account, when the tests run
// as root.
void GiveToUnprivilegedUser(const std::filesystem::path& path);

// What body returns, run in a forked child (as that account when the tests
// run as root); a child that could not become it, raised or ended
// otherwise answers a text that says so.
std::string InUnprivilegedChild(const std::function<std::string()>& body);

}  // namespace quaver::test
