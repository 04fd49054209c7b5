#pragma once

// Bringing a comparison project written by an older build to the comparison template's
// schema: backup copy of the container first, then the schema difference, the template's
// table definitions, the tables the project lacks with their rows, defaults for empty
// values, and the update steps registered per schema version. The caller writes the model
// back into the container only after all of it succeeded, so a failure leaves the file as
// it was.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "projects/schema_difference.h"

namespace orva {
class TORVAProjectFile;
}
namespace zeb {
class IZEBModel;
}

namespace vpq {

inline constexpr char kMsgUnknownProjectVersion[] = "工程版本号未知，升级失败";
inline constexpr char kMsgUpgradeFailed[] = "升级工程失败, 原因：%s";
inline constexpr char kMsgNewerProject[] = "这是一个新版对量工程文件[%s]，\n\r请使用新版对量打开。";
inline constexpr char kMsgBackupFailed[] = "没有执行工程升级。原因：备份工程文件失败。";

// The schema version of a comparison model (Business.DBInfo.Version; the legacy "11.15"
// reads as "1.1"); raises kMsgUnknownProjectVersion when it is empty.
std::string ComparisonSchemaVersion(const zeb::IZEBModel& model);
// The last Business.HelpInfo row's SoftwareVersion; "1.0.0.0" when there is none.
std::string ComparisonSoftwareVersion(const zeb::IZEBModel& model);

class TVPQProjectUpgrader;

// One update step: runs when the project's version number is below its own.
class TVPQProjUpdateExecutor {
 public:
  TVPQProjUpdateExecutor(TVPQProjectUpgrader& upgrader, int version)
      : FUpgrader(upgrader), FVersion(version) {}
  virtual ~TVPQProjUpdateExecutor() = default;
  virtual bool ShouldRun(int projectVersion) const { return projectVersion < FVersion; }
  virtual void Execute(zeb::IZEBModel& templ, zeb::IZEBModel& project) = 0;
  int Version() const { return FVersion; }

 protected:
  TVPQProjectUpgrader& FUpgrader;

 private:
  int FVersion;
};

using TVPQExecutorFactory =
    std::function<std::unique_ptr<TVPQProjUpdateExecutor>(TVPQProjectUpgrader&, int version)>;

class TVPQProjectUpgrader {
 public:
  // Where step 0.1.7 reads the default compare conditions (SysInfo.ZEB unless replaced).
  using TSysModelSource = std::function<std::shared_ptr<zeb::IZEBModel>()>;

  TVPQProjectUpgrader(std::shared_ptr<zeb::IZEBModel> templ,
                      std::shared_ptr<zeb::IZEBModel> project, orva::TORVAProjectFile& container);
  ~TVPQProjectUpgrader();

  // Backs the container up, then upgrades the model. A failed backup raises
  // kMsgBackupFailed and leaves the model untouched.
  static void Run(std::shared_ptr<zeb::IZEBModel> templ, std::shared_ptr<zeb::IZEBModel> project,
                  orva::TORVAProjectFile& container);
  // Appends a step to the process-wide registry (the program's five are there from the
  // start).
  static void RegisterExecutor(TVPQExecutorFactory factory, const std::string& versionText);
  static void SetSysModelSource(TSysModelSource source);

  // The copy's path, "" when the copy failed.
  std::string Backup();
  void Upgrade();

  int ProjectVersion() const { return FProjectVersion; }
  orva::TORVAProjectFile& Container() const { return FContainer; }
  bool DropStoredResults() const { return FDropStoredResults; }
  const mxt::TMXTUpgradeIniFile& DifferenceList() const { return FDifference; }
  // The version numbers of the steps that ran, in order.
  const std::vector<int>& StepsRun() const { return FStepsRun; }
  static std::shared_ptr<zeb::IZEBModel> SysModel();

 private:
  void AddMissingTables();
  void FillDefaults();
  void WriteVersions();

  std::shared_ptr<zeb::IZEBModel> FProject;
  std::shared_ptr<zeb::IZEBModel> FTemplate;
  int FProjectVersion = 0;
  std::string FTemplateVersion;
  std::string FTemplateDBVersion;
  std::string FTemplateMXTVersion;
  std::string FTemplateProductVersion;
  orva::TORVAProjectFile& FContainer;
  mxt::TMXTUpgradeIniFile FDifference;
  std::vector<std::unique_ptr<TVPQProjUpdateExecutor>> FExecutors;
  bool FDropStoredResults = true;
  std::vector<int> FStepsRun;
  // "Table.Field" -> the items of the project's enumeration fields of Business before the
  // schema changed.
  std::map<std::string, std::vector<std::string>> FOldEnumNames;
  // "Table.Field" of the fields of Business that had a default before.
  std::set<std::string> FOldDefaults;
};

// The open's upgrade of a loaded comparison model: compares its schema version with the
// template's, refuses a newer project, and upgrades an older one and writes it back into
// the container (its member ProjData.ZEB, then the container file). Failures raise
// kMsgUpgradeFailed with the reason; the container file is then unchanged.
void UpgradeComparisonModel(std::shared_ptr<zeb::IZEBModel> templ,
                            std::shared_ptr<zeb::IZEBModel> project,
                            orva::TORVAProjectFile& container);

}  // namespace vpq
