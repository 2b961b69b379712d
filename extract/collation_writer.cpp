// The collations the database defines itself, written before the domains
// that use them, with their descriptions.
#include "extract/fib_extract.h"
#include "platform/rtl/strings.h"

namespace quaver {

namespace {

const std::string CRLF = "\r\n";

// Positions in the select list of ExtractCollations; reordering that list means reordering these
// names too.
enum CollationColumn { ccName, ccCharset, ccBase, ccAttributes, ccSpecific, ccDescription };

// The bits of RDB$COLLATION_ATTRIBUTES.
constexpr int32_t PadSpace = 1;
constexpr int32_t CaseInsensitive = 2;
constexpr int32_t AccentInsensitive = 4;

}  // namespace

void TpFIBExtract::ExtractCollations() {
  // Emptied before the early return as well, so ExtractCollationDescriptions never writes names
  // left from a previous run.
  collations_.clear();
  // Firebird 3 and later mark their own collations with a system flag.
  if (!HasLegacyFlag || (Domains.Count() == 0 && Tables.Count() == 0 && Procedures.Count() == 0)) return;
  const std::string sql =
      "select co.rdb$collation_name, cs.rdb$character_set_name, co.rdb$base_collation_name,\r\n"
      "co.rdb$collation_attributes, co.rdb$specific_attributes, co.rdb$description\r\n"
      "from rdb$collations co\r\n"
      "join rdb$character_sets cs on cs.rdb$character_set_id = co.rdb$character_set_id\r\n"
      "where (co.rdb$system_flag is null) or (co.rdb$system_flag = 0)\r\n"
      "order by co.rdb$character_set_id, co.rdb$collation_id";
  std::string heading = SectionHeading("Collations");
  for (bool row = OpenQuery(sql); row; row = query_.Next()) {
    const std::string name = Trim(FieldText(ccName));
    // An empty collations_ marks the first row, so this test must come before the name is added. A
    // database without such collations raises neither this event nor the one after the loop.
    if (collations_.empty() && OnBeforeExtractObjects) OnBeforeExtractObjects(eoCollations, "");
    collations_.emplace_back(name, FieldText(ccDescription));
    BeforeObject(eoCollations, name);
    const std::string base = Trim(FieldText(ccBase));
    const int32_t attributes = FieldInt(ccAttributes);
    const std::string specific = FieldText(ccSpecific);
    std::string text = "CREATE COLLATION " + Quote(name) + " FOR " + Trim(FieldText(ccCharset)) + CRLF + "FROM " +
                       (base.empty() ? "EXTERNAL (" + QuotedStr(name) + ")" : Quote(base));
    // Each bit picks one of two words, and both states are spelled out. Attributes 3 (1 + 2) give
    // PAD SPACE CASE INSENSITIVE ACCENT SENSITIVE; 0 gives NO PAD CASE SENSITIVE ACCENT SENSITIVE.
    text += (attributes & PadSpace) ? " PAD SPACE" : " NO PAD";
    text += (attributes & CaseInsensitive) ? " CASE INSENSITIVE" : " CASE SENSITIVE";
    text += (attributes & AccentInsensitive) ? " ACCENT INSENSITIVE" : " ACCENT SENSITIVE";
    if (!specific.empty()) text += CRLF + QuotedStr(specific);
    text += ";" + CRLF + CRLF;
    if (VCSFiles)
      WriteObjectFile(Trim(text), name, false, "coll");
    else
      WriteScript(heading + text);
    // Only the first statement carries the section heading.
    heading.clear();
    AfterObject(eoCollations, name);
  }
  query_.Close();
  if (!collations_.empty() && OnAfterExtractObjects) OnAfterExtractObjects(eoCollations, "");
}

// Collations came with COMMENT ON: they are no older than it.
void TpFIBExtract::ExtractCollationDescriptions() {
  bool first = true;
  for (const auto& [name, description] : collations_) {
    // Trim serves the blank test alone; a description with any text is written with its own spaces
    // and line breaks.
    if (Trim(description).empty()) continue;
    const std::string text =
        "COMMENT ON COLLATION " + Quote(name) + " IS " + CRLF + QuotedStr(description) + ";" + CRLF + CRLF;
    if (VCSFiles) {
      // Appended to the file that ExtractCollations wrote for this name. That statement was
      // trimmed, so the leading line breaks keep the two apart.
      WriteObjectFile(CRLF + CRLF + text, name, true, "coll");
      continue;
    }
    // Written on the first description found, so a script without descriptions gets no empty
    // section.
    if (first) WriteScript(SectionHeading("Descriptions"));
    first = false;
    WriteScript(text);
  }
}

}  // namespace quaver
