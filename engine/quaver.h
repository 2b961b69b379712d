/* The interface of libquaver.so for host programs: the six exported
   functions and the callbacks they take. Strings are null-terminated 8-bit
   texts valid only during the call; the library copies what it keeps. */
#ifndef QUAVER_ENGINE_QUAVER_H
#define QUAVER_ENGINE_QUAVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*TConnectErrorCallback)(const char* message);
/* 1 stops the script; 2 keeps this error from aborting the run. */
typedef int32_t (*TStatementErrorCallback)(const char* statementText, const char* message);
/* Nonzero skips the statement. */
typedef int32_t (*TBeforeStatementCallback)(const char* statementText, const char* progressText);
/* Nonzero stops the script. */
typedef int32_t (*TAfterStatementCallback)(const char* sourceText, int32_t succeeded);
typedef int32_t (*TProgressCallback)(const char* message);

/* 0 when connected, else the database error's code or 1. */
int32_t Connect(const char* params, TConnectErrorCallback onError);
/* 0 when closed, -1 when there was no connection, else an error code. */
int32_t Disconnect(void);
void ExecScriptFile(const char* fileName, TStatementErrorCallback onError, TBeforeStatementCallback onBefore,
                    TAfterStatementCallback onAfter);
void ExecScriptText(const char* text, TStatementErrorCallback onError, TBeforeStatementCallback onBefore,
                    TAfterStatementCallback onAfter);
void ExecScriptFile2(const char* fileName, TStatementErrorCallback onError, TBeforeStatementCallback onBefore,
                     TAfterStatementCallback onAfter, TProgressCallback onProgress);
void ExecScriptText2(const char* text, TStatementErrorCallback onError, TBeforeStatementCallback onBefore,
                     TAfterStatementCallback onAfter, TProgressCallback onProgress);

#ifdef __cplusplus
}
#endif

#endif
