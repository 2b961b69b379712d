// Zip entry times through plain and split zips, read back by the built-ins,
// unzip and Python's zipfile in a zone with DST. The extended timestamp
// field holds times as signed 32-bit seconds; the DOS field holds local
// times from 1980-01-01 00:00:00 to 2107-12-31 23:59:58, to two seconds.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <optional>

#include "tests/builtins/archive_fixture.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

// TZ for this process and the tools it starts, as it was afterwards.
class TZone {
 public:
  explicit TZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

struct tm Fields(int year, int month, int day, int hour, int minute, int second) {
  struct tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return t;
}

time_t Utc(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = Fields(year, month, day, hour, minute, second);
  return timegm(&t);
}

time_t Local(int year, int month, int day, int hour, int minute, int second) {
  struct tm t = Fields(year, month, day, hour, minute, second);
  return mktime(&t);
}

time_t MTime(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_mtime : -1;
}

void SetMTime(const std::string& path, time_t time) {
  const timespec times[2] = {{time, 0}, {time, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

constexpr const char* kZipfile =
    "import sys, zipfile\n"
    "for i in sorted(zipfile.ZipFile(sys.argv[1]).infolist(), key=lambda i: i.filename):\n"
    "    print(i.filename, '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)\n";

TEST_F(ArchiveTest, ZipTimesThroughPlainAndSplitZips) {
  const TZone zone("America/New_York");
  struct TCase {
    const char* Name;
    time_t Time;
    time_t Back;          // by the built-ins
    time_t Unzipped;      // by unzip
    const char* DosTime;  // by zipfile
  };
  // unzip takes no extended time before 1970, and counts 2100 as a leap
  // year in DOS times.
  const time_t first = Local(1980, 1, 1, 0, 0, 0);
  const time_t last = Local(2107, 12, 31, 23, 59, 58);
  const time_t in2107 = Utc(2107, 12, 31, 12, 0, 0);
  const time_t day = 86400;
  const TCase cases[] = {
      {"a1960.txt", Utc(1960, 6, 1, 12, 0, 1), Utc(1960, 6, 1, 12, 0, 1), first, "1980-01-01 00:00:00"},
      {"a1969.txt", -1, -1, first, "1980-01-01 00:00:00"},
      {"b1979.txt", Local(1979, 12, 31, 23, 30, 1), Local(1979, 12, 31, 23, 30, 1), Local(1979, 12, 31, 23, 30, 1),
       "1980-01-01 00:00:00"},
      // 01:30:01 EST, the second 01:30 of the night.
      {"c_overlap.txt", Utc(2021, 11, 7, 6, 30, 1), Utc(2021, 11, 7, 6, 30, 1), Utc(2021, 11, 7, 6, 30, 1),
       "2021-11-07 01:30:00"},
      {"d2107.txt", in2107, in2107, in2107 + day, "2107-12-31 07:00:00"},
      {"e2110.txt", Utc(2110, 1, 1, 12, 0, 0), last, last + day, "2107-12-31 23:59:58"},
      // Noise that fills three parts of a split zip.
      {"f_noise.bin", 1000000000, 1000000000, 1000000000, "2001-09-08 21:46:40"},
  };
  fs::create_directories(P("in"));
  std::string dosTimes;
  std::string noise(150 * 1024, '\0');
  uint32_t seed = 12345;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
  for (const TCase& c : cases) {
    WriteFile(P("in/") + c.Name, std::string(c.Name).ends_with(".bin") ? noise : c.Name);
    SetMTime(P("in/") + c.Name, c.Time);
    dosTimes += std::string(c.Name) + " " + c.DosTime + "\n";
  }
  WriteFile(P("dostimes.py"), kZipfile);
  for (const std::string options : {"STOREDDIRS=NONE", "STOREDDIRS=NONE;PARTSIZE=65KB"}) {
    SCOPED_TRACE(options);
    fs::remove_all(P("back"));
    fs::remove_all(P("unzipped"));
    fs::remove(P("t.zip"));
    // A split zip named by its first part reads the same.
    const std::string name = options.ends_with("KB") ? "t.z01" : "t.zip";
    ASSERT_EQ(Body("vlmc_CompressFile(D || 'in/*.*', '', 1, D || 't.zip', '" + options + "', NULL);"
                   "R = vlmc_DecompressFile(D || '" + name + "', '', '', D || 'back', '', NULL); SUSPEND;"),
              Lines{"7"});
    // unzip and zipfile read split zips joined.
    const TShell joined = Run("rm -f j.zip && zip -q -s 0 t.zip --out j.zip && unzip -q j.zip -d unzipped");
    ASSERT_EQ(joined.Code, 0) << joined.Out;
    for (const TCase& c : cases) {
      EXPECT_EQ(MTime(P("back/") + c.Name), c.Back) << c.Name;
      EXPECT_EQ(MTime(P("unzipped/") + c.Name), c.Unzipped) << c.Name;
    }
    EXPECT_EQ(Run("/usr/bin/python3 dostimes.py j.zip").Out, dosTimes);
  }
}

// A central directory larger than a part starts in one part and ends in a
// later one.
TEST_F(ArchiveTest, SplitZipTimesFromACentralDirectoryOverParts) {
  fs::create_directories(P("in"));
  constexpr int kFiles = 1500;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = P("in/a_file_with_a_rather_long_name_" + std::to_string(i) + ".txt");
    WriteFile(name, "x");
    SetMTime(name, -86400);
  }
  ASSERT_EQ(Body("vlmc_CompressFile(D || 'in/*.*', '', 1, D || 't.zip', 'STOREDDIRS=NONE;PARTSIZE=65KB', NULL);"
                 "R = vlmc_DecompressFile(D || 't.zip', '', '', D || 'back', '', NULL); SUSPEND;"),
            Lines{std::to_string(kFiles)});
  ASSERT_TRUE(fs::exists(P("t.z02")));
  int dated = 0;
  for (const auto& file : fs::directory_iterator(P("back"))) dated += MTime(file.path().string()) == -86400 ? 1 : 0;
  EXPECT_EQ(dated, kFiles);
}

}  // namespace
}  // namespace quaver::test
