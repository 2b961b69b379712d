#include "platform/archive/libarchive_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/archive/archive_error.h"
#include "platform/os/utf8_names.h"

namespace quaver {
namespace {

constexpr size_t kBlock = 64 * 1024;

class TLibarchiveSource : public TEntrySource {
 public:
  explicit TLibarchiveSource(const TLibarchiveInput& input) : rawName_(input.RawName) {
    const TUtf8NamesScope names;
    a_.reset(archive_read_new());
    archive_read_support_filter_all(a_.get());
    SupportFormat(input.Format);
    if (!input.Password.empty()) archive_read_add_passphrase(a_.get(), input.Password.c_str());
    int rc;
    if (input.Bytes) {
      total_ = static_cast<int64_t>(input.Bytes->size());
      rc = archive_read_open_memory(a_.get(), input.Bytes->data(), input.Bytes->size());
    } else if (input.Parts) {
      parts_ = input.Parts;
      total_ = parts_->Size();
      rc = archive_read_open(a_.get(), this, nullptr, ReadParts, nullptr);
    } else if (!input.Patches.empty()) {
      rc = OpenPatched(input);
    } else {
      struct stat st{};
      if (stat(input.Path.c_str(), &st) == 0) {
        total_ = st.st_size;
        fileTime_ = st.st_mtime;
      }
      rc = archive_read_open_filename(a_.get(), input.Path.c_str(), kBlock);
    }
    if (rc != ARCHIVE_OK) Fail();
  }

  bool Next(TArchiveEntry& entry) override {
    archive_entry* e = nullptr;
    if (ended_) return false;
    // Names are read and handed on as UTF-8 under the one character type.
    const TUtf8NamesScope names;
    const int rc = archive_read_next_header(a_.get(), &e);
    if (rc == ARCHIVE_EOF) {
      ended_ = true;
      return EmptyRaw(entry);
    }
    // Warnings and retries name a damaged header or entry: nothing of the
    // archive is skipped in silence.
    if (rc != ARCHIVE_OK) Fail();
    if (raw_ && archive_filter_code(a_.get(), 0) == ARCHIVE_FILTER_NONE)
      throw EArchiveError("The compressed data cannot be read: no decoder recognises it");
    ++entries_;
    entry = TArchiveEntry();
    entry.Name = raw_ ? rawName_ : EntryName(e);
    entry.Mode = archive_entry_perm(e);
    entry.Size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    empty_ = entry.Size == 0;
    entry.HasTime = archive_entry_mtime_is_set(e);
    entry.Encrypted = archive_entry_is_data_encrypted(e);
    entry.MTime = archive_entry_mtime(e);
    // A compressed file keeps no time of its own: it has the file's.
    if (raw_ && !entry.HasTime && fileTime_) {
      entry.MTime = fileTime_;
      entry.HasTime = true;
    }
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

  // An entry declared empty gives nothing: libarchive cannot decode an
  // empty LZMA entry, and skips its data with the next header.
  size_t Read(char* buffer, size_t size) override {
    if (empty_) return 0;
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
  static la_ssize_t ReadParts(archive* a, void* self, const void** block) {
    auto* source = static_cast<TLibarchiveSource*>(self);
    try {
      *block = source->block_;
      return static_cast<la_ssize_t>(source->parts_->Read(source->block_, sizeof source->block_));
    } catch (const EArchiveError& e) {
      archive_set_error(a, EIO, "%s", e.Message().c_str());
      return -1;
    }
  }

  // The file with patches_ laid over it, read and sought by libarchive.
  int OpenPatched(const TLibarchiveInput& input) {
    file_.reset(std::fopen(input.Path.c_str(), "rb"));
    if (!file_) {
      archive_set_error(a_.get(), errno, "Cannot open archive %s", input.Path.c_str());
      return ARCHIVE_FATAL;
    }
    patches_ = input.Patches;
    struct stat st{};
    if (fstat(fileno(file_.get()), &st) == 0) {
      total_ = st.st_size;
      fileTime_ = st.st_mtime;
    }
    archive_read_set_callback_data(a_.get(), this);
    archive_read_set_read_callback(a_.get(), ReadPatched);
    archive_read_set_seek_callback(a_.get(), SeekPatched);
    return archive_read_open1(a_.get());
  }

  static la_ssize_t ReadPatched(archive* a, void* self, const void** block) {
    auto* source = static_cast<TLibarchiveSource*>(self);
    std::FILE* file = source->file_.get();
    const auto at = static_cast<uint64_t>(ftello(file));
    const size_t n = std::fread(source->block_, 1, sizeof source->block_, file);
    if (std::ferror(file)) {
      archive_set_error(a, EIO, "Cannot read archive");
      return -1;
    }
    for (auto it = source->patches_.lower_bound(at); it != source->patches_.end() && it->first < at + n; ++it)
      source->block_[it->first - at] = it->second;
    *block = source->block_;
    return static_cast<la_ssize_t>(n);
  }

  static la_int64_t SeekPatched(archive*, void* self, la_int64_t offset, int whence) {
    std::FILE* file = static_cast<TLibarchiveSource*>(self)->file_.get();
    if (fseeko(file, static_cast<off_t>(offset), whence) != 0) return ARCHIVE_FATAL;
    return ftello(file);
  }

  static std::string EntryName(archive_entry* e) {
    const char* name = archive_entry_pathname_utf8(e);
    if (!name) name = archive_entry_pathname(e);
    return name ? name : "";
  }

  // Compressed empty data holds no bytes to recognise: it is one empty file.
  bool EmptyRaw(TArchiveEntry& entry) {
    if (!raw_ || entries_++ > 0 || archive_format(a_.get()) != ARCHIVE_FORMAT_EMPTY) return false;
    empty_ = true;
    entry = TArchiveEntry();
    entry.Name = rawName_;
    entry.Size = 0;
    entry.MTime = fileTime_;
    entry.HasTime = fileTime_ != 0;
    return true;
  }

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
        archive_read_support_format_empty(a_.get());
        break;
    }
  }

  [[noreturn]] void Fail() {
    const char* text = archive_error_string(a_.get());
    throw EArchiveError(text ? text : "Archive is damaged");
  }

  // Declared before a_, so libarchive is done with the file before it closes.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
  std::map<uint64_t, char> patches_;
  std::unique_ptr<archive, int (*)(archive*)> a_{nullptr, archive_read_free};
  std::string rawName_;
  bool raw_ = false;
  bool empty_ = false;  // the entry is declared empty
  bool ended_ = false;
  int entries_ = 0;
  int64_t total_ = 0;
  time_t fileTime_ = 0;
  TSplitZipReader* parts_ = nullptr;
  char block_[kBlock];
};

}  // namespace

std::unique_ptr<TEntrySource> OpenLibarchiveSource(const TLibarchiveInput& input) {
  return std::make_unique<TLibarchiveSource>(input);
}

}  // namespace quaver
