/*
 * Runs a private MariaDB or PostgreSQL server on a loopback port, with its data in a temporary
 * directory. Each constructor creates the data directory, starts the server and waits until it
 * listens; MariaDB then gets its database, while PostgreSQL is polled until it takes sessions. A
 * step that fails records a test failure and returns before ready_ is set to true. Client sends
 * SQL to the server's own command-line tool on standard input, and ConnectionString names a driver
 * that ODBCRegistryDir has registered.
 */
#include "tests/support/sql_servers.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/os/process.h"
#include "tests/support/eventually.h"
#include "tests/support/odbc_source.h"

namespace quaver::test {
namespace {

namespace fs = std::filesystem;

constexpr int kCommandLimitMs = 120000;
constexpr const char* kPostgresBin = "/usr/lib/postgresql/15/bin/";
constexpr const char* kPostgresUser = "postgres";

// Runs the program to its end; what it printed, or "" with a test failure
// naming the command and its output when it could not start or failed.
std::string RunChecked(const std::vector<std::string>& arguments, const std::optional<std::string>& input = {}) {
  ProcessOptions options;
  options.Arguments = arguments;
  options.Input = input;
  options.TimeoutMs = kCommandLimitMs;
  const ProcessResult result = RunProcess(options);
  // Only standard output is returned; what a successful program wrote to its error output is
  // dropped.
  if (result.Started && result.ExitCode == 0) return result.Out;
  std::string command;
  for (const std::string& word : arguments) command += word + " ";
  ADD_FAILURE() << command << "failed (" << result.ExitCode << "): " << result.ErrorMessage << result.Out
                << result.Err;
  return {};
}

// Unlike RunChecked this records no test failure, so it can be polled while a refusal is still
// expected.
bool Succeeded(const std::vector<std::string>& arguments) {
  ProcessOptions options;
  options.Arguments = arguments;
  options.TimeoutMs = kCommandLimitMs;
  const ProcessResult result = RunProcess(options);
  return result.Started && result.ExitCode == 0;
}

// The words that run a program as the PostgreSQL user.
std::vector<std::string> AsPostgres(std::vector<std::string> arguments) {
  // PostgreSQL refuses to run as root, hence the change of user. setpriv then replaces itself with
  // the program, so a signal to the started process reaches the server and not a wrapper.
  arguments.insert(arguments.begin(), {"setpriv", std::string("--reuid=") + kPostgresUser,
                                       std::string("--regid=") + kPostgresUser, "--init-groups"});
  return arguments;
}

}  // namespace

TMariaDBServer::TMariaDBServer() {
  // Called for its effect: the driver names must be registered and the environment set before a
  // test connects.
  ODBCRegistryDir();
  const fs::path data = dir_.Path() / "data";
  if (port_.Port() == 0) {
    ADD_FAILURE() << "no loopback port for MariaDB";
    return;
  }
  // --no-defaults keeps the machine's option files out and has to be the first option.
  RunChecked({"mariadb-install-db", "--no-defaults", "--user=root", "--datadir=" + data.string(),
              "--skip-test-db", "--auth-root-authentication-method=normal"});
  // HasFailure looks at the whole current test, so a failure recorded before this constructor ran
  // also stops the start here.
  if (::testing::Test::HasFailure()) return;
  // Without grant tables the server asks for no password, which is why the connection string and
  // the client give only the user root.
  server_.Start({"/usr/sbin/mariadbd", "--no-defaults", "--user=root", "--datadir=" + data.string(),
                 "--socket=" + dir_.File("mariadb.sock"), "--pid-file=" + dir_.File("mariadb.pid"),
                 "--bind-address=127.0.0.1", "--port=" + std::to_string(port_.Port()), "--skip-grant-tables",
                 "--innodb-buffer-pool-size=16M", "--innodb-log-file-size=8M"},
                dir_.Path() / "mariadb.log");
  if (::testing::Test::HasFailure()) return;
  server_.WaitUntilListening(port_.Port());
  if (::testing::Test::HasFailure()) return;
  // The connection string and Client both name the database quaver, so it must exist before the
  // server counts as ready.
  RunChecked({"mariadb", "--no-defaults", "--protocol=TCP", "-h127.0.0.1", "-P" + std::to_string(port_.Port()),
              "-uroot", "-e", "CREATE DATABASE quaver CHARACTER SET utf8mb4"});
  ready_ = !::testing::Test::HasFailure();
}

std::string TMariaDBServer::ConnectionString() const {
  return "Driver=QUAVER_MARIADB;Server=127.0.0.1;Port=" + std::to_string(port_.Port()) + ";Database=quaver;User=root";
}

std::string TMariaDBServer::Client(const std::string& sql) const {
  // Batch mode without column names prints bare rows, their columns separated by tabs.
  return RunChecked({"mariadb", "--no-defaults", "--protocol=TCP", "-h127.0.0.1", "-P" + std::to_string(port_.Port()),
                     "-uroot", "--batch", "--skip-column-names", "quaver"},
                    sql);
}

TPostgreSQLServer::TPostgreSQLServer() {
  ODBCRegistryDir();
  // The entry is needed later for the numeric ids that chown takes; it is null when the machine
  // has no such user.
  const passwd* user = getpwnam(kPostgresUser);
  if (!user || port_.Port() == 0) {
    ADD_FAILURE() << (user ? "no loopback port for PostgreSQL" : "no user postgres to run PostgreSQL");
    return;
  }
  // The server's user reaches its own directory through ours.
  const fs::path home = dir_.Path() / "pg";
  fs::permissions(dir_.Path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  fs::create_directory(home);
  // initdb runs as postgres and creates data inside home, so the ownership must change before it
  // starts.
  if (chown(home.c_str(), user->pw_uid, user->pw_gid) != 0) {
    ADD_FAILURE() << "cannot give " << home << " to postgres";
    return;
  }
  const fs::path data = home / "data";
  // Trust authentication fits the connection string and Client, which pass no password.
  RunChecked(AsPostgres({std::string(kPostgresBin) + "initdb", "--no-sync", "--no-instructions", "-D", data.string(),
                         "-U", kPostgresUser, "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8"}));
  if (::testing::Test::HasFailure()) return;
  const std::string port = std::to_string(port_.Port());
  // SIGTERM would wait for the sessions to end; SIGINT ends them.
  server_.SetStopSignal(SIGINT);
  // The socket goes into home, which postgres owns, rather than into the default folder. Without
  // fsync a crash of the machine could damage the data, which does not outlive the test anyway.
  server_.Start(AsPostgres({std::string(kPostgresBin) + "postgres", "-D", data.string(), "-k", home.string(), "-h",
                            "127.0.0.1", "-p", port, "-c", "fsync=off"}),
                dir_.Path() / "postgres.log");
  if (::testing::Test::HasFailure()) return;
  server_.WaitUntilListening(port_.Port());
  if (::testing::Test::HasFailure()) return;
  // It listens before it has recovered; pg_isready answers once it takes sessions.
  if (!Eventually([&] { return Succeeded({"pg_isready", "-q", "-h", "127.0.0.1", "-p", port}); })) {
    ADD_FAILURE() << "PostgreSQL did not take sessions within two minutes: " << ReadFile(dir_.Path() / "postgres.log");
    return;
  }
  ready_ = true;
}

std::string TPostgreSQLServer::ConnectionString() const {
  // The database postgres is made by initdb, so no step of the constructor creates one.
  return "Driver=QUAVER_POSTGRESQL;Server=127.0.0.1;Port=" + std::to_string(port_.Port()) +
         ";Database=postgres;Username=postgres";
}

std::string TPostgreSQLServer::Client(const std::string& sql) const {
  // -X skips the user's psqlrc, and -t with -A prints bare rows with "|" between columns. Without
  // ON_ERROR_STOP psql would exit with 0 after a failed statement from its input, and RunChecked
  // would not notice.
  return RunChecked({"psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p",
                     std::to_string(port_.Port()), "-U", kPostgresUser, "-d", "postgres"},
                    sql);
}

}  // namespace quaver::test
