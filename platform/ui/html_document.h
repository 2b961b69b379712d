// THtmlDocument: an HTML text parsed by libxml2's HTML parser (its only
// caller) into a best-effort document: unclosed tags, junk and huge pages
// all give a document, never an error. Its elements are numbered in
// document order; attributes are read and set by name without regard to
// case, their values as 8-bit texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quaver {

class THtmlDocument {
 public:
  THtmlDocument();
  ~THtmlDocument();
  THtmlDocument(const THtmlDocument&) = delete;
  THtmlDocument& operator=(const THtmlDocument&) = delete;

  // Replaces the document with the one the text gives.
  void Load(const std::string& text);
  int ElementCount() const { return static_cast<int>(elements_.size()); }
  std::string TagName(int element) const;
  // None when the element has no such attribute.
  std::optional<std::string> GetAttribute(int element, const std::string& name) const;
  // The elements whose id is the text, else those whose name is.
  std::vector<int> FindElements(const std::string& id) const;
  // Replaces the attribute found by name, or adds it under that name.
  void SetAttribute(int element, const std::string& name, const std::string& value);

 private:
  void* document_ = nullptr;  // xmlDoc
  std::vector<void*> elements_;  // xmlNode, in document order
};

}  // namespace quaver
