/*
 * Turns parameter lines into the byte blocks the client API reads. SplitLine normalizes a line to
 * a bare lower-case name and a raw value, FindName looks the name up in a table that gives its tag
 * and kind, and the kind decides how BuildDPB or BuildTPB encodes the value. The two blocks differ
 * in when the version byte is written and in how flags look. The Append functions add to the end
 * of the caller's string and hold the length limits.
 */
#include "platform/fib/param_block.h"

#include <ibase.h>

#include <vector>

#include "platform/fib/fib_error.h"
#include "platform/fib/file_names.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

enum class TParamKind { String, Integer, Flag };

struct TParamName {
  const char* Name;
  char Code;
  TParamKind Kind;
};

// Never destroyed, as the TPB names: a Connect still under way as the
// process exits reads them.
const std::vector<TParamName>& DPBNames() {
  using K = TParamKind;
  static const auto& names = *new std::vector<TParamName>{
      {"user_name", isc_dpb_user_name, K::String},
      {"password", isc_dpb_password, K::String},
      {"password_enc", isc_dpb_password_enc, K::String},
      {"lc_ctype", isc_dpb_lc_ctype, K::String},
      {"lc_messages", isc_dpb_lc_messages, K::String},
      {"sql_role_name", isc_dpb_sql_role_name, K::String},
      {"sys_user_name", isc_dpb_sys_user_name, K::String},
      {"encrypt_key", isc_dpb_encrypt_key, K::String},
      {"working_directory", isc_dpb_working_directory, K::String},
      {"set_db_charset", isc_dpb_set_db_charset, K::String},
      {"process_name", isc_dpb_process_name, K::String},
      {"host_name", isc_dpb_host_name, K::String},
      {"os_user", isc_dpb_os_user, K::String},
      {"auth_plugin_list", isc_dpb_auth_plugin_list, K::String},
      {"config", isc_dpb_config, K::String},
      {"page_size", isc_dpb_page_size, K::Integer},
      {"num_buffers", isc_dpb_num_buffers, K::Integer},
      {"sweep_interval", isc_dpb_sweep_interval, K::Integer},
      {"force_write", isc_dpb_force_write, K::Integer},
      {"dbkey_scope", isc_dpb_dbkey_scope, K::Integer},
      {"connect_timeout", isc_dpb_connect_timeout, K::Integer},
      {"dummy_packet_interval", isc_dpb_dummy_packet_interval, K::Integer},
      {"sql_dialect", isc_dpb_sql_dialect, K::Integer},
      {"set_db_sql_dialect", isc_dpb_set_db_sql_dialect, K::Integer},
      {"set_page_buffers", isc_dpb_set_page_buffers, K::Integer},
      {"set_db_readonly", isc_dpb_set_db_readonly, K::Integer},
      {"shutdown", isc_dpb_shutdown, K::Integer},
      {"shutdown_delay", isc_dpb_shutdown_delay, K::Integer},
      {"process_id", isc_dpb_process_id, K::Integer},
      {"ext_call_depth", isc_dpb_ext_call_depth, K::Integer},
      {"no_garbage_collect", isc_dpb_no_garbage_collect, K::Flag},
      {"garbage_collect", isc_dpb_garbage_collect, K::Flag},
      {"activate_shadow", isc_dpb_activate_shadow, K::Flag},
      {"delete_shadow", isc_dpb_delete_shadow, K::Flag},
      {"no_reserve", isc_dpb_no_reserve, K::Flag},
      {"damaged", isc_dpb_damaged, K::Flag},
      {"online", isc_dpb_online, K::Flag},
      {"trusted_auth", isc_dpb_trusted_auth, K::Flag},
      {"no_db_triggers", isc_dpb_no_db_triggers, K::Flag},
      {"utf8_filename", isc_dpb_utf8_filename, K::Flag},
      {"nolinger", isc_dpb_nolinger, K::Flag},
      {"reset_icu", isc_dpb_reset_icu, K::Flag},
  };
  return names;
}

const std::vector<TParamName>& TPBNames() {
  using K = TParamKind;
  static const auto& names = *new std::vector<TParamName>{
      {"consistency", isc_tpb_consistency, K::Flag},
      {"concurrency", isc_tpb_concurrency, K::Flag},
      {"shared", isc_tpb_shared, K::Flag},
      {"protected", isc_tpb_protected, K::Flag},
      {"exclusive", isc_tpb_exclusive, K::Flag},
      {"wait", isc_tpb_wait, K::Flag},
      {"nowait", isc_tpb_nowait, K::Flag},
      {"read", isc_tpb_read, K::Flag},
      {"write", isc_tpb_write, K::Flag},
      {"lock_read", isc_tpb_lock_read, K::String},
      {"lock_write", isc_tpb_lock_write, K::String},
      {"ignore_limbo", isc_tpb_ignore_limbo, K::Flag},
      {"read_committed", isc_tpb_read_committed, K::Flag},
      {"autocommit", isc_tpb_autocommit, K::Flag},
      {"rec_version", isc_tpb_rec_version, K::Flag},
      {"no_rec_version", isc_tpb_no_rec_version, K::Flag},
      {"restart_requests", isc_tpb_restart_requests, K::Flag},
      {"no_auto_undo", isc_tpb_no_auto_undo, K::Flag},
      {"lock_timeout", isc_tpb_lock_timeout, K::Integer},
  };
  return names;
}

// Made as the library loads, as the stop watcher is (see platform/fib/stop_watch.cpp).
[[maybe_unused]] const auto& dpbNamesMade = DPBNames();
[[maybe_unused]] const auto& tpbNamesMade = TPBNames();

