/*
 * Makes dated backups of project files, removes old ones, and packs or unpacks archives.
 * MakeBackup reads the options record, builds a path of the form root/base/date/file, copies, and
 * then has CleanBackups delete the oldest date folders. Naming and clean-up depend on each other:
 * IsBackupFolder knows a folder by the names BackupFileName gives, so changing one without the
 * other would let old backups pile up. The archive methods report some failures as false and leave
 * others to exceptions.
 */
#include "framework/project_file_service.h"

#include <algorithm>
#include <filesystem>

#include "base/date_time.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/zip_file.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/app_info.h"
#include "framework/option_ranges.h"
#include "framework/sys_model_manager.h"

namespace orva {

namespace {

constexpr char kSysInfo[] = "SysInfo.ZEB";

std::shared_ptr<zeb::IZEBRecord> SysOptions() {
  auto model = TORVASysModelManager::Instance().GetSysModel(kSysInfo);
  auto table = model->FindTable("DB", "Options");
  if (!table || table->Count() == 0) return nullptr;
  return table->Item(0);
}

// The backup root, with the projects folder's backup folder stored when none is set.
std::string BackupRoot(const std::shared_ptr<zeb::IZEBRecord>& options) {
  std::string root =
      options && options->HasField("BackupFilePath") ? options->GetAsString("BackupFilePath") : "";
  // A blank path counts as unset. Trimming serves this test only; a path with outer spaces is used
  // as stored.
  if (base::Trim(root).empty()) {
    root = ORVAAppInfo::Current()->GetProjectsPath() + "Backup";
    if (options && options->HasField("BackupFilePath")) {
      options->SetAsString("BackupFilePath", root);
    }
  }
  return base::ExcludeTrailingPathDelimiter(root);
}

int BackupDays(const std::shared_ptr<zeb::IZEBRecord>& options) {
  // A missing or null field becomes nullopt and so selects the default, while a stored 0 is a
  // value and goes through the range limits.
  if (!options || !options->HasField("BackupFileDays") || options->IsNull("BackupFileDays")) {
    return BackupDaysOption(std::nullopt);
  }
  return BackupDaysOption(options->GetAsInteger("BackupFileDays"));
}

void ClearReadOnly(const std::string& path) {
  if (base::FileExists(path) && (base::FileGetAttr(path) & base::kFaReadOnly) != 0) {
    base::FileSetReadOnly(path, false);
  }
}

// The date a backup folder's name stands for, when it is written exactly as backups write
// dates.
std::optional<base::TDateTime> FolderDate(const std::string& name) {
  base::TDateTime value = 0;
  if (!base::TryStrToDateTime(name, value)) return std::nullopt;
  // Writing the date back and comparing keeps out names that parse as a date but are not spelled
  // as MakeBackup spells them. The replacement must match the one there, or no folder would be
  // recognized for clean-up.
  const std::string written = base::StringReplace(base::DateToStr(value), ":", "-", true, false);
  if (written != name) return std::nullopt;
  return value;
}

}  // namespace

int BackupDaysOption(std::optional<int> stored) {
  if (!stored) return kDefaultBackupDays;
  return ORVAOptionRanges::Clamp("BackupFileDays", *stored);
}

bool TMXTProjectFileService::IsBackupFolder(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(base::ExcludeTrailingPathDelimiter(path));
  // symlink_status does not follow links, so a link to a directory is refused.
  if (!fs::is_directory(fs::symlink_status(folder, ec))) return false;
  const std::string date = folder.filename().string();
  if (!FolderDate(date)) return false;
  // Every copy in it is named "Base-Date-..." after the folders it lies in.
  const std::string prefix = folder.parent_path().filename().string() + "-" + date + "-";
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    // In root/House/D every name must start with "House-D-". One subfolder, link or differently
    // named file keeps the whole folder out of the clean-up.
    if (!fs::is_regular_file(entry.symlink_status(ec))) return false;
    if (entry.path().filename().string().rfind(prefix, 0) != 0) return false;
  }
  // A folder that cannot be opened gives no entries but sets ec, so it is not mistaken for an
  // empty one, which does qualify.
  return !ec;
}

