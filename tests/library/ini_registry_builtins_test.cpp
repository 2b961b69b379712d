// INI-file and registry built-ins run by blocks the way a host runs them:
// INI files in the test's directory, registry stores in a private store
// directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <thread>

#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/rtl/strings.h"
#include "tests/library/block_builtin_test.h"
#include "tests/support/eventually.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs block bodies through RunBody and checks three things after them: what the block passed to
// vlmc_Progress, the errors reported, and the bytes left on disk. The INI tests open files in the
// test's own directory; the registry tests put an environment variable in place first, so that
// blocks here and in started quaver-run processes meet in one store. Where a test runs several
// bodies and compares the log of a later one, it assigns a fresh TCallbackLog in between, since
// results would otherwise add up. Tests that need a second process skip themselves when quaver-run
// is not built.
class IniFileBuiltinsTest : public BlockBuiltinTest {};

// A is closed without vlmc_ini_UpdateFile, so its writes are dropped and B reads the file's own
// value again. Only B's writes are followed by an update and reach the disk.
TEST_F(IniFileBuiltinsTest, WritesStayInMemoryUntilTheUpdate) {
  const std::string original = "[Main]\r\nName=old\r\n\r\n";
  WriteFile(Dir.File("app.ini"), original);
  const std::string ini = Quoted("app.ini");
  RunBody("A = vlmc_ini_Open(" + ini + "); vlmc_ini_WriteString(A, 'main', 'NAME', 'new');\n"
          "vlmc_ini_WriteString(A, 'Other', 'x', '1');\n"
          "vlmc_Progress(vlmc_ini_ReadString(A, 'MAIN', 'name', 'none') || vlmc_ini_ReadString(A, 'Main', 'y', 'none'));\n"
          "vlmc_ini_Close(A);\n"
          "B = vlmc_ini_Open(" + ini + "); vlmc_Progress(vlmc_ini_ReadString(B, 'Main', 'Name', 'none'));\n"
          "vlmc_ini_WriteString(B, 'Main', 'Name', 'newer'); vlmc_ini_WriteString(B, 'Last', 'z', 'a=b');\n"
          "vlmc_ini_UpdateFile(B); vlmc_ini_Close(B);");
  // "newnone" joins two reads: 'new', written as 'main'/'NAME' and found as 'MAIN'/'name' because
  // section and key names ignore case, and the default 'none' for the missing key 'y'. "old" is
  // what B reads from the untouched file.
  EXPECT_EQ(Progress(), (Lines{"newnone", "old"}));
  EXPECT_TRUE(Errors().empty());
  // There is no [Other] section, since it went with A. The changed key stays in its place, the new
  // section follows at the end, and a value may itself hold '=': the line z=a=b is key z with
  // value a=b.
  EXPECT_EQ(ReadFile(Dir.File("app.ini")), "[Main]\r\nName=newer\r\n\r\n[Last]\r\nz=a=b\r\n\r\n");
}

// A file saved by a text editor with a UTF-8 byte-order mark: every key is
// read, and the write-back keeps the other keys and the mark.
TEST_F(IniFileBuiltinsTest, AByteOrderMarkIsReadThroughAndWrittenBack) {
  const std::string bom = "\xEF\xBB\xBF";
  // The literal is split before the last letter because a hex escape takes in all hex digits that
  // follow it, and 'e' is one. Written in one piece, \x9Fe would be a single escape too large for
  // a char.
  const std::string name = "Gr\xC3\xBC\xC3\x9F" "e";
  WriteFile(Dir.File("editor.ini"), bom + "[Main]\r\nName=" + name + "\r\nSize=10\r\n");
  // The default 'DEF' differs from the stored name, so a section header missed because of the mark
  // in front of it would show in the result.
  RunBody("A = vlmc_ini_Open(" + Quoted("editor.ini") + ");\n"
          "vlmc_Progress(vlmc_ini_ReadString(A, 'Main', 'Name', 'DEF')); vlmc_Progress(vlmc_ini_GetStrings(A));\n"
          "vlmc_ini_WriteString(A, 'Main', 'Size', '11'); vlmc_ini_UpdateFile(A); vlmc_ini_Close(A);");
  EXPECT_TRUE(Errors().empty());
  EXPECT_EQ(Progress(), (Lines{name, "[Main]\r\nName=" + name + "\r\nSize=10\r\n\r\n"}));
  // The mark is back at the start although vlmc_ini_GetStrings did not show it. The input ended
  // without an empty line; the write-back adds one after the section.
  EXPECT_EQ(ReadFile(Dir.File("editor.ini")), bom + "[Main]\r\nName=" + name + "\r\nSize=11\r\n\r\n");
}

