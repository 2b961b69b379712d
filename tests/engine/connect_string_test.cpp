/*
 * Checks two separate readings of a connect string: ClassifyConnectString with SplitConnectString,
 * and GetConnectProtocol with ExtractServerName and ExtractDatabasePath. Each reading has its own
 * numbering and its own answer for text it does not recognise, so the two case tables must not be
 * mixed. ProtocolOfConnectString translates the numbers of the first reading only.
 */
#include "engine/connect_string.h"

#include <gtest/gtest.h>

namespace quaver {
namespace {

struct ConnectCase {
  std::string text;
  // In the ClassifyConnect table 0 is a local path, 1 host:path, 2 \\server\path, 3 server@path
  // and 4 none of these. In the ConnectProtocol table 0 is host:path or a bare name, 1
  // \\server\path, 2 server@path and 3 a local path.
  int code;
  std::string server;
  std::string path;
};

class ClassifyConnect : public testing::TestWithParam<ConnectCase> {};

TEST_P(ClassifyConnect, ClassifiesAndSplits) {
  const ConnectCase& c = GetParam();
  EXPECT_EQ(ClassifyConnectString(c.text), c.code) << c.text;
  // Filled beforehand so that the rows expecting empty strings prove that the split clears both
  // outputs.
  std::string server = "x", path = "y";
  SplitConnectString(c.text, server, path);
  EXPECT_EQ(server, c.server);
  EXPECT_EQ(path, c.path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ClassifyConnect,
    testing::Values(ConnectCase{R"(C:\db\x.gdb)", 0, "", R"(C:\db\x.gdb)"},
                    ConnectCase{R"(srv:C:\db\x.gdb)", 1, "srv", R"(C:\db\x.gdb)"},
                    ConnectCase{R"(\\srv\d\x.gdb)", 2, "srv", R"(d\x.gdb)"},
                    ConnectCase{"my-srv@vol:x.gdb", 3, "my-srv", "vol:x.gdb"},
                    ConnectCase{R"(127.0.0.1:C:\x.gdb)", 4, "", ""},
                    ConnectCase{"srv2:x.gdb", 4, "", ""},
                    ConnectCase{"alias", 4, "", ""},
                    ConnectCase{"", 4, "", ""},
                    // The forms of this system's platform: "/path" and "host:/path".
                    ConnectCase{"/var/db/x.fdb", 0, "", "/var/db/x.fdb"},
                    ConnectCase{"srv:/db/x.fdb", 1, "srv", "/db/x.fdb"},
                    ConnectCase{"10.0.0.1:/db/x.fdb", 1, "10.0.0.1", "/db/x.fdb"},
                    ConnectCase{"db.example.com:/x.fdb", 1, "db.example.com", "/x.fdb"}));

// Behind "srv:" stand a slash and 1500 letters, 1501 characters, of which 1000 are kept. The local
// path has no server part to split off and keeps all 1501.
TEST(ConnectString, PathsBehindASeparatorAreCutAt1000Characters) {
  std::string server, path;
  SplitConnectString("srv:/" + std::string(1500, 'p'), server, path);
  EXPECT_EQ(path.size(), 1000u);
  EXPECT_EQ(ExtractDatabasePath("srv:/" + std::string(1500, 'p')).size(), 1000u);
  SplitConnectString("/" + std::string(1500, 'p'), server, path);
  EXPECT_EQ(path.size(), 1501u);
}

TEST(ConnectString, ProtocolOfEachKind) {
  EXPECT_EQ(ProtocolOfConnectString(0), TProtocol::Local);
  EXPECT_EQ(ProtocolOfConnectString(1), TProtocol::TCP);
  EXPECT_EQ(ProtocolOfConnectString(2), TProtocol::NamedPipe);
  EXPECT_EQ(ProtocolOfConnectString(3), TProtocol::SPX);
  // Kind 4 and a number outside the kinds both fall back to Local.
  EXPECT_EQ(ProtocolOfConnectString(4), TProtocol::Local);
  EXPECT_EQ(ProtocolOfConnectString(-1), TProtocol::Local);
}

// A fixture of its own, because a TEST_P runs on every table instantiated for its fixture, and the
// codes of the two tables differ.
class ConnectProtocol : public testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectProtocol, GivesProtocolServerAndPath) {
  const ConnectCase& c = GetParam();
  EXPECT_EQ(GetConnectProtocol(c.text), c.code) << c.text;
  EXPECT_EQ(ExtractServerName(c.text), c.server);
  EXPECT_EQ(ExtractDatabasePath(c.text), c.path);
}

// A bare alias is kept whole as the path here, where the other reading returns two empty strings.
// A leading slash makes the text local, so the colon in /var/db/x:y.fdb belongs to the path, and a
// port stays with the server: host/3051.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectProtocol,
    testing::Values(ConnectCase{"server:/db/x.fdb", 0, "server", "/db/x.fdb"},
                    ConnectCase{R"(C:\db\x.gdb)", 3, "", R"(C:\db\x.gdb)"},
                    ConnectCase{"c:/db/x.gdb", 3, "", "c:/db/x.gdb"},
                    ConnectCase{R"(\\srv\d\x.gdb)", 1, "srv", R"(d\x.gdb)"},
                    ConnectCase{R"(\\srv.lan\d\x.gdb)", 1, "srv.lan", R"(d\x.gdb)"},
                    ConnectCase{"srv@vol:x.gdb", 2, "srv", "vol:x.gdb"},
                    ConnectCase{"alias", 0, "", "alias"},
                    ConnectCase{"/var/db/x:y.fdb", 3, "", "/var/db/x:y.fdb"},
                    ConnectCase{"192.168.1.5:/db", 0, "192.168.1.5", "/db"},
                    ConnectCase{"host/3051:/db", 0, "host/3051", "/db"},
                    ConnectCase{"db.example.com:x", 0, "db.example.com", "x"},
                    ConnectCase{"", 0, "", ""}));

}  // namespace
}  // namespace quaver
