// Files packed by vlmc_CompressFile and checked with the standard tools;
// archives of those tools unpacked by vlmc_DecompressFile.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// Packs and unpacks archives through SQL blocks run by Body and compares the outcome with what
// unzip, tar, gzip, bzip2 and zip say about the same files. A test usually lays out the source
// tree with MakeTree, calls the built-in with paths built on the variable D, then looks at the
// result through Run, ReadFile or a second call. A body without SUSPEND gives no rows, so an empty
// Lines means success, and a raised error comes back as one row starting with "ERROR". Cases of
// one test share its temporary directory, so loops clear a target, or rely on what the earlier
// case left there.
TEST_F(ArchiveTest, ZipOfATreeHoldsTheExpectedNames) {
  MakeTree();
  EXPECT_EQ(Body("vlmc_CompressFile(D || 'in/*.txt, ' || D || 'in/*.log', '*.log,sub/deep/*', 1, D || 'out.zip',"
                 " 'RECURSEDIRS; STOREDDIRS=RELATIVE', NULL); R = 'done'; SUSPEND;"),
            Lines{"done"});
  const TShell test = Run("unzip -t out.zip");
  EXPECT_EQ(test.Code, 0) << test.Out;
  EXPECT_EQ(Run("unzip -Z1 out.zip | sort").Out, "a.txt\nsub/c.txt\n");
  // Without recursion only the top directory; the default stored names are
  // absolute without the leading "/".
  Body("vlmc_CompressFile(D || 'in/*.*', '', 1, D || 'top.zip', '', NULL);");
  // The sort makes the comparison independent of the order in which the directory was read.
  EXPECT_EQ(Run("unzip -Z1 top.zip | sort").Out, (Dir.Path() / "in/a.txt").string().substr(1) + "\n" +
                                                     (Dir.Path() / "in/b.log").string().substr(1) + "\n");
}

// Each archive is checked twice, first by the tool for its format and then by unpacking it with
// vlmc_DecompressFile, so a fault shared by the writer and the reader here still shows up in the
// tool's output.
TEST_F(ArchiveTest, EachTypeIsReadByItsTool) {
  MakeTree();
  // Expected is the exact output of Check. The gzip and bzip2 checks print the unpacked content,
  // the others list names, and store.zip counts the lines marked Stored.
  const struct {
    int ArcType;
    const char* Name;
    const char* Patterns;
    const char* Check;
    const char* Expected;
  } cases[] = {
      {4, "out.tar", "in/*.*", "tar -tf out.tar | sort", "in/a.txt\nin/b.log\nin/sub/c.txt\nin/sub/deep/d.txt\nin/sub/e.log\n"},
      // One member per file, in the order of the patterns.
      {2, "out.gz", "in/sub/deep/d.txt, in/a.txt", "gzip -t out.gz && gzip -dc out.gz", "delta\nalpha\n"},
      {3, "out.bz2", "in/sub/deep/d.txt", "bzip2 -t out.bz2 && bzip2 -dc out.bz2", "delta\n"},
      {8, "out.jar", "in/*.txt", "unzip -tq out.jar >/dev/null && unzip -Z1 out.jar | sort",
       "META-INF/MANIFEST.MF\nin/a.txt\nin/sub/c.txt\nin/sub/deep/d.txt\n"},
      {1, "store.zip", "in/*.txt", "unzip -tq store.zip >/dev/null && unzip -v store.zip | grep -c Stored", "3\n"},
  };
  for (const auto& c : cases) {
    // The STORE method is asked for type 1 alone, whose check expects three Stored lines, one for
    // each text file. The other types keep their default method.
    const std::string options = c.ArcType == 1 ? "RECURSEDIRS;STOREDDIRS=RELATIVESTORESTART;COMPRESSMETHOD=STORE"
                                               : "RECURSEDIRS;STOREDDIRS=RELATIVESTORESTART";
    // Paths in the patterns are relative to the directory.
    std::string absolute;
    std::stringstream patterns(c.Patterns);
    // Splits at commas, skips blanks before each piece and puts the test directory in front, so
    // "in/sub/deep/d.txt, in/a.txt" becomes two absolute paths joined by a bare comma. Their order
    // is kept, which the gzip case needs for its expected content.
    for (std::string one; std::getline(patterns >> std::ws, one, ',');) absolute += (absolute.empty() ? "" : ",") + P(one);
    EXPECT_EQ(Body("vlmc_CompressFile('" + absolute + "', '', " + std::to_string(c.ArcType) + ", D || '" + c.Name +
                   "', '" + options + "', NULL);"),
              Lines{}) << c.Name;
    EXPECT_EQ(Run(c.Check).Out, c.Expected) << c.Name;
    // Recognised and read back here too.
    // gzip's members are one file, as gzip -d joins them, named by the last
    // part of the first one's stored name, as gzip -dN names it.
    const std::string count = c.ArcType == 2 ? "1" : c.ArcType == 3 ? "1" : c.ArcType == 8 ? "4" : c.ArcType == 4 ? "5" : "3";
    // Each archive gets a target named after itself, so "back/out.tar" is a directory. Five files
    // come from the tar, three from store.zip, and four from the jar because its manifest counts
    // too.
    EXPECT_EQ(Body("R = vlmc_DecompressFile(D || '" + std::string(c.Name) + "', '', '', D || 'back/" + c.Name +
                   "', 'USESTOREDDIRS', NULL); SUSPEND;"),
              Lines{count}) << c.Name;
  }
  // RELATIVESTORESTART stored the names with the starting directory "in" in front, and
  // USESTOREDDIRS rebuilds that path below the target.
  EXPECT_EQ(ReadFile(P("back/out.tar/in/sub/c.txt")), std::string(5000, 'c'));
  // The pattern order put d.txt first, so its name is used for the joined file and "delta" comes
  // before "alpha".
  EXPECT_EQ(ReadFile(P("back/out.gz/d.txt")), "delta\nalpha\n");
  // The bzip2 format holds no file name, so the result is named after the archive without its
  // ending: out.bz2 gives "out".
  EXPECT_EQ(ReadFile(P("back/out.bz2/out")), "delta\n");
  // The manifest is not in the source tree; packing a jar adds it.
  EXPECT_TRUE(fs::exists(P("back/out.jar/META-INF/MANIFEST.MF")));
}

