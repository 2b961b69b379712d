// ADD, MOVE and DELETE on tars made by GNU tar, bsdtar and Python (gnu,
// pax and ustar formats) keep every header field of the entries they do
// not touch, as Python's tarfile and GNU tar list them: modes past 0777,
// ids and names, pax times with fractions, xattr and other pax records,
// global headers, sparse maps, with a sparse file's data kept sparse.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// t/ holds the files, sp/hole a sparse file of 200 MB with data at its
// start and in its middle.
const char* const kMake = R"SH(set -e
umask 022
mkdir -p t/sticky sp
printf 'suid\n' > t/suid.sh && chmod 04755 t/suid.sh
printf 'sgid\n' > t/sgid.bin && chmod 02750 t/sgid.bin
chmod 01777 t/sticky
printf 'b\n' > t/b.txt
touch -d @1500000000.25 t/suid.sh t/sgid.bin t/sticky t/b.txt
names="suid.sh sgid.bin sticky b.txt"
for f in gnu pax ustar; do tar --format=$f --owner=alice:1234 --group=staff:77 -C t -cf gnu-$f.tar $names; done
for f in pax ustar; do
  bsdtar --format=$f --uid 1234 --gid 77 --uname alice --gname staff -C t -cf bsd-$f.tar $names
done
truncate -s 200M sp/hole && printf start | dd of=sp/hole conv=notrunc status=none
printf middle | dd of=sp/hole bs=1M seek=100 conv=notrunc status=none
for f in gnu pax; do tar --format=$f --sparse -C sp -cf sparse-$f.tar hole -C ../t b.txt; done
python3 - <<'EOF'
import io, tarfile
def add(t, name, data=b'', **more):
    info = tarfile.TarInfo(name)
    info.size, info.mtime, info.mode = len(data), 1500000000.25, 0o4755
    info.uid, info.gid, info.uname, info.gname = 1234, 77, 'alice', 'staff'
    for key, value in more.items(): setattr(info, key, value)
    t.addfile(info, io.BytesIO(data))
# b.txt first: its headers follow the global one, which holds for the rest.
with tarfile.open('py-pax.tar', 'w', format=tarfile.PAX_FORMAT, pax_headers={'comment': 'for all'}) as t:
    add(t, 'b.txt', b'b\n')
    add(t, 'x' * 120 + '/long.txt', b'long\n', pax_headers={
        'SCHILY.xattr.user.note': 'kept', 'SCHILY.fflags': 'nodump', 'VENDOR.note': 'kept too'})
    add(t, 'link', type=tarfile.SYMTYPE, linkname='y' * 150, uname='u' * 40)
with tarfile.open('py-gnu.tar', 'w', format=tarfile.GNU_FORMAT) as t:
    add(t, 'x' * 120 + '/long.txt', b'long\n', mtime=-100000000)
    add(t, 'b.txt', b'b\n')
    add(t, 'link', type=tarfile.SYMTYPE, linkname='y' * 150, mode=0o2777, uid=3000000, gid=2500000)
EOF
)SH";

