/*
 * Creates a table or view with a unit rectangle, appends it to the document's Objects and sets
 * Generate. The returned reference is to the very object in that list, not to a copy.
 */
#include "tests/support/model/model_objects.h"

#include "CASE/case_table.h"
#include "CASE/document.h"

namespace quaver::test {

TCaseTable& AddScriptTable(TDocument& document, const std::string& name) {
  auto* table = new TCaseTable(document.Objects.get(), name, DocRect(0, 0, 1, 1));
  document.Objects->AddLast(table);
  table->Generate = true;
  return *table;
}

TCaseView& AddScriptView(TDocument& document, const std::string& name, const std::string& text) {
  auto* view = new TCaseView(document.Objects.get(), text, name, DocRect(0, 0, 1, 1));
  document.Objects->AddLast(view);
  view->Generate = true;
  return *view;
}

}  // namespace quaver::test
