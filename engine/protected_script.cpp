/*
 * Turns the bytes of a script stream into plain script text, whether or not the stream is
 * protected. The first ReadChunk call has ReadHeader settle which it is; for a protected stream
 * the finished key block lands in the string shared with the engine. Later chunks are decoded only
 * while that string is non-empty, so it must be empty before the first read, as ExecuteScript
 * leaves it. A header failure ends the source for good.
 */
#include "engine/protected_script.h"

#include <cstring>

#include "engine/stream64.h"
#include "engine/unix_crypt.h"

namespace quaver {
namespace {

constexpr int64_t kKeyStreamPeriod = ScriptKeyBlockSize + 1;
constexpr size_t kTurn = 768;

bool HasTag(const std::string& head) {
  return head.size() >= static_cast<size_t>(ProtectedTagSize) &&
         std::memcmp(head.data(), ProtectedScriptTag, static_cast<size_t>(ProtectedTagSize)) == 0;
}

}  // namespace

std::string EffectiveKeyBlock(const std::string& storedBlock) {
  // A block of another size comes back unchanged, and DecodeProtectedText then leaves the text
  // alone.
  if (storedBlock.size() != static_cast<size_t>(ScriptKeyBlockSize)) return storedBlock;
  // Stored byte 768 becomes byte 0, and stored byte 0 becomes byte 256.
  return storedBlock.substr(kTurn) + storedBlock.substr(0, kTurn);
}

std::string ApplyScriptPassword(const std::string& keyBlock, const std::string& password) {
  const std::string keyText = DeriveScriptKey(password);
  if (keyText.empty()) return keyBlock;
  std::string result = keyBlock;
  // The subtraction wraps modulo 256: 0x10 less 0x20 gives 0xF0.
  for (size_t i = 0; i < result.size(); ++i)
    result[i] = static_cast<char>(static_cast<unsigned char>(result[i]) -
                                  static_cast<unsigned char>(keyText[i % keyText.size()]));
  return result;
}

void DecodeProtectedText(std::string& text, const std::string& keyBlock, int64_t dataOffset) {
  if (keyBlock.size() != static_cast<size_t>(ScriptKeyBlockSize)) return;
  for (size_t j = 0; j < text.size(); ++j) {
    // The period does not divide the chunk: offset 255999 uses k = 774, and offset 256000 starts
    // again at k = 0.
    const int64_t inChunk = (dataOffset + static_cast<int64_t>(j)) % ScriptChunkSize;
    const int64_t k = inChunk % kKeyStreamPeriod;
    // At k = 1024 the key is zero, so that byte passes through unchanged.
    const unsigned char key = k < ScriptKeyBlockSize ? static_cast<unsigned char>(keyBlock[static_cast<size_t>(k)]) : 0;
    text[j] = static_cast<char>(static_cast<unsigned char>(text[j]) - key);
  }
}

TProtectedScriptSource::TProtectedScriptSource(TStream64& stream, std::string& keyBlock, const std::string& password,
                                               std::function<void(const std::string&)> onError)
    : stream_(stream), plain_(stream), keyBlock_(keyBlock), password_(password), onError_(std::move(onError)) {}

std::string TProtectedScriptSource::ReadChunk() {
  if (!started_) {
    started_ = true;
    if (!ReadHeader()) ended_ = true;
  }
  if (ended_) return {};
  std::string chunk = plain_.ReadChunk();
  if (!keyBlock_.empty()) {
    DecodeProtectedText(chunk, keyBlock_, dataOffset_);
    // Counts the bytes decoded so far, so pieces of any length stay in step with the key stream.
    dataOffset_ += static_cast<int64_t>(chunk.size());
  }
  return chunk;
}

bool TProtectedScriptSource::ReadHeader() {
  // A stream already past its start is not searched for a tag.
  if (stream_.Position() != 0) return true;
  const int64_t size = stream_.Size();
  std::string head(static_cast<size_t>(ProtectedTagSize + 1), '\0');
  const int32_t got = stream_.Read(head.data(), static_cast<int32_t>(head.size()));
  // A failed or empty read leaves no head, which counts as untagged.
  head.resize(static_cast<size_t>(got > 0 ? got : 0));
  if (!HasTag(head)) {
    // A plain script's UTF-8 byte-order mark is no part of its text.
    stream_.SetPosition(static_cast<int64_t>(Utf8BomSize(head)));
    return true;
  }
  // A tagged file too short for its key block is a protected file cut short:
  // read as text it would only send the key's bytes to the server.
  if (size < ProtectedHeaderSize) {
    onError_("Protected script file is incomplete: its key block is cut short");
    return false;
  }
  std::string stored(static_cast<size_t>(ScriptKeyBlockSize), '\0');
  stream_.ReadBuffer(stored.data(), static_cast<int32_t>(stored.size()));
  const std::string effective = EffectiveKeyBlock(stored);
  if (head[static_cast<size_t>(ProtectedTagSize)] == 0) {
    keyBlock_ = effective;
    return true;
  }
  if (password_.empty()) {
    keyBlock_ = effective;  // the file is protected, readable or not
    onError_("Script is password-protected but no password specified!");
    return false;
  }
  keyBlock_ = ApplyScriptPassword(effective, password_);
  return true;
}

}  // namespace quaver
