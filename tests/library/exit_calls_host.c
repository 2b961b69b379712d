/* A host in C whose threads keep calling the library while the process
   ends:

     exit_calls_host LIBRARY HOW PAUSE_US

   Each of kWorkers threads runs a script in a loop, with no database (every
   call fails), PAUSE_US microseconds apart (0: none). Once each has made a
   call, main ends the process: HOW is "exit" (exit(0)) or "return". An exit
   handler of the host's, registered before the library was loaded, runs
   after the library's exit steps: it makes a call of each export, printing

     LATE CONNECT   <answer> <error message>
     LATE SCRIPT    <error message>
     LATE DISCONNECT <answer>

   then waits until each worker has made kLateCalls calls that began after
   it did, and prints one line per worker:

     WORKER  <error message of its first such call>  <1: the same for all>

   Exit code: 0 once the handler is done, 2 when the library could not be
   had. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "engine/quaver.h"

typedef int32_t (*TConnect)(const char*, TConnectErrorCallback);
typedef int32_t (*TDisconnect)(void);
typedef void (*TExecText)(const char*, TStatementErrorCallback, TBeforeStatementCallback, TAfterStatementCallback);

enum { kWorkers = 3, kLateCalls = 3, kMessageSize = 256 };

static void* library;
static long pauseUs;
static atomic_int ending = 0;
/* One byte per worker once it has made a call, and once it has made its
   late calls. */
static int calling[2], lateDone[2];

struct TWorker {
  char Message[kMessageSize];
  char FirstLate[kMessageSize];
  int LateCalls;
  int Same;
};
static struct TWorker workers[kWorkers];
static _Thread_local struct TWorker* self;
static char lateMessage[kMessageSize];

static void Keep(char* into, const char* message) {
  snprintf(into, kMessageSize, "%s", message ? message : "(null)");
}

static int32_t OnWorkerError(const char* statementText, const char* message) {
  (void)statementText;
  Keep(self->Message, message);
  return 0;
}

static int32_t OnLateError(const char* statementText, const char* message) {
  (void)statementText;
  Keep(lateMessage, message);
  return 0;
}

static int32_t OnLateConnectError(const char* message) {
  Keep(lateMessage, message);
  return 0;
}

static void Tell(int descriptor) {
  char byte = 1;
  if (write(descriptor, &byte, 1) != 1) _exit(2);
}

static void AwaitAll(int descriptor) {
  char byte;
  for (int i = 0; i < kWorkers; ++i)
    if (read(descriptor, &byte, 1) != 1) _exit(2);
}

/* A call that began once the handler had begun. */
static void NoteLateCall(struct TWorker* worker) {
  if (worker->LateCalls++ == 0) {
    memcpy(worker->FirstLate, worker->Message, kMessageSize);
    worker->Same = 1;
  } else if (strcmp(worker->FirstLate, worker->Message) != 0) {
    worker->Same = 0;
  }
  if (worker->LateCalls == kLateCalls) Tell(lateDone[1]);
}

static void* Worker(void* slot) {
  TExecText exec = (TExecText)dlsym(library, "ExecScriptText");
  const struct timespec pause = {0, pauseUs * 1000};
  self = slot;
  for (int calls = 0;; ++calls) {
    const int late = ending;
    self->Message[0] = 0;
    exec("SELECT 1 FROM RDB$DATABASE;\n", OnWorkerError, NULL, NULL);
    if (calls == 0) Tell(calling[1]);
    if (late) NoteLateCall(self);
    if (pauseUs) nanosleep(&pause, NULL);
  }
  return NULL;
}

/* A sanitizer build's leak checker runs while the workers still loop: what
   they are making then is not left behind. */
int __lsan_is_turned_off(void);
int __lsan_is_turned_off(void) { return ending; }

static void AfterTheLibrary(void) {
  ending = 1;
  lateMessage[0] = 0;
  const int connected = ((TConnect)dlsym(library, "Connect"))("db_name=/nowhere.fdb", OnLateConnectError);
  printf("LATE CONNECT\t%d\t%s\n", connected, lateMessage);
  lateMessage[0] = 0;
  ((TExecText)dlsym(library, "ExecScriptText"))("SELECT 1 FROM RDB$DATABASE;\n", OnLateError, NULL, NULL);
  printf("LATE SCRIPT\t%s\n", lateMessage);
  printf("LATE DISCONNECT\t%d\n", ((TDisconnect)dlsym(library, "Disconnect"))());
  AwaitAll(lateDone[0]);
  for (int i = 0; i < kWorkers; ++i) printf("WORKER\t%s\t%d\n", workers[i].FirstLate, workers[i].Same);
}

int main(int argc, char** argv) {
  if (argc != 4 || pipe(calling) != 0 || pipe(lateDone) != 0) return 2;
  const int byExit = strcmp(argv[2], "exit") == 0;
  pauseUs = atol(argv[3]);
  setvbuf(stdout, NULL, _IOLBF, 0);
  atexit(AfterTheLibrary);
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  pthread_t thread;
  for (int i = 0; i < kWorkers; ++i) pthread_create(&thread, NULL, Worker, &workers[i]);
  AwaitAll(calling[0]);
  printf("ENDS\n");
  if (byExit) exit(0);
  return 0;
}
