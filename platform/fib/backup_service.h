// The backup and restore services: a database written to backup files and
// backup files read into new database files by the server, with the
// server's verbose lines handed to OnTextNotify as they come.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fib/services.h"

namespace quaver {

// The backup options, each a flag of the service request.
enum TBackupOption : uint32_t {
  IgnoreChecksums = 0x01,
  IgnoreLimbo = 0x02,
  MetadataOnly = 0x04,
  NoGarbageCollection = 0x08,
  OldMetadataDesc = 0x10,
  NonTransportable = 0x20,
  ConvertExtTables = 0x40,
};
using TBackupOptions = uint32_t;

// The restore options, each a flag of the service request.
enum TRestoreOption : uint32_t {
  RestoreMetadataOnly = 0x04,
  DeactivateIndexes = 0x0100,
  NoShadow = 0x0200,
  NoValidityCheck = 0x0400,
  OneRelationAtATime = 0x0800,
  Replace = 0x1000,
  CreateNewDB = 0x2000,
  UseAllSpace = 0x4000,
};
using TRestoreOptions = uint32_t;

// What backup and restore share: the file lists and the verbose switch.
class TpFIBBackupRestoreService : public TpFIBCustomService {
 public:
  TpFIBBackupRestoreService();
  // Backup: "name|bytes" lines; restore: the backup files' names.
  TStringList BackupFile;
  bool Verbose = false;
};

class TpFIBBackupService : public TpFIBBackupRestoreService {
 public:
  // The database file as the server sees it.
  std::string DatabaseName;
  TBackupOptions Options = 0;

  void ServiceStart();
};

class TpFIBRestoreService : public TpFIBBackupRestoreService {
 public:
  // The target files as the server sees them, each optionally followed by
  // "|" and its length in pages.
  TStringList DatabaseName;
  int32_t PageSize = 0;
  int32_t PageBuffers = 0;
  TRestoreOptions Options = 0;

  void ServiceStart();
};

}  // namespace quaver