// "My House.v2.MXT9" loses its last extension and becomes "My_House_v2". MakeBackup uses the
// result both in the copy's name and for the folder to clean.
std::string TMXTProjectFileService::BackupBaseName(const std::string& fileName) {
  std::string name = base::ExtractFileName(base::NormalizePath(fileName));
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  std::replace(name.begin(), name.end(), '.', '_');
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// Also creates the date folder, so that the copy has a place to go. Save mode with base House,
// date D, time T, tag 345 and extension MXT9 gives root/House/D/House-D-T-保存_345.MXT9.
std::string TMXTProjectFileService::BackupFileName(const std::string& root, const std::string& base,
                                                   const std::string& date, const std::string& time,
                                                   int mode, const std::string& tag,
                                                   const std::string& ext) {
  const std::string folder =
      base::Format("%s/%s/%s", {base::ExcludeTrailingPathDelimiter(root), base, date});
  base::ForceDirectories(folder);
  const std::string name = base::Format("%s/%s-%s-%s", {folder, base, date, time});
  switch (mode) {
    case kBackupOpen:
      return base::Format("%s-打开_%s.%s", {name, tag, ext});
    case kBackupSave:
      return base::Format("%s-保存_%s.%s", {name, tag, ext});
    case kBackupUpgrade:
      return base::Format("%s-升级_%s.%s", {name, tag, ext});
    default:
      return base::Format("%s.%s", {name, ext});
  }
}

std::string TMXTProjectFileService::MakeBackup(const std::string& fileName, int mode,
                                               const std::string& tag, const std::string& ext) {
  // Date and time come from one reading of the clock, so a backup at midnight cannot pair one
  // day's date with the next day's time.
  const base::TDateTime now = base::Now();
  const std::string date = base::StringReplace(base::DateToStr(now), ":", "-", true, false);
  const std::string time = base::StringReplace(base::TimeToStr(now), ":", "-", true, false);
  const std::string baseName = BackupBaseName(fileName);
  auto options = SysOptions();
  const std::string root = BackupRoot(options);
  const std::string name = BackupFileName(root, baseName, date, time, mode, tag, ext);
  // A failed copy returns before the clean-up, so it never costs an older backup. The result of
  // CleanBackups is ignored: leftovers do not fail the backup.
  if (!base::CopyFile(fileName, name, true)) return {};
  CleanBackups(root + "/" + baseName, BackupDays(options));
  return name;
}

// The number to keep counts date folders, not copies or calendar days: with 10 folders and keep 7,
// excess is 3 and the three oldest go; with 5 it is -2 and nothing is deleted. Folders are
// gathered first, so none is deleted while the directory is being read.
bool TMXTProjectFileService::CleanBackups(const std::string& folder, int keep) {
  // The copy just made always survives, whatever the setting says.
  keep = std::max(keep, 1);
  struct TEntry {
    std::string Path;
    base::TDateTime Date;
  };
  std::vector<TEntry> entries;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string path = entry.path().string();
    if (IsBackupFolder(path)) {
      // FolderDate has a value here because IsBackupFolder has already required it for the same
      // name.
      entries.push_back({path, *FolderDate(entry.path().filename().string())});
    }
  }
  // Distinct dates: each day has one folder.
  std::sort(entries.begin(), entries.end(),
            [](const TEntry& a, const TEntry& b) { return a.Date < b.Date; });
  const int excess = static_cast<int>(entries.size()) - keep;
  for (int i = 0; i < excess; ++i) {
    if (!base::DeleteTree(entries[static_cast<std::size_t>(i)].Path)) return false;
  }
  return true;
}

// Files that do not exist are skipped silently, so true does not mean that every file was packed.
// An exception from the zip layer reaches the caller.
bool TMXTProjectFileService::ZipFiles(const std::vector<std::string>& files,
                                      const std::string& target) {
  if (target.empty()) return false;
  base::TZipFile zip;
  std::vector<std::string> names;
  for (const auto& path : files) {
    if (path.empty() || !base::FileExists(path)) continue;
    const std::string name = base::ExtractFileName(base::NormalizePath(path));
    // Entries are named by the bare name: the first file of a name wins.
    if (zip.IndexOf(name) >= 0) continue;
    zip.AddFile(path, name);
  }
  zip.SaveAs(target);
  return true;
}

bool TMXTProjectFileService::ZipFileList(const std::string& files, const std::string& target) {
  ClearReadOnly(target);
  std::vector<std::string> list;
  // Empty parts, as in "a;;b", are dropped; a path that itself contains ';' would be cut in two.
  for (const auto& part : base::SplitString(files, ';')) {
    if (!part.empty()) list.push_back(part);
  }
  if (list.empty() || target.empty()) return false;
  try {
    return ZipFiles(list, target);
  } catch (...) {
    return PackByProgram(list, target);
  }
}

bool TMXTProjectFileService::PackByProgram(const std::vector<std::string>& files,
                                           const std::string& target) {
  ClearReadOnly(target);
  (void)files;
  // There is no packing program beside this one: the packing is reported as failed.
  return false;
}

bool TMXTProjectFileService::UnzipToList(const std::string& zipFile, const std::string& folder,
                                         std::vector<std::string>* list) {
  if (zipFile.empty() || folder.empty() || !base::IsZipFile(zipFile)) return false;
  base::TZipFile zip;
  zip.Open(zipFile);
  if (zip.Count() == 0) return false;
  const std::string root = base::IncludeTrailingPathDelimiter(folder);
  for (int i = 0; i < zip.Count(); ++i) {
    const std::string name = zip.Entry(i).Name();
    // A member that fails with EZipError is tried once more. A second failure goes to the caller,
    // and list then holds the members finished before it.
    try {
      zip.Extract(name, root);
    } catch (const base::EZipError&) {
      zip.Extract(name, root);
    }
    if (list != nullptr) list->push_back(root + name);
  }
  return true;
}

bool TMXTProjectFileService::UnzipTo(const std::string& zipFile, const std::string& folder) {
  return UnzipToList(zipFile, folder, nullptr);
}

bool TMXTProjectFileService::UnzipExceptNotepad(const std::string& zipFile,
                                                const std::string& folder) {
  if (zipFile.empty() || folder.empty() || !base::IsZipFile(zipFile)) return false;
  if (!base::ForceDirectories(folder)) return false;
  base::TZipFile zip;
  zip.Open(zipFile);
  if (zip.Count() == 0) return false;
  const std::string root = base::IncludeTrailingPathDelimiter(folder);
  for (int i = 0; i < zip.Count(); ++i) {
    const std::string name = zip.Entry(i).Name();
    // The text may stand anywhere in the name, whatever extension follows. An archive holding only
    // such entries still gives true.
    if (name.find("记事本.") != std::string::npos) continue;
    zip.Extract(name, root);
  }
  return true;
}

}  // namespace orva