// Two kinds of refusal are kept apart: a type number that is not known gives NULL without an
// error, while a known type that cannot be written raises one.
TEST_F(ArchiveTest, TypesWithoutAnArchiverAndUnknownNumbers) {
  MakeTree();
  EXPECT_EQ(Body("IF (vlmc_CompressFile(D || 'in/*.*', '', 9, D || 'nine.zip', '', NULL) IS NULL) THEN R = 'null';"
                 " SUSPEND;"),
            Lines{"null"});
  // The NULL result must also mean that no archive was created.
  EXPECT_FALSE(fs::exists(P("nine.zip")));
  EXPECT_EQ(Body("vlmc_CompressFile(D || 'in/*.*', '', 5, D || 'x.lzh', '', NULL);"),
            Lines{"ERROR LHA archives cannot be written: no archiver for this type"});
  // The pattern matches a.txt and b.log. The error names b.log, the second file, because the first
  // one alone would have been a valid bzip2 archive.
  EXPECT_EQ(Body("vlmc_CompressFile(D || 'in/*.*', '', 3, D || 'two.bz2', '', NULL);"),
            Lines{"ERROR Cannot compress file\r\nFile name: " + P("in/b.log") +
                  "\r\nA bzip2 archive holds exactly one file"});
  // The error comes after a.txt was accepted, so this checks that no archive with just the first
  // file stays behind.
  EXPECT_FALSE(fs::exists(P("two.bz2")));
  EXPECT_EQ(Body("vlmc_CompressFile(NULL, '', 1, D || 'n.zip', '', NULL);"),
            Lines{"ERROR Invalid variant type conversion"});
}

