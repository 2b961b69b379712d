// A zip written in parts of a fixed size (name.z01, name.z02, ..., and the
// last part under the archive's own name), as zip -s writes them: no
// library here writes split zips. A deflated entry streams out after its
// header, its sizes and CRC following in a data descriptor; a stored one is
// held until its CRC is known. Headers, descriptors and central directory
// records never straddle two parts.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/archive/archive_error.h"
#include "platform/archive/archive_sink.h"
#include "platform/archive/split_zip_parts.h"
#include "platform/archive/zip_crypto.h"

namespace quaver {
namespace {

constexpr uint32_t kSplitSignature = 0x08074b50;
constexpr uint32_t kSinglePartMarker = 0x30304b50;  // "PK00": split, but one part only
constexpr uint16_t kVersion = 20;

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

// Local time, held to what the fields can say: 1980-01-01 00:00:00 to
// 2107-12-31 23:59:58.
uint32_t DosDateTime(time_t t) {
  struct tm local{};
  localtime_r(&t, &local);
  if (local.tm_year < 80) return (1 << 21) | (1 << 16);
  if (local.tm_year > 207) return 0xff9fbf7du;
  const uint32_t date = static_cast<uint32_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
  const uint32_t time = static_cast<uint32_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  return date << 16 | time;
}

struct TCentralRecord {
  std::string Name;
  uint16_t Flags = 0;
  uint16_t Method = 0;
  uint32_t DosTime = 0;
  std::string Extra;
  uint32_t Crc = 0;
  uint32_t Packed = 0;
  uint32_t Size = 0;
  uint32_t Disk = 0;
  uint32_t Offset = 0;
  uint32_t External = 0;
};

// The extended timestamp field with the modification time, as a signed
// 32-bit count of seconds; none for a time outside its range.
std::string TimeExtra(time_t t) {
  std::string out;
  if (t < INT32_MIN || t > INT32_MAX) return out;
  Put16(out, 0x5455);
  Put16(out, 5);
  out += '\x01';
  Put32(out, static_cast<uint32_t>(static_cast<int32_t>(t)));
  return out;
}

// What the local header and the central record share: the version needed
// to extract up to the length of the extra field.
void PutCommon(std::string& out, const TCentralRecord& r) {
  Put16(out, kVersion);
  Put16(out, r.Flags);
  Put16(out, r.Method);
  Put32(out, r.DosTime);
  Put32(out, r.Crc);
  Put32(out, r.Packed);
  Put32(out, r.Size);
  Put16(out, static_cast<uint32_t>(r.Name.size()));
  Put16(out, static_cast<uint32_t>(r.Extra.size()));
}

// The part files: bytes go into the current part until it is full.
class TParts {
 public:
  TParts(std::string path, int64_t partSize) : path_(std::move(path)), partSize_(partSize) { Open(); }
  ~TParts() {
    if (file_) std::fclose(file_);
    if (!finished_)
      for (int i = 0; i <= disk_; ++i) std::remove(PartFile(i).c_str());
  }

  uint32_t Disk() const { return static_cast<uint32_t>(disk_); }
  uint32_t Offset() const { return static_cast<uint32_t>(used_); }

  // Starts a new part when size bytes do not fit in this one.
  void Room(size_t size) {
    if (used_ + static_cast<int64_t>(size) > partSize_ && used_ > 0) Next();
  }

  // Starts a new part first when bytes must not be cut and do not fit.
  void Put(const std::string& bytes, bool whole) {
    if (whole) Room(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
      if (used_ >= partSize_) Next();
      const size_t n = std::min(bytes.size() - at, static_cast<size_t>(partSize_ - used_));
      if (std::fwrite(bytes.data() + at, 1, n, file_) != n) throw EArchiveError("Cannot write archive part");
      used_ += static_cast<int64_t>(n);
      at += n;
    }
  }

  // The last part becomes path, the others name.z01, ...; stale higher
  // parts of an earlier archive go.
  void Finish(const std::string& arcName, const std::string& singleMarker) {
    if (disk_ == 0) {
      std::fseek(file_, 0, SEEK_SET);
      std::fwrite(singleMarker.data(), 1, singleMarker.size(), file_);
    }
    if (std::fclose(file_) != 0) throw EArchiveError("Cannot write archive part");
    file_ = nullptr;
    for (int i = 0; i < disk_; ++i) Rename(PartFile(i), SplitPartName(arcName, i + 1));
    Rename(PartFile(disk_), path_);
    for (int i = disk_ + 1; std::filesystem::exists(SplitPartName(arcName, i)); ++i)
      std::remove(SplitPartName(arcName, i).c_str());
    finished_ = true;
  }

