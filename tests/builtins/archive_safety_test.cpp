// Archives crafted to write outside the target directory: every entry is
// kept under it, and the ones that try to leave are reported by name.
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// Python's tarfile and zipfile write entries of any name and kind.
const char* const kCraft = R"(python3 - "$@" <<'PY'
import io, sys, tarfile, zipfile
def tar(name, entries):
    with tarfile.open(name, 'w') as t:
        for kind, path, extra in entries:
            info = tarfile.TarInfo(path)
            if kind == 'file':
                info.size = len(extra)
                t.addfile(info, io.BytesIO(extra))
            else:
                info.type = tarfile.SYMTYPE if kind == 'sym' else tarfile.LNKTYPE
                info.linkname = extra
                t.addfile(info)
escape = sys.argv[1]
tar('climb.tar', [('file', 'fine.txt', b'ok'), ('file', '../../x', b'bad')])
tar('abs.tar', [('file', escape, b'abs')])
tar('symroot.tar', [('sym', 'link', '/'), ('file', 'link' + escape, b'bad')])
tar('symin.tar', [('file', 'sub/real.txt', b'in'), ('sym', 'ok', 'sub'), ('file', 'ok/x', b'through')])
tar('symup.tar', [('sym', 'up', '../..'), ('file', 'up/x', b'bad')])
tar('hard.tar', [('hard', 'pw', '/etc/passwd')])
tar('hardup.tar', [('hard', 'pw', '../../etc/passwd')])
tar('hardin.tar', [('file', 'a.txt', b'same'), ('hard', 'b.txt', 'a.txt')])
tar('chain.tar', [('sym', 'sub/y', '..'), ('sym', 'z', 'sub/y/../../x')])
tar('loop.tar', [('sym', 'a', 'b'), ('sym', 'b', 'a'), ('sym', 'z', 'a/../x')])
tar('early.tar', [('sym', 'z', 'm/../x'), ('sym', 'm', '.')])
tar('hardsym.tar', [('sym', 'sub/deep/s', '../..'), ('hard', 'z', 'sub/deep/s')])
tar('swap.tar', [('file', 'sub/f', b'f'), ('sym', 'n', 'sub'), ('sym', 'l', 'n/../x'), ('sym', 'n', '.')])
tar('bslink.tar', [('file', 'a\\b/f', b'1'), ('file', 'a/b/f', b'2'), ('sym', 'z', 'a\\b/../../x')])
with zipfile.ZipFile('climb.zip', 'w') as z:
    z.writestr('../../x', b'bad')
with zipfile.ZipFile('absz.zip', 'w') as z:
    z.writestr(escape, b'abs')
PY
)";

// Each test gets its own set of crafted archives from the constructor, and the destructor checks
// the places outside t/target where their entries would land, so a test body only has to check the
// reported result and what stayed inside.
class ArchiveSafetyTest : public ArchiveTest {
 protected:
  // The quoted argument placeholder in the script is replaced by the bare path, which Python then
  // reads as sys.argv[1]. The path goes into the shell text unquoted, so it must hold no spaces or
  // shell characters.
  ArchiveSafetyTest() : Escape("/tmp/quaver-escape-" + std::to_string(getpid())) {
    const TShell made = Run(std::string(kCraft).replace(std::string(kCraft).find("\"$@\""), 4, Escape));
    EXPECT_EQ(made.Code, 0) << made.Out;
    // The target is t/target, two levels down, so that ../x lands on t/x and ../../x on x, both
    // inside the test's folder where the destructor looks.
    fs::create_directories(P("t"));
  }
  ~ArchiveSafetyTest() override {
    EXPECT_FALSE(fs::exists(Escape));
    EXPECT_FALSE(fs::exists(P("x")));
    EXPECT_FALSE(fs::exists(P("t/x")));
    // This path lies outside the test's folder and is the same for all tests of one process, so a
    // file left by one failure would fail the next test too.
    fs::remove(Escape);
  }

  // Gives one line: the count of extracted entries, or the error text if the call fails.
  Lines Extract(const std::string& archive, const std::string& options) {
    return Body("R = vlmc_DecompressFile(D || '" + archive + "', '', '', D || 't/target', '" + options +
                "', NULL); SUSPEND;");
  }

  // Must begin with /tmp, as AbsoluteNamesLandUnderTheTarget cuts those four characters off to get
  // the name without its folder.
  std::string Escape;
};

// The whole message is a single line of the result, as its parts are joined by CR LF inside one
// value.
std::string Refused(const std::string& entry, const std::string& why) {
  return "ERROR Cannot extract file\r\nFile name: " + entry + "\r\n" + why;
}

TEST_F(ArchiveSafetyTest, EntriesThatLeaveAreRefusedByName) {
  const char* const climb = "Entry name leads outside the target directory";
  const struct {
    const char* Archive;
    Lines Log;
  } cases[] = {
      {"climb.tar", {Refused("../../x", climb)}},
      {"climb.zip", {Refused("../../x", climb)}},
      {"symroot.tar", {Refused("link", "Link points outside the target directory: /")}},
      {"symup.tar", {Refused("up", "Link points outside the target directory: ../..")}},
      {"hard.tar", {Refused("pw", "Link points outside the target directory: /etc/passwd")}},
      {"hardup.tar", {Refused("pw", "Entry name leads outside the target directory")}},
  };
  for (const char* options : {"USESTOREDDIRS", ""})
    for (const auto& c : cases) {
      // Starting empty proves that fine.txt below comes from this run and not from the one with
      // the other options.
      fs::remove_all(P("t/target"));
      EXPECT_EQ(Extract(c.Archive, options), c.Log) << c.Archive << " " << options;
      // The entry before the bad one is there.
      if (c.Archive == std::string("climb.tar")) {
        EXPECT_EQ(ReadFile(P("t/target/fine.txt")), "ok");
      }
    }
}

