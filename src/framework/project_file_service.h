#pragma once

// The file chores around project containers: dated backup copies of a project file,
// zipping member files into a container, unzipping a container into a folder, and the
// out-of-process packer used when packing in the process runs out of memory.
//
// The out-of-process packing program does not exist on this platform: PackByProgram
// answers false, so a save that needs it fails with an error instead of seeming to succeed.
//
// Backups: Root/Base/Date/Base-Date-Time-<kind>_Tag.Ext, where Root is the field
// "BackupFilePath" of DB.Options in SysInfo.ZEB (the backup folder of the projects folder
// when empty, then stored there), Base the project's name without extension with '.' and
// blanks turned into '_', Date "yyyy-mm-dd" and Time "hh-mm-ss". After each copy the
// oldest date folders beyond "BackupFileDays" are removed, but the newest one always stays.
//
// Pruning removes only what backups made: a folder named by a date exactly as backups
// write it, holding nothing but copies named "Base-Date-...". The backup root may be a
// folder the user shares with other things; anything else there is never touched and does
// not count. A stored "BackupFileDays" is clamped into the options' range 1..14 wherever it is
// read (below 1 would remove every backup; the options page cannot show more than 14).

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zeb {
class IZEBModel;
}

namespace orva {

// Dated backup folders kept per project when the option is missing or refused.
inline constexpr int kDefaultBackupDays = 7;

// The stored "BackupFileDays" as pruning uses it: kDefaultBackupDays for a missing value,
// else the value clamped into the options' range.
int BackupDaysOption(std::optional<int> stored);

// Backup kinds.
inline constexpr int kBackupOpen = 0;
inline constexpr int kBackupSave = 1;
inline constexpr int kBackupUpgrade = 2;

class IORVAProjectFileService {
 public:
  virtual ~IORVAProjectFileService() = default;

  virtual bool UnzipTo(const std::string& zipFile, const std::string& folder) = 0;
  // files: full paths joined by ";". Falls back to PackByProgram when zipping raises.
  virtual bool ZipFileList(const std::string& files, const std::string& target) = 0;
  // Copies fileName into the backup tree; the copy's path, or "" when the copy failed.
  virtual std::string MakeBackup(const std::string& fileName, int mode, const std::string& tag,
                                 const std::string& ext) = 0;
  // Extracts every entry into folder and appends each extracted path to list (when given).
  // False for a missing name, a file that is no zip archive or an archive without entries.
  virtual bool UnzipToList(const std::string& zipFile, const std::string& folder,
                           std::vector<std::string>* list) = 0;
  // Zips the listed files that exist, each under its bare name, into target.
  virtual bool ZipFiles(const std::vector<std::string>& files, const std::string& target) = 0;
  // As UnzipTo, creating folder first and skipping the project notepad's files.
  virtual bool UnzipExceptNotepad(const std::string& zipFile, const std::string& folder) = 0;
  virtual bool PackByProgram(const std::vector<std::string>& files, const std::string& target) = 0;
};

class TMXTProjectFileService : public IORVAProjectFileService {
 public:
  bool UnzipTo(const std::string& zipFile, const std::string& folder) override;
  bool ZipFileList(const std::string& files, const std::string& target) override;
  std::string MakeBackup(const std::string& fileName, int mode, const std::string& tag,
                         const std::string& ext) override;
  bool UnzipToList(const std::string& zipFile, const std::string& folder,
                   std::vector<std::string>* list) override;
  bool ZipFiles(const std::vector<std::string>& files, const std::string& target) override;
  bool UnzipExceptNotepad(const std::string& zipFile, const std::string& folder) override;
  bool PackByProgram(const std::vector<std::string>& files, const std::string& target) override;

  // Root/Base/Date/Base-Date-Time with the kind's ending; creates Root/Base/Date.
  static std::string BackupFileName(const std::string& root, const std::string& base,
                                    const std::string& date, const std::string& time, int mode,
                                    const std::string& tag, const std::string& ext);
  // Removes the oldest backup folders of folder (Root/Base) beyond keep, keeping at least
  // one; entries that backups did not make stay and do not count. False after the first
  // removal that fails.
  static bool CleanBackups(const std::string& folder, int keep);
  // Whether the entry of Root/Base is a date folder that backups made.
  static bool IsBackupFolder(const std::string& path);
  // The project's name as backups use it.
  static std::string BackupBaseName(const std::string& fileName);
};

}  // namespace orva
