// Archives and compressed values: values deflated in memory, files packed
// into archives and archives unpacked, with the archive events reported to
// a callback block as records.
#include <filesystem>

#include "block/var.h"
#include "block/vlm_block.h"
#include "builtins/archive_file_list.h"
#include "builtins/archive_options.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/callback_block.h"
#include "platform/archive/archive_entry_source.h"
#include "platform/archive/archive_extract.h"
#include "platform/archive/archive_write.h"
#include "platform/archive/raw_deflate.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

// The options are taken and have no effect; NULL stays NULL. A stop ends
// the work between its steps.
void ConvertValue(TVarItemList& args, const TVLMBlock* block, Variant& result,
                  std::string (*convert)(const std::string&, const TEachTurn&)) {
  // Arguments lie on the stack with the last one on top, so the options have to come off before
  // the value beneath them can be reached.
  PopValue(args);
  const Variant value = PopValue(args);
  // Set before the conversion, so the result is already NULL if convert raises or the block is
  // stopped halfway.
  result = Variant::Null();
  // Handed to the converter as its turn callback, which lets a long conversion end by an
  // exception; without a block nothing can stop it.
  const auto stopIfAsked = [block] {
    if (block) block->RaiseIfStopped();
  };
  if (!value.IsNull()) result = Variant(convert(value.AsString(), stopIfAsked));
}

// Packs at level 9 as raw deflate data. Inflated reads the same raw form, so the two have to
// change together or values packed earlier no longer unpack.
std::string Deflated(const std::string& data, const TEachTurn& eachTurn) {
  return RawDeflate(data, 9, kZlibPiece, eachTurn);
}
std::string Inflated(const std::string& data, const TEachTurn& eachTurn) {
  return RawInflate(data, kZlibPiece, eachTurn);
}

void vlmc_CompressVar(TVarItemList& args, TVLMBlock* block, Variant& result) {
  ConvertValue(args, block, result, Deflated);
}

void vlmc_DecompressVar(TVarItemList& args, TVLMBlock* block, Variant& result) {
  ConvertValue(args, block, result, Inflated);
}

// Turns the archive events of one call into callback records; a stop of
// the block ends the work at its next event or block of bytes.
class TZipEventHandler {
 public:
  // Keeps the callback as a reference and the action as a bare pointer, so both must outlive the
  // handler. Its two users pass a local callback declared earlier and a string literal.
  TZipEventHandler(const TVLMBlock* block, TCallbackBlock& callback, const char* action)
      : block_(block), callback_(callback), action_(action) {}

  // The lambdas capture this handler, so the events may be used only while it lives. Both callers
  // keep it as a local for the whole archive call.
  TArchiveEvents Events() {
    TArchiveEvents events;
    events.EachTurn = [this] { StopIfAsked(); };
    // The file name is stored before the first event fires, because Fire puts it into this record
    // and into each later one until the next file begins.
    events.OnBegin = [this](const std::string& fileName, int32_t count) {
      fileName_ = fileName;
      Fire("FILEBEGIN", {{"COUNT", Variant(count)}});
    };
    events.OnProgress = [this](int32_t byFile, int32_t byArchive) {
      Fire("PROGRESS", {{"BYFILE", Variant(byFile)}, {"BYARCHIVE", Variant(byArchive)}});
    };
    // The argument is ignored: the record carries the name that the last OnBegin stored.
    events.OnRead = [this](const std::string&) { Fire("READ", {}); };
    events.OnTmpFileMoveBegin = [this](const std::string& archive, const std::string& tempName) {
      Fire("TMP_FILE_MOVE_BEGIN", {{"ARCHIVE", Variant(archive)}, {"TEMP_FILE_NAME", Variant(tempName)}});
    };
    events.OnTmpFileProgress = [this](int32_t byFile, int32_t byArchive) {
      Fire("TMP_FILE_PROGRESS", {{"BYFILE", Variant(byFile)}, {"BYARCHIVE", Variant(byArchive)}});
    };
    events.OnTmpFileMoveEnd = [this] { Fire("TMP_FILE_MOVE_END", {}); };
    // An error is not sent to the callback block as a record. It is thrown, so it leaves the
    // archive call and reaches the built-in's caller with the text, the file name and the detail
    // on separate lines.
    events.OnError = [](const std::string& text, const std::string& fileName, const std::string& detail) {
      throw Exception(text + "\r\nFile name: " + fileName + "\r\n" + detail);
    };
    return events;
  }

