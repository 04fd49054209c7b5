/*
 * Keeps a project container as loose files in a work folder while it is open and packs them again
 * on save. Open fills FMembers with full paths, which lookups compare by bare name. A quantity
 * member may have its bytes in FImages under the same path instead; asking for its file, or
 * saving, writes it out and drops the image. FPacker, when given, replaces the built-in zip code
 * in both directions. Close removes the work folder, so changes must be saved before it.
 */
#include "framework/project_file_mgr.h"

#include "base/file_utils.h"
#include "base/format.h"
#include "base/memory_image.h"
#include "base/str_utils.h"
#include "base/zip_file.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_file_utils.h"
#include "framework/project_file.h"
#include "framework/project_file_members.h"
#include "framework/project_file_service.h"

namespace orva {

namespace {

constexpr char kMsgBackupFailed[] = "[%s]文件备份失败";
constexpr char kMsgMgrSaveFailed[] = "[%s]文件保存失败";

std::string BareName(const std::string& path) {
  return base::ExtractFileName(base::NormalizePath(path));
}

}  // namespace

TORVAProjectFileMgr::TORVAProjectFileMgr(std::string fileName, bool /*unusedOption*/,
                                         bool cleanUpOnFree, std::string workRoot,
                                         std::shared_ptr<IORVAProjectFileService> packer)
    : FPacker(std::move(packer)),
      FFileName(std::move(fileName)),
      FCleanUpOnFree(cleanUpOnFree),
      FWorkRoot(std::move(workRoot)) {}

TORVAProjectFileMgr::~TORVAProjectFileMgr() {
  if (FOpened && FCleanUpOnFree) {
    try {
      // An exception leaving a destructor would end the program, so a failed clean-up is dropped.
      Close();
    } catch (...) {
    }
  }
}

void TORVAProjectFileMgr::Open() {
  if (FOpened) return;
  const bool exists = base::FileExists(FFileName);
  // Tested before a work folder exists, so this refusal leaves nothing to remove. With a packer,
  // judging the format is left to it.
  if (exists && !FPacker && !base::IsZipFile(FFileName)) {
    throw EORVAFileBadFormatException(FFileName);
  }
  if (FWorkRoot.empty()) {
    FWorkFolder = ORVAProjectFile::NewWorkFolder();
  } else {
    FWorkFolder = base::IncludeTrailingPathDelimiter(FWorkRoot);
    base::ForcePrivateDirectory(FWorkFolder);
  }
  try {
    if (exists && FPacker) {
      if (!FPacker->UnzipToList(FFileName, FWorkFolder, &FMembers)) {
        throw EORVAFileBadFormatException(FFileName);
      }
    } else if (exists) {
      // Only the members a takeoff container holds; anything else stays packed.
      const TORVAMemberKinds& kinds = ORVAProjectMembers::TakeoffMembers();
      base::TZipFile zip;
      ORVAProjectMembers::OpenGuarded(zip, kinds, FFileName);
      const auto isQtyStore = [&](const base::TZipEntry& entry) {
        const TORVAMemberKind* kind = ORVAProjectMembers::Find(kinds, entry.Name());
        return kind && kind->Content == EORVAMemberContent::QtyStore;
      };
      // Held in memory only with room to spare: the rest of the open needs memory too.
      std::uint64_t qtyBytes = 0;
      for (int i = 0; FQtyInMemory && i < zip.Count(); ++i)
        if (isQtyStore(zip.Entry(i))) qtyBytes += zip.Entry(i).Size();
      // Either all quantity files go to memory or none: eight of 3 MiB make 24 MiB and need at
      // least 48 MiB available.
      const bool inMemory = FQtyInMemory && qtyBytes <= base::AvailableMemory() / 2;
      base::TZipFile::TEntryImages images;
      for (const auto& name :
           ORVAProjectMembers::ExtractKnown(zip, kinds, FWorkFolder, FFileName, false,
                                            inMemory ? base::TZipFile::TEntryFilter(isQtyStore)
                                                     : base::TZipFile::TEntryFilter(),
                                            &images))
        FMembers.push_back(FWorkFolder + name);
      // The key must be the very string put in FMembers, because MemberImage and WriteImage
      // compare paths exactly.
      for (auto& image : images)
        FImages.emplace_back(FWorkFolder + image.Name, std::move(image.Image));
    }
  } catch (...) {
    // Only a folder made by this call is deleted; one given as FWorkRoot stays. The state is reset
    // so that Open can be tried again, FOpened still being false.
    if (FWorkRoot.empty()) ORVAFileUtils::SafeDeleteTree(FWorkFolder);
    FWorkFolder.clear();
    FMembers.clear();
    FImages.clear();
    throw;
  }
  FOpened = true;
}

int TORVAProjectFileMgr::IndexOfFile(const std::string& name) const {
  const std::string bare = BareName(name);
  for (std::size_t i = 0; i < FMembers.size(); ++i) {
    if (base::SameText(BareName(FMembers[i]), bare)) return static_cast<int>(i);
  }
  return -1;
}

std::optional<std::string> TORVAProjectFileMgr::FindMemberFile(const std::string& name) const {
  const int index = IndexOfFile(name);
  if (index < 0) return std::nullopt;
  const std::string& path = FMembers[static_cast<std::size_t>(index)];
  // Once written, the member counts as a file, and MemberImage answers nullptr for it from then
  // on.
  WriteImage(path);
  return path;
}

std::shared_ptr<base::TMemoryImage> TORVAProjectFileMgr::MemberImage(
    const std::string& name) const {
  const int index = IndexOfFile(name);
  if (index < 0) return nullptr;
  for (const auto& [path, image] : FImages)
    if (path == FMembers[static_cast<std::size_t>(index)]) return image;
  return nullptr;
}

void TORVAProjectFileMgr::WriteImage(const std::string& path) const {
  for (auto it = FImages.begin(); it != FImages.end(); ++it) {
    if (it->first != path) continue;
    const base::TMemoryImage& image = *it->second;
    base::AtomicWriteFile(
        path, std::string_view(reinterpret_cast<const char*>(image.Data()), image.Size()));
    // The path may refer to the string inside this very element, as it does when SaveAs calls, so
    // it must not be read after the erase. Erasing last also keeps the image held if the write
    // throws.
    FImages.erase(it);
    return;
  }
}

void TORVAProjectFileMgr::AddFile(const std::string& path, bool asIs) {
  auto listed = [this](const std::string& candidate) {
    for (const auto& member : FMembers) {
      if (base::SameText(member, candidate)) return true;
    }
    return false;
  };
  if (asIs) {
    if (!listed(path)) FMembers.push_back(path);
    return;
  }
  const std::string bare = BareName(path);
  const std::string target = FWorkFolder + bare;
  if (listed(target)) return;
  // The delimiter has to go first: "/tmp/X/" becomes the sibling "/tmp/X-backup" rather than a
  // folder inside the work folder.
  const std::string backupFolder = base::ExcludeTrailingPathDelimiter(FWorkFolder) + "-backup";
  if (base::DirectoryExists(backupFolder) && listed(backupFolder + "/" + bare)) return;
  // A file already lying at target is not copied onto itself. A failed copy throws before the list
  // is changed.
  if (!base::SameText(target, path) && !base::CopyFile(path, target, true)) {
    throw EORVAAppException(kMsgCopyTempFile);
  }
  FMembers.push_back(target);
}

// Held images go to files first because both ways of packing take file paths. Each WriteImage call
// removes the front image, which ends the loop.
void TORVAProjectFileMgr::SaveAs(const std::string& fileName) {
  while (!FImages.empty()) WriteImage(FImages.front().first);
  if (base::FileExists(fileName) && (base::FileGetAttr(fileName) & base::kFaReadOnly) != 0) {
    base::FileSetReadOnly(fileName, false);
  }
  if (FPacker) {
    if (!FPacker->ZipFiles(FMembers, fileName)) {
      throw EORVAAppException(base::Format(kMsgMgrSaveFailed, {fileName}));
    }
  } else {
    base::TZipFile zip;
    for (const auto& member : FMembers) {
      if (!base::FileExists(member)) continue;
      const std::string name = BareName(member);
      // Members from different folders can share a bare name; the first one listed is packed.
      if (zip.IndexOf(name) < 0) zip.AddFile(member, name);
    }
    zip.SaveAs(fileName);
  }
  FFileName = fileName;
}

// A repeated call, or one after a failed Open, finds FWorkFolder empty and deletes nothing.
// Otherwise the folder goes, also when it was given as FWorkRoot.
void TORVAProjectFileMgr::Close() {
  FOpened = false;
  FMembers.clear();
  FImages.clear();
  if (!FWorkFolder.empty()) ORVAFileUtils::SafeDeleteTree(FWorkFolder);
  FWorkFolder.clear();
}

namespace ORVAProjectFileMgr {

std::string BuildTag(const std::shared_ptr<zeb::IZEBModel>& model) {
  if (!model) return {};
  auto table = model->FindTable("Business", "ProjInfo");
  if (!table || table->Count() == 0) return {};
  auto record = table->Item(0);
  if (!record->HasField("LastWriteBuildVersion")) return {};
  const std::string text = record->GetAsString("LastWriteBuildVersion");
  if (text.empty()) return {};
  const auto parts = base::SplitString(text, '.');
  return parts.size() >= 4 ? parts[3] : std::string();
}

// Must run before SaveAs, because it copies the file as it lies on disk. A service made here
// serves this call only and is not stored in the manager.
void BackupBeforeSave(TORVAProjectFileMgr& manager, const std::string& fileName,
                      const std::shared_ptr<zeb::IZEBModel>& model) {
  if (!base::FileExists(fileName)) return;
  std::shared_ptr<IORVAProjectFileService> service = manager.Packer();
  if (!service) service = std::make_shared<TMXTProjectFileService>();
  const std::string copy = service->MakeBackup(fileName, kBackupSave, BuildTag(model), "MXT9");
  if (copy.empty()) throw EORVAAppException(base::Format(kMsgBackupFailed, {fileName}));
}

}  // namespace ORVAProjectFileMgr

}  // namespace orva
