// Masking the passwords of a statement (the text of every callback) at two
// sizes tenfold apart (100 KB and 1 MB by default, or the sizes in KB given
// as arguments): built-in calls nested in each other's arguments or left
// open, the same names inside literals, a connection string's password
// items in joined pieces and in one literal, URLs, command lines, the
// numbers of an expression, a block of such statements, and a plain
// statement of the same size. Prints the time of each (each run in a
// process of its own, on a fresh heap) and the ratio of the larger to the
// smaller; reading the text once, the ratio stays near the ratio of the
// sizes.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "engine/password_mask.h"

namespace {

struct TForm {
  const char* Name;
  std::string (*Piece)(size_t n);
};

// Each form repeats a piece up to the size.
const TForm kForms[] = {
    {"nested calls", [](size_t) -> std::string { return "vlmc_smtp_SendMail(vlmc_pop3_SetProperty(S, 'Pass', "; }},
    {"open calls", [](size_t) -> std::string { return "vlmc_smtp_SendMail('h', 25, 'u', 'p', "; }},
    {"names in literals", [](size_t) -> std::string { return "'vlmc_smtp_SendMail(' || 'vlmc_pop3_SetProperty(' || "; }},
    {"items in pieces", [](size_t) -> std::string { return "'user=u;password=' || 'S3cret;' || "; }},
    {"URLs", [](size_t) -> std::string { return "'http://host/a' 'ftp://u:p@h/f' 'http://u:p;w@h:1/?a=b@c' "; }},
    {"items in a literal", [](size_t n) -> std::string { return n == 0 ? "'a" : ";password=S3cret"; }},
    {"command lines", [](size_t) -> std::string { return "R = vlmc_Exec('gbak -b -pas S3cret a b', '', '');\n"; }},
    {"expressions", [](size_t) -> std::string { return "PASSWORD TRIM((1 + CAST(2 AS VARCHAR(9)))) || "; }},
    {"block", [](size_t n) -> std::string {
       return "  R = vlmc_smtp_SendMail('h', 25, 'u', 'p" + std::to_string(n) +
              "', vlmc_pop3_SetProperty(S, 'Password', 'x'));\n";
     }},
    {"no names", [](size_t n) -> std::string { return "  R = f('h', 25, 'u', 'p" + std::to_string(n) + "', g(S, 'x'));\n"; }},
};

std::string Statement(const TForm& form, size_t bytes) {
  std::string text = "EXECUTE VLMBLOCK AS BEGIN\n";
  for (size_t n = 0; text.size() < bytes; ++n) text += form.Piece(n);
  return text + "END";
}

// CPU seconds of one masking (the callback's text and an error message) in
// a child process of its own, so that each size starts on a fresh heap.
double SecondsInChild(const TForm& form, size_t bytes) {
  int pipe[2];
  if (::pipe(pipe) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    const std::string text = Statement(form, bytes);
    const std::clock_t start = std::clock();
    std::string masked;
    const size_t shown = quaver::MaskPasswordLiterals(text, masked).size();
    const size_t message = quaver::MaskPasswordsOfStatement("Token unknown - line 1, column 9\nx", text).size();
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    const bool written = shown > 0 && message > 0 && write(pipe[1], &seconds, sizeof seconds) == sizeof seconds;
    _exit(written ? 0 : 1);
  }
  close(pipe[1]);
  double seconds = 0;
  const bool read = ::read(pipe[0], &seconds, sizeof seconds) == sizeof seconds;
  close(pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return seconds;
}

// The best of three runs: a shared machine slows some.
double Seconds(const TForm& form, size_t bytes) {
  double best = SecondsInChild(form, bytes);
  for (int run = 1; run < 3; ++run) best = std::min(best, SecondsInChild(form, bytes));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t small = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  const size_t large = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 10 * small;
  std::printf("%-18s %10zu KB %10zu KB  ratio (sizes %.1f)\n", "form", small, large,
              static_cast<double>(large) / static_cast<double>(small));
  for (const TForm& form : kForms) {
    const double first = Seconds(form, small * 1024);
    const double second = Seconds(form, large * 1024);
    std::printf("%-18s %11.4f s %11.4f s %6.1f\n", form.Name, first, second, second / first);
  }
}