// Every field of every entry of each archive, as Python's tarfile reads
// them and as GNU tar lists them: lines "archive name: fields".
const char* const kListing = R"PY(python3 -c "
import subprocess, sys, tarfile
for a in sys.argv[1:]:
    for m in tarfile.open(a):
        print(a, m.name + ':', m.type, oct(m.mode), m.uid, m.gid, m.uname, m.gname, repr(m.mtime), m.size,
              m.linkname, sorted(m.pax_headers.items()), m.sparse)
    listing = subprocess.run(['tar', '--list', '-v', '--numeric-owner', '--full-time', '-f', a],
                             capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        words = line.split()
        print(a, (words[words.index('->') - 1] if '->' in words else words[-1].rstrip('/')) + ':', line)
" )PY";

using Listings = std::map<std::string, Lines>;

class ArchiveTarHeadersTest : public ArchiveTest {
 protected:
  void SetUp() override {
    const TShell made = Run(kMake);
    ASSERT_EQ(made.Code, 0) << made.Out;
  }

  // A copy of the archive after the action, which DELETEs b.txt or ADDs
  // or MOVEs n.txt.
  void Update(const std::string& archive, const std::string& copy, const std::string& action) {
    fs::copy_file(P(archive), P(copy), fs::copy_options::overwrite_existing);
    WriteFile(P("n.txt"), "new\n");
    const std::string files = action == "DELETE" ? "'b.txt'" : "D || 'n.txt'";
    EXPECT_EQ(Body("vlmc_CompressFile(" + files + ", '', 4, D || '" + copy + "', 'STOREDDIRS=NONE;ACTION=" + action +
                   "', NULL);"),
              Lines{})
        << copy;
  }

  // The lines of each archive, by its name.
  Listings List(const std::string& archives) const {
    const TShell listed = Run(kListing + archives);
    EXPECT_EQ(listed.Code, 0) << listed.Out;
    Listings found;
    std::istringstream lines(listed.Out);
    for (std::string line; std::getline(lines, line);) {
      const size_t space = line.find(' ');
      found[line.substr(0, space)].push_back(line.substr(space + 1));
    }
    return found;
  }

  // The lines less those of the entry named; whether there were any.
  static bool Without(Lines& lines, const std::string& name) {
    return std::erase_if(lines, [&](const std::string& line) { return line.starts_with(name + ": "); }) > 0;
  }

  // Each copy's untouched entries are the original's, field for field.
  static void Compare(Listings& listed, const std::string& archive, const std::string& copy, const std::string& action) {
    Lines& before = listed[archive];
    Lines& after = listed[copy];
    EXPECT_FALSE(before.empty()) << archive;
    if (action == "DELETE") {
      EXPECT_FALSE(Without(after, "b.txt")) << copy;
      Lines kept = before;
      EXPECT_TRUE(Without(kept, "b.txt")) << archive;
      EXPECT_EQ(after, kept) << copy;
    } else {
      EXPECT_TRUE(Without(after, "n.txt")) << copy;
      EXPECT_EQ(after, before) << copy;
    }
  }
};

TEST_F(ArchiveTarHeadersTest, UpdatesKeepTheHeadersOfUntouchedEntries) {
  std::vector<std::pair<std::string, std::string>> updates;
  std::string archives;
  for (const char* archive :
       {"gnu-gnu.tar", "gnu-pax.tar", "gnu-ustar.tar", "bsd-pax.tar", "bsd-ustar.tar", "py-pax.tar", "py-gnu.tar"}) {
    archives += std::string(" ") + archive;
    for (const std::string action : {"ADD", "MOVE", "DELETE"}) {
      const std::string copy = action + "-" + archive;
      Update(archive, copy, action);
      updates.emplace_back(archive, action);
      archives += " " + copy;
    }
  }
  Listings listed = List(archives);
  for (const auto& [archive, action] : updates) Compare(listed, archive, action + "-" + archive, action);
}

// The tar of 200 MB of holes stays small, and GNU tar extracts the file
// as it was.
TEST_F(ArchiveTarHeadersTest, SparseEntriesStaySparse) {
  std::string archives;
  for (const char* archive : {"sparse-gnu.tar", "sparse-pax.tar"}) {
    archives += std::string(" ") + archive;
    for (const std::string action : {"ADD", "DELETE"}) {
      const std::string copy = action + "-" + archive;
      Update(archive, copy, action);
      archives += " " + copy;
      EXPECT_LT(fs::file_size(P(copy)), 64u * 1024) << copy;
      const TShell extracted = Run("rm -rf out && mkdir out && tar -C out -xf " + copy + " hole && cmp out/hole sp/hole");
      EXPECT_EQ(extracted.Code, 0) << copy << ": " << extracted.Out;
    }
  }
  Listings listed = List(archives);
  for (const char* archive : {"sparse-gnu.tar", "sparse-pax.tar"})
    for (const std::string action : {"ADD", "DELETE"}) Compare(listed, archive, action + "-" + archive, action);
}

}  // namespace
}  // namespace quaver::test
