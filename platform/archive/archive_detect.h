// Recognises an archive by its signature, the way the unpackers are
// chosen: the detected types keep the archive pack's names.
#pragma once

#include <cstdint>
#include <string>

namespace quaver {

enum TArcType : uint8_t {
  atNA,
  atUnsupported,
  atFileOpenErr,
  atUnknown,
  atAce,
  atAceExe,
  atArc,
  atArcExe,
  atArj,
  atArjExe,
  atB64,
  atUUE,
  atBh,
  atBhExe,
  atBz2,
  atCab,
  atCabExe,
  atGZip,
  atHA,
  atJar,
  atJarExe,
  atLha,
  atLhaExe,
  atLzh,
  atLzhExe,
  atMsGZ,
  atPak,
  atPakExe,
  atRar,
  atRarExe,
  atTar,
  atTarGZip,
  atTarBZip,
  atZip,
  atZipExe,
  atZipDS,  // the last part of a split zip (its central directory on a later disk)
  atZipMV,  // the first part of a split zip
  atZoo,
};

// The pack's name of a type ("atZip").
const char* ArcTypeName(TArcType type);
// Reads the file's first and last bytes; atFileOpenErr when it cannot be
// read, atUnknown when nothing matches.
TArcType DetectArchiveFile(const std::string& path);
// Raises EArchiveError when path is there but no regular file (a pipe, a
// device, a directory): reading one could wait for ever.
void RequireRegularFile(const std::string& path);
// The same for bytes in memory; name decides between the LHA and LZH
// spellings of one format.
TArcType DetectArchiveBytes(const std::string& bytes, const std::string& name = {});

}  // namespace quaver
