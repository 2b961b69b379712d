// Archives added to, moved into and deleted from, judged by the standard
// tools: what MOVE deletes is what the archive holds, names stay apart,
// password zips take a later ADD, and kept entries stay as they are stored.
#include <gtest/gtest.h>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

class ArchiveUpdateTest : public ArchiveTest {};

// Names, then compression method and encryption flag of each entry.
const std::string kMethods =
    "python3 -c \"import sys, zipfile\n"
    "print(*sorted(f'{i.filename}:{i.compress_type}:{i.flag_bits & 1}'\n"
    "              for i in zipfile.ZipFile(sys.argv[1]).infolist()))\" ";

TEST_F(ArchiveUpdateTest, UpdatesKeepWhatTheyDoNotChange) {
  ASSERT_EQ(Run("mkdir -p s/x s/y p && head -c 153600 /dev/urandom > s/a.bin && head -c 153600 /dev/urandom > s/b.bin"
                " && cp s/a.bin s/b.bin . && echo one > s/x/same.txt && echo two > s/y/same.txt"
                " && echo alpha > p/a.txt && : > p/empty && echo new > new.txt && zip -qj -fz st.zip p/a.txt"
                " && zip -qj -P pw zc.zip p/a.txt new.txt && 7z a -tzip -ppw -mem=AES192 aes.zip p/a.txt new.txt >/dev/null"
                " && python3 -c \"import zipfile\n"
                "with zipfile.ZipFile('bz.zip', 'w', zipfile.ZIP_BZIP2) as z: z.write('p/a.txt', 'bz.txt')\n"
                "with zipfile.ZipFile('st.zip', 'a') as z, z.open('z64.txt', 'w', force_zip64=True) as f: f.write(b'z')\"")
                .Code,
            0);
  const std::string zip = "', '', 1, D || '";
  const struct {
    const char* What;
    std::string Calls;
    Lines Result;
    std::string Check;
    std::string Expected;
  } cases[] = {
      // A split zip in the folder it packs: its parts are no items, and MOVE
      // deletes just the files the new archive holds.
      {"split zip moved into its own folder",
       "vlmc_CompressFile(D || 's/*.*" + zip + "s/arc.zip', 'STOREDDIRS=NONE;PARTSIZE=65KB', NULL);"
       "vlmc_CompressFile(D || 's/*.*" + zip + "s/arc.zip', 'STOREDDIRS=NONE;PARTSIZE=65KB;ACTION=MOVE', NULL);",
       {},
       "ls s | tr '\\n' ' ' && 7z x -oout s/arc.zip >/dev/null && cmp out/a.bin a.bin && cmp out/b.bin b.bin"
       " && ls out | tr '\\n' ' '",
       "arc.z01 arc.z02 arc.z03 arc.z04 arc.zip x y a.bin b.bin "},
      // Two files of one name stop the call before anything is written or
      // deleted.
      {"repeated names",
       "vlmc_CompressFile(D || 's/*.txt" + zip + "same.zip', 'STOREDDIRS=NONE;RECURSEDIRS;ACTION=MOVE', NULL);",
       {"ERROR Two files cannot have one name in the archive\r\nFile name: same.txt\r\n" + P("s/x/same.txt") + "\r\n" +
        P("s/y/same.txt")},
       "ls s/x s/y same.zip 2>&1 | grep -c -e same.txt -e 'No such'", "3\n"},
      // An empty file is encrypted like the others, so the next ADD with
      // the password finds nothing to refuse.
      {"password zip with an empty file",
       "vlmc_CompressFile(D || 'p/*.*" + zip + "pw.zip', 'STOREDDIRS=NONE;PASSWORD=pw', NULL);"
       "vlmc_CompressFile(D || 'new.txt" + zip + "pw.zip', 'STOREDDIRS=NONE;PASSWORD=pw', NULL);",
       {},
       kMethods + "pw.zip && unzip -P pw -tq pw.zip && 7z t -ppw pw.zip | grep -c '^Everything is Ok'"
                  " && python3 -c \"import zipfile\nz = zipfile.ZipFile('pw.zip')\n"
                  "print([z.read(n, pwd=b'pw') for n in ('a.txt', 'empty', 'new.txt')])\"",
       "a.txt:8:1 empty:8:1 new.txt:8:1\nNo errors detected in compressed data of pw.zip.\n1\n"
       "[b'alpha\\n', b'', b'new\\n']\n"},
      // Kept entries keep their method: nothing is inflated and deflated.
      {"bzip2 entry kept", "vlmc_CompressFile(D || 'new.txt" + zip + "bz.zip', 'STOREDDIRS=NONE', NULL);", {},
       kMethods + "bz.zip && unzip -p bz.zip bz.txt", "bz.txt:12:0 new.txt:8:0\nalpha\n"},
      // Zip64 fields in local and central headers.
      {"Zip64 entries kept", "vlmc_CompressFile(D || 'new.txt" + zip + "st.zip', 'STOREDDIRS=NONE', NULL);",
       {},
       "unzip -tq st.zip && 7z t st.zip | grep -c '^Everything is Ok' && unzip -p st.zip && "
       "python3 -c \"import zipfile\nprint(zipfile.ZipFile('st.zip').testzip())\"",
       "No errors detected in compressed data of st.zip.\n1\nalpha\nznew\nNone\n"},
      // Deleting needs no password: the kept entries are not decrypted.
      {"ZipCrypto entries deleted from", "vlmc_CompressFile('a.txt" + zip + "zc.zip', 'ACTION=DELETE', NULL);", {},
       kMethods + "zc.zip && unzip -P pw -p zc.zip new.txt", "new.txt:0:1\nnew\n"},
      // Adding still needs the password of the kept entries.
      {"wrong password", "vlmc_CompressFile(D || 'p/a.txt" + zip + "zc.zip', 'STOREDDIRS=NONE;PASSWORD=wrong', NULL);",
       {"ERROR Existing archive cannot be read\r\nFile name: new.txt\r\nIncorrect passphrase"},
       kMethods + "zc.zip", "new.txt:0:1\n"},
      {"AES-192 entries deleted from", "vlmc_CompressFile('a.txt" + zip + "aes.zip', 'ACTION=DELETE', NULL);", {},
       "7z l -slt -ppw aes.zip | grep -e '^Path = [an]' -e '^Method' && 7z x -so -ppw aes.zip new.txt 2>/dev/null",
       "Path = aes.zip\nPath = new.txt\nMethod = AES-192 Store\nnew\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Body(c.Calls), c.Result) << c.What;
    EXPECT_EQ(Run(c.Check).Out, c.Expected) << c.What;
  }
}

}  // namespace
}  // namespace quaver::test
