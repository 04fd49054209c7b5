#pragma once

// A takeoff project (".MXT9": a zip of the model ProjData.ZEB, quantity files and logs) as a
// framework project. TMXT2008Project opens the element world of the model (data source,
// element sections, element container, the CAD drawing through its hook), runs the open check that
// decides whether the project may be opened, and keeps the project state.
// TMXT2008Project4VPQ is the side A or side B of a comparison: it opens read-only in every
// practical sense (no increment log, no rule checks, the open check only when asked) and
// adds the quantity store, the pricing interface model PCWIntf.ZEB and the test whether the
// project carries calculated results. The container file itself is never written; all
// work happens in the unpacked work folder, which closing removes.
//
// The detection and repair of project data, the upgrader and the after-load element pass
// are hooks (MXT2008Project::SetHooks). Until an upgrader is registered, a project that
// needs an upgrade is refused, never opened unconverted.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/exception.h"
#include "framework/framework_project.h"
#include "model/core/cad_container_intf.h"

namespace zeb {
class IZEBCommandLog;
class IZEBModel;
class IZEBRecordList;
}  // namespace zeb

namespace orva {
class IORVAProgressBarIntf;
class IORVAProjectFileService;
class TORVAProjectFileMgr;
}  // namespace orva

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class TMXTEDOContainer;
class IMXTDisplayStyleService;
class TMXTEDOQtyManager;
class TMXTModelWiring;
class TMXTProjectState;
class TMXTZEBDataSource;

inline constexpr char kMsgOpenProjectFailed[] = "打开工程失败：\r\n%s";
inline constexpr char kMsgNewerProject[] = "这是一个新版工程文件[%s]\n\r请使用新版算量打开";
inline constexpr char kMsgNewerRuleProject[] =
    "这是一个新版计算规则工程文件[%s]\n\r请使用新版算量打开";
inline constexpr char kMsgNotTakeoffProject[] = "打开的文件不是MXT2008工程文件";
inline constexpr char kMsgRuleNotInstalled[] = "[%s]规则未安装";
inline constexpr char kMsgRuleVersionMismatch[] =
    "MXT2008的版本[%s]与当前规则库[%s]的版本[%s]不一致";
inline constexpr char kMsgUpgradeUnavailable[] = "工程[%s]需要升级，当前程序无法升级此工程";
inline constexpr char kMsgElementDataDamaged[] = "构件数据已损坏（图元%d）：%s";
inline constexpr char kMsgTakeoffTableMissing[] = "工程缺少数据表[%s]，构件数据无法读出";
inline constexpr char kDuplicateIDCaption[] = "检查构件表: 构件ID重复列表";
// The caption of the report of drawn elements that cannot be built.
inline constexpr char kEDOLoadReportTitle[] = "创建图元阶段：错误图元列表";
inline constexpr char kPricingInterfaceFile[] = "PCWIntf.ZEB";
inline constexpr char kRegionsIndexFile[] = "RegionsIndex.ZEB";
// The data version this program writes; newer projects are refused, older ones upgraded.
inline constexpr char kCurrentDBVersion[] = "9.144";

// The open of a takeoff project failed. Reason: why, when known (the prompt shown, or the
// error of the container, the model or the element data).
class EMXTProjectOpenException : public base::Exception {
 public:
  EMXTProjectOpenException(const std::string& message, std::string reason, std::string report = {})
      : base::Exception(message), FReason(std::move(reason)), FReport(std::move(report)) {}
  const std::string& Reason() const { return FReason; }
  // The report of the drawn elements that could not be built, when that refused the open.
  const std::string& Report() const { return FReport; }

 private:
  std::string FReason;
  std::string FReport;
};

// Writer versions of a takeoff model; the first text is always empty here.
struct TVersionInfo {
  std::string First;
  std::string LastWriteDBVersion = "9.0";
  std::string SoftwareVersion = "9.0.0.0";
};

// The process-wide record of a takeoff upgrade: the data version before it, -1 when none ran.
struct TMXTUpgradeProjectResultInfo {
  std::int32_t OldVersion = -1;
  // The saved upgrade log page and the path the user is shown; empty when none was saved.
  std::string LogFile;
  std::string ResultFile;
  // Set by an upgrade from 9.40 or older: the element loader hands loaded lintels to its
  // callback.
  bool LintelFlag = false;
  // The record of the calling thread: the process's, or the one a TThreadScope lent it.
  static TMXTUpgradeProjectResultInfo& Instance();

