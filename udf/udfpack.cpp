#include "udf/udfpack.h"

#include <ib_util.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "udf/blob_io.h"
#include "udf/isc_time.h"
#include "udf/memo_lines.h"

namespace quaver {

namespace {

using udf::ForEachChunk;
using udf::HasBlob;
using udf::ReadBlob;
using udf::WriteBlob;

// Runs body and answers its result; nothing it throws, ours or the engine's
// from a blob callback, reaches the engine's caller.
template <class Result, class Body>
Result Guarded(Result fallback, Body body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

template <class Body>
void Guarded(Body body) noexcept {
  try {
    body();
  } catch (...) {
  }
}

// No CSTRING the engine passes is longer than this.
constexpr size_t kMaxCStringLength = 32767;

std::string_view CString(const char* value) {
  if (value == nullptr) return {};
  return {value, strnlen(value, kMaxCStringLength)};
}

// The declared length of the string results. The engine keeps only the low
// 16 bits of a longer result's length; one byte more than declared it
// refuses with its truncation error, so no result is ever longer than that.
constexpr size_t kMaxResultLength = 32765;
constexpr size_t kRefusedResultLength = kMaxResultLength + 1;

ISC_LONG ValueOf(const ISC_LONG* value) { return value != nullptr ? *value : 0; }

// A copy of text with a terminating zero, from the engine's allocator.
char* NewCString(std::string_view text) {
  auto* copy = static_cast<char*>(ib_util_malloc(static_cast<long>(text.size() + 1)));
  if (copy == nullptr) return nullptr;
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

ISC_TIMESTAMP* NewTimestamp(const ISC_TIMESTAMP& value) {
  auto* copy = static_cast<ISC_TIMESTAMP*>(ib_util_malloc(sizeof(ISC_TIMESTAMP)));
  if (copy != nullptr) *copy = value;
  return copy;
}

// Writes the bytes of value, trailing zeros dropped, to the result blob.
template <class T>
void WriteTrimmed(const T* value, BLOBCALLBACK result) {
  if (value == nullptr) return;
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, value, sizeof(T));
  WriteBlob(bytes, udf::TrimTrailingZeros(bytes, sizeof(T)), result);
}

// Up to sizeof(T) leading bytes of the blob in a zeroed T.
template <class T>
T ReadInto(BLOBCALLBACK blob) {
  unsigned char bytes[sizeof(T)];
  ReadBlob(blob, bytes, sizeof(T));
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

void CopyBlob(BLOBCALLBACK from, BLOBCALLBACK to) {
  ForEachChunk(from, [to](const unsigned char* data, size_t length) { WriteBlob(data, length, to); });
}

bool SameContent(BLOBCALLBACK a, BLOBCALLBACK b, size_t length) {
  std::vector<unsigned char> chunk_a(udf::kReadChunk);
  std::vector<unsigned char> chunk_b(udf::kReadChunk);
  unsigned char* data_a = chunk_a.data();
  unsigned char* data_b = chunk_b.data();
  while (length > 0) {
    const size_t wanted = length < udf::kReadChunk ? length : udf::kReadChunk;
    if (ReadBlob(a, data_a, wanted) != wanted || ReadBlob(b, data_b, wanted) != wanted) return false;
    if (std::memcmp(data_a, data_b, wanted) != 0) return false;
    length -= wanted;
  }
  return true;
}

// Start and count as unsigned numbers: a negative start lies past the end,
// a negative count reaches to it.
char* CopyRange(std::string_view text, uint32_t start, uint32_t count) {
  if (text.empty() || start == 0 || start > text.size() || count == 0) return nullptr;
  return NewCString(text.substr(start - 1, count));
}

}  // namespace

extern "C" {

ISC_TIMESTAMP* NowUTC() {
  return Guarded<ISC_TIMESTAMP*>(nullptr, [] {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    return gmtime_r(&now, &utc) != nullptr ? NewTimestamp(udf::EncodeIscTimestamp(utc)) : nullptr;
  });
}

ISC_LONG Cmp_Blobs(BLOBCALLBACK a, BLOBCALLBACK b) {
  return Guarded<ISC_LONG>(0, [=] {
    if (HasBlob(a) != HasBlob(b)) return 0;
    if (!HasBlob(a)) return 1;
    const size_t length = udf::BlobTotalLength(a);
    if (length != udf::BlobTotalLength(b)) return 0;
    return SameContent(a, b, length) ? 1 : 0;
  });
}

void Integer_To_Blob(const ISC_LONG* value, BLOBCALLBACK result) {
  Guarded([=] { WriteTrimmed(value, result); });
}

void Double_To_Blob(const double* value, BLOBCALLBACK result) {
  Guarded([=] { WriteTrimmed(value, result); });
}

void TimeStamp_To_Blob(const ISC_TIMESTAMP* value, BLOBCALLBACK result) {
  Guarded([=] { WriteTrimmed(value, result); });
}

void String_To_Blob(const char* value, BLOBCALLBACK result) {
  Guarded([=] {
    if (value == nullptr) return;
    const std::string text(CString(value));
    // The terminating zero goes into the blob too.
    WriteBlob(reinterpret_cast<const unsigned char*>(text.c_str()), text.size() + 1, result);
  });
}

void Concat_Blobs(BLOBCALLBACK a, BLOBCALLBACK b, BLOBCALLBACK result) {
  Guarded([=] {
    CopyBlob(a, result);
    CopyBlob(b, result);
  });
}

ISC_LONG Blob_To_Integer(BLOBCALLBACK blob) {
  return Guarded<ISC_LONG>(0, [=] { return ReadInto<ISC_LONG>(blob); });
}

double Blob_To_Double(BLOBCALLBACK blob) {
  return Guarded<double>(0, [=] { return ReadInto<double>(blob); });
}

ISC_TIMESTAMP* Blob_To_TimeStamp(BLOBCALLBACK blob) {
  return Guarded<ISC_TIMESTAMP*>(nullptr, [=] {
    const auto value = ReadInto<ISC_TIMESTAMP>(blob);
    // Bytes that are no timestamp the engine can show give NULL.
    return udf::IsValidIscTimestamp(value) ? NewTimestamp(value) : nullptr;
  });
}

char* Blob_To_String(BLOBCALLBACK blob) {
  return Guarded<char*>(nullptr, [=] {
    const size_t length = std::min(udf::BlobTotalLength(blob), kRefusedResultLength);
    auto* text = static_cast<char*>(ib_util_malloc(static_cast<long>(length + 1)));
    if (text == nullptr) return text;
    ReadBlob(blob, reinterpret_cast<unsigned char*>(text), length);
    text[length] = '\0';
    return text;
  });
}

ISC_LONG Blob_Length(BLOBCALLBACK blob) {
  return Guarded<ISC_LONG>(0, [=] { return static_cast<ISC_LONG>(udf::BlobTotalLength(blob)); });
}

ISC_LONG String_Length(const char* value) {
  return Guarded<ISC_LONG>(0, [=] { return static_cast<ISC_LONG>(CString(value).size()); });
}

char* String_Copy(const char* value, const ISC_LONG* start, const ISC_LONG* count) {
  return Guarded<char*>(nullptr, [=] {
    if (start == nullptr || count == nullptr) return static_cast<char*>(nullptr);
    return CopyRange(CString(value), static_cast<uint32_t>(*start), static_cast<uint32_t>(*count));
  });
}

ISC_LONG Memo_Line_Count(BLOBCALLBACK blob) {
  return Guarded<ISC_LONG>(0, [=] {
    udf::MemoLineCounter counter;
    ForEachChunk(blob, [&counter](const unsigned char* data, size_t length) { counter.Feed(data, length); });
    return counter.Count();
  });
}

char* Memo_Get_Line(BLOBCALLBACK blob, const ISC_LONG* line) {
  return Guarded<char*>(nullptr, [=] {
    if (line == nullptr) return static_cast<char*>(nullptr);
    if (*line < 0) return NewCString({});
    udf::MemoLineReader reader(static_cast<uint32_t>(*line), kRefusedResultLength);
    ForEachChunk(blob, [&reader](const unsigned char* data, size_t length) { reader.Feed(data, length); });
    return NewCString(reader.Line());
  });
}

ISC_LONG Bit_And(const ISC_LONG* a, const ISC_LONG* b) { return ValueOf(a) & ValueOf(b); }

ISC_LONG Bit_Or(const ISC_LONG* a, const ISC_LONG* b) { return ValueOf(a) | ValueOf(b); }

ISC_LONG Bit_Not(const ISC_LONG* a) { return ~ValueOf(a); }

ISC_LONG Bit_Xor(const ISC_LONG* a, const ISC_LONG* b) { return ValueOf(a) ^ ValueOf(b); }

// The same functions under their names with a leading underscore.
#define UDFPACK_ALIAS(name) UDFPACK_API decltype(name) _##name __attribute__((alias(#name)));
UDFPACK_ALIAS(NowUTC)
UDFPACK_ALIAS(Cmp_Blobs)
UDFPACK_ALIAS(Integer_To_Blob)
UDFPACK_ALIAS(Double_To_Blob)
UDFPACK_ALIAS(TimeStamp_To_Blob)
UDFPACK_ALIAS(String_To_Blob)
UDFPACK_ALIAS(Concat_Blobs)
UDFPACK_ALIAS(Blob_To_Integer)
UDFPACK_ALIAS(Blob_To_Double)
UDFPACK_ALIAS(Blob_To_TimeStamp)
UDFPACK_ALIAS(Blob_To_String)
UDFPACK_ALIAS(Blob_Length)
UDFPACK_ALIAS(String_Length)
UDFPACK_ALIAS(String_Copy)
UDFPACK_ALIAS(Memo_Line_Count)
UDFPACK_ALIAS(Memo_Get_Line)
UDFPACK_ALIAS(Bit_And)
UDFPACK_ALIAS(Bit_Or)
UDFPACK_ALIAS(Bit_Not)
UDFPACK_ALIAS(Bit_Xor)
#undef UDFPACK_ALIAS

}  // extern "C"

}  // namespace quaver
