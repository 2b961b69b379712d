// The fixtures fb3_objects.sql and fb3_routines.sql: Firebird 3's object
// kinds (identity columns, BOOLEAN, a collation with its comment, an
// exception with parameters, an external table, sub-routines and Firebird 3
// PSQL in bodies, an AFTER ANY DDL trigger logging into DDL_LOG), and the
// kinds extraction and comparison leave out (a stored function, a package,
// the grants on and to them) with the external table's rows. isql-fb builds
// the source from both, the reference from the first alone.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/strings.h"
#include "tests/support/isql_command.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {

inline std::string Fb3Fixture(const char* name) {
  return ReadFile(SourceDir() / "tests" / "support" / "fixtures" / name);
}

// A database isql-fb builds from the fixture texts, over UTF8; the external
// table's file is "ext.dat" in dir.
inline std::string BuildFb3Database(TempDir& dir, const std::string& name, const std::string& texts) {
  const std::string path = dir.File(name);
  const std::string script = "SET NAMES UTF8;\nCREATE DATABASE '" + path + "' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n" +
                             StringReplace(texts, "@EXTFILE@", dir.File("ext.dat"), {.ReplaceAll = true});
  WriteFile(dir.File(name + ".sql"), script);
  EXPECT_EQ(RunIsqlFb("-bail -i " + dir.File(name + ".sql")), "");
  return path;
}

// What the library copies: everything but the left-out kinds.
inline std::string Fb3Objects() { return Fb3Fixture("fb3_objects.sql"); }
// The source: the left-out kinds and the external table's rows too.
inline std::string Fb3Source() { return Fb3Objects() + Fb3Fixture("fb3_routines.sql"); }

}  // namespace quaver::test
