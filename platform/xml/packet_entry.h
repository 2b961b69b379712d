// TSEPacketEntry: a generic XML element held in memory (name, attributes
// in order, text, children in order) that writes itself as XML. Block
// packages are trees of them, and the design model reads its XML form from
// them. An element owns its attributes and children. Trees of any depth
// are written and freed without recursion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quaver {

struct TSEEntryAttribute {
  std::string Name;
  std::string Value;  // as read or given
};

class TSEPacketEntry {
 public:
  explicit TSEPacketEntry(std::string name, std::string text = {});
  ~TSEPacketEntry();
  TSEPacketEntry(const TSEPacketEntry&) = delete;
  TSEPacketEntry& operator=(const TSEPacketEntry&) = delete;

  // A new element appended to parent's children and owned by it.
  static TSEPacketEntry& Create(const std::string& name, TSEPacketEntry& parent);
  static TSEPacketEntry& CreateWithText(const std::string& name, TSEPacketEntry& parent, const std::string& text);

  std::string Name;
  int32_t TagCode = 0;  // the name's code in the tag table when read from XML
  std::string Text;     // decoded from base64 when read with encoding="MIME"

  TSEPacketEntry* Parent() const { return parent_; }
  const std::vector<TSEEntryAttribute>& Attributes() const { return attributes_; }
  // Appends, also when the name is there already.
  void AddAttribute(const std::string& name, const std::string& value);

  int ChildCount() const { return static_cast<int>(children_.size()); }
  // None outside 0 .. ChildCount - 1.
  TSEPacketEntry* Child(int index) const;
  // By name without regard to case; the last match, none when there is none.
  TSEPacketEntry* FindChild(const std::string& name) const;
  const TSEEntryAttribute* FindAttribute(const std::string& name) const;

  // Marks the text to be written as base64 (appends encoding="MIME").
  void SetMIME();
  // The encoding attribute FindAttribute finds is exactly "MIME".
  bool IsMIME() const;

  // The element as XML: "<name attr="value"...", then ">text</name>" when
  // it has text (its children are not written then), "/>" when it has
  // neither, else ">" CR LF, each child followed by CR LF, and "</name>".
  // MIME text goes out as base64 in lines of 76, and so does a text XML
  // cannot hold (marked encoding="MIME"); other texts and attribute values
  // are escaped (XmlEscapeText), and an attribute value XML cannot hold
  // raises EXmlError.
  std::string AsXML() const;

 private:
  std::string OpenTag() const;

  TSEPacketEntry* parent_ = nullptr;
  std::vector<TSEEntryAttribute> attributes_;
  std::vector<std::unique_ptr<TSEPacketEntry>> children_;
};

}  // namespace quaver
