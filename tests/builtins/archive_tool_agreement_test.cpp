// What the everyday tools make of an input is what the archive built-ins
// make of it: names that are not UTF-8 kept as their bytes in zips, jars
// and tars, masks that mind case in DELETE, MOVE and extraction, gzip data
// followed by a tail or with folders in its stored names, a cut bzip2
// stream after an empty one, and the read-only bit of an MS-DOS zip.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

// The files under the current folder: each name's bytes and its data.
const char* const kTree =
    "python3 -c \"import os; print(sorted((os.path.join(r, f), open(os.path.join(r, f), 'rb').read())"
    " for r, _, fs in os.walk(b'.') for f in fs))\"";

// The entries of a zip, sorted: the name's bytes in hex and the UTF-8 flag.
const char* const kFlags = R"(python3 - "$1" <<'PY'
import sys, zipfile
rows = []
for i in zipfile.ZipFile(sys.argv[1]).infolist():
    utf8 = i.flag_bits & 0x800
    rows.append((i.filename.encode('utf-8' if utf8 else 'cp437').hex(), int(bool(utf8))))
for name, utf8 in sorted(rows): print(name, utf8)
PY
)";

// In n: 'caf' + 0xE9, 'caf' + 0xE8 (Latin-1 bytes) and 'äpfel' (UTF-8).
const char* const kNames =
    R"sh(mkdir n && printf 1 > "n/$(printf 'caf\351')" && printf 2 > "n/$(printf 'caf\350')")sh"
    R"sh( && printf 3 > "n/$(printf '\303\244pfel')")sh";

// In c: UP.TXT beside up.txt, packed by zip and by GNU tar, with copies
// for the tools.
const char* const kCases =
    "mkdir c && printf U > c/UP.TXT && printf u > c/up.txt && printf o > c/o.log && cd c && zip -q ../a.zip * && "
    "tar -cf ../a.tar * && cd .. && cp a.zip r.zip && cp a.tar r.tar && cp -r c m && cp -r c rm";

// Members whose stored names hold folders, made by hand as gzip has no
// way to store them.
const char* const kStoredNames = R"(python3 - <<'PY'
import struct, zlib
for file, name in [('up.gz', b'../up.txt'), ('ab.gz', b'a/b.txt'), ('abs.gz', b'/abs/p.txt')]:
    data = name + b'\n'
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    body = z.compress(data) + z.flush()
    with open(file, 'wb') as f:
        f.write(b'\x1f\x8b\x08\x08' + struct.pack('<I', 0) + b'\x00\x03' + name + b'\x00' + body +
                struct.pack('<II', zlib.crc32(data), len(data)))
PY
)";

class ArchiveToolAgreementTest : public ArchiveTest {
 protected:
  void SetUp() override { WriteFile(P("flags.sh"), kFlags); }

  // The body in a block whose D is the case's folder.
  Lines In(const std::string& folder, const std::string& body) const {
    return RunBlock("EXECUTE VLMBLOCK RETURNS (R VARCHAR(2000)) AS DECLARE VARIABLE D VARCHAR(1000) = '" +
                    P(folder) + "/';\nBEGIN " + body + "\nEND");
  }
};

