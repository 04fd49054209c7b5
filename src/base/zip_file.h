#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/exception.h"
#include "base/memory_image.h"

struct zip;

namespace base {

// Why an archive or an entry was refused, for callers that word their own messages.
enum class EZipFault {
  Other,          // the archive cannot be read, or a folder cannot be written
  Damaged,        // the entry's data cannot be unpacked, or run past its stated size
  UnsafeName,     // the entry's path would leave the target folder
  Duplicate,      // two entries carry the same name
  EntryTooLarge,  // Size: the entry's stated size; Bound: the ceiling for one entry
  TotalTooLarge,  // Size: what the entries unpack to; Bound: the ceiling for all of them
  Ratio,          // Size: the entry's stated size; Bound: its stored (compressed) size
  NoSpace,        // Size: what the entries unpack to; Bound: the free space of the folder
};

// Every zip failure: the message names the archive, the entry where there is one, and
// the zip library's own text.
class EZipError : public Exception {
 public:
  using Exception::Exception;
  EZipError(std::string message, EZipFault fault, std::string entryName = {},
            std::uint64_t size = 0, std::uint64_t bound = 0)
      : Exception(std::move(message)),
        FFault(fault),
        FEntryName(std::move(entryName)),
        FSize(size),
        FBound(bound) {}
  EZipFault Fault() const { return FFault; }
  // The entry concerned; empty for the archive as a whole.
  const std::string& EntryName() const { return FEntryName; }
  std::uint64_t Size() const { return FSize; }
  std::uint64_t Bound() const { return FBound; }

 private:
  EZipFault FFault = EZipFault::Other;
  std::string FEntryName;
  std::uint64_t FSize = 0;
  std::uint64_t FBound = 0;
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
  // Size as stored in the archive (compressed); 0 for an entry not read from an archive.
  std::uint64_t CompressedSize() const { return FCompressedSize; }
  bool Encrypted() const { return FEncrypted; }

 private:
  friend class TZipFile;
  enum class EOrigin { Archive, File, Buffer, Folder };

  EOrigin FOrigin = EOrigin::Archive;
  std::string FName;
  std::uint32_t FAttributes = 0;
  std::uint64_t FSize = 0;
  std::uint64_t FCompressedSize = 0;
  bool FEncrypted = false;
  // Read from an archive: held deflated, with the CRC-32 the directory states.
  bool FDeflated = false;
  bool FHasCrc = false;
  std::uint32_t FCrc = 0;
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
// An archive holding two entries of one name (compared as IndexOf does) is refused on
// Open: which of them is meant would be a guess.
//
// Unpacking has ceilings, so that a small archive cannot fill the disk or the memory (a
// zip bomb): one entry may not unpack to more than MaxEntrySize bytes, and the entries
// unpacked from one opened archive together not to more than MaxTotalSize; an entry
// stating more than RatioFloor bytes may unpack to at most MaxRatio times its stored size
// (a ratio only a crafted entry reaches); and the folder extracted into must have room
// for what the entries state. The sizes the archive states are checked before anything
// is written; an entry whose content runs past its stated size is refused as damaged. An
// entry check, when set, sees the first bytes of every entry read from the archive before
// the rest of it is unpacked, and refuses the entry by raising. A refused ExtractAll
// removes what it had written.
class TZipFile {
 public:
  static constexpr std::uint64_t kDefaultMaxEntrySize = std::uint64_t{2} << 30;
  static constexpr std::uint64_t kDefaultMaxTotalSize = std::uint64_t{8} << 30;
  // Off by default: each kind of archive knows what its entries reach.
  static constexpr std::uint64_t kNoRatioBound = 0;
  // How many first bytes an entry check is shown (fewer when the entry is shorter).
  static constexpr std::size_t kEntryHeadSize = 64;
  using TEntryCheck = std::function<void(const TZipEntry& entry, std::string_view head)>;
  using TEntryFilter = std::function<bool(const TZipEntry& entry)>;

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
  // maxRatio kNoRatioBound: no bound.
  void SetRatioBound(std::uint64_t maxRatio, std::uint64_t ratioFloor) {
    FMaxRatio = maxRatio;
    FRatioFloor = ratioFloor;
  }
  std::uint64_t MaxRatio() const { return FMaxRatio; }
  std::uint64_t RatioFloor() const { return FRatioFloor; }
  void SetEntryCheck(TEntryCheck check) { FEntryCheck = std::move(check); }

