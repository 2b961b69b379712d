// The backup file list: sizes with K, M and G as the byte counts the backup
// service takes, and the sizes it refuses.
#include <gtest/gtest.h>

#include "builtins/backup_file_list.h"
#include "platform/rtl/exceptions.h"

namespace quaver {
namespace {

TEST(BackupFileListTest, SizesBecomeByteCounts) {
  const struct {
    const char* Files;
    const char* Expected;
  } cases[] = {
      {"a.fbk=100M;b.fbk=200;c.fbk", "a.fbk|104857600\r\nb.fbk|200\r\nc.fbk|2147483647\r\n"},
      {" one.fbk ", "one.fbk|2147483647\r\n"},
      {"a=1k;b=2m;c=3g", "a|1024\r\nb|2097152\r\nc|3221225472\r\n"},
      {"a=4095M;b", "a|4293918720\r\nb|2147483647\r\n"},
      {"a=0;b", "a|0\r\nb|2147483647\r\n"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BackupFileList(c.Files).Text(), c.Expected) << c.Files;
}

TEST(BackupFileListTest, SizesThatAreNoCountOfBytesAreRefused) {
  const struct {
    const char* Files;
    const char* Message;
  } cases[] = {
      {"a=abc;b", "'ABC' is not a valid integer value"},
      {"a=M;b", "'' is not a valid integer value"},
      // These wrapped to a wrong part size (5G became 1 GiB).
      {"a=5G;b", "Backup file size out of range: 5G"},
      {"a=4096M;b", "Backup file size out of range: 4096M"},
      {"a=-1;b", "Backup file size out of range: -1"},
  };
  for (const auto& c : cases) {
    try {
      BackupFileList(c.Files);
      ADD_FAILURE() << c.Files << " was taken";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.Message) << c.Files;
    }
  }
}

}  // namespace
}  // namespace quaver