  // While it lives, Instance() answers `own` on the thread that made it: a side opened on a
  // thread of its own keeps its upgrade record apart from the side opening beside it.
  class TThreadScope {
   public:
    explicit TThreadScope(TMXTUpgradeProjectResultInfo& own);
    ~TThreadScope();
    TThreadScope(const TThreadScope&) = delete;
    TThreadScope& operator=(const TThreadScope&) = delete;

   private:
    TMXTUpgradeProjectResultInfo* FPrevious;
  };
};

class TMXT2008Project;
class TMXTProjIncrementLog;

// What other packages plug into the open. Each may be nil.
struct TMXTProjectHooks {
  // Upgrades the model of a comparison side in its working copy; raises when it cannot.
  std::function<void(zeb::IZEBModel& model, TMXT2008Project& project)> UpgradeForComparison;
  // The check of a container that could not be opened: answers its state (0 sound, 9 a
  // broken reference) and whether the working copy was repaired. A repaired model is left in
  // repairedModelFile, kept on disk while workingCopy lives; the open reopens from it.
  std::function<int(const std::string& fileName, bool& repaired, std::string& repairedModelFile,
                    std::shared_ptr<void>& workingCopy)>
      DetectBeforeOpen;
  // The check for duplicate element ids after a failed open check (detect and resolve).
  std::function<void(zeb::IZEBModel& model, const std::string& caption, const std::string& fileName,
                     const std::string& modeName)>
      DetectDuplicateIDs;
  // The element upgrade pass after loading.
  std::function<void(TMXTEDOContainer& container, zeb::IZEBModel& model,
                     const std::string& fileName, const std::string& modelFile,
                     const std::shared_ptr<orva::IORVAProjectFileService>& packer)>
      AfterLoadPass;
  // Makes the CAD drawing of a project whose elements are loaded; the element container
  // forwards CAD objects to it. Unset, the project has no drawing.
  std::function<std::unique_ptr<IMXTCADEdoContainer>(TMXT2008Project& project,
                                                     TMXTEDOContainer& container)>
      CreateCADContainer;
};

// Makes the display-style service of a project's element container from the system model and
// the project's model; the 3D view installs it at start-up. Unset, elements get no styles.
using TMXTDisplayStyleServiceMaker = std::function<std::shared_ptr<IMXTDisplayStyleService>(
    const std::shared_ptr<zeb::IZEBModel>& sysModel, const std::shared_ptr<zeb::IZEBModel>& model)>;

namespace MXT2008Project {
void SetHooks(TMXTProjectHooks hooks);
const TMXTProjectHooks& Hooks();
void SetDisplayStyleServiceMaker(TMXTDisplayStyleServiceMaker maker);
// The shell distance tolerance of the 3D box-polyhedron objects; CADOptions may set it (the
// last side opened wins; each project keeps its own, GetShellDistEpsilon).
double& ShellDistEpsilon();
// Whether the 3D view draws elements one by one as they change (true) or from captured
// display lists; a comparison turns it off once both sides are open.
bool& ImmediateDrawing();
// Whether a 3D view draws alike elements of a floor from one shared display list per group;
// on at start, cleared when a comparison opens and whenever elements are shown anew.
bool& UseGroupedFloorRendering();
// Whether the members hold "PCWIntf.ZEB" (any case) and a name containing ".Qty" (this case).
bool HasCalcResults(const orva::TORVAProjectFileMgr& fileMgr);
// The writer versions of a loaded takeoff model.
TVersionInfo ReadVersionInfo(const zeb::IZEBModel& model);
// The integer after the last "." of ProjInfo.MXTExeVersion; 0 when absent or no number.
std::int32_t ExeBuildOf(const zeb::IZEBModel& model);
// -1 older rule content in the project, 1 newer, 0 same or no installed rule.
int CompareRuleContent(const zeb::IZEBModel& model);
// Lets an old model pass its own checks: every check expression and the axis-offset
// constraints of the line-element tables accept null values. Leaves the model in design
// state.
void RelaxSchema(zeb::IZEBModel& model);
// A takeoff file may hold elements that share an ElementID (saved so by a faulty build): its
// model is read with such rows kept (set before the load), so that the open can find and
// report them instead of failing on the file; the model then refuses its ready state until
// they are gone (IZEBModel::SetRepeatedIDTables).
void KeepRepeatedElementIDs(zeb::IZEBModel& model);
// Whether text is the model's refusal of elements that share an ElementID.
bool IsRepeatedElementIDError(const std::string& text);
}  // namespace MXT2008Project

