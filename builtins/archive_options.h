// The option words of the archive built-ins and the settings they give an
// archiver (compression) or an unpacker (decompression).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/archive/archive_detect.h"

namespace quaver {

enum TStoredDirNames : uint8_t {
  sdNone, sdAbsolute, sdAbsoluteNoDrv, sdAbsoluteNoRoot, sdRelative, sdRelativeStoreStart, sdExplorer_Auto
};
enum TCompressMethod : uint8_t {
  cmStore, cmDeflate, cmFuse, cmFrozen5, cmFrozen6, cmMsZip, cmLzx, cmQuantum, cmUUEncode, cmXXEncode,
  cmBase64, cmTarred, cmTarGZip, cmTarBZip, cmBZip2
};
enum TDeflateType : uint8_t { dtDeflateS, dtDeflateF, dtDeflateN, dtDeflateX };
enum TSwitch : uint8_t { swAdd = 0, swMove = 2, swDelete = 3, swRead = 4 };
enum TDateAttribute : uint8_t { daFileDate, daSysDate, daMaxFileDate };
enum TOverwriteMode : uint8_t { omOverwrite, omSkip };
enum TCustomSizeType : uint8_t { stBytes, stKB, stMB };
enum TPartType : uint8_t { ptNoSplit, ptOtherSize };

// The archive types of compression (the ArcType argument).
enum TArcTypeArgument : int32_t { atArgZip = 1, atArgGZip, atArgBZip, atArgTar, atArgLha, atArgCab, atArgBlackHole, atArgJar };

struct TCompressSettings {
  int32_t Tag = 0;  // the ArcType
  bool RecurseDirs = false;
  TStoredDirNames StoredDirNames = sdAbsoluteNoDrv;
  bool StoreEmptySubDirs = false;
  std::vector<std::string> StoreFilesOfType;  // upper-cased extensions
  TSwitch Switch = swAdd;
  TCompressMethod CompressMethod = cmDeflate;
  TDeflateType DeflateType = dtDeflateN;
  std::string Password;
  TPartType PartType = ptNoSplit;
  TCustomSizeType CustomSizeType = stBytes;
  int64_t PartSize = 0;
  TDateAttribute DateAttribute = daFileDate;
};

struct TDecompressSettings {
  TArcType Tag = atNA;  // the detected type
  bool RecurseDirs = false;
  TStoredDirNames StoredDirNames = sdAbsoluteNoDrv;
  bool UseStoredDirs = false;
  TOverwriteMode OverwriteMode = omSkip;
  bool ConfirmOverwrites = false;
  bool RestoreFileAttr = false;
  std::string Password;
  TDateAttribute DateAttribute = daFileDate;
};

// Apply the items of an option string in order; an item the table does not
// allow raises its message.
void ApplyCompressOptions(const std::string& options, TCompressSettings& settings);
void ApplyDecompressOptions(const std::string& options, TDecompressSettings& settings);

// The size of each part in bytes; 0 for no split.
int64_t PartSizeInBytes(const TCompressSettings& settings);
// The compression level of a deflate type (1, 3, 6, 9).
int DeflateLevel(TDeflateType type);

}  // namespace quaver
