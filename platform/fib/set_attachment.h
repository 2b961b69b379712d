// An attachment to the database of a database object in one character set:
// the object's own where it speaks the set, else one of its own with the
// object's parameters.
#pragma once

#include <memory>
#include <string>

namespace quaver {

class TpFIBDatabase;

// The set over which the server hands the texts it keeps in UNICODE_FSS
// (sources, defaults, descriptions) as it keeps them, for a reader of text
// in `set`. Over UTF8 the server takes them through 16-bit units, cutting
// every character past U+FFFF; over NONE it hands the bytes it keeps,
// which are UTF-8. Other sets are read as they are.
std::string StoredTextSet(const std::string& set);

class TSetAttachment {
 public:
  TSetAttachment(TpFIBDatabase& database, const std::string& set);
  ~TSetAttachment();
  TSetAttachment(const TSetAttachment&) = delete;
  TSetAttachment& operator=(const TSetAttachment&) = delete;

  // An own attachment is made when first asked for; raises when it cannot.
  TpFIBDatabase& Database();
  // The same, but where no own attachment can be made (a database in
  // single-user shutdown takes no second one) the object stands in for it.
  TpFIBDatabase& DatabaseOrObject();
  // Whether the attachment is one of its own.
  bool Own() const { return own_ != nullptr; }

 private:
  TpFIBDatabase& object_;
  std::unique_ptr<TpFIBDatabase> own_;
  TpFIBDatabase* database_;
};

}  // namespace quaver
