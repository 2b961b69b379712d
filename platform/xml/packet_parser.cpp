/*
 * Builds an entry tree from the events of the XML scanner. ParseOrRaise takes the process-wide
 * lock, scans the text with a tree builder as handler and takes the finished root from it; Parse
 * calls it and turns EXmlError into a null result. The builder keeps a stack of open elements:
 * start tags push, end tags pop, and text goes to the element on top.
 */
#include "platform/xml/packet_parser.h"

#include <vector>

#include "platform/rtl/base64.h"
#include "platform/rtl/strings.h"
#include "platform/xml/xml_scanner.h"

namespace quaver {
namespace {

const struct {
  const char* Name;
  int32_t Code;
} kTags[] = {
    {"add_user", 100},         {"alter_user", 101},       {"delete_user", 102},     {"get_users", 103},
    {"add_task", 200},         {"alter_task", 201},       {"delete_task", 202},     {"get_tasks", 203},
    {"set_task_parent", 204},  {"add_event", 300},        {"alter_event", 301},     {"delete_event", 302},
    {"get_events", 303},       {"set_event_parent", 304}, {"add_link", 400},        {"delete_link", 401},
    {"get_links", 402},        {"add_app_msg", 500},
};

class TTreeBuilder : public TXmlHandler {
 public:
  explicit TTreeBuilder(const TPacketParseOptions& options) : options_(options) {}

  std::unique_ptr<TSEPacketEntry> TakeRoot() { return std::move(root_); }

  void StartTag(const std::string& name, const TXmlAttributes& attributes) override {
    TSEPacketEntry* entry = nullptr;
    if (open_.empty()) {
      // A further root frees the tree before it; with the stack empty, no open element points into
      // that tree.
      root_ = std::make_unique<TSEPacketEntry>(name);
      entry = root_.get();
    } else {
      entry = &TSEPacketEntry::Create(name, *open_.back());
    }
    entry->TagCode = SETagCode(name);
    // A child ends its parent's run of text, so the parent's next text replaces the earlier one:
    // "<a>x<b/>y</a>" leaves "y" in a.
    lastText_ = nullptr;
    for (const TXmlAttribute& attribute : attributes) entry->AddAttribute(attribute.Name, attribute.Value);
    open_.push_back(entry);
  }

  void EndTag(const std::string&) override {
    if (open_.empty()) return;
    // Joined texts are decoded whole.
    TSEPacketEntry* entry = open_.back();
    // Decoding waits for the end tag because a piece may stop inside a group of four characters:
    // "QUJ" followed by "D" decodes to "ABC" only once joined.
    if (JoinsTexts() && entry->IsMIME()) entry->Text = Base64DecodeLoose(entry->Text);
    open_.pop_back();
    lastText_ = nullptr;
  }

  void EmptyTag(const std::string& name, const TXmlAttributes& attributes) override {
    StartTag(name, attributes);
    EndTag(name);
  }

  void Content(const std::string& text) override {
    if (open_.empty()) return;
    TSEPacketEntry* entry = open_.back();
    if (JoinsTexts()) return AddText(entry, text);
    entry->Text = entry->IsMIME() ? Base64DecodeLoose(text) : text;
    // Makes a section that follows this content replace it instead of extending it, as joining is
    // off here.
    lastText_ = nullptr;
  }

  void CData(const std::string& text) override {
    if (!options_.CDataAsText || open_.empty()) return;
    AddText(open_.back(), text);
  }

 private:
  bool JoinsTexts() const { return options_.XmlContent && options_.CDataAsText; }
  // Texts that follow each other are joined; one after a tag replaces.
  void AddText(TSEPacketEntry* entry, const std::string& text) {
    if (lastText_ == entry)
      entry->Text += text;
    else
      entry->Text = text;
    lastText_ = entry;
  }

  // Held by reference, so the options must outlive the builder; in ParseOrRaise both last for the
  // call.
  const TPacketParseOptions& options_;
  std::unique_ptr<TSEPacketEntry> root_;
  // Plain pointers, owned by root_ or by the parent element. They stay valid as siblings are
  // added, since each element has its own allocation.
  std::vector<TSEPacketEntry*> open_;
  // The element whose text the last section (or joined content) set,
  // while nothing else came after it.
  TSEPacketEntry* lastText_ = nullptr;
};

}  // namespace

int32_t SETagCode(const std::string& name) {
  // Ignores case, so "ADD_TASK" gives 200 as "add_task" does.
  for (const auto& tag : kTags)
    if (SameText(tag.Name, name)) return tag.Code;
  return 0;
}

std::mutex& PacketParserLock() {
  static std::mutex lock;
  return lock;
}

std::unique_ptr<TSEPacketEntry> TSEPacketParser::ParseOrRaise(const std::string& text,
                                                              const TPacketParseOptions& options) {
  // The mutex is not recursive: a thread that already holds PacketParserLock must not parse.
  const std::lock_guard<std::mutex> guard(PacketParserLock());
  TTreeBuilder builder(options);
  TXmlScanOptions scan;
  scan.KeepLineEnds = options.KeepLineEnds;
  scan.XmlContent = options.XmlContent;
  TXmlScanner::Scan(text, builder, scan);
  return builder.TakeRoot();
}

std::unique_ptr<TSEPacketEntry> TSEPacketParser::Parse(const std::string& text, const TPacketParseOptions& options) {
  try {
    return ParseOrRaise(text, options);
  } catch (const EXmlError&) {
    // Other exceptions, such as a failed allocation, still reach the caller.
    return nullptr;
  }
}

}  // namespace quaver
