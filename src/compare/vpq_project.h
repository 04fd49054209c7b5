#pragma once

// The comparison project: a ".KVT" container that pairs the audit takeoff project (side A)
// with the submitted one (side B). Opening it checks both takeoff files (present, ".MXT9",
// calculated, comparable versions, same rules and libraries), opens its comparison quantity
// store and both takeoff projects read-only, keeps their base points, backups and file
// times, and can reopen a side whose file changed.
//
// Not here yet (the open leaves them out until their package exists): the property-grid
// layouts (so no compare-condition rows are made). The file-selection form of a missing
// takeoff file is a hook; without one the selection counts as cancelled. The notices to the
// open modules go through a hook too. The project holds the compare and report data pools
// and the drawn-element adapters of both sides. Changes to the comparison and to both takeoff
// models share one undo history (the base's file log wrapped in the combined log).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/date_time.h"
#include "compare/bid_modes.h"
#include "compare/compare_qty_store.h"
#include "compare/floor_pairs.h"
#include "compare/need_compare.h"
#include "compare/version_controller.h"
#include "compare/vpq_project_intf.h"
#include "framework/base_project.h"
#include "geom/vector2d.h"
#include "ui/grids/rgf_builder.h"

namespace orva {
class TORVAProjectFileMgr;
class TORVAProjectFile;
class IORVABaseProject;
}  // namespace orva
namespace mxt {
class TMXT2008Project4VPQ;
class TMXTEDOQtyManager;
}  // namespace mxt
namespace zeb {
class IZEBDatabase;
class IZEBRecord;
}

namespace vpq {

class TVPQExtCommangLog;
class IORVAPQEdoContainer;
class TVPQEdoContainer;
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
inline constexpr char kMsgCompareQtyDamaged[] = "对比结果文件[%s]已损坏或不完整：%s";
// A side and the file the user picked for it, as refusals name them.
inline constexpr char kSideAFile[] = "审核工程[%s]";
inline constexpr char kSideBFile[] = "送审工程[%s]";
inline constexpr char kBackupFile[] = "备份工程[%s]";
// A side whose model member does not load: the side, the member and the cause.
inline constexpr char kMsgSideModelUnreadable[] = "%s的数据文件[%s]无法读出：%s";
// A side whose project row cannot say its rules and libraries.
inline constexpr char kMsgSideTableMissing[] = "%s缺少数据表[%s]，工程文件可能已损坏";
inline constexpr char kMsgSideTableEmpty[] = "%s的数据表[%s]中没有记录，工程文件可能已损坏";
inline constexpr char kMsgSideBidModeInvalid[] =
    "%s的计价方式[ProjInfo.BidMode]为%s，不是1（清单）、2（定额）或3（清单和定额），"
    "工程文件可能已损坏";
// A file opened as a comparison whose project row holds no side paths.
inline constexpr char kMsgNotComparison[] =
    "[%s]"
    "不是对比工程文件：其工程信息中没有审核工程、送审工程的路径（若它是算量工程，请用新建对比工程选"
    "择它）";
// A base point of a side that is not "x,y".
inline constexpr char kMsgBadBasePoint[] =
    "对比工程[%s]中%s的基准点[ProjSetting.%s]“%s”不是有效的坐标（应为“x,y”）";
// Asked after the open when a side's drawing file is there.
inline constexpr char kMsgLoadSideDrawing[] = "是否导入未识别完成的CAD图?";
// Each side's CAD drawing, kept in the comparison's attachment folder between sessions.
inline constexpr char kSideDrawingA[] = "审核工程CAD图.CADI";
inline constexpr char kSideDrawingB[] = "送审工程CAD图.CADI";
inline constexpr char kBackupA[] = "BackUpProjectA.MXT9";
inline constexpr char kBackupB[] = "BackUpProjectB.MXT9";
inline constexpr char kTemplateFile[] = "VPQ/ProjData.ZEB";
inline constexpr char kPricingInterfaceFile[] = "WVNIntf.WVL";
// The build stamp a save writes into the comparison.
inline constexpr char kLastWriteBuildVersion[] = "2.226";
inline constexpr char kMsgAttachCopyFailed[] = "以下附件未能复制到新的附件文件夹：%s";
inline constexpr char kMsgTableMissing[] = "对比工程缺少数据表[%s]";
inline constexpr char kMsgTableEmpty[] = "对比工程数据表[%s]中没有记录";
inline constexpr char kMsgBackupTableMissing[] = "备份工程[%s]缺少数据表[%s]";
// Shown in place of a side's path that the comparison does not hold.
inline constexpr char kMsgPathNotRecorded[] = "（对比工程中没有记录该路径）";

// The rows of a takeoff model's floor table Business.Floor: id and code.
using TVPQFloorRows = std::vector<std::pair<std::int32_t, std::string>>;

// One backup takeoff file in the work folder, opened read-only on demand; its members are
// unpacked only when first read (the side itself is unpacked already).
class TVPQBackupProject {
 public:
  explicit TVPQBackupProject(const std::string& fileName);
  ~TVPQBackupProject();
  // The member ProjData.ZEB, loaded on first use; a missing member raises "找不到[%s]文件".
  std::shared_ptr<zeb::IZEBModel> GetModel();
  // The same member with the records of its floor table Business.Floor only (the whole
  // model once GetModel has loaded it), loaded on first use: report floors read nothing else,
  // and the floor table lies before every element table of the file, so most of the file is
  // never parsed. Fails as GetModel does; a model without the floor table raises
  // kMsgBackupTableMissing.
  std::shared_ptr<zeb::IZEBModel> GetFloorModel();
  // The floor table's rows: those TakeFloorsIfSame took, else GetFloorModel's (failing as it
  // does).
  TVPQFloorRows GetFloorRows();
  // When the member ProjData.ZEB holds byte for byte modelFile (a side's model file as the
  // side's open read it, floors its floor rows), GetFloorRows answers floors without parsing
  // the member again. The member is unpacked here to be compared; it is not read again.
  void TakeFloorsIfSame(const std::string& modelFile, TVPQFloorRows floors);
  mxt::TMXTEDOQtyManager& GetQtyManager();