// Name is trimmed, lower-cased and free of its prefix, while Value stays as typed, so blanks in a
// password survive. Readers that don't want the blanks trim Value themselves.
struct TParamLine {
  std::string Name;
  std::string Value;
  bool HasValue = false;
};

// The first "=" alone splits the line, so "ISC_DPB_Password = a=b" gives the name "password" and
// the value " a=b", leading blank included. Without an "=", eq is npos and substr takes the whole
// line as the name.
TParamLine SplitLine(const std::string& line, const char* prefix) {
  TParamLine result;
  size_t eq = line.find('=');
  result.Name = LowerCase(Trim(line.substr(0, eq)));
  if (StartsStr(prefix, result.Name)) result.Name.erase(0, std::string(prefix).size());
  if (eq != std::string::npos) {
    result.Value = line.substr(eq + 1);
    result.HasValue = true;
  }
  return result;
}

// Messages name the parameter only: its value may be a password.
const TParamName& FindName(const std::vector<TParamName>& names, const TParamLine& line) {
  // An exact comparison is enough because SplitLine has lower-cased the name. The result refers
  // into a table that is never destroyed, so callers may keep the reference.
  for (const TParamName& name : names)
    if (line.Name == name.Name) return name;
  RaiseFIBError(fibeUnknownParameter, "Unknown parameter \"" + line.Name + "\"");
}

// The text is parsed as 64 bits and then checked against the 32-bit range, so 2147483648 raises
// instead of wrapping to a negative number.
int32_t IntegerValue(const TParamLine& line) {
  int64_t value = 0;
  if (!TryStrToInt64(Trim(line.Value), value) || value < INT32_MIN || value > INT32_MAX)
    RaiseFIBError(fibeUnknownParameter, "Invalid value of parameter \"" + line.Name + "\"");
  return static_cast<int32_t>(value);
}

}  // namespace

void AppendInt32(std::string& block, int32_t value) {
  // Shifting an unsigned copy keeps negative values well defined: 300 appends 2C 01 00 00, and -1
  // appends FF four times.
  uint32_t bits = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) block += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

void AppendServiceString(std::string& block, char tag, const std::string& text) {
  // The length is measured after the conversion, since UTF-8 may need more bytes than the text
  // came with. With "NONE" as the set, text that isn't UTF-8 is read by the ANSI code page.
  const std::string value = Utf8FileName(text, "NONE");
  if (value.size() > 0xFFFF) RaiseFIBError(fibeValueTooLong, "Parameter value is too long");
  block += tag;
  // The low length byte goes first: 300 bytes of text are announced as 2C 01.
  block += static_cast<char>(value.size() & 0xFF);
  block += static_cast<char>((value.size() >> 8) & 0xFF);
  block += value;
}

void AppendClumplet(std::string& block, char tag, const std::string& value) {
  // Checked before anything is appended, so a refused value leaves the block as it was. One length
  // byte can't express more than 255.
  if (value.size() > 255) RaiseFIBError(fibeValueTooLong, "Parameter value is too long");
  block += tag;
  block += static_cast<char>(value.size());
  block += value;
}

void AppendIntClumplet(std::string& block, char tag, int32_t value) {
  block += tag;
  block += static_cast<char>(4);
  AppendInt32(block, value);
}

// The version byte comes first even when there are no lines. Parameters follow in line order, and
// a name given twice is written twice.
std::string BuildDPB(const TStringList& lines) {
  std::string dpb(1, static_cast<char>(isc_dpb_version1));
  for (const std::string& text : lines) {
    if (Trim(text).empty()) continue;
    TParamLine line = SplitLine(text, "isc_dpb_");
    const TParamName& name = FindName(DPBNames(), line);
    if (name.Kind == TParamKind::String) {
      AppendClumplet(dpb, name.Code, line.Value);
    } else if (name.Kind == TParamKind::Integer || (line.HasValue && !Trim(line.Value).empty())) {
      // A flag with a value is sent as an integer: "no_garbage_collect=1" appends its tag, 4, then
      // 01 00 00 00.
      AppendIntClumplet(dpb, name.Code, IntegerValue(line));
    } else {
      // A bare flag still needs its length byte, so it is the tag followed by 0.
      AppendClumplet(dpb, name.Code, "");
    }
  }
  return dpb;
}

// Only the line is normalized, so name has to be passed in lower case and without the prefix to
// match.
bool HasDPBParam(const TStringList& lines, const std::string& name) {
  for (const std::string& text : lines)
    if (SplitLine(text, "isc_dpb_").Name == name) return true;
  return false;
}

std::string BuildTPB(const TStringList& lines) {
  std::string tpb;
  for (const std::string& text : lines) {
    if (Trim(text).empty()) continue;
    TParamLine line = SplitLine(text, "isc_tpb_");
    const TParamName& name = FindName(TPBNames(), line);
    // The version byte waits for the first real parameter, so a list of nothing but blank lines
    // also gives the empty block that stands for the server's defaults.
    if (tpb.empty()) tpb += static_cast<char>(isc_tpb_version3);
    if (name.Kind == TParamKind::String) {
      // A table reservation: the table's name follows the tag.
      AppendClumplet(tpb, name.Code, Trim(line.Value));
    } else if (name.Kind == TParamKind::Integer) {
      // "lock_timeout=10" appends its tag, 4, then 0A 00 00 00.
      AppendIntClumplet(tpb, name.Code, IntegerValue(line));
    } else {
      // Here a flag is the bare tag with no length byte, unlike in the database block, and a value
      // on its line is ignored. Adding a length of 0 would make the server read that byte as
      // another tag.
      tpb += name.Code;
    }
  }
  return tpb;
}

}  // namespace quaver
