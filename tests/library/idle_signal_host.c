/* A host in C that takes a stop signal while it sits idle between calls,
   through libquaver.so or, as the reference, through the Firebird client
   library alone:

     idle_signal_host LIBRARY DATABASE CASE

   LIBRARY is libquaver.so, or libfbclient.so.2 for the reference host,
   which attaches where the other connects and runs nothing.
   exit-connect, exit-manual, exit-call: Connect (with disconnect=manual
            and one script call; or only a script call that connects
            itself), sleep until SIGTERM cuts the sleep short, return from
            main;
   exit-in-connect: SIGTERM comes while Connect waits on a listener of the
            host's own on 127.0.0.1, which then closes the connection; a
            script call that connects itself follows, then the return;
   ignored: SIGINT ignored as the host starts; a SIGINT and a child that
            sends itself one before Connect, then a script call;
   early:   SIGINT, left at its default action, sent to the process after
            the load and before the first Connect (which follows);
   own-before, own-after: a SIGINT handler of the host's own, installed
            before or after the library is loaded; SIGINT cuts the sleep
            after Connect short, then Connect and a script call again.
   The signal comes once the main thread sleeps. It prints what the calls
   answer, one line each. Exit code: 0 once main returns, 2 when the
   library could not be had. */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <ibase.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "engine/quaver.h"
#include "tests/library/signalling_listener.h"

extern char** environ;

typedef int32_t (*TConnect)(const char*, TConnectErrorCallback);
typedef void (*TExecText)(const char*, TStatementErrorCallback, TBeforeStatementCallback, TAfterStatementCallback);
typedef ISC_STATUS (*TAttach)(ISC_STATUS*, short, const char*, isc_db_handle*, short, const char*);
typedef ISC_STATUS (*TDetach)(ISC_STATUS*, isc_db_handle*);
typedef ISC_LONG (*TInterpret)(char*, unsigned, const ISC_STATUS**);

static void* library;
static int reference;
static const char* database;
static pthread_t mainThread;
static pid_t mainTask;
static volatile sig_atomic_t handled = 0;

static void OwnHandler(int number) {
  (void)number;
  handled = 1;
}

static int32_t OnConnectError(const char* message) {
  printf("CONNECT-ERROR\t%s\n", message);
  return 0;
}

static int32_t OnError(const char* statementText, const char* message) {
  printf("ERROR\t%s\t%s\n", statementText, message);
  return 0;
}

static void Attach(const char* name, const char* extra) {
  char params[4096];
  if (!reference) {
    snprintf(params, sizeof params, "db_name=%s;user_name=SYSDBA;%s", name, extra);
    printf("CONNECT\t%d\n", (int)((TConnect)dlsym(library, "Connect"))(params, OnConnectError));
    return;
  }
  static const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
  ISC_STATUS_ARRAY status = {0};
  isc_db_handle handle = 0;
  ((TAttach)dlsym(library, "isc_attach_database"))(status, 0, name, &handle, sizeof dpb, dpb);
  printf("CONNECT\t%d\n", status[1] == 0 ? 0 : 1);
  if (status[1] != 0) {
    char message[512];
    const ISC_STATUS* cursor = status;
    ((TInterpret)dlsym(library, "fb_interpret"))(message, sizeof message, &cursor);
    printf("CONNECT-ERROR\t%s\n", message);
  }
  if (strcmp(extra, "disconnect=manual") != 0 && handle) ((TDetach)dlsym(library, "isc_detach_database"))(status, &handle);
}

static void AttachPlain(const char* name) { Attach(name, ""); }

static void Run(const char* script) {
  if (reference) return;
  ((TExecText)dlsym(library, "ExecScriptText"))(script, OnError, NULL, NULL);
  printf("RAN\n");
}

static void RunConnecting(void) {
  char script[4096];
  snprintf(script, sizeof script, "CONNECT '%s' USER 'SYSDBA';\nSELECT 1 FROM RDB$DATABASE;\n", database);
  if (reference)
    Attach(database, "");
  else
    Run(script);
}

/* The signal goes to the main thread once it sleeps: the sleep fails with
   EINTR, as a host's idle wait does. */
static int MainSleeps(void) {
  char path[64], line[64] = {0};
  snprintf(path, sizeof path, "/proc/self/task/%d/syscall", (int)mainTask);
  FILE* file = fopen(path, "re");
  if (!file) return 0;
  const int read = fgets(line, sizeof line, file) != NULL;
  fclose(file);
  return read && strncmp(line, "230 ", 4) == 0;
}

static void* Signaller(void* number) {
  while (!MainSleeps()) sched_yield();
  pthread_kill(mainThread, (int)(intptr_t)number);
  return NULL;
}

static void SleepUntilSignalled(int number) {
  pthread_t signaller;
  pthread_create(&signaller, NULL, Signaller, (void*)(intptr_t)number);
  struct timespec wait = {600, 0};
  const int slept = clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, NULL);
  pthread_join(signaller, NULL);
  printf("WOKEN\t%s\n", slept == EINTR ? "EINTR" : "other");
  fflush(stdout);
}

static const char* Disposition(int number) {
  struct sigaction current;
  sigaction(number, NULL, &current);
  if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) return "ignored";
  if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL) return "default";
  return "caught";
}


/* A child keeps what the host ignores: it survives its own SIGINT. */
static void StartChild(void) {
  char* argv[] = {"/bin/sh", "-c", "kill -INT $$; printf 'CHILD\\tsurvived\\n'", NULL};
  pid_t child;
  fflush(stdout);
  if (posix_spawn(&child, argv[0], NULL, NULL, argv, environ) != 0) return;
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) printf("CHILD\tended by signal %d\n", WTERMSIG(status));
}

static void OwnHandlerInstalled(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OwnHandler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, NULL);
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  setvbuf(stdout, NULL, _IOLBF, 0);
  database = argv[2];
  const char* what = argv[3];
  reference = strstr(argv[1], "libfbclient") != NULL;
  mainThread = pthread_self();
  mainTask = (pid_t)syscall(SYS_gettid);
  if (strcmp(what, "ignored") == 0) signal(SIGINT, SIG_IGN);
  if (strcmp(what, "own-before") == 0) OwnHandlerInstalled();
  library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  if (strcmp(what, "own-after") == 0) OwnHandlerInstalled();
  if (strcmp(what, "exit-connect") == 0) {
    Attach(database, "");
    SleepUntilSignalled(SIGTERM);
  } else if (strcmp(what, "exit-manual") == 0) {
    Attach(database, "disconnect=manual");
    Run("SELECT 1 FROM RDB$DATABASE;\n");
    SleepUntilSignalled(SIGTERM);
  } else if (strcmp(what, "exit-call") == 0) {
    RunConnecting();
    SleepUntilSignalled(SIGTERM);
  } else if (strcmp(what, "exit-in-connect") == 0) {
    ConnectToSignallingListener(AttachPlain);
    RunConnecting();
  } else if (strcmp(what, "early") == 0) {
    kill(getpid(), SIGINT);
    Attach(database, "");
  } else if (strcmp(what, "ignored") == 0) {
    printf("LOADED\t%s\n", Disposition(SIGINT));
    kill(getpid(), SIGINT);
    StartChild();
    RunConnecting();
  } else {
    Attach(database, "");
    SleepUntilSignalled(SIGINT);
    printf("HANDLED\t%d\n", (int)handled);
    Attach(database, "");
    Run("SELECT 1 FROM RDB$DATABASE;\n");
  }
  printf("RETURNS\n");
  return 0;
}
