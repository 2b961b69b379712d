// The enumerations and event types shared by the whole structure model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quaver {

inline constexpr const char* CRLF = "\r\n";

enum TDatabaseType : uint8_t {
  dbAbstract, dbInterBase, dbSybaseASA, dbMySQL, dbOracle, dbMSSQL, dbPostgreSQL,
  dbDB2, dbSybaseASE, dbPervasiveSQL, dbMSAccess, dbParadox, dbDBASE, dbCustomOLEDB
};

enum TCmpObjType : uint8_t {
  coDomain, coFunction, coGenerator, coException, coTable, coView, coProcedure, coTrigger,
  coIndex, coRole, coGrant, coRoleGrant, coUserGrant, coObjGrant, coPrimaryKey, coForeignKey,
  coUnique, coCheck, coRule, coDefault, coCtrDefault, coPackage, coDescription
};

// A set of TCmpObjType: bit N is member N; all 23 members by default.
class TCmpObjSetType {
 public:
  static constexpr uint32_t AllMembers = (1u << 23) - 1;  // 8388607
  constexpr TCmpObjSetType(uint32_t bits = AllMembers) : bits_(bits & AllMembers) {}
  constexpr bool Contains(TCmpObjType t) const { return bits_ & (1u << t); }
  void Include(TCmpObjType t) { bits_ |= 1u << t; }
  void Exclude(TCmpObjType t) { bits_ &= ~(1u << t); }
  constexpr uint32_t Bits() const { return bits_; }
  bool operator==(const TCmpObjSetType&) const = default;

 private:
  uint32_t bits_;
};

enum TUpdateDescriptionType : uint8_t { udSysTables, udDescribe, udComment };

// st_FireBird_3x comes last, so every "later than" test counts it in.
enum TIBSQLServerVersionType : uint8_t {
  st_InterBase_4x, st_InterBase_5x, st_InterBase_6x, st_FireBird_1x, st_Yaffil_1x,
  st_FireBird_15, st_InterBase_7x, st_FireBird_2x, st_InterBase_75p, st_FireBird_3x
};

// The on-disk structure of Firebird 3.0's databases.
constexpr int kFirebird3ODS = 12;

// Firebird 3 statement forms: the version is st_FireBird_3x or the target's
// ODS is 12 or later.
inline bool Firebird3Forms(TIBSQLServerVersionType version, int targetODSMajor) {
  return version == st_FireBird_3x || targetODSMajor >= kFirebird3ODS;
}

using TIBSQLDialectType = int;  // 1 to 3

enum TDBCProtocol : uint8_t { ptTCP, ptSPX, ptNamedPipe, ptLocal };

class TComponent;
using TProgressUpdateEvent = std::function<void(TComponent* sender, int value, int maxValue)>;
using TLogNextLineEvent = std::function<void(TComponent* sender, const std::string& logText)>;
using TErrorMessageEvent = std::function<void(TComponent* sender, const std::string& errText)>;
using TNotifyEvent = std::function<void(TComponent* sender)>;

}  // namespace quaver