 private:
  std::unique_ptr<orva::TORVAProjectFile> FFile;
  std::optional<TVPQFloorRows> FFloorRows;
  std::shared_ptr<zeb::IZEBModel> FModel, FFloorModel;
  std::unique_ptr<mxt::TMXTEDOQtyManager> FQtyManager;
};

// An opened takeoff file before it becomes a project: its working copy and model.
struct TVPQSource {
  std::unique_ptr<orva::TORVAProjectFileMgr> FileMgr;
  std::shared_ptr<zeb::IZEBModel> Model;
};

class TVPQProject : public orva::TORVABaseProject, public IVPQProject {
 public:
  // Asked when a takeoff file is missing: folder of the comparison file, its model and name,
  // and the suggested paths (in/out). True when the user confirmed new paths.
  using TSelectFiles =
      std::function<bool(const std::string& folder, zeb::IZEBModel& model,
                         const std::string& fileName, std::string& pathA, std::string& pathB)>;
  static void SetSelectFilesHook(TSelectFiles hook);

  TVPQProject();
  ~TVPQProject() override;

  // The whole open; any failure raises base::Exception with the step's message.
  void Open(const std::string& fileName, std::shared_ptr<orva::IORVAProgressBarIntf> progress,
            bool fresh, bool noUpgrade);

