// TExportFile: the file an exporter writes. It is created anew (an existing
// file is emptied) or opened for reading and writing, buffered, and every
// failure is raised with the file's name and the system's reason, so a full
// disk or an unwritable folder never passes for a finished export.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quaver {

class TExportFile {
 public:
  enum TOpenMode { omCreate, omReadWrite };

  // Raises EFCreateError or EFOpenError when the file cannot be had.
  TExportFile(const std::string& fileName, TOpenMode mode);
  // Writes what it can and closes without reporting: an exception is
  // already on its way.
  ~TExportFile();
  TExportFile(const TExportFile&) = delete;
  TExportFile& operator=(const TExportFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  // Raises EWriteError when the bytes cannot be written.
  void Write(std::string_view bytes);
  // The text followed by CR LF.
  void WriteLine(std::string_view line);
  // Up to count bytes from the current position; the count read. Raises
  // EReadError when the system refuses.
  size_t Read(char* buffer, size_t count);
  void Seek(int64_t offset);
  // Moves to the end; the size of the file.
  int64_t SeekEnd();
  // Writes what is buffered; raises EWriteError on failure.
  void Flush();
  // Writes what is buffered and closes; raises EWriteError on failure.
  void Close();

 private:
  [[noreturn]] void Fail(const char* what) const;

  std::string fileName_;
  int handle_ = -1;
  std::string buffer_;
};

}  // namespace quaver
