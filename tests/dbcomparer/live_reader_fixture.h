// The live reader's fixture: the fixture database detached, an adapter over
// its database object, a reader filling a structure, and every error the
// reader and the adapter report.
#pragma once

#include <string>
#include <vector>

#include "DBComparer/dbc_connection_fib.h"
#include "DBComparer/ib_db_extract.h"
#include "DBComparer/kinds.h"
#include "DBComparer/objs.h"
#include "tests/support/fb_fixture.h"

namespace quaver::test {

// The path of a file of tests/support/fixtures.
std::string FixturePath(const std::string& name);
// Runs a script file through isql-fb on a detached database; its output.
std::string RunIsqlScript(const std::string& databasePath, const std::string& scriptPath);

class LiveReaderTest : public FbFixture {
 protected:
  LiveReaderTest();
  ~LiveReaderTest() override;

  // Creates objects through isql-fb on the detached database.
  void Build(const std::string& sql);
  void BuildFromFixture(const std::string& name);
  // Runs the reader; Errors holds what it reported.
  bool Read();
  TObjs& Objs() { return Structure.Objs(); }
  template <class T>
  T* Find(TObjList& list, const std::string& key) {
    return dynamic_cast<T*>(list.Find(key));
  }
  // A column, parameter or argument of a field list by name.
  static TFldData& Field(const TFieldList& fields, const std::string& name);

  TDBStructure Structure;
  TDBCConnectionFIB Connection;
  TIBDBExtract Reader;
  std::vector<std::string> Errors;
};

}  // namespace quaver::test
