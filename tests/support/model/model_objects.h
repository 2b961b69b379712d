// Tables and views added to a document in code, marked for the script.
#pragma once

#include <string>

namespace quaver {
class TCaseTable;
class TCaseView;
class TDocument;
}  // namespace quaver

namespace quaver::test {

TCaseTable& AddScriptTable(TDocument& document, const std::string& name);
TCaseView& AddScriptView(TDocument& document, const std::string& name, const std::string& text);

}  // namespace quaver::test