  mxt::TMXT2008Project4VPQ* GetProjectA() const override { return FProjectA.get(); }
  mxt::TMXT2008Project4VPQ* GetProjectB() const override { return FProjectB.get(); }
  mxt::TMXTEDOQtyManager& GetQtyManagerA() const override;
  mxt::TMXTEDOQtyManager& GetQtyManagerB() const override;
  // The drawn elements of both open sides together (what a run's threads share).
  std::size_t DrawnElementCount() const;
  TVPQCompareQtyManager* GetCompareQtyManager() const override { return FCompareQty.get(); }
  // The matched floor pairs; null before the open has loaded them.
  TVPQCompareFloorContainer* GetFloorContainer() const override { return FFloors.get(); }
  std::shared_ptr<TORVAPQCompareConditions> GetCompareConditions() const override {
    return FConditions;
  }
  grids::TZEBRecordGridSetting* GetGridSetting(const std::string& code) const override;
  grids::TZEBRecordGridSetting* GetReadOnlyGridSetting(const std::string& code) const override;
  const TVPQCalcRuleDB& GetBillCalcRuleDBA() const override { return FRuleDBs[0]; }
  const TVPQCalcRuleDB& GetBillCalcRuleDBB() const override { return FRuleDBs[1]; }
  const TVPQCalcRuleDB& GetNormCalcRuleDBA() const override { return FRuleDBs[2]; }
  const TVPQCalcRuleDB& GetNormCalcRuleDBB() const override { return FRuleDBs[3]; }
  const TVersionInfo& GetAllowedVersion() const { return FAllowed; }

  geom::THVNVector2d GetOriginA() const override { return FOriginA; }
  geom::THVNVector2d GetOriginB() const override { return FOriginB; }
  // Base point B minus base point A.
  geom::THVNVector2d GetOriginOffset() const override { return FOriginB - FOriginA; }
  // Writes a base point where the comparison keeps it (ProjSetting's ProjectAIP or ProjectBIP);
  // false when the comparison has no ProjSetting row. SetOriginA/B write through it.
  static bool WriteOrigin(zeb::IZEBModel& model, bool sideA, const geom::THVNVector2d& point);
  void SetOriginA(const geom::THVNVector2d& point) override;
  void SetOriginB(const geom::THVNVector2d& point) override;
  bool GetShowSetOriginPointPrompt() const override;
  void SetShowSetOriginPointPrompt(bool value) override;
  bool GetIsSelectAreaMode() const override { return FIsSelectAreaMode; }
  bool GetIsDoFloorMatch() const override { return FIsDoFloorMatch; }
  void SetIsSelectAreaMode(bool value) override;
  void SetIsDoFloorMatch(bool value) override;

  TVPQBackupProject* GetBackupA() override;
  TVPQBackupProject* GetBackupB() override;
  void FreeBackups() override;
  const std::string& GetAttachFolder() const override { return FAttachFolder; }

  // ---- each side's CAD drawing file ----
  // Offers the drawing file of side A, or when A has none that of side B: "是否导入未识别完成的
  // CAD图?", Yes loads it.
  void AfterOpen(const std::string& fileName) override;
  // Writes both sides' drawing files.
  void BeforeClose() override;
  // The side's drawing file in the attachment folder ("" before the open has named the folder).
  std::string SideDrawingFile(bool sideA) const;
  // Writes the side's drawing to its file when the side holds an identification drawing (its
  // model state's option 3) on at least one layer; true when the file was written. The side
  // takeoff file is never written beside.
  bool SaveCADI(bool sideA);
  // Reads the drawing file (blank: the side's own) into the side's drawing, when the file is
  // there; on success the side's model state marks the drawing (option 3 and flag F on, view
  // flag 6 off). True when a drawing was read.
  bool LoadCADI(bool sideA, const std::string& fileName = {});

  // Compares the takeoff files' last-write times with the stored ones.
  TVPQSourceChange CheckSourceChanges() override;
  // Reopens the changed side(s); kind 3 does nothing. A reopened side gets back the drawing
  // it held (through its drawing file).
  void RefreshSources(TVPQSourceChange kind) override;
  base::TDateTime GetStoredTime(bool a) const { return a ? FStoredTimeA : FStoredTimeB; }
  base::TDateTime GetCurrentTime(bool a) const { return a ? FCurrentTimeA : FCurrentTimeB; }

  std::string PathA() const;
  std::string PathB() const;

  void Close() override;