// Each bad option must stop the call with its exact message. Messages use the long property name
// even when the call used a short one, as with STOREDDIRS and StoredDirNames.
TEST_F(ArchiveTest, OptionMessages) {
  MakeTree();
  // Call is a shorthand: C(type, options) stands for packing and X(options) for unpacking. The
  // part size limit is 65 * 1024 = 66560 bytes, so both 64KB and 65536 fall below it. A bad part
  // size is quoted in upper case ("10x" becomes "10X"), while the other messages quote the value
  // as written.
  const struct {
    const char* Call;
    std::string Error;
  } cases[] = {
      {"C(1, 'RECURSEDIRS=maybe')", "Unknown value for RecurseDirs property: maybe"},
      {"C(1, 'PARTSIZE=64KB')", "PartSize value must be at least 65 KB"},
      {"C(1, 'PARTSIZE=65536')", "PartSize value must be at least 65 KB"},
      {"C(1, 'PARTSIZE=10x')", "Incorrect value for PartSize property: 10X"},
      {"C(2, 'PASSWORD=secret')", "It is impossible to encrypt archive of this type"},
      {"C(8, 'PASSWORD=secret')", "It is impossible to encrypt archive of this type"},
      {"C(4, 'PARTSIZE=1MB')", "PartSize property can be used only for zip-archives"},
      {"C(4, 'DEFLATETYPE=BEST')", "Cannot change deflate method for this archive type"},
      {"C(1, 'DEFLATETYPE=max')", "Unknown value for DeflateType property: max"},
      {"C(1, 'CONFIRMOVERWRITES')", "ConfirmOverwrites property is supported only for decompress function"},
      {"C(1, 'OVERWRITEMODE=SKIP')", "OverwriteMode property is supported only for decompress function"},
      {"C(1, 'RESTOREFILEATTR=1')", "RestoreFileAttributes property is supported only for decompress function"},
      {"C(1, 'USESTOREDDIRS')", "UseStoredDirs property is supported only for decompress function"},
      {"C(1, 'COMPRESSMETHOD=zap')", "Unknown compress method: zap"},
      {"C(1, 'COMPRESSMETHOD=lzx')", "Unsupported compress method: lzx"},
      {"C(3, 'COMPRESSMETHOD=deflate')", "Unsupported compress method: deflate"},
      {"C(1, 'STOREDDIRS=up')", "Unknown value for StoredDirNames property: up"},
      {"C(1, 'STOREEMPTYSUBDIRS=x')", "Unknown value for StoreEmptySubDirs property: x"},
      {"C(1, 'ACTION=copy')", "Unknown value for Action property: copy"},
      {"C(1, 'DATEATTRIBUTE=today')", "Unknown value for DateAttribute property: today"},
      {"X('DEFLATETYPE=BEST')", "Cannot change deflate method for this archive type"},
      {"X('COMPRESSMETHOD=STORE')", "CompressMethod property is supported only for compress function"},
      {"X('PARTSIZE=100KB')", "PartSize property can be used only for zip-archives"},
      {"X('OVERWRITEMODE=ASK')", "Unknown value for OverwriteMode property: ASK"},
      {"X('USESTOREDDIRS=2')", "Unknown value for UseStoredDirs property: 2"},
      // A later item wins only when the earlier one passed.
      {"C(1, 'RECURSEDIRS=no; RECURSEDIRS=oui')", "Unknown value for RecurseDirs property: oui"},
  };
  // The X cases need a readable archive, or the call could fail on the file instead of on the
  // option. It holds one file, which the password check at the end counts.
  Body("vlmc_CompressFile(D || 'in/a.txt', '', 4, D || 'ok.tar', '', NULL);");
  for (const auto& c : cases) {
    std::string call = c.Call;
    if (call[0] == 'C') {
      // The type must be a single digit, since the offsets are fixed. In "C(1, 'PARTSIZE=64KB')"
      // position 2 is the type, the quoted options start at position 5, and size - 6 leaves out
      // those five characters and the closing bracket.
      const std::string type = call.substr(2, 1);
      call = "vlmc_CompressFile(D || 'in/*.*', '', " + type + ", D || 'opt.out', " + call.substr(5, call.size() - 6) +
             ", NULL);";
    } else {
      // "X(" takes two characters and the closing bracket one, hence the size - 3. The quotes stay
      // in, as the options are passed on as an SQL literal.
      call = "vlmc_DecompressFile(D || 'ok.tar', '', '', D || 'x', " + call.substr(2, call.size() - 3) + ", NULL);";
    }
    EXPECT_EQ(Body(call), Lines{"ERROR " + c.Error}) << call;
  }
  // All packing cases write to this one name, so a single check after the loop shows that none of
  // them created the archive before its options were refused.
  EXPECT_FALSE(fs::exists(P("opt.out")));
  // Alone a boolean word is on; names the table does not know are ignored;
  // a password to a tar is ignored.
  EXPECT_EQ(Body("vlmc_CompressFile(D || 'in/*.txt', '', 1, D || 'r.zip', ' recursedirs ;STOREDDIRS=relative;"
                 "WHATEVER=1', NULL);"),
            Lines{});
  // Recursion and relative names both took effect, so option names and values are read without
  // regard to case and the blanks around " recursedirs " are dropped.
  EXPECT_EQ(Run("unzip -Z1 r.zip | sort").Out, "a.txt\nsub/c.txt\nsub/deep/d.txt\n");
  EXPECT_EQ(Body("R = vlmc_DecompressFile(D || 'ok.tar', '', '', D || 'x', 'PASSWORD=secret', NULL); SUSPEND;"),
            Lines{"1"});
}

