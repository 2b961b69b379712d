#include "platform/xml/packet_entry.h"

#include <utility>

#include "platform/rtl/base64.h"
#include "platform/rtl/strings.h"
#include "platform/xml/xml_scanner.h"

namespace quaver {

TSEPacketEntry::TSEPacketEntry(std::string name, std::string text) : Name(std::move(name)), Text(std::move(text)) {}

// Children are taken apart level by level instead of by nested
// destructors, so the depth of a tree never reaches the stack.
TSEPacketEntry::~TSEPacketEntry() {
  std::vector<std::unique_ptr<TSEPacketEntry>> pending = std::move(children_);
  while (!pending.empty()) {
    std::unique_ptr<TSEPacketEntry> entry = std::move(pending.back());
    pending.pop_back();
    for (auto& child : entry->children_) pending.push_back(std::move(child));
    entry->children_.clear();
  }
}

TSEPacketEntry& TSEPacketEntry::Create(const std::string& name, TSEPacketEntry& parent) {
  return CreateWithText(name, parent, {});
}

TSEPacketEntry& TSEPacketEntry::CreateWithText(const std::string& name, TSEPacketEntry& parent,
                                               const std::string& text) {
  auto entry = std::make_unique<TSEPacketEntry>(name, text);
  entry->parent_ = &parent;
  parent.children_.push_back(std::move(entry));
  return *parent.children_.back();
}

void TSEPacketEntry::AddAttribute(const std::string& name, const std::string& value) {
  attributes_.push_back({name, value});
}

TSEPacketEntry* TSEPacketEntry::Child(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

TSEPacketEntry* TSEPacketEntry::FindChild(const std::string& name) const {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it)
    if (SameText((*it)->Name, name)) return it->get();
  return nullptr;
}

const TSEEntryAttribute* TSEPacketEntry::FindAttribute(const std::string& name) const {
  for (auto it = attributes_.rbegin(); it != attributes_.rend(); ++it)
    if (SameText(it->Name, name)) return &*it;
  return nullptr;
}

void TSEPacketEntry::SetMIME() { AddAttribute("encoding", "MIME"); }

bool TSEPacketEntry::IsMIME() const {
  const TSEEntryAttribute* encoding = FindAttribute("encoding");
  return encoding && encoding->Value == "MIME";
}

std::string TSEPacketEntry::OpenTag() const {
  std::string tag = "<" + Name;
  for (const TSEEntryAttribute& attribute : attributes_)
    tag += " " + attribute.Name + "=\"" + XmlEscapeAttribute(attribute.Value) + "\"";
  return tag;
}

// An explicit stack of open elements and the next child of each stands in
// for the nesting of the written form.
std::string TSEPacketEntry::AsXML() const {
  struct TOpen {
    const TSEPacketEntry* Entry;
    size_t NextChild;
  };
  std::string xml;
  std::vector<TOpen> open;
  // Writes an element whole, or its start when its children follow.
  auto start = [&xml, &open](const TSEPacketEntry& entry) {
    xml += entry.OpenTag();
    if (!entry.Text.empty()) {
      // Text XML cannot carry goes as base64, as it is read back.
      const bool mime = entry.IsMIME() || !IsXmlText(entry.Text);
      if (mime && !entry.IsMIME()) xml += " encoding=\"MIME\"";
      xml += ">" + (mime ? Base64Encode(entry.Text) : XmlEscapeText(entry.Text)) + "</" + entry.Name + ">";
    } else if (entry.children_.empty()) {
      xml += "/>";
    } else {
      xml += ">\r\n";
      open.push_back({&entry, 0});
    }
  };
  start(*this);
  while (!open.empty()) {
    TOpen& top = open.back();
    if (top.NextChild < top.Entry->children_.size()) {
      const size_t depth = open.size();
      start(*top.Entry->children_[top.NextChild++]);
      if (open.size() == depth) xml += "\r\n";
      continue;
    }
    xml += "</" + top.Entry->Name + ">";
    open.pop_back();
    if (!open.empty()) xml += "\r\n";
  }
  return xml;
}

}  // namespace quaver
