/* The interface of libquaver.so for host programs, in C or C++: the six
   exported functions and the callbacks they take.

   Building a host: include this file (engine/quaver.h of the source tree)
   and link with the built library; with Q the top of the source tree:
       cc -I $Q/engine host.c -L $Q/build -lquaver -Wl,-rpath,$Q/build -o host
   or load build/libquaver.so with dlopen and bind the six names with dlsym,
   as examples/quaver_run.cpp does.

   Calls: one at a time per process. A call made while another runs, from
   one of its callbacks or from another thread, is refused: Connect and
   Disconnect answer 1, a script function runs nothing and reports "The
   library is busy..." through its error callback. Every callback, message
   box and form of a call comes on the thread that made the call, at any
   stack size, INPUT files included: a call made with less than 4 MB of
   stack left, or on a stack that is not its thread's own (a coroutine's,
   whose room cannot be told), goes on on a stack of its own, on the same
   thread.

   Loading: the library stays loaded until the process ends; dlclose does
   not unload it. A child process forked once the host has attached (a
   Connect, or a script that connected, made or tried) must not call it:
   every export refuses there (Connect and Disconnect answer 1, a script
   function reports "The library cannot be called in a process forked
   from its host"), and the child's exit leaves the parent's connection
   open. A child forked before that (a pre-forking server's worker, a
   program that calls daemon() before its first call) uses the library
   as a fresh process does, also when another thread of the parent was
   inside a call as it forked; but a child forked while another thread
   was in the dynamic loader (a first attach loads the client's engine
   modules) is as any child of a threaded process: only async-signal-safe
   calls are sure to work there, and its exit() may wait for ever on the
   C library's lock of exit handlers. A process that exits (returns from
   main, calls exit()) while another of its threads is inside a call
   stops that call as a stop signal would, and waits for it at most 1.5 s
   before the library's objects go. A call made once the process has
   begun to end (by a thread that goes on calling, or an exit handler) is
   refused at once and runs nothing: Connect and Disconnect answer 1, and
   Connect's or the script function's error callback gets "The library
   cannot be called while the process ends". The end begins as main
   returns or calls exit(), where the main thread loaded or called the
   library; otherwise once the exit handlers registered after the library
   was loaded have run.

   Stopping: a SIGINT or SIGTERM that comes while a call runs, held by the
   host or taken by the client library's handlers, ends what the call is
   doing: a statement that waits on the server is cancelled there, and a
   block that runs in the client runs no statement after it (a COMMIT
   neither) and ends ("The block was stopped by a signal"). Each wait of a
   block ends too, within about a second, the same way in either host: for
   a database event, a sleep, a program, a mail, POP3 or HTTP server, a
   form's page, a FIFO with no peer, and long work (copies, comparisons,
   extraction, exports, compression, archives), with the block's stop
   error, never a failure of the wait itself; INPUT of a FIFO with no
   writer ends with "The script was stopped by a signal", and so does
   reading a script or INPUT file without end (a device, a FIFO whose
   writer never stops). The error callback tells so. A host that holds the
   signals ends the script by its callbacks' answers; for one that does
   not, the rest of the script is skipped. Such a host's signals count from
   the library's load on, whichever of its threads takes one, sent to the
   process or to the thread of the call (raise, pthread_kill); one that
   comes during Connect or Disconnect, or between calls, stops the next
   script call as it begins: nothing of it runs. Until the client library
   is first loaded (by the first Connect, or the first script that
   connects), a signal the host leaves at its default action ends the
   process, as it would without this library; from then on the client
   library takes it, and the process goes on. Connect itself is not cut
   short: a wait for a server on the network that does not answer ends at
   connect_timeout, as with the client library alone. A signal the host
   ignores stays ignored, for it and the programs it starts, and stops
   nothing, until the client library first attaches (it then takes the
   signal, as it does without this library).

   Strings: null-terminated 8-bit texts, passed as bytes and never
   converted. The server reads a script's text in the connection's
   character set (lc_ctype below, NONE without it), so a UTF-8 script wants
   lc_ctype=UTF8; statement texts come back as the script wrote them, the
   server's messages as the server writes them. A string the host passes is
   read only during the call, and a string a callback receives is valid only
   during the callback: the library copies what it keeps, and so must the
   host. Passwords in texts reach the callbacks as '***'.

   The connection: Connect opens the process's one connection. The next
   script function runs on it and closes it at its end, whatever the
   outcome, so the statements of a second call fail with "Database is not
   connected" unless Connect comes again or the script connects itself
   (CONNECT, CREATE DATABASE). With disconnect=manual the connection stays
   open from call to call until Disconnect, the next Connect or the end of
   the process; an error that stops a script under SET STOPONERROR ON,
   and EXIT or QUIT, still close it. Every call ends its own transaction:
   what a script leaves uncommitted is rolled back at its end, with
   disconnect=manual too.

   Rows: the rows of a SELECT reach no callback. A script writes them to a
   file with OUTPUT (OUTPUT 'rows.txt'; SELECT ...; OUTPUT;).

   Dialect: CREATE DATABASE in a script makes a dialect 1 database unless
   SET SQL DIALECT 3 comes before it; isql-fb makes dialect 3. */
