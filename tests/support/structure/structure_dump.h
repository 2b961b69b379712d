// StructureDump: a structure read into the model rendered as canonical text,
// one line per object, column, parameter and dependency, so that what two
// readers made of one database compares as strings. Left out is what only
// one reader can know: generator values, role owners and the server's names
// of unnamed constraints.
#pragma once

#include <string>

namespace quaver {
class TObjs;
}

namespace quaver::test {

std::string StructureDump(quaver::TObjs& objs);

}  // namespace quaver::test
