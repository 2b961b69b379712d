/* Preloaded into every test program and what it starts. The engine finds
   ICU by asking dlopen for some two hundred versions by bare file name
   (libicuuc.so.4 up to the one installed), and every miss makes the loader
   map and unmap its cache: an unmap costs a TLB flush, which under a
   hypervisor takes most of an isql-fb run. Here a bare ICU name that is in
   none of the system's library folders goes to dlopen as a path, so the
   miss is one failed open with the loader's own error; a name that is there
   goes to dlopen as it came. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static const char* const Folders[] = {"/usr/lib/" QUAVER_LIBRARY_ARCH, "/lib/" QUAVER_LIBRARY_ARCH, "/usr/lib",
                                      "/lib", NULL};

static int IsBareIcuName(const char* name) {
  return name && !strchr(name, '/') &&
         (strncmp(name, "libicuuc.so.", 12) == 0 || strncmp(name, "libicui18n.so.", 14) == 0);
}

static int IsInstalled(const char* name) {
  char path[4096];
  for (const char* const* folder = Folders; *folder; ++folder) {
    snprintf(path, sizeof path, "%s/%s", *folder, name);
    if (access(path, F_OK) == 0) return 1;
  }
  return 0;
}

void* dlopen(const char* name, int flags) {
  static void* (*next)(const char*, int);
  if (!next) next = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
  if (!IsBareIcuName(name) || IsInstalled(name)) return next(name, flags);
  char missing[4096];
  snprintf(missing, sizeof missing, "%s/%s", Folders[0], name);
  return next(missing, flags);
}