// Covers both directions for split zips: the sizes of the parts, joining them with zip, and
// reading them back through either end of the set.
TEST_F(ArchiveTest, SplitZipJoinsIntoOneArchive) {
  // A megabyte that does not compress.
  std::string noise(1 << 20, '\0');
  // The fixed seed gives the same bytes on each run, so the number of parts expected below does
  // not change.
  uint32_t seed = 12345;
  // The unsigned arithmetic wraps at 32 bits, and the top byte is taken because the low bits of
  // such a generator repeat after short periods and could compress.
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  fs::create_directories(P("in"));
  WriteFile(P("in/noise.bin"), noise);
  WriteFile(P("in/small.txt"), "small\n");
  EXPECT_EQ(Body("vlmc_CompressFile(D || 'in/*.*', '', 1, D || 'split.zip', 'PARTSIZE=65KB;STOREDDIRS=NONE', NULL);"),
            Lines{});
  // Counts z01, z02 and so on up to the first gap, with a leading zero below ten.
  int parts = 0;
  while (fs::exists(P("split.z" + std::string(parts + 1 < 10 ? "0" : "") + std::to_string(parts + 1)))) ++parts;
  // 1048576 bytes of noise in parts of 66560 bytes give 15 full parts (998400 bytes). The
  // remaining 50176 bytes, the small file and the headers fit in split.zip, the last part.
  EXPECT_EQ(parts, 15);
  // The numbered parts must be filled to the exact byte; the last part alone may be shorter.
  for (int part = 1; part <= parts; ++part)
    EXPECT_EQ(fs::file_size(P("split.z" + std::string(part < 10 ? "0" : "") + std::to_string(part))), 65u * 1024);
  EXPECT_LE(fs::file_size(P("split.zip")), 65u * 1024);
  // Run merges standard error into the output, so a failed join shows its reason in the message of
  // the check below.
  const TShell join = Run("zip -s 0 split.zip --out joined.zip && unzip -t joined.zip");
  EXPECT_EQ(join.Code, 0) << join.Out;
  EXPECT_NE(join.Out.find("No errors detected"), std::string::npos) << join.Out;
  // Read back from its parts, named by the last one or the first.
  EXPECT_EQ(Body("R = vlmc_DecompressFile(D || 'split.zip', '', '', D || 'back', '', NULL); SUSPEND;"
                 "R = vlmc_DecompressFile(D || 'split.z01', '*.txt', '', D || 'back2', '', NULL); SUSPEND;"),
            (Lines{"2", "1"}));
  EXPECT_EQ(ReadFile(P("back/noise.bin")), noise);
  // The mask "*.txt" was given with the first part's name, so this file was found although it was
  // packed after the noise.
  EXPECT_EQ(ReadFile(P("back2/small.txt")), "small\n");
  // An archive that fits in one part is one file.
  EXPECT_EQ(Body("vlmc_CompressFile(D || 'in/small.txt', '', 1, D || 'one.zip', 'PARTSIZE=1MB', NULL);"
                 "R = vlmc_DecompressFile(D || 'one.zip', '', '', D || 'one', '', NULL); SUSPEND;"),
            Lines{"1"});
  // With no numbered part beside it, one.zip has to be a complete archive by itself, which unzip
  // then confirms.
  EXPECT_FALSE(fs::exists(P("one.z01")));
  EXPECT_EQ(Run("unzip -tq one.zip").Code, 0);
}

// "?" takes one letter of a UTF-8 name, or one byte of another name, and
// archive masks mind case as file masks do; the expected names are
// Python's glob and fnmatch.fnmatchcase.
TEST_F(ArchiveTest, MasksTakeLettersOfUtf8Names) {
  fs::create_directories(P("w"));
  // The names hold one ASCII letter, one letter of two bytes, two letters of three bytes each, and
  // a single byte that is not valid UTF-8.
  for (const char* name : {"g a.sql", "g \xC3\xA4.sql", "g \xE6\x97\xA5\xE6\x9C\xAC.sql", "g \xE4.sql", "Birne.txt"})
    WriteFile(P("w/") + name, "");
  WriteFile(P("w/\xC3\x84pfel.txt"), "apple");
  const struct {
    const char* Mask;
    Lines Files;
  } files[] = {
      {"g ?.sql", {"g a.sql", "g \xC3\xA4.sql", "g \xE4.sql"}},
      {"g ??.sql", {"g \xE6\x97\xA5\xE6\x9C\xAC.sql"}},
      {"?pfel.txt", {"\xC3\x84pfel.txt"}},
      {"?PFEL.txt", {}},
  };
  for (const auto& c : files) {
    // The first row is the number of matches and the names follow. The IF keeps the loop from
    // running over the array when nothing matched.
    Lines listed = Body(std::string("N = vlmc_GetFiles(A, D || 'w/', '") + c.Mask + "', 0); R = N; SUSPEND;"
                        " IF (N > 0) THEN FOREACH (A AS X INDEX K) DO BEGIN R = X; SUSPEND; END");
    // An assertion that ends the test, because front() on an empty vector is undefined.
    ASSERT_FALSE(listed.empty()) << c.Mask;
    EXPECT_EQ(listed.front(), std::to_string(c.Files.size())) << c.Mask;
    // The count in the first row stays in place and just the names are sorted, since directory
    // order is not fixed. std::string compares bytes as unsigned, so C3 sorts before E4.
    std::sort(listed.begin() + 1, listed.end());
    EXPECT_EQ(Lines(listed.begin() + 1, listed.end()), c.Files) << c.Mask;
  }
  // The mask is resolved to the one matching file, whose content "apple" is five bytes long.
  EXPECT_EQ(Body("R = vlmc_FileSize(D || 'w/?pfel.txt'); SUSPEND;"), Lines{"5"});

  Body("vlmc_CompressFile(D || 'w/*.txt', '', 1, D || 'f.zip', 'STOREDDIRS=NONE', NULL);");
  const struct {
    const char* Mask;
    const char* Count;
  } masks[] = {
      {"\xC3\xA4pfel.txt", "0"}, {"\xC3\x84PFEL.TXT", "0"}, {"?PFEL.TXT", "0"}, {"??pfel.txt", "0"},
      {"[\xC3\xA4" "b]*", "0"},  {"[\xC3\x84" "B]*", "2"},   {"?pfel.txt", "1"},
  };
  for (const auto& c : masks) {
    // Files left by an earlier mask would be skipped and not counted, so the target is removed
    // first.
    fs::remove_all(P("x"));
    EXPECT_EQ(Body(std::string("R = vlmc_DecompressFile(D || 'f.zip', '") + c.Mask + "', '', D || 'x', '', NULL); SUSPEND;"),
              Lines{c.Count}) << c.Mask;
  }
  // Reads what the last mask of the table extracted, so "?pfel.txt" has to stay the last row.
  EXPECT_EQ(ReadFile(P("x/\xC3\x84pfel.txt")), "apple");
}

