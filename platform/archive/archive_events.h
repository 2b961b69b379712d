// What archive work tells its caller while it runs. Every handler may be
// empty; one that raises ends the work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quaver {

struct TArchiveEvents {
  // A file is about to be packed or unpacked; count is its place in the run
  // (1 for the first).
  std::function<void(const std::string& fileName, int32_t count)> OnBegin;
  // Percentages done of the file and of the whole archive.
  std::function<void(int32_t byFile, int32_t byArchive)> OnProgress;
  // An entry of the existing archive was read to go into the new one.
  std::function<void(const std::string& fileName)> OnRead;
  // The archive, written to a temporary file beside it, takes its place.
  std::function<void(const std::string& archive, const std::string& tempName)> OnTmpFileMoveBegin;
  std::function<void(int32_t byFile, int32_t byArchive)> OnTmpFileProgress;
  std::function<void()> OnTmpFileMoveEnd;
  // Called between blocks of the bytes packed or unpacked, so that a
  // caller can end long work.
  std::function<void()> EachTurn;
  // A failure: the library's text, the file concerned and the detail. When
  // empty, the failure is raised with the text and the detail.
  std::function<void(const std::string& text, const std::string& fileName, const std::string& detail)> OnError;
};

// Calls OnError, or raises EArchiveError when there is none (or it returns).
[[noreturn]] void ArchiveFailure(const TArchiveEvents& events, const std::string& text, const std::string& fileName,
                                 const std::string& detail);

}  // namespace quaver
