// Archives added to, moved into and deleted from, judged by the standard
// tools: what MOVE deletes is what the archive holds, names stay apart,
// password zips take a later ADD, and kept entries stay as they are stored.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <vector>

#include "tests/builtins/archive_fixture.h"
#include "tests/support/zip_password_check.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

class ArchiveUpdateTest : public ArchiveTest {};

// Names, then compression method and encryption flag of each entry.
const std::string kMethods =
    "python3 -c \"import sys, zipfile\n"
    "print(*sorted(f'{i.filename}:{i.compress_type}:{i.flag_bits & 1}'\n"
    "              for i in zipfile.ZipFile(sys.argv[1]).infolist()))\" ";

TEST_F(ArchiveUpdateTest, UpdatesKeepWhatTheyDoNotChange) {
  const std::string makeZc = "zip -qj -P pw zc.zip p/a.txt new.txt";
  ASSERT_EQ(Run("mkdir -p s/x s/y p && head -c 153600 /dev/urandom > s/a.bin && head -c 153600 /dev/urandom > s/b.bin"
                " && cp s/a.bin s/b.bin . && echo one > s/x/same.txt && echo two > s/y/same.txt"
                " && echo alpha > p/a.txt && : > p/empty && echo new > new.txt && zip -qj -fz st.zip p/a.txt"
                " && " + makeZc + " && 7z a -tzip -ppw -mem=AES192 aes.zip p/a.txt new.txt >/dev/null"
                " && python3 -c \"import zipfile\n"
                "with zipfile.ZipFile('bz.zip', 'w', zipfile.ZIP_BZIP2) as z: z.write('p/a.txt', 'bz.txt')\n"
                "with zipfile.ZipFile('st.zip', 'a') as z, z.open('z64.txt', 'w', force_zip64=True) as f: f.write(b'z')\"")
                .Code,
            0);
  // The random header of the entry kept in zc.zip lets "wrong" pass its
  // check once in 256 makes, to fail later on the garbled data: made again
  // until it does not.
  for (int made = 0; TZipCheck::Passes(ReadFile(Dir.Path() / "zc.zip"), "wrong", "new.txt"); ++made) {
    ASSERT_LT(made, 10);
    ASSERT_EQ(Run("rm zc.zip && " + makeZc).Code, 0);
  }
  ASSERT_TRUE(TZipCheck::Passes(ReadFile(Dir.Path() / "zc.zip"), "pw", "new.txt"));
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


// A folder ADDed again replaces its entry as a file's does: three ADDs of
// a tree with an empty folder, into archives new and made by the tools.
TEST_F(ArchiveUpdateTest, FoldersAddedAgainAreHeldOnce) {
  ASSERT_EQ(Run("mkdir -p t/d/e t/f && echo x > t/f/x.txt && (cd t && zip -qr ../tools.zip d f && tar -cf ../tools.tar d f)"
                " && cp tools.zip tools-split.zip").Code,
            0);
  const std::string zipList = "unzip -Z1 ";
  const std::string tarList = "tar tf ";
  const struct {
    const char* Archive;
    int Type;
    const char* Options;
    std::string List;
    const char* Expected;
  } cases[] = {
      {"new.zip", 1, "", zipList, "d/e/\nf/x.txt\n"},
      {"new-split.zip", 1, ";PARTSIZE=1MB", zipList, "d/e/\nf/x.txt\n"},
      {"new.tar", 4, "", tarList, "d/e/\nf/x.txt\n"},
      {"tools.zip", 1, "", zipList, "d/\nd/e/\nf/\nf/x.txt\n"},
      {"tools-split.zip", 1, ";PARTSIZE=1MB", zipList, "d/\nd/e/\nf/\nf/x.txt\n"},
      {"tools.tar", 4, "", tarList, "d/\nd/e/\nf/\nf/x.txt\n"},
  };
  for (const auto& c : cases) {
    const std::string add = "vlmc_CompressFile(D || 't/*', '', " + std::to_string(c.Type) + ", D || '" + c.Archive +
                            "', 'RECURSEDIRS;STOREDDIRS=RELATIVE;STOREEMPTYSUBDIRS=1" + c.Options + "', NULL);";
    EXPECT_EQ(Body(add + add + add), Lines{}) << c.Archive;
    EXPECT_EQ(Run(c.List + c.Archive + " | sort").Out, c.Expected) << c.Archive;
  }
  EXPECT_EQ(Run("unzip -tq new.zip && unzip -tq tools.zip").Code, 0);
}

// A seeded random round of ADD, MOVE and DELETE on a zip and a tar: after
// every step Python's zipfile or tarfile finds each name once, with the
// content the steps left (an empty folder as DIR), and at the end the zip
// passes unzip's and 7z's tests.
TEST_F(ArchiveUpdateTest, RandomUpdatesKeepEachNameOnceWithItsContent) {
  std::mt19937 random(1216);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const char* const names[] = {"a.txt", "b.txt", "sub/c.txt", "sub/deep/d.txt", "e.txt"};
  const std::string judge =
      "python3 -c \"import sys, tarfile, zipfile\n"
      "for n in sys.argv[1:]:\n"
      "  if n.endswith('.zip'):\n"
      "    z = zipfile.ZipFile(n); assert z.testzip() is None\n"
      "    got = [(i.filename, 'DIR' if i.is_dir() else z.read(i).decode()) for i in z.infolist()]\n"
      "  else:\n"
      "    t = tarfile.open(n)\n"
      "    got = [(i.name + '/' if i.isdir() else i.name, 'DIR' if i.isdir() else t.extractfile(i).read().decode())"
      " for i in t.getmembers()]\n"
      "  assert len(set(g[0] for g in got)) == len(got), got\n"
      "  print(*sorted(f'{a}={b}' for a, b in got))\" ";
  // Each step's archive is kept as it was and all are judged at the end.
  std::string snapshots, expected;
  std::vector<std::string> steps;
  for (const auto& [archive, type] : {std::pair<std::string, int>{"round.zip", 1}, {"round.tar", 4}}) {
    std::map<std::string, std::string> held;
    for (int step = 0; step < 8; ++step) {
      std::string what;
      const int action = step == 0 ? 0 : pick(3);
      if (action < 2) {
        // A fresh source tree of some of the names, and an empty folder now and then.
        fs::remove_all(P("src"));
        fs::create_directories(P("src"));
        std::map<std::string, std::string> put;
        for (const char* name : names)
          if (pick(2)) put[name] = std::to_string(pick(1000));
        if (put.empty()) put["a.txt"] = "only";
        for (const auto& [name, content] : put) {
          fs::create_directories(fs::path(P("src/" + name)).parent_path());
          WriteFile(P("src/" + name), content);
        }
        const bool emptyFolder = pick(2);
        if (emptyFolder) fs::create_directories(P("src/empty"));
        what = std::string(action ? "MOVE" : "ADD");
        EXPECT_EQ(Body("vlmc_CompressFile(D || 'src/*', '', " + std::to_string(type) + ", D || '" + archive +
                       "', 'RECURSEDIRS;STOREDDIRS=RELATIVE;STOREEMPTYSUBDIRS=1;ACTION=" + what + "', NULL);"),
                  Lines{})
            << archive << " step " << step;
        for (const auto& [name, content] : put) held[name] = content;
        if (emptyFolder) held["empty/"] = "DIR";
        if (action == 1)
          for (const auto& [name, content] : put) EXPECT_FALSE(fs::exists(P("src/" + name))) << name;
      } else {
        const std::string name = names[pick(5)];
        what = "DELETE " + name;
        EXPECT_EQ(Body("vlmc_CompressFile('" + name + "', '', " + std::to_string(type) + ", D || '" + archive +
                       "', 'ACTION=DELETE', NULL);"),
                  Lines{})
            << archive << " step " << step;
        held.erase(name);
      }
      std::string line;
      for (const auto& [name, content] : held) line += (line.empty() ? "" : " ") + name + "=" + content;
      const std::string snapshot = std::to_string(step) + "-" + archive;
      fs::copy_file(P(archive), P(snapshot));
      snapshots += " " + snapshot;
      expected += line + "\n";
      steps.push_back(archive + " after " + what + " (step " + std::to_string(step) + ")");
    }
  }
  const TShell judged = Run(judge + snapshots);
  EXPECT_EQ(judged.Code, 0) << judged.Out;
  std::istringstream got(judged.Out), want(expected);
  for (const std::string& step : steps) {
    std::string gotLine, wantLine;
    std::getline(got, gotLine);
    std::getline(want, wantLine);
    EXPECT_EQ(gotLine, wantLine) << step;
  }
  EXPECT_EQ(Run("unzip -tq round.zip >/dev/null && 7z t round.zip | grep -c '^Everything is Ok'").Out, "1\n");
}

// A zip of 189 bytes whose Zip64 end record declares a central directory
// of 3 GiB: extraction and updates end with the error, never a success.
TEST_F(ArchiveUpdateTest, AZipWhoseEndRecordReachesPastTheFileIsAnError) {
  ASSERT_EQ(Run("python3 -c \"import io, struct, zipfile\n"
                "b = io.BytesIO()\n"
                "with zipfile.ZipFile(b, 'w') as z: z.writestr('a.txt', b'alpha')\n"
                "d = b.getvalue(); at = d.rfind(b'PK\\x05\\x06'); offset = struct.unpack('<L', d[at + 16:at + 20])[0]\n"
                "open('lie.zip', 'wb').write(d[:at] + struct.pack('<4sQ2H2L4Q', b'PK\\x06\\x06', 44, 45, 45, 0, 0, 1, 1,"
                " 3 << 30, offset) + struct.pack('<4sLQL', b'PK\\x06\\x07', 0, at, 1) + struct.pack('<4s4H2LH',"
                " b'PK\\x05\\x06', 0, 0, 0xffff, 0xffff, 0xffffffff, 0xffffffff, 0))\" && echo new > new.txt")
                .Code,
            0);
  const std::string why = "The zip's end record places its central directory beyond the file";
  EXPECT_EQ(Body("R = vlmc_DecompressFile(D || 'lie.zip', '', '', D || 'out', '', NULL); SUSPEND;"),
            Lines{"ERROR Archive cannot be read\r\nFile name: " + P("lie.zip") + "\r\n" + why});
  EXPECT_FALSE(fs::exists(P("out/a.txt")));
  EXPECT_EQ(Body("vlmc_CompressFile(D || 'new.txt', '', 1, D || 'lie.zip', 'STOREDDIRS=NONE', NULL);"),
            Lines{"ERROR Existing archive cannot be read\r\nFile name: " + P("lie.zip") + "\r\n" + why});
  EXPECT_EQ(fs::file_size(P("lie.zip")), 189u);
}


}  // namespace
}  // namespace quaver::test
