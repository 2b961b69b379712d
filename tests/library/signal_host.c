/* A host in C that holds no signal and sets no handler, stopped by SIGTERM
   on one of the ways a stop reaches a library call:

     signal_host LIBRARY DATABASE SCRIPT MODE MARK

   threads: the script runs on a worker thread that holds SIGINT and
            SIGTERM, two more threads keep calling in from its first
            statement on (refused while it runs), and the process is sent SIGTERM once the script opens
            the FIFO MARK for writing;
   thread:  the worker that runs the script is sent SIGTERM alone
            (pthread_kill) once the script opens MARK;
   raise:   the before-statement callback raises SIGTERM for the first
            statement whose text holds MARK;
   connect: Connect goes to a listener of this host on 127.0.0.1 that never
            answers; the process is sent SIGTERM once the listener has the
            connection, which it then closes. DATABASE is ignored: the
            script connects itself.

   It prints the error and after-statement callbacks as quaver-run does,
   and REFUSED once a call was refused. Exit code: 0 once the script call
   returned, 2 when the library could not be had. */
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/quaver.h"
#include "tests/library/signalling_listener.h"

typedef int32_t (*TConnect)(const char*, TConnectErrorCallback);
typedef void (*TExecFile)(const char*, TStatementErrorCallback, TBeforeStatementCallback, TAfterStatementCallback,
                          TProgressCallback);

static TConnect connectTo;
static TExecFile execScriptFile2;
static const char* mode;
static const char* mark;
static const char* database;
static const char* script;
static pthread_t worker;
static atomic_int running = 1;
static atomic_int refused = 0;
static pthread_t callers[2];
static int calling = 0;

static int32_t OnError(const char* statementText, const char* message) {
  printf("ERROR\t%s\t%s\n", statementText, message);
  fflush(stdout);
  return 0;
}

static void* CallIn(void* unused);

static int32_t OnBefore(const char* statementText, const char* progressText) {
  (void)progressText;
  /* The callers begin once the script is under way. */
  if (strcmp(mode, "threads") == 0 && calling == 0)
    for (; calling < 2; ++calling) pthread_create(&callers[calling], NULL, CallIn, NULL);
  if (strcmp(mode, "raise") == 0 && mark && strstr(statementText, mark)) {
    mark = NULL;
    raise(SIGTERM);
  }
  return 0;
}

static int32_t OnAfter(const char* sourceText, int32_t succeeded) {
  printf("AFTER\t%d\t%s\n", (int)succeeded, sourceText);
  fflush(stdout);
  return 0;
}

static int32_t OnRefused(const char* statementText, const char* message) {
  (void)statementText;
  (void)message;
  atomic_store(&refused, 1);
  return 0;
}

static void ConnectTo(const char* name) {
  char params[4096];
  snprintf(params, sizeof params, "db_name=%s;user_name=SYSDBA", name);
  if (connectTo(params, NULL) != 0) printf("CONNECT FAILED\n");
  fflush(stdout);
}

/* Waits until the script opens the FIFO for writing, then signals. */
static void* Signaller(void* unused) {
  (void)unused;
  int fifo = open(mark, O_RDONLY);
  if (fifo < 0) return NULL;
  if (strcmp(mode, "thread") == 0)
    pthread_kill(worker, SIGTERM);
  else
    kill(getpid(), SIGTERM);
  char buffer[16];
  while (read(fifo, buffer, sizeof buffer) > 0) {
  }
  close(fifo);
  return NULL;
}


static void* RunScript(void* unused) {
  (void)unused;
  if (strcmp(mode, "threads") == 0) {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, NULL);
  }
  if (strcmp(mode, "connect") == 0)
    ConnectToSignallingListener(ConnectTo);
  else
    ConnectTo(database);
  execScriptFile2(script, OnError, OnBefore, OnAfter, NULL);
  atomic_store(&running, 0);
  return NULL;
}

/* Calls in while the script runs; each call is refused or runs a script
   that connects nowhere. */
static void* CallIn(void* unused) {
  (void)unused;
  while (atomic_load(&running)) execScriptFile2("/dev/null", OnRefused, NULL, NULL, NULL);
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 6) return 2;
  database = argv[2];
  script = argv[3];
  mode = argv[4];
  mark = argv[5];
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  connectTo = (TConnect)dlsym(library, "Connect");
  execScriptFile2 = (TExecFile)dlsym(library, "ExecScriptFile2");
  if (!connectTo || !execScriptFile2) return 2;
  pthread_t signaller;
  if (strcmp(mode, "threads") == 0 || strcmp(mode, "thread") == 0) {
    pthread_create(&signaller, NULL, Signaller, NULL);
    pthread_detach(signaller);
  }
  pthread_create(&worker, NULL, RunScript, NULL);
  pthread_join(worker, NULL);
  for (int i = 0; i < calling; ++i) pthread_join(callers[i], NULL);
  if (atomic_load(&refused)) printf("REFUSED\n");
  return 0;
}
