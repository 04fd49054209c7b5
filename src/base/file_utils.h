#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"
#include "base/exception.h"

// File and path routines. Paths are UTF-8 and '/'-separated; text coming from stored
// files may carry Windows '\' separators and goes through NormalizePath first. Folder
// results end with '/'.
namespace base {

class EFileError : public Exception {
 public:
  using Exception::Exception;
};

// --- path texts -------------------------------------------------------------------

// Turns every '\' into '/'.
std::string NormalizePath(std::string_view path);
// The folder part with its trailing '/' ("" when the path has no folder).
std::string ExtractFilePath(std::string_view path);
// The part after the last '/'.
std::string ExtractFileName(std::string_view path);
// The extension of the file name with its dot ("" when the name has none).
std::string ExtractFileExt(std::string_view path);
// The file name without folder and extension.
std::string ExtractFileNameOnly(std::string_view path);
// The path with its extension replaced by ext (which carries its own dot, or is empty).
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string IncludeTrailingPathDelimiter(std::string_view path);
// Drops trailing '/' but keeps the root "/" whole.
std::string ExcludeTrailingPathDelimiter(std::string_view path);

// The name with every "%NAME%" replaced by the environment variable NAME; a reference to a
// variable that is not set stays as written.
std::string ExpandEnvironmentFileName(std::string_view name);

// --- the file system --------------------------------------------------------------

// A regular file (symbolic links followed); false for folders.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder with all missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// The same for a folder that holds one user's work (project work folders): the folder
// itself, when this call creates it, is readable by its owner only (mode 0700).
bool ForcePrivateDirectory(const std::string& path);

// Windows-style attribute bits, kept because stored archives and member lists carry them.
constexpr std::uint32_t kFaReadOnly = 0x01;
constexpr std::uint32_t kFaHidden = 0x02;
constexpr std::uint32_t kFaDirectory = 0x10;
constexpr std::uint32_t kFaArchive = 0x20;
constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;

// The attribute word of a file or folder: folder bit, read-only when the owner may not
// write, hidden for dot names, archive for files; kInvalidFileAttributes when missing.
std::uint32_t FileGetAttr(const std::string& path);
// Sets or clears the read-only state (the owner's write permission).
bool FileSetReadOnly(const std::string& path, bool readOnly);

// The program's folder (from /proc/self/exe).
std::string GetExePath();
// $TMPDIR when set, else /tmp.
std::string GetTempPath();
// Whether folder is a folder (not a link) owned by this user that nobody else may enter.
bool IsPrivateFolder(const std::string& folder);
// The per-user private runtime folder, where files and sockets shared with other programs of
// the same user live: $XDG_RUNTIME_DIR/tavelorix/, else /tmp/tavelorix-<uid>/, created with
// mode 0700, with a trailing '/'; "" when the folder exists but is not private to this user
// (a file of another user under a fixed name in a shared folder is never trusted).
std::string GetWinTempDir();
// Creates a new, empty file with a unique name "<prefix>XXXXXX" in folder and returns
// its path; raises EFileError when it cannot.
std::string GetTempFile(const std::string& folder, const std::string& prefix);
// The user's documents folder: $XDG_DOCUMENTS_DIR, else the entry of user-dirs.dirs,
// else ~/Documents.
std::string GetUserDocumentsPath();
// The folder for data shared by every project of the user: $XDG_DATA_HOME, else
// ~/.local/share. A desktop has no all-users documents folder that a normal user may
// write, so per-user data home stands in for it.
std::string GetCommonDocumentsPath();
// root + "Tavelorix/<productCode>/<version>/": fixed per code and version.
std::string GetProductPath(std::string_view root, std::string_view productCode,
                           std::string_view version);

// Deletes the folder with everything in it. Symbolic links inside are removed, never
// followed. Refuses (returns false, deletes nothing) an empty path, "/", the home folder
// and any folder above it. False also when the folder does not exist or a part stays.
bool DeleteTree(const std::string& folder);

// Appends the full paths of the files in folder whose names match mask ('*' any run,
// '?' one character, letters compared without case; "*.*" matches every name). With
// recursive, sub-folders are searched too (symbolic links to folders are not entered).
// Names are visited in sorted order.
void FindFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list,
               bool recursive = false);
// Whether name matches a FindFiles mask.
bool MatchesMask(std::string_view name, std::string_view mask);

// The local date-time of a file time (seconds and nanoseconds since 1970 UTC).
TDateTime FileTime2DateTime(const timespec& fileTime);
// The file's last modification as a local date-time; empty when the file is missing.
std::optional<TDateTime> FileAge(const std::string& path);

// Copies src to dst through a temporary beside dst, so dst is either the old or the
// whole new file. Without overwrite an existing dst is left alone and false returned.
bool CopyFile(const std::string& src, const std::string& dst, bool overwrite);

// Linux has no mandatory locks: a file counts as locked when it cannot be opened for
// reading (also when it does not exist).
bool IsFileLocked(const std::string& path);

// A random GUID "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case, version 4).
std::string NewGuidString();

// --- atomic writes ----------------------------------------------------------------

// Replaces a file as a whole: data go to a temporary file beside the target, which is
// synced and renamed over the target, and the folder is synced. Until Commit the target
// is untouched; a writer destroyed without Commit, or a failed Commit, removes the
// temporary and leaves the old file as it was. Failures raise EFileError.
class TAtomicFileWriter {
 public:
  explicit TAtomicFileWriter(const std::string& path);
  ~TAtomicFileWriter();
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;

  void Write(std::string_view data);
  void Commit();
  const std::string& TempPath() const { return FTempPath; }

 private:
  void Discard() noexcept;

  std::string FPath;
  std::string FTempPath;
  int FFd = -1;
  bool FCommitted = false;
};

// Flushes a file or folder to disk by name (for files another library wrote); true on
// success.
bool SyncPath(const std::string& path);

// Writes bytes to path through TAtomicFileWriter.
void AtomicWriteFile(const std::string& path, std::string_view bytes);
// A file opened for reading at offsets: one descriptor and the size the file had when it
// was opened. Opening never raises: Opened() says whether it succeeded and OpenError() gives
// the system's reason when it did not (a folder is refused with EISDIR).
class TFileReader {
 public:
  explicit TFileReader(const std::string& path);
  ~TFileReader();
  TFileReader(const TFileReader&) = delete;
  TFileReader& operator=(const TFileReader&) = delete;

  bool Opened() const { return FFd >= 0; }
  int OpenError() const { return FOpenError; }
  std::uint64_t Size() const { return FSize; }
  // Reads up to count bytes from offset on into out; fewer only at the end of the file.
  // Raises EFileError "Cannot read [path]: reason" when the system refuses.
  std::size_t ReadAt(std::uint64_t offset, char* out, std::size_t count) const;

 private:
  std::string FPath;
  int FFd = -1;
  int FOpenError = 0;
  std::uint64_t FSize = 0;
};

// The whole content of a file; raises EFileError when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace base
