#pragma once

// Files the program makes for itself beside other files: advisory lock files, and the
// temporaries that replace a file as a whole (written under the final file's permission
// bits from the start). Implemented with the other file routines (file_utils.cpp).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace base {

// The permission bits a file written to replace path gets: path's own bits when it is a
// regular file, else the bits a new file gets under the process umask (0666 less umask).
std::uint32_t ReplacementMode(const std::string& path);
// Creates tempPath (which must not exist; links are not followed) with the replacement
// bits of target, so that no byte written into it is ever readable by anyone the final
// file keeps out. Raises EFileError when it cannot.
void CreateReplacementFile(const std::string& tempPath, const std::string& target);

// An advisory lock (flock) on a small file of the program's own, held from TryAcquire until
// the object goes. Only processes that ask for the same lock are kept out. Releasing removes
// the file first and then lets go, and acquiring checks that the locked file is still the
// one at the path, so a removed file is never held by two processes at once.
class TLockFile {
 public:
  // Takes the lock on path. create: make the file (mode 0600) when it is missing; without
  // it a missing file answers null. Null also when another holder has the lock (another
  // process, or another open of this process). Raises EFileError when the file cannot be
  // made or opened for another reason.
  static std::unique_ptr<TLockFile> TryAcquire(const std::string& path, bool create = true);
  ~TLockFile();
  TLockFile(const TLockFile&) = delete;
  TLockFile& operator=(const TLockFile&) = delete;

  // The file's content (at most 64 KiB), and its replacement in place, the lock kept.
  std::string ReadText() const;
  void WriteText(std::string_view text);
  // Lets go of the lock and keeps the file, as a process that ended would leave it.
  void Abandon() noexcept;
  const std::string& Path() const { return FPath; }

 private:
  TLockFile(std::string path, int fd) : FPath(std::move(path)), FFd(fd) {}
  std::string FPath;
  int FFd = -1;
};

}  // namespace base
