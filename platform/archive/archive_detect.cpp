/*
 * Decides which archive type a file or a byte string holds by looking at its first and last bytes.
 * Both entry points cut their input into a probe and hand it to Detect, where the first test that
 * matches gives the answer, so the order of the tests is part of the result. Gzip and bzip2 heads
 * are partly unpacked to see whether a tar is inside, and executables are searched for an archive
 * behind their stub. No state is kept between calls.
 */
#include "platform/archive/archive_detect.h"

#include <archive.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <fstream>

#include "platform/archive/archive_error.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

constexpr size_t kHead = 64 * 1024;
// An end record is 22 bytes and may be followed by a comment of up to 65535, so a tail of this
// size still reaches it behind the longest comment.
constexpr size_t kTail = 64 * 1024 + 22;
constexpr size_t kBzipHead = 1024 * 1024;  // enough for a whole first block

const char* const kNames[] = {
    "atNA",   "atUnsupported", "atFileOpenErr", "atUnknown", "atAce",   "atAceExe", "atArc",    "atArcExe",
    "atArj",  "atArjExe",      "atB64",         "atUUE",     "atBh",    "atBhExe",  "atBz2",    "atCab",
    "atCabExe", "atGZip",      "atHA",          "atJar",     "atJarExe", "atLha",   "atLhaExe", "atLzh",
    "atLzhExe", "atMsGZ",      "atPak",         "atPakExe",  "atRar",   "atRarExe", "atTar",    "atTarGZip",
    "atTarBZip", "atZip",      "atZipExe",      "atZipDS",   "atZipMV", "atZoo",
};
// Ties the table's length to the enum, whose last value is atZoo. It can't notice a wrong order: a
// new type needs its name at the same position here.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == atZoo + 1);

// The first and last bytes of an archive and the name it goes by.
struct TProbe {
  // For a small input Head and Tail hold the same bytes.
  std::string Head;
  std::string Tail;
  std::string Name;
};

bool At(const std::string& bytes, size_t offset, const std::string& signature) {
  // An offset beyond the end gives false, so callers may test short inputs without checking their
  // length first.
  return bytes.size() >= offset + signature.size() && bytes.compare(offset, signature.size(), signature) == 0;
}

uint16_t Word(const std::string& bytes, size_t offset) {
  // Low byte first: 34 12 gives 0x1234. The caller must make sure that offset + 1 is inside bytes.
  // The casts keep bytes above 0x7f from being sign-extended.
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[offset]) | static_cast<uint8_t>(bytes[offset + 1]) << 8);
}

const std::string kLocal("PK\x03\x04", 4);
const std::string kEnd("PK\x05\x06", 4);
const std::string kSplit("PK\x07\x08", 4);
const std::string kRar("Rar!\x1a\x07", 6);
// The length is given because the zeros would otherwise end the string after "MSCF".
const std::string kCab("MSCF\0\0\0\0", 8);

// The offset of the zip end record in the tail, or npos.
size_t EndRecord(const std::string& tail) {
  // Keeps the subtraction below from wrapping. The search runs backwards from the last place where
  // a whole record still fits.
  if (tail.size() < 22) return std::string::npos;
  return tail.rfind(kEnd, tail.size() - 22);
}

bool HasManifest(const TProbe& probe) {
  // Zip keeps entry names uncompressed, in local headers and central directory alike, so a plain
  // search finds them.
  return probe.Head.find("META-INF/MANIFEST.MF") != std::string::npos ||
         probe.Tail.find("META-INF/MANIFEST.MF") != std::string::npos;
}

bool IsLhaHeader(const std::string& bytes, size_t offset) {
  // The method mark stands at offset + 2 to offset + 6: in "-lh5-" the 'h' is at offset + 4 and
  // the closing '-' at offset + 6.
  if (!At(bytes, offset + 2, "-l") || bytes.size() < offset + 7 || bytes[offset + 6] != '-') return false;
  const char kind = bytes[offset + 4];
  return kind == 'h' || kind == 'z';
}

bool LzhSpelling(const std::string& name) { return LowerCase(name).ends_with(".lzh"); }

