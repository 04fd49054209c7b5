#pragma once

// The working copy of a takeoff project container (".MXT9"): a zip archive of flat member
// files, each stored under its bare name, unpacked into a GUID work folder of the temporary
// folder. No interruption marker is written. Packing and unpacking may be handed to a
// project-file service (the packer), which also makes a dated backup before a save.
//
// Only the members a takeoff container holds are unpacked, guarded as
// project_file_members.h describes. Unlike the container's word, an existing container that
// is no zip archive, or whose unpacking fails, is refused (EORVAFileBadFormatException, or the packer's error) and the
// work folder removed; a packer that answers false fails the save or the open.
//
// Quantity files may be held in memory instead (SetQtyStoresInMemory, for a project that is
// only read): they are unpacked and checked at Open as files are, and listed under the path
// their file would have, but nothing is written unless somebody asks for that file.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace base {
class TMemoryImage;
}

namespace zeb {
class IZEBModel;
}

namespace orva {

class IORVAProjectFileService;

class TORVAProjectFileMgr {
 public:
  // unusedOption only holds its place. workRoot: a fixed work folder instead of a new GUID
  // folder. packer may be nil.
  TORVAProjectFileMgr(std::string fileName, bool unusedOption, bool cleanUpOnFree,
                      std::string workRoot, std::shared_ptr<IORVAProjectFileService> packer);
  ~TORVAProjectFileMgr();
  TORVAProjectFileMgr(const TORVAProjectFileMgr&) = delete;
  TORVAProjectFileMgr& operator=(const TORVAProjectFileMgr&) = delete;

  // Unpacks an existing container (or prepares an empty work folder); a second call does
  // nothing.
  void Open();
  // asIs: path itself becomes a member. Otherwise the file is copied to work folder + its
  // bare name (unless it lies there already) and listed; nothing happens when that name is
  // listed already, also from the work folder's "-backup" sibling.
  void AddFile(const std::string& path, bool asIs);
  // Set before Open: the quantity files are unpacked into memory rather than the work folder,
  // when the memory the system has left holds them twice over (else they become files as
  // before). Not with a packer, which unpacks on its own.
  void SetQtyStoresInMemory(bool value) { FQtyInMemory = value; }
  // Members are looked up by their bare file name, without regard to case. A member held in
  // memory is written to its file first: whoever asks for the file gets one.
  std::optional<std::string> FindMemberFile(const std::string& name) const;
  // The member's bytes when they are held in memory (its working copy, as its file would be);
  // nil when it is a file or not there.
  std::shared_ptr<base::TMemoryImage> MemberImage(const std::string& name) const;
  int IndexOfFile(const std::string& name) const;
  int GetCount() const { return static_cast<int>(FMembers.size()); }
  std::string GetFile(int index) const { return FMembers.at(static_cast<std::size_t>(index)); }
  // Packs every member that exists (those held in memory written to their files first), each
  // under its bare name; the file name follows a successful save only.
  void SaveAs(const std::string& fileName);
  // Empties the member list and removes the work folder.
  void Close();

  const std::string& FileName() const { return FFileName; }
  const std::string& WorkFolder() const { return FWorkFolder; }
  bool Opened() const { return FOpened; }
  const std::shared_ptr<IORVAProjectFileService>& Packer() const { return FPacker; }

 private:
  std::shared_ptr<IORVAProjectFileService> FPacker;
  std::string FFileName;
  std::string FWorkFolder;
  bool FOpened = false;
  std::vector<std::string> FMembers;
  bool FQtyInMemory = false;
  // The members held in memory, by their full path in FMembers.
  mutable std::vector<std::pair<std::string, std::shared_ptr<base::TMemoryImage>>> FImages;
  // Writes the image of the member at path (if held) to its file and drops it.
  void WriteImage(const std::string& path) const;
  bool FCleanUpOnFree;
  std::string FWorkRoot;
};

namespace ORVAProjectFileMgr {

// The build tag of a takeoff model: the fourth "."-part of Business.ProjInfo's
// "LastWriteBuildVersion" (9.1.2.345 gives 345); "" when there is none.
std::string BuildTag(const std::shared_ptr<zeb::IZEBModel>& model);

// A dated backup copy of fileName, made by the manager's packer (or a project-file service
// made for the call). Nothing to do when the file does not exist; a copy that fails raises
// EORVAAppException, so that no save goes ahead without its backup.
void BackupBeforeSave(TORVAProjectFileMgr& manager, const std::string& fileName,
                      const std::shared_ptr<zeb::IZEBModel>& model);

}  // namespace ORVAProjectFileMgr

}  // namespace orva