  // An entry unpacked into memory (ExtractAll's inMemory) rather than into a file.
  struct TEntryImage {
    std::string Name;
    std::shared_ptr<TMemoryImage> Image;
  };
  using TEntryImages = std::vector<TEntryImage>;

  // Extracts every entry below folder (only those wanted accepts, when given), recreating
  // the relative paths. All their names, stated sizes and the free space are checked
  // before anything is written. The plain files among them that inMemory accepts are
  // unpacked into memory images instead, which are answered in entry order; their content
  // is checked as a file's is (its stated size and CRC-32), and they take no room on disk.
  TEntryImages ExtractAll(const std::string& folder, const TEntryFilter& wanted = {},
                          const TEntryFilter& inMemory = {});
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
  // The content of a deflated entry read from archive, checked against its stated size and
  // CRC-32; raises as damaged otherwise.
  std::string InflateWhole(zip* archive, const TZipEntry& entry) const;
  // The same inflated into out, which holds the entry's stated size.
  void InflateInto(zip* archive, const TZipEntry& entry, std::uint8_t* out) const;
  // The content of the entry read through archive into an image of its stated size; raises
  // as damaged when it ends early or runs past that size, or its CRC does not match.
  std::shared_ptr<TMemoryImage> ReadImage(zip* archive, const TZipEntry& entry);
  // Raises when folder's file system has less than needed bytes free.
  void CheckFreeSpace(const std::string& folder, std::uint64_t needed) const;
  // Writes the entry; created receives the paths this made (folders and the file). Reads
  // through archive (nil: the object's own) and adds the bytes written to unpacked (nil:
  // the object's count).
  void ExtractEntry(TZipEntry& entry, int rootFd, const std::string& folder,
                    std::vector<std::string>* created = nullptr, zip* archive = nullptr,
                    std::uint64_t* unpacked = nullptr);
  // Unpacks chosen entry i through archive (nil: the object's own), listing the paths it
  // made in created and adding the bytes it unpacked to unpacked (nil: the object's count).
  using TUnpack = std::function<void(std::size_t i, zip* archive,
                                     std::vector<std::string>* created, std::uint64_t* unpacked)>;
  // ExtractAll's unpacking of the chosen top-level files on several threads, each reading
  // through an archive handle of its own; false (nothing done) when it does not apply.
  bool ExtractSideBySide(const std::vector<TZipEntry*>& chosen, const TUnpack& unpack,
                         std::vector<std::string>& created);
  // Calls sink with the content of the entry, chunk by chunk, read through archive.
  template <typename TSink>
  void ReadContent(zip* archive, const TZipEntry& entry, TSink&& sink);
  std::string Describe(const TZipEntry& entry) const;

  std::string FPassword;
  std::string FFileName;
  zip* FArchive = nullptr;
  std::vector<std::unique_ptr<TZipEntry>> FEntries;
  std::uint64_t FMaxEntrySize = kDefaultMaxEntrySize;
  std::uint64_t FMaxTotalSize = kDefaultMaxTotalSize;
  std::uint64_t FMaxRatio = kNoRatioBound;
  std::uint64_t FRatioFloor = 0;
  TEntryCheck FEntryCheck;
  // Bytes unpacked from the opened archive so far.
  std::uint64_t FUnpacked = 0;
};

// Splits an entry name into its path parts ('/' and '\' both separate, empty and "."
// parts dropped); raises EZipError when the name is absolute, carries a drive letter or
// a ".." part, or holds nothing.
std::vector<std::string> SafeEntryPath(std::string_view entryName);

}  // namespace base
