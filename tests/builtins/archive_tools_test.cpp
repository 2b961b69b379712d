// Archives passed between the built-ins and the standard tools both ways:
// names beyond ASCII, tars of ".", empty files, the files' times, and what
// is no regular file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// 2001-02-03 04:05:06 UTC: an even second, so zip's two-second times keep it.
constexpr time_t kTime = 981173106;

// Tests build src with MakeSource, hand archives to a tool or a built-in through Run or Body, and
// compare results as text. Extract and Listing fold a whole extraction into one string, so a
// single literal checks the count, names, sizes and times together.
class ArchiveToolsTest : public ArchiveTest {
 protected:
  // src: é.txt, plain.txt, sub/deep.txt and the empty file "empty", all of
  // kTime; e is another empty file.
  void MakeSource() {
    // The touch comes last because writing to a file sets its time anew. The commands are joined
    // with &&, so a failure in one of them shows in made.Code.
    const TShell made = Run(
        "mkdir -p src/sub && printf 'accent\\n' > src/é.txt && printf 'plain\\n' > src/plain.txt"
        " && printf 'deep\\n' > src/sub/deep.txt && : > src/empty && : > e"
        " && touch -d @981173106 src/é.txt src/plain.txt src/sub/deep.txt src/empty e");
    // A fatal assertion leaves only this helper, not the test that called it.
    ASSERT_EQ(made.Code, 0) << made.Out;
  }

  // The count, then name:size of every file under dir; "@" marks a file
  // whose time is not kTime.
  std::string Listing(const std::string& count, const std::string& dir) const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(P(dir))) {
      // Folders are passed over, so sub shows only through the path of deep.txt.
      if (!entry.is_regular_file()) continue;
      struct stat st{};
      stat(entry.path().c_str(), &st);
      // A plain.txt holding "plain\n" gives "plain.txt:6", and "plain.txt:6@" if its time was not
      // restored.
      files.push_back(entry.path().lexically_relative(P(dir)).string() + ":" + std::to_string(entry.file_size()) +
                      (st.st_mtime == kTime ? "" : "@"));
    }
    // Directory iteration has no set order. Sorting by bytes puts é.txt last, since its first
    // UTF-8 byte is above every ASCII letter.
    std::sort(files.begin(), files.end());
    std::string seen = count;
    for (const std::string& file : files) seen += " " + file;
    return seen;
  }

  std::string Extract(const std::string& archive, const std::string& options, const std::string& dir) const {
    const Lines count = Body("R = vlmc_DecompressFile(D || '" + archive + "', '', '', D || '" + dir + "', '" +
                             options + "', NULL); SUSPEND;");
    // An error's text is returned in place of a listing, so a failed comparison prints the reason.
    // A call that logged no line gives "nothing".
    if (count.size() != 1 || count[0].starts_with("ERROR")) return count.empty() ? "nothing" : count[0];
    return Listing(count[0], dir);
  }
};

