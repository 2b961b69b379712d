// Database connection strings: which protocol a string names, and its
// server and database parts. Besides the Windows forms ("c:\db.fdb",
// "srv:c:\db.fdb", "\\srv\db.fdb", "srv@vol:db.fdb"), "/path" is a local
// database and "host:/path" a TCP one.
#pragma once

#include <string>

#include "platform/fib/services.h"

namespace quaver {

// 0 local drive path (or "/path"), 1 TCP "server:path", 2 named pipe
// "\\server\path", 3 SPX "server@path", 4 anything else.
int ClassifyConnectString(const std::string& text);
// The service components' protocol of a kind.
TProtocol ProtocolOfConnectString(int kind);
// By ClassifyConnectString; both parts stay empty for kind 4.
void SplitConnectString(const std::string& text, std::string& server, std::string& path);

// 0 TCP/IP (also whatever matches nothing), 1 named pipes, 2 SPX, 3 local.
int GetConnectProtocol(const std::string& text);
std::string ExtractServerName(const std::string& text);
std::string ExtractDatabasePath(const std::string& text);

}  // namespace quaver
