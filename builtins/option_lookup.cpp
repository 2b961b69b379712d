#include "builtins/option_lookup.h"

#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The index of the bare item equal to word, -1 when there is none.
int BareItem(const TStringList& items, const std::string& word) {
  for (int i = 0; i < items.Count(); ++i)
    if (items[i].find('=') == std::string::npos && SameText(Trim(items[i]), word)) return i;
  return -1;
}

bool NamesItemWithValue(const TStringList& items, const std::string& name) {
  const int index = items.IndexOfName(name);
  return index >= 0 && !items.ValueFromIndex(index).empty();
}

}  // namespace

bool HasBareOption(const TStringList& items, const std::string& word) {
  for (int i = 0; i < items.Count(); ++i)
    if (SameText(items[i], word)) return true;
  return false;
}

bool HasOptionValue(const TStringList& items, const std::string& name, const std::string& value) {
  const int index = items.IndexOfName(name);
  return index >= 0 && items.ValueFromIndex(index) == value;
}

bool IsExtractOptionOn(TStringList& items, const std::string& word, std::string& value) {
  value.clear();
  int index = items.IndexOfName(word);
  if (index >= 0) {
    value = items.ValueFromIndex(index);
    items.Delete(index);
    // "0" is off: it named no other item, so it used to count as on.
    if (value == "0") return false;
    return value == "1" || !NamesItemWithValue(items, value);
  }
  index = BareItem(items, word);
  if (index < 0) return false;
  items.Delete(index);
  return true;
}

}  // namespace quaver
