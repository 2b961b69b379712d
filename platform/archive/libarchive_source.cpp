#include "platform/archive/libarchive_source.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/archive/archive_error.h"
#include "platform/archive/tar_headers.h"
#include "platform/os/utf8_names.h"

namespace quaver {
namespace {

constexpr size_t kBlock = 64 * 1024;
// More headers than this before an entry's own is no tar a tool writes.
constexpr int kMaxTarHeaders = 8;

class TLibarchiveSource : public TEntrySource {
 public:
  explicit TLibarchiveSource(const TLibarchiveInput& input)
      : rawName_(input.RawName), rawMode_(input.RawMode), path_(input.Path), bytes_(input.Bytes),
        utf8Names_(input.Format != TLibarchiveFormat::Tar) {
    const TUtf8NamesScope names(utf8Names_);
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
    // Names are read and handed on as UTF-8 under the one character type;
    // a tar's as the bytes stored, under the C locale's, where libarchive
    // brings no UTF-8 name to another Unicode form.
    const TUtf8NamesScope names(utf8Names_);
    const int rc = archive_read_next_header(a_.get(), &e);
    if (rc == ARCHIVE_EOF) {
      ended_ = true;
      return EmptyRaw(entry);
    }
    // Warnings and retries name a damaged header or entry: nothing of the
    // archive is skipped in silence. A name or owner that is no text of
    // the character type is no damage: it is kept as its bytes.
    if (rc != ARCHIVE_OK && !(rc == ARCHIVE_WARN && archive_errno(a_.get()) == EILSEQ)) Fail();
    if (raw_ && archive_filter_code(a_.get(), 0) == ARCHIVE_FILTER_NONE)
      throw EArchiveError("The compressed data cannot be read: no decoder recognises it");
    ++entries_;
    entry = TArchiveEntry();
    entry.Name = raw_ ? rawName_ : EntryName(e);
    entry.Mode = raw_ && rawMode_ >= 0 ? static_cast<mode_t>(rawMode_) : ModeOf(e);
    entry.Size = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    // A GNU incremental tar's folder entries hold the folder's listing.
    if (archive_entry_filetype(e) == AE_IFDIR && IsTar()) entry.Size = 0;
    NoteSparse(e, entry);
    empty_ = entry.Size == 0;
    piece_ = {};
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
        case AE_IFREG:
          if (TarLinkWithoutTarget()) NoTarget(entry);
          entry.Kind = TEntryKind::File;
          break;
        case AE_IFDIR: entry.Kind = TEntryKind::Dir; break;
        case AE_IFLNK:
          entry.Kind = TEntryKind::Symlink;
          entry.LinkTarget = archive_entry_symlink(e) ? archive_entry_symlink(e) : "";
          break;
        case 0:
          if (IsTar()) Typeless(entry);
          [[fallthrough]];
        default:
          entry.Kind = raw_ ? TEntryKind::File : TEntryKind::Other;
          if (!raw_) {
            entry.FileType = archive_entry_filetype(e);
            entry.Device = archive_entry_rdev(e);
          }
      }
    }
    return true;
  }

  // An entry declared empty gives nothing: libarchive cannot decode an
  // empty LZMA entry, and skips its data with the next header.
  size_t Read(char* buffer, size_t size) override {
    if (empty_) return NoData();
    const la_ssize_t n = archive_read_data(a_.get(), buffer, size);
    if (n < 0) Fail();
    if (n == 0) CheckTail();
    return static_cast<size_t>(n);
  }

  size_t ReadAt(char* buffer, size_t size, int64_t& offset) override {
    if (empty_) return NoData();
    // libarchive may give a block of no bytes (and no address) before the end.
    while (piece_.Left == 0) {
      const void* data = nullptr;
      size_t n = 0;
      la_int64_t at = 0;
      const int rc = archive_read_data_block(a_.get(), &data, &n, &at);
      if (rc == ARCHIVE_EOF) {
        CheckTail();
        return 0;
      }
      if (rc != ARCHIVE_OK) Fail();
      piece_ = {static_cast<const char*>(data), n, at};
    }
    const size_t n = std::min(size, piece_.Left);
    std::memcpy(buffer, piece_.Data, n);
    offset = piece_.Offset;
    piece_ = {piece_.Data + n, piece_.Left - n, piece_.Offset + static_cast<int64_t>(n)};
    return n;
  }

