/* A host in C that holds no signal and sets no handler: SIGINT and SIGTERM
   go to the client library's handlers. It runs a script file on a database
   and prints the error and after-statement callbacks as quaver-run does.

     plain_host LIBRARY DATABASE SCRIPT

   Exit code: 0 once the call returned, 2 when the library or the database
   could not be had. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

#include "engine/quaver.h"

static int32_t OnError(const char* statementText, const char* message) {
  printf("ERROR\t%s\t%s\n", statementText, message);
  fflush(stdout);
  return 0;
}

static int32_t OnAfter(const char* sourceText, int32_t succeeded) {
  printf("AFTER\t%d\t%s\n", (int)succeeded, sourceText);
  fflush(stdout);
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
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
  execScriptFile2(argv[3], OnError, NULL, OnAfter, NULL);
  disconnect();
  return 0;
}
