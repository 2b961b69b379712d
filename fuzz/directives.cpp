// The text of a conditional directive: the split into word and arguments,
// the kind, the existence query built from the arguments and the version
// comparison of IFVLMVER.
#include "engine/conditional_directives.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quaver;
  const TDirectiveText directive = SplitDirective(fuzz::InputText(data, size));
  TDirectiveKind kind = dkIfExists;
  DirectiveKindOf(directive.Word, kind);
  ExistenceQuerySQL(directive.Args);
  const TDirectiveText comparison = SplitFirstWord(directive.Args);
  const TDirectiveText version = SplitFirstWord(comparison.Args);
  CompareVersions(version.Word, version.Args, comparison.Word);
  CompareVersions(comparison.Args, "5.3.7.120", ">=");
  return 0;
}
