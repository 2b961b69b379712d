#include "platform/archive/archive_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "platform/archive/archive_detect.h"
#include "platform/archive/archive_entry_source.h"
#include "platform/archive/archive_error.h"
#include "platform/archive/archive_extract.h"
#include "platform/archive/archive_sink.h"
#include "platform/archive/safe_target.h"
#include "platform/archive/tar_headers.h"
#include "platform/archive/zip_copy.h"
#include "platform/archive/zip_directory.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr size_t kBlock = 64 * 1024;
const char* const kManifestName = "META-INF/MANIFEST.MF";
const char* const kManifest = "Manifest-Version: 1.0\r\nCreated-By: quaver\r\n\r\n";

// The name an entry takes in the archive's index: a folder's with its "/",
// so that a folder and a file of one name stay apart.
std::string IndexName(const std::string& name, bool isDir) {
  return isDir && !name.ends_with('/') ? name + "/" : name;
}

// A temporary file beside the archive, removed unless it took its place.
class TTempFile {
 public:
  explicit TTempFile(const std::string& arcName) {
    std::string pattern = arcName + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw EArchiveError("Cannot create archive " + arcName + ": " + std::strerror(errno));
    close(fd);
    name_ = pattern;
  }
  ~TTempFile() {
    if (!name_.empty()) std::remove(name_.c_str());
  }
  const std::string& Name() const { return name_; }
  void Keep() { name_.clear(); }

 private:
  std::string name_;
};

// The old entries are read twice: once for their headers, before anything
// is written, then for their data, each streamed into the new archive. A
// zip in one file into a zip in one file keeps its entries as they are
// stored instead: the new ones are written alone, then both are copied.
// So does a tar into a tar: the new one begins with the old one's entries
// as they are stored, every header field and sparse map as it was.
class TWriter {
 public:
  TWriter(const std::string& arcName, const TWriteSettings& settings, const TArchiveEvents& events)
      : arcName_(arcName), settings_(settings), events_(events) {}

  void Run(const std::vector<TArchiveItem>& items) {
    if (!settings_.DropOnly && !settings_.ReadOnly && !HoldsAFile(items)) throw EArchiveError("No file to compress");
    RequireRegularFile(arcName_);
    if (!settings_.DropOnly && !settings_.ReadOnly) RequireDistinctNames(items);
    std::error_code ignored;
    const bool existing = (settings_.KeepExisting || settings_.ReadOnly) && std::filesystem::exists(arcName_, ignored);
    if (existing) Survey(items);
    if (settings_.ReadOnly) return;
    if (existing) {
      ChooseEncryption();
      // A tar header gives the size before the data.
      if (!unsized_.empty() && settings_.Format == TArchiveFormat::Tar)
        CannotCarry(unsized_, "The archive does not give the entry's size, which a tar needs first");
    }
    TTempFile temp(arcName_);
    std::unique_ptr<TArchiveSink> sink = OpenSink(temp.Name());
    total_ = keptSize_ + ItemsSize(items);
    if (stored_ || storedTar_) done_ = keptSize_;
    if (existing && !stored_ && !storedTar_) CopyExisting(*sink);
    if (!settings_.DropOnly) {
      if (settings_.Format == TArchiveFormat::Jar && !HasManifest(items)) PutManifest(*sink);
      for (const TArchiveItem& item : items) PutItem(*sink, item);
    }
    sink->Finish();
    sink.reset();
    if (!stored_ && !comment_.empty()) SetZipComment(temp.Name(), comment_);
    if (!stored_ && !(emptyFile_ && ZipCryptoPassword())) return Move(temp);
    TTempFile joined(arcName_);
    Join(temp.Name(), joined.Name());
    Move(joined);
  }

 private:
  std::unique_ptr<TArchiveSink> OpenSink(const std::string& path) {
    if (settings_.PartSize > 0) return OpenSplitZipSink(path, arcName_, settings_);
    if (settings_.Format == TArchiveFormat::GZip) return OpenGzipSink(path, settings_);
    return OpenLibarchiveSink(path, settings_, keptTar_);
  }

