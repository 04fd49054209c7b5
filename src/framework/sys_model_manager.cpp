#include "framework/sys_model_manager.h"

#include "base/file_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/table.h"
#include "framework/app_exceptions.h"
#include "framework/app_info.h"
#include "platform/engine_loader.h"

namespace orva {

namespace {

std::unique_ptr<TORVASysModelManager> GManager;
std::unique_ptr<TORVAUserInfo> GUserInfo;

std::string CommonDataPath() {
  return ORVAAppInfo::Current()->GetCommonDataPath();
}

}  // namespace

// ---- system model manager --------------------------------------------------------

TORVASysModelManager& TORVASysModelManager::Instance() {
  if (!GManager) GManager = std::make_unique<TORVASysModelManager>();
  return *GManager;
}

void TORVASysModelManager::ReleaseInstance() {
  GManager.reset();
}

std::string TORVASysModelManager::KeyOf(const std::string& fileName) {
  return base::ExtractFileName(base::NormalizePath(fileName));
}

std::shared_ptr<zeb::IZEBModel> TORVASysModelManager::GetSysModel(const std::string& fileName) {
  const std::string key = KeyOf(fileName);
  if (auto it = FModels.find(key); it != FModels.end()) return it->second;
  const std::string path = CommonDataPath() + key;
  if (!base::FileExists(path)) throw EORVAFileNotExistException(path);
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto model = engine->CreateModel(false);
  engine->GetLoader()->Load(path, *model);
  model->SetState(zeb::TZEBState::Ready);
  FModels.emplace(key, model);
  return model;
}

void TORVASysModelManager::SaveSysModel(const std::string& fileName) {
  const std::string key = KeyOf(fileName);
  auto it = FModels.find(key);
  if (it == FModels.end()) return;
  const std::string path = CommonDataPath() + key;
  if (base::FileExists(path) && (base::FileGetAttr(path) & base::kFaReadOnly) != 0) {
    base::FileSetReadOnly(path, false);
  }
  it->second->Engine()->GetSaver()->Save(path, *it->second);
}

std::vector<std::string> TORVASysModelManager::InstallSysModels(const std::string& sourceFolder,
                                                                const std::string& targetFolder) {
  const std::string source = base::IncludeTrailingPathDelimiter(
      sourceFolder.empty() ? base::GetExePath() + "data" : sourceFolder);
  const std::string target =
      base::IncludeTrailingPathDelimiter(targetFolder.empty() ? CommonDataPath() : targetFolder);
  std::vector<std::string> copied;
  std::vector<std::string> files;
  if (!base::DirectoryExists(source)) return copied;
  base::FindFiles(source, "*", files, true);
  for (const auto& file : files) {
    const std::string relative = file.substr(source.size());
    const std::string destination = target + relative;
    if (base::FileExists(destination)) continue;
    base::ForceDirectories(base::ExtractFilePath(destination));
    // Without overwrite: a file that appeared meanwhile is the user's.
    if (base::CopyFile(file, destination, false)) copied.push_back(relative);
  }
  return copied;
}

// ---- user information ------------------------------------------------------------

TORVAUserInfo& TORVAUserInfo::Instance() {
  if (!GUserInfo) GUserInfo = std::make_unique<TORVAUserInfo>();
  return *GUserInfo;
}

void TORVAUserInfo::ReleaseInstance() {
  GUserInfo.reset();
}

TORVAUserInfo::TORVAUserInfo() {
  auto model = GetModel();
  FOptions = std::dynamic_pointer_cast<zeb::IZEBPropTable>(model->FindTable("DB", "Options"));
  FAuthorInfo = std::dynamic_pointer_cast<zeb::IZEBPropTable>(model->FindTable("DB", "AuthorInfo"));
  if (!FOptions || !FAuthorInfo) {
    throw EORVAFileBadFormatException(CommonDataPath() + kUserInfoFile);
  }
}

std::shared_ptr<zeb::IZEBModel> TORVAUserInfo::GetModel() const {
  return TORVASysModelManager::Instance().GetSysModel(kUserInfoFile);
}

void TORVAUserInfo::Save() {
  TORVASysModelManager::Instance().SaveSysModel(kUserInfoFile);
}

}  // namespace orva
