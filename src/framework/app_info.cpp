/*
 * Derives the settings key and the product's folders from the stored code, version and edition,
 * and supplies the shared information object. Paths are put together anew on each call, so a
 * changed code or version shows at once in every getter built on it. CreateAppInfo fills a new
 * object from the constants but does not publish it; Current prefers the published one.
 */
#include "framework/app_info.h"

#include "base/file_utils.h"
#include "base/str_utils.h"
#include "framework/app_file_utils.h"

namespace orva {

std::shared_ptr<IORVAAppInfo> AppInfo;

std::string TORVAAppInfo::GetRegistryKey() const {
  // Code "KVT" and version "1.0" give a key ending in \KVT\1.0.
  return "\\Software\\Tavelorix\\" + FProductCode + "\\" + FVersion;
}

void TORVAAppInfo::SetBuild(const std::string& build) {
  FBuild = base::Trim(build);
}

std::string TORVAAppInfo::GetCommonDataPath() const {
  return base::IncludeTrailingPathDelimiter(
      base::GetProductPath(base::GetCommonDocumentsPath(), FProductCode, FVersion));
}

std::string TORVAAppInfo::GetProjectsPath() const {
  return ORVAFileUtils::FormatProjectsPath(FProductCode, FVersion);
}

std::string TORVAAppInfo::GetBackupPath() const {
  return GetProjectsPath() + "Backup/";
}

std::string TORVAAppInfo::GetSubKey(const std::string& name) const {
  return GetRegistryKey() + "\\" + name;
}

std::string TORVAAppInfo::GetHelpFile() const {
  return base::GetExePath() + "../Help/" + FEdition + "帮助.html";
}

namespace ORVAAppInfo {

std::shared_ptr<IORVAAppInfo> CreateAppInfo() {
  auto info = std::make_shared<TORVAAppInfo>();
  info->SetProductCode(kProductCode);
  info->SetVersion(kVersion);
  info->SetBuild(ORVAFileUtils::GetBuildText());
  info->SetEdition(kEdition);
  info->SetFileExt(kFileExt);
  info->SetFileFilter(kFileFilter);
  info->SetTitle(kTitle);
  return info;
}

std::shared_ptr<IORVAAppInfo> Current() {
  // While AppInfo is empty each call builds a separate object, so values set on one result do not
  // appear in the next.
  return AppInfo ? AppInfo : CreateAppInfo();
}

bool CreateProductFolders(const IORVAAppInfo& info) {
  // Both calls run before the results are combined, so a failure of the first does not skip the
  // second folder.
  const bool projects = base::ForceDirectories(info.GetProjectsPath());
  const bool data = base::ForceDirectories(info.GetCommonDataPath());
  return projects && data;
}

}  // namespace ORVAAppInfo

}  // namespace orva