  bool Zip() const { return settings_.Format == TArchiveFormat::Zip || settings_.Format == TArchiveFormat::Jar; }

  bool ZipCryptoPassword() const {
    return Zip() && settings_.PartSize == 0 && !settings_.Password.empty() &&
           settings_.Encryption == TZipEncryption::ZipCrypto;
  }

  // Two items of one name would leave one of them out of reach.
  void RequireDistinctNames(const std::vector<TArchiveItem>& items) const {
    std::map<std::string, const TArchiveItem*> names;
    for (const TArchiveItem& item : items) {
      const auto [it, added] = names.emplace(IndexName(item.StoredName, item.IsDir), &item);
      if (!added)
        ArchiveFailure(events_, "Two files cannot have one name in the archive", item.StoredName,
                       it->second->DiskPath + "\r\n" + item.DiskPath);
    }
  }

  // The kept entries, then those written alone at fresh, copied as they are
  // stored; with a ZipCrypto password the empty files come out encrypted,
  // which libarchive leaves undone.
  void Join(const std::string& fresh, const std::string& path) {
    TZipCopier copier(path);
    const std::string password = ZipCryptoPassword() ? settings_.Password : "";
    try {
      for (const std::string& record : kept_) copier.Copy(arcName_, record, "");
    } catch (const EArchiveError& e) {
      ArchiveFailure(events_, "Existing archive cannot be read", arcName_, e.Message());
    }
    for (const std::string& record : ReadZipCentral(fresh).Records) copier.Copy(fresh, record, password);
    copier.Finish(comment_);
  }

  std::unique_ptr<TEntrySource> OpenExisting() {
    try {
      return OpenEntrySource(arcName_, type_, settings_.Password);
    } catch (const EArchiveError& e) {
      ArchiveFailure(events_, "Existing archive cannot be read", arcName_, e.Message());
    }
  }

  // An old entry of any kind stays unless a new item takes its name or it
  // is dropped.
  bool Keeps(const TArchiveEntry& entry) const {
    return !replaced_.count(IndexName(entry.Name, entry.Kind == TEntryKind::Dir)) &&
           !MatchesFileSpec(entry.Name, settings_.DropExisting);
  }

  // Reads the old entries' headers, the kept ones' sizes and names, and a
  // zip's comment and encryption.
  void Survey(const std::vector<TArchiveItem>& items) {
    for (const TArchiveItem& item : items) replaced_.insert(IndexName(item.StoredName, item.IsDir));
    type_ = DetectArchiveFile(arcName_);
    stored_ = Zip() && settings_.PartSize == 0 && (type_ == atZip || type_ == atJar);
    try {
      if (stored_) {
        for (const std::string& record : ReadZipCentral(arcName_).Records)
          if (Note(StoredZipEntry(record))) kept_.push_back(record);
      } else {
        SurveyEntries();
      }
      if (Zip() && (type_ == atZip || type_ == atJar)) directory_ = ReadZipDirectory(arcName_);
    } catch (const EArchiveError& e) {
      ArchiveFailure(events_, "Existing archive cannot be read", arcName_, e.Message());
    }
    comment_ = directory_.Comment;
  }

  // A tar's entries are kept as they are stored when all of them can be.
  void SurveyEntries() {
    std::unique_ptr<TEntrySource> source = OpenEntrySource(arcName_, type_, settings_.Password);
    storedTar_ = settings_.Format == TArchiveFormat::Tar;
    keptTar_.Path = arcName_;
    int64_t at = -1;  // where the entry before begins
    bool kept = false;
    for (TArchiveEntry entry; source->Next(entry);) {
      const int64_t next = source->StoredOffset();
      storedTar_ = storedTar_ && next >= 0;
      if (storedTar_ && at >= 0) KeepTarPiece(at, next, kept);
      at = next;
      kept = Note(entry);
    }
    const int64_t end = source->StoredOffset();
    storedTar_ = storedTar_ && end >= 0;
    if (storedTar_ && at >= 0) KeepTarPiece(at, end, kept);
    if (!storedTar_) keptTar_.Pieces.clear();
  }

