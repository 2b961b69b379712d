// Runs one script through the script library loaded at run time: checks the
// connection parameters, loads libquaver.so, connects and runs the script,
// turning every failure into an Exception whose message is meant for the user.
#pragma once

#include <cstdint>
#include <string>

namespace quaver {

class TStringList;

// The library's file name, as the loader is asked for it.
inline constexpr char QuaverLibraryName[] = "libquaver.so";

// How RunScript runs the script.
inline constexpr uint8_t rmSilent = 0;         // every statement runs, nothing is examined
inline constexpr uint8_t rmStopOnFailure = 1;  // the first failure stops the run and is raised

// The text of the last connect or statement error of the current run; empty
// when there was none.
extern std::string ScriptErrorText;

// Raises when a trimmed parameter is empty, checked in this order.
void CheckConnectParams(const std::string& ClientLib, const std::string& Database, const std::string& User,
                        const std::string& Password);

// The connection string handed to Connect.
std::string BuildConnectParams(const std::string& ClientLib, const std::string& Database, const std::string& User,
                               const std::string& LcCtype, const std::string& Password, const std::string& Role);

// Checks, loads the library, connects and runs Script (its text, or with
// IsText false the name of its file). Log, when given, receives the
// statements' progress texts and errors while the script runs. SIGINT or
// SIGTERM, held by the program (see platform/os/shutdown_signals.h), stops
// the run and raises: no statement starts once it is pending, and the
// library cancels the one waiting on the server.
void RunScript(bool IsText, const std::string& ClientLib, const std::string& Database, const std::string& User,
               const std::string& LcCtype, const std::string& Password, const std::string& Role,
               const std::string& Script, TStringList* Log, uint8_t Mode);
void RunScriptText(const std::string& ClientLib, const std::string& Database, const std::string& User,
                   const std::string& LcCtype, const std::string& Password, const std::string& Role,
                   const std::string& Script, TStringList* Log, uint8_t Mode);

// The callbacks handed to the library. Once a stop signal is pending the
// before-statement callbacks skip and StopOnFailureCallback stops.
int32_t ConnectErrorCallback(const char* Message);
int32_t ScriptErrorCallback(const char* StatementText, const char* ErrorMessage);
int32_t StatementProgressCallback(const char* StatementText, const char* ProgressText);
int32_t SilentStatementCallback(const char* StatementText, const char* ProgressText);
int32_t StopOnFailureCallback(const char* SourceText, int32_t Succeeded);
int32_t NeverStopCallback(const char* SourceText, int32_t Succeeded);

}  // namespace quaver
