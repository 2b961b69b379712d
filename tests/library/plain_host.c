/* A host in C that holds no signal and sets no handler: SIGINT and SIGTERM
   go to the client library's handlers. It runs a script file on a database
   and prints the error and after-statement callbacks as quaver-run does.

     plain_host LIBRARY DATABASE SCRIPT [STOP_AT]

   With STOP_AT the host holds both signals instead, and sends itself
   SIGTERM as it lets the first statement whose text holds STOP_AT run; it
   then stops the script at the first error.

   Exit code: 0 once the call returned, 2 when the library or the database
   could not be had. */
#include <dlfcn.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "engine/quaver.h"

static const char* stopAt = NULL;

static int32_t OnError(const char* statementText, const char* message) {
  printf("ERROR\t%s\t%s\n", statementText, message);
  fflush(stdout);
  return stopAt ? 1 : 0;
}

/* The signal is pending, held, once kill returns. */
static int32_t OnBefore(const char* statementText, const char* progressText) {
  (void)progressText;
  if (stopAt && strstr(statementText, stopAt)) {
    kill(getpid(), SIGTERM);
    stopAt = "";
  }
  return 0;
}

static int32_t OnAfter(const char* sourceText, int32_t succeeded) {
  printf("AFTER\t%d\t%s\n", (int)succeeded, sourceText);
  fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) return 2;
  if (argc == 5) {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    sigaddset(&held, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &held, NULL);
    stopAt = argv[4];
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  int32_t (*connectTo)(const char*, TConnectErrorCallback) =
      (int32_t(*)(const char*, TConnectErrorCallback))dlsym(library, "Connect");
  int32_t (*disconnect)(void) = (int32_t(*)(void))dlsym(library, "Disconnect");
  void (*execScriptFile2)(const char*, TStatementErrorCallback, TBeforeStatementCallback, TAfterStatementCallback,
                          TProgressCallback) =
      (void (*)(const char*, TStatementErrorCallback, TBeforeStatementCallback, TAfterStatementCallback,
                TProgressCallback))dlsym(library, "ExecScriptFile2");
  if (!connectTo || !disconnect || !execScriptFile2) return 2;
  char params[4096];
  snprintf(params, sizeof params, "db_name=%s;user_name=SYSDBA", argv[2]);
  if (connectTo(params, NULL) != 0) return 2;
  execScriptFile2(argv[3], OnError, OnBefore, OnAfter, NULL);
  disconnect();
  return 0;
}