TEST_F(ArchiveToolsTest, ArchivesOfTheToolsExtractWithNamesAndTimes) {
  MakeSource();
  const char* const python =
      "cd src && python3 -c \"import zipfile\n"
      "with zipfile.ZipFile('../py.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  [z.write(n) for n in ['plain.txt', 'é.txt', 'sub/deep.txt', 'empty']]\"";
  // The rows run in order and share archives by name. Folder entries, as tar and zip -r store for
  // sub, are not in the count, which stays 4. Without USESTOREDDIRS sub/deep.txt lands as deep.txt
  // and so sorts ahead of empty.
  const struct {
    const char* Archive;
    const char* Make;
    const char* Options;
    const char* Expected;
  } cases[] = {
      {"py.zip", python, "USESTOREDDIRS", "4 empty:0 plain.txt:6 sub/deep.txt:5 é.txt:7"},
      {"py.zip", python, "", "4 deep.txt:5 empty:0 plain.txt:6 é.txt:7"},
      {"7z.zip", "cd src && 7z a -tzip ../7z.zip é.txt plain.txt sub empty >/dev/null", "USESTOREDDIRS",
       "4 empty:0 plain.txt:6 sub/deep.txt:5 é.txt:7"},
      {"iz.zip", "cd src && LC_ALL=C.UTF-8 zip -qr ../iz.zip .", "USESTOREDDIRS",
       "4 empty:0 plain.txt:6 sub/deep.txt:5 é.txt:7"},
      {"gnu.tar", "tar -C src -cf gnu.tar .", "USESTOREDDIRS", "4 empty:0 plain.txt:6 sub/deep.txt:5 é.txt:7"},
      {"gnu.tar", "tar -C src -cf gnu.tar .", "", "4 deep.txt:5 empty:0 plain.txt:6 é.txt:7"},
      {"pax.tar", "tar -C src --format=pax -cf pax.tar .", "USESTOREDDIRS",
       "4 empty:0 plain.txt:6 sub/deep.txt:5 é.txt:7"},
      {"ustar.tar", "tar -C src --format=ustar -cf ustar.tar .", "USESTOREDDIRS",
       "4 empty:0 plain.txt:6 sub/deep.txt:5 é.txt:7"},
      // The time of a bzip2 stream is the file's, as bzip2 gives it.
      {"e.bz2", "bzip2 -k e && touch -d @981173106 e.bz2", "", "1 e:0"},
      {"e.gz", "gzip -k e", "", "1 e:0"},
      // SYSDATE gives the time of extraction.
      {"7z.zip", "true", "USESTOREDDIRS;DATEATTRIBUTE=SYSDATE", "4 empty:0@ plain.txt:6@ sub/deep.txt:5@ é.txt:7@"},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A tool runs only for the first row naming its archive. The last row therefore reuses the
    // 7z.zip made earlier, and its "true" is just a placeholder.
    if (!fs::exists(P(c.Archive))) {
      const TShell made = Run(c.Make);
      ASSERT_EQ(made.Code, 0) << c.Archive << ": " << made.Out;
    }
    // Each row gets its own folder, x1, x2 and so on, as Listing would also pick up files left by
    // an earlier row.
    const std::string dir = "x" + std::to_string(++n);
    EXPECT_EQ(Extract(c.Archive, c.Options, dir), c.Expected) << c.Archive << " " << c.Options;
  }
}

TEST_F(ArchiveToolsTest, OwnArchivesGiveTheToolsTheirNames) {
  MakeSource();
  // The blocks have no SUSPEND, so success logs nothing and an error would appear as a line. The
  // mask *.* also takes the file named empty, which has no dot.
  ASSERT_EQ(Body("vlmc_CompressFile(D || 'src/*.*', '', 1, D || 'own.zip', 'STOREDDIRS=RELATIVE;RECURSEDIRS', NULL);"
                 "vlmc_CompressFile(D || 'src/*.*', '', 4, D || 'own.tar', 'STOREDDIRS=RELATIVE;RECURSEDIRS', NULL);"
                 "vlmc_CompressFile(D || 'src/empty', '', 3, D || 'empty.bz2', '', NULL);"
                 "vlmc_CompressFile(D || 'src/empty', '', 2, D || 'empty.gz', '', NULL);"),
            Lines{});
  // Non-ASCII names carry the UTF-8 flag, ASCII ones none.
  EXPECT_EQ(Run("python3 -c \"import zipfile\n"
                "for i in sorted(zipfile.ZipFile('own.zip').infolist(), key=lambda i: i.filename):"
                " print(i.filename, i.flag_bits & 0x800)\"").Out,
            "empty 0\nplain.txt 0\nsub/deep.txt 0\né.txt 2048\n");
  EXPECT_EQ(Run("unzip -Z1 own.zip | sort").Out, "empty\nplain.txt\nsub/deep.txt\né.txt\n");
  // 7z needs the UTF-8 locale to print é as the bytes grep looks for; the output is the number of
  // matching lines.
  EXPECT_EQ(Run("LC_ALL=C.UTF-8 7z l -slt own.zip | grep -c '^Path = é.txt$'").Out, "1\n");
  // GNU tar reads every name without a warning.
  EXPECT_EQ(Run("tar -tf own.tar | sort").Out, "empty\nplain.txt\nsub/deep.txt\né.txt\n");
  // Both -t checks are silent when they pass, and a failing one stops the chain before wc prints
  // its 0.
  EXPECT_EQ(Run("bzip2 -t empty.bz2 && gzip -t empty.gz && bzip2 -dc empty.bz2 | wc -c").Out, "0\n");
  // Read back here with their times.
  EXPECT_EQ(Extract("own.zip", "USESTOREDDIRS", "z"), "4 empty:0 plain.txt:6 sub/deep.txt:5 é.txt:7");
  EXPECT_EQ(Extract("own.tar", "USESTOREDDIRS", "t"), "4 empty:0 plain.txt:6 sub/deep.txt:5 é.txt:7");
  // A bzip2 stream has no field for a time, so the time is that of the archive just written.
  // Taking the 9 characters of "1 empty:0" leaves out the "@" that may follow.
  EXPECT_EQ(Extract("empty.bz2", "", "b").substr(0, 9), "1 empty:0");
  // The gzip header does carry a time, so here the whole string is compared and an "@" would fail.
  EXPECT_EQ(Extract("empty.gz", "", "g"), "1 empty:0");
}

