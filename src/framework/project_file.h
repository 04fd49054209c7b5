#pragma once

// The working copy of a project container: a zip archive of a folder of member files,
// unpacked into a private work folder while the project is open and packed back on save.
//
// Work folder: the temporary folder (base::GetTempPath, canonical) + a new braced GUID +
// '/'. Interruption marker: beside the container, its name with the extension ".Int",
// holding one line (the work folder's path with its trailing '/', then CR LF) from the
// unpacking until Close, so that a marker outliving a run names the folder that run left.
//
// Safety beyond the archive's own word:
// - unpacking never writes outside the work folder: an entry whose name is absolute or
//   holds a ".." part makes the whole container refused as badly formed, before anything
//   is written; a damaged or truncated archive is refused the same way, and the half-made
//   work folder is removed;
// - a marker is the program's own only when it is a regular file of the user holding
//   exactly the one line described above, naming a braced-GUID folder; a file of that
//   name with anything else in it is the user's: it is never overwritten or removed (the
//   open says so and goes on without a marker);
// - the folder an own marker names is acted on only when it is a GUID folder directly
//   below the temporary folder that no running process holds (ORVAWorkFolders); one in
//   use is neither taken over nor removed;
// - a container with a marker is opened by one process at a time: an advisory lock on a
//   lock file of the program's (in the user's runtime folder, named after the container's
//   canonical path) is held from Open to Close, a second open is refused, and a save under
//   another name takes that name's lock first (refused while another process has it open);
// - opening removes the temporaries that an interrupted save left beside the container
//   (".<name>{GUID}.tmp" and the zip library's ".<name>{GUID}.tmp.XXXXXX"), and those of
//   the marker, once the lock is held;
// - a save writes the new archive to a temporary file beside the target and renames it
//   over the target only when complete, so a failed save leaves the old container whole.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/project_file_members.h"

namespace base {
class TLockFile;
class TZipFile;
}  // namespace base

namespace orva {

// A second open of a container that another process has open.
inline constexpr char kMsgContainerInUse[] = "[%s]已在另一个进程中打开，同一工程不能同时打开";
// A file in the marker's place that the program did not write.
inline constexpr char kMsgForeignMarker[] =
    "[%s]不是本程序的中断标记文件，程序不会改写或删除它；本次打开不写中断标记";

// The project notepad's three files.
inline constexpr char kNotepadTxt[] = "记事本.txt";
inline constexpr char kNotepadDoc[] = "记事本.doc";
inline constexpr char kNotepadXls[] = "记事本.xls";

struct TORVAProjectMember {
  std::string Path;          // full path; a folder's ends with '/'
  std::uint32_t Attributes;  // Windows-style attribute bits (folder bit 0x10)
};

class TORVAProjectFile {
 public:
  // Nothing on disk changes. workRoot: a fixed work folder instead of a new GUID folder.
  explicit TORVAProjectFile(std::string fileName, bool writeMarker = true,
                            bool cleanUpOnFree = true, std::string workRoot = {});
  // Closes an open container when made with cleanUpOnFree; failures are swallowed.
  ~TORVAProjectFile();
  TORVAProjectFile(const TORVAProjectFile&) = delete;
  TORVAProjectFile& operator=(const TORVAProjectFile&) = delete;

  // Unpacks the container, or prepares an empty work folder when the file does not exist.
  // With a marker of its own naming a folder nobody uses (only a marker writer reads it):
  // fresh removes the folder and unpacks anew; otherwise (recovery) the folder is kept,
  // entries whose files it lacks are unpacked into it, and every file left there becomes a
  // member again. A marker writer first takes the container's lock (refused with
  // kMsgContainerInUse while another holder has it).
  // A second call does nothing. Failures leave the object closed.
  // Unpacking is guarded as project_file_members.h describes; with member kinds set, only
  // the entries they know are unpacked and listed.
  void Open(bool fresh);
  // The members the container's kind knows; empty (the default): every entry.
  void SetMemberKinds(TORVAMemberKinds kinds) { FMemberKinds = std::move(kinds); }
  // On demand (set before Open): a fresh open checks the archive and lists its members, but
  // a member's file is unpacked only when FindMemberFile first asks for it, or before a save.
  // For a copy that is mostly never read.
  void SetUnpackOnDemand(bool value) { FUnpackOnDemand = value; }

  void AddFile(const std::string& sourcePath);
  // Copies the file into workFolder + subFolder + name (not when it already lies there) and
  // lists it once, and the sub-folder too.
  void AddFileAs(const std::string& sourcePath, const std::string& subFolder,
                 const std::string& name);
  // Members are named by their path relative to the work folder, without regard to case.
  // A member still packed (on demand) is unpacked first.
  std::optional<std::string> FindMemberFile(const std::string& name) const;
  int IndexOfMember(const std::string& name) const;
  int GetCount() const { return static_cast<int>(FMembers.size()); }
  std::string GetMemberPath(int index) const;
  const std::vector<TORVAProjectMember>& Members() const { return FMembers; }
  // Drops the member from the list; its file stays.
  void RemoveMember(const std::string& name);
  // Deletes the member's file, then drops it.
  void DeleteMember(const std::string& name);
  void RemoveNotepadMembers();

