/*
 * Keeps an option text as split items and answers lookups from them, then carries the login and
 * server settings over to a service object. ApplyLogin empties the service's parameters first, so
 * it has to run before a caller adds parameters of its own.
 */
#include "builtins/service_options.h"

#include "builtins/arguments.h"
#include "engine/connect_string.h"
#include "platform/fib/services.h"
#include "platform/rtl/strings.h"

namespace quaver {

TServiceOptions::TServiceOptions(const std::string& text) { items_.SetOptionText(Trim(text)); }

std::string TServiceOptions::Value(const std::string& name) const { return items_.Values(name); }

std::string TServiceOptions::FirstValue(std::initializer_list<const char*> names) const {
  for (const char* name : names)
    if (std::string value = Trim(Value(name)); !value.empty()) return value;
  return {};
}

bool TServiceOptions::HasWord(std::initializer_list<const char*> words) const {
  for (const std::string& item : items_)
    for (const char* word : words)
      if (SameText(item, word)) return true;
  return false;
}

void TServiceOptions::ApplyLogin(TpFIBCustomService& service) const {
  service.Params.Clear();
  service.Params.Add("user_name=" + Value("USER"));
  // Tested as it comes, without the trimming CLIENTLIB gets: a value of blanks still counts as a
  // password and keeps PAS from being read.
  std::string password = Value("PASSWORD");
  if (password.empty()) password = Value("PAS");
  if (!password.empty()) service.Params.Add("password=" + password);
  if (std::string library = Trim(Value("CLIENTLIB")); !library.empty()) service.LibraryName = library;
}

std::string ApplyDatabaseString(TpFIBCustomService& service, const std::string& database) {
  static constexpr TProtocol kProtocols[] = {TProtocol::TCP, TProtocol::NamedPipe, TProtocol::SPX, TProtocol::Local};
  service.ServerName = ExtractServerName(database);
  // The mask keeps the index inside the four entries whatever number comes back: 5 would pick
  // entry 1, NamedPipe.
  service.Protocol = kProtocols[GetConnectProtocol(database) & 3];
  return ExtractDatabasePath(database);
}

Variant PopServiceText(TVarItemList& args) {
  Variant value = PopValue(args);
  return value.IsNull() || value.IsEmpty() ? Variant(std::string()) : value;
}

}  // namespace quaver
