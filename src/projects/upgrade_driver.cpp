// The takeoff project upgrade as a whole: the template of the project's rule library, the
// snapshots of values later steps read in their old form, the step groups in order and the
// version stamps; and the comparison's entry, which upgrades in memory and leaves nothing on
// disk but the project's own version log.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/exception.h"
#include "base/file_utils.h"
#include "base/str_utils.h"
#include "base/zip_file.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/project_file.h"
#include "model/core/common_utils.h"
#include "platform/engine_loader.h"
#include "platform/zeb_classes.h"
#include "projects/business_db.h"
#include "projects/proj_version_log.h"
#include "projects/project_upgrader.h"
#include "projects/takeoff_project.h"
#include "projects/upgrade_edo_loaded.h"

namespace mxt {

namespace {

std::shared_ptr<zeb::IZEBRecord> FirstDriverRow(const zeb::IZEBModel& model, const char* table) {
  auto t = model.FindTable(kBusiness, table);
  return t && t->Count() > 0 ? t->Item(0) : nullptr;
}

struct TArchiveSetting {
  std::mutex Lock;
  std::string Path;
};

TArchiveSetting& ArchiveSetting() {
  static TArchiveSetting setting;
  return setting;
}

// A borrowed model: the upgrader works on the caller's model without owning it.
std::shared_ptr<zeb::IZEBModel> Borrow(zeb::IZEBModel& model) {
  return std::shared_ptr<zeb::IZEBModel>(&model, [](zeb::IZEBModel*) {});
}

}  // namespace

TMXTProjectUpgrader::TMXTProjectUpgrader(TMXTUpgradeProjectLog* log)
    : FFromVersion(-1), FTo(-1), FLog(log) {}

TMXTProjectUpgrader::~TMXTProjectUpgrader() = default;

std::string TMXTProjectUpgrader::TemplateArchive() {
  auto& setting = ArchiveSetting();
  std::lock_guard lock(setting.Lock);
  if (!setting.Path.empty()) return setting.Path;
  return MXTCommonUtils::GetExePath() + "data/CalcRules.cr";
}

void TMXTProjectUpgrader::SetTemplateArchive(const std::string& path) {
  auto& setting = ArchiveSetting();
  std::lock_guard lock(setting.Lock);
  setting.Path = path;
}

bool TMXTProjectUpgrader::LocateTemplate(const zeb::IZEBModel& model, std::string& path) {
  path.clear();
  const int ruleId = CalcRuleTemplateID(model);
  if (ruleId <= 0) return false;
  const std::string member = CalcRuleTemplateName(ruleId);
  // The archive of templates when there is one, else the template the program ships for the
  // rule; either way the upgrade reads a copy of its own, which it removes afterwards.
  const std::string archive = TemplateArchive();
  std::unique_ptr<base::TZipFile> zip;
  std::string shipped;
  if (base::FileExists(archive)) {
    zip = std::make_unique<base::TZipFile>();
    zip->Open(archive);
    if (zip->IndexOf(member) < 0) return false;
  } else {
    shipped = FindCalcRuleTemplate(ruleId);
    if (shipped.empty()) return false;
  }
  // A folder of this process's own: no other user can place or swap the file read back.
  std::string pattern =
      base::IncludeTrailingPathDelimiter(base::GetTempPath()) + "MXTCalcRuleXXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  const std::string folder = base::IncludeTrailingPathDelimiter(pattern);
  try {
    if (zip) {
      zip->Extract(member, folder);
    } else {
      std::filesystem::copy_file(shipped, folder + member);
    }
  } catch (...) {
    std::error_code error;
    std::filesystem::remove_all(pattern, error);
    throw;
  }
  path = folder + member;
  return base::FileExists(path);
}

bool TMXTProjectUpgrader::WriteDBVersion(zeb::IZEBModel& model, const std::string& text) {
  auto info = FirstDriverRow(model, "ProjInfo");
  if (!info) return false;
  info->SetAsString("LastWriteDBVersion", text);
  return true;
}

bool TMXTProjectUpgrader::WriteRuleVersion(zeb::IZEBModel& model, const std::string& text) {
  if (auto db = FirstDriverRow(model, "DBInfo")) db->SetAsString("Version", text);
  return true;
}

bool TMXTProjectUpgrader::WriteBuildVersion(zeb::IZEBModel& model, const std::string& text) {
  auto info = FirstDriverRow(model, "ProjInfo");
  if (!info || !info->HasField("LastWriteBuildVersion")) return false;
  info->SetAsString("LastWriteBuildVersion", text);
  return true;
}

void TMXTProjectUpgrader::Upgrade(zeb::IZEBModel& model, const std::string& templatePath) {
  auto engine = zeb::ZEBEngineUtils::GetEngine("");
  auto templ = engine->CreateModel(false);
  engine->GetLoader()->Load(templatePath, *templ);
  FTemplate = std::move(templ);
  FProject = Borrow(model);
  FBQWorkItems = SnapshotTable(model, "ElementBQWorkQtyItem");
  FNormWorkItems = SnapshotTable(model, "ElementNormWorkQtyItem");
  FFDBeams = SnapshotTable(model, "FDBeam_GEO");
  FTo = MXTCommonUtils::VersionToInt(kCurrentDBVersion);
  FFromVersion = MXTCommonUtils::GetLastWriteDBVersion(model);
  auto& result = TMXTUpgradeProjectResultInfo::Instance();
  result.OldVersion = FFromVersion;

  RunPreparationSteps();
  ApplySchemaDifference();
  RefreshDictionaries();
  RunVersionSteps();

  const std::string installed = MXTCommonUtils::GetInstalledVersion();
  WriteDBVersion(model, kCurrentDBVersion);
  WriteBuildVersion(model, installed.empty() ? "9.0.0.0" : installed);
  WriteRuleVersion(model, kUpgradeRuleVersion);
  model.TakePendingCommand();

  if (!FProjectRef) return;
  const std::string folder = FProjectRef->GetWorkDir();
  if (folder.empty()) return;
  TMXTProjVersionLogFile log(folder + kProjVersionLogFile);
  if (log.GetExists()) log.AddUpdateInfo(installed, kUpgradeRuleVersion);
  try {
    if (base::DirectoryExists(folder))
      MXTNotepadLogFile::Create(folder, {orva::kNotepadTxt, orva::kNotepadDoc, orva::kNotepadXls});
  } catch (const std::exception&) {
    // The notepad files are a convenience of the work folder; the upgrade stands without them.
  }
}

void TMXTProjectUpgrader::UpgradeForComparison(zeb::IZEBModel& model, TMXT2008Project& project) {
  TMXTProjectUpgraderForVPQ upgrader(&project);
  std::string path;
  auto cleanUp = [&path] {
    if (path.empty()) return true;
    bool removed = true;
    if (base::FileExists(path)) removed = ::unlink(path.c_str()) == 0;
    // The private folder LocateTemplate made for the file goes with it.
    ::rmdir(base::ExcludeTrailingPathDelimiter(base::ExtractFilePath(path)).c_str());
    return removed;
  };
  try {
    if (!LocateTemplate(model, path)) throw base::Exception(kMsgNoRuleLibrary);
    upgrader.Upgrade(model, path);
  } catch (...) {
    cleanUp();
    // The open fails and no after-load pass follows: the next open must not take this
    // project's old version (or its lintel flag) for its own.
    auto& result = TMXTUpgradeProjectResultInfo::Instance();
    result.OldVersion = -1;
    result.LintelFlag = false;
    throw;
  }
  if (!cleanUp()) throw base::Exception(kMsgDeleteTemplateFailed);
}

void InstallUpgradeHooks() {
  TMXTProjectHooks hooks = MXT2008Project::Hooks();
  hooks.UpgradeForComparison = [](zeb::IZEBModel& model, TMXT2008Project& project) {
    TMXTProjectUpgrader::UpgradeForComparison(model, project);
  };
  hooks.AfterLoadPass = [](TMXTEDOContainer& container, zeb::IZEBModel& model,
                           const std::string& fileName, const std::string& modelFile,
                           const std::shared_ptr<orva::IORVAProjectFileService>& packer) {
    TMXTUpgradeProjectEdoLoaded pass(packer, modelFile, fileName, model, container);
    pass.Execute();
    pass.ShowResult();
  };
  MXT2008Project::SetHooks(std::move(hooks));
}

}  // namespace mxt
