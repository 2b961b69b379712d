// TVLMBlockPackage: a bundle of named resources for block code, grouped in
// a tree of named groups and kept as an XML element tree. A new package is
//   <VLMBlockPackage Packed="No"> with the children <Resources/> and <Blocks/>;
// a group is an ItemGroup whose first child Name holds the group's name, a
// resource a ResourceItem with the children Name and Data (base64).
#pragma once

#include <memory>
#include <string>

#include "platform/xml/packet_entry.h"

namespace quaver {

class TVLMBlockPackage {
 public:
  TVLMBlockPackage();

  // None after a text that did not parse was loaded.
  TSEPacketEntry* Root() const { return root_.get(); }
  // The root's last child named Resources (without regard to case), or none.
  TSEPacketEntry* Resources() const { return resources_; }

  // Groups along the path (components end at "/" or "\"; blank ones are
  // skipped) are found or made; the resource is named by the part after
  // the last separator. False, and nothing added, when a component names an
  // element that is no group, or the package has no Resources element.
  bool AddResource(const std::string& resourceName, const std::string& data);

  // The XML declaration, CR LF and the root's XML; only with a root.
  std::string GetAsString() const;
  // Replaces the tree by the one read from the text; a text that does not
  // parse leaves no root.
  void SetAsString(const std::string& text);
  // Creates or truncates the file; writes nothing when there is no root.
  void SaveToFile(const std::string& fileName) const;
  void LoadFromFile(const std::string& fileName);

 private:
  // The child of group whose Name child's text is component; none when
  // there is none.
  static TSEPacketEntry* FindNamedChild(const TSEPacketEntry& group, const std::string& component);

  std::unique_ptr<TSEPacketEntry> root_;
  TSEPacketEntry* resources_ = nullptr;
};

}  // namespace quaver