 private:
  // Builds the record from three fields common to all events, then the event's own. A progress
  // event during packing gives ACTION=COMPRESS, EVENT=PROGRESS, FILENAME, BYFILE, BYARCHIVE, in
  // that order.
  void Fire(const char* event, const TCallbackRecord& own) {
    // Checked ahead of the callback, so a block that was asked to stop does not run its callback
    // code once more.
    StopIfAsked();
    TCallbackRecord record{{"ACTION", Variant(std::string(action_))},
                           {"EVENT", Variant(std::string(event))},
                           {"FILENAME", Variant(fileName_)}};
    record.insert(record.end(), own.begin(), own.end());
    callback_.FireRecord(record);
  }

  void StopIfAsked() const {
    if (block_) block_->RaiseIfStopped();
  }

  const TVLMBlock* block_;
  TCallbackBlock& callback_;
  const char* action_;
  // Empty until the first OnBegin, so an event that comes earlier reports an empty FILENAME.
  std::string fileName_;
};

// The archivers of the ArcType argument; none for LHA, CAB and BlackHole
// here; false for a number that names no type.
bool ArchiveFormat(int32_t arcType, TArchiveFormat& format) {
  switch (arcType) {
    case atArgZip: format = TArchiveFormat::Zip; return true;
    case atArgGZip: format = TArchiveFormat::GZip; return true;
    case atArgBZip: format = TArchiveFormat::BZip2; return true;
    case atArgTar: format = TArchiveFormat::Tar; return true;
    case atArgJar: format = TArchiveFormat::Jar; return true;
    // Raised before any file is collected or written, since vlmc_CompressFile asks for the format
    // first.
    case atArgLha: throw Exception("LHA archives cannot be written: no archiver for this type");
    case atArgCab: throw Exception("CAB archives cannot be written: no archiver for this type");
    case atArgBlackHole: throw Exception("BlackHole archives cannot be written: no archiver for this type");
    // The format is left unset here, so the caller must not read it after a false.
    default: return false;
  }
}

TWriteSettings WriteSettings(TArchiveFormat format, const TCompressSettings& s) {
  TWriteSettings w;
  w.Format = format;
  // Storing means level 0. Any other method takes its level from the deflate type, so the method
  // itself matters here only as store or not store.
  w.Level = s.CompressMethod == cmStore ? 0 : DeflateLevel(s.DeflateType);
  w.Password = s.Password;
  w.PartSize = PartSizeInBytes(s);
  w.KeepExisting = true;
  // Add and move leave both this and ReadOnly false: for the writer they are the same job, and the
  // removal that makes a move happens later in vlmc_CompressFile.
  w.DropOnly = s.Switch == swDelete;
  w.ReadOnly = s.Switch == swRead;
  return w;
}

void vlmc_CompressFile(TVarItemList& args, TVLMBlock* block, Variant& result) {
  // The six pops run in the reverse of the registered parameter order; a new parameter has to be
  // added at the matching place in both.
  const Variant callbackText = PopValue(args);
  const std::string options = PopValue(args).AsString();
  const std::string arcName = PopValue(args).AsString();
  const int32_t arcType = PopValue(args).AsInteger();
  const std::string excludeSpec = PopValue(args).AsString();
  const std::string fileSpec = PopValue(args).AsString();
  // No later line assigns the result, so the call gives NULL whatever was packed.
  result = Variant::Null();
  TCallbackBlock callback(block, callbackText);
  TArchiveFormat format;
  // An unknown type number ends the call quietly with NULL, before the option string is looked at,
  // so a wrong option raises nothing in that case.
  if (!ArchiveFormat(arcType, format)) return;
  TCompressSettings settings;
  settings.Tag = arcType;
  // Must come before the files are collected and the write settings are built, as both read what
  // the options have set.
  ApplyCompressOptions(options, settings);
  TZipEventHandler handler(block, callback, "COMPRESS");
  std::vector<TArchiveItem> items = CollectArchiveItems(fileSpec, excludeSpec, settings, arcName);
  TWriteSettings write = WriteSettings(format, settings);
  // For a delete the file spec names entries to drop from the archive. "a.txt,b.txt" becomes two
  // masks, and the collected disk files are cleared so that none of them is packed.
  if (settings.Switch == swDelete) {
    TStringList masks;
    masks.SetCommaText(fileSpec);
    for (int i = 0; i < masks.Count(); ++i) write.DropExisting.push_back(masks[i]);
    items.clear();
  }
  WriteArchive(arcName, items, write, handler.Events());
  // Reached only when WriteArchive returned without an exception, so a failed or stopped move
  // leaves the source files on disk.
  if (settings.Switch != swMove) return;
  // Taking the error code keeps remove from throwing: a file that cannot be deleted stays, and the
  // loop goes on with the next one. Directories are left in place.
  std::error_code ignored;
  for (const TArchiveItem& item : items)
    if (!item.IsDir) std::filesystem::remove(item.DiskPath, ignored);
}

