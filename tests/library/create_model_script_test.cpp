// vlmc_CreateModelScript and vlmc_dbd_GetObjectProp run by a block as a
// host runs it: a model file written from a design document becomes a DDL
// script that builds the model on a new database, and the producer's
// autoincrement block reads the model objects through their handles.
#include <gtest/gtest.h>

#include "CASE/case_editor.h"
#include "CASE/case_script_producer.h"
#include "CASE/case_table.h"
#include "CASE/document.h"
#include "engine/handle_stream64.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/model/model_objects.h"
#include "tests/support/temp_dir.h"

namespace quaver::test {
namespace {

using Texts = std::vector<std::string>;

// The generator's statement starts with a comment of what the handles
// answer: the table's and the field's names, Generate, Size and the
// document's Name.
const char* const kAutoIncrementBlock =
    "EXECUTE VLMBLOCK (D INTEGER, TB INTEGER, F INTEGER) RETURNS (G VARCHAR(500), TR VARCHAR(300)) "
    "AS DECLARE VARIABLE T VARCHAR(31); DECLARE VARIABLE C VARCHAR(31); DECLARE VARIABLE GEN VARCHAR(20); "
    "DECLARE VARIABLE SZ VARCHAR(20); DECLARE VARIABLE DN VARCHAR(30); BEGIN "
    "T = vlmc_dbd_GetObjectProp(TB, 'FormattedName'); C = vlmc_dbd_GetObjectProp(F, 'formattedname'); "
    "GEN = 'not generated'; IF (vlmc_dbd_GetObjectProp(TB, 'generate')) THEN GEN = 'generated'; "
    "SZ = vlmc_dbd_GetObjectProp(F, 'Size'); IF (SZ IS NULL) THEN SZ = 'no size'; "
    "DN = vlmc_dbd_GetObjectProp(D, 'Name'); IF (DN IS NULL) THEN DN = 'no document name'; "
    "G = '/* ' || vlmc_dbd_GetObjectProp(TB, 'Name') || ' ' || vlmc_dbd_GetObjectProp(F, 'NAME') || ' ' || "
    "GEN || ' ' || SZ || ' ' || DN || ' */\r\n' || "
    "'CREATE GENERATOR GEN_' || T || '_' || C || ';\r\nSET GENERATOR GEN_' || T || '_' || C || ' TO 41;'; "
    "TR = 'CREATE TRIGGER ' || T || '_BI FOR ' || T || ' ACTIVE BEFORE INSERT POSITION 0 AS BEGIN "
    "IF (NEW.' || C || ' IS NULL) THEN NEW.' || C || ' = GEN_ID(GEN_' || T || '_' || C || ', 1); END\r\n^'; END";

// The constructor fills a small design document in memory and saves it as a model file, which each
// test hands to a block by its path. The one table carries what the tests look for later: an
// autoincrement key, a described column and the text of the autoincrement block.
class CreateModelScriptTest : public BlockBuiltinTest {
 protected:
  CreateModelScriptTest() : Model(Dir.File("items.model")) {
    TDocument& document = *editor.Document;
    TCaseTable& items = AddScriptTable(document, "ITEMS");
    items.Description = "Things";
    TCField* id = items.Fields.Add();
    id->Name = "ITEM_ID";
    id->FieldType = 14;
    // A size is set here, yet the first test expects "no size" from the block, so the Size
    // property answers NULL for this field.
    id->Size = 8;
    id->NotNull = true;
    id->AutoIncrement = true;
    TCField* name = items.Fields.Add();
    name->Name = "NAME";
    name->FieldType = 9;
    name->Size = 20;
    name->Description = "What it is called";
    // The text travels inside the saved document, so it has to be set before SaveToStream:
    // vlmc_CreateModelScript is given no more than the file's path.
    document.AutoIncrementBlockText = kAutoIncrementBlock;
    TFileStream64 file(Model, fmCreate);
    document.SaveToStream(file);
  }

