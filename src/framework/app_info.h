#pragma once

// The application information: the product's identity (code, version, build, edition,
// title, project file extension and open-dialog filter) and the folders derived from it.
// Start-up fills it once and publishes it in AppInfo; everything else only reads it.
//
// Folders on Linux (each getter ends with '/'; nothing is created by a getter):
//   common data  $XDG_DATA_HOME/Tavelorix/<code>/<version>/  (~/.local/share when unset):
//                the system models SysInfo.ZEB and UserInfo.ZEB, shared by every project
//   projects     <documents>/Tavelorix Projects/<code>/<version>/, where <documents> is
//                $XDG_DOCUMENTS_DIR, else the user-dirs entry, else ~/Documents
//   backup       <projects>Backup/
//   help         <program folder>../Help/<edition>帮助.html (a page the desktop's browser
//                shows: no compiled-help viewer exists here)
//   settings     per-user settings keyed by GetSubKey, in the INI store of base::TRegistry
//                ($TAVELORIX_CONFIG_DIR, else $XDG_CONFIG_HOME/Tavelorix/)
//   temporary    $TMPDIR, else /tmp: the work folders of open project containers
// Setting those environment variables moves every folder the program writes, which is how
// the tests keep away from the real home folder.

#include <memory>
#include <string>

namespace orva {

class IORVAAppInfo {
 public:
  virtual ~IORVAAppInfo() = default;

  // "\Software\Tavelorix\<code>\<version>" (a key of the settings store).
  virtual std::string GetRegistryKey() const = 0;
  virtual void SetProductCode(const std::string& code) = 0;
  virtual void SetEdition(const std::string& edition) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  virtual void SetVersion(const std::string& version) = 0;
  // Stored without surrounding blanks.
  virtual void SetBuild(const std::string& build) = 0;
  virtual void SetFileExt(const std::string& ext) = 0;
  virtual void SetFileFilter(const std::string& filter) = 0;
  virtual std::string GetCommonDataPath() const = 0;
  virtual std::string GetProjectsPath() const = 0;
  virtual std::string GetBackupPath() const = 0;
  virtual std::string GetProductCode() const = 0;
  virtual std::string GetVersion() const = 0;
  virtual std::string GetBuild() const = 0;
  virtual std::string GetEdition() const = 0;
  virtual std::string GetTitle() const = 0;
  virtual std::string GetFileExt() const = 0;
  virtual std::string GetFileFilter() const = 0;
  // GetRegistryKey + "\" + name.
  virtual std::string GetSubKey(const std::string& name) const = 0;
  virtual std::string GetHelpFile() const = 0;
};

class TORVAAppInfo : public IORVAAppInfo {
 public:
  std::string GetRegistryKey() const override;
  void SetProductCode(const std::string& code) override { FProductCode = code; }
  void SetEdition(const std::string& edition) override { FEdition = edition; }
  void SetTitle(const std::string& title) override { FTitle = title; }
  void SetVersion(const std::string& version) override { FVersion = version; }
  void SetBuild(const std::string& build) override;
  void SetFileExt(const std::string& ext) override { FFileExt = ext; }
  void SetFileFilter(const std::string& filter) override { FFileFilter = filter; }
  std::string GetCommonDataPath() const override;
  std::string GetProjectsPath() const override;
  std::string GetBackupPath() const override;
  std::string GetProductCode() const override { return FProductCode; }
  std::string GetVersion() const override { return FVersion; }
  std::string GetBuild() const override { return FBuild; }
  std::string GetEdition() const override { return FEdition; }
  std::string GetTitle() const override { return FTitle; }
  std::string GetFileExt() const override { return FFileExt; }
  std::string GetFileFilter() const override { return FFileFilter; }
  std::string GetSubKey(const std::string& name) const override;
  std::string GetHelpFile() const override;

 private:
  std::string FProductCode;
  std::string FVersion;
  std::string FBuild;
  std::string FEdition;
  std::string FFileExt;
  std::string FFileFilter;
  std::string FTitle;
};

// The process-wide application information; empty until start-up sets it.
extern std::shared_ptr<IORVAAppInfo> AppInfo;

namespace ORVAAppInfo {

inline constexpr char kProductCode[] = "KVT";
inline constexpr char kVersion[] = "1.0";
inline constexpr char kEdition[] = "KVT2011";
inline constexpr char kFileExt[] = "KVT";
inline constexpr char kFileFilter[] = "工程文件(*.KVT)|*.KVT|所有文件(*.*)|*.*";
inline constexpr char kTitle[] = "Tavelorix—KVT KVT2011";

// A new information object with this product's identity and build, as start-up sets it.
std::shared_ptr<IORVAAppInfo> CreateAppInfo();

// AppInfo, or this product's identity while start-up has not set it (tools and tests).
std::shared_ptr<IORVAAppInfo> Current();

// Creates the projects folder and the common data folder when missing; false when one of
// them cannot be created.
bool CreateProductFolders(const IORVAAppInfo& info);

}  // namespace ORVAAppInfo

}  // namespace orva
