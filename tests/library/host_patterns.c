/* Hosts in C that use the library as real programs do: workers forked
   before any attachment (a pre-forking server), a daemon made before its
   first call, a child forked once the parent has attached, and calls made on
   coroutine stacks that were mapped before their thread; and one that runs
   a script text and leaves SIGINT and SIGTERM to the handlers installed.

     host_patterns LIBRARY prefork DATABASE...
     host_patterns LIBRARY daemon DATABASE RESULT
     host_patterns LIBRARY attached DATABASE
     host_patterns LIBRARY coroutine DATABASE KB...
     host_patterns LIBRARY script DATABASE TEXT

   Each database is fresh; a worker, the daemon and each coroutine run the
   script of RunWork on theirs. The exit code is the number of
   failures, which go to standard error; the daemon writes its exit code to
   RESULT instead (whole, by a rename). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include "engine/quaver.h"

static const char kForkedMessage[] = "The library cannot be called in a process forked from its host";

static int32_t (*connectTo)(const char*, TConnectErrorCallback);
static int32_t (*disconnect)(void);
static void (*execScriptText)(const char*, TStatementErrorCallback, TBeforeStatementCallback,
                              TAfterStatementCallback);

static int failures;
static char lastMessage[512];

static int32_t NoteConnectError(const char* message) {
  snprintf(lastMessage, sizeof lastMessage, "%s", message);
  return 0;
}

static int32_t NoteError(const char* statementText, const char* message) {
  ++failures;
  snprintf(lastMessage, sizeof lastMessage, "%s", message);
  fprintf(stderr, "[%d] error: %s: %s\n", (int)getpid(), statementText, message);
  return 0;
}

static void Fail(const char* what) {
  ++failures;
  fprintf(stderr, "[%d] %s (%s)\n", (int)getpid(), what, lastMessage);
}

static int Bind(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 0;
  }
  connectTo = (int32_t(*)(const char*, TConnectErrorCallback))dlsym(library, "Connect");
  disconnect = (int32_t(*)(void))dlsym(library, "Disconnect");
  execScriptText = (void (*)(const char*, TStatementErrorCallback, TBeforeStatementCallback,
                             TAfterStatementCallback))dlsym(library, "ExecScriptText");
  return connectTo && disconnect && execScriptText;
}

/* The table (unless it is there), a block that puts the number in twice,
   and a commit. */
static void RunWork(const char* database, int number, int makeTable) {
  char params[1024], script[512];
  snprintf(params, sizeof params, "db_name=%s;user_name=SYSDBA", database);
  snprintf(script, sizeof script,
           "%sEXECUTE VLMBLOCK AS DECLARE VARIABLE K INTEGER;\nBEGIN\n"
           "  FOR K = 1 TO 2 DO INSERT INTO T VALUES (%d);\nEND;\nCOMMIT;\n",
           makeTable ? "CREATE TABLE T (X INTEGER);\nCOMMIT;\n" : "", number);
  if (connectTo(params, NoteConnectError) != 0)
    Fail("Connect failed");
  else
    execScriptText(script, NoteError, NULL, NULL);
}

/* The parent's own call reaches no database: its workers are fresh hosts
   all the same. */
static int Prefork(int count, char** databases) {
  execScriptText("EXECUTE VLMBLOCK AS DECLARE VARIABLE K INTEGER;\nBEGIN\n  K = 1;\nEND;\n", NoteError, NULL, NULL);
  for (int i = 0; i < count; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      RunWork(databases[i], i + 1, 1);
      exit(failures);
    }
    if (child < 0) Fail("fork failed");
  }
  int status = 0;
  while (wait(&status) > 0)
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("a worker failed");
  return failures;
}

static int Daemon(const char* database, const char* result) {
  if (daemon(1, 1) != 0) return 1;
  RunWork(database, 1, 1);
  char temporary[1024];
  snprintf(temporary, sizeof temporary, "%s.part", result);
  FILE* file = fopen(temporary, "w");
  if (!file) return 1;
  fprintf(file, "%d", failures);
  fclose(file);
  rename(temporary, result);
  return failures;
}