  // Writes the script of the model file with the options; its text.
  std::string Script(const std::string& model, int options, const std::string& script = "out.sql") {
    // A test may call this several times, and the checks below compare the whole log, so the
    // messages of earlier runs must go first.
    Log() = TCallbackLog();
    // The model comes as a full path, the script as a bare name that is read back from Dir. The
    // brackets make an empty answer visible: a result without text gives exactly "[]".
    RunBody("  X = vlmc_CreateModelScript('" + model + "', " + Quoted(script) + ", " + std::to_string(options) +
            ");\n  vlmc_Progress('[' || X || ']');");
    // These checks stay EXPECT because a failed ASSERT returns without a value, which a function
    // returning a string does not allow.
    EXPECT_EQ(Errors(), Texts{}) << options;
    EXPECT_EQ(Progress(), Texts{"[]"}) << options;
    return ReadFile(Dir.File(script));
  }

  std::string Model;
  TCaseEditor editor;
};

TEST_F(CreateModelScriptTest, TheScriptBuildsTheModel) {
  const std::string script = Script(Model, 0);
  // The block asks for both 'Name' and 'NAME', 'FormattedName' and 'formattedname', and is
  // answered each time, so the case of a property name does not matter.
  EXPECT_NE(script.find("/* ITEMS ITEM_ID generated no size no document name */"), std::string::npos) << script;
  // Bit 4 is none of the options.
  EXPECT_EQ(Script(Model, 4, "four.sql"), script);
  EXPECT_EQ(script.find("What it is called"), std::string::npos);
  EXPECT_NE(Script(Model, 2, "described.sql").find("What it is called"), std::string::npos);

  const std::string target = Dir.File("built.fdb");
  CreateTestDatabase(target);
  ASSERT_EQ(Quaver().Connect(ConnectParams(target).c_str(), OnConnectError), 0);
  Log() = TCallbackLog();
  // The Script call with options 2 left this file in Dir, so it has to come first. The log is not
  // cleared again below, which makes the one error check cover building and inserting alike.
  RunFile(Dir.File("described.sql"));
  ASSERT_EQ(Quaver().Connect(ConnectParams(target).c_str(), OnConnectError), 0);
  // ITEM_ID is left out, so the trigger finds it NULL and draws from the generator: set to 41 and
  // stepped by 1, it gives 42.
  RunText("INSERT INTO ITEMS (NAME) VALUES ('a');\nCOMMIT;\n");
  Quaver().Disconnect();
  EXPECT_EQ(Errors(), Texts{});
  EXPECT_EQ(QueryRows(target, "SELECT ITEM_ID, NAME FROM ITEMS"), "42|a");
  EXPECT_EQ(QueryRows(target, "SELECT CAST(RDB$DESCRIPTION AS VARCHAR(40)) FROM RDB$RELATION_FIELDS "
                              "WHERE RDB$RELATION_NAME = 'ITEMS' AND RDB$FIELD_NAME = 'NAME'"),
            "What it is called");
}

// A missing model file is an empty model: its script is the empty
// document's.
TEST_F(CreateModelScriptTest, AMissingModelFileGivesTheEmptyModelsScript) {
  // This editor is neither loaded nor changed, so its document is the empty model. The producer
  // keeps its defaults, which have to match options 0 for the two texts to be equal.
  TCaseEditor empty;
  TCaseScriptProducer producer;
  producer.SetDocument(empty.Document.get());
  producer.GenerateScript();
  EXPECT_EQ(Script(Dir.File("no such.model"), 0), producer.Text);
}

// A model file that cannot be read whole is an error with the loader's
// message, as quaver-model gives it, and no script is written.
TEST_F(CreateModelScriptTest, DamagedModelFilesAreErrors) {
  const std::string whole = ReadFile(Model);
  std::string noise(300, '\0');
  uint32_t seed = 86;
  // A fixed seed gives the same bytes on every run. The unsigned 32-bit arithmetic wraps around by
  // definition, and the shift skips the low bits, which repeat quickly in such a generator.
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  noise[0] = 'Q';
  // The crafted cases start with these bytes of a real model, so they are expected to fail with a
  // read error and not as a foreign file.
  const std::string documentHead = whole.substr(0, 6);
  const struct {
    const char* what;
    // Zero bytes survive because the crafted strings are built with an explicit length, such as 9
    // for six bytes and "abc". That "abc" is a literal of its own, since the hex escape before it
    // would otherwise take the letters as further digits.
    std::string bytes;
    const char* message;  // the start of the loader's message
  } cases[] = {
      {"cut in half", whole.substr(0, whole.size() / 2), "Read error at byte "},
      {"cut before the end record", whole.substr(0, whole.size() - 6), "Read error at byte "},
      {"empty", "", "Read error at byte 0"},
      {"random", noise, " is not a model file"},
      {"a string longer than the file", documentHead + std::string("\x1f\0\xf0\xff\xff\x7f" "abc", 9),
       "Read error at byte "},
      {"a list longer than the file", documentHead + std::string("\x0c\0\xff\xff\xff\x7f\x32\0\x10\0\0\0", 12),
       "Read error at byte "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string model = Dir.File("damaged.model");
    const std::string script = Dir.File("damaged.sql");
    WriteFile(model, c.bytes);
    TCaseEditor loader;
    ASSERT_FALSE(loader.LoadFromFile(model));
    // This also gives the later comparison its meaning: an empty LastLoadError would be found in
    // any error text.
    EXPECT_NE(loader.LastLoadError.find(c.message), std::string::npos) << loader.LastLoadError;
    Log() = TCallbackLog();
    // The progress call is reached only if the built-in returns, so an empty progress list shows
    // that the error ended the block.
    RunBody("  X = vlmc_CreateModelScript('" + model + "', '" + script + "', 0);\n  vlmc_Progress('written');");
    const Texts errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(loader.LastLoadError), std::string::npos) << errors[0];
    EXPECT_EQ(Progress(), Texts{});
    EXPECT_FALSE(std::filesystem::exists(script));
  }
}

TEST_F(CreateModelScriptTest, HandlesThatNameNoModelObjectAnswerNull) {
  std::string body;
  // The third handle is a live one, but of a connection and not of a model object. All four calls
  // share one block, so an error in any of them would also cost the answers after it.
  for (const char* handle : {"0", "NULL", "vlmc_GetDefaultConnection()", "123456"})
    body += "  X = vlmc_dbd_GetObjectProp(" + std::string(handle) +
            ", 'Name'); IF (X IS NULL) THEN vlmc_Progress('null'); ELSE vlmc_Progress(X);\n";
  RunBody(body);
  EXPECT_EQ(Errors(), Texts{});
  // The outer parentheses are needed because the preprocessor would split the macro's arguments at
  // the commas inside the braces.
  EXPECT_EQ(Progress(), (Texts{"null", "null", "null", "null"}));
}

// A number that names nothing answers NULL in the test above, while text that is no number is a
// conversion error here. The first case fails because the directory "none" does not exist.
TEST_F(CreateModelScriptTest, BadArgumentsAreErrors) {
  const struct {
    std::string call;
    std::string error;
  } cases[] = {
      {"vlmc_CreateModelScript('" + Model + "', '" + Dir.File("none/x.sql") + "', 0)",
       "Cannot create file " + Dir.File("none/x.sql")},
      {"vlmc_CreateModelScript('" + Model + "', " + Quoted("x.sql") + ", 'many')", "Invalid variant type conversion"},
      {"vlmc_dbd_GetObjectProp('handle', 'Name')", "Invalid variant type conversion"},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    RunBody("  X = " + c.call + ";");
    const Texts errors = Errors();
    ASSERT_EQ(errors.size(), 1u) << c.call << ::testing::PrintToString(errors);
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
  }
}

}  // namespace
}  // namespace quaver::test
