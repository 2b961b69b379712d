// ModelDump: a document rendered as canonical text, one line per object and
// setting, so two documents compare as strings. The process-wide counters
// are left out: they are state of the thread, not of the model.
#pragma once

#include <string>

namespace quaver {
class TDocument;
}

namespace quaver::test {

std::string ModelDump(quaver::TDocument& document);

}  // namespace quaver::test
