// The option strings of the server-service built-ins ("USER=SYSDBA;
// PASSWORD=...; IG") and how they set up a service attachment.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>

#include "block/var_item.h"
#include "engine/my_string_list.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/variant.h"

namespace quaver {

class TpFIBCustomService;

class TServiceOptions {
 public:
  // The text is trimmed, then split into items.
  explicit TServiceOptions(const std::string& text);

  // The value of the item name=value, names without regard to case; empty
  // when there is none.
  std::string Value(const std::string& name) const;
  // The first of the names whose trimmed value is not empty.
  std::string FirstValue(std::initializer_list<const char*> names) const;
  // Whether an item is one of the words as a whole, without regard to case.
  bool HasWord(std::initializer_list<const char*> words) const;
  // USER (always), PASSWORD else PAS (when one is not empty) and CLIENTLIB.
  void ApplyLogin(TpFIBCustomService& service) const;

 private:
  TMyStringList items_;
};

// Runs a step of a service built-in; its failure becomes the result text
// (replacing an earlier one) and the caller goes on.
template <class Step>
void AnswerFailure(Variant& result, Step step) {
  try {
    step();
  } catch (const Exception& e) {
    result = Variant(e.Message());
  } catch (const std::exception& e) {
    result = Variant(std::string(e.what()));
  }
}

// The top argument as a text; NULL reads as an empty text.
Variant PopServiceText(TVarItemList& args);

// Server, protocol and path of a database string to a service: "/path" the
// local service manager, "host:/path" TCP; the path part is answered.
std::string ApplyDatabaseString(TpFIBCustomService& service, const std::string& database);

}  // namespace quaver