/* The child's calls are refused and leave the parent's connection as it
   was; the parent goes on with it. */
static int Attached(const char* database) {
  char params[1024];
  snprintf(params, sizeof params, "db_name=%s;user_name=SYSDBA;disconnect=manual", database);
  if (connectTo(params, NoteConnectError) != 0) return 1;
  execScriptText("CREATE TABLE T (X INTEGER);\nCOMMIT;\nINSERT INTO T VALUES (1);\nCOMMIT;\n", NoteError, NULL, NULL);
  const pid_t child = fork();
  if (child == 0) {
    if (connectTo(params, NoteConnectError) != 1 || strcmp(lastMessage, kForkedMessage) != 0) Fail("Connect ran");
    execScriptText("INSERT INTO T VALUES (9);\nCOMMIT;\n", NoteError, NULL, NULL);
    /* Its exit runs the library's own end, as a host's would. */
    exit(failures == 1 && strcmp(lastMessage, kForkedMessage) == 0 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("the child's calls were not refused");
  execScriptText("INSERT INTO T VALUES (2);\nCOMMIT;\n", NoteError, NULL, NULL);
  if (disconnect() != 0) Fail("Disconnect failed");
  return failures;
}

struct Coroutine {
  const char* Database;
  int Kilobytes;
  int MakeTable;
  char* Stack; /* above a page nothing may touch */
  ucontext_t Thread, Own;
};

static struct Coroutine* running;

static void CoroutineBody(void) { RunWork(running->Database, running->Kilobytes, running->MakeTable); }

static void* CoroutineThread(void* argument) {
  running = argument;
  getcontext(&running->Own);
  running->Own.uc_stack.ss_sp = running->Stack;
  running->Own.uc_stack.ss_size = (size_t)running->Kilobytes << 10;
  running->Own.uc_link = &running->Thread;
  makecontext(&running->Own, CoroutineBody, 0);
  swapcontext(&running->Thread, &running->Own);
  return NULL;
}

/* Each stack is mapped first, its thread made after it: the thread's own
   stack lies elsewhere. */
static int Coroutines(const char* database, int count, char** sizes) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  for (int i = 0; i < count; ++i) {
    struct Coroutine coroutine = {database, atoi(sizes[i]), i == 0, NULL, {0}, {0}};
    const size_t size = (size_t)coroutine.Kilobytes << 10;
    char* map = mmap(NULL, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (map == MAP_FAILED) return 1;
    mprotect(map, page, PROT_NONE);
    coroutine.Stack = map + page;
    pthread_t thread;
    if (pthread_create(&thread, NULL, CoroutineThread, &coroutine) != 0) return 1;
    pthread_join(thread, NULL);
    munmap(map, size + page);
  }
  return failures;
}

static int Script(const char* database, const char* text) {
  char params[1024];
  snprintf(params, sizeof params, "db_name=%s;user_name=SYSDBA", database);
  if (connectTo(params, NoteConnectError) != 0)
    Fail("Connect failed");
  else
    execScriptText(text, NoteError, NULL, NULL);
  return failures;
}

int main(int argc, char** argv) {
  if (argc < 4 || !Bind(argv[1])) return 100;
  const char* mode = argv[2];
  if (strcmp(mode, "prefork") == 0) return Prefork(argc - 3, argv + 3);
  if (strcmp(mode, "daemon") == 0 && argc == 5) return Daemon(argv[3], argv[4]);
  if (strcmp(mode, "attached") == 0) return Attached(argv[3]);
  if (strcmp(mode, "coroutine") == 0) return Coroutines(argv[3], argc - 4, argv + 4);
  if (strcmp(mode, "script") == 0 && argc == 5) return Script(argv[3], argv[4]);
  return 100;
}
