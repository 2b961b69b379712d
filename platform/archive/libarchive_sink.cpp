// Zip, jar, tar and bzip2 through libarchive; gzip members through zlib.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cstdint>
#include <set>
#include <utility>

#include "platform/archive/archive_error.h"
#include "platform/archive/archive_sink.h"
#include "platform/archive/gzip_members.h"
#include "platform/archive/zip_directory.h"
#include "platform/os/utf8_names.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// Turns a run of entries into an archive file behind the one TArchiveSink interface, through
// libarchive for tar, bzip2 and zip or jar, and through TGzipMemberWriter for gzip. The
// constructors create the file at once. Each entry then goes through Begin, Write and End, and
// Finish closes the file and reports what only closing can tell. Failures are thrown as
// EArchiveError, and a sink destroyed without Finish still frees its handles but leaves the
// partial file on disk.
class TLibarchiveSink : public TArchiveSink {
 public:
  TLibarchiveSink(const std::string& path, const TWriteSettings& settings, const TTarPieces& first)
      : path_(path), format_(settings.Format), level_(settings.Level) {
    const TUtf8NamesScope names;
    a_.reset(archive_write_new());
    // Done before the file is opened, so a refused option throws while a file already at path is
    // still untouched by O_TRUNC.
    SetFormat(settings);
    // The file is ours to close: libarchive takes a failed close for success.
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd_ < 0) throw EArchiveError("Cannot create archive " + path + ": " + std::strerror(errno));
    // libarchive writes on after what is in the file already.
    try {
      CopyTarPieces(first, fd_);
    } catch (const EArchiveError&) {
      // A throwing constructor never runs the destructor, so the descriptor is closed by hand
      // here; a_ is a finished member and frees itself.
      close(std::exchange(fd_, -1));
      throw;
    }
    if (archive_write_open_fd(a_.get(), fd_) != ARCHIVE_OK) {
      close(std::exchange(fd_, -1));
      Fail();
    }
  }
  // A tar left unfinished is not closed: closing would pad its last entry
  // out to the size its header declares. Other formats pad nothing, and
  // their compressors are freed only by a close.
  ~TLibarchiveSink() override {
    if (fd_ >= 0 && a_ && format_ == TArchiveFormat::Tar) archive_write_fail(a_.get());
    // Freed before the descriptor is closed, since freeing an archive that is still open closes it
    // first and may write to fd_.
    a_.reset();
    if (fd_ >= 0) close(fd_);
  }

  void Begin(const TSinkEntry& entry) override {
    // The first entry compares 0 > 0 and passes, the second 1 > 0 and is refused. The count moves
    // for bzip2 alone.
    if (format_ == TArchiveFormat::BZip2 && (entries_++ > 0 || entry.IsDir))
      throw EArchiveError("A bzip2 archive holds exactly one file");
    std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(e.get(), entry.Name.c_str());
    const bool symlink = !entry.Link.empty() && !entry.HardLink;
    // The order decides: a set FileType wins over IsDir, and that over a symlink. A hard link
    // falls through to a regular file and is told apart by the link name set below.
    archive_entry_set_filetype(e.get(), entry.FileType ? entry.FileType
                                        : entry.IsDir  ? AE_IFDIR
                                        : symlink      ? AE_IFLNK
                                                       : AE_IFREG);
    if (entry.FileType) archive_entry_set_rdev(e.get(), entry.Device);
    if (symlink) archive_entry_set_symlink(e.get(), entry.Link.c_str());
    if (entry.HardLink) archive_entry_set_hardlink(e.get(), entry.Link.c_str());
    // Keeps the nine permission bits only: 04755 becomes 0755, without its set-user-ID bit.
    archive_entry_set_perm(e.get(), entry.Mode & 0777);
    // A negative size means unknown and stays unset; directories and special files carry no data,
    // so theirs is 0.
    if (entry.Size >= 0) archive_entry_set_size(e.get(), entry.IsDir || entry.FileType ? 0 : entry.Size);
    archive_entry_set_mtime(e.get(), entry.MTime, 0);
    const bool zip = format_ == TArchiveFormat::Zip || format_ == TArchiveFormat::Jar;
    // INT32_MAX is 2147483647, so an entry one second later is noted here by name and handed to
    // DropZipTimes in Finish.
    if (zip && (entry.MTime < INT32_MIN || entry.MTime > INT32_MAX)) wideTimes_.insert(entry.Name);
    // The method holds for the entries that follow; options are closed once
    // the archive is open.
    if (zip) {
      // Set anew for every entry, or one stored entry would leave those after it uncompressed.
      const int rc = entry.Store || level_ == 0 ? archive_write_zip_set_compression_store(a_.get())
                                                : archive_write_zip_set_compression_deflate(a_.get());
      if (rc != ARCHIVE_OK) Fail();
    }
    // libarchive writes a zip's names as their bytes and flags them UTF-8
    // under a UTF-8 character type: a name is flagged only when it is so.
    const TUtf8NamesScope names(!zip || IsUtf8(entry.Name));
    // libarchive's codes fall with severity, so this lets warnings pass and stops on
    // ARCHIVE_FAILED and ARCHIVE_FATAL.
    if (archive_write_header(a_.get(), e.get()) < ARCHIVE_WARN) Fail();
  }

  void Write(const char* data, size_t size) override {
    if (archive_write_data(a_.get(), data, size) < 0) Fail();
  }

  void End() override {
    if (archive_write_finish_entry(a_.get()) < ARCHIVE_WARN) Fail();
  }

  void Finish() override {
    // Closing writes out what is still buffered and the format's trailer, so it must precede the
    // close of fd_. Here even a warning fails the archive.
    if (archive_write_close(a_.get()) != ARCHIVE_OK) Fail();
    // fd_ becomes -1 before the result is looked at, so the destructor will not close the same
    // number again when this throws.
    if (close(std::exchange(fd_, -1)) != 0) throw EArchiveError("Cannot write archive: " + std::string(std::strerror(errno)));
    // libarchive writes such times cut to 32 bits.
    if (!wideTimes_.empty()) DropZipTimes(path_, wideTimes_);
  }

 private:
  // Runs once, before the archive is opened. Zip and jar share the default branch, and an empty
  // password leaves encryption unset.
  void SetFormat(const TWriteSettings& settings) {
    archive* a = a_.get();
    switch (settings.Format) {
      case TArchiveFormat::Tar: archive_write_set_format_pax_restricted(a); break;
      case TArchiveFormat::BZip2:
        archive_write_set_format_raw(a);
        archive_write_add_filter_bzip2(a);
        break;
      default: {
        archive_write_set_format_zip(a);
        const std::string level = std::to_string(settings.Level);
        if (settings.Level == 0)
          Option("zip", "compression", "store");
        else
          Option("zip", "compression-level", level.c_str());
        if (!settings.Password.empty()) {
          Option("zip", "encryption", EncryptionOption(settings.Encryption));
          if (archive_write_set_passphrase(a, settings.Password.c_str()) != ARCHIVE_OK) Fail();
        }
      }
    }
  }

  static const char* EncryptionOption(TZipEncryption encryption) {
    switch (encryption) {
      case TZipEncryption::Aes128: return "aes128";
      case TZipEncryption::Aes256: return "aes256";
      default: return "zipcrypt";
    }
  }

  void Option(const char* module, const char* name, const char* value) {
    if (archive_write_set_format_option(a_.get(), module, name, value) < ARCHIVE_WARN) Fail();
  }

  // libarchive may hold no message for a failure, hence the fallback text.
  [[noreturn]] void Fail() {
    const char* text = archive_error_string(a_.get());
    throw EArchiveError(text ? text : "Cannot write archive");
  }

  std::unique_ptr<archive, int (*)(archive*)> a_{nullptr, archive_write_free};
  std::string path_;
  int fd_ = -1;
  TArchiveFormat format_;
  int level_;
  int entries_ = 0;
  std::set<std::string> wideTimes_;  // entries whose time the extended field cannot hold
};

