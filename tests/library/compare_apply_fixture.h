// Two databases built by isql-fb, the master compared with the target by
// vlmc_CompareMetadata in a block, the update script run through the
// library as a host runs it, and the two compared again.
#pragma once

#include <string>
#include <vector>

#include "tests/library/db_tools_fixture.h"

namespace quaver::test {

// What a script that changes nothing holds none of.
extern const std::vector<std::string> kObjectWords;

// The words of kObjectWords that a script holds outside its comments.
std::vector<std::string> ObjectWordsOutsideComments(const std::string& script);

class CompareApplyTest : public DbToolsTest {
 protected:
  using Texts = std::vector<std::string>;

  CompareApplyTest() : DbToolsTest(false) {}

  // A database made by isql-fb in the character set from the scripts,
  // over the connection set names when one is given.
  void Build(const std::string& path, const std::string& charset, const Texts& scripts,
             const std::string& names = "");
  // The same from a script text.
  void BuildFromText(const std::string& path, const std::string& charset, const std::string& text,
                     const std::string& names = "");

  // The objects as a script file a user writes, as a block literal.
  std::string WriteScript(const std::string& file, const std::string& objects);

  // isql-fb -x of the database, whole, as a user saves it; the file's
  // name as a block literal.
  std::string SaveExtract(const std::string& path, const std::string& file);

  // master (a block expression) compared with the subscriber (the target
  // unless given) into the file; the script written.
  std::string Compare(const std::string& master, const std::string& file, const std::string& subscriber = "T");

  // The script run through the library: its CONNECT opens the target. A
  // script written for a subscriber given as a script names no database:
  // with connect, it runs connected to the target.
  void Apply(const std::string& file, bool connect = false);
};

}  // namespace quaver::test