  // An old entry's bytes, or of a dropped one the shared headers before it.
  void KeepTarPiece(int64_t at, int64_t end, bool kept) {
    if (!kept) {
      for (const auto& [from, size] : TarSharedHeaders(arcName_, at, end)) KeepTarBytes(from, size);
      return;
    }
    KeepTarBytes(at, end - at);
  }

  void KeepTarBytes(int64_t at, int64_t size) {
    if (size <= 0) return;
    auto& pieces = keptTar_.Pieces;
    if (!pieces.empty() && pieces.back().first + pieces.back().second == at)
      pieces.back().second += size;
    else
      pieces.emplace_back(at, size);
  }

  // Reports an old entry and notes what keeping it asks; true when it stays.
  // An empty file holds nothing to encrypt.
  bool Note(const TArchiveEntry& entry) {
    if (events_.OnRead) events_.OnRead(entry.Name);
    if (!Keeps(entry)) return false;
    keptSize_ += std::max<int64_t>(entry.Size, 0);
    if (SameText(entry.Name, kManifestName)) hasManifest_ = true;
    if (entry.Encrypted && entry.Kind == TEntryKind::File) encrypted_.push_back(entry.Name);
    if (entry.Encrypted && entry.Kind == TEntryKind::File && entry.Size > 0 && sample_.empty()) sample_ = entry.Name;
    if (!entry.Encrypted && entry.Kind == TEntryKind::File && entry.Size != 0) plain_ = entry.Name;
    if (entry.Size < 0 && entry.Kind == TEntryKind::File && unsized_.empty()) unsized_ = entry.Name;
    return true;
  }

  // A zip is written with one encryption for all its entries: that of the
  // old encrypted ones when a password is given. An old entry that would
  // come out otherwise than it was stops the work here.
  void ChooseEncryption() {
    // Entries kept as they are stored need no password.
    if (!Zip() || (stored_ && settings_.DropOnly)) return;
    const bool password = !settings_.Password.empty();
    if (!password && !encrypted_.empty())
      CannotCarry(encrypted_.front(), "The entry is encrypted; adding to it needs the password");
    if (password && !plain_.empty()) CannotCarry(plain_, "The entry is not encrypted and would be");
    for (const std::string& name : encrypted_) {
      const auto found = directory_.Encrypted.find(name);
      const TZipEncryption encryption = found == directory_.Encrypted.end() ? TZipEncryption::ZipCrypto : found->second;
      if (name == encrypted_.front()) settings_.Encryption = encryption;
      if (encryption != settings_.Encryption)
        CannotCarry(name, std::string("The entries are encrypted in different ways: ") +
                              ZipEncryptionName(settings_.Encryption) + " and " + ZipEncryptionName(encryption));
    }
    const bool writable = settings_.Encryption == TZipEncryption::ZipCrypto ||
                          (settings_.PartSize == 0 && (settings_.Encryption == TZipEncryption::Aes128 ||
                                                       settings_.Encryption == TZipEncryption::Aes256));
    if (!writable)
      CannotCarry(encrypted_.front(), std::string("Entries encrypted with ") + ZipEncryptionName(settings_.Encryption) +
                                          " cannot be written here");
    if (stored_ && password) CheckPassword();
  }

  // Kept entries are not decrypted: the start of one of them shows that
  // the password is theirs.
  void CheckPassword() {
    if (sample_.empty()) return;
    std::unique_ptr<TEntrySource> source = OpenExisting();
    TArchiveEntry entry;
    try {
      while (source->Next(entry))
        if (entry.Name == sample_) {
          char byte;
          source->Read(&byte, 1);
          return;
        }
    } catch (const EArchiveError& e) {
      ArchiveFailure(events_, "Existing archive cannot be read", entry.Name, e.Message());
    }
  }

  [[noreturn]] void CannotCarry(const std::string& name, const std::string& why) {
    ArchiveFailure(events_, "An entry of the existing archive cannot be kept as it is", name, why);
  }