// Writes each regular file as one gzip member. Directories, links and special files are passed
// over: Begin decides it in skip_, and End follows that, so a member is ended only if it was
// begun.
class TGzipSink : public TArchiveSink {
 public:
  TGzipSink(const std::string& path, const TWriteSettings& settings) : level_(settings.Level) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw EArchiveError("Cannot create archive " + path);
    writer_ = std::make_unique<TGzipMemberWriter>(file_);
  }
  ~TGzipSink() override {
    // The writer goes first because it holds file_, which must not be closed under it.
    writer_.reset();
    if (file_) std::fclose(file_);
  }

  void Begin(const TSinkEntry& entry) override {
    // A non-empty Link covers symlinks and hard links alike.
    skip_ = entry.IsDir || !entry.Link.empty() || entry.FileType;
    if (!skip_) writer_->Begin(entry.Name, entry.MTime, entry.Store ? 0 : level_);
  }
  void Write(const char* data, size_t size) override { writer_->Write(data, size); }
  void End() override {
    if (!skip_) writer_->End();
  }
  void Finish() override {
    // stdio may hold the last bytes until now, so a full disk can first show here. The stream is
    // gone even if fclose fails, so file_ is cleared before rc is checked.
    const int rc = std::fclose(file_);
    file_ = nullptr;
    if (rc != 0) throw EArchiveError("Cannot write archive");
  }

 private:
  std::FILE* file_ = nullptr;
  std::unique_ptr<TGzipMemberWriter> writer_;
  int level_;
  bool skip_ = false;
};

}  // namespace

std::unique_ptr<TArchiveSink> OpenLibarchiveSink(const std::string& path, const TWriteSettings& settings,
                                                const TTarPieces& first) {
  return std::make_unique<TLibarchiveSink>(path, settings, first);
}

std::unique_ptr<TArchiveSink> OpenGzipSink(const std::string& path, const TWriteSettings& settings) {
  return std::make_unique<TGzipSink>(path, settings);
}

}  // namespace quaver