  int64_t StoredOffset() override {
    if (!IsTar() || archive_filter_code(a_.get(), 0) != ARCHIVE_FILTER_NONE) return -1;
    return archive_read_header_position(a_.get());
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

  // A name is its bytes: under the UTF-8 character type those of a UTF-8
  // name, and those stored for any other.
  static std::string EntryName(archive_entry* e) {
    const char* name = archive_entry_pathname(e);
    if (!name) name = archive_entry_pathname_utf8(e);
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

  // libarchive takes the group bits from an access ACL's group entry; the
  // stored mode, as tar restores it, has those of its mask.
  static mode_t ModeOf(archive_entry* e) {
    mode_t mode = archive_entry_perm(e);
    if (archive_entry_acl_reset(e, ARCHIVE_ENTRY_ACL_TYPE_ACCESS) == 0) return mode;
    int type = 0, permset = 0, tag = 0, id = 0;
    const char* name = nullptr;
    while (archive_entry_acl_next(e, ARCHIVE_ENTRY_ACL_TYPE_ACCESS, &type, &permset, &tag, &id, &name) == ARCHIVE_OK)
      if (tag == ARCHIVE_ENTRY_ACL_MASK) mode = (mode & ~0070) | ((permset & 07) << 3);
    return mode;
  }

  bool IsTar() { return (archive_format(a_.get()) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_TAR; }

  static void NoteSparse(archive_entry* e, TArchiveEntry& entry) {
    if (archive_entry_sparse_reset(e) == 0) return;
    entry.Sparse = true;
    entry.DataSize = 0;
    la_int64_t at = 0, length = 0;
    while (archive_entry_sparse_next(e, &at, &length) == ARCHIVE_OK) entry.DataSize += length;
  }

  // libarchive ends bzip2 data quietly where what follows a stream is no
  // whole stream header; a stream begun there is a stream cut, as bzip2
  // has it (other bytes it skips as trailing garbage).
  void CheckTail() {
    if (!raw_ || archive_filter_code(a_.get(), 0) != ARCHIVE_FILTER_BZIP2) return;
    const la_int64_t used = archive_filter_bytes(a_.get(), archive_filter_count(a_.get()) - 1);
    char head[4] = {};
    size_t n = sizeof head;
    while (n > 0 && !Peek(used, head, n)) --n;
    // The magic "BZh1" to "BZh9", whole or cut short by the file's end.
    const bool begun = n > 0 && std::memcmp(head, "BZh", std::min<size_t>(n, 3)) == 0 &&
                       (n < sizeof head || (head[3] >= '1' && head[3] <= '9'));
    if (begun) throw EArchiveError("Damaged bzip2 data: a stream ends before its end");
  }

  // An empty stream may stand before a cut one.
  size_t NoData() {
    CheckTail();
    return 0;
  }

  [[noreturn]] static void NoTarget(const TArchiveEntry& entry) {
    throw EArchiveError("The archive is corrupt: the link entry " + entry.Name + " names no target");
  }

  // libarchive gives a tar's hard link with an empty target and data of its
  // own as a file: the entry's own header tells.
  bool TarLinkWithoutTarget() {
    char header[kTarBlock];
    return OwnTarHeader(header) && header[156] == '1' && header[157] == 0;
  }

  // The entry's own header, read from an uncompressed tar after the headers
  // that lead it; false where it cannot be.
  bool OwnTarHeader(char* header) {
    int64_t at = StoredOffset();
    if (at < 0) return false;
    for (int headers = 0; headers < kMaxTarHeaders && Peek(at, header, kTarBlock); ++headers) {
      if (!TarLeadingHeader(header[156])) return true;
      const int64_t span = TarHeaderSpan(header);
      if (span < 0) return false;
      at += span;
    }
    return false;
  }

  // An entry of no type: a hard link without a target, or the rest of a
  // file begun in the volume before.
  [[noreturn]] void Typeless(const TArchiveEntry& entry) {
    char header[kTarBlock];
    if (OwnTarHeader(header) && header[156] == 'M')
      throw EArchiveError("The archive is a continuation volume of a multi-volume tar: its entry " + entry.Name +
                          " continues a file begun in the volume before");
    NoTarget(entry);
  }

  // The bytes of the archive at offset, when it holds them all.
  bool Peek(la_int64_t offset, char* out, size_t size) {
    if (bytes_) {
      if (offset < 0 || static_cast<size_t>(offset) + size > bytes_->size()) return false;
      std::memcpy(out, bytes_->data() + offset, size);
      return true;
    }
    if (!peek_ && !path_.empty()) peek_.reset(std::fopen(path_.c_str(), "rb"));
    return peek_ && fseeko(peek_.get(), static_cast<off_t>(offset), SEEK_SET) == 0 &&
           std::fread(out, 1, size, peek_.get()) == size;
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
  int rawMode_;
  std::string path_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> peek_{nullptr, std::fclose};  // path_, opened to peek
  const std::string* bytes_;
  struct TBlock {
    const char* Data = nullptr;
    size_t Left = 0;
    int64_t Offset = 0;
  } piece_;  // of the entry's data, what ReadAt has not given yet
  bool utf8Names_;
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