TEST_F(ArchiveTest, PasswordEncryptsZipEntries) {
  MakeTree();
  // The second round adds a part size to the password. The content compresses to far less than 100
  // KB, so the archive is still the one file enc.zip that unzip can open.
  for (const char* options : {"PASSWORD=secret", "PASSWORD=secret;PARTSIZE=100KB"}) {
    // The directories used by unzip are cleared for each round, so a file from the first round
    // cannot pass for a result of the second.
    fs::remove_all(P("ok"));
    fs::remove_all(P("no"));
    EXPECT_EQ(Body("vlmc_CompressFile(D || 'in/sub/c.txt', '', 1, D || 'enc.zip', '" + std::string(options) +
                   ";STOREDDIRS=NONE', NULL);"),
              Lines{}) << options;
    const TShell good = Run("unzip -P secret enc.zip -d ok");
    EXPECT_EQ(good.Code, 0) << good.Out;
    EXPECT_EQ(ReadFile(P("ok/c.txt")), std::string(5000, 'c'));
    EXPECT_NE(Run("unzip -P wrong enc.zip -d no").Code, 0);
    // A wrong password can slip through zip's short password check, after which unzip writes
    // garbage and fails later. A file may therefore exist here, as long as it does not hold the
    // real content.
    EXPECT_FALSE(fs::exists(P("no/c.txt")) && ReadFile(P("no/c.txt")) == std::string(5000, 'c'));
    // The directory "own" is not cleared between the rounds, so without OVERWRITE the second round
    // would skip the existing file and return 0.
    EXPECT_EQ(Body("R = vlmc_DecompressFile(D || 'enc.zip', '', '', D || 'own', 'PASSWORD=secret;OVERWRITEMODE=OVERWRITE',"
                   " NULL); SUSPEND;"),
              Lines{"1"}) << options;
    EXPECT_EQ(ReadFile(P("own/c.txt")), std::string(5000, 'c'));
  }
}

// Checks that a file appears under its name only when its entry was extracted whole, both in an
// empty target and over an existing file.
TEST_F(ArchiveTest, AFailedEntryLeavesNoFileBehind) {
  MakeTree();
  ASSERT_EQ(Body("vlmc_CompressFile(D || 'in/sub/c.txt', '', 1, D || 'enc.zip', 'PASSWORD=secret;STOREDDIRS=NONE',"
                 " NULL);"),
            Lines{});
  // A stored entry with one byte of its data changed fails its check.
  const TShell made = Run("cd in/sub && zip -q0 ../../crc.zip c.txt && cp ../../crc.zip ../../good.zip && python3 -c \""
                          "d = bytearray(open('../../crc.zip', 'rb').read()); d[d.index(b'ccc') + 4000] ^= 1;"
                          "open('../../crc.zip', 'wb').write(d)\"");
  // The archive is stored without compression, so the run of c's can be found in its bytes, and
  // 4000 bytes into the 5000 a "c" becomes a "b". good.zip was copied before that change and
  // differs in this one byte.
  ASSERT_EQ(made.Code, 0) << made.Out;
  // Each text stops inside the options literal, so the loop can add another option or close the
  // quote. For crc.zip the options then begin with ";", an empty item that must be accepted.
  const struct {
    const char* Bad;  // archive and options that fail half-way
    const char* Good;
  } cases[] = {
      {"'enc.zip', '', '', D || 'out', 'PASSWORD=wrong", "'enc.zip', '', '', D || 'out', 'PASSWORD=secret"},
      {"'crc.zip', '', '', D || 'out', '", "'good.zip', '', '', D || 'out', '"},
  };
  for (const auto& c : cases) {
    fs::remove_all(P("out"));
    const std::string bad = "R = vlmc_DecompressFile(D || " + std::string(c.Bad);
    const std::string good = "R = vlmc_DecompressFile(D || " + std::string(c.Good);
    const Lines failed = Body(bad + "', NULL); SUSPEND;");
    ASSERT_EQ(failed.size(), 1u) << c.Bad;
    // The rest of the message depends on what failed, so just the common start is compared.
    EXPECT_TRUE(failed[0].starts_with("ERROR Cannot extract file")) << failed[0];
    // fs::is_empty throws when the path does not exist, so the failed run must have created the
    // target directory and left neither c.txt nor a partly written file in it.
    EXPECT_TRUE(fs::is_empty(P("out"))) << c.Bad;
    // The next run (skipping existing files) writes it whole.
    EXPECT_EQ(Body(good + "', NULL); SUSPEND;"), Lines{"1"}) << c.Good;
    EXPECT_EQ(ReadFile(P("out/c.txt")), std::string(5000, 'c')) << c.Good;
    // Overwriting with an entry that fails keeps the file there.
    EXPECT_EQ(Body(bad + ";OVERWRITEMODE=OVERWRITE', NULL); SUSPEND;").size(), 1u);
    // The intact file from the good run must survive the failed overwrite.
    EXPECT_EQ(ReadFile(P("out/c.txt")), std::string(5000, 'c')) << c.Bad;
    // One directory entry means that the failed overwrite left no second file beside c.txt.
    EXPECT_EQ(std::distance(fs::directory_iterator(P("out")), fs::directory_iterator()), 1) << c.Bad;
  }
}