TEST_F(IniFileBuiltinsTest, TextInAndOut) {
  // The text given to vlmc_ini_SetStrings mixes CRLF, a lone LF and a lone CR as line ends, and
  // has a line before the first section, a comment, an empty line, a padded key and a line with no
  // '='.
  RunBody("A = vlmc_ini_Open(" + Quoted("missing.ini") + "); vlmc_Progress('[' || vlmc_ini_GetStrings(A) || ']');\n"
          "vlmc_ini_SetStrings(A, 'lost=1' || vlmc_CRLF() || '[S1]' || vlmc_CRLF() || '; note' || vlmc_CRLF() ||"
          " '  a = 1  ' || vlmc_CRLF() || vlmc_CRLF() || 'plain' || vlmc_Chr(10) || '[S2]' || vlmc_Chr(13) || 'b=2');\n"
          "vlmc_Progress(vlmc_ini_GetStrings(A));\n"
          "vlmc_Progress(vlmc_ini_ReadString(A, 's1', 'A', '-') || vlmc_ini_ReadString(A, 'S1', 'lost', '-'));\n"
          "vlmc_ini_EraseSection(A, 's1'); vlmc_Progress(vlmc_ini_GetStrings(A));\n"
          "vlmc_ini_Clear(A); vlmc_Progress('[' || vlmc_ini_GetStrings(A) || ']');\n"
          "vlmc_Progress(vlmc_ini_Close(0)); vlmc_Progress(vlmc_ini_Close(NULL)); vlmc_Progress(vlmc_ini_Close(A));");
  // 'lost=1' is gone because no section was open yet, and the comment and the empty line are
  // dropped. '  a = 1  ' loses its outer spaces only, yet reads back as 1, which with the default
  // '-' for 'lost' gives "1-". Closing 0 or NULL is no error and answers NULL, just as closing a
  // real handle does.
  EXPECT_EQ(Progress(), (Lines{"[]", "[S1]\r\na = 1\r\nplain\r\n\r\n[S2]\r\nb=2\r\n\r\n", "1-", "[S2]\r\nb=2\r\n\r\n",
                               "[]", "<NULL>", "<NULL>", "<NULL>"}));
  EXPECT_TRUE(Errors().empty());
  // Opening a missing file and changing it in memory creates nothing, as the block makes no
  // vlmc_ini_UpdateFile call.
  EXPECT_FALSE(fs::exists(Dir.File("missing.ini")));
}

