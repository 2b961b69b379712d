/*
 * Runs a function in a forked child that has given up root, and brings its text back through a
 * pipe. GiveToUnprivilegedUser can first hand a directory tree to the account the child will use.
 * When the process is not root, ownership and identity both stay as they are.
 */
#include "tests/support/unprivileged_child.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <system_error>

namespace quaver::test {
namespace {

struct TAccount {
  uid_t Uid = 65534;
  gid_t Gid = 65534;
};

TAccount Unprivileged() {
  const passwd* entry = getpwnam("nobody");
  return entry ? TAccount{entry->pw_uid, entry->pw_gid} : TAccount{};
}

bool Become(const TAccount& account) {
  // Groups must go before the user, since without root they can no longer be changed. Setting the
  // saved ids as well leaves no way back to root.
  return geteuid() != 0 || (setgroups(0, nullptr) == 0 && setresgid(account.Gid, account.Gid, account.Gid) == 0 &&
                            setresuid(account.Uid, account.Uid, account.Uid) == 0);
}

void WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void GiveToUnprivilegedUser(const std::filesystem::path& path) {
  if (geteuid() != 0) return;
  const TAccount account = Unprivileged();
  auto give = [&](const std::filesystem::path& entry) {
    // lchown changes a symbolic link itself and not the file it points to, which may lie outside
    // the tree.
    if (lchown(entry.c_str(), account.Uid, account.Gid) != 0)
      throw std::filesystem::filesystem_error("lchown", entry, std::error_code(errno, std::generic_category()));
  };
  give(path);
  if (!std::filesystem::is_directory(path)) return;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) give(entry.path());
}

std::string InUnprivilegedChild(const std::function<std::string()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return "(no pipe)";
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    std::string answer;
    try {
      answer = Become(Unprivileged()) ? body() : "(the child could not become nobody)";
    } catch (const std::exception& e) {
      answer = std::string("(the child raised: ") + e.what() + ")";
    } catch (...) {
      answer = "(the child raised)";
    }
    WriteAll(ends[1], answer);
    // _exit skips the exit handlers and static destructors that the child inherited from the test
    // program.
    _exit(0);
  }
  // While the parent held this end open, read would never report the end of the data.
  close(ends[1]);
  std::string answer;
  char buffer[4096];
  // The pipe is emptied before waitpid: a child with an answer larger than the pipe's buffer would
  // block in write and never end.
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  // The note is added after whatever arrived, so a partial answer stays visible in the test's
  // failure.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return answer + "(the child ended with status " + std::to_string(status) + ")";
  return answer;
}

}  // namespace quaver::test