TEST_F(ArchiveTest, ArchivesOfTheStandardToolsUnpack) {
  MakeTree();
  // zip -r also stores entries for the directories, which must not add to the count of five. gzip
  // and bzip2 replace their input, so the copies one level up become c.txt.gz and a.txt.bz2.
  const TShell made = Run(
      "cd in && zip -qr ../z.zip . && tar -cf ../t.tar a.txt sub && cp sub/c.txt ../c.txt && gzip -9 ../c.txt"
      " && cp a.txt ../a.txt && bzip2 ../a.txt");
  ASSERT_EQ(made.Code, 0) << made.Out;
  // Without USESTOREDDIRS all files land directly in the target, which works here because the five
  // names differ.
  const struct {
    const char* Archive;
    const char* Options;
    std::string Expected;  // count, then name:size of what is in the target
  } cases[] = {
      {"z.zip", "USESTOREDDIRS", "5 a.txt:6 b.log:4 sub/c.txt:5000 sub/deep/d.txt:6 sub/e.log:4"},
      {"z.zip", "", "5 a.txt:6 b.log:4 c.txt:5000 d.txt:6 e.log:4"},
      {"t.tar", "USESTOREDDIRS=YES", "4 a.txt:6 sub/c.txt:5000 sub/deep/d.txt:6 sub/e.log:4"},
      {"c.txt.gz", "", "1 c.txt:5000"},
      {"a.txt.bz2", "", "1 a.txt:6"},
  };
  for (const auto& c : cases) {
    fs::remove_all(P("x"));
    // The file mask consists of two blanks and must select everything, as an empty one does.
    const Lines count = Body("R = vlmc_DecompressFile(D || '" + std::string(c.Archive) + "', '  ', '', D || 'x', '" +
                             c.Options + "', NULL); SUSPEND;");
    ASSERT_EQ(count.size(), 1u) << c.Archive;
    std::string seen = count.front();
    std::vector<std::string> files;
    // Turns what is on disk into the form of Expected. Directories are left out, and the names are
    // relative to the target.
    for (const auto& entry : fs::recursive_directory_iterator(P("x")))
      if (entry.is_regular_file())
        files.push_back(entry.path().lexically_relative(P("x")).string() + ":" + std::to_string(entry.file_size()));
    // The iteration order is unspecified, so the names are sorted before they are joined.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) seen += " " + file;
    EXPECT_EQ(seen, c.Expected) << c.Archive;
  }
  // FileSpec and ExcludeFileSpec pick the files.
  fs::remove_all(P("x"));
  // "*.txt" finds a.txt, sub/c.txt and sub/deep/d.txt. "d*" then removes the last one although its
  // stored name starts with "sub", so the masks are applied to the last part of the name.
  EXPECT_EQ(Body("R = vlmc_DecompressFile(D || 'z.zip', '*.txt', 'd*', D || 'x', '', NULL); SUSPEND;"),
            Lines{"2"});
}