void vlmc_DecompressFile(TVarItemList& args, TVLMBlock* block, Variant& result) {
  const Variant callbackText = PopValue(args);
  const std::string options = PopValue(args).AsString();
  const std::string targetDir = PopValue(args).AsString();
  const std::string excludeSpec = PopValue(args).AsString();
  const std::string fileSpec = PopValue(args).AsString();
  const std::string arcName = PopValue(args).AsString();
  result = Variant::Null();
  TCallbackBlock callback(block, callbackText);
  TDecompressSettings settings;
  RequireRegularFile(arcName);
  // The type comes from the archive file and not from an argument, and it is settled before the
  // options are applied, so an unsupported archive is reported ahead of a wrong option.
  settings.Tag = DetectArchiveFile(arcName);
  if (!CanExtract(settings.Tag)) throw Exception("Unsupported archive type");
  ApplyDecompressOptions(options, settings);
  TExtractSettings extract;
  TStringList list;
  // A blank file spec selects everything through "*.*", while a blank exclude spec below adds no
  // such mask.
  list.SetCommaText(Trim(fileSpec).empty() ? "*.*" : fileSpec);
  for (int i = 0; i < list.Count(); ++i) extract.FileSpec.push_back(list[i]);
  // The list is used a second time, which is possible because the file masks have already been
  // copied out.
  list.SetCommaText(excludeSpec);
  for (int i = 0; i < list.Count(); ++i) extract.ExcludeSpec.push_back(list[i]);
  extract.TargetDir = targetDir;
  // Existing files are replaced in just one case: mode omOverwrite with no confirmation asked for.
  // The defaults start at omSkip, so without options they are kept.
  if (settings.OverwriteMode == omSkip) settings.ConfirmOverwrites = true;
  // Asked about an existing file, the handler answers skip.
  extract.Overwrite = settings.OverwriteMode == omOverwrite && !settings.ConfirmOverwrites;
  extract.UseStoredDirs = settings.UseStoredDirs;
  extract.RestoreFileAttr = settings.RestoreFileAttr;
  // Two of the three date settings, daFileDate and daMaxFileDate, keep the stored times; daSysDate
  // alone turns this off.
  extract.KeepTimes = settings.DateAttribute != daSysDate;
  extract.Password = settings.Password;
  TZipEventHandler handler(block, callback, "DECOMPRESS");
  result = ExtractArchive(arcName, settings.Tag, extract, handler.Events());
}

}  // namespace

// The number in each row is the count of arguments, which has to equal the pops made by its
// function: two for the value pair, six for the file pair.
void RegisterArchiveBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_CompressVar", 2, "\"Var : variant\", \"Options : string\"", vlmc_CompressVar},
      {"vlmc_DecompressVar", 2, "\"Var : variant\", \"Options : string\"", vlmc_DecompressVar},
      {"vlmc_CompressFile", 6,
       "\"FileSpec : string\", \"ExcludeFileSpec : string\", \"ArcType : integer\", \"ArcName : string\", "
       "\"Options : string\", \"CallbackBlock : string\"",
       vlmc_CompressFile},
      {"vlmc_DecompressFile", 6,
       "\"ArcName : string\", \"FileSpec : string\", \"ExcludeFileSpec : string\", \"TargetDir : string\", "
       "\"Options : string\", \"CallbackBlock : string\"",
       vlmc_DecompressFile},
  });
}

}  // namespace quaver
