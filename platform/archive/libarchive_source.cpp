#include "platform/archive/libarchive_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include "platform/archive/archive_error.h"

namespace quaver {
namespace {

constexpr size_t kBlock = 64 * 1024;

class TLibarchiveSource : public TEntrySource {
 public:
  explicit TLibarchiveSource(const TLibarchiveInput& input) : rawName_(input.RawName) {
    a_.reset(archive_read_new());
    archive_read_support_filter_all(a_.get());
    SupportFormat(input.Format);
    if (!input.Password.empty()) archive_read_add_passphrase(a_.get(), input.Password.c_str());
    int rc;
    if (input.Bytes) {
      total_ = static_cast<int64_t>(input.Bytes->size());
      rc = archive_read_open_memory(a_.get(), input.Bytes->data(), input.Bytes->size());
    } else {
      struct stat st{};
      if (stat(input.Path.c_str(), &st) == 0) total_ = st.st_size;
      rc = archive_read_open_filename(a_.get(), input.Path.c_str(), kBlock);
    }
    if (rc != ARCHIVE_OK) Fail();
  }

  bool Next(TArchiveEntry& entry) override {
    archive_entry* e = nullptr;
    const int rc = archive_read_next_header(a_.get(), &e);
    if (rc == ARCHIVE_EOF) return false;
    if (rc < ARCHIVE_WARN) Fail();
    entry = TArchiveEntry();
    const char* name = archive_entry_pathname(e);
    entry.Name = raw_ ? rawName_ : (name ? name : "");
    entry.Mode = archive_entry_perm(e);
    entry.Size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    entry.MTime = archive_entry_mtime(e);
    if (const char* hard = archive_entry_hardlink(e)) {
      entry.Kind = TEntryKind::HardLink;
      entry.LinkTarget = hard;
    } else {
      switch (archive_entry_filetype(e)) {
        case AE_IFREG: entry.Kind = TEntryKind::File; break;
        case AE_IFDIR: entry.Kind = TEntryKind::Dir; break;
        case AE_IFLNK:
          entry.Kind = TEntryKind::Symlink;
          entry.LinkTarget = archive_entry_symlink(e) ? archive_entry_symlink(e) : "";
          break;
        default: entry.Kind = raw_ ? TEntryKind::File : TEntryKind::Other;
      }
    }
    return true;
  }

  size_t Read(char* buffer, size_t size) override {
    const la_ssize_t n = archive_read_data(a_.get(), buffer, size);
    if (n < 0) Fail();
    return static_cast<size_t>(n);
  }

  int32_t ArchivePercent() override {
    if (total_ <= 0) return 100;
    const int64_t done = archive_filter_bytes(a_.get(), -1);
    return static_cast<int32_t>(std::min<int64_t>(100, done * 100 / total_));
  }

 private:
  void SupportFormat(TLibarchiveFormat format) {
    switch (format) {
      case TLibarchiveFormat::Zip: archive_read_support_format_zip_seekable(a_.get()); break;
      case TLibarchiveFormat::ZipStream: archive_read_support_format_zip_streamable(a_.get()); break;
      case TLibarchiveFormat::Tar: archive_read_support_format_tar(a_.get()); break;
      case TLibarchiveFormat::Rar:
        archive_read_support_format_rar(a_.get());
        archive_read_support_format_rar5(a_.get());
        break;
      case TLibarchiveFormat::Cab: archive_read_support_format_cab(a_.get()); break;
      case TLibarchiveFormat::Lha: archive_read_support_format_lha(a_.get()); break;
      case TLibarchiveFormat::Raw:
        raw_ = true;
        archive_read_support_format_raw(a_.get());
        break;
    }
  }

  [[noreturn]] void Fail() {
    const char* text = archive_error_string(a_.get());
    throw EArchiveError(text ? text : "Archive is damaged");
  }

  std::unique_ptr<archive, int (*)(archive*)> a_{nullptr, archive_read_free};
  std::string rawName_;
  bool raw_ = false;
  int64_t total_ = 0;
};

}  // namespace

std::unique_ptr<TEntrySource> OpenLibarchiveSource(const TLibarchiveInput& input) {
  return std::make_unique<TLibarchiveSource>(input);
}

}  // namespace quaver
