#include "framework/sys_model_manager.h"

#include <filesystem>
#include <mutex>

#include "base/date_time.h"
#include "base/file_utils.h"
#include "base/format.h"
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

// The system models are asked for from the threads that open the two sides of a comparison:
// the manager is made, and its models are loaded, under a lock.
std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}

std::mutex& ModelsLock() {
  static std::mutex lock;
  return lock;
}

std::string CommonDataPath() {
  return ORVAAppInfo::Current()->GetCommonDataPath();
}

// Whether a path below the data folder is a model the program alone writes.
bool IsProgramOwned(const std::string& relative) {
  for (const char* name : kProgramOwnedModels)
    if (relative == name) return true;
  return false;
}

// Puts the shipped copy over an installed one that differs, in one step, so that a
// start-up that stops half-way leaves the old copy or the new one, never a mix. False when
// they are the same or the installed copy cannot be replaced (it then stays as it was).
bool ReplaceWhenDifferent(const std::string& shipped, const std::string& installed) {
  try {
    const std::string bytes = base::ReadFileBytes(shipped);
    if (bytes == base::ReadFileBytes(installed)) return false;
    base::AtomicWriteFile(installed, bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// ---- system model manager --------------------------------------------------------

TORVASysModelManager& TORVASysModelManager::Instance() {
  std::lock_guard lock(InstanceLock());
  if (!GManager) GManager = std::make_unique<TORVASysModelManager>();
  return *GManager;
}

void TORVASysModelManager::ReleaseInstance() {
  std::lock_guard lock(InstanceLock());
  GManager.reset();
}

std::string TORVASysModelManager::KeyOf(const std::string& fileName) {
  return base::ExtractFileName(base::NormalizePath(fileName));
}

std::shared_ptr<zeb::IZEBModel> TORVASysModelManager::GetSysModel(const std::string& fileName) {
  const std::string key = KeyOf(fileName);
  std::lock_guard lock(ModelsLock());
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
  std::lock_guard lock(ModelsLock());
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
    if (base::FileExists(destination)) {
      if (IsProgramOwned(relative) && ReplaceWhenDifferent(file, destination))
        copied.push_back(relative);
      continue;
    }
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

std::string TORVAUserInfo::OpenOrReplaceDamaged(const std::string& shippedFolder) {
  std::string reason;
  try {
    Instance();
    return {};
  } catch (const EORVAFileNotExistException&) {
    throw;  // nothing to replace: the installation lacks the file
  } catch (const std::exception& e) {
    reason = e.what();
  }
  ReleaseInstance();
  TORVASysModelManager::ReleaseInstance();
  const std::string path = CommonDataPath() + kUserInfoFile;
  const std::string stamp = base::FormatDateTime("yyyy-mm-dd_hh-nn-ss", base::Now());
  std::string aside = path + "." + stamp + ".bad";
  for (int i = 2; base::FileExists(aside); ++i) {
    aside = path + "." + stamp + "-" + std::to_string(i) + ".bad";
  }
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) throw EORVAFileBadFormatException(path);
  TORVASysModelManager::InstallSysModels(shippedFolder);
  Instance();
  return base::Format(kMsgUserInfoReplaced, {reason, aside});
}

}  // namespace orva