TEST_F(ArchiveToolAgreementTest, BuiltInsLeaveWhatTheToolsLeave) {
  const std::string tree = kTree;
  const std::string flags = "sh ../flags.sh ";
  const struct {
    const char* What;
    std::string Make;  // shell, in the case's folder
    std::string Body;  // block statements
    Lines Result;      // what the body suspends
    std::string Ours;  // shell: what the built-ins left
    std::string Tool;  // shell: what the tools leave of the same input
  } cases[] = {
      {"zip names as bytes", std::string(kNames) + " && cd n && zip -q ../iz.zip *",
       "vlmc_CompressFile(D || 'n/*', '', 1, D || 'n.zip', 'STOREDDIRS=NONE', NULL);"
       "R = vlmc_DecompressFile(D || 'n.zip', '', '', D || 'x', '', NULL); SUSPEND;"
       "R = vlmc_DecompressFile(D || 'iz.zip', '', '', D || 'y', '', NULL); SUSPEND;",
       {"3", "3"},
       "(cd x && " + tree + ") && (cd y && " + tree + ") && unzip -Z1 n.zip | LC_ALL=C sort && " + flags + "n.zip",
       "(mkdir u && cd u && unzip -q ../n.zip && " + tree + ") && (cd n && " + tree +
           ") && unzip -Z1 iz.zip | LC_ALL=C sort && printf '636166e8 0\\n636166e9 0\\nc3a47066656c 1\\n'"},
      {"split zip names as bytes", std::string(kNames) + " && head -c 100000 /dev/urandom > n/r",
       "vlmc_CompressFile(D || 'n/*', '', 1, D || 's.zip', 'STOREDDIRS=NONE;PARTSIZE=65KB', NULL);"
       "R = vlmc_DecompressFile(D || 's.zip', '', '', D || 'x', '', NULL); SUSPEND;",
       {"4"}, "zip -qs 0 s.zip --out j.zip && (cd x && " + tree + ") && " + flags + "j.zip",
       "zip -qs 0 s.zip --out t.zip && mkdir u && cd u && unzip -q ../t.zip && " + tree +
           " && printf '636166e8 0\\n636166e9 0\\n72 0\\nc3a47066656c 1\\n'"},
      {"jar names as bytes", kNames,
       "vlmc_CompressFile(D || 'n/*', '', 8, D || 'n.jar', 'STOREDDIRS=NONE', NULL);"
       "R = vlmc_DecompressFile(D || 'n.jar', '', '', D || 'x', '', NULL); SUSPEND;",
       {"4"}, "(cd x && " + tree + ") && " + flags + "n.jar",
       "(mkdir u && cd u && unzip -qj ../n.jar && " + tree +
           ") && printf '4d4554412d494e462f4d414e49464553542e4d46 0\\n636166e8 0\\n636166e9 0\\nc3a47066656c 1\\n'"},
      {"tar names as bytes", std::string(kNames) + " && tar -cf gt.tar -C n .",
       "vlmc_CompressFile(D || 'n/*', '', 4, D || 'n.tar', 'STOREDDIRS=NONE', NULL);"
       "R = vlmc_DecompressFile(D || 'n.tar', '', '', D || 'x', '', NULL); SUSPEND;"
       "R = vlmc_DecompressFile(D || 'gt.tar', '', '', D || 'y', '', NULL); SUSPEND;",
       {"3", "3"}, "(cd x && " + tree + ") && (cd y && " + tree + ")",
       "(mkdir u && cd u && tar -xf ../n.tar 2>/dev/null && " + tree + ") && (cd n && " + tree + ")"},
      {"DELETE of one name", kCases,
       "vlmc_CompressFile('up.txt', '', 1, D || 'a.zip', 'ACTION=DELETE', NULL);"
       "vlmc_CompressFile('up.txt', '', 4, D || 'a.tar', 'ACTION=DELETE', NULL);",
       {}, "unzip -Z1 a.zip && tar -tf a.tar",
       "zip -qd r.zip up.txt && unzip -Z1 r.zip && tar --delete -f r.tar up.txt && tar -tf r.tar"},
      {"DELETE by mask", kCases,
       "vlmc_CompressFile('*.txt', '', 1, D || 'a.zip', 'ACTION=DELETE', NULL);"
       "vlmc_CompressFile('u*', '', 4, D || 'a.tar', 'ACTION=DELETE', NULL);",
       {}, "unzip -Z1 a.zip && tar -tf a.tar",
       "zip -qd r.zip '*.txt' && unzip -Z1 r.zip && tar --delete --wildcards -f r.tar 'u*' && tar -tf r.tar"},
      {"extraction of one name", kCases,
       "R = vlmc_DecompressFile(D || 'a.zip', 'up.txt', '', D || 'x', '', NULL); SUSPEND;"
       "R = vlmc_DecompressFile(D || 'a.tar', '?p.*', '', D || 'y', '', NULL); SUSPEND;",
       {"1", "1"}, "ls x && ls y",
       "mkdir ux uy && unzip -q a.zip up.txt -d ux && tar -xf a.tar -C uy --wildcards '?p.*' && ls ux && ls uy"},
      {"MOVE by mask", kCases, "vlmc_CompressFile(D || 'm/u*', '', 1, D || 'm.zip', 'ACTION=MOVE;STOREDDIRS=NONE', NULL);",
       {}, "unzip -Z1 m.zip && ls m", "cd rm && zip -qm ../rm.zip u* && cd .. && unzip -Z1 rm.zip && ls rm"},
      {"gzip with a tail",
       "printf 'hello\\n' > h.txt && gzip -c h.txt > t.gz && printf junk >> t.gz && gzip -c h.txt > z.gz && "
       "head -c 100 /dev/zero >> z.gz && (gzip -c h.txt && gzip -c h.txt && printf 'PK\\003\\004') > m.gz",
       "R = vlmc_DecompressFile(D || 't.gz', '', '', D || 'x', '', NULL); SUSPEND;"
       "R = vlmc_DecompressFile(D || 'z.gz', '', '', D || 'y', '', NULL); SUSPEND;"
       "R = vlmc_DecompressFile(D || 'm.gz', '', '', D || 'z', '', NULL); SUSPEND;",
       {"1", "1", "1"}, "cat x/h.txt y/h.txt z/h.txt",
       "gzip -dc t.gz 2>/dev/null; gzip -dc z.gz 2>/dev/null; gzip -dc m.gz 2>/dev/null; true"},
      {"gzip stored names with folders", kStoredNames,
       "R = vlmc_DecompressFile(D || 'up.gz', '', '', D || 'x', '', NULL); SUSPEND;"
       "R = vlmc_DecompressFile(D || 'ab.gz', '', '', D || 'x', '', NULL); SUSPEND;"
       "R = vlmc_DecompressFile(D || 'abs.gz', '', '', D || 'x', 'USESTOREDDIRS', NULL); SUSPEND;",
       {"1", "1", "1"}, "cd x && " + tree,
       "mkdir u && cp up.gz ab.gz abs.gz u && cd u && gzip -dN up.gz ab.gz abs.gz && " + tree},
      {"bzip2 cut after an empty stream",
       ": > e && bzip2 -c e > e.bz2 && printf 'hello world\\n' | bzip2 -c | head -c 10 > cut && "
       "cat e.bz2 cut > two.bz2",
       "R = vlmc_DecompressFile(D || 'two.bz2', '', '', D || 'x', '', NULL); SUSPEND;",
       {"ERROR Cannot extract file\r\nFile name: two\r\nDamaged bzip2 data: a stream ends before its end"},
       "ls -A x 2>/dev/null | wc -l", "bzip2 -dc two.bz2 >/dev/null 2>&1 || echo 0"},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::string folder = "c" + std::to_string(++i);
    std::filesystem::create_directories(P(folder));
    // The tools as a user of a UTF-8 locale has them: unzip writes a UTF-8
    // name under any other as "#U00e4".
    const std::string in = "export LC_ALL=C.UTF-8 && cd " + folder + " && ";
    const TShell made = Run(in + c.Make);
    ASSERT_EQ(made.Code, 0) << c.What << ": " << made.Out;
    EXPECT_EQ(In(folder, c.Body), c.Result) << c.What;
    const TShell ours = Run(in + c.Ours);
    const TShell tool = Run(in + c.Tool);
    EXPECT_EQ(ours.Code, 0) << c.What << ": " << ours.Out;
    EXPECT_EQ(tool.Code, 0) << c.What << ": " << tool.Out;
    EXPECT_EQ(ours.Out, tool.Out) << c.What;
  }
}