  void Save();
  // Packs every member still on disk into fileName; the marker moves with the name.
  void SaveAs(const std::string& fileName);
  // Removes the marker and the work folder.
  void Close();

  // Whether a container was left interrupted: always false, so projects open fresh.
  static bool IsInterrupted() { return false; }

  const std::string& FileName() const { return FFileName; }
  const std::string& WorkFolder() const { return FWorkFolder; }
  const std::string& MarkerFile() const { return FMarkerFileName; }
  bool Opened() const { return FOpened; }

 private:
  void CheckOpen() const;
  void PrepareWorkFolder();
  void ReadArchive(bool keepExisting);
  // Unpacks the member at path when it is still packed.
  void UnpackPending(const std::string& path) const;
  void UnpackAllPending();
  void UnpackFresh();
  // Writes the archive to target (the file fileName leads to) and takes fileName as the name.
  void Pack(const std::string& fileName, const std::string& target);
  void AppendMember(const std::string& path, std::uint32_t attributes);
  std::string RelativeName(const std::string& path) const;
  void Reset() noexcept;

  // Writes the marker of container unless a file that is not the program's holds its
  // place (said once).
  void WriteOwnMarker(const std::string& container);
  void OpenLocked(bool fresh);

  std::string FFileName;
  std::string FMarkerFileName;
  std::string FWorkFolder;
  bool FOpened = false;
  std::vector<TORVAProjectMember> FMembers;
  bool FWriteMarker;
  bool FCleanUpOnFree;
  std::string FWorkRoot;
  // Held from Open to Close by a container with a marker: one by the container's path, one by
  // the identity of the file there (taken anew after each save, which makes a new file).
  std::unique_ptr<base::TLockFile> FLock;
  std::unique_ptr<base::TLockFile> FFileLock;
  // Opened on a missing file: what it saves is a container this program made new.
  bool FMadeNew = false;
  std::string FMarkerDeclined;
  TORVAMemberKinds FMemberKinds;
  bool FUnpackOnDemand = false;
  // On demand: the opened archive and the names of the members not unpacked yet.
  mutable std::unique_ptr<base::TZipFile> FPacked;
  mutable std::vector<std::string> FPending;
};

namespace ORVAProjectFile {

// The container's path with the extension ".Int".
std::string MarkerFileName(const std::string& containerFileName);
// Writes the marker and returns its path.
std::string WriteMarker(const std::string& containerFileName, const std::string& workFolder);
// The work folder a marker names, when the marker is the program's own and names a work
// folder this program made that still exists.
std::optional<std::string> ReadMarker(const std::string& markerFileName);
// The folder an own marker names (it may be gone); nothing for a missing or foreign file.
std::optional<std::string> MarkerFolder(const std::string& markerFileName);
// Whether the marker's place is free for the program's marker: no file there, or an own
// marker.
bool MarkerPlaceIsFree(const std::string& markerFileName);
// The lock of a container while a process has it open: null when another process holds it.
// Raises EORVAAppException when no lock file can be made.
std::unique_ptr<base::TLockFile> LockContainer(const std::string& containerFileName);
// The lock of the file at containerFileName by its device and inode, so that one file reached
// by two names (hard links) is one container: false when another holder has it; lock stays
// null when no file is there. Raises as LockContainer does.
bool LockContainerFile(const std::string& containerFileName,
                       std::unique_ptr<base::TLockFile>& lock);
// The file a save of containerFileName writes: a symbolic link there is followed to the file
// it names, so the link stays and that file gets the save; any other name is itself.
std::string SaveTarget(const std::string& containerFileName);
// Removes the temporaries an interrupted save left beside the container (and beside its
// marker): only names the program makes, only regular files of the user. The caller holds
// the container's lock.
void RemoveSaveTemporaries(const std::string& containerFileName);
// What killed or crashed runs left: their work folders (ORVAWorkFolders::RemoveStale) and,
// beside each container such a run had open and nobody has open now, its marker and save
// temporaries. Answers the number of work folders removed.
int RemoveStaleLeftovers();
// Whether this process made the container at fileName as a new one (opened a missing file
// and saved it there), and the file is still that one.
bool WasMadeNew(const std::string& fileName);
// Whether path is a GUID-named folder directly below the temporary folder.
bool IsOwnWorkFolder(const std::string& path);
// Creates and returns a new GUID work folder.
std::string NewWorkFolder();
// Appends every entry below folder, depth first in name order: a sub-folder (path ending
// with '/') followed by its contents, a file with its attributes. Symbolic links are left
// out.
void ListFolder(const std::string& folder, std::vector<TORVAProjectMember>& list);

}  // namespace ORVAProjectFile

}  // namespace orva