  // The combined log over the project's own file log and both takeoff models' logs.
  std::shared_ptr<zeb::IZEBCommandLog> GetCommandLog() const override;
  void LogCommand(const std::string& undoCaption, const std::string& redoCaption) override;
  // An explicit edit of a takeoff side by the user: change runs on the side's model, opened for
  // it alone, and becomes one entry of the combined history and of the side's quick-modify log
  // under caption and remark. A change that fails is taken back whole and its error passes on.
  void EditSide(bool sideA, const std::string& caption, const std::string& remark,
                const std::function<void(zeb::IZEBModel&)>& change);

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

  // ---- element adapters of the two sides ----
  // The adapter container of a side, built over its takeoff project's elements on first
  // request (or by the open, when it opened the sides side by side) and kept until the side
  // is reopened or the project closes; nil while the side is not open. progress (optional) shows
  // the build. When the run uses threads, the first request for side A builds side B's beside it
  // (B's failure is left for its own request); progress then shows A's build only.
  std::shared_ptr<IORVAPQEdoContainer> GetEdoContainerA(
      orva::IORVAProgressBarIntf* progress = nullptr) override;
  std::shared_ptr<IORVAPQEdoContainer> GetEdoContainerB(
      orva::IORVAProgressBarIntf* progress = nullptr) override;

  // ---- the project as its modules reach it ----
  // Told each notice (kNotice...) for the open modules; unset, notices go nowhere.
  using TNotify = std::function<void(int notice)>;
  static void SetNotifyHook(TNotify hook);
  // Replace a side's takeoff project (the old one is released first).
  void SetProjectA(std::unique_ptr<mxt::TMXT2008Project4VPQ> project) override;
  void SetProjectB(std::unique_ptr<mxt::TMXT2008Project4VPQ> project) override;
  TVPQEntTypeCanCompareDict& GetEntTypeCanCompareDict() override;
  TMirokDrawCellTextStrategy& GetCellTextStrategy() override;
  TVPQProject* GetImplementation() override { return this; }
  // The tables that count as the current business tables while this comparison is open:
  // project A's Business database; nil while A is being reopened.
  std::shared_ptr<zeb::IZEBDatabase> GetBusinessTables() const { return FBusinessTables; }

 protected:
  // The base's file log, wrapped in the combined log.
  std::shared_ptr<zeb::TZEBCustomCommandLog> CreateCommandLog(const std::string& path) override;
  // The base's members, the comparison quantity store, both backups and the pricing
  // interface file.
  orva::TORVAMemberKinds MemberKinds() const override;

