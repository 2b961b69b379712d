/*
 * Sets up a private ODBC registry once a process and puts a fresh SQLite file behind its DSN for
 * each source. The constructor gets the directory through ODBCRegistryDir, so the environment is
 * set before a connection string can be asked for. The SQL helper goes round ODBC and runs the
 * command-line tool on the same file.
 */
#include "tests/support/odbc_source.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace quaver::test {
namespace {

constexpr const char* kDriverDir = "/usr/lib/x86_64-linux-gnu/odbc/";
// The drivers the tests may name, and their libraries.
constexpr const char* kDrivers[][2] = {
    {"QUAVER_SQLITE3", "libsqlite3odbc.so"},
    {"QUAVER_MARIADB", "libmaodbc.so"},
    {"QUAVER_POSTGRESQL", "psqlodbca.so"},
};

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

const TempDir& ODBCRegistryDir() {
  static const TempDir dir;
  // The static's initialiser runs once, on the first call, and needs dir, which is therefore
  // declared before it.
  static const bool registered = [] {
    // The driver manager loads its ini reader and the drivers and lets them
    // go again; kept loaded, the leak checker can name what they keep.
    dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
    std::string drivers;
    for (const auto& [name, library] : kDrivers) {
      const std::string path = std::string(kDriverDir) + library;
      dlopen(path.c_str(), RTLD_NOW | RTLD_NODELETE);
      drivers += std::string("[") + name + "]\nDriver=" + path + "\n";
    }
    WriteFile(dir.Path() / "odbcinst.ini", drivers);
    setenv("ODBCSYSINI", dir.Path().c_str(), 1);
    setenv("ODBCINI", (dir.Path() / "odbc.ini").c_str(), 1);
    return true;
  }();
  (void)registered;
  return dir;
}

TSQLiteODBCSource::TSQLiteODBCSource() : databasePath_(ODBCRegistryDir().File("source.sqlite")) {
  // A file left by an earlier source would bring its tables along; a missing one is no error here.
  std::filesystem::remove(databasePath_);
  WriteFile(ODBCRegistryDir().Path() / "odbc.ini",
            std::string("[") + DSN + "]\nDriver=QUAVER_SQLITE3\nDatabase=" + databasePath_ + "\n");
}

TSQLiteODBCSource::~TSQLiteODBCSource() {
  // The overload with an error code does not throw on a failed removal, which would end the
  // program if it left a destructor.
  std::error_code ignored;
  std::filesystem::remove(databasePath_, ignored);
}

std::string TSQLiteODBCSource::Sqlite(const std::string& sql) const {
  // Error output is joined to the result, so a failed statement shows up in the returned text.
  const std::string command = "sqlite3 " + ShellQuoted(databasePath_) + " " + ShellQuoted(sql) + " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace quaver::test
