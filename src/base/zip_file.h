#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"

struct zip;

namespace base {

// Every zip failure: the message names the archive, the entry where there is one, and
// the zip library's own text.
class EZipError : public Exception {
 public:
  using Exception::Exception;
};

// Whether the file is a readable zip archive (an empty file is not).
bool IsZipFile(const std::string& path);

class TZipFile;

// One entry of an archive: either read from the opened archive or added and not yet saved.
class TZipEntry {
 public:
  // The relative path inside the archive, '/'-separated ('\' in a stored name is read as
  // a separator); a folder entry ends with '/'.
  const std::string& Name() const { return FName; }
  // The 32-bit DOS/Windows attribute word (folder bit 0x10). Stored in the entry's
  // external attributes with the DOS host system, so it comes back as written.
  std::uint32_t Attributes() const { return FAttributes; }
  void SetAttributes(std::uint32_t attributes) { FAttributes = attributes; }
  // A folder entry: its name ends with '/'.
  bool IsFolder() const;
  // Uncompressed size in bytes.
  std::uint64_t Size() const { return FSize; }
  bool Encrypted() const { return FEncrypted; }

 private:
  friend class TZipFile;
  enum class EOrigin { Archive, File, Buffer, Folder };

  EOrigin FOrigin = EOrigin::Archive;
  std::string FName;
  std::uint32_t FAttributes = 0;
  std::uint64_t FSize = 0;
  bool FEncrypted = false;
  std::uint64_t FIndex = 0;  // index in the opened archive
  std::string FSourcePath;   // file added from disk
  std::string FData;         // buffer added from memory
  time_t FModified = 0;
};

// A zip archive held by one object: Open reads the directory of an existing archive;
// entries can be listed, extracted or read, further entries added, and the whole saved
// to a path.
//
// Passwords: with a password, encrypted entries are read whether they use the
// traditional PKWARE scheme or WinZip AES (128/192/256), and SaveAs encrypts every file
// entry with AES-256, the strongest method the zip library writes. Without a password
// entries are written unencrypted.
//
// Extraction only ever writes inside the target folder: entries whose name is absolute,
// carries a drive letter or a ".." part (with '\' read as a separator) are refused, and
// so is any path that would pass through a symbolic link. Files are written to a
// temporary beside their final name and renamed into place after their CRC checked, so
// a damaged entry leaves no half-written file. Entries are extracted as plain files and
// folders with default permissions and the stored modification time.
//
// Unpacking has ceilings, so that a small archive cannot fill the disk or the memory (a
// zip bomb): one entry may not unpack to more than MaxEntrySize bytes, and the entries
// unpacked from one opened archive together not to more than MaxTotalSize. The sizes the
// archive states are checked before anything is written; an entry whose content runs past
// its stated size is refused as damaged. A refused ExtractAll removes what it had written.
class TZipFile {
 public:
  static constexpr std::uint64_t kDefaultMaxEntrySize = std::uint64_t{2} << 30;
  static constexpr std::uint64_t kDefaultMaxTotalSize = std::uint64_t{8} << 30;

  explicit TZipFile(std::string password = {});
  ~TZipFile();
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  // Reads the archive's directory; replaces whatever the object held.
  void Open(const std::string& path);
  const std::string& FileName() const { return FFileName; }

  int Count() const { return static_cast<int>(FEntries.size()); }
  TZipEntry& Entry(int index);
  const TZipEntry& Entry(int index) const;
  // Index of the first entry whose name equals name ('\' read as '/', letters without
  // case, a trailing '/' ignored); -1 when absent.
  int IndexOf(std::string_view name) const;

  void SetLimits(std::uint64_t maxEntrySize, std::uint64_t maxTotalSize) {
    FMaxEntrySize = maxEntrySize;
    FMaxTotalSize = maxTotalSize;
  }
  std::uint64_t MaxEntrySize() const { return FMaxEntrySize; }
  std::uint64_t MaxTotalSize() const { return FMaxTotalSize; }

  // Extracts every entry below folder, recreating the relative paths. All names and
  // stated sizes are checked before anything is written.
  void ExtractAll(const std::string& folder);
  // Extracts the one named entry; raises when it is absent.
  void Extract(std::string_view name, const std::string& folder);
  // The content of the named entry.
  std::string ReadEntry(std::string_view name);

  // Adds the file from disk under entryName; its content is read when saving.
  TZipEntry& AddFile(const std::string& sourcePath, std::string_view entryName);
  // Adds a folder entry (its name gains a trailing '/') with the given attribute word.
  TZipEntry& AddFolderEntry(std::string_view entryName, std::uint32_t attributes);
  TZipEntry& AddBuffer(std::string_view entryName, std::string bytes);

  // Writes all entries to path through a temporary file beside it, synced and renamed
  // over path: path holds the old or the whole new archive, never a part.
  void SaveAs(const std::string& path);

 private:
  void Close() noexcept;
  TZipEntry& AddEntry(std::unique_ptr<TZipEntry> entry);
  void CheckEntryName(const TZipEntry& entry) const;
  // Raises when the entry's stated size, added to what was unpacked before (and what is
  // still to come), passes a ceiling.
  void CheckEntrySize(const TZipEntry& entry, std::uint64_t alsoComing) const;
  // Writes the entry; created receives the paths this made (folders and the file).
  void ExtractEntry(TZipEntry& entry, int rootFd, const std::string& folder,
                    std::vector<std::string>* created = nullptr);
  // Calls sink with the content of the entry, chunk by chunk.
  template <typename TSink>
  void ReadContent(const TZipEntry& entry, TSink&& sink);
  std::string Describe(const TZipEntry& entry) const;

  std::string FPassword;
  std::string FFileName;
  zip* FArchive = nullptr;
  std::vector<std::unique_ptr<TZipEntry>> FEntries;
  std::uint64_t FMaxEntrySize = kDefaultMaxEntrySize;
  std::uint64_t FMaxTotalSize = kDefaultMaxTotalSize;
  // Bytes unpacked from the opened archive so far.
  std::uint64_t FUnpacked = 0;
};

// Splits an entry name into its path parts ('/' and '\' both separate, empty and "."
// parts dropped); raises EZipError when the name is absolute, carries a drive letter or
// a ".." part, or holds nothing.
std::vector<std::string> SafeEntryPath(std::string_view entryName);

}  // namespace base