 private:
  void ReadAllowedVersion();
  // Refuses a side (named by side) whose project row is missing or empty or holds a bid mode
  // other than 1, 2 or 3.
  static void CheckSideProjInfo(const zeb::IZEBModel& model, const std::string& side);
  std::unique_ptr<mxt::TMXT2008Project4VPQ> OpenSide(const std::string& path, TVPQSource source,
                                                     orva::IORVAProgressBarIntf* progress,
                                                     bool publishSettings = true);
  std::unique_ptr<mxt::TMXT2008Project4VPQ> OpenSide(const std::string& path, TVPQSource source);
  // Gives each side's quantity store the side and file its refusals name.
  void NameSideStores();
  // What the run first asks of a side, prepared by the thread that opened it: when `adapters`,
  // the side's adapters as GetEdoContainerA/B build them (without progress; nil when they do
  // not build or are not asked for) and, when the side has results, its quantity store
  // opened. A failure is left for the run's own request to raise.
  static std::shared_ptr<TVPQEdoContainer> PrepareRunAhead(mxt::TMXT2008Project4VPQ& side,
                                                           bool adapters);
  // Both sides as OpenSide(A) then OpenSide(B) would open them (into FProjectA/FProjectB), the
  // drawn elements of the two built side by side when the run uses threads; each side's thread
  // then prepares the side for the run (PrepareRunAhead) while the other side may still load.
  // Adapters read where their elements lie: they are built ahead only when the run will not
  // move side A's elements to side B's base point (adaptersAhead), as a run builds them after
  // that move.
  void OpenBothSides(const std::string& pathA, TVPQSource a, const std::string& pathB, TVPQSource b,
                     bool adaptersAhead);
  // sides: each side's model file as its open read it, with its floor rows when it has the
  // floor table (handed to the backups that hold the same file).
  struct TSideModelFile {
    std::string Bytes;
    std::optional<TVPQFloorRows> Floors;
  };
  static TSideModelFile SideModelFileOf(const TVPQSource& source);
  // The backups opened and compared with the sides' model files ahead of their turn, on spare
  // threads while the sides build their elements (see StartBackups).
  struct TBackupsAhead;
  // Says where the backups go and whether they are copied, and starts preparing them ahead
  // when the sides' model files are large enough to pay for the threads.
  void StartBackups(const TSideModelFile (&sides)[2], TBackupsAhead& ahead) const;
  // The backups in place (copied into the work folder first when it has none), taken from
  // ahead when it was started, else prepared here: the same backups, the same floors taken
  // and the same refusal.
  void OpenBackups(const TSideModelFile (&sides)[2], TBackupsAhead& ahead);
  void ReadStoredTimes();
  void LoadFloors();
  void RecheckFloors();
  void ReadProjSetting();
  // A base point as ProjSetting keeps it in field (0 when empty); nil when it does not read.
  static std::optional<geom::THVNVector2d> StoredBasePoint(
      const std::shared_ptr<zeb::IZEBRecord>& row, const char* field);
  // Whether both stored base points read and coincide (the run moves no element).
  bool StoredBasePointsMeet() const;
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
  // Layouts by element-type code: compact (editable) and full (read-only), from side A's
  // schema as the open found it. Built when first asked for: a run that shows no property
  // sheet and fills no conditions never needs them, and they cost a good part of a small
  // comparison's open.
  mutable grids::TRGFSettingHash FGridSettings, FReadOnlyGridSettings;
  mutable bool FGridSettingsPending = false;
  void BuildGridSettings() const;
  std::unique_ptr<TVPQCompareFloorContainer> FFloors;
  geom::THVNVector2d FOriginA, FOriginB;
  std::unique_ptr<TVPQBaseVersionController> FVersionController;
  std::unique_ptr<TVPQBackupProject> FBackupA, FBackupB;
  TVersionInfo FAllowed;
  std::string FAttachFolder;
  // Something of the attachment folder's name was there when the project opened.
  bool FAttachFolderFound = false;
  bool FIsSelectAreaMode = false;
  bool FIsDoFloorMatch = false;
  bool FUsageRecorded = false;

  // ---- data pools and saving ----
  std::int32_t FBidMode = 0;
  std::unique_ptr<TVPQCompareDataPool> FComparePool;
  std::unique_ptr<TVPQReportDataPool> FReportPool;
  // Brings an older comparison model to the template's schema and writes it back
  // (vpq_project_upgrader.cpp); refuses a newer one.
  void Upgrade() override;
  // Lists the store (closed for packing), both backups and the pricing interface file.
  void BeforeSave() override;
  void WritePricingInterface();
  void ReopenCompareQty();

  // ---- the project as its modules reach it ----
  void SetProjectState(std::shared_ptr<zeb::IZEBDatabase> tables);
  static void Notify(int notice);
  std::unique_ptr<TVPQEntTypeCanCompareDict> FEntTypeCanCompareDict;
  std::once_flag FEntTypeCanCompareDictOnce;
  std::unique_ptr<TMirokDrawCellTextStrategy> FCellTextStrategy;
  std::shared_ptr<zeb::IZEBDatabase> FBusinessTables;
  std::shared_ptr<TVPQExtCommangLog> FExtLog;
  // Declared last: they point into the sides' elements, so they go first.
  std::shared_ptr<TVPQEdoContainer> FEdoContainerA, FEdoContainerB;
};

// The status line of the comparison's pages: "审核工程:[A]; 送审工程:[B]" with the takeoff
// files' names; empty names when the project is no comparison.
std::string SideNamesStatus(orva::IORVABaseProject* project);

}  // namespace vpq