TEST_F(ArchiveToolsTest, AddingKeepsWhatTheArchiveHeld) {
  MakeSource();
  // zip needs -y to store src/link as a link instead of the file it points to, and -z reads the
  // archive comment from standard input.
  const TShell made = Run(
      "ln -s plain.txt src/link && printf 'new\\n' > new.txt"
      " && (cd src && LC_ALL=C.UTF-8 zip -qry ../links.zip . && tar -cf ../links.tar .)"
      " && (cd src && 7z a -tzip ../utf8.zip é.txt plain.txt >/dev/null)"
      " && printf 'the comment' | zip -qz utf8.zip"
      " && (cd src && 7z a -tzip -psecret -mem=AES256 ../aes.zip é.txt plain.txt >/dev/null)"
      " && (cd src && 7z a -tzip -psecret -mem=AES192 ../aes192.zip plain.txt >/dev/null)");
  ASSERT_EQ(made.Code, 0) << made.Out;
  // The comment, then the names, "@" marking a link.
  const char* const names =
      "python3 -c \"import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "print(z.comment.decode(), *sorted(i.filename + ('@' if i.external_attr >> 28 == 10 else '') for i in z.infolist()))\" ";
  // Check runs after the update and its output must equal Expected. In a zip made on Unix the top
  // four bits of external_attr are the file type, and 10 is a symbolic link. links.zip has no
  // comment, so its line starts with the separating space. For links.tar, grep counts two lines:
  // the link and new.txt.
  const struct {
    const char* Archive;
    int ArcType;
    const char* Options;
    std::string Check;
    const char* Expected;
  } cases[] = {
      {"utf8.zip", 1, "", names + std::string("utf8.zip"), "the comment new.txt plain.txt é.txt\n"},
      {"links.zip", 1, "", names + std::string("links.zip"), " empty link@ new.txt plain.txt sub/ sub/deep.txt é.txt\n"},
      {"links.tar", 4, "", "tar -tvf links.tar | grep -c -e '^l.* ./link -> plain.txt$' -e ' new.txt$'", "2\n"},
      {"aes.zip", 1, "PASSWORD=secret", "7z l -slt -psecret aes.zip | grep -c '^Method = AES-256 '", "3\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Body("vlmc_CompressFile(D || 'new.txt', '', " + std::to_string(c.ArcType) + ", D || '" + c.Archive +
                   "', 'STOREDDIRS=NONE;" + c.Options + "', NULL);"),
              Lines{})
        << c.Archive;
    // The locale set here reaches only the first command of a pipeline, the one that prints the
    // names.
    EXPECT_EQ(Run("LC_ALL=C.UTF-8 " + c.Check).Out, c.Expected) << c.Archive;
  }
  // What would change an entry's encryption stops before anything is written.
  const std::string refused = "ERROR An entry of the existing archive cannot be kept as it is\r\nFile name: ";
  // With -k new.txt stays beside new.txt.gz, and both are in the file count at the end.
  ASSERT_EQ(Run("gzip -k new.txt").Code, 0);
  // These rows rely on the loop above: the error for utf8.zip names new.txt, which that loop
  // added.
  const struct {
    const char* Archive;
    const char* Options;
    std::string Error;
    // Rows that leave this out are zips; only the gzip row asks for a tar.
    int ArcType = 1;
  } refusals[] = {
      {"new.txt.gz", "", refused + "new.txt\r\nThe archive does not give the entry's size, which a tar needs first", 4},
      {"aes.zip", "", refused + "plain.txt\r\nThe entry is encrypted; adding to it needs the password"},
      {"aes192.zip", "PASSWORD=secret", refused + "plain.txt\r\nEntries encrypted with AES-192 cannot be written here"},
      {"utf8.zip", "PASSWORD=secret", refused + "new.txt\r\nThe entry is not encrypted and would be"},
  };
  for (const auto& c : refusals) {
    // The bytes are taken before the call, so the comparison after it catches even a rewrite that
    // keeps the same entries.
    const std::string before = ReadFile(P(c.Archive));
    EXPECT_EQ(Body("vlmc_CompressFile(D || 'src/empty', '', " + std::to_string(c.ArcType) + ", D || '" +
                   std::string(c.Archive) + "', '" + c.Options + "', NULL);"),
              Lines{c.Error})
        << c.Archive;
    EXPECT_EQ(ReadFile(P(c.Archive)), before) << c.Archive;
  }
  // No temporary file is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(Dir.Path()), fs::directory_iterator()), 9);
}

