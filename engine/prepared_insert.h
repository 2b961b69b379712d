// TPreparedInsert: a run of INSERT statements that differ in their literals
// only goes to the server as one prepared statement, each literal a
// parameter of the very type the server gives the literal, so that it
// reaches the column through the same conversion and the same errors; a
// number or blob column's parameter takes the value the column would get
// from any literal there. The statement is prepared when its shape comes
// the second time in a row and is kept until a statement of another kind
// runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/literal_insert.h"

namespace quaver {

class TFIBQuery;
class TFIBXSQLVAR;

// Sets a blob parameter from the reference it stands for.
using TBlobParamFiller = std::function<void(TFIBXSQLVAR& param, const std::string& reference)>;

// What a literal of a shape becomes: a parameter of the literal's type, or
// NULL written in the text where the literal was NULL every time. A slot
// typed by its column (a number column, a blob) takes every literal the
// column turns into the same value whatever the literal's own type: any
// number for DOUBLE PRECISION and FLOAT, integers and decimals up to the
// slot's scale for an exact number.
struct TInsertSlot {
  TLiteralKind Kind = TLiteralKind::Null;
  int Scale = 0;
  bool ByColumn = false;
};

// The column a literal goes to, as far as its slot goes: DOUBLE PRECISION
// and FLOAT, exact numbers with their scale, blobs, and the rest.
enum class TColumnKind { Other, Approximate, Exact, Blob };

struct TInsertColumn {
  TColumnKind Kind = TColumnKind::Other;
  int Scale = 0;
};

// The connection's character set: the one the server gives a string literal.
struct TConnectionCharset {
  std::string Name;  // empty when it could not be read
  int BytesPerCharacter = 1;
};

class TPreparedInsert {
 public:
  TPreparedInsert();
  ~TPreparedInsert();
  TPreparedInsert(const TPreparedInsert&) = delete;
  TPreparedInsert& operator=(const TPreparedInsert&) = delete;

  // Runs the text on the prepared statement of its shape, on the database
  // and transaction of the engine's query, blob parameters set by fillBlob;
  // false when it is not such an INSERT or its shape is not prepared, and
  // the caller runs it as it is. A failure of the execution is the server's
  // own and is thrown.
  bool Execute(TFIBQuery& engineQuery, const std::string& text, const TBlobParamFiller& fillBlob);
  // Releases the prepared statement and forgets every shape.
  void Drop();

 private:
  bool Current(const TFIBQuery& engineQuery, const TLiteralInsert& insert) const;
  std::optional<std::vector<TInsertSlot>> SecondInARow(const TFIBQuery& engineQuery, const TLiteralInsert& insert);
  bool Prepare(TFIBQuery& engineQuery, const TLiteralInsert& insert, std::vector<TInsertSlot> slots);
  bool TakesStrings(const TLiteralInsert& insert) const;
  void Bind(const TLiteralInsert& insert, const TBlobParamFiller& fillBlob);

  std::unique_ptr<TFIBQuery> query_;
  std::string shape_;
  std::vector<TInsertSlot> slots_;
  // The shape of the last INSERT run as it was, and one the server would
  // not prepare.
  std::string pendingShape_;
  std::vector<TInsertSlot> pendingSlots_;
  std::string refusedShape_;
  // The columns of the last shape that came twice in a row.
  std::string describedShape_;
  std::vector<TInsertColumn> columns_;
  // The connection's character set, read when a string first needs it.
  std::optional<TConnectionCharset> charset_;
};

}  // namespace quaver
