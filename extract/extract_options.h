// The option set, the object kinds and the event types of the metadata
// extractor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quaver {

enum TExtractOption : uint8_t {
  eopExtractDescriptions = 0,
  eopExtractIndices = 1,
  eopExtractReferences = 2,
  eopExtractChecks = 3,
  eopExtractUniques = 4,
  eopExtractData = 5,
  eopIncludeComments = 6,
  eopSetGenerators = 7,
  eopNormalizeProcs = 8,
  eopCreateDatabase = 9,
  eopConnectDatabase = 10,
  eopIncludePassword = 11,
  eopSingleObject = 12,
  eopBodyOnly = 13,
  eopExtractPrivileges = 14,
  eopCheckPrivilegesObjects = 15,
  eopDontCheckPrivilegeUser = 16,
  eopCreateComputedFieldsSeparately = 17,
  eopAlwaysIncludeCharacterSet = 18,
  eopUseDomainDefault = 19,
  eopUseReinsert = 20,
  eopDescAsUpdate = 21,
  eopTrimTrailings = 22,
  eopUseComment = 23,
  eopSupressTopHeader = 24,
  eopSupressSetDialectNames = 25,
  eopCreateProcsOnly = 26,
  eopExtractObjectPrivilegesAnyway = 27,
  eopDontUseSetTerm = 28,
  eopUseSequenceSyntax = 29,
};

// Bit n holds the option of ordinal n.
using TExtractOptions = uint32_t;

constexpr TExtractOptions ExtractOptionBit(TExtractOption option) { return TExtractOptions{1} << option; }

// Descriptions, indices, references, checks, uniques, data, comments and the
// domain default for columns.
inline constexpr TExtractOptions DefaultExtractOptions = 0x8007F;

enum TExtractObject : uint8_t {
  eoDomains = 0,
  eoTables = 1,
  eoViews = 2,
  eoProcedures = 3,
  eoTriggers = 4,
  eoGenerators = 5,
  eoExceptions = 6,
  eoUDFs = 7,
  eoRoles = 8,
  eoData = 9,
  eoPrimaryKeys = 10,
  eoForeignKeys = 11,
  eoChecks = 12,
  eoIndices = 13,
  eoUniques = 14,
  eoTableFields = 15,
  eoProcedureParameters = 16,
  eoViewFields = 17,
  eoPrivileges = 18,
  eoOutputFile = 19,
  // The database's own collations, written before the domains.
  eoCollations = 20,
  // Kinds of Firebird 3 objects the extraction leaves out, named once each.
  eoLeftOut = 21,
};

// The kinds that have a name list of their own (0 to 9).
inline constexpr int ExtractListKinds = 10;

using TExtractNotifyEvent = std::function<void(TExtractObject objectType, const std::string& objectName)>;
using TExtractErrorEvent =
    std::function<void(TExtractObject objectType, const std::string& objectName, const std::string& errorMessage)>;

}  // namespace quaver
