/*
 * Keeps named resources in an XML element tree and turns that tree into text or a file and back.
 * AddResource walks the groups below resources_, building those that are not there yet. That field
 * is a bare pointer into the tree root_ holds, so whatever replaces the root must set it again.
 * Saving and loading go through the string form, so a file and a string follow the same rules.
 */
#include "builtins/block_package.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/whole_file.h"
#include "platform/xml/packet_parser.h"

namespace quaver {
namespace {

const char* const kDeclaration = "<?xml version=\"1.0\" standalone=\"yes\"?>";

}  // namespace

TVLMBlockPackage::TVLMBlockPackage() : root_(std::make_unique<TSEPacketEntry>("VLMBlockPackage")) {
  root_->AddAttribute("Packed", "No");
  resources_ = &TSEPacketEntry::Create("Resources", *root_);
  TSEPacketEntry::Create("Blocks", *root_);
}

TSEPacketEntry* TVLMBlockPackage::FindNamedChild(const TSEPacketEntry& group, const std::string& component) {
  for (int i = 0; i < group.ChildCount(); ++i) {
    TSEPacketEntry* child = group.Child(i);
    const TSEPacketEntry* name = child->FindChild("Name");
    if (name && name->Text == component) return child;
  }
  return nullptr;
}

// A refusal can only come before the first new group: a new group is
// empty, so nothing below it can be in the way.
bool TVLMBlockPackage::AddResource(const std::string& resourceName, const std::string& data) {
  if (!resources_) return false;
  TSEPacketEntry* current = resources_;
  size_t start = 0;
  // For "a/b\c" the loop handles a and b and leaves start at 4, so c names the item. A name
  // without a separator skips the loop and lands directly under Resources.
  for (size_t separator = 0; (separator = resourceName.find_first_of("/\\", start)) != std::string::npos;
       start = separator + 1) {
    const std::string component = resourceName.substr(start, separator - start);
    // Trimming only decides whether a component is blank; it is compared and stored untrimmed, so
    // " a" and "a" are different groups.
    if (TrimRight(component).empty()) continue;
    TSEPacketEntry* match = FindNamedChild(*current, component);
    if (match && !SameText(match->Name, "ItemGroup")) return false;
    if (!match) {
      match = &TSEPacketEntry::Create("ItemGroup", *current);
      TSEPacketEntry::CreateWithText("Name", *match, component);
    }
    current = match;
  }
  // No existing item is looked up, so adding the same name twice leaves two items.
  TSEPacketEntry& item = TSEPacketEntry::Create("ResourceItem", *current);
  TSEPacketEntry::CreateWithText("Name", item, resourceName.substr(start));
  TSEPacketEntry::CreateWithText("Data", item, data).SetMIME();
  return true;
}

std::string TVLMBlockPackage::GetAsString() const {
  return root_ ? std::string(kDeclaration) + "\r\n" + root_->AsXML() : std::string();
}

void TVLMBlockPackage::SetAsString(const std::string& text) {
  // Both fields are cleared before parsing, so resources_ cannot point into a freed tree when the
  // text yields no root.
  root_.reset();
  resources_ = nullptr;
  root_ = TSEPacketParser::Parse(text);
  if (root_) resources_ = root_->FindChild("Resources");
}

void TVLMBlockPackage::SaveToFile(const std::string& fileName) const {
  const TWholeFileResult saved = ReplaceFileWhole(fileName, GetAsString());
  if (!saved.Created) throw EFCreateError("Cannot create file " + fileName);
  if (saved.Error) throw EWriteError("Cannot write file " + fileName);
}

void TVLMBlockPackage::LoadFromFile(const std::string& fileName) {
  std::error_code error;
  std::ifstream in;
  // A stream may open a directory successfully on Linux, hence the test beforehand. With the error
  // argument a failed lookup does not throw, and the open then decides.
  if (!std::filesystem::is_directory(fileName, error)) in.open(fileName, std::ios::binary);
  if (!in.is_open()) throw EFOpenError("Cannot open file " + fileName);
  // The whole file is read before the tree is touched, so a failed open or read keeps the current
  // package.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EReadError("Cannot read file " + fileName);
  SetAsString(text);
}

}  // namespace quaver
