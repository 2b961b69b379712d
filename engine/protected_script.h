// Protected script files: the tag "VLMESF_QXT", a flag byte and a stored key
// block of 1024 bytes, then the script's bytes, each lowered by a byte of a
// key stream of period 1025 (the key block and one zero byte) that restarts
// at every chunk of 256,000 bytes. A file without the tag is a plain script.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/script_reader.h"

namespace quaver {

class TStream64;

inline constexpr char ProtectedScriptTag[] = "VLMESF_QXT";
inline constexpr int64_t ProtectedTagSize = 10;
inline constexpr int64_t ScriptKeyBlockSize = 1024;
inline constexpr int64_t ProtectedHeaderSize = ProtectedTagSize + 1 + ScriptKeyBlockSize;  // 1035

// The stored block turned by 768 bytes: its last 256 bytes, then its first 768.
std::string EffectiveKeyBlock(const std::string& storedBlock);
// The key block of a password-protected file: each byte lowered by the
// password's key text, repeated end to end.
std::string ApplyScriptPassword(const std::string& keyBlock, const std::string& password);
// Removes the protection in place. dataOffset is the offset of the text's
// first byte from the end of the header, so the key stream restarts at
// every chunk boundary whatever piece of the file is decoded.
void DecodeProtectedText(std::string& text, const std::string& keyBlock, int64_t dataOffset);

// Reads a script file, removing the protection when the file has it. The
// key block goes into the engine's own field, which keeps it after the run.
class TProtectedScriptSource : public TScriptSource {
 public:
  // onError receives a failure of the header that must end the run.
  TProtectedScriptSource(TStream64& stream, std::string& keyBlock, const std::string& password,
                         std::function<void(const std::string&)> onError);
  std::string ReadChunk() override;

 private:
  // False when the run must end.
  bool ReadHeader();

  TStream64& stream_;
  TStreamScriptSource plain_;
  std::string& keyBlock_;
  const std::string& password_;
  std::function<void(const std::string&)> onError_;
  bool started_ = false;
  bool ended_ = false;
  int64_t dataOffset_ = 0;
};

}  // namespace quaver