class TMXT2008Project : public orva::TORVAProject {
 public:
  TMXT2008Project();
  ~TMXT2008Project() override;

  // Opens the project (step one of creation); answers whether the open succeeded. progress
  // may be nil; packer goes to the file manager and the after-load pass.
  bool OpenProject(const std::string& fileName, bool isNew, orva::IORVAProgressBarIntf* progress,
                   bool unpack, std::shared_ptr<orva::IORVAProjectFileService> packer,
                   const std::string& templateFile, bool loadModels);

  bool IsModified() const override;
  virtual bool CheckOnOpen(bool askUpgrade);
  // Own display styles that no element refers to any more are dropped before a save.
  void BeforeSave() override;

  std::uint8_t GetWorkMode() const { return FWorkMode; }
  std::uint8_t GetBidMode() const { return FBidMode; }
  // The work folder with a trailing delimiter; "" when closed.
  std::string GetWorkDir() const;
  // The install folder of the project's calculation rule with a trailing delimiter; "" when
  // the rule is not installed.
  std::string GetCalcRulePath() const;
  std::string GetQtyFileName() const;
  TMXTEDOContainer* GetEDOContainer() const { return FEDOContainer.get(); }
  // The project's CAD drawing; nil while closed or when no maker is installed.
  IMXTCADEdoContainer* GetCADContainer() const { return FCADContainer.get(); }
  bool GetOption() const { return FOption; }
  void SetOption(bool value) { FOption = value; }
  TMXTZEBDataSource* GetDataSource() const { return FDataSource.get(); }
  const std::string& GetBillRegionPath() const { return FBillRegionPath; }
  const std::string& GetNormRegionPath() const { return FNormRegionPath; }
  bool HasRegionElements() const;
  std::int32_t GetExeBuild() const { return FExeBuild; }
  std::shared_ptr<TMXTProjectState> GetProjectState();
  std::int32_t GetNormCalcRuleID() const;
  bool GetAlwaysFalse() const { return false; }
  bool GetOpened() const { return FOpened; }
  // Why the last open failed, when known.
  const std::string& GetOpenError() const { return FOpenError; }
  const std::shared_ptr<zeb::IZEBCommandLog>& GetCommandLog() const { return FCommandLog; }
  // Elements whose section could not be built (they load without one).
  const std::vector<std::pair<std::int32_t, std::string>>& GetSectionFailures() const {
    return FSectionFailures;
  }
  // The report of drawn elements that could not be built or prepared in the last open ("" when
  // none failed).
  const std::string& GetEDOLoadReport() const { return FEDOLoadReport; }
  // The report of elements sharing an ElementID that refused the last open ("" when none).
  const std::string& GetDuplicateIDReport() const { return FDuplicateIDReport; }
  // The change logs of a project opened for editing; nil in a comparison or while closed.
  TMXTProjIncrementLog* GetIncrementLog() const { return FIncrementLog.get(); }
  // The shell distance tolerance of this project's CADOptions; empty when it sets none.
  const std::optional<double>& GetShellDistEpsilon() const { return FShellDistEpsilon; }
  // Off: loading keeps the project's own settings (above) to itself instead of writing them
  // into the process-wide ones, for a project opened on a thread of its own beside another;
  // PublishSettings writes them once its turn comes.
  void SetPublishSettings(bool value) { FPublishSettings = value; }
  void PublishSettings();

 protected:
  void OnLoadError(std::exception_ptr error) override;
  void PrepareModelLoad(zeb::IZEBModel& model) override;
  void CloseModels() override;
  // Makes the change logs in the work folder, fed by the model and the element container.
  virtual void CreateIncrementLog();
  // The project model is loaded (or was handed in); the open check follows.
  virtual void ModelLoaded(zeb::IZEBModel& /*model*/) {}
  virtual void Upgrade(zeb::IZEBModel& /*model*/) {}
  virtual bool CheckRuleInstalled(zeb::IZEBModel& model, std::string& message);
  virtual bool CheckRuleVersion(zeb::IZEBModel& model, std::string& message);
  // A project opened only to be read: its elements are built while the model answers
  // "loading" and, once open (upgrades done), the model refuses every write that an explicit
  // edit does not ask for.
  virtual bool OpensForReading() const { return false; }
  // Frees the element world (container, data source and sections, wiring).
  void FreeElementWorld();

