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
// Only what the XML form carries: size and custom colours, layers, areas,
// and the objects' diagram properties and texts, fonts as face, charset,
// size and style; no object numbers, table lists or view triggers.
std::string ModelDumpOfXmlForm(quaver::TDocument& document);

}  // namespace quaver::test
