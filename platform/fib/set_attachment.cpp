/*
 * Picks between the caller's database object and a private copy that differs in its character set,
 * opened on first use and closed on destruction.
 */
#include "platform/fib/set_attachment.h"

#include "platform/fib/character_sets.h"
#include "platform/fib/database.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"

namespace quaver {

std::string StoredTextSet(const std::string& set) {
  const std::string name = CanonicalCharacterSet(set);
  return name == "UTF8" ? "NONE" : name;
}

TSetAttachment::TSetAttachment(TpFIBDatabase& database, const std::string& set) : object_(database), database_(&database) {
  if (ConnectionCharacterSet(database) == CanonicalCharacterSet(set)) return;
  own_ = std::make_unique<TpFIBDatabase>();
  own_->DBName = database.DBName;
  own_->ClientLib = database.ClientLib;
  own_->SQLDialect = database.SQLDialect;
  // Any character set among the copied parameters is left out, so that the one added below is the
  // only one.
  for (int i = 0; i < database.DBParams.Count(); ++i) {
    const std::string name = LowerCase(Trim(database.DBParams.Names(i)));
    if (name != "lc_ctype" && name != "isc_dpb_lc_ctype") own_->DBParams.Add(database.DBParams[i]);
  }
  own_->DBParams.Add("lc_ctype=" + set);
  database_ = own_.get();
}

TSetAttachment::~TSetAttachment() {
  if (own_) try {
      own_->Close();
    } catch (const Exception&) {
    }
}

TpFIBDatabase& TSetAttachment::Database() {
  if (own_ && !own_->Connected()) own_->Open();
  return *database_;
}

TpFIBDatabase& TSetAttachment::DatabaseOrObject() {
  try {
    return Database();
  } catch (const Exception&) {
    // From here on the object is used for good: with own_ gone, later calls return it without
    // another try to open.
    own_.reset();
    database_ = &object_;
    return object_;
  }
}

}  // namespace quaver