// A process killed while it writes an INI file back leaves the file whole:
// the one before that write or the one after. The kills fall at random
// moments; whichever it hits, the file must read whole.
TEST_F(IniFileBuiltinsTest, AKilledWriteBackLeavesTheFileWhole) {
  const std::string program = (BuildDir() / "quaver-run").string();
  if (!FileExists(program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  const std::string ini = Dir.File("big.ini");
  // The value of 1 << 20 bytes (1,048,576) makes each write-back take long enough for a kill to
  // have a chance of landing inside it.
  const std::string head = "[Main]\r\nBig=" + std::string(1 << 20, 'x') + "\r\n";
  const std::string script = Dir.File("rewrite.sql");
  // Each turn of the loop changes one number and writes the whole file back, so the process spends
  // its time rewriting the file while the test picks its moment.
  WriteFile(script, "EXECUTE VLMBLOCK AS DECLARE VARIABLE A VARIANT; DECLARE VARIABLE K INTEGER; BEGIN\n"
                    "  A = vlmc_ini_Open(" + Quoted("big.ini") + ");\n"
                    "  FOR K = 1 TO 2000 DO BEGIN\n"
                    "    vlmc_ini_WriteString(A, 'Main', 'Turn', K);\n    vlmc_ini_UpdateFile(A);\n  END\nEND;\n");
  auto whole = [&head](const std::string& text) {
    if (text.size() < head.size() + 4 || text.compare(0, head.size(), head) != 0 || !EndsStr("\r\n\r\n", text))
      return false;
    // Cuts the head and the final empty line off. For a file ending in "Turn=37\r\n\r\n" this
    // leaves "Turn=37\r\n", 9 characters: the first one from index 5 that is no digit must then be
    // at 7, the size less 2, so nothing but digits stands between '=' and the line end.
    const std::string turn = text.substr(head.size(), text.size() - head.size() - 2);
    return turn.empty() || (StartsStr("Turn=", turn) && EndsStr("\r\n", turn) &&
                            turn.find_first_not_of("0123456789", 5) == turn.size() - 2);
  };
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 5; ++round) {
    // Every round starts from a file without a Turn key. With the file of the round before, the
    // wait below would find "\r\nTurn=" at once, before the new process had written anything.
    WriteFile(ini, head + "\r\n");
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    bool ended = false;
    // Waits until the first write-back has landed, or the process has ended by itself. The latter
    // is remembered in ended, because waitpid has then already collected the process and must not
    // be called for it again.
    Eventually([&] {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      return ended || ReadFile(ini).find("\r\nTurn=") != std::string::npos;
    });
    // A delay of 0 to 29 ms moves the kill to a different point of the rewriting in each round.
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
    kill(pid, SIGKILL);
    // Waiting for the killed process also makes sure that it is gone, and can write no more,
    // before the file is read.
    if (!ended) waitpid(pid, &status, 0);
    const std::string text = ReadFile(ini);
    EXPECT_TRUE(whole(text)) << "round " << round << ": " << text.size() << " bytes";
  }
}

TEST_F(IniFileBuiltinsTest, BadHandlesAndUnwritableFilesFailClearly) {
  // A directory stands where the file should be, so that the update cannot succeed. Opening it as
  // an INI file is no error yet: the read just gives its default, and the failure comes with
  // vlmc_ini_UpdateFile.
  fs::create_directory(Dir.File("folder.ini"));
  const struct {
    std::string Body;
    // Compared as a prefix of the reported error, because the number of a handle that the block
    // opened and closed itself is not known here.
    std::string Message;
  } cases[] = {
      {"A = vlmc_ini_Open(" + Quoted("folder.ini") + "); vlmc_Progress(vlmc_ini_ReadString(A, 's', 'i', 'd'));"
       " vlmc_ini_WriteString(A, 's', 'i', 'v'); vlmc_ini_UpdateFile(A);",
       "Cannot create file \"" + Dir.File("folder.ini") + "\". Is a directory"},
      {"A = vlmc_ini_Open(" + Quoted("x.ini") + "); vlmc_Progress('d'); vlmc_ini_Close(A); vlmc_ini_Clear(A);",
       "Invalid INI file handle "},
      {"vlmc_Progress('d'); vlmc_ini_ReadString(12345678, 's', 'i', 'd');", "Invalid INI file handle 12345678"},
      {"vlmc_Progress('d'); vlmc_ini_Close(12345678);", "Invalid INI file handle 12345678"},
      {"A = vlmc_ini_Open(" + Quoted("x.ini") + "); vlmc_Progress('d'); vlmc_ini_WriteString(A, NULL, 'i', 'v');",
       "Invalid variant type conversion"},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    RunBody(c.Body);
    // Each body reports 'd' just before the call meant to fail, in the first case as the default
    // of a read. Seeing it once shows that the error did not come from an earlier step.
    EXPECT_EQ(Progress(), Lines{"d"}) << c.Body;
    ASSERT_EQ(Errors().size(), 1u) << c.Body;
    EXPECT_EQ(Errors()[0].substr(0, c.Message.size()), c.Message) << c.Body;
  }
  EXPECT_TRUE(fs::is_directory(Dir.File("folder.ini")));
}

class RegistryBuiltinsTest : public BlockBuiltinTest {
 protected:
  // The base class has made Dir by the time Store is built from it. The variable is set before any
  // block runs, and processes started with this environment inherit it, which is how they come to
  // use the same store.
  RegistryBuiltinsTest() : Store(Dir.File("registry")) { setenv("QUAVER_REGISTRY_DIR", Store.c_str(), 1); }
  // The variable belongs to the whole test process; left set, it would send later tests to the
  // directory of a test that is over.
  ~RegistryBuiltinsTest() override { unsetenv("QUAVER_REGISTRY_DIR"); }

  // Runs the body with A and B opened on HKEY_CURRENT_USER.
  void RunOnRegistry(const std::string& body) {
    // The two objects differ in the second argument, 0 for A and 1 for B. Neither has a key open
    // at first, so a body has to open one before it reads or writes values.
    RunBody("A = vlmc_reg_Open(__HKEY_CURRENT_USER, 0); B = vlmc_reg_Open(__HKEY_CURRENT_USER, 1);\n" + body +
            "\nvlmc_reg_Close(A); vlmc_reg_Close(B);");
  }

  std::string Store;
};

TEST_F(RegistryBuiltinsTest, TypedValuesReadBackExactly) {
  RunOnRegistry(
      "vlmc_Progress(vlmc_reg_OpenKey(A, 'Software\\Quaver\\Test', 0) || vlmc_reg_OpenKey(A, '\\Software\\Quaver\\Test', 1));\n"
      "vlmc_Progress(vlmc_reg_WriteString(A, 'Name', 'text') || vlmc_reg_WriteInteger(A, 'Count', -7) ||"
      " vlmc_reg_WriteBool(A, 'On', 1) || vlmc_reg_WriteBool(A, 'Off', 0));\n"
      "X = 1.0 / 3; vlmc_reg_WriteFloat(A, 'Third', X); K = 0; IF (vlmc_reg_ReadFloat(A, 'Third') = X) THEN K = 1;\n"
      "X = vlmc_Now(); vlmc_reg_WriteDateTime(A, 'When', X); IF (vlmc_reg_ReadDateTime(A, 'When') = X) THEN K = K + 1;\n"
      "vlmc_reg_WriteDate(A, 'Day', vlmc_EncodeDate(2026, 12, 13)); vlmc_reg_WriteTime(A, 'At', 0.75);\n"
      "vlmc_Progress(K || vlmc_reg_ReadDate(A, 'Day') || '|' || vlmc_reg_ReadTime(A, 'At'));\n"
      // The second object, opened with another access, sees the same key.
      "vlmc_Progress(vlmc_reg_OpenKey(B, 'software\\QUAVER', 0) || vlmc_reg_OpenKey(B, 'test', 0));\n"
      "vlmc_Progress(vlmc_reg_ReadString(B, 'name') || vlmc_reg_ReadInteger(B, 'Count') || vlmc_reg_ReadBool(B, 'On') ||"
      " vlmc_reg_ReadInteger(B, 'On') || vlmc_reg_ReadInteger(B, 'Off'));\n"
      "vlmc_Progress('[' || vlmc_reg_ReadString(B, 'x') || ']');\n"
      "vlmc_reg_ReadInteger(B, 'x');");
  // "22026-12-13" is K, 2 for the two values that compared equal after reading back, followed by
  // the date. The time 0.75 is three quarters of a day, 18:00, shown on day zero, 1899-12-30. B
  // finds the key in other letter case and in two steps, the second relative to the first. In
  // "text-7True10" the same On reads as True and as 1, and Off as 0.
  EXPECT_EQ(Progress(), (Lines{"FalseTrue", "TrueTrueTrueTrue", "22026-12-13|1899-12-30 18:00:00", "TrueTrue", "text-7True10", "[]"}));
  // A missing value is treated by type: the string read before gave an empty text without an
  // error, while the integer read fails.
  EXPECT_EQ(Errors(), Lines{"Failed to get data for 'x'"});
}

TEST_F(RegistryBuiltinsTest, WrongTypesAndMissingKeysFail) {
  const struct {
    const char* Call;
    const char* Message;
  } cases[] = {
      {"vlmc_reg_ReadInteger(A, 'S')", "Invalid data type for 'S'"},
      {"vlmc_reg_ReadFloat(A, 'I')", "Invalid data type for 'I'"},
      {"vlmc_reg_ReadString(A, 'I')", "Invalid data type for 'I'"},
      {"vlmc_reg_ReadDate(A, 'missing')", "Failed to get data for 'missing'"},
      {"vlmc_reg_WriteString(B, 'n', 'v')", "Failed to set data for 'n'"},
      {"vlmc_reg_ReadBool(B, 'n')", "Failed to get data for 'n'"},
      {"vlmc_reg_CreateKey(B, '\\')", "Failed to create key \\"},
      {"vlmc_reg_OpenKey(12345678, 'k', 1)", "Invalid registry handle 12345678"},
      {"vlmc_reg_Close(12345678)", "Invalid registry handle 12345678"},
      {"vlmc_reg_WriteInteger(A, 'I', NULL)", "Invalid variant type conversion"},
  };
  for (const auto& c : cases) {
    Log() = TCallbackLog();
    RunOnRegistry("vlmc_reg_OpenKey(A, 'Types', 1); vlmc_reg_WriteString(A, 'S', '12'); vlmc_reg_WriteInteger(A, 'I', 1);\n"
                  "vlmc_Progress('ready'); vlmc_Progress(" + std::string(c.Call) + ");");
    // The report comes after the setup and before the call under test, so a failure while
    // preparing the key cannot pass for the expected one.
    EXPECT_EQ(Progress(), Lines{"ready"}) << c.Call;
    EXPECT_EQ(Errors(), Lines{c.Message}) << c.Call;
  }
}

TEST_F(RegistryBuiltinsTest, KeysAreCreatedAndDeletedWithTheirSubkeys) {
  RunOnRegistry(
      "vlmc_Progress(vlmc_reg_CreateKey(A, 'Top\\Mid\\Low') || vlmc_reg_CreateKey(A, 'Top\\Other'));\n"
      "vlmc_reg_OpenKey(A, 'Top\\Mid', 0); vlmc_reg_WriteString(A, 'v', '1'); vlmc_reg_CreateKey(A, 'Below');\n"
      "vlmc_Progress(vlmc_reg_OpenKey(B, '\\Top\\Mid\\Below', 0) || vlmc_reg_CloseKey(B));\n"
      "vlmc_Progress(vlmc_reg_DeleteKey(B, 'Top\\Mid') || vlmc_reg_DeleteKey(B, 'Top\\Mid') ||"
      " vlmc_reg_OpenKey(B, 'Top\\Mid\\Low', 0) || vlmc_reg_OpenKey(B, 'Top\\Other', 0));\n"
      "vlmc_reg_WriteString(A, 'v', '2');");
  // "True0" is the opened key and the 0 that vlmc_reg_CloseKey answers; after it B's paths start
  // at the root again. The first delete takes Top\Mid with its value and the subkeys Low and
  // Below, so the second delete and the opening of Low answer False, while the sibling Top\Other
  // is still there.
  EXPECT_EQ(Progress(), (Lines{"TrueTrue", "True0", "TrueFalseFalseTrue"}));
  // The open key was deleted under A.
  EXPECT_EQ(Errors(), Lines{"Failed to set data for 'v'"});
}

TEST_F(RegistryBuiltinsTest, ADamagedStoreIsReportedAndKeptAsItIs) {
  fs::create_directories(Store);
  const std::string file = Store + "/HKEY_CURRENT_USER.reg";
  // The third line, counting the header as the first, is the bad one: the store writes special
  // characters as '%' and two hex digits, and ZZ are none.
  const std::string damaged = "QUAVER-REGISTRY 1\n[Key]\nS name%ZZ=v\n";
  WriteFile(file, damaged);
  // The key is opened with the flag that creates it when missing, a call that could write. It must
  // fail on reading the store, before anything replaces the damaged file.
  RunOnRegistry("vlmc_Progress('d'); vlmc_reg_OpenKey(A, 'Key', 1);");
  EXPECT_EQ(Progress(), Lines{"d"});
  EXPECT_EQ(Errors(), Lines{"The registry store " + file + " is damaged (line 3)"});
  EXPECT_EQ(ReadFile(file), damaged);
  // Other root keys have stores of their own.
  Log() = TCallbackLog();
  RunBody("A = vlmc_reg_Open(__HKEY_LOCAL_MACHINE, 0); vlmc_Progress(vlmc_reg_OpenKey(A, 'Key', 1));"
          " vlmc_reg_WriteString(A, 'n', 'v'); vlmc_Progress(vlmc_reg_ReadString(A, 'n'));\n"
          "B = vlmc_reg_Open(12345, 0); vlmc_Progress(vlmc_reg_OpenKey(B, 'Key', 1));");
  // The last False is for root key 12345, which is none of the known ones: vlmc_reg_Open accepts
  // it, and opening a key under it answers False without an error.
  EXPECT_EQ(Progress(), (Lines{"True", "v", "False"}));
  EXPECT_TRUE(Errors().empty());
  EXPECT_TRUE(fs::exists(Store + "/HKEY_LOCAL_MACHINE.reg"));
}

// Another process (python3, locking as the store does) holds the store's
// lock: OpenKey of a key to create and DeleteKey answer False after the
// wait, writes fail with their message and the lock's reason; an existing
// key opens and reads. Once the lock is free the same calls succeed.
TEST_F(RegistryBuiltinsTest, ALockHeldByAnotherProcess) {
  // The backslash in front of Gone makes the path start at the root. Without it the key would be
  // made below Old, which A has open.
  RunOnRegistry("vlmc_reg_OpenKey(A, 'Old', 1); vlmc_reg_WriteString(A, 'Name', 'old'); vlmc_reg_CreateKey(A, '\\Gone');");
  ASSERT_TRUE(Errors().empty());
  // The script prints its process id only once it holds the exclusive lock, and flushes it, so
  // that a reader of the id knows the lock is taken.
  WriteFile(Dir.File("hold.py"),
            "import fcntl, os, sys, time\nf = open(sys.argv[1], 'a')\nfcntl.flock(f, fcntl.LOCK_EX)\n"
            "print(os.getpid(), flush=True)\ntime.sleep(600)\n");
  const std::string store = Store + "/HKEY_CURRENT_USER.reg";
  // With exec the shell is replaced by python3 instead of staying on as its parent.
  FILE* holder = popen(("exec python3 " + Dir.File("hold.py") + " " + store + ".lock").c_str(), "r");
  ASSERT_NE(holder, nullptr);
  char pid[32] = {};
  // Blocks until the holder has printed its id. Starting the body earlier would race with the
  // locking, and the calls might find the store free.
  ASSERT_NE(fgets(pid, sizeof pid, holder), nullptr);
  const std::string body =
      "vlmc_Progress(vlmc_reg_OpenKey(A, 'New', 1) || vlmc_reg_OpenKey(A, '\\Old', 1) || vlmc_reg_ReadString(A, 'Name') ||"
      " vlmc_reg_DeleteKey(B, 'Gone'));\n"
      "vlmc_Progress(vlmc_reg_WriteString(A, 'Name', 'new'));";
  setenv("QUAVER_REGISTRY_WAIT_LIMIT", "200", 1);
  RunOnRegistry(body);
  // In order: New cannot be created, Old opens, its value reads 'old', Gone is not deleted. The
  // second report is missing because the write inside it raised the error checked next.
  EXPECT_EQ(Progress(), Lines{"FalseTrueoldFalse"});
  EXPECT_EQ(Errors(), Lines{"Failed to set data for 'Name': Cannot lock the registry store " + store +
                            ": another process holds it"});
  Log() = TCallbackLog();
  RunOnRegistry("vlmc_Progress('d'); vlmc_reg_CreateKey(A, 'Other');");
  // vlmc_reg_CreateKey raises an error when the lock is held, unlike vlmc_reg_OpenKey with the
  // creating flag, which answered False above.
  EXPECT_EQ(Errors(), Lines{"Failed to create key Other: Cannot lock the registry store " + store +
                            ": another process holds it"});
  // The lock goes with the process that holds it. pclose then waits for that process to end, so
  // the lock is surely free when the body runs again. std::stoi stops at the line end that fgets
  // kept.
  kill(std::stoi(pid), SIGTERM);
  pclose(holder);
  unsetenv("QUAVER_REGISTRY_WAIT_LIMIT");
  Log() = TCallbackLog();
  RunOnRegistry(body);
  // The name still reads 'old', as the write refused under the lock left no trace; only the last
  // call of this run changes it. New is created and Gone deleted this time.
  EXPECT_EQ(Progress(), (Lines{"TrueTrueoldTrue", "True"}));
  EXPECT_TRUE(Errors().empty());
}

// Host processes writing into one store at once, each its own keys and
// values in a shared key: every value is kept and none waits past the
// default limit.
TEST_F(RegistryBuiltinsTest, ConcurrentProcessesKeepEveryValue) {
  const std::string program = (BuildDir() / "quaver-run").string();
  if (!FileExists(program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  constexpr int kProcesses = 4, kKeys = 40;
  std::vector<pid_t> writers;
  for (int p = 0; p < kProcesses; ++p) {
    const std::string name = "P" + std::to_string(p), script = Dir.File(name + ".sql");
    // Process P0 writes number 1 to V in \P0\K1 and the text v1 to P0V1 in \Shared, and so on up
    // to 40. The own keys test that added keys survive the others' saves, the shared key that
    // added values do.
    WriteFile(script, "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; DECLARE VARIABLE I INTEGER; BEGIN\n"
                      "R = vlmc_reg_Open(__HKEY_CURRENT_USER, 0);\nFOR I = 1 TO " + std::to_string(kKeys) + " DO BEGIN\n"
                      "  vlmc_reg_OpenKey(R, '\\" + name + "\\K' || I, 1); vlmc_reg_WriteInteger(R, 'V', I);\n"
                      "  vlmc_reg_OpenKey(R, '\\Shared', 1); vlmc_reg_WriteString(R, '" + name + "V' || I, 'v' || I);\n"
                      "END\nvlmc_reg_Close(R); END;\n");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Each process gets its standard output in a file of its own, so that the reports of the four
    // do not mix and can be searched after they have ended.
    posix_spawn_file_actions_addopen(&actions, 1, Dir.File(name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(script.c_str()), nullptr};
    pid_t pid = 0;
    // A failed start is recorded without leaving the test, so the processes already started are
    // still waited for below.
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) writers.push_back(pid);
  }
  // Waiting begins only after all have been started; waiting inside the loop above would run them
  // one after the other.
  for (pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  for (int p = 0; p < kProcesses; ++p) {
    const std::string out = ReadFile(Dir.File("P" + std::to_string(p) + ".out"));
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
  }
  std::string count = "N = 0; vlmc_reg_OpenKey(B, '\\Shared', 0);\n";
  for (int p = 0; p < kProcesses; ++p) {
    const std::string name = "P" + std::to_string(p);
    // Counts two checks for each K, the number in the process's own key and the text in the shared
    // one. The path for A starts with a backslash because A still has the key of the turn before
    // open.
    count += "FOR K = 1 TO " + std::to_string(kKeys) + " DO BEGIN\n"
             "  IF (vlmc_reg_OpenKey(A, '\\" + name + "\\K' || K, 0)) THEN IF (vlmc_reg_ReadInteger(A, 'V') = K) THEN N = N + 1;\n"
             "  IF (vlmc_reg_ReadString(B, '" + name + "V' || K) = 'v' || K) THEN N = N + 1;\nEND\n";
  }
  RunOnRegistry(count + "vlmc_Progress(N);");
  // 2 checks for 4 processes of 40 keys each: 320. A single lost value lowers the count.
  EXPECT_EQ(Progress(), Lines{std::to_string(2 * kProcesses * kKeys)});
  EXPECT_TRUE(Errors().empty());
}

// A key held open here while another host process changes the same store:
// what is written here is read there at once, what that process saved is
// read here at once, and the close here keeps both.
TEST_F(RegistryBuiltinsTest, AnOpenKeySeesAndKeepsAnotherProcesssChanges) {
  const std::string program = (BuildDir() / "quaver-run").string();
  if (!FileExists(program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  // The block ends without closing A and reports the handle's number, so the key stays open while
  // the other process works and the second block can take it up again.
  RunBody("A = vlmc_reg_Open(__HKEY_CURRENT_USER, 0); vlmc_reg_OpenKey(A, 'Shared', 1);\n"
          "vlmc_reg_WriteString(A, 'Mine', 'here'); vlmc_Progress(A || '|' || vlmc_reg_ReadString(A, 'Theirs'));");
  ASSERT_EQ(Errors(), Lines{});
  ASSERT_EQ(Progress().size(), 1u);
  const std::string handle = Progress()[0].substr(0, Progress()[0].find('|'));
  // Nothing follows the bar, since Theirs does not exist yet. That shows the later read of it
  // comes from the other process.
  EXPECT_EQ(Progress()[0], handle + "|");
  WriteFile(Dir.File("other.sql"),
            "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; BEGIN R = vlmc_reg_Open(__HKEY_CURRENT_USER, 0);\n"
            "vlmc_reg_OpenKey(R, 'Shared', 0); vlmc_reg_WriteString(R, 'Seen', '[' || vlmc_reg_ReadString(R, 'Mine') || ']');\n"
            "vlmc_reg_WriteString(R, 'Theirs', 'there'); vlmc_reg_Close(R); END;\n");
  ProcessOptions options;
  // The command is a plain program with its argument and needs no shell.
  options.UseInterpreter = false;
  options.CommandLine = "\"" + program + "\" \"" + Dir.File("other.sql") + "\"";
  options.TimeoutMs = 120000;
  const ProcessResult other = RunProcess(options);
  ASSERT_EQ(other.ExitCode, 0) << other.Out << other.Err;
  EXPECT_EQ(other.Out.find("ERROR"), std::string::npos) << other.Out;
  Log() = TCallbackLog();
  RunBody("A = " + handle + "; vlmc_Progress(vlmc_reg_ReadString(A, 'Theirs') || vlmc_reg_ReadString(A, 'Seen') ||"
          " vlmc_reg_ReadString(A, 'Mine')); vlmc_reg_Close(A);");
  // Theirs is 'there', Seen is '[here]', the proof that the other process read Mine while the key
  // was open here, and Mine is still 'here'.
  EXPECT_EQ(Progress(), Lines{"there[here]here"});
  // The brackets of Seen are stored as %5B and %5D, since a plain '[' marks a key's line in the
  // file.
  EXPECT_EQ(ReadFile(Store + "/HKEY_CURRENT_USER.reg"),
            "QUAVER-REGISTRY 1\n[Shared]\nS Mine=here\nS Seen=%5Bhere%5D\nS Theirs=there\n");
}

// A host process whose disk cannot take a value: the write is an error
// of the block, not True, and the value before it is kept.
TEST_F(RegistryBuiltinsTest, AWriteTheDiskCannotTakeIsAnError) {
  const std::string program = (BuildDir() / "quaver-run").string();
  if (!FileExists(program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  WriteFile(Dir.File("full.sql"),
            "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; DECLARE VARIABLE S VARCHAR(20000);\n"
            "DECLARE VARIABLE I INTEGER; BEGIN R = vlmc_reg_Open(__HKEY_CURRENT_USER, 0);\n"
            "vlmc_Progress(vlmc_reg_OpenKey(R, 'Full', 1) || vlmc_reg_WriteString(R, 'Small', 'v'));\n"
            "S = 'x'; FOR I = 1 TO 14 DO S = S || S; vlmc_Progress(vlmc_reg_WriteString(R, 'Big', S));\n"
            "vlmc_reg_Close(R); END;\n");
  ProcessOptions options;
  // Files of the process hold at most 8 blocks; a write past that fails.
  options.CommandLine = "trap '' XFSZ; ulimit -f 8; exec \"" + program + "\" \"" + Dir.File("full.sql") + "\"";
  options.TimeoutMs = 120000;
  const ProcessResult result = RunProcess(options);
  EXPECT_NE(result.ExitCode, 0) << result.Out << result.Err;
  EXPECT_NE(result.Out.find("PROGRESS\tTrueTrue\n"), std::string::npos) << result.Out;
  EXPECT_NE(result.Out.find("\tFailed to set data for 'Big': Cannot write the registry store " + Store +
                            "/HKEY_CURRENT_USER.reg.journal: File too large\n"),
            std::string::npos)
      << result.Out;
  // The report of the two small steps reads "TrueTrue" and does not match this text, so only a
  // True from the big write could.
  EXPECT_EQ(result.Out.find("PROGRESS\tTrue\n"), std::string::npos) << result.Out;
  EXPECT_EQ(ReadFile(Store + "/HKEY_CURRENT_USER.reg"), "QUAVER-REGISTRY 1\n[Full]\nS Small=v\n");
}

// One host process writes, the next reads what it wrote into the database.
TEST_F(RegistryBuiltinsTest, ValuesOutliveTheProcessThatWroteThem) {
  const std::string program = (BuildDir() / "quaver-run").string();
  if (!FileExists(program)) GTEST_SKIP() << "quaver-run is not built in " << BuildDir();
  RunIsqlScript(Dir, "CONNECT '" + Database + "';\nCREATE TABLE SETTINGS (N VARCHAR(20), V VARCHAR(40));\nCOMMIT;\n");
  // The text holds '=', brackets and '%', characters with a meaning of their own in the store's
  // file, and has to come back unchanged.
  WriteFile(Dir.File("write.sql"),
            "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; BEGIN R = vlmc_reg_Open(__HKEY_CURRENT_USER, 0);\n"
            "vlmc_reg_OpenKey(R, 'Software\\Quaver', 1); vlmc_reg_WriteString(R, 'Text', 'a=b [c] %d');\n"
            "vlmc_reg_WriteInteger(R, 'Number', 42); vlmc_reg_Close(R); END;\n");
  // The key is opened without the creating flag, so it is found only if the first process saved
  // it. The COMMIT after the block lets the query at the end, on another connection, see the rows.
  WriteFile(Dir.File("read.sql"),
            "EXECUTE VLMBLOCK AS DECLARE VARIABLE R VARIANT; DECLARE VARIABLE T VARCHAR(40); BEGIN\n"
            "R = vlmc_reg_Open(__HKEY_CURRENT_USER, 1); vlmc_reg_OpenKey(R, 'Software\\Quaver', 0);\n"
            "T = vlmc_reg_ReadString(R, 'Text'); INSERT INTO SETTINGS VALUES ('Text', :T);\n"
            "T = vlmc_reg_ReadInteger(R, 'Number'); INSERT INTO SETTINGS VALUES ('Number', :T); END;\nCOMMIT;\n");
  // The order matters: the reading script depends on what the writing one left in the store, and
  // the first process has ended before the second starts.
  for (const char* script : {"write.sql", "read.sql"}) {
    ProcessOptions options;
    options.UseInterpreter = false;
    options.CommandLine = "\"" + program + "\" --connect \"db_name=" + Database + ";user_name=SYSDBA\" \"" +
                          Dir.File(script) + "\"";
    options.TimeoutMs = 120000;
    const ProcessResult result = RunProcess(options);
    EXPECT_EQ(result.ExitCode, 0) << result.Out << result.Err;
    EXPECT_EQ(result.Out.find("ERROR"), std::string::npos) << result.Out;
  }
  EXPECT_EQ(QueryRows(Database, "SELECT N, V FROM SETTINGS ORDER BY N"), "Number|42\nText|a=b [c] %d");
}

}  // namespace
}  // namespace quaver::test