  void CopyExisting(TArchiveSink& sink) {
    std::unique_ptr<TEntrySource> source = OpenExisting();
    TArchiveEntry entry;
    try {
      while (source->Next(entry))
        if (Keeps(entry)) PutExisting(sink, *source, entry);
    } catch (const EArchiveError& e) {
      ArchiveFailure(events_, "Existing archive cannot be read", entry.Name, e.Message());
    }
  }

  // Directories alone make no gzip or bzip2 archive.
  bool HoldsAFile(const std::vector<TArchiveItem>& items) const {
    const bool oneFile = settings_.Format == TArchiveFormat::GZip || settings_.Format == TArchiveFormat::BZip2;
    for (const TArchiveItem& item : items)
      if (!item.IsDir || !oneFile) return true;
    return false;
  }

  static int64_t ItemsSize(const std::vector<TArchiveItem>& items) {
    int64_t total = 0;
    std::error_code ignored;
    for (const TArchiveItem& item : items)
      if (!item.IsDir) total += static_cast<int64_t>(std::filesystem::file_size(item.DiskPath, ignored));
    return total;
  }

  bool HasManifest(const std::vector<TArchiveItem>& items) const {
    for (const TArchiveItem& item : items)
      if (SameText(item.StoredName, kManifestName)) return true;
    return hasManifest_;
  }

  void PutManifest(TArchiveSink& sink) {
    TSinkEntry entry;
    entry.Name = kManifestName;
    entry.Size = static_cast<int64_t>(std::strlen(kManifest));
    entry.MTime = time(nullptr);
    sink.Begin(entry);
    sink.Write(kManifest, std::strlen(kManifest));
    sink.End();
  }

  void PutExisting(TArchiveSink& sink, TEntrySource& source, const TArchiveEntry& old) {
    TSinkEntry entry;
    entry.Name = old.Name;
    entry.IsDir = old.Kind == TEntryKind::Dir;
    entry.Link = old.Kind == TEntryKind::Symlink || old.Kind == TEntryKind::HardLink ? old.LinkTarget : "";
    entry.HardLink = old.Kind == TEntryKind::HardLink;
    entry.FileType = old.Kind == TEntryKind::Other ? old.FileType : 0;
    entry.Device = old.Device;
    entry.Size = old.Kind == TEntryKind::File ? old.Size : 0;
    entry.Mode = old.Mode;
    entry.MTime = old.MTime;
    sink.Begin(entry);
    // The data must be what the entry declares: a tar would pad it out to
    // that size, or cut it there.
    const bool sized = old.Kind == TEntryKind::File && old.Size >= 0;
    int64_t copied = 0;
    char buffer[kBlock];
    for (size_t n; (n = source.Read(buffer, sizeof buffer)) > 0;) {
      copied += static_cast<int64_t>(n);
      if (sized && copied > old.Size) MisSized(old);
      sink.Write(buffer, n);
      done_ += static_cast<int64_t>(n);
    }
    if (sized && copied != old.Size) MisSized(old);
    sink.End();
  }

  [[noreturn]] static void MisSized(const TArchiveEntry& old) {
    throw EArchiveError("The entry's data is not the " + std::to_string(old.Size) + " bytes it declares");
  }

