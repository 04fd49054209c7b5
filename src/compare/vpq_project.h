#pragma once

// The comparison project: a ".KVT" container that pairs the audit takeoff project (side A)
// with the submitted one (side B). Opening it checks both takeoff files (present, ".MXT9",
// calculated, comparable versions, same rules and libraries), opens its comparison quantity
// store and both takeoff projects read-only, keeps their base points, backups and file
// times, and can reopen a side whose file changed.
//
// Not here yet (the open leaves them out until their packages exist): the property-grid
// layouts (so no compare-condition rows are made), the compare and report data pools, the
// drawn-element containers and the combined undo log (the base's file log is the log). The file-selection form of a missing takeoff
// file is a hook; without one the selection counts as cancelled.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/date_time.h"
#include "compare/bid_modes.h"
#include "compare/compare_qty_store.h"
#include "compare/floor_pairs.h"
#include "compare/need_compare.h"
#include "compare/version_controller.h"
#include "framework/base_project.h"
#include "geom/vector2d.h"

namespace orva {
class TORVAProjectFileMgr;
class TORVAProjectFile;
}  // namespace orva
namespace mxt {
class TMXT2008Project4VPQ;
class TMXTEDOQtyManager;
}  // namespace mxt

namespace vpq {

class TVPQCompareDataPool;
class TVPQReportDataPool;

inline constexpr char kMsgNotKVT[] = "打开的文件不是KVT2011工程";
inline constexpr char kMsgBothMissing[] =
    "审核文件/送审文件均不存在, 审核文件应该为%s, 送审文件应该为%s";
inline constexpr char kMsgAMissing[] = "审核文件不存在或者名称不对, 审核文件应该为%s";
inline constexpr char kMsgBMissing[] = "送审文件不存在, 送审文件应该为%s";
inline constexpr char kMsgNotMXT9[] = "审核工程或送审工程中存在非%s工程文件，请重新选择。";
inline constexpr char kMsgNoAllowedVersion[] = "可对比的图形版本号为空";
inline constexpr char kMsgNoResultsBoth[] =
    "审核工程/送审工程没有计算结果，请在MXT2008中计算后再进行对比。";
inline constexpr char kMsgNoResultsA[] = "审核工程没有计算结果，请在MXT2008中计算后再进行对比。";
inline constexpr char kMsgNoResultsB[] = "送审工程没有计算结果，请在MXT2008中计算后再进行对比。";
inline constexpr char kMsgRulesDiffer[] = "审核工程与送审工程的计算规则与做法库不一致，不能对量。";
inline constexpr char kMsgRefreshFailed[] = "工程刷新异常，请关闭工程重新打开";
inline constexpr char kTakeoffExt[] = ".MXT9";
inline constexpr char kCompareQtyFile[] = "CompareResult.Qty";
inline constexpr char kBackupA[] = "BackUpProjectA.MXT9";
inline constexpr char kBackupB[] = "BackUpProjectB.MXT9";
inline constexpr char kTemplateFile[] = "VPQ/ProjData.ZEB";
inline constexpr char kPricingInterfaceFile[] = "WVNIntf.WVL";
// The build stamp a save writes into the comparison.
inline constexpr char kLastWriteBuildVersion[] = "2.226";
inline constexpr char kMsgAttachCopyFailed[] = "以下附件未能复制到新的附件文件夹：%s";

// What CheckSourceChanges answers.
enum TVPQSourceChange : std::int32_t { scA = 0, scB = 1, scBoth = 2, scNone = 3 };

// One backup takeoff file in the work folder, opened read-only on demand.
class TVPQBackupProject {
 public:
  explicit TVPQBackupProject(const std::string& fileName);
  ~TVPQBackupProject();
  // The member ProjData.ZEB, loaded on first use; a missing member raises "找不到[%s]文件".
  std::shared_ptr<zeb::IZEBModel> GetModel();
  mxt::TMXTEDOQtyManager& GetQtyManager();

 private:
  std::unique_ptr<orva::TORVAProjectFile> FFile;
  std::shared_ptr<zeb::IZEBModel> FModel;
  std::unique_ptr<mxt::TMXTEDOQtyManager> FQtyManager;
};

// An opened takeoff file before it becomes a project: its working copy and model.
struct TVPQSource {
  std::unique_ptr<orva::TORVAProjectFileMgr> FileMgr;
  std::shared_ptr<zeb::IZEBModel> Model;
};

class TVPQProject : public orva::TORVABaseProject {
 public:
  // Asked when a takeoff file is missing: folder of the comparison file, its model and name,
  // and the suggested paths (in/out). True when the user confirmed new paths.
  using TSelectFiles = std::function<bool(const std::string& folder, zeb::IZEBModel& model,
                                          const std::string& fileName, std::string& pathA,
                                          std::string& pathB)>;
  static void SetSelectFilesHook(TSelectFiles hook);

  TVPQProject();
  ~TVPQProject() override;

  // The whole open; any failure raises base::Exception with the step's message.
  void Open(const std::string& fileName, std::shared_ptr<orva::IORVAProgressBarIntf> progress,
            bool fresh, bool noUpgrade);