TEST_F(ArchiveTest, ExistingFilesStayUnlessOverwriteIsAsked) {
  MakeTree();
  ASSERT_EQ(Run("cd in && zip -q ../z.zip a.txt b.log").Code, 0);
  fs::create_directories(P("x"));
  WriteFile(P("x/a.txt"), "mine");
  // The rows build on each other, as the target is not cleared. The first skips a.txt and writes
  // b.log, so the second finds both files present and counts 0. With CONFIRMOVERWRITES and a NULL
  // last argument nothing is replaced. The row that overwrites has to come last, since it destroys
  // the content "mine".
  const struct {
    const char* Options;
    const char* Count;
    const char* Content;
  } cases[] = {
      {"", "1", "mine"},
      {"OVERWRITEMODE=SKIP", "0", "mine"},
      {"OVERWRITEMODE=OVERWRITE;CONFIRMOVERWRITES", "0", "mine"},
      {"OVERWRITEMODE=OVERWRITE", "2", "alpha\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Body(std::string("R = vlmc_DecompressFile(D || 'z.zip', '', '', D || 'x', '") + c.Options +
                   "', NULL); SUSPEND;"),
              Lines{c.Count}) << c.Options;
    EXPECT_EQ(ReadFile(P("x/a.txt")), c.Content) << c.Options;
  }
}

TEST_F(ArchiveTest, RestoringAttributesKeepsOnlyPermissionBits) {
  MakeTree();
  // 06755 is 0755 plus the set-user-ID and set-group-ID bits, which tar records in the archive.
  fs::permissions(P("in/a.txt"), fs::perms(06755));
  ASSERT_EQ(Run("cd in && tar -cf ../p.tar a.txt").Code, 0);
  Body("vlmc_DecompressFile(D || 'p.tar', '', '', D || 'x', 'RESTOREFILEATTRIBUTES', NULL);");
  // The mask keeps the special bits in the comparison, so a restored 06000 would make it fail.
  // Just 0755 may come back.
  EXPECT_EQ(static_cast<int>(fs::status(P("x/a.txt")).permissions() & fs::perms::mask), 0755);
}

TEST_F(ArchiveTest, UnsupportedAndUnreadableArchives) {
  // The length is given because the text holds a zero byte, at which a plain C string would end.
  WriteFile(P("ha.ha"), std::string("HA\x01\x00\x21", 5) + std::string(40, '\x01'));
  WriteFile(P("random.bin"), "\x93\x11 random bytes, no archive at all");
  MakeTree();
  // Both archives are cut short: the zip loses its end, where the directory of its entries is
  // closed, and the gzip data breaks off inside its one member.
  ASSERT_EQ(Run("cd in && zip -q ../z.zip sub/c.txt a.txt && head -c 300 ../z.zip > ../cut.zip"
                " && gzip -c sub/c.txt | head -c 40 > ../cut.gz").Code, 0);
  // A file that does not exist gives the same message as one of unknown type. The gzip error names
  // c.txt, since gzip stores the name without its directory.
  const struct {
    const char* Archive;
    std::string Error;
  } cases[] = {
      {"ha.ha", "Unsupported archive type"},
      {"random.bin", "Unsupported archive type"},
      {"missing.zip", "Unsupported archive type"},
      {"cut.gz", "Cannot extract file\r\nFile name: c.txt\r\nDamaged gzip data: the data ends in the middle of a member"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Body(std::string("vlmc_DecompressFile(D || '") + c.Archive + "', '', '', D || 'x', '', NULL);"),
              Lines{"ERROR " + c.Error}) << c.Archive;
  const Lines cut = Body("vlmc_DecompressFile(D || 'cut.zip', '', '', D || 'x', '', NULL);");
  ASSERT_EQ(cut.size(), 1u);
  // The cut may be noticed while the archive is opened or while an entry is extracted, so either
  // error is accepted. Success is not.
  EXPECT_TRUE(cut.front().starts_with("ERROR Archive cannot be read\r\nFile name: " + P("cut.zip") + "\r\n") ||
              cut.front().starts_with("ERROR Cannot extract file\r\n"))
      << cut.front();
}

}  // namespace
}  // namespace quaver::test

