// File streams: byte and line access to files through handles that the
// running block owns. Sharing modes are accepted and not enforced.
#include "block/block_error.h"
#include "block/vlm_block.h"
#include "builtins/arguments.h"
#include "builtins/block_file_stream.h"
#include "builtins/builtins.h"
#include "builtins/large_integers.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/handle_table.h"

namespace quaver {
namespace {

// Modes from this value up are shifted down by it before they are checked: 65538 is treated as 2.
constexpr int32_t kModeBase = 65536;

// Null when no live TBlockFileStream is under the handle. The pointer is borrowed, since the
// stream belongs to the block that vlmc_fs_OpenFile added it to.
TBlockFileStream* StreamOf(const Variant& handle) {
  return HandleTable::Instance().Lookup<TBlockFileStream>(handle.AsInteger()).get();
}

// The stream behind a handle the block opened and has not closed.
TBlockFileStream& OwnStream(TVLMBlock* block, const Variant& handle) {
  TBlockFileStream* stream = StreamOf(handle);
  // The lookup must succeed before ownership is asked about; a stream opened by another block is
  // refused just like a closed one.
  if (!stream || !block || !block->OwnsObject(stream))
    throw Exception("Invalid file handle " + handle.AsString() + ": no file stream of this block is open under it");
  return *stream;
}

// Answers the new handle, or NULL when there is no block, the mode is out of range or the file
// cannot be opened.
void vlmc_fs_OpenFile(TVarItemList& args, TVLMBlock* block, Variant& result) {
  int32_t mode = PopValue(args).AsInteger();
  const std::string fileName = NormalizePathDelimiters(PopValue(args).AsString());
  result = Variant::Null();
  if (mode >= kModeBase) mode -= kModeBase;
  if (!block || mode < 0 || mode > fmCreate) return;
  // Only the two low bits choose the access, which drops the sharing bits: 66 (64 + 2) opens with
  // access 2. fmCreate is tested first because the mask would destroy it.
  const uint16_t access = mode == fmCreate ? fmCreate : static_cast<uint16_t>(mode & 3);
  try {
    auto* stream = new TBlockFileStream(fileName, access, [block] { block->RaiseIfStopped(); });
    // From here the block owns the stream, which is what OwnStream and vlmc_fs_CloseFile check
    // later.
    block->AddOwnedObject(stream);
    result = stream->Handle();
  } catch (const EVLMBlockError&) {
    throw;  // a stop ended the wait for a FIFO's other end
  } catch (const Exception&) {
  }
}

// Answers 0 whether or not anything was closed. A handle that is stale, belongs to another block
// or does not convert to a number is ignored without an error.
void vlmc_fs_CloseFile(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant handle = PopValue(args);
  result = 0;
  try {
    TBlockFileStream* stream = StreamOf(handle);
    if (!stream || !block || !block->OwnsObject(stream)) return;
    // Taken off the block's list before the delete, so that the block is not left owning a freed
    // object.
    block->RemoveOwnedObject(stream);
    delete stream;
  } catch (const Exception&) {
  }
}

// Answers the number of bytes written; 0 when the handle names no stream, and for NULL, which is
// written as an empty string.
void vlmc_fs_WriteString(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant value = PopValue(args);
  const Variant handle = PopValue(args);
  result = 0;
  TBlockFileStream* stream = StreamOf(handle);
  if (!stream) return;
  const std::string bytes = value.IsNull() ? std::string() : value.AsString();
  stream->Write(bytes);
  result = IntegerOrLarge(static_cast<int64_t>(bytes.size()));
}

void vlmc_fs_ReadString(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant count = PopValue(args);
  const Variant handle = PopValue(args);
  result = Variant::Null();
  TBlockFileStream* stream = StreamOf(handle);
  if (!stream) return;
  // A NULL count reads the rest of the file: at position 40 of 100 bytes it asks for 60.
  result = stream->Read(count.IsNull() ? stream->Size() - stream->Position() : count.AsInt64());
}

// The line end is written and counted too, so "abc" answers 5. An invalid handle raises an error
// here, where vlmc_fs_WriteString answers 0.
void vlmc_fs_Writeln(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const std::string line = PopValue(args).AsString() + "\r\n";
  TBlockFileStream& stream = OwnStream(block, PopValue(args));
  stream.Write(line);
  result = IntegerOrLarge(static_cast<int64_t>(line.size()));
}

void vlmc_fs_Readln(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // Outside the try on purpose of effect: an invalid handle is reported, while a failed read below
  // is swallowed and leaves the result as it came in.
  TBlockFileStream& stream = OwnStream(block, PopValue(args));
  try {
    result = stream.ReadLine();
  } catch (const Exception&) {
  }
}

void vlmc_fs_Eof(TVarItemList& args, TVLMBlock* block, Variant& result) {
  TBlockFileStream& stream = OwnStream(block, PopValue(args));
  // A position beyond the end counts as the end as well, and an empty file is at its end at once
  // (0 >= 0).
  result = stream.Position() >= stream.Size();
}

void vlmc_fs_Size(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = IntegerOrLarge(OwnStream(block, PopValue(args)).Size());
}

void vlmc_fs_Position(TVarItemList& args, TVLMBlock* block, Variant& result) {
  result = IntegerOrLarge(OwnStream(block, PopValue(args)).Position());
}

// Answers the position that Seek returns, or -1 without moving when the origin is above soEnd. An
// origin of -1 becomes 65535 in the cast and is refused that way.
void vlmc_fs_Seek(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const uint16_t origin = static_cast<uint16_t>(PopValue(args).AsInteger());
  const int64_t offset = PopValue(args).AsInt64();
  TBlockFileStream& stream = OwnStream(block, PopValue(args));
  result = -1;
  if (origin <= soEnd) result = IntegerOrLarge(stream.Seek(offset, static_cast<TSeekOrigin>(origin)));
}

void vlmc_fs_SetSize(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const int64_t size = PopValue(args).AsInt64();
  TBlockFileStream& stream = OwnStream(block, PopValue(args));
  result = 0;
  stream.SetSize(size);
  // The size is read back from the stream, so the answer is what the file has now and not merely
  // what was asked for.
  result = IntegerOrLarge(stream.Size());
}

}  // namespace

void RegisterFileStreamBuiltins(TVLMBlockFunctions& functions) {
  // The count in each row equals the number of values its handler pops, and the two have to change
  // together.
  RegisterRows(functions, {
      {"vlmc_fs_OpenFile", 2, "\"FileName : string\", \"Mode : integer\"", vlmc_fs_OpenFile},
      {"vlmc_fs_WriteString", 2, "\"FileHandle : variant\", \"Value : string\"", vlmc_fs_WriteString},
      {"vlmc_fs_ReadString", 2, "\"FileHandle : variant\", \"Count : integer\"", vlmc_fs_ReadString},
      {"vlmc_fs_CloseFile", 1, "\"FileHandle : variant\"", vlmc_fs_CloseFile},
      {"vlmc_fs_Readln", 1, "\"FileHandle : variant\"", vlmc_fs_Readln},
      {"vlmc_fs_Writeln", 2, "\"FileHandle : variant\", \"Value : string\"", vlmc_fs_Writeln},
      {"vlmc_fs_Eof", 1, "\"FileHandle : variant\"", vlmc_fs_Eof},
      {"vlmc_fs_Size", 1, "\"FileHandle : variant\"", vlmc_fs_Size},
      {"vlmc_fs_Position", 1, "\"FileHandle : variant\"", vlmc_fs_Position},
      {"vlmc_fs_Seek", 3, "\"FileHandle : variant\", \"Offset : integer\",  \"Origin : integer\"", vlmc_fs_Seek},
      {"vlmc_fs_SetSize", 2, "\"FileHandle : variant\", \"NewSize : integer\"", vlmc_fs_SetSize},
  });
}

}  // namespace quaver