  void PutItem(TArchiveSink& sink, const TArchiveItem& item) {
    ++count_;
    if (events_.OnBegin) events_.OnBegin(item.DiskPath, count_);
    struct stat st{};
    if (stat(item.DiskPath.c_str(), &st) != 0)
      ArchiveFailure(events_, "Cannot open file", item.DiskPath, std::strerror(errno));
    // Reading a pipe or a device could wait for ever.
    if (item.IsDir ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
      ArchiveFailure(events_, "Cannot open file", item.DiskPath, "Not a regular file");
    TSinkEntry entry;
    entry.Name = item.StoredName;
    entry.IsDir = item.IsDir;
    entry.Store = item.Store;
    entry.Mode = st.st_mode & 0777;
    entry.MTime = item.MTime ? item.MTime : st.st_mtime;
    if (item.IsDir) {
      sink.Begin(entry);
      sink.End();
      return;
    }
    std::FILE* file = std::fopen(item.DiskPath.c_str(), "rb");
    if (!file) ArchiveFailure(events_, "Cannot open file", item.DiskPath, std::strerror(errno));
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(file, std::fclose);
    entry.Size = st.st_size;
    if (entry.Size == 0) emptyFile_ = true;
    try {
      sink.Begin(entry);
      Copy(sink, file, entry.Size);
      sink.End();
    } catch (const EArchiveError& e) {
      ArchiveFailure(events_, "Cannot compress file", item.DiskPath, e.Message());
    }
  }

  void Copy(TArchiveSink& sink, std::FILE* file, int64_t size) {
    char buffer[kBlock];
    int64_t fileDone = 0;
    int32_t reported = -1;
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
      if (events_.EachTurn) events_.EachTurn();
      // A file that grows while it is packed keeps the size it had.
      const size_t take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size - fileDone));
      sink.Write(buffer, take);
      fileDone += static_cast<int64_t>(take);
      done_ += static_cast<int64_t>(take);
      const int32_t byFile = Percent(fileDone, size);
      if (byFile != reported && events_.OnProgress) events_.OnProgress(reported = byFile, Percent(done_, total_));
      if (fileDone >= size) break;
    }
    if (std::ferror(file)) throw EArchiveError("Cannot read file");
    if (fileDone < size) throw EArchiveError("The file became shorter while it was packed");
    if (reported != 100 && events_.OnProgress) events_.OnProgress(100, Percent(done_, total_));
  }

  static int32_t Percent(int64_t done, int64_t total) {
    return total <= 0 ? 100 : static_cast<int32_t>(std::min<int64_t>(100, done * 100 / total));
  }

  // The archive keeps the mode of the one it replaces; a new one gets what
  // the process's umask leaves of rw-rw-rw-.
  mode_t ArchiveMode() const {
    struct stat st{};
    if (stat(arcName_.c_str(), &st) == 0) return st.st_mode & 07777;
    return 0666 & ~ProcessUmask();
  }

  void Move(TTempFile& temp) {
    if (events_.OnTmpFileMoveBegin) events_.OnTmpFileMoveBegin(arcName_, temp.Name());
    chmod(temp.Name().c_str(), ArchiveMode());
    if (std::rename(temp.Name().c_str(), arcName_.c_str()) != 0)
      ArchiveFailure(events_, "Cannot move the temporary file", arcName_, std::strerror(errno));
    temp.Keep();
    if (events_.OnTmpFileProgress) events_.OnTmpFileProgress(100, 100);
    if (events_.OnTmpFileMoveEnd) events_.OnTmpFileMoveEnd();
  }

  const std::string& arcName_;
  TWriteSettings settings_;
  const TArchiveEvents& events_;
  TArcType type_ = atNA;
  std::set<std::string> replaced_;
  int64_t keptSize_ = 0;
  bool hasManifest_ = false;
  std::vector<std::string> encrypted_;  // the kept encrypted files
  std::string plain_;                   // a kept file without encryption
  std::string unsized_;                 // the first kept file of unknown size
  TZipDirectory directory_;
  std::string comment_;
  bool stored_ = false;             // the old entries are copied as they are stored
  bool storedTar_ = false;          // the same from a tar into a tar
  TTarPieces keptTar_;              // its kept bytes
  std::vector<std::string> kept_;   // their central directory records
  std::string sample_;              // a kept encrypted file with data
  bool emptyFile_ = false;          // an empty file was written
  int32_t count_ = 0;
  int64_t done_ = 0;
  int64_t total_ = 0;
};

}  // namespace

void WriteArchive(const std::string& arcName, const std::vector<TArchiveItem>& items, const TWriteSettings& settings,
                  const TArchiveEvents& events) {
  TWriter(arcName, settings, events).Run(items);
}

}  // namespace quaver
