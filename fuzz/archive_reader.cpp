// An archive file as vlmc_DecompressFile meets it: the type detected from
// its bytes, then, for the types read here, every entry's name placed under
// a target (links resolved) and its data read, up to a bound so that a
// small input cannot expand without end.
#include "fuzz/fuzz_input.h"
#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_entry_source.h"
#include "platform/archive/archive_error.h"
#include "platform/archive/safe_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quaver;
  const std::string bytes = fuzz::InputText(data, size);
  const TArcType type = DetectArchiveBytes(bytes, "input.lzh");
  if (!CanExtract(type)) return 0;
  try {
    auto source = OpenEntrySourceBytes(bytes, type, "input.gz");
    TArchiveEntry entry;
    size_t total = 0;
    char buffer[4096];
    for (int count = 0; count < 64 && total < (1u << 20) && source->Next(entry); ++count) {
      try {
        const TPathParts parts = SplitEntryName(entry.Name);
        if (entry.Kind == TEntryKind::Symlink) ResolveLinkTarget(parts, entry.LinkTarget);
      } catch (const EArchiveError&) {
      }
      for (size_t n; total < (1u << 20) && (n = source->Read(buffer, sizeof buffer)) > 0;) total += n;
      source->ArchivePercent();
    }
  } catch (const EArchiveError&) {
  }
  return 0;
}
