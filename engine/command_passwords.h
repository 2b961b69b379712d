// Where a command line handed to a program holds a password.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace quaver {

// The runs [first, second) of a command line that hold a password: the
// value of a password switch of the server's tools (gbak -pas, isql -p,
// gsec -pa and -pw, gfix -pa, gstat -p, nbackup -p, fbsvcmgr password and
// sec_password, each in any case and as long as the tool accepts it), of
// -password, --password, --passwd and --<x>-password for any program, and
// of an assignment to a password variable (ISC_PASSWORD=x, PGPASSWORD=x,
// MYSQL_PWD=x). A value follows the switch as the next word, or after "="
// or ":"; one that opens with a quote runs to its close, any other ends
// before the ";", "&" or "|" that ends its command. The line runs
// program, or names its program first when program is empty.
std::vector<std::pair<size_t, size_t>> CommandLinePasswords(std::string_view line, std::string_view program = {});

}  // namespace quaver