TEST_F(ArchiveToolsTest, EncryptedSplitZipStreamsThroughItsParts) {
  std::string noise(200 * 1024, '\0');
  uint32_t seed = 7;
  // Unsigned arithmetic wraps, so the sequence is the same on every run: seed 7 becomes
  // 3429651764, whose top byte is 204. The top byte is used because the low bits of such a
  // generator repeat after short periods.
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  WriteFile(P("noise.bin"), noise);
  ASSERT_EQ(Body("vlmc_CompressFile(D || 'noise.bin', '', 1, D || 's.zip', 'PARTSIZE=65KB;PASSWORD=secret;"
                 "STOREDDIRS=NONE', NULL);"),
            Lines{});
  // Noise does not deflate, so the 200 KB overflow three parts of 65 KB. The rest goes to s.zip,
  // which is the last part.
  EXPECT_TRUE(fs::exists(P("s.z03")));
  // unzip does not read split archives, so zip first joins the parts into j.zip.
  const TShell joined = Run("zip -s 0 s.zip --out j.zip >/dev/null && unzip -t -P secret j.zip");
  EXPECT_EQ(joined.Code, 0) << joined.Out;
  EXPECT_EQ(Body("R = vlmc_DecompressFile(D || 's.zip', '', '', D || 'x', 'PASSWORD=secret', NULL); SUSPEND;"),
            Lines{"1"});
  EXPECT_EQ(ReadFile(P("x/noise.bin")), noise);
}

TEST_F(ArchiveToolsTest, NothingToCompressWritesNoArchive) {
  MakeSource();
  ASSERT_EQ(Body("vlmc_CompressFile(D || 'src/plain.txt', '', 1, D || 'kept.zip', '', NULL);"), Lines{});
  const std::string kept = ReadFile(P("kept.zip"));
  // The last row aims at an archive that exists, the others at new names.
  const struct {
    const char* Name;
    int ArcType;
  } cases[] = {{"n.zip", 1}, {"n.gz", 2}, {"n.bz2", 3}, {"n.tar", 4}, {"n.jar", 8}, {"kept.zip", 1}};
  // The list joins a folder that does not exist with a mask that matches nothing in src; together
  // they give one error.
  for (const auto& c : cases)
    EXPECT_EQ(Body("vlmc_CompressFile(D || 'missing/*.*, ' || D || 'src/*.none', '', " + std::to_string(c.ArcType) +
                   ", D || '" + c.Name + "', '', NULL);"),
              Lines{"ERROR No file to compress"})
        << c.Name;
  // kept.zip is left out here because it must survive; its bytes are compared next.
  for (const char* name : {"n.zip", "n.gz", "n.bz2", "n.tar", "n.jar"}) EXPECT_FALSE(fs::exists(P(name))) << name;
  EXPECT_EQ(ReadFile(P("kept.zip")), kept);
  // Deleting from an archive adds nothing and is no error.
  EXPECT_EQ(Body("vlmc_CompressFile('*.none', '', 1, D || 'kept.zip', 'ACTION=DELETE', NULL);"), Lines{});
}

TEST_F(ArchiveToolsTest, WhatIsNoRegularFileIsRefusedUnopened) {
  MakeSource();
  ASSERT_EQ(Run("mkfifo pipe && tar -C src -cf ok.tar .").Code, 0);
  // Opening a pipe without a writer blocks, and /dev/zero never ends, so a call that read them
  // would hang the test. The last two rows use such paths as the archive to write.
  const struct {
    const char* Call;
    std::string Path;
  } cases[] = {
      {"vlmc_DecompressFile(D || 'pipe', '', '', D || 'x', '', NULL);", P("pipe")},
      {"vlmc_DecompressFile(D || 'src', '', '', D || 'x', '', NULL);", P("src")},
      {"vlmc_DecompressFile('/dev/zero', '', '', D || 'x', '', NULL);", "/dev/zero"},
      {"vlmc_CompressFile(D || 'src/plain.txt', '', 1, D || 'pipe', '', NULL);", P("pipe")},
      {"vlmc_CompressFile(D || 'src/plain.txt', '', 4, D || 'src/sub', '', NULL);", P("src/sub")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Body(c.Call), Lines{"ERROR Archive is not a regular file: " + c.Path}) << c.Call;
  // The refusal comes before the target folder is made.
  EXPECT_FALSE(fs::exists(P("x")));
}

}  // namespace
}  // namespace quaver::test
