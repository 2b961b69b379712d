/*
 * Turns comma-separated file masks into the items an archive is written from. Each mask becomes a
 * start directory and a file-name mask, the directory is walked, and what is found passes the
 * checks of one collector. That collector remembers the paths taken for the whole call, so
 * overlapping masks yield a file once. The stored name is worked out as a path is taken, while
 * dates are set in a last pass over the finished list.
 */
#include "builtins/archive_file_list.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/archive/archive_extract.h"
#include "platform/rtl/string_list.h"
#include "platform/rtl/strings.h"

namespace quaver {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> CommaList(const std::string& text) {
  TStringList list;
  list.SetCommaText(text);
  std::vector<std::string> items;
  for (int i = 0; i < list.Count(); ++i) {
    std::string item = Trim(list[i]);
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

// One FileSpec item: the directory the search starts in and the mask.
struct TSearch {
  fs::path Start;
  std::string Mask;
};

TSearch SearchOf(const std::string& pattern) {
  std::error_code ignored;
  if (fs::is_directory(pattern, ignored)) return {fs::absolute(pattern).lexically_normal(), "*"};
  const fs::path path(pattern);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  return {fs::absolute(dir).lexically_normal(), path.filename().string()};
}

class TCollector {
 public:
  TCollector(const std::string& excludeSpec, const TCompressSettings& settings, const std::string& arcName)
      : excludes_(CommaList(excludeSpec)), settings_(settings),
        archive_(fs::absolute(arcName).lexically_normal()) {}

  // A start that is no directory adds nothing and raises nothing. An error during the walk ends
  // it, and the paths found up to then are still considered.
  void Add(const TSearch& search) {
    std::error_code error;
    if (!fs::is_directory(search.Start, error)) return;
    std::vector<fs::path> found;
    if (settings_.RecurseDirs) {
      for (auto it = fs::recursive_directory_iterator(search.Start, fs::directory_options::skip_permission_denied, error);
           !error && it != fs::recursive_directory_iterator(); it.increment(error))
        found.push_back(it->path());
    } else {
      for (auto it = fs::directory_iterator(search.Start, error); !error && it != fs::directory_iterator();
           it.increment(error))
        found.push_back(it->path());
    }
    // Sorting makes the order of the items independent of the order in which the file system lists
    // them.
    std::sort(found.begin(), found.end());
    for (const fs::path& path : found) Consider(search, path);
  }

  // Moves the list out, so it is called once, after the last Add.
  std::vector<TArchiveItem> Items() { return std::move(items_); }

 private:
  void Consider(const TSearch& search, const fs::path& path) {
    std::error_code error;
    const std::string relative = path.lexically_relative(search.Start).generic_string();
    if (fs::is_directory(path, error)) {
      // The mask is not applied to directories: with "*.txt" an empty directory "old" is still
      // taken. One with entries gets no item of its own.
      if (settings_.StoreEmptySubDirs && settings_.RecurseDirs && fs::is_empty(path, error) && !Excluded(path, relative))
        Take(search, path, relative, true);
      return;
    }
    if (!fs::is_regular_file(path, error) || path == archive_ || SplitPart(path)) return;
    if (!MatchesFileSpec(path.filename().string(), {search.Mask}) || Excluded(path, relative)) return;
    Take(search, path, relative, false);
  }

  // name.z01, name.z02, ... beside a zip named name.zip, in any case.
  bool SplitPart(const fs::path& path) const {
    if (settings_.Tag != atArgZip && settings_.Tag != atArgJar) return false;
    if (path.parent_path() != archive_.parent_path() || !SameText(path.stem().string(), archive_.stem().string()))
      return false;
    const std::string ext = path.extension().string();
    // ext[0] is the dot, so four characters mean at least two digits: ".z01" is a part, ".z1" is
    // too short and ".zip" fails the digit test.
    return ext.size() >= 4 && (ext[1] == 'z' || ext[1] == 'Z') &&
           std::all_of(ext.begin() + 2, ext.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  bool Excluded(const fs::path& path, const std::string& relative) const {
    return MatchesFileSpec(relative, excludes_) || MatchesFileSpec(path.generic_string(), excludes_);
  }

  void Take(const TSearch& search, const fs::path& path, const std::string& relative, bool isDir) {
    if (!taken_.insert(path.string()).second) return;
    TArchiveItem item;
    item.DiskPath = path.string();
    item.StoredName = StoredName(search, path, relative);
    item.IsDir = isDir;
    item.Store = !isDir && StoredAsIs(path);
    items_.push_back(item);
  }

  std::string StoredName(const TSearch& search, const fs::path& path, const std::string& relative) const {
    const std::string absolute = path.generic_string();
    // For start /data/logs and file /data/logs/a/x.txt, sdRelative gives "a/x.txt",
    // sdRelativeStoreStart "logs/a/x.txt", and the default branch the absolute path without its
    // leading slash, "data/logs/a/x.txt".
    switch (settings_.StoredDirNames) {
      case sdNone: return path.filename().string();
      case sdAbsolute: return absolute;
      case sdRelative:
      case sdExplorer_Auto: return relative;
      case sdRelativeStoreStart: return search.Start.filename().string() + "/" + relative;
      default: return absolute.substr(absolute.find_first_not_of('/'));
    }
  }

  bool StoredAsIs(const fs::path& path) const {
    // The types must be in upper case, as ApplyCompressOption stores them. A file "a.zip" matches
    // "ZIP", ".ZIP" and "*.ZIP".
    std::string ext = UpperCase(path.extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    for (const std::string& type : settings_.StoreFilesOfType)
      if (type == ext || type == "." + ext || type == "*." + ext) return true;
    return false;
  }

  std::vector<std::string> excludes_;
  // Held by reference, so the settings must outlive the collector.
  const TCompressSettings& settings_;
  fs::path archive_;
  std::set<std::string> taken_;
  std::vector<TArchiveItem> items_;
};

}  // namespace

std::vector<TArchiveItem> CollectArchiveItems(const std::string& fileSpec, const std::string& excludeSpec,
                                              const TCompressSettings& settings, const std::string& arcName) {
  TCollector collector(excludeSpec, settings, arcName);
  for (const std::string& pattern : CommaList(fileSpec)) collector.Add(SearchOf(pattern));
  std::vector<TArchiveItem> items = collector.Items();
  if (settings.DateAttribute == daFileDate) return items;
  time_t date = time(nullptr);
  if (settings.DateAttribute == daMaxFileDate) {
    // Starting from 0 means that an empty list, or one with no readable file time, ends with date
    // 0. Items whose time cannot be read are passed over.
    date = 0;
    for (const TArchiveItem& item : items) {
      std::error_code error;
      const auto written = fs::last_write_time(item.DiskPath, error);
      if (!error)
        date = std::max(date, std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written)));
    }
  }
  for (TArchiveItem& item : items) item.MTime = date;
  return items;
}

}  // namespace quaver