// unzip gives a file that an MS-DOS zip marks read-only a new file's mode
// less the write bits.
TEST_F(ArchiveToolAgreementTest, MsDosReadOnlyBitGivesUnzipsModeUnderTheUmask) {
  const TShell made = Run(
      "python3 -c \"import zipfile\nwith zipfile.ZipFile('dos.zip', 'w') as z:\n"
      "  for name, attr in [('ro.txt', 0x21), ('rw.txt', 0x20)]:\n"
      "    i = zipfile.ZipInfo(name); i.create_system, i.external_attr = 0, attr; z.writestr(i, b'dos')\"");
  ASSERT_EQ(made.Code, 0) << made.Out;
  for (const char* mask : {"022", "077"}) {
    const std::string x = std::string("x") + mask;
    const mode_t previous = umask(static_cast<mode_t>(std::stoi(mask, nullptr, 8)));
    const Lines count = Body("R = vlmc_DecompressFile(D || 'dos.zip', '', '', D || '" + x +
                             "', 'RESTOREFILEATTR=1', NULL); SUSPEND;");
    umask(previous);
    EXPECT_EQ(count, Lines{"2"}) << mask;
    const TShell ours = Run("cd " + x + " && stat -c '%n %a' ro.txt rw.txt");
    const TShell tool = Run(std::string("umask ") + mask + " && mkdir u" + mask + " && cd u" + mask +
                            " && unzip -q ../dos.zip && stat -c '%n %a' ro.txt rw.txt");
    EXPECT_EQ(ours.Out, tool.Out) << mask;
    EXPECT_EQ(ours.Out, mask == std::string("022") ? "ro.txt 444\nrw.txt 644\n" : "ro.txt 400\nrw.txt 600\n");
  }
}

}  // namespace
}  // namespace quaver::test
