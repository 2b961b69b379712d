/* Preloaded into a host the tests start: close() and fsync() of a file whose
   path matches one of the patterns in QUAVER_FAIL_CLOSE (fnmatch, separated
   by ":") fail with EIO, as
   a network file system, FUSE or a quota reports a late write error. The
   close still releases the descriptor, as the kernel's does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fnmatch.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int Failing(int fd) {
  const char* pattern = getenv("QUAVER_FAIL_CLOSE");
  if (!pattern || !*pattern) return 0;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) return 0;
  path[n] = '\0';
  char patterns[4096];
  snprintf(patterns, sizeof patterns, "%s", pattern);
  char* rest = patterns;
  for (char* one = strsep(&rest, ":"); one; one = strsep(&rest, ":"))
    if (*one && fnmatch(one, path, 0) == 0) return 1;
  return 0;
}

static int Fail(void) {
  errno = EIO;
  return -1;
}

int close(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "close");
  const int failing = Failing(fd);
  const int result = real(fd);
  return result == 0 && failing ? Fail() : result;
}

int fsync(int fd) {
  static int (*real)(int);
  if (!real) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  return Failing(fd) ? Fail() : real(fd);
}
