/* A host in C whose process forks or exits while another of its threads is
   inside a call, through libquaver.so or, as the reference, through the
   Firebird client library alone:

     fork_exit_host LIBRARY DATABASE CASE

   LIBRARY is libquaver.so, or libfbclient.so.2 for the reference host,
   which attaches where the other connects and runs no script.
   fork-in-block:  a thread runs a block that attaches nothing; while it
                   waits in the block's progress callback, main forks; the
                   child connects to DATABASE and runs a script that makes
                   table F with one row, then exits.
   fork-in-attach: a thread makes the process's first attachment to
                   DATABASE; once the client has loaded its modules (the
                   trace plugin comes last), main forks a child after child
                   until the attachment is done; each child calls Connect
                   and a script (refused), then exit(). Forks while a module
                   runs its constructors are left out: a child forked then
                   may find the C library's exit-handler lock held, as any
                   child of a threaded process may.
   exit-in-block:  a thread runs a block that loops with no database; once
                   it runs, main returns.
   exit-in-attach: a thread makes the first attachment; main returns as it
                   begins.
   exit-in-callback: a thread runs a block whose progress callback waits;
                   main returns; once the library's exit steps are done
                   (an exit handler of the host's, registered before the
                   library was loaded), the callback returns and the host
                   waits for the call to end: CALL RETURNED.
   exit-manual-signal: Connect with disconnect=manual and a script; a thread
                   that waits on a pipe is sent SIGTERM; main returns.
   A parent waits for each child at most 20 s. It prints one line per
   event; the child's lines begin with CHILD. Before main returns it prints
   RETURNS and the monotonic clock in nanoseconds. Exit code: 0 once main
   returns, 1 for a child that did not end, 2 when the library could not be
   had. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <ibase.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "engine/quaver.h"

typedef int32_t (*TConnect)(const char*, TConnectErrorCallback);
typedef void (*TExecText2)(const char*, TStatementErrorCallback, TBeforeStatementCallback, TAfterStatementCallback,
                           TProgressCallback);
typedef ISC_STATUS (*TAttach)(ISC_STATUS*, short, const char*, isc_db_handle*, short, const char*);

enum { kMaxChildren = 12, kChildLimitMs = 20000 };

static void* library;
static int reference;
static const char* database;
static int inBlock[2], goOn[2], waiting[2];
static atomic_int attached = 0;
static const char* who = "";

static int32_t OnConnectError(const char* message) {
  printf("%sCONNECT-ERROR\t%s\n", who, message);
  return 0;
}

static int32_t OnError(const char* statementText, const char* message) {
  (void)statementText;
  printf("ERROR\t%s\n", message);
  return 0;
}

static int32_t OnChildError(const char* statementText, const char* message) {
  (void)statementText;
  printf("CHILD ERROR\t%s\n", message);
  return 0;
}

/* The first progress message tells main the block runs; then it waits
   until main lets it go on (fork-in-block), or not at all (exit-in-block,
   where main never answers and the block loops on). */
static int32_t OnProgress(const char* message) {
  static int told = 0;
  (void)message;
  if (told++) return 0;
  char byte = 1;
  if (write(inBlock[1], &byte, 1) != 1) return 0;
  if (goOn[0] >= 0 && read(goOn[0], &byte, 1) != 1) return 0;
  return 0;
}

static void RunText(const char* text, TStatementErrorCallback onError, TProgressCallback onProgress) {
  ((TExecText2)dlsym(library, "ExecScriptText2"))(text, onError, NULL, NULL, onProgress);
}

static int32_t Attach(const char* extra, TConnectErrorCallback onError) {
  if (!reference) {
    char params[4096];
    snprintf(params, sizeof params, "db_name=%s;user_name=SYSDBA;%s", database, extra);
    return ((TConnect)dlsym(library, "Connect"))(params, onError);
  }
  static const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
  ISC_STATUS_ARRAY status = {0};
  isc_db_handle handle = 0;
  ((TAttach)dlsym(library, "isc_attach_database"))(status, 0, database, &handle, sizeof dpb, dpb);
  return status[1] == 0 ? 0 : 1;
}

/* Whether the client has loaded the last of the modules of a first
   attachment, constructors run. */