#ifndef QUAVER_ENGINE_QUAVER_H
#define QUAVER_ENGINE_QUAVER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every callback may be NULL: its events are then not passed on. */

/* Connect failed: the message. The answer is ignored. */
typedef int32_t (*TConnectErrorCallback)(const char* message);
/* A statement failed: its text ("" for a failure outside any statement,
   such as "Cannot open file: <name>") and the message. 1 stops the script
   after this statement; 2 goes on even under SET STOPONERROR ON; any other
   answer, 0 say, goes on with the next statement, unless SET STOPONERROR ON
   is in force: then the script ends and the connection closes. A failed
   statement's after callback follows. */
typedef int32_t (*TStatementErrorCallback)(const char* statementText, const char* message);
/* A statement is about to run: its text (block comments removed, a blank
   appended) and its progress text ("Creating table T...", empty for kinds
   without one). Nonzero skips the statement, and no further callback comes
   for it; 0 runs it. Directives ({$...}) call no callback. */
typedef int32_t (*TBeforeStatementCallback)(const char* statementText, const char* progressText);
/* A statement ran: its text and 1 when it succeeded, 0 when it failed.
   Nonzero stops the script: the statements after it do not run; 0 goes on.
   Some client commands (SET, INPUT, EXIT, ...) call none. */
typedef int32_t (*TAfterStatementCallback)(const char* sourceText, int32_t succeeded);
/* A block's progress message (vlmc_Progress). The answer is ignored. */
typedef int32_t (*TProgressCallback)(const char* message);

/* Opens the connection, closing an open one first. params: items
   key=value separated by ";", keys in any case; there is no quoting (a
   value holds no ";"), blanks around "=" belong to the key or the value,
   and the first of a repeated key counts.
     db_name        the database as isql-fb takes it: a file (opened by the
                    embedded engine), host:path, host/port:path, an alias;
                    it may stand in double quotes
     user_name      the user
     password       the password
     lc_ctype       the connection's character set (UTF8, WIN1252, ...)
     sql_role_name  the role; a name in double quotes ("MyRole") is taken
                    as written, any other in upper case
     sql_dialect    the client's SQL dialect; a value that is not a
                    number gives 1. Without the key the dialect of the
                    last Connect holds (3 before any), until Disconnect,
                    or a script function without disconnect=manual,
                    frees the database object; a dialect above the
                    database's own is lowered to it on connecting, and
                    stays lowered for later Connects the same way
     clientlib      the client library: libfbclient.so.2 until one is
                    named; a library once named is used by every later
                    Connect until another is named, also after Disconnect
                    or a script function that closed the connection. The
                    names fbclient.dll, gds32.dll and fbembed.dll (any
                    case, any directory) load libfbclient.so.2, any other
                    name is loaded as given
     disconnect     manual (any case): the connection outlives the script
                    functions; another value ends that; without the key the
                    setting of the last Connect holds
     connect_timeout  seconds Connect waits for a server on the network
                    to answer, 60 unless given; one that does not answer
                    in time fails with "connection rejected by remote
                    interface". A whole number from 0 up to 2147483647;
                    any other value (empty, -1, 2.5, abc) fails Connect
                    with a message that names connect_timeout
   Any other key is ignored: with database=... instead of db_name the
   database name is empty, and the error names the file "".
   Returns 0 when connected; else the callback gets the message, and
   Connect returns the server's SQLCODE (negative: -902 for a file it
   cannot open), 9001 when the client library cannot be loaded (a wrong
   clientlib, libfbclient.so.2 not installed), 9002 when it loads but
   lacks an entry point the connection needs (a clientlib that is no
   Firebird client), or 1. */
int32_t Connect(const char* params, TConnectErrorCallback onError);
/* Closes the connection and frees the database object that holds it. -1
   when there is none: before any Connect, after Disconnect, and after a
   script function without disconnect=manual (it freed the object). 0 when
   there was one, connected or not: after a Connect, also one that failed,
   and after a script function with disconnect=manual, also when an error
   under SET STOPONERROR ON, EXIT or QUIT closed the connection. Else an
   error code. */
int32_t Disconnect(void);
/* Run a script file or a script text, calling back for each statement:
   before, then error when it fails, then after. The ...2 forms also pass
   blocks' progress messages on. */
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
