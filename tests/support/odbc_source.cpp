#include "tests/support/odbc_source.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace quaver::test {
namespace {

constexpr const char* kDriverLibrary = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

const TempDir& RegistryDir() {
  static const TempDir dir;
  return dir;
}

}  // namespace

TSQLiteODBCSource::TSQLiteODBCSource() : databasePath_(RegistryDir().File("source.sqlite")) {
  const std::filesystem::path dir = RegistryDir().Path();
  std::filesystem::remove(databasePath_);
  // The driver manager loads its ini reader and the driver itself and lets
  // them go again; kept loaded, the leak checker can name what they keep.
  dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
  dlopen(kDriverLibrary, RTLD_NOW | RTLD_NODELETE);
  WriteFile(dir / "odbcinst.ini",
            std::string("[QUAVER_SQLITE3]\nDescription=SQLite3 for the tests\nDriver=") + kDriverLibrary + "\n");
  WriteFile(dir / "odbc.ini", std::string("[") + DSN + "]\nDriver=QUAVER_SQLITE3\nDatabase=" +
                                          databasePath_ + "\n");
  setenv("ODBCSYSINI", dir.c_str(), 1);
  setenv("ODBCINI", (dir / "odbc.ini").c_str(), 1);
}

TSQLiteODBCSource::~TSQLiteODBCSource() {
  std::error_code ignored;
  std::filesystem::remove(databasePath_, ignored);
}

std::string TSQLiteODBCSource::Sqlite(const std::string& sql) const {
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
