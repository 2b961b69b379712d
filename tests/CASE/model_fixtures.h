// Model fixtures of the design-model tests, built as code.
#pragma once

#include <memory>
#include <random>
#include <string>

#include "CASE/case_editor.h"
#include "tests/support/model/model_file_builder.h"

namespace quaver::test {

// A model with every record kind: two layers and areas, tables with fields
// of every type code, indexes, keys, checks and triggers, a view with a
// trigger, a note, both shapes, a table link and a general link with points
// on two areas, domains, an exception, a generator and a procedure.
std::string FullModel();

// The document's list of objects holding the given records, in a document
// of default settings with layer 101 and area 102.
std::string ModelWithObjects(const std::string& objectRecords);

// A seeded damage of model bytes: flipped bytes, cuts, and lengths and
// counts made absurd.
std::string MutateModelBytes(std::string bytes, std::mt19937& random);

// Writes bytes to build/tests/fixtures/name for opening by hand.
void KeepFixture(const std::string& name, const std::string& bytes);

// Saves a document to bytes.
std::string SaveDocument(TDocument& document);

// Loads bytes through a file, as a host does; the editor keeps the result.
bool LoadBytes(TCaseEditor& editor, const std::string& bytes);

}  // namespace quaver::test