namespace quaver::test {
namespace {

TEST_F(ArchiveTest, StoredDirNamesGiveTheNames) {
  MakeTree();
  const std::string in = (Dir.Path() / "in").string();
  // The two modes ABSOLUTENODRV and ABSOLUTENOROOT give the same name here, the path without its
  // leading "/".
  const struct {
    const char* Mode;
    std::string First;  // the stored name of in/sub/c.txt
  } cases[] = {
      {"NONE", "c.txt"},
      {"ABSOLUTE", in + "/sub/c.txt"},
      {"ABSOLUTENODRV", in.substr(1) + "/sub/c.txt"},
      {"ABSOLUTENOROOT", in.substr(1) + "/sub/c.txt"},
      {"RELATIVE", "sub/c.txt"},
      {"RELATIVESTORESTART", "in/sub/c.txt"},
      {"EXPLORERAUTO", "sub/c.txt"},
  };
  for (const auto& c : cases) {
    // A tar left from the previous mode would be added to, and its old name would appear in the
    // listing.
    fs::remove(P("n.tar"));
    // The exclusions remove a.txt and d.txt at any depth, so c.txt is the single entry and the
    // listing is one line.
    EXPECT_EQ(Body(std::string("vlmc_CompressFile(D || 'in/*.txt', '*/a.txt,*/d.txt', 4, D || 'n.tar', 'RECURSEDIRS;"
                               "STOREDDIRNAMES=") + c.Mode + "', NULL);"),
              Lines{}) << c.Mode;
    // tar warns on standard error about a leading "/" in the ABSOLUTE case, and Run would mix that
    // warning into the output.
    EXPECT_EQ(Run("tar -tf n.tar 2>/dev/null").Out, c.First + "\n") << c.Mode;
  }
}

TEST_F(ArchiveTest, ActionsAddMoveDeleteAndRead) {
  MakeTree();
  // Ends inside the SQL literal, so each call adds the action's name and the closing quote.
  const std::string options = "'STOREDDIRS=NONE;ACTION=";
  // Both calls work on the same archive: the second adds b.log to it and, being a MOVE, deletes
  // the source file afterwards.
  Body("vlmc_CompressFile(D || 'in/a.txt', '', 1, D || 'x.zip', " + options + "ADD', NULL);"
       "vlmc_CompressFile(D || 'in/b.log', '', 1, D || 'x.zip', " + options + "MOVE', NULL);");
  EXPECT_EQ(Run("unzip -Z1 x.zip").Out, "a.txt\nb.log\n");
  EXPECT_FALSE(fs::exists(P("in/b.log")));
  EXPECT_TRUE(fs::exists(P("in/a.txt")));
  // The same name again replaces the entry.
  WriteFile(P("in/a.txt"), "changed\n");
  Body("vlmc_CompressFile(D || 'in/a.txt', '', 1, D || 'x.zip', " + options + "ADD', NULL);");
  // The output is the sorted names followed by the content of a.txt. A second entry of that name
  // would show as an extra line.
  EXPECT_EQ(Run("unzip -Z1 x.zip | sort && unzip -p x.zip a.txt").Out, "a.txt\nb.log\nchanged\n");
  // For DELETE the mask is compared with the names in the archive and not with files on disk, so
  // it is given without the directory.
  Body("vlmc_CompressFile('*.log', '', 1, D || 'x.zip', " + options + "DELETE', NULL);");
  EXPECT_EQ(Run("unzip -Z1 x.zip").Out, "a.txt\n");
  // Taken before the READ call, so that any rewrite of the archive would show as a newer time.
  const auto written = fs::last_write_time(P("x.zip"));
  EXPECT_EQ(Body("vlmc_CompressFile(D || 'in/sub/c.txt', '', 1, D || 'x.zip', " + options + "READ', NULL); R = 'read';"
                 " SUSPEND;"),
            Lines{"read"});
  EXPECT_EQ(fs::last_write_time(P("x.zip")), written);
  EXPECT_EQ(Run("unzip -Z1 x.zip").Out, "a.txt\n");
}

TEST_F(ArchiveTest, EmptyDirsStoredFilesAndDates) {
  MakeTree();
  fs::create_directories(P("in/empty"));
  // 400 days is more than the longest year, so the file's date falls in an earlier calendar year
  // on whatever day the test runs.
  fs::last_write_time(P("in/a.txt"), fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  // The file types are given in mixed case and without a dot, and the comma inside the value must
  // not end the option.
  Body("vlmc_CompressFile(D || 'in/*.*', '', 1, D || 'e.zip', 'RECURSEDIRS;STOREDDIRS=RELATIVE;STOREEMPTYSUBDIRS;"
       "STOREFILESOFTYPE=log,TXT', NULL);");
  // Only the empty directory gets an entry of its own; "sub" and "sub/deep" hold files and are not
  // listed.
  EXPECT_EQ(Run("unzip -Z1 e.zip | sort").Out, "a.txt\nb.log\nempty/\nsub/c.txt\nsub/deep/d.txt\nsub/e.log\n");
  // The five files and the entry for the empty directory make six Stored lines.
  EXPECT_EQ(Run("unzip -v e.zip | grep -c Stored").Out, "6\n");
  // SYSDATE stamps every file with today, FILEDATE keeps a.txt's year-old date.
  const std::string year = Run("date +%Y").Out.substr(0, 4);
  Body("vlmc_CompressFile(D || 'in/a.txt', '', 4, D || 's.tar', 'STOREDDIRS=NONE;DATEATTRIBUTE=SYSDATE', NULL);"
       "vlmc_CompressFile(D || 'in/a.txt', '', 4, D || 'f.tar', 'STOREDDIRS=NONE', NULL);");
  // The full time starts with the year, so a blank, the year and a hyphen match the date column.
  // The next check expects no such match for the file's own date.
  EXPECT_NE(Run("tar -tvf s.tar --full-time").Out.find(" " + year + "-"), std::string::npos);
  EXPECT_EQ(Run("tar -tvf f.tar --full-time").Out.find(" " + year + "-"), std::string::npos);
}

}  // namespace
}  // namespace quaver::test