bool IsTarHeader(const std::string& block) {
  if (block.size() < 512) return false;
  if (At(block, 257, "ustar")) return true;
  // An old tar header: its checksum field is the sum of its bytes with the
  // field itself read as blanks.
  unsigned sum = 0;
  for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<uint8_t>(block[i]);
  const std::string field = block.substr(148, 8);
  char* end = nullptr;
  const unsigned long stored = std::strtoul(field.c_str(), &end, 8);
  // Requiring a first byte other than zero and at least one octal digit rejects a zero block,
  // which IsEmptyTar deals with.
  return block[0] != '\0' && end != field.c_str() && stored == sum;
}

// A tar without entries: nothing but zero blocks, at least the two that end
// a tar, the whole file in the probe's head.
bool IsEmptyTar(const TProbe& probe) {
  const std::string& h = probe.Head;
  // A head shorter than its limit can't have been cut, so it is the whole input.
  const bool whole = h.size() < kHead && h.size() == probe.Tail.size();
  return whole && h.size() >= 1024 && h.size() % 512 == 0 && h.find_first_not_of('\0') == std::string::npos;
}

// The first 512 bytes inside a gzip stream.
std::string GunzipHead(const std::string& bytes) {
  z_stream z{};
  // 15 is the largest window; adding 16 makes zlib expect a gzip header.
  if (inflateInit2(&z, 16 + 15) != Z_OK) return {};
  std::string out(512, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = 512;
  inflate(&z, Z_SYNC_FLUSH);
  // The head often stops in mid-stream, so what counts is how much came out. Fewer than 512 bytes
  // fail IsTarHeader, and the type stays atGZip.
  out.resize(512 - z.avail_out);
  inflateEnd(&z);
  return out;
}

// The first 512 bytes inside a bzip2 stream.
std::string BunzipHead(const std::string& bytes) {
  archive* a = archive_read_new();
  archive_read_support_filter_bzip2(a);
  // The raw format presents the unpacked stream as a single entry, whatever it contains.
  archive_read_support_format_raw(a);
  std::string out;
  archive_entry* entry = nullptr;
  if (archive_read_open_memory(a, bytes.data(), bytes.size()) == ARCHIVE_OK &&
      archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    out.resize(512);
    const la_ssize_t n = archive_read_data(a, out.data(), out.size());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  archive_read_free(a);
  return out;
}

bool IsEncodedLine(const std::string& head, const std::string& word) {
  size_t at = 0;
  while (at < head.size()) {
    if (At(head, at, word + " ")) {
      size_t digit = at + word.size() + 1;
      // The first line starting with the word decides, even if a later one would fit. In "begin
      // 644 a.txt" the digit looked at is the '6' at offset 6.
      return digit < head.size() && head[digit] >= '0' && head[digit] <= '7';
    }
    at = head.find('\n', at);
    if (at == std::string::npos) break;
    ++at;
  }
  return false;
}

TArcType SelfExtracting(const TProbe& probe) {
  const size_t end = EndRecord(probe.Tail);
  // The end record goes first, so a stub that also contains one of the marks below still counts as
  // a zip.
  if (end != std::string::npos) return HasManifest(probe) ? atJarExe : atZipExe;
  if (probe.Head.find(kRar) != std::string::npos) return atRarExe;
  if (probe.Head.find(kCab) != std::string::npos) return atCabExe;
  if (probe.Head.find("**ACE**") != std::string::npos) return atAceExe;
  for (size_t at = probe.Head.find("-lh"); at != std::string::npos; at = probe.Head.find("-lh", at + 1))
    if (at >= 2 && IsLhaHeader(probe.Head, at - 2)) return LzhSpelling(probe.Name) ? atLzhExe : atLhaExe;
  return atUnknown;
}

TArcType Zip(const TProbe& probe) {
  const std::string& h = probe.Head;
  if (At(h, 0, kSplit) || At(h, 0, "PK00")) return atZipDS;
  if (At(h, 0, kEnd)) return atZip;
  return HasManifest(probe) ? atJar : atZip;
}

TArcType Detect(const TProbe& probe) {
  const std::string& h = probe.Head;
  if (h.empty()) return atUnknown;
  // A central directory on a later disk: the last part of a split zip.
  const size_t end = EndRecord(probe.Tail);
  // Tested before the head, since the last part of a split zip can start in the middle of an
  // entry's data. The word 4 bytes into the record is its disk number, 0 for a zip in one piece.
  if (end != std::string::npos && end + 8 <= probe.Tail.size() && Word(probe.Tail, end + 4) > 0) return atZipMV;
  if (At(h, 0, "PK")) {
    const TArcType zip = Zip(probe);
    // "PK" alone is weak evidence: a plain atZip needs a full signature too, or the later tests
    // get their turn.
    if (zip != atZip || At(h, 0, kLocal) || At(h, 0, kEnd)) return zip;
  }
  if (At(h, 0, "\x1f\x8b")) return IsTarHeader(GunzipHead(h)) ? atTarGZip : atGZip;
  if (At(h, 0, "BZh") && h.size() > 3 && h[3] >= '1' && h[3] <= '9')
    return IsTarHeader(BunzipHead(h)) ? atTarBZip : atBz2;
  if (At(h, 0, kRar)) return atRar;
  if (At(h, 0, kCab)) return atCab;
  if (At(h, 7, "**ACE**")) return atAce;
  if (At(h, 0, "ZOO ") && At(h, 20, "\xdc\xa7\xc4\xfd")) return atZoo;
  if (IsLhaHeader(h, 0)) return LzhSpelling(probe.Name) ? atLzh : atLha;
  if (At(h, 0, "\x60\xea") && h.size() > 10) return atArj;
  if (At(h, 0, "BH\x05\x07")) return atBh;
  if (At(h, 0, "SZDD\x88\xf0\x27\x33")) return atMsGZ;
  // The literal is split because 'E' would be read as another digit of the hex escape. An
  // executable's answer is final, even atUnknown.
  if (At(h, 0, "MZ") || At(h, 0, "\x7f" "ELF")) return SelfExtracting(probe);
  if (IsTarHeader(h) || IsEmptyTar(probe)) return atTar;
  // Low four bits of 0 to 2, 14 or 15 pass: 0x21 does, 0x25 does not.
  if (At(h, 0, "HA") && h.size() > 4 && ((h[4] & 0x0f) <= 2 || (h[4] & 0x0f) >= 14)) return atHA;
  if (h[0] == '\x1a' && h.size() > 15 && h[1] >= 1 && h[1] <= 11 && h[2] > ' ')
    return h[1] >= 10 ? atPak : atArc;
  if (IsEncodedLine(h, "begin-base64")) return atB64;
  if (IsEncodedLine(h, "begin")) return atUUE;
  // An end record with something before it: a zip behind a stub.
  if (end != std::string::npos) return atZipExe;
  return atUnknown;
}

}  // namespace

const char* ArcTypeName(TArcType type) { return kNames[type]; }

// A path that stat can't reach passes without an exception. Links are followed, so a link to a
// regular file passes too.
void RequireRegularFile(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw EArchiveError("Archive is not a regular file: " + path);
}

TArcType DetectArchiveFile(const std::string& path) {
  // Opening a pipe would wait for a writer.
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return atFileOpenErr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return atFileOpenErr;
  const auto size = static_cast<size_t>(st.st_size);
  TProbe probe;
  probe.Name = path;
  probe.Head.resize(std::min(size, kHead));
  in.read(probe.Head.data(), static_cast<std::streamsize>(probe.Head.size()));
  // Bzip2 yields nothing before a block is complete, so the head is read again at the larger size.
  if (At(probe.Head, 0, "BZh")) {
    probe.Head.resize(std::min(size, kBzipHead));
    in.seekg(0);
    in.read(probe.Head.data(), static_cast<std::streamsize>(probe.Head.size()));
  }
  const size_t tail = std::min(size, kTail);
  probe.Tail.resize(tail);
  in.seekg(static_cast<std::streamoff>(size - tail));
  in.read(probe.Tail.data(), static_cast<std::streamsize>(tail));
  // A failed read or seek leaves the stream failed, so this one check covers them all, including a
  // file that became shorter after stat.
  if (!in) return atFileOpenErr;
  return Detect(probe);
}

TArcType DetectArchiveBytes(const std::string& bytes, const std::string& name) {
  TProbe probe;
  probe.Name = name;
  // The same limits as for files, so equal content and name give the same type either way.
  probe.Head = bytes.substr(0, At(bytes, 0, "BZh") ? kBzipHead : kHead);
  probe.Tail = bytes.size() > kTail ? bytes.substr(bytes.size() - kTail) : bytes;
  return Detect(probe);
}

}  // namespace quaver
