/*
 * Packs and unpacks gzip data through zlib. The writer makes one member from Begin, Write and End,
 * called in that order, and passes the output to the FILE it was given. The source shows a whole
 * file as one entry: Next starts the first member, and Read goes on into those after it. Input not
 * yet used stays in the stream between members, so the next one is looked for exactly where the
 * last ended.
 */
#include "platform/archive/gzip_members.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "platform/archive/archive_error.h"

namespace quaver {
namespace {

constexpr size_t kChunk = 64 * 1024;
// 15 is zlib's 32 KB window; adding 16 selects the gzip header and trailer, for deflate and
// inflate alike.
constexpr int kGzipWindowBits = 16 + 15;

[[noreturn]] void Broken(const char* why) { throw EArchiveError(std::string("Damaged gzip data: ") + why); }

}  // namespace

struct TGzipMemberWriter::TState {
  z_stream Z{};
  gz_header Header{};
  std::string Name;
  bool Open = false;
  std::vector<unsigned char> Out = std::vector<unsigned char>(kChunk);
};

TGzipMemberWriter::TGzipMemberWriter(std::FILE* out) : out_(out), state_(std::make_unique<TState>()) {}

TGzipMemberWriter::~TGzipMemberWriter() {
  if (state_->Open) deflateEnd(&state_->Z);
}

void TGzipMemberWriter::Begin(const std::string& name, time_t mtime, int level) {
  TState& s = *state_;
  s.Z = z_stream{};
  if (deflateInit2(&s.Z, level, Z_DEFLATED, kGzipWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EArchiveError("Cannot start compression");
  s.Open = true;
  s.Name = name;
  s.Header = gz_header{};
  // zlib copies neither the header nor the name: the first deflate call reads them, so both must
  // outlive Begin.
  s.Header.name = reinterpret_cast<Bytef*>(s.Name.data());
  s.Header.time = static_cast<uLong>(mtime);
  s.Header.os = 3;  // Unix
  deflateSetHeader(&s.Z, &s.Header);
}

// Runs deflate until it holds nothing back. A full buffer may mean more is waiting, so exactly
// 65536 bytes cost another round, which may give nothing. With Z_FINISH, Z_OK means the trailer is
// not out yet.
void TGzipMemberWriter::Deflate(int flush) {
  TState& s = *state_;
  int rc;
  do {
    s.Z.next_out = s.Out.data();
    s.Z.avail_out = static_cast<uInt>(s.Out.size());
    rc = deflate(&s.Z, flush);
    const size_t have = s.Out.size() - s.Z.avail_out;
    if (have && std::fwrite(s.Out.data(), 1, have, out_) != have) throw EArchiveError("Cannot write archive");
  } while (s.Z.avail_out == 0 || (flush == Z_FINISH && rc == Z_OK));
}

void TGzipMemberWriter::Write(const char* data, size_t size) {
  TState& s = *state_;
  s.Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  s.Z.avail_in = static_cast<uInt>(size);
  Deflate(Z_NO_FLUSH);
}

void TGzipMemberWriter::End() {
  TState& s = *state_;
  // Needs no Write before it: an empty file still gets its header and trailer.
  s.Z.avail_in = 0;
  Deflate(Z_FINISH);
  deflateEnd(&s.Z);
  s.Open = false;
}

namespace {

class TGzipSource : public TEntrySource {
 public:
  TGzipSource(std::FILE* file, int64_t size, std::string defaultName)
      : file_(file), size_(size), defaultName_(std::move(defaultName)) {
    if (inflateInit2(&z_, kGzipWindowBits) != Z_OK) {
      // The destructor does not run when the constructor throws, so the file is closed here.
      std::fclose(file_);
      throw EArchiveError("Cannot start decompression");
    }
  }

  ~TGzipSource() override {
    inflateEnd(&z_);
    std::fclose(file_);
  }

  // The members of a file are one file, as gzip joins them, named by the
  // first.
  bool Next(TArchiveEntry& entry) override {
    if (opened_ || !MoreInput()) return false;
    StartMember();
    opened_ = true;
    entry = TArchiveEntry();
    entry.Name = StoredName();
    entry.MTime = static_cast<time_t>(header_.time);
    entry.HasTime = header_.time != 0;
    return true;
  }

  // Data that came out with the header goes first. An empty member gives 0 bytes, which a caller
  // would take for the end, so the loop moves on to the next member instead.
  size_t Read(char* buffer, size_t size) override {
    for (;;) {
      if (pendingAt_ < pending_.size()) {
        const size_t n = std::min(size, pending_.size() - pendingAt_);
        std::memcpy(buffer, pending_.data() + pendingAt_, n);
        pendingAt_ += n;
        return n;
      }
      if (inMember_) {
        if (const size_t n = Inflate(buffer, size); n > 0) return n;
        continue;
      }
      if (!MoreInput()) return 0;
      StartMember();
    }
  }

  int32_t ArchivePercent() override {
    if (size_ <= 0) return 100;
    // Input read but not yet used does not count: at 131072 with 31072 bytes waiting, 100000 of
    // 200000 are done, 50 percent.
    const int64_t done = static_cast<int64_t>(std::ftell(file_)) - z_.avail_in;
    return static_cast<int32_t>(std::min<int64_t>(100, done * 100 / size_));
  }

 private:
  // Reads the next member's header, keeping what data comes with it.
  void StartMember() {
    // The reset drops zlib's link to the header but keeps the unused input, so the header is
    // attached after it.
    inflateReset(&z_);
    header_ = gz_header{};
    std::memset(name_, 0, sizeof name_);
    header_.name = reinterpret_cast<Bytef*>(name_);
    // zlib does not terminate a name that fills the space; the spare zero byte does.
    header_.name_max = sizeof name_ - 1;
    inflateGetHeader(&z_, &header_);
    inMember_ = true;
    pending_.clear();
    pendingAt_ = 0;
    while (header_.done == 0 && inMember_) {
      char block[kChunk];
      const size_t n = Inflate(block, sizeof block);
      pending_.append(block, n);
    }
  }

  // True while another member follows; anything else after a member (zero
  // padding, other data) is a tail that gzip ignores too.
  bool MoreInput() {
    // A member may end one byte before the buffer does; that byte is kept and the next read behind
    // it, to test both.
    if (z_.avail_in < 2) Fill();
    return z_.avail_in >= 2 && z_.next_in[0] == 0x1f && z_.next_in[1] == 0x8b;
  }

  // Reads on after the input not yet used.
  bool Fill() {
    if (z_.avail_in > 0) std::memmove(in_, z_.next_in, z_.avail_in);
    const size_t n = std::fread(in_ + z_.avail_in, 1, sizeof in_ - z_.avail_in, file_);
    if (std::ferror(file_)) throw EArchiveError("Cannot read archive");
    z_.next_in = in_;
    z_.avail_in += static_cast<uInt>(n);
    return n > 0;
  }

  // gzip -N takes the last part of a stored name.
  std::string StoredName() const {
    const std::string stored = name_;
    // Without a slash, npos + 1 is 0 and the whole name stays; "dir/" leaves nothing and takes the
    // default.
    const std::string last = stored.substr(stored.rfind('/') + 1);
    return last.empty() || last == "." || last == ".." ? defaultName_ : last;
  }

  // Returns once some data came out, the buffer is full or the member
  // ended.
  size_t Inflate(char* buffer, size_t size) {
    z_.next_out = reinterpret_cast<Bytef*>(buffer);
    z_.avail_out = static_cast<uInt>(size);
    while (z_.avail_out == size) {
      if (z_.avail_in == 0 && !Fill()) Broken("the data ends in the middle of a member");
      const int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        inMember_ = false;
        break;
      }
      // The checksum comes after the data, so a mismatch can show up when earlier blocks were
      // already handed out.
      if (rc != Z_OK) Broken(z_.msg ? z_.msg : "bad data");
    }
    return size - z_.avail_out;
  }

  std::FILE* file_;
  int64_t size_;
  std::string defaultName_;
  z_stream z_{};
  gz_header header_{};
  char name_[1024] = {};
  unsigned char in_[kChunk] = {};
  bool inMember_ = false;
  bool opened_ = false;  // Next gave the entry
  std::string pending_;
  size_t pendingAt_ = 0;
};

}  // namespace

std::unique_ptr<TEntrySource> OpenGzipSource(std::FILE* file, int64_t size, const std::string& defaultName) {
  return std::make_unique<TGzipSource>(file, size, defaultName);
}

}  // namespace quaver