TEST_F(ArchiveSafetyTest, AbsoluteNamesLandUnderTheTarget) {
  for (const char* archive : {"abs.tar", "absz.zip"}) {
    fs::remove_all(P("t/target"));
    EXPECT_EQ(Extract(archive, "USESTOREDDIRS"), Lines{"1"}) << archive;
    EXPECT_EQ(ReadFile(P("t/target") + Escape), "abs") << archive;
    EXPECT_EQ(Extract(archive, ""), Lines{"1"}) << archive;
    // Without stored folders only the last part of the name is kept: substr(4) turns
    // /tmp/quaver-escape-N into /quaver-escape-N. The two extractions therefore write different
    // files and need no cleanup between them.
    EXPECT_EQ(ReadFile(P("t/target") + Escape.substr(4)), "abs") << archive;
  }
}

TEST_F(ArchiveSafetyTest, LinksInsideStayButNothingGoesThroughThem) {
  EXPECT_EQ(Extract("symin.tar", "USESTOREDDIRS"), Lines{Refused("ok/x", "Entry path goes through a link or a file: ok")});
  EXPECT_EQ(fs::read_symlink(P("t/target/ok")), "sub");
  // A write through ok, which points to sub, would have created this file.
  EXPECT_FALSE(fs::exists(P("t/target/sub/x")));
  // An existing link is never written through, even when overwriting.
  EXPECT_EQ(Extract("hardin.tar", "USESTOREDDIRS"), Lines{"2"});
  // Two names for one inode show that b.txt was made as a hard link, not as a copy.
  EXPECT_EQ(fs::hard_link_count(P("t/target/a.txt")), 2u);
  fs::remove(P("t/target/a.txt"));
  // The link dangles, so writing through it would create Escape, which the destructor would
  // report.
  fs::create_symlink(Escape, P("t/target/a.txt"));
  EXPECT_EQ(Extract("hardin.tar", "OVERWRITEMODE=OVERWRITE"),
            Lines{Refused("a.txt", "Entry would write through a link: a.txt")});
}

// The links must be resolved on disk, not by their text. In chain.tar sub/y/../../x reads as x,
// but sub/y is already the target itself, so the two steps up end beside t. In hardsym.tar ../..
// stays inside from sub/deep, yet leaves once the same link is also named z at the top.
TEST_F(ArchiveSafetyTest, LinksAreFollowedThroughTheLinksAlreadyMade) {
  const struct {
    const char* Archive;
    const char* Options;
    const char* Entry;
    const char* Why;
  } cases[] = {
      {"chain.tar", "", "z", "Link points outside the target directory: sub/y/../../x"},
      {"loop.tar", "", "z", "Link leads through too many links: a/../x"},
      {"early.tar", "", "z", "Link goes up from a part that is missing or no directory: m/../x"},
      {"hardsym.tar", "", "z", "Link points outside the target directory: ../.."},
      // "a\\b" is one folder, as the system follows the link.
      {"bslink.tar", "", "z", "Link points outside the target directory: a\\b/../../x"},
      {"swap.tar", ";OVERWRITEMODE=OVERWRITE", "n", "Entry would replace a link: n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(P("t/target"));
    EXPECT_EQ(Extract(c.Archive, "USESTOREDDIRS" + std::string(c.Options)), Lines{Refused(c.Entry, c.Why)})
        << c.Archive;
    // Whatever link is left resolves inside.
    for (const auto& entry : fs::recursive_directory_iterator(P("t/target")))
      if (entry.is_symlink()) {
        // With an error code a link that cannot be resolved, like a and b of loop.tar pointing at
        // each other, gives an empty path instead of throwing.
        std::error_code ignored;
        const fs::path real = fs::weakly_canonical(entry.path(), ignored);
        EXPECT_TRUE(real.empty() || real.string().starts_with(fs::canonical(P("t/target")).string()))
            << c.Archive << ": " << entry.path() << " -> " << real;
      }
  }
  // Reads the tree left by swap.tar, which must stay the last case. Had n become a link to the
  // target itself, l with its n/../x would lead to t/x.
  EXPECT_EQ(fs::read_symlink(P("t/target/n")), "sub");
  // The same archive again replaces its links with the same ones.
  fs::remove_all(P("t/target"));
  const Lines through{Refused("ok/x", "Entry path goes through a link or a file: ok")};
  EXPECT_EQ(Extract("symin.tar", "USESTOREDDIRS"), through);
  // Replacing ok by a link with the same text is accepted, unlike n in swap.tar, so the run gets
  // as far as ok/x again.
  EXPECT_EQ(Extract("symin.tar", "USESTOREDDIRS;OVERWRITEMODE=OVERWRITE"), through);
}

}  // namespace
}  // namespace quaver::test
