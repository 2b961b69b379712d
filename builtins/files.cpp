// Files and directories: whole-file reading and writing, listing, sizes,
// copying, deleting, directory creation and path splitting. "\" is taken
// for "/" wherever a path reaches the file system.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>

#include "block/var.h"
#include "builtins/arguments.h"
#include "builtins/builtins.h"
#include "builtins/large_integers.h"
#include "engine/handle_stream64.h"
#include "platform/os/environment.h"
#include "platform/os/paths.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/whole_file.h"
#include "platform/rtl/wildcard_mask.h"

namespace quaver {
namespace {

namespace fs = std::filesystem;

constexpr int32_t stfOverwrite = 0;
constexpr int32_t stfAppend = 1;
constexpr int32_t gfRecursiveSearch = 1;
constexpr int32_t gfFullName = 2;
constexpr int32_t gfAppend = 4;

// Path splitting as the class library does it: "\", "/" and the drive
// delimiter ":" all end a directory part.
const char* const kSplitDelimiters = "\\/:";

std::string PopPath(TVarItemList& args) { return NormalizePathDelimiters(PopValue(args).AsString()); }

void vlmc_GetCurrentDir(TVarItemList&, TVLMBlock*, Variant& result) { result = GetCurrentDir(); }

void vlmc_GetRunDir(TVarItemList&, TVLMBlock*, Variant& result) {
  const std::string dir = ExtractFilePath(ExecutableFileName());
  result = dir.empty() ? IncludeTrailingPathDelimiter(GetCurrentDir()) : dir;
}

void vlmc_FileExists(TVarItemList& args, TVLMBlock*, Variant& result) { result = FileExists(PopPath(args)); }

// The entry itself, a link not followed.
bool EntryExists(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0;
}

bool IsSymlink(const std::string& name) {
  struct stat info {};
  return lstat(name.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A FIFO, reached through links too: opening it waits for another process.
bool IsFifo(const std::string& name) {
  struct stat info {};
  return stat(name.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// A link goes itself, whatever it names or fails to name.
void vlmc_DeleteFile(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string fileName = PopPath(args);
  result = IsSymlink(fileName) ? unlink(fileName.c_str()) == 0 : DeleteFile(fileName);
}

void vlmc_CopyFile(TVarItemList& args, TVLMBlock*, Variant& result) {
  const bool failIfExists = PopValue(args).AsBoolean();
  const std::string target = PopPath(args);
  const std::string source = PopPath(args);
  // A copy that fails leaves the target as it was, or none. A FIFO on
  // either side fails at once.
  std::error_code ec;
  result = FileExists(source) && !(failIfExists && EntryExists(target)) && !IsFifo(target) &&
           !fs::equivalent(source, target, ec) && !CopyFileWhole(source, target).Error;
}

// "/", "\" and a drive ("C:", "C:\") need no creating.
bool IsRoot(const std::string& dir) {
  if (dir.size() == 1) return dir[0] == '/' || dir[0] == '\\';
  const bool drive = dir.size() >= 2 && IsAsciiLetter(dir[0]) && dir[1] == ':';
  return drive && (dir.size() == 2 || (dir.size() == 3 && IsPathDelimiter(dir[2])));
}

void vlmc_ForceDirectories(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string dir = PopValue(args).AsString();
  if (dir.empty()) throw EInOutError("Unable to create directory");
  result = IsRoot(dir) || ForceDirectories(dir);
}

size_t LastSplit(const std::string& name) { return name.find_last_of(kSplitDelimiters); }

void vlmc_ExtractFileDir(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string name = PopValue(args).AsString();
  size_t end = LastSplit(name);
  if (end == std::string::npos) {
    result = std::string();
    return;
  }
  // The delimiter stays after a drive, after another delimiter and at the start.
  const bool keep = end == 0 || name[end] == ':' || std::string_view(kSplitDelimiters).find(name[end - 1]) != std::string::npos;
  result = name.substr(0, keep ? end + 1 : end);
}

void vlmc_ExtractFileName(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string name = PopValue(args).AsString();
  size_t split = LastSplit(name);
  result = split == std::string::npos ? name : name.substr(split + 1);
}

// The bytes up to the file's end, whatever size the file reports (files of
// /proc report 0); the size only sets the first buffer.
std::string ReadWholeFile(const std::string& fileName) {
  if (IsFifo(fileName)) throw EFOpenError("Cannot open file " + fileName);
  TFileStream64 stream(fileName, fmOpenRead);
  struct stat info {};
  const int64_t reported = fstat(stream.Handle(), &info) == 0 ? info.st_size : 0;
  std::string bytes(static_cast<size_t>(std::max<int64_t>(reported, 0)) + 65536, '\0');
  constexpr size_t kPiece = 1 << 30;
  size_t done = 0;
  for (;;) {
    if (done == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = read(stream.Handle(), bytes.data() + done, std::min(kPiece, bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error");
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void vlmc_LoadFromFile(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string fileName = PopPath(args);
  result = std::string();
  result = ReadWholeFile(fileName);
}

std::unique_ptr<TFileStream64> OpenForSaving(const std::string& fileName, int32_t mode) {
  if (mode == stfOverwrite || !FileExists(fileName)) return std::make_unique<TFileStream64>(fileName, fmCreate);
  return std::make_unique<TFileStream64>(fileName, fmOpenReadWrite);
}

void vlmc_SaveToFile(TVarItemList& args, TVLMBlock*, Variant& result) {
  const Variant mode = PopValue(args);
  const Variant value = PopValue(args);
  const Variant fileName = PopValue(args);
  result = 0;
  if (fileName.IsNull() || value.IsNull()) return;
  const int32_t writeMode = mode.IsNull() ? -1 : mode.AsInteger();
  if (writeMode != stfOverwrite && writeMode != stfAppend)
    throw Exception("Unsupported write mode in vlmc_SaveToFile");
  const std::string bytes = value.AsString();
  std::unique_ptr<TFileStream64> stream = OpenForSaving(NormalizePathDelimiters(fileName.AsString()), writeMode);
  stream->Seek(0, soEnd);
  constexpr size_t kPiece = 1 << 30;
  for (size_t done = 0; done < bytes.size(); done += kPiece)
    stream->WriteBuffer(bytes.data() + done, static_cast<int32_t>(std::min(kPiece, bytes.size() - done)));
  stream->Close();
  result = IntegerOrLarge(static_cast<int64_t>(bytes.size()));
}

// One entry of a directory, in the order the file system gives them.
struct TDirEntry {
  std::string Name;
  bool IsDirectory = false;  // links followed
  bool IsLink = false;
};

// The entries of the directory part of prefix whose names match the rest of
// prefix followed by mask; "." and ".." never.
std::vector<TDirEntry> ListMatching(const std::string& prefix, const std::string& mask) {
  const std::string dir = ExtractFilePath(prefix);
  const std::string pattern = ExtractFileName(prefix) + mask;
  std::vector<TDirEntry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.empty() ? "." : dir.c_str()), closedir);
  if (!handle) return entries;
  while (const dirent* entry = readdir(handle.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || !MatchesWildcard(name, pattern, false)) continue;
    struct stat info {};
    const std::string path = dir + name;
    TDirEntry found{name};
    found.IsDirectory = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    found.IsLink = lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
    entries.push_back(found);
  }
  return entries;
}

class TFileLister {
 public:
  TFileLister(TVar& list, int32_t start, int32_t flags, std::string mask)
      : list_(list), next_(start), flags_(flags), mask_(FileSystemMask(mask)) {}

  // Files of prefix first, then, depth first, those of its subdirectories.
  // Links to directories are listed through but never entered, so a link
  // loop cannot recurse for ever.
  void List(const std::string& prefix) {
    std::vector<TDirEntry> subdirs;
    if (flags_ & gfRecursiveSearch) subdirs = ListMatching(prefix, "*");
    for (const TDirEntry& entry : ListMatching(prefix, mask_))
      if (!entry.IsDirectory) Add((flags_ & gfFullName) ? prefix + entry.Name : entry.Name);
    for (const TDirEntry& entry : subdirs)
      if (entry.IsDirectory && !entry.IsLink) List(prefix + entry.Name + "/");
  }

  int32_t Found() const { return found_; }

 private:
  void Add(const std::string& name) {
    list_.SetItemByIndex(next_++, Variant(name));
    ++found_;
  }

  TVar& list_;
  int32_t next_;
  int32_t found_ = 0;
  int32_t flags_;
  std::string mask_;
};

// With gfAppend the names follow the items already there; a variable
// holding only NULL counts as empty.
int32_t FirstFreeItem(TVar& list, int32_t flags) {
  if (!(flags & gfAppend)) {
    list.Clear(false);
    return 0;
  }
  const int32_t count = list.ItemCount();
  return count == 1 && list.GetItemByIndex(0).IsNull() ? 0 : count;
}

void vlmc_GetFiles(TVarItemList& args, TVLMBlock*, Variant& result) {
  const int32_t flags = PopValue(args).AsInteger();
  const std::string mask = PopValue(args).AsString();
  const std::string path = PopPath(args);
  TVar& list = PopVariable(args, "FileList");
  TFileLister lister(list, FirstFreeItem(list, flags), flags, mask);
  result = 0;
  lister.List(path);
  result = lister.Found();
}

// The size of the first entry matching the name, whose last part may hold
// "*" and "?"; 0 when none does.
int64_t FirstMatchSize(const std::string& fileName) {
  struct stat info {};
  if (fileName.find_first_of("*?") == std::string::npos) return stat(fileName.c_str(), &info) == 0 ? info.st_size : 0;
  const std::vector<TDirEntry> entries = ListMatching(fileName, "");
  if (entries.empty()) return 0;
  return stat((ExtractFilePath(fileName) + entries.front().Name).c_str(), &info) == 0 ? info.st_size : 0;
}

void vlmc_FileSize(TVarItemList& args, TVLMBlock*, Variant& result) {
  const std::string fileName = PopPath(args);
  result = Variant::Null();
  result = IntegerOrLarge(FirstMatchSize(fileName));
}

}  // namespace

void RegisterFileBuiltins(TVLMBlockFunctions& functions) {
  RegisterRows(functions, {
      {"vlmc_GetFiles", 4,
       "\"FileList : array of variants\", \"Path : string\", \"Mask : string\", \"Flags : integer\"", vlmc_GetFiles},
      {"vlmc_GetCurrentDir", 0, "", vlmc_GetCurrentDir},
      {"vlmc_GetRunDir", 0, "", vlmc_GetRunDir},
      {"vlmc_FileExists", 1, "\"FileName : string\"", vlmc_FileExists},
      {"vlmc_DeleteFile", 1, "\"FileName : string\"", vlmc_DeleteFile},
      {"vlmc_SaveToFile", 3, "\"FileName : string\", \"Value : variant\", \"Mode : integer\"", vlmc_SaveToFile},
      {"vlmc_LoadFromFile", 1, "\"FileName : string\"", vlmc_LoadFromFile},
      {"vlmc_FileSize", 1, "\"FileName : string\"", vlmc_FileSize},
      {"vlmc_ForceDirectories", 1, "\"Dir : string\"", vlmc_ForceDirectories},
      {"vlmc_ExtractFileDir", 1, "\"FileName : string\"", vlmc_ExtractFileDir},
      {"vlmc_ExtractFileName", 1, "\"FileName : string\"", vlmc_ExtractFileName},
      {"vlmc_CopyFile", 3, "\"ExistingFileName : string\", \"NewFileName : string\", \"FailIfExists : boolean\"",
       vlmc_CopyFile},
  });
}

}  // namespace quaver