  mxt::TMXT2008Project4VPQ* GetProjectA() const { return FProjectA.get(); }
  mxt::TMXT2008Project4VPQ* GetProjectB() const { return FProjectB.get(); }
  mxt::TMXTEDOQtyManager& GetQtyManagerA() const;
  mxt::TMXTEDOQtyManager& GetQtyManagerB() const;
  TVPQCompareQtyManager* GetCompareQtyManager() const { return FCompareQty.get(); }
  // The matched floor pairs; null before the open has loaded them.
  TVPQCompareFloorContainer* GetFloorContainer() const { return FFloors.get(); }
  std::shared_ptr<TORVAPQCompareConditions> GetCompareConditions() const { return FConditions; }
  const TVPQCalcRuleDB& GetBillCalcRuleDBA() const { return FRuleDBs[0]; }
  const TVPQCalcRuleDB& GetBillCalcRuleDBB() const { return FRuleDBs[1]; }
  const TVPQCalcRuleDB& GetNormCalcRuleDBA() const { return FRuleDBs[2]; }
  const TVPQCalcRuleDB& GetNormCalcRuleDBB() const { return FRuleDBs[3]; }
  const TVersionInfo& GetAllowedVersion() const { return FAllowed; }

  geom::THVNVector2d GetOriginA() const { return FOriginA; }
  geom::THVNVector2d GetOriginB() const { return FOriginB; }
  // Base point B minus base point A.
  geom::THVNVector2d GetOriginOffset() const { return FOriginB - FOriginA; }
  void SetOriginA(const geom::THVNVector2d& point);
  void SetOriginB(const geom::THVNVector2d& point);
  bool GetShowSetOriginPointPrompt() const;
  void SetShowSetOriginPointPrompt(bool value);
  bool GetIsSelectAreaMode() const { return FIsSelectAreaMode; }
  bool GetIsDoFloorMatch() const { return FIsDoFloorMatch; }
  void SetIsSelectAreaMode(bool value);
  void SetIsDoFloorMatch(bool value);

  TVPQBackupProject* GetBackupA();
  TVPQBackupProject* GetBackupB();
  void FreeBackups();
  const std::string& GetAttachFolder() const { return FAttachFolder; }

  // Compares the takeoff files' last-write times with the stored ones.
  TVPQSourceChange CheckSourceChanges();
  // Reopens the changed side(s); kind 3 does nothing.
  void RefreshSources(TVPQSourceChange kind);
  base::TDateTime GetStoredTime(bool a) const { return a ? FStoredTimeA : FStoredTimeB; }
  base::TDateTime GetCurrentTime(bool a) const { return a ? FCurrentTimeA : FCurrentTimeB; }

  std::string PathA() const;
  std::string PathB() const;

  void Close() override;

  // The checks of two takeoff files; on success the opened sources. Raises with the
  // joined messages.
  void CheckSources(const std::string& pathA, const std::string& pathB, TVPQSource& a,
                    TVPQSource& b) const;
  // The messages joined as the open shows them: version, rules, results, each separated by a
  // line break, the outer ends trimmed.
  static std::string JoinMessages(const std::string& version, const std::string& rules,
                                  const std::string& results);
  // Unchanged when the file cannot be read or its time agrees with `time` (within 1e-5 days);
  // a zero `time` takes the file's time.
  static bool SourceFileTime(const std::string& path, base::TDateTime& time);

  // ---- data pools and saving ----
  // The compared rows, loaded at the open.
  TVPQCompareDataPool* GetCompareDataPool() const { return FComparePool.get(); }
  // The rows of the printed reports, loaded on first use.
  TVPQReportDataPool* GetReportDataPool();
  std::int32_t GetCombinedBidMode() const { return FBidMode; }
  // Reads the floor pairs again.
  void ReloadFloors() { LoadFloors(); }
  // Moves the attachment folder to the new name, records the save, writes the data pools
  // into the store and the model, then packs the container with the store, both backups
  // and the pricing interface file. A failed save leaves the previous container, the
  // attachments and their rows as they were; the store is open again afterwards either way.
  void SaveAs(const std::string& fileName) override;

 private:
  void ReadAllowedVersion();
  std::unique_ptr<mxt::TMXT2008Project4VPQ> OpenSide(const std::string& path, TVPQSource source);
  void OpenBackups();
  void ReadStoredTimes();
  void LoadFloors();
  void RecheckFloors();
  void ReadProjSetting();
  void WriteProjSetting(const char* field, const std::string& value, bool takeCommand);
  void WriteUsageRecord();
  void CloseUsageRecord();
  static void CheckExistence(const std::string& pathA, const std::string& pathB);

  std::unique_ptr<mxt::TMXT2008Project4VPQ> FProjectA, FProjectB;
  std::array<TVPQCalcRuleDB, 4> FRuleDBs;
  base::TDateTime FCurrentTimeA = 0, FCurrentTimeB = 0;
  base::TDateTime FStoredTimeA = 0, FStoredTimeB = 0;
  std::shared_ptr<orva::IORVAProgressBarIntf> FProgress;
  std::unique_ptr<TVPQCompareQtyManager> FCompareQty;
  std::shared_ptr<TORVAPQCompareConditions> FConditions;
  std::unique_ptr<TVPQCompareFloorContainer> FFloors;
  geom::THVNVector2d FOriginA, FOriginB;
  std::unique_ptr<TVPQBaseVersionController> FVersionController;
  std::unique_ptr<TVPQBackupProject> FBackupA, FBackupB;
  TVersionInfo FAllowed;
  std::string FAttachFolder;
  bool FIsSelectAreaMode = false;
  bool FIsDoFloorMatch = false;
  bool FUsageRecorded = false;

  // ---- data pools and saving ----
  std::int32_t FBidMode = 0;
  std::unique_ptr<TVPQCompareDataPool> FComparePool;
  std::unique_ptr<TVPQReportDataPool> FReportPool;
  // Lists the store (closed for packing), both backups and the pricing interface file.
  void BeforeSave() override;
  void WritePricingInterface();
  void ReopenCompareQty();
};

}  // namespace vpq