 private:
  std::string PartFile(int disk) const { return path_ + ".part" + std::to_string(disk); }

  static void Rename(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) throw EArchiveError("Cannot name archive part " + to);
  }

  void Open() {
    file_ = std::fopen(PartFile(disk_).c_str(), "wb");
    if (!file_) throw EArchiveError("Cannot create archive part " + PartFile(disk_));
    used_ = 0;
  }

  void Next() {
    if (std::fclose(file_) != 0) throw EArchiveError("Cannot write archive part");
    file_ = nullptr;
    ++disk_;
    Open();
  }

  std::string path_;
  int64_t partSize_;
  std::FILE* file_ = nullptr;
  int disk_ = 0;
  int64_t used_ = 0;
  bool finished_ = false;
};

class TSplitZipSink : public TArchiveSink {
 public:
  TSplitZipSink(const std::string& path, const std::string& arcName, const TWriteSettings& settings)
      : arcName_(arcName), settings_(settings), parts_(path, settings.PartSize) {
    std::string signature;
    Put32(signature, kSplitSignature);
    parts_.Put(signature, true);
  }

  ~TSplitZipSink() override {
    if (deflating_) deflateEnd(&z_);
  }

  void Begin(const TSinkEntry& entry) override {
    record_ = TCentralRecord();
    record_.Name = entry.IsDir && !entry.Name.ends_with("/") ? entry.Name + "/" : entry.Name;
    record_.DosTime = DosDateTime(entry.MTime);
    record_.Extra = TimeExtra(entry.MTime);
    // A link's data is the name it points to.
    const bool symlink = !entry.Link.empty();
    const uint32_t type = entry.IsDir ? 040000 : symlink ? 0120000 : 0100000;
    record_.External = (type | (entry.Mode & 0777)) << 16 | (entry.IsDir ? 0x10 : 0);
    record_.Method = entry.IsDir || symlink || entry.Store || settings_.Level == 0 ? 0 : 8;
    data_.clear();
    crc_ = crc32(0, nullptr, 0);
    size_ = 0;
    if (record_.Method == 8) {
      z_ = z_stream{};
      if (deflateInit2(&z_, settings_.Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EArchiveError("Cannot start compression");
      deflating_ = true;
      StartStream();
    }
    if (symlink) Write(entry.Link.data(), entry.Link.size());
  }

  void Write(const char* data, size_t size) override {
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
    size_ += size;
    if (record_.Method == 0) {
      data_.append(data, size);
      return;
    }
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(size);
    Deflate(Z_NO_FLUSH);
  }

  void End() override {
    if (record_.Method == 8) {
      Deflate(Z_FINISH);
      deflateEnd(&z_);
      deflating_ = false;
      EndStream();
      return;
    }
    if (size_ > 0xffffffffu || data_.size() > 0xfffffff0u) throw EArchiveError("File too large for a split zip");
    record_.Crc = static_cast<uint32_t>(crc_);
    record_.Size = static_cast<uint32_t>(size_);
    if (!settings_.Password.empty() && !record_.Name.ends_with("/")) {
      TZipCrypto crypto(settings_.Password);
      const std::string header = crypto.Header(record_.Crc);
      crypto.Encrypt(data_);
      data_.insert(0, header);
      record_.Flags |= 1;
    }
    record_.Packed = static_cast<uint32_t>(data_.size());
    std::string local;
    Put32(local, 0x04034b50);
    PutCommon(local, record_);
    local += record_.Name + record_.Extra;
    parts_.Put(local, true);
    record_.Disk = parts_.Disk();
    record_.Offset = parts_.Offset() - static_cast<uint32_t>(local.size());
    parts_.Put(data_, false);
    data_.clear();
    records_.push_back(record_);
  }

  void Finish() override {
    uint32_t startDisk = parts_.Disk();
    uint32_t startOffset = parts_.Offset();
    uint32_t size = 0;
    std::vector<uint32_t> disks;
    for (const TCentralRecord& record : records_) {
      const std::string central = Central(record);
      parts_.Put(central, true);
      if (disks.empty()) {
        startDisk = parts_.Disk();
        startOffset = parts_.Offset() - static_cast<uint32_t>(central.size());
      }
      disks.push_back(parts_.Disk());
      size += static_cast<uint32_t>(central.size());
    }
    // The end record sits whole in the last part.
    constexpr size_t kEndSize = 22;
    parts_.Room(kEndSize);
    const uint32_t lastDisk = parts_.Disk();
    uint32_t onLastDisk = 0;
    for (uint32_t disk : disks) onLastDisk += disk == lastDisk ? 1 : 0;
    std::string end;
    Put32(end, 0x06054b50);
    Put16(end, lastDisk);
    Put16(end, startDisk);
    Put16(end, onLastDisk);
    Put16(end, static_cast<uint32_t>(records_.size()));
    Put32(end, size);
    Put32(end, startOffset);
    Put16(end, 0);
    parts_.Put(end, true);
    std::string marker;
    Put32(marker, kSinglePartMarker);
    parts_.Finish(arcName_, marker);
  }

 private:
  // The local header goes out with the sizes and CRC left 0; an encrypted
  // entry's check byte is then the high byte of its time.
  void StartStream() {
    record_.Flags |= 8;
    std::string header;
    if (!settings_.Password.empty()) {
      crypto_ = std::make_unique<TZipCrypto>(settings_.Password);
      header = crypto_->Header((record_.DosTime & 0xffff) << 16);
      record_.Flags |= 1;
    }
    TCentralRecord open = record_;
    open.Crc = open.Packed = open.Size = 0;
    std::string local;
    Put32(local, 0x04034b50);
    PutCommon(local, open);
    local += record_.Name + record_.Extra;
    parts_.Put(local, true);
    record_.Disk = parts_.Disk();
    record_.Offset = parts_.Offset() - static_cast<uint32_t>(local.size());
    packed_ = header.size();
    parts_.Put(header, false);
  }

  // Sends out what deflate made so far.
  void Flush() {
    if (crypto_) crypto_->Encrypt(data_);
    packed_ += data_.size();
    parts_.Put(data_, false);
    data_.clear();
  }

  void EndStream() {
    Flush();
    crypto_.reset();
    if (size_ > 0xffffffffu || packed_ > 0xffffffffu) throw EArchiveError("File too large for a split zip");
    record_.Crc = static_cast<uint32_t>(crc_);
    record_.Size = static_cast<uint32_t>(size_);
    record_.Packed = static_cast<uint32_t>(packed_);
    std::string descriptor;
    Put32(descriptor, kSplitSignature);
    Put32(descriptor, record_.Crc);
    Put32(descriptor, record_.Packed);
    Put32(descriptor, record_.Size);
    parts_.Put(descriptor, true);
    records_.push_back(record_);
  }

  void Deflate(int flush) {
    char buffer[64 * 1024];
    int rc;
    do {
      z_.next_out = reinterpret_cast<Bytef*>(buffer);
      z_.avail_out = sizeof buffer;
      rc = deflate(&z_, flush);
      data_.append(buffer, sizeof buffer - z_.avail_out);
      Flush();
    } while (z_.avail_out == 0 || (flush == Z_FINISH && rc == Z_OK));
  }

  static std::string Central(const TCentralRecord& r) {
    std::string out;
    Put32(out, 0x02014b50);
    Put16(out, 3 << 8 | kVersion);  // made on Unix
    PutCommon(out, r);
    Put16(out, 0);
    Put16(out, r.Disk);
    Put16(out, 0);
    Put32(out, r.External);
    Put32(out, r.Offset);
    out += r.Name + r.Extra;
    return out;
  }

  std::string arcName_;
  const TWriteSettings& settings_;
  TParts parts_;
  TCentralRecord record_;
  std::vector<TCentralRecord> records_;
  std::string data_;
  z_stream z_{};
  bool deflating_ = false;
  uLong crc_ = 0;
  uint64_t size_ = 0;
  uint64_t packed_ = 0;
  std::unique_ptr<TZipCrypto> crypto_;
};

}  // namespace

std::unique_ptr<TArchiveSink> OpenSplitZipSink(const std::string& path, const std::string& arcName,
                                               const TWriteSettings& settings) {
  return std::make_unique<TSplitZipSink>(path, arcName, settings);
}

}  // namespace quaver
