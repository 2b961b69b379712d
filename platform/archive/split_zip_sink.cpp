// A zip written in parts of a fixed size (name.z01, name.z02, ..., and the
// last part under the archive's own name), as zip -s writes them: no
// library here writes split zips. A file's data streams out after its
// header, its sizes and CRC following in a data descriptor; only a link's
// target is held until its CRC is known. Headers, descriptors and central
// directory records never straddle two parts. Sizes, offsets, part numbers
// and counts too large for their fields go to Zip64 records.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/archive/archive_error.h"
#include "platform/archive/archive_sink.h"
#include "platform/archive/raw_deflate.h"
#include "platform/archive/split_zip_parts.h"
#include "platform/archive/zip_crypto.h"
#include "platform/archive/zip_directory.h"

namespace quaver {
namespace {

constexpr uint32_t kSplitSignature = 0x08074b50;
constexpr uint32_t kSinglePartMarker = 0x30304b50;  // "PK00": split, but one part only
constexpr uint16_t kVersion = 20;
constexpr uint16_t kZip64Version = 45;
constexpr uint32_t kInZip64 = 0xffffffff;  // a field's value is in the Zip64 record

void Put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

void Put64(std::string& out, uint64_t v) {
  Put32(out, static_cast<uint32_t>(v));
  Put32(out, static_cast<uint32_t>(v >> 32));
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
  uint64_t Packed = 0;
  uint64_t Size = 0;
  uint32_t Disk = 0;
  uint64_t Offset = 0;
  uint32_t External = 0;
  bool LocalZip64 = false;  // the local header has Zip64 sizes, the descriptor 8-byte ones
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

// The Zip64 extended information field holding body; none for no body.
std::string Zip64Extra(const std::string& body) {
  std::string out;
  if (body.empty()) return out;
  Put16(out, 0x0001);
  Put16(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

// What the local header and the central record share: the version needed
// to extract up to the length of the extra field.
void PutCommon(std::string& out, uint16_t version, const TCentralRecord& r, uint32_t packed, uint32_t size,
               size_t extraSize) {
  Put16(out, version);
  Put16(out, r.Flags);
  Put16(out, r.Method);
  Put32(out, r.DosTime);
  Put32(out, r.Crc);
  Put32(out, packed);
  Put32(out, size);
  Put16(out, static_cast<uint32_t>(r.Name.size()));
  Put16(out, static_cast<uint32_t>(extraSize));
}

// A local header with Zip64 sizes holds both in its Zip64 field.
std::string LocalHeader(const TCentralRecord& r) {
  std::string body;
  if (r.LocalZip64) {
    Put64(body, r.Size);
    Put64(body, r.Packed);
  }
  const std::string extra = Zip64Extra(body) + r.Extra;
  std::string out;
  Put32(out, 0x04034b50);
  PutCommon(out, r.LocalZip64 ? kZip64Version : kVersion, r, r.LocalZip64 ? kInZip64 : static_cast<uint32_t>(r.Packed),
            r.LocalZip64 ? kInZip64 : static_cast<uint32_t>(r.Size), extra.size());
  return out + r.Name + extra;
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
  uint64_t Offset() const { return static_cast<uint64_t>(used_); }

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
  TSplitZipSink(const std::string& path, const std::string& arcName, const TWriteSettings& settings,
                const TZipLimits& limits)
      : arcName_(arcName), settings_(settings), limits_(limits), parts_(path, settings.PartSize) {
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
    if (FlagsUtf8Name(record_.Name)) record_.Flags |= kUtf8NameFlag;
    record_.Extra = TimeExtra(entry.MTime);
    // A link's data is the name it points to.
    const bool symlink = !entry.Link.empty();
    const uint32_t type = entry.FileType ? entry.FileType : entry.IsDir ? 040000 : symlink ? 0120000 : 0100000;
    record_.External = (type | (entry.Mode & 0777)) << 16 | (entry.IsDir ? 0x10 : 0);
    const bool data = !entry.IsDir && !symlink && !entry.FileType;
    record_.Method = !data || entry.Store || settings_.Level == 0 ? 0 : 8;
    streaming_ = data;
    data_.clear();
    crc_ = crc32(0, nullptr, 0);
    size_ = 0;
    if (record_.Method == 8) {
      z_ = z_stream{};
      if (deflateInit2(&z_, settings_.Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EArchiveError("Cannot start compression");
      deflating_ = true;
    }
    if (streaming_) StartStream(entry.Size);
    if (symlink) Write(entry.Link.data(), entry.Link.size());
  }

  void Write(const char* data, size_t size) override {
    crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(data), size);
    size_ += size;
    if (record_.Method == 0) {
      data_.append(data, size);
      if (streaming_) Flush();
      return;
    }
    for (size_t at = 0; at < size;) {
      const size_t piece = std::min(size - at, kZlibPiece);
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data + at));
      z_.avail_in = static_cast<uInt>(piece);
      Deflate(Z_NO_FLUSH);
      at += piece;
    }
  }

  void End() override {
    if (streaming_) {
      EndStream();
      return;
    }
    record_.Crc = static_cast<uint32_t>(crc_);
    record_.Size = size_;
    if (!settings_.Password.empty() && !record_.Name.ends_with("/")) {
      TZipCrypto crypto(settings_.Password);
      const std::string header = crypto.Header(record_.Crc);
      crypto.Encrypt(data_);
      data_.insert(0, header);
      record_.Flags |= 1;
    }
    record_.Packed = data_.size();
    PutLocal(record_);
    parts_.Put(data_, false);
    data_.clear();
    records_.push_back(record_);
  }

  void Finish() override {
    uint32_t startDisk = parts_.Disk();
    uint64_t startOffset = parts_.Offset();
    uint64_t size = 0;
    std::vector<uint32_t> disks;
    for (const TCentralRecord& record : records_) {
      const std::string central = Central(record);
      parts_.Put(central, true);
      if (disks.empty()) {
        startDisk = parts_.Disk();
        startOffset = parts_.Offset() - central.size();
      }
      disks.push_back(parts_.Disk());
      size += central.size();
    }
    const uint64_t count = records_.size();
    // The end records sit whole in the last part, which may be the next.
    const bool zip64 = count > limits_.Narrow || size > limits_.Wide || startOffset > limits_.Wide ||
                       startDisk > limits_.Narrow || parts_.Disk() >= limits_.Narrow;
    constexpr size_t kZip64EndSize = 56 + 20;
    constexpr size_t kEndSize = 22;
    parts_.Room(kEndSize + (zip64 ? kZip64EndSize : 0));
    const uint32_t lastDisk = parts_.Disk();
    uint64_t onLastDisk = 0;
    for (uint32_t disk : disks) onLastDisk += disk == lastDisk ? 1 : 0;
    std::string end;
    if (zip64) {
      const uint64_t recordAt = parts_.Offset();
      Put32(end, 0x06064b50);
      Put64(end, 56 - 12);
      Put16(end, 3 << 8 | kZip64Version);
      Put16(end, kZip64Version);
      Put32(end, lastDisk);
      Put32(end, startDisk);
      Put64(end, onLastDisk);
      Put64(end, count);
      Put64(end, size);
      Put64(end, startOffset);
      Put32(end, 0x07064b50);
      Put32(end, lastDisk);
      Put64(end, recordAt);
      Put32(end, lastDisk + 1);
    }
    Put32(end, 0x06054b50);
    Put16(end, Narrow(lastDisk));
    Put16(end, Narrow(startDisk));
    Put16(end, Narrow(onLastDisk));
    Put16(end, Narrow(count));
    Put32(end, Wide(size));
    Put32(end, Wide(startOffset));
    Put16(end, 0);
    parts_.Put(end, true);
    std::string marker;
    Put32(marker, kSinglePartMarker);
    parts_.Finish(arcName_, marker);
  }

 private:
  uint32_t Wide(uint64_t v) const { return v > limits_.Wide ? kInZip64 : static_cast<uint32_t>(v); }
  uint32_t Narrow(uint64_t v) const { return v > limits_.Narrow ? 0xffff : static_cast<uint32_t>(v); }

  // The local header goes whole into a part; the record learns where.
  void PutLocal(TCentralRecord& r) {
    const std::string local = LocalHeader(r);
    parts_.Put(local, true);
    r.Disk = parts_.Disk();
    r.Offset = parts_.Offset() - local.size();
  }

  // The local header goes out with the sizes and CRC left 0, its sizes
  // Zip64 when the data may outgrow 32 bits (deflate adds at most 5 bytes
  // to 16 KB) or its size is not known; an encrypted entry's check byte is
  // then the high byte of its time.
  void StartStream(int64_t size) {
    record_.Flags |= 8;
    record_.LocalZip64 = size < 0 || static_cast<uint64_t>(size) + static_cast<uint64_t>(size) / 2048 + 64 > limits_.Wide;
    std::string header;
    if (!settings_.Password.empty()) {
      crypto_ = std::make_unique<TZipCrypto>(settings_.Password);
      header = crypto_->Header((record_.DosTime & 0xffff) << 16);
      record_.Flags |= 1;
    }
    PutLocal(record_);
    packed_ = header.size();
    parts_.Put(header, false);
  }

  // Sends out what is made so far.
  void Flush() {
    if (crypto_) crypto_->Encrypt(data_);
    packed_ += data_.size();
    parts_.Put(data_, false);
    data_.clear();
  }

  void EndStream() {
    if (deflating_) {
      Deflate(Z_FINISH);
      deflateEnd(&z_);
      deflating_ = false;
    }
    Flush();
    crypto_.reset();
    // Only an old archive that gave a wrong size can get here.
    if (!record_.LocalZip64 && (size_ > 0xffffffffu || packed_ > 0xffffffffu))
      throw EArchiveError("File too large for a split zip");
    record_.Crc = static_cast<uint32_t>(crc_);
    record_.Size = size_;
    record_.Packed = packed_;
    std::string descriptor;
    Put32(descriptor, kSplitSignature);
    Put32(descriptor, record_.Crc);
    if (record_.LocalZip64) {
      Put64(descriptor, record_.Packed);
      Put64(descriptor, record_.Size);
    } else {
      Put32(descriptor, static_cast<uint32_t>(record_.Packed));
      Put32(descriptor, static_cast<uint32_t>(record_.Size));
    }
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

  // Sizes, offset and part number beyond their fields go, in that order,
  // to the Zip64 field.
  std::string Central(const TCentralRecord& r) const {
    std::string body;
    if (r.Size > limits_.Wide) Put64(body, r.Size);
    if (r.Packed > limits_.Wide) Put64(body, r.Packed);
    if (r.Offset > limits_.Wide) Put64(body, r.Offset);
    if (r.Disk > limits_.Narrow) Put32(body, r.Disk);
    const std::string extra = Zip64Extra(body) + r.Extra;
    const uint16_t version = body.empty() && !r.LocalZip64 ? kVersion : kZip64Version;
    std::string out;
    Put32(out, 0x02014b50);
    Put16(out, 3 << 8 | version);  // made on Unix
    PutCommon(out, version, r, Wide(r.Packed), Wide(r.Size), extra.size());
    Put16(out, 0);
    Put16(out, Narrow(r.Disk));
    Put16(out, 0);
    Put32(out, r.External);
    Put32(out, Wide(r.Offset));
    return out + r.Name + extra;
  }

  std::string arcName_;
  const TWriteSettings& settings_;
  TZipLimits limits_;
  TParts parts_;
  TCentralRecord record_;
  std::vector<TCentralRecord> records_;
  std::string data_;
  z_stream z_{};
  bool deflating_ = false;
  bool streaming_ = false;
  uLong crc_ = 0;
  uint64_t size_ = 0;
  uint64_t packed_ = 0;
  std::unique_ptr<TZipCrypto> crypto_;
};

}  // namespace

std::unique_ptr<TArchiveSink> OpenSplitZipSink(const std::string& path, const std::string& arcName,
                                               const TWriteSettings& settings, const TZipLimits& limits) {
  return std::make_unique<TSplitZipSink>(path, arcName, settings, limits);
}

}  // namespace quaver