 private:
  void OpenBase(const std::string& fileName, bool isNew, bool unpack,
                const std::shared_ptr<orva::IORVAProjectFileService>& packer,
                const std::string& templateFile);
  void LoadElementWorld(const std::string& fileName, bool isNew,
                        orva::IORVAProgressBarIntf* progress,
                        const std::shared_ptr<orva::IORVAProjectFileService>& packer);
  bool UpgradeIfNeeded(zeb::IZEBModel& model);
  // Runs the check for elements that share an id on the model and keeps its report.
  void DetectDuplicateIDs(const std::string& fileName);
  void RefreshRuleNames(zeb::IZEBModel& model);
  void WriteVersionLog(zeb::IZEBModel& model);
  void ComputeRegionPaths();
  void SelectFirstRegionAndFloor();

  std::uint8_t FWorkMode = 0;
  std::uint8_t FBidMode = 0;
  std::string FBillRegionPath;
  std::string FNormRegionPath;
  std::unique_ptr<TMXTZEBDataSource> FDataSource;
  std::unique_ptr<TMXTEDOContainer> FEDOContainer;
  std::unique_ptr<IMXTCADEdoContainer> FCADContainer;
  std::shared_ptr<zeb::IZEBCommandLog> FCommandLog;
  std::unique_ptr<TMXTModelWiring> FWiring;
  std::shared_ptr<TMXTProjIncrementLog> FIncrementLog;
  bool FOption = false;
  std::int32_t FExeBuild = 0;
  std::shared_ptr<TMXTProjectState> FProjectState;
  bool FOpened = false;
  bool FSectionsBuilt = false;
  std::exception_ptr FLoadError;
  std::string FOpenError;
  std::vector<std::pair<std::int32_t, std::string>> FSectionFailures;
  std::string FEDOLoadReport;
  std::string FDuplicateIDReport;
  std::optional<double> FShellDistEpsilon;
  bool FPublishSettings = true;
};

class TMXT2008Project4VPQ : public TMXT2008Project {
 public:
  // Opens fileName for a comparison. fileMgr and model: an opened member-file manager and a
  // loaded ProjData.ZEB handed over by the caller; nil makes the project open them itself.
  // Raises EMXTProjectOpenException "打开工程失败：\r\n<file>" when the open fails.
  // publishSettings: see SetPublishSettings.
  static std::unique_ptr<TMXT2008Project4VPQ> Create(
      const std::string& fileName, std::unique_ptr<orva::TORVAProjectFileMgr> fileMgr,
      std::shared_ptr<zeb::IZEBModel> model, bool checkOnOpen,
      orva::IORVAProgressBarIntf* progress = nullptr, bool publishSettings = true);
  TMXT2008Project4VPQ();
  ~TMXT2008Project4VPQ() override;

  bool CheckOnOpen(bool askUpgrade) override;
  // The quantity store reader chosen by the writer's software version, opened on first call.
  TMXTEDOQtyManager& GetQtyManager();
  // Whose store it is in its refusals (TMXTEDOQtyManager::SetOwnerText); the project's file
  // name until said otherwise.
  void SetQtyStoreOwner(const std::string& text);
  // PCWIntf.ZEB loaded on first call; nil while the member is missing.
  std::shared_ptr<zeb::IZEBModel> GetInterfaceModel();
  std::shared_ptr<zeb::IZEBRecordList> GetRecordList();
  bool HasCalcResults() const;
  const std::string& GetSoftwareVersion() const { return FSoftwareVersion; }

 protected:
  void CreateIncrementLog() override {}
  bool OpensForReading() const override { return true; }
  void ModelLoaded(zeb::IZEBModel& model) override;
  void Upgrade(zeb::IZEBModel& model) override;
  bool CheckRuleInstalled(zeb::IZEBModel&, std::string& message) override {
    message.clear();
    return true;
  }
  bool CheckRuleVersion(zeb::IZEBModel&, std::string& message) override {
    message.clear();
    return true;
  }

 private:
  std::unique_ptr<TMXTEDOQtyManager> FQtyManager;
  std::string FQtyStoreOwner;
  std::shared_ptr<zeb::IZEBModel> FInterfaceModel;
  std::shared_ptr<zeb::IZEBRecordList> FRecordList;
  std::string FSoftwareVersion;
  bool FCheckOnOpen = false;
};

}  // namespace mxt