static int ClientModulesLoaded(void) {
  void* module = dlopen("libfbtrace.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (module) dlclose(module);
  return module != NULL;
}

static void* BlockThread(void* text) {
  RunText(text, OnError, OnProgress);
  return NULL;
}

static void* AttachThread(void* unused) {
  (void)unused;
  Attach("", OnConnectError);
  attached = 1;
  return NULL;
}

static void* WaitingThread(void* unused) {
  (void)unused;
  char byte;
  while (read(waiting[0], &byte, 1) < 0) continue;
  return NULL;
}

/* A child drops what a thread of its parent was making at the fork, and an
   exit leaves a call it did not see end what it works with, on purpose: the
   leak checker of a sanitizer build has nothing to say about either. */
static int leavesOnPurpose;
int __lsan_is_turned_off(void);
int __lsan_is_turned_off(void) { return leavesOnPurpose; }

/* The child's own calls; what they answer is the child's to print. */
static void ChildCalls(void) {
  leavesOnPurpose = 1;
  who = "CHILD ";
  if (reference) exit(0);
  printf("CHILD CONNECT\t%d\n", (int)Attach("", OnConnectError));
  RunText("CREATE TABLE F (X INTEGER);\nCOMMIT;\nINSERT INTO F VALUES (1);\nCOMMIT;\n", OnChildError, NULL);
  printf("CHILD RAN\n");
  exit(0);
}

static pid_t Fork(void) {
  fflush(stdout);
  const pid_t child = fork();
  if (child == 0) ChildCalls();
  return child;
}

/* Waits for the child at most kChildLimitMs; 0 when it ended. */
static int AwaitChild(pid_t child) {
  const int descriptor = (int)syscall(SYS_pidfd_open, child, 0);
  struct pollfd ended = {descriptor, POLLIN, 0};
  int status = 0;
  if (descriptor < 0 || poll(&ended, 1, kChildLimitMs) != 1) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    printf("CHILD HUNG\n");
    return 1;
  }
  close(descriptor);
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) printf("CHILD SIGNAL\t%d\n", WTERMSIG(status));
  return 0;
}

static const char kWaitingBlock[] =
    "EXECUTE VLMBLOCK AS\nBEGIN\n  vlmc_Progress('in the block');\nEND;\n";
static const char kLoopingBlock[] =
    "EXECUTE VLMBLOCK AS DECLARE VARIABLE K INTEGER;\nBEGIN\n  K = 0;\n"
    "  WHILE (K >= 0) DO BEGIN\n    vlmc_Progress('looping');\n    K = K + 1;\n  END\nEND;\n";

static int ForkInBlock(void) {
  pthread_t thread;
  char byte;
  pthread_create(&thread, NULL, BlockThread, (void*)kWaitingBlock);
  if (read(inBlock[0], &byte, 1) != 1) return 2;
  const int hung = AwaitChild(Fork());
  byte = 1;
  if (write(goOn[1], &byte, 1) != 1) return 2;
  pthread_join(thread, NULL);
  return hung;
}

static int ForkInAttach(void) {
  pthread_t thread;
  pid_t children[kMaxChildren];
  int count = 0, hung = 0;
  pthread_create(&thread, NULL, AttachThread, NULL);
  while (!attached && count < kMaxChildren)
    if (ClientModulesLoaded()) children[count++] = Fork();
  pthread_join(thread, NULL);
  for (int i = 0; i < count; ++i) hung |= AwaitChild(children[i]);
  printf("FORKED\t%d\n", count);
  return hung;
}

static void ExitInBlock(void) {
  pthread_t thread;
  char byte;
  close(goOn[0]);
  goOn[0] = -1;
  pthread_create(&thread, NULL, BlockThread, (void*)kLoopingBlock);
  if (read(inBlock[0], &byte, 1) != 1) exit(2);
}

static pthread_t callThread;

/* Runs after the library's exit steps. */
static void LetTheCallbackReturn(void) {
  char byte = 1;
  leavesOnPurpose = 1;
  if (write(goOn[1], &byte, 1) != 1) _exit(2);
  pthread_join(callThread, NULL);
  printf("CALL RETURNED\n");
}

static void ExitInCallback(void) {
  char byte;
  pthread_create(&callThread, NULL, BlockThread, (void*)kWaitingBlock);
  if (read(inBlock[0], &byte, 1) != 1) exit(2);
}

static void ExitInAttach(void) {
  pthread_t thread;
  pthread_create(&thread, NULL, AttachThread, NULL);
}

static void ExitManualSignal(void) {
  pthread_t thread;
  printf("CONNECT\t%d\n", (int)Attach("disconnect=manual", OnConnectError));
  if (!reference) RunText("SELECT 1 FROM RDB$DATABASE;\n", OnError, NULL);
  pthread_create(&thread, NULL, WaitingThread, NULL);
  pthread_kill(thread, SIGTERM);
}

int main(int argc, char** argv) {
  if (argc != 4 || pipe(inBlock) != 0 || pipe(goOn) != 0 || pipe(waiting) != 0) return 2;
  const char* what = argv[3];
  reference = strstr(argv[1], "libfbclient") != NULL;
  database = argv[2];
  setvbuf(stdout, NULL, _IOLBF, 0);
  if (strcmp(argv[3], "exit-in-callback") == 0) atexit(LetTheCallbackReturn);
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  int result = 0;
  if (strcmp(what, "fork-in-block") == 0)
    result = ForkInBlock();
  else if (strcmp(what, "fork-in-attach") == 0)
    result = ForkInAttach();
  else if (strcmp(what, "exit-in-block") == 0)
    ExitInBlock();
  else if (strcmp(what, "exit-in-callback") == 0)
    ExitInCallback();
  else if (strcmp(what, "exit-in-attach") == 0)
    ExitInAttach();
  else if (strcmp(what, "exit-manual-signal") == 0)
    ExitManualSignal();
  else
    return 2;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  printf("RETURNS\t%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  return result;
}
