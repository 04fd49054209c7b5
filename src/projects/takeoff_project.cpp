/*
 * Opens a takeoff project file and turns its model into a live set of elements, and serves the
 * variant of such a project used in a comparison. OpenProject drives the order: the model is
 * loaded, with load errors caught and sometimes repaired, then the installed calculation rule and
 * the versions are checked and the model upgraded, and last LoadElementWorld builds sections,
 * elements, wiring and drawing from the rows. Each stage relies on the one before, and
 * FreeElementWorld takes the objects down again before the model goes. Work that belongs to other
 * modules is reached through replaceable hooks, which are process-wide like the display settings
 * here. The derived class starts from a file manager and model handed to it, and opens the
 * quantities and the pricing interface model on first use.
 */
#include "projects/takeoff_project.h"

#include <algorithm>

#include "base/dialogs.h"
#include "base/file_utils.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "edit/log/command_logger.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "framework/app_info.h"
#include "framework/base_project.h"
#include "framework/progress_bar.h"
#include "framework/project_file_mgr.h"
#include "framework/sys_model_manager.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/core/element_types.h"
#include "model/core/prop_values_intf.h"
#include "model/core/selection_set.h"
#include "model/core/zeb_data_source.h"
#include "model/elements/model_wiring.h"
#include "model/param/element_section_builder.h"
#include "platform/command_log.h"
#include "platform/engine_loader.h"
#include "projects/business_db.h"
#include "projects/calc_rule_db_info.h"
#include "projects/detect_section.h"
#include "projects/edo_prop_stream_upgrader.h"
#include "projects/proj_increment_log.h"
#include "projects/proj_version_log.h"
#include "projects/project_state.h"
#include "projects/qty_store.h"

namespace mxt {

namespace {

constexpr char kQtyFileName[] = "ProjData.Qty";

// Holds a ready model in the engine's load state while its elements are built; Finish puts it
// back (its reference checks may raise), an early leave does so quietly.
class TTakeoffLoadingScope {
 public:
  // Only a model that is Ready is switched. In any other state, or with active false, the scope
  // does nothing, so the state the caller chose stays as it was.
  TTakeoffLoadingScope(zeb::IZEBModel& model, bool active)
      : FModel(model), FActive(active && model.State() == zeb::TZEBState::Ready) {
    if (FActive) FModel.SetState(zeb::TZEBState::Load);
  }
  ~TTakeoffLoadingScope() {
    if (!FActive) return;
    try {
      FModel.SetState(zeb::TZEBState::Ready);
    } catch (...) {
      // Already leaving on a failure of its own, which is the one to report.
    }
  }
  TTakeoffLoadingScope(const TTakeoffLoadingScope&) = delete;
  TTakeoffLoadingScope& operator=(const TTakeoffLoadingScope&) = delete;
  // FActive is cleared before the state changes, so when SetState raises, the destructor does not
  // try the same change a second time. Call this on the normal path: a failure raised here reaches
  // the caller, while one raised in the destructor is swallowed.
  void Finish() {
    if (!FActive) return;
    FActive = false;
    FModel.SetState(zeb::TZEBState::Ready);
  }

 private:
  zeb::IZEBModel& FModel;
  bool FActive;
};

// Holds a model open for reading only while the sections are built from its rows, so that
// nothing they derive is written back; the upgrades after it may write again.
class TTakeoffReadingScope {
 public:
  // A model that is already read-only leaves the scope inactive; otherwise the destructor would
  // lift a protection that somebody else had set.
  TTakeoffReadingScope(zeb::IZEBModel& model, bool active)
      : FModel(model), FActive(active && !model.IsReadOnly()) {
    if (FActive) FModel.SetReadOnly(true);
  }
  ~TTakeoffReadingScope() {
    if (FActive) FModel.SetReadOnly(false);
  }
  TTakeoffReadingScope(const TTakeoffReadingScope&) = delete;
  TTakeoffReadingScope& operator=(const TTakeoffReadingScope&) = delete;

 private:
  zeb::IZEBModel& FModel;
  bool FActive;
};

// Tables whose constraint texts about axis offsets and widths are relaxed for old projects.
constexpr const char* kRelaxedTables[] = {"Wall_GEO",
                                          "Wall_Attached",
                                          "InsulatingWall_GEO",
                                          "InsulatingWall_Attached",
                                          "Beam_GEO",
                                          "LinkBeam_GEO",
                                          "LinkBeam_Attached",
                                          "TieBeam_GEO",
                                          "TieBeam_Attached",
                                          "FDBeam_GEO",
                                          "StripFD_GEO",
                                          "Trench_GEO",
                                          "Coping_GEO",
                                          "Coping_Attached",
                                          "Bedding_GEO",
                                          "LineBedding_Attached",
                                          "Parapet_GEO",
                                          "CustomLine_GEO",
                                          "Wall",
                                          "InsulatingWall",
                                          "Beam",
                                          "LinkBeam",
                                          "TieBeam",
                                          "FDBeam",
                                          "StripFD",
                                          "Bedding",
                                          "Parapet",
                                          "Coping",
                                          "CustomLine",
                                          "Trench"};

TMXTProjectHooks& HooksRef() {
  static TMXTProjectHooks hooks;
  return hooks;
}

// Returns null when the table is missing or empty. Callers rely on that to treat old projects,
// which may lack a table, like projects without a value.
std::shared_ptr<zeb::IZEBRecord> FirstTakeoffRow(const zeb::IZEBModel& model, const char* table) {
  auto t = model.FindTable(kBusiness, table);
  return t && t->Count() > 0 ? t->Item(0) : nullptr;
}

// The text of a field of record 0; "" when the table, the row or the field is missing.
std::string FirstTakeoffRowText(const zeb::IZEBModel& model, const char* table, const char* field) {
  auto row = FirstTakeoffRow(model, table);
  return row && row->HasField(field) ? row->GetAsString(field) : std::string();
}

// An integer field of record 0; -1 when missing or null.
std::int32_t FirstRowID(const zeb::IZEBModel& model, const char* table, const char* field) {
  auto row = FirstTakeoffRow(model, table);
  if (!row || !row->HasField(field) || row->IsNull(field)) return -1;
  return row->GetAsInteger(field);
}

// The dotted part at index (0 based); "" when there is none.
std::string DottedPart(const std::string& text, std::size_t index) {
  const auto parts = base::SplitString(text, '.');
  return index < parts.size() ? parts[index] : std::string();
}

// The whole text must be a number: "120" gives 120, but "120b" stops after three characters and
// gives 0. Empty text and numbers outside the range of long make stol throw, which also ends as 0.
std::int32_t ToIntOrZero(const std::string& text) {
  try {
    std::size_t used = 0;
    const long value = std::stol(text, &used);
    return used == text.size() ? static_cast<std::int32_t>(value) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

void Step(orva::IORVAProgressBarIntf* progress) {
  if (progress) progress->Step();
}

// "IsNull(name) or (text)" in the model's expression syntax.
std::string WrapNullable(const std::string& name, const std::string& text, bool brackets) {
  // The brackets keep an "and" or "or" inside the text from combining with the added test. They
  // can be left out only where the text is already a chain of "or" terms, as in the second wrap of
  // RelaxConstraint.
  return base::Format(brackets ? "IsNull(%S) or (%S)" : "IsNull(%S) or %S", {name, text});
}

// Lets a constraint on the axis offset pass when the offset or the width it is compared with is
// null. "AxisOffset <= Thickness" first becomes "IsNull(AxisOffset) or (AxisOffset <= Thickness)"
// and then gets "IsNull(Thickness) or " in front. Text that does not mention AxisOffset comes back
// unchanged, and so does empty text.
std::string RelaxConstraint(const std::string& text) {
  if (base::UpperCase(text).find("AXISOFFSET") == std::string::npos) return text;
  std::string result = WrapNullable("AxisOffset", text, true);
  const std::string upper = base::UpperCase(result);
  // The order matters, because the first name found ends the search. "Width" is also part of
  // "SectionWidth", so the longer name has to be tried first, or a test on a field named Width
  // would be added instead.
  for (const char* name : {"Thickness", "SectionWidth", "Width", "SectionHeight"}) {
    if (upper.find(base::UpperCase(name)) != std::string::npos)
      return WrapNullable(name, result, false);
  }
  return result;
}

}  // namespace

namespace {
// Per thread, so that projects opened on different threads can each collect upgrade results of
// their own. Null means that the thread uses the shared object.
thread_local TMXTUpgradeProjectResultInfo* tLentUpgradeInfo = nullptr;
}  // namespace

// Callers should ask again each time rather than keep the reference across a TThreadScope, because
// the answer depends on whether this thread has been lent an object.
TMXTUpgradeProjectResultInfo& TMXTUpgradeProjectResultInfo::Instance() {
  if (tLentUpgradeInfo) return *tLentUpgradeInfo;
  static TMXTUpgradeProjectResultInfo info;
  return info;
}

// The pointer found here is kept so that scopes can nest. The lent object must outlive the scope,
// and the scope must end on the thread that began it, since the pointer it restores is that
// thread's own.
TMXTUpgradeProjectResultInfo::TThreadScope::TThreadScope(TMXTUpgradeProjectResultInfo& own)
    : FPrevious(tLentUpgradeInfo) {
  tLentUpgradeInfo = &own;
}

TMXTUpgradeProjectResultInfo::TThreadScope::~TThreadScope() {
  tLentUpgradeInfo = FPrevious;
}

namespace MXT2008Project {

namespace {
// A function-local static is built on first use, so a maker can be registered from another
// module's static initialisation without depending on the order in which modules are initialised.
TMXTDisplayStyleServiceMaker& StyleServiceMaker() {
  static TMXTDisplayStyleServiceMaker maker;
  return maker;
}
}  // namespace

void SetDisplayStyleServiceMaker(TMXTDisplayStyleServiceMaker maker) {
  StyleServiceMaker() = std::move(maker);
}

// Replaces the whole set of hooks, not single entries: a hook left empty in the argument is gone
// afterwards. There is no lock here, so the hooks belong in place before projects are opened on
// other threads.
void SetHooks(TMXTProjectHooks hooks) {
  HooksRef() = std::move(hooks);
}

const TMXTProjectHooks& Hooks() {
  return HooksRef();
}

// One value for the whole process. A project writes its own into it through PublishSettings, so
// the last project that published decides what readers see.
double& ShellDistEpsilon() {
  static double epsilon = 1.0;
  return epsilon;
}

bool& ImmediateDrawing() {
  static bool immediate = true;
  return immediate;
}

bool& UseGroupedFloorRendering() {
  static bool grouped = true;
  return grouped;
}

// Both parts must be present: the pricing interface file and at least one file with ".Qty" in its
// name. Only file names are looked at, not their contents, so a true result does not say that the
// results can be read.
bool HasCalcResults(const orva::TORVAProjectFileMgr& fileMgr) {
  bool interfaceModel = false;
  bool qty = false;
  for (int i = 0; i < fileMgr.GetCount(); ++i) {
    const std::string name = base::ExtractFileName(fileMgr.GetFile(i));
    interfaceModel = interfaceModel || base::SameText(name, kPricingInterfaceFile);
    qty = qty || name.find(".Qty") != std::string::npos;
  }
  return interfaceModel && qty;
}

// The software version comes from the last HelpInfo row, the one added most recently when rows are
// appended. An empty text there is ignored, so the default in TVersionInfo stays.
TVersionInfo ReadVersionInfo(const zeb::IZEBModel& model) {
  TVersionInfo info;
  auto projInfo = FirstTakeoffRow(model, "ProjInfo");
  if (projInfo && projInfo->HasField("LastWriteDBVersion"))
    info.LastWriteDBVersion = projInfo->GetAsString("LastWriteDBVersion");
  auto help = model.FindTable(kBusiness, "HelpInfo");
  if (help && help->Count() > 0) {
    auto last = help->Item(help->Count() - 1);
    if (last->HasField("SoftwareVersion")) {
      const std::string version = last->GetAsString("SoftwareVersion");
      if (!version.empty()) info.SoftwareVersion = version;
    }
  }
  return info;
}

std::int32_t ExeBuildOf(const zeb::IZEBModel& model) {
  auto row = FirstTakeoffRow(model, "ProjInfo");
  if (!row || !row->HasField("MXTExeVersion")) return 0;
  const std::string text = row->GetAsString("MXTExeVersion");
  const auto dot = text.rfind('.');
  return ToIntOrZero(dot == std::string::npos ? text : text.substr(dot + 1));
}

int CompareRuleContent(const zeb::IZEBModel& model) {
  auto rule = TMXTCalcRuleDBInfoService::Instance()->FindProjectRule(model);
  if (!rule) return 0;
  const std::string own = DottedPart(FirstTakeoffRowText(model, "DBInfo", "Version"), 2);
  if (own.empty()) return -1;
  const std::int32_t difference =
      ToIntOrZero(own) - ToIntOrZero(DottedPart(rule->GetInnerVersion(), 2));
  return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// Makes null pass the field checks and, in the listed tables, the axis offset constraints. A check
// "Qty > 0" on the field Qty becomes "IsNull(Qty) or (Qty > 0)". The model is left in design
// state, so the caller has to set it to Ready again, as OnLoadError does.
void RelaxSchema(zeb::IZEBModel& model) {
  if (model.State() != zeb::TZEBState::Design) model.SetState(zeb::TZEBState::Design);
  for (int d = 0; d < model.DatabaseCount(); ++d) {
    auto database = model.Database(d);
    for (int t = 0; t < database->TableCount(); ++t) {
      auto schema = database->Table(t)->Schema();
      auto& fields = schema->Fields();
      for (int f = 0; f < fields.Count(); ++f) {
        auto field = fields.Item(f);
        auto props = field->Props();
        // An empty expression has to be skipped: wrapping it would give "IsNull(Name) or ()",
        // which turns a field without a check into one with a broken check. CheckKeepExpr exempts
        // a field whose expression must stay as written.
        if (props.CheckExpr.empty() || props.CheckKeepExpr) continue;
        props.CheckExpr = WrapNullable(field->Name(), props.CheckExpr, true);
        field->SetProps(props);
      }
      const bool listed =
          std::any_of(std::begin(kRelaxedTables), std::end(kRelaxedTables),
                      [&](const char* name) { return base::SameText(name, schema->Name()); });
      if (!listed) continue;
      for (int list = 0; list < zeb::kRuleListCount; ++list) {
        // The rules are changed in a copy and handed back through SetRuleDefs, so a constraint
        // takes effect only once its whole list has been set.
        auto rules = schema->RuleDefs(list);
        for (auto& rule : rules) rule.Constraint = RelaxConstraint(rule.Constraint);
        schema->SetRuleDefs(list, std::move(rules));
      }
    }
  }
}

void KeepRepeatedElementIDs(zeb::IZEBModel& model) {
  model.SetRepeatedIDTables({"Element"});
}

// The engine's error is recognised by its message, and both the table and the field part must
// occur. The result steers OpenProject, OnLoadError and CheckOnOpen, so if the engine's wording
// changes, these texts have to change with it.
bool IsRepeatedElementIDError(const std::string& text) {
  return text.find("表[Element]") != std::string::npos &&
         text.find("字段[ElementID]数据不唯一") != std::string::npos;
}

}  // namespace MXT2008Project

// ---- TMXT2008Project ----

TMXT2008Project::TMXT2008Project() = default;

// The project state goes first, since it was made with a pointer to this project. The rest may
// raise, and an exception leaving a destructor would end the program, so it is caught here.
TMXT2008Project::~TMXT2008Project() {
  FProjectState.reset();
  try {
    FreeElementWorld();
    Close();
  } catch (...) {
  }
}

// Takes the objects down roughly in the reverse order of LoadElementWorld. Each step tests or
// resets its own pointer, so the method can run after an open that stopped halfway, and can run
// again from the destructor after CloseModels.
void TMXT2008Project::FreeElementWorld() {
  // The log is taken off the container's observers while both still exist. It was created with a
  // plain pointer to the container, so it must not outlive it.
  if (FIncrementLog) {
    if (FEDOContainer) FEDOContainer->RemoveObserver(FIncrementLog.get());
    FIncrementLog->Close();
    FIncrementLog.reset();
  }
  // The wiring was built on a reference to the container, so it has to go before the container
  // does.
  FWiring.reset();
  if (FCommandLog && FModel) CommandLogger().ReleaseModel(FModel.get());
  FCommandLog.reset();
  // The drawing's objects refer to the element container: the drawing goes first.
  if (FEDOContainer) FEDOContainer->SetCADContainer(nullptr);
  FCADContainer.reset();
  FEDOContainer.reset();
  // Freeing the sections needs the data source they were built from, so this comes before the data
  // source is reset.
  if (FDataSource && FSectionsBuilt) MXTElementSectionBuilder::FreeSections(*FDataSource);
  FSectionsBuilt = false;
  FDataSource.reset();
}

void TMXT2008Project::OpenBase(const std::string& fileName, bool isNew, bool unpack,
                               const std::shared_ptr<orva::IORVAProjectFileService>& packer,
                               const std::string& templateFile) {
  // The load reports its failure through OnLoadError, which stores it here instead of throwing. It
  // is cleared first so that a second call, such as the reopen after a repair, does not raise the
  // error of the first.
  FLoadError = nullptr;
  Open(fileName, isNew, unpack, packer, templateFile);
  if (FLoadError) std::rethrow_exception(FLoadError);
  if (!FModel) throw base::Exception(base::Format("[%s]文件不存在", {orva::kProjDataFile}));
  ModelLoaded(*FModel);
}

// A new project lets its exceptions through. For an existing one, errors of the load and the check
// become a false result with the text in FOpenError. LoadElementWorld runs outside that handling,
// so its exceptions reach the caller even for an existing project; callers have to deal with both
// ways of failing.
bool TMXT2008Project::OpenProject(const std::string& fileName, bool isNew,
                                  orva::IORVAProgressBarIntf* progress, bool unpack,
                                  std::shared_ptr<orva::IORVAProjectFileService> packer,
                                  const std::string& templateFile, bool loadModels) {
  FOpened = false;
  FOpenError.clear();
  FDuplicateIDReport.clear();
  bool opened = false;
  bool checking = false;
  if (isNew) {
    OpenBase(fileName, isNew, unpack, packer, templateFile);
    opened = true;
  } else {
    try {
      try {
        OpenBase(fileName, isNew, unpack, packer, templateFile);
      } catch (const std::exception& e) {
        // Elements that share an id are not damage of the container: they are found and
        // reported by the check after the open (below).
        if (FModel && MXT2008Project::IsRepeatedElementIDError(e.what())) throw;
        // Without a detector nothing can be repaired, and the rethrow hands the first error to the
        // outer handler, which turns it into FOpenError.
        const auto& detect = MXT2008Project::Hooks().DetectBeforeOpen;
        if (!detect) throw;
        bool repaired = false;
        std::string repairedModelFile;
        // Declared outside the call so that whatever the detector puts in it stays alive until the
        // reopen below has read the repaired model file.
        std::shared_ptr<void> workingCopy;
        const int state = detect(fileName, repaired, repairedModelFile, workingCopy);
        if (state == 9 && repaired) {
          // Reopening from the container alone would meet the same broken reference: the
          // repaired model replaces the unpacked one; the container stays as it was.
          OpenBase(fileName, isNew, unpack, packer,
                   repairedModelFile.empty() ? templateFile : repairedModelFile);
        } else if (state != 0) {
          throw;
        }
      }
      Step(progress);
      // Tells the outer handler that an exception came from the check and not from the load, which
      // decides whether the duplicate search runs.
      checking = true;
      opened = CheckOnOpen(true);
    } catch (const std::exception& e) {
      FOpenError = e.what();
      opened = false;
      // The open check passes on only the refusal of elements that share an id; the load
      // refuses them the same way.
      if (FModel && (checking || MXT2008Project::IsRepeatedElementIDError(FOpenError)))
        DetectDuplicateIDs(fileName);
    }
  }
  FOpened = opened;
  if (opened && loadModels) LoadElementWorld(fileName, isNew, progress, packer);
  return opened;
}

// The old report is cleared before anything else, so without the hook the report is empty rather
// than one left from an earlier open. The new report is fetched only after the hook has run,
// because the hook is what produces it.
void TMXT2008Project::DetectDuplicateIDs(const std::string& fileName) {
  FDuplicateIDReport.clear();
  if (!MXT2008Project::Hooks().DetectDuplicateIDs) return;
  MXT2008Project::Hooks().DetectDuplicateIDs(*FModel, kDuplicateIDCaption, fileName,
                                             "CheckValidThenUpdateModel");
  FDuplicateIDReport = GetLastDuplicateReport();
}

// Expects a model that has passed the checks and upgrades. The order is fixed by what each step
// needs: settings and data source, then sections, then the element container built from them, then
// wiring, drawing and log, and last the selection. A failure throws and leaves the objects made so
// far for FreeElementWorld.
void TMXT2008Project::LoadElementWorld(
    const std::string& fileName, bool isNew, orva::IORVAProgressBarIntf* progress,
    const std::shared_ptr<orva::IORVAProjectFileService>& packer) {
  zeb::IZEBModel& model = *FModel;
  Step(progress);
  // Drawn elements without the element table they belong to cannot be read: say which table
  // is gone rather than failing on the first drawn element.
  if (auto draws = model.FindTable("Business", "ElementDrawObj");
      draws && draws->Count() > 0 && !model.FindTable("Business", "Element"))
    throw EMXTProjectOpenException(base::Format(kMsgTakeoffTableMissing, {"Element"}),
                                   base::Format(kMsgTakeoffTableMissing, {"Element"}));
  if (auto info = FirstTakeoffRow(model, "ProjInfo")) {
    if (info->HasField("BidMode"))
      FBidMode = static_cast<std::uint8_t>(info->GetAsInteger("BidMode"));
    if (info->HasField("WorkMode"))
      FWorkMode = static_cast<std::uint8_t>(info->GetAsInteger("WorkMode"));
  }
  // Cleared so that a project without the field publishes nothing, instead of passing on a value
  // from an earlier open.
  FShellDistEpsilon.reset();
  if (auto cad = FirstTakeoffRow(model, "CADOptions"); cad && cad->HasField("NewShellDistEpsilon"))
    FShellDistEpsilon = cad->GetAsFloat("NewShellDistEpsilon");
  // With publishing off, the value stays in this project only and the process-wide setting keeps
  // what it had, which matters when several projects are open together.
  if (FPublishSettings) PublishSettings();
  FExeBuild = MXT2008Project::ExeBuildOf(model);

  FDataSource = std::make_unique<TMXTZEBDataSource>();
  FDataSource->Model = FModel;
  FDataSource->SysInfoModel =
      orva::TORVASysModelManager::Instance().GetSysModel(orva::kSysInfoFile);
  // Read through Instance, so inside a TThreadScope it is the flag of this open's own upgrade. It
  // has to be read after the check on open, which is where upgrades run.
  FDataSource->DeriveLintelOffsets = TMXTUpgradeProjectResultInfo::Instance().LintelFlag;
  // Each drawing of an element keeps its own elevations and axis offset in its PropData; the
  // current layouts say which types do and how their streams are laid out. The side reads
  // them with a copy of its own (see LoadCurrentLayouts).
  FDataSource->PropSchemaModel = MXTEdoLayouts::LoadCurrentLayouts();
  if (FDataSource->PropSchemaModel)
    FDataSource->PropSchema = FDataSource->PropSchemaModel->Database(0);
  // Set before the build starts, so that a build that throws halfway still has its sections freed
  // by FreeElementWorld.
  FSectionsBuilt = true;
  FSectionFailures.clear();
  {
    TTakeoffReadingScope reading(model, OpensForReading());
    // A section that fails is noted with its element and the open goes on, unlike damaged element
    // data, which refuses the project further down.
    for (const auto& failure : MXTElementSectionBuilder::BuildAllSections(*FDataSource))
      FSectionFailures.emplace_back(failure.ElementID, failure.Message);
  }

  // The model's one log, shared with element edits and the comparison's combined undo; the
  // project holds a registration of its own, given back when its elements go.
  CommandLogger().RegisterModel(FModel, "");
  FCommandLog = CommandLogger().GetCommandLog(FModel);
  {
    // A side compared as submitted: every element is built from its rows as stored, so a
    // value an element derives differently stays in memory instead of being written back.
    TTakeoffLoadingScope loading(model, OpensForReading());
    // The layouts are this project's own copy (loaded above), reached only through its data
    // source, which nothing else holds until the open returns: the elements built here make
    // their private records in it without the process-wide lock, so two projects opening side
    // by side do not wait on each other once per element.
    const MXTPropValuesIntf::TOwnedSchemaScope ownLayouts(FDataSource->PropSchema.get());
    // Stays null when no maker is installed, and the container is then built without a style
    // service. BeforeSave tests for that.
    std::shared_ptr<IMXTDisplayStyleService> styles;
    if (const auto& makeStyles = MXT2008Project::StyleServiceMaker())
      styles = makeStyles(FDataSource->SysInfoModel, FModel);
    FEDOContainer = std::make_unique<TMXTEDOContainer>(*FDataSource, true, this, fileName,
                                                       GetProjectState()->GetModelState(), styles);
    // Called here rather than left to the destructor, so that an error raised on the return to
    // Ready stops the open.
    loading.Finish();
  }
  FEDOContainer->SetProject(this);
  // Element data that does not read back is damaged: the project is refused, not shown
  // with elements missing.
  const auto& failures = FEDOContainer->GetBuildReport().Failures;
  FEDOLoadReport.clear();
  // Failures in either report start the detection, but only those in the build report refuse the
  // project below. Failures found in the load report alone leave it open, with the details in
  // FEDOLoadReport.
  if (!failures.empty() || !FEDOContainer->GetLoadReport().Failures.empty()) {
    // Which drawn elements are at fault, told to their parents, with the repair each would
    // get; the read-only open repairs nothing.
    TDetectOnLoadEdo detect(FModel, kEDOLoadReportTitle, fileName, "LoadEdo");
    detect.CheckLoadReport(FEDOContainer->GetBuildReport());
    detect.CheckLoadReport(FEDOContainer->GetLoadReport());
    detect.Detect();
    FEDOLoadReport = detect.GetReport();
  }
  // The detection has already run, so FEDOLoadReport is filled when this throws; Create passes
  // that report on in its own exception. The message names only the first failure.
  if (!failures.empty())
    throw EMXTProjectOpenException(
        base::Format(kMsgElementDataDamaged, {failures.front().RecordID, failures.front().Message}),
        failures.front().Message);
  FWiring = std::make_unique<TMXTModelWiring>(FModel, *FEDOContainer);
  if (MXT2008Project::Hooks().CreateCADContainer) {
    FCADContainer = MXT2008Project::Hooks().CreateCADContainer(*this, *FEDOContainer);
    FEDOContainer->SetCADContainer(FCADContainer.get());
  }

  Step(progress);
  // The log starts to observe only now, after the container has been built, so the creation of the
  // elements themselves does not pass through it.
  CreateIncrementLog();
  ComputeRegionPaths();
  SelectFirstRegionAndFloor();
  if (!isNew && MXT2008Project::Hooks().AfterLoadPass)
    MXT2008Project::Hooks().AfterLoadPass(*FEDOContainer, model, fileName,
                                          GetWorkDir() + orva::kProjDataFile, packer);
  // The command gathered during the open is taken and dropped, so that it does not remain pending
  // when the first edit comes.
  model.TakePendingCommand();
  // The upgrades are done: from here on only explicit edits change the model.
  if (OpensForReading()) model.SetReadOnly(true);
}

void TMXT2008Project::PublishSettings() {
  if (FShellDistEpsilon) MXT2008Project::ShellDistEpsilon() = *FShellDistEpsilon;
}

// Without a work folder there is no place for the log, and the project goes on without one. The
// log is opened before it observes anything, and FIncrementLog is set last, so when opening fails
// no half-made log is kept.
void TMXT2008Project::CreateIncrementLog() {
  if (!FModel || !FEDOContainer || GetWorkDir().empty()) return;
  auto log = std::make_shared<TMXTProjIncrementLog>(FModel, FEDOContainer.get());
  log->Open(GetWorkDir());
  FEDOContainer->AddObserver(log);
  FIncrementLog = std::move(log);
}

// The styles are written as part of the preparation, so that they are in place before the actual
// save.
void TMXT2008Project::BeforeSave() {
  TORVAProject::BeforeSave();
  if (FEDOContainer)
    if (const auto& styles = FEDOContainer->GetDisplayStyleService()) styles->SaveDisplayStyles();
}

// Edits recorded in the command log count as changes too, even when the base class knows of none.
bool TMXT2008Project::IsModified() const {
  return TORVAProject::IsModified() || (FCommandLog && FCommandLog->GetModified());
}

// The elements refer to the model's records, so they have to be gone before the base class closes
// the models.
void TMXT2008Project::CloseModels() {
  FreeElementWorld();
  TORVAProject::CloseModels();
}

// The result ends with a path delimiter, so callers append a file name directly. It is empty when
// there is no work folder, and then GetQtyFileName yields the bare file name.
std::string TMXT2008Project::GetWorkDir() const {
  if (!FFileMgr || FFileMgr->WorkFolder().empty()) return {};
  return base::IncludeTrailingPathDelimiter(FFileMgr->WorkFolder());
}

std::string TMXT2008Project::GetQtyFileName() const {
  return GetWorkDir() + kQtyFileName;
}

// The norm rule takes precedence, and the bill rule is used only when the norm field is missing or
// null. A norm rule that is set but not installed gives an empty path; there is no fallback to the
// bill rule.
std::string TMXT2008Project::GetCalcRulePath() const {
  if (!FModel) return {};
  auto service = TMXTCalcRuleDBInfoService::Instance();
  TCalcRuleDBInfoPtr rule;
  auto row = FirstTakeoffRow(*FModel, "ProjInfo");
  if (!row) return {};
  if (!row->HasField("NormCalcRule") || row->IsNull("NormCalcRule")) {
    if (row->HasField("BillCalcRule") && !row->IsNull("BillCalcRule"))
      rule = service->GetBillRules().FindByID(row->GetAsInteger("BillCalcRule"));
  } else {
    rule = service->GetNormRules().FindByID(row->GetAsInteger("NormCalcRule"));
  }
  return rule ? base::IncludeTrailingPathDelimiter(rule->GetInstallDir()) : std::string();
}

bool TMXT2008Project::HasRegionElements() const {
  return FModel && MXTCommonUtils::HasRegionElements(*FModel);
}

// Created on first request and then shared, so every caller sees the same current region and
// floor.
std::shared_ptr<TMXTProjectState> TMXT2008Project::GetProjectState() {
  if (!FProjectState) FProjectState = std::make_shared<TMXTProjectState>(this);
  return FProjectState;
}

std::int32_t TMXT2008Project::GetNormCalcRuleID() const {
  return FModel ? FirstRowID(*FModel, "ProjInfo", "NormCalcRule") : -1;
}

void TMXT2008Project::PrepareModelLoad(zeb::IZEBModel& model) {
  MXT2008Project::KeepRepeatedElementIDs(model);
}

// Sorts a failed load into three cases. Repeated element ids keep the model and store the error, a
// model without databases or ProjInfo is dropped and the error stored, and any other model is
// relaxed and tried again. When that succeeds FLoadError stays null, and OpenBase carries on as if
// the load had worked.
void TMXT2008Project::OnLoadError(std::exception_ptr error) {
  // Elements that share an id: the model stays as loaded (in its load state) for the check
  // that reports them; nothing else may use it.
  if (FModel) {
    // An exception_ptr can be examined only by throwing it again. Whatever is not a repeated id
    // falls out of the handlers and is treated below.
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      if (MXT2008Project::IsRepeatedElementIDError(e.what())) {
        FLoadError = error;
        return;
      }
    } catch (...) {
    }
  }
  // A model that did not load at all is refused; one that loaded but broke its own checks
  // (an old project) is relaxed and written back into the work folder.
  if (!FModel || FModel->DatabaseCount() == 0 || !FModel->FindTable(kBusiness, "ProjInfo")) {
    FModel.reset();
    FLoadError = error;
    return;
  }
  // Only a project no newer than this program is relaxed. A newer one keeps its schema and is
  // simply tried again, so its original checks still apply. The save comes after the state change,
  // so a model that still breaks its checks is not written.
  try {
    if (MXTCommonUtils::GetLastWriteDBVersion(*FModel) <=
        MXTCommonUtils::VersionToInt(kCurrentDBVersion))
      MXT2008Project::RelaxSchema(*FModel);
    FModel->SetState(zeb::TZEBState::Ready);
    FModel->Engine()->GetSaver()->Save(GetWorkDir() + orva::kProjDataFile, *FModel);
  } catch (...) {
    FModel.reset();
    FLoadError = std::current_exception();
  }
}

// When no rule is found, the message names the rule the project asks for: the norm rule if its id
// is set and above 0, otherwise the bill rule. A project that does not even hold that name is
// reported as not being a takeoff project.
bool TMXT2008Project::CheckRuleInstalled(zeb::IZEBModel& model, std::string& message) {
  message.clear();
  if (TMXTCalcRuleDBInfoService::Instance()->FindProjectRule(model)) return true;
  auto row = FirstTakeoffRow(model, "ProjInfo");
  const bool norm = row && row->HasField("NormCalcRule") && !row->IsNull("NormCalcRule") &&
                    row->GetAsInteger("NormCalcRule") > 0;
  const std::string name =
      FirstTakeoffRowText(model, "ProjSetting", norm ? "NormCalcRuleName" : "BQCalcRuleName");
  message = name.empty() ? std::string(kMsgNotTakeoffProject)
                         : base::Format(kMsgRuleNotInstalled, {name});
  return false;
}

bool TMXT2008Project::CheckRuleVersion(zeb::IZEBModel& model, std::string& message) {
  message.clear();
  auto rule = TMXTCalcRuleDBInfoService::Instance()->FindProjectRule(model);
  if (!rule) return true;
  const std::string product = MXTCommonUtils::GetInstalledVersion();
  const std::string own = DottedPart(product, 3);
  const std::string ruleBuild = DottedPart(rule->GetInnerVersion(), 3);
  if (own.empty() || ruleBuild.empty() || base::SameText(own, ruleBuild)) return true;
  message =
      base::Format(kMsgRuleVersionMismatch, {product, rule->GetName(), rule->GetInnerVersion()});
  return false;
}

bool TMXT2008Project::CheckOnOpen(bool askUpgrade) {
  zeb::IZEBModel& model = *FModel;
  std::string message;
  // The order counts: the version check lets a missing rule pass, so the installed check has to
  // come first and supplies the message.
  if (!CheckRuleInstalled(model, message) || !CheckRuleVersion(model, message)) {
    base::ShowPrompt(kMsgOpenProjectFailed, {message});
    FOpenError = message;
    return false;
  }
  if (!askUpgrade) return true;
  auto setting = FirstTakeoffRow(model, "ProjSetting");
  if (!setting || !setting->HasField("BQCalcRuleName")) {
    // Projects from before the rule names kept axis grids as drawn objects: drop them.
    auto draws = model.FindTable(kBusiness, "ElementDrawObj");
    auto elements = model.FindTable(kBusiness, "Element");
    if (draws && elements) {
      // Runs backwards because deleting a row moves the later ones down. A drawing whose element
      // is not found gets type -1 and is kept.
      for (int i = draws->Count() - 1; i >= 0; --i) {
        auto element = elements->ByID(draws->Item(i)->GetAsInteger("ElementID"));
        const int type = element ? element->GetAsInteger("ElementTypeID") : -1;
        if (type == ett::AxisGrid || type == ett::AssitAxis) draws->DeleteAt(i);
      }
    }
  }
  try {
    // The result object can be shared by successive opens, so the old version of an earlier
    // project is wiped before this one is examined.
    TMXTUpgradeProjectResultInfo::Instance().OldVersion = -1;
    // Has to come before the upgrade, since it records the versions the project arrived with.
    WriteVersionLog(model);
    return UpgradeIfNeeded(model);
  } catch (const std::exception& e) {
    const std::string text = e.what();
    // Passed on so that OpenProject can run the duplicate search. Every other standard exception
    // is shown to the user here and turned into a refusal.
    if (MXT2008Project::IsRepeatedElementIDError(text)) throw;
    base::ShowPrompt(kMsgOpenProjectFailed, {text});
    FOpenError = text;
    return false;
  }
}

void TMXT2008Project::WriteVersionLog(zeb::IZEBModel& model) {
  TMXTProjVersionLogFile log(GetWorkDir() + kProjVersionLogFile);
  if (!log.GetCreated() || !log.GetExists()) return;
  const std::string exe = FirstTakeoffRowText(model, "ProjInfo", "MXTExeVersion");
  const std::string rule = FirstTakeoffRowText(model, "DBInfo", "Version");
  if (!exe.empty() || !rule.empty()) log.WriteCreateInfo(exe, rule);
}

// Decides by the database version first. A newer project is refused, an older one is upgraded, and
// only at equal versions does the content of the rule decide, with the same three outcomes.
// Refusals return false with FOpenError set, whereas a failing upgrade throws and is handled by
// CheckOnOpen.
bool TMXT2008Project::UpgradeIfNeeded(zeb::IZEBModel& model) {
  bool result = true;
  RefreshRuleNames(model);
  const std::int32_t limit = MXTCommonUtils::VersionToInt(kCurrentDBVersion);
  const std::int32_t current = MXTCommonUtils::GetLastWriteDBVersion(model);
  if (current > limit) {
    base::ShowPrompt(kMsgNewerProject,
                     {FirstTakeoffRowText(model, "ProjInfo", "LastWriteBuildVersion")});
    FOpenError = base::Format(kMsgNewerProject,
                              {FirstTakeoffRowText(model, "ProjInfo", "LastWriteBuildVersion")});
    result = false;
  } else if (current == limit) {
    const int content = MXT2008Project::CompareRuleContent(model);
    if (content < 0) {
      Upgrade(model);
    } else if (content > 0) {
      const std::string version = FirstTakeoffRowText(model, "DBInfo", "Version");
      base::ShowPrompt(kMsgNewerRuleProject, {version});
      FOpenError = base::Format(kMsgNewerRuleProject, {version});
      result = false;
    }
  } else {
    Upgrade(model);
  }
  model.TakePendingCommand();
  return result;
}

void TMXT2008Project::RefreshRuleNames(zeb::IZEBModel& model) {
  auto service = TMXTCalcRuleDBInfoService::Instance();
  model.BeginUpdate();
  try {
    auto info = FirstTakeoffRow(model, "ProjInfo");
    auto setting = FirstTakeoffRow(model, "ProjSetting");
    struct TRule {
      const char* IDField;
      const char* NameField;
      const TCalcRuleDBInfos& List;
    };
    const TRule rules[] = {{"BillCalcRule", "BQCalcRuleName", service->GetBillRules()},
                           {"NormCalcRule", "NormCalcRuleName", service->GetNormRules()}};
    for (const auto& r : rules) {
      if (!info || !info->HasField(r.IDField) || info->IsNull(r.IDField)) continue;
      auto rule = r.List.FindByID(info->GetAsInteger(r.IDField));
      if (!rule || !setting || !setting->HasField(r.NameField)) continue;
      setting->SetAsString(
          r.NameField,
          base::StringReplace(rule->GetName(), "R9.0", "R" + rule->GetInnerVersion(), true, false));
    }
    model.EndUpdate();
  } catch (...) {
    // The names are a courtesy: the open goes on without them.
    model.CancelUpdate();
  }
}

// Finds the data folders of the bill and norm regions and tells the project state which libraries
// exist. Everything is reset first, so a kind without a library ends with an empty or freshly
// found path and its flag off, not with values from before.
void TMXT2008Project::ComputeRegionPaths() {
  auto unmodel = GetProjectState()->GetUnModelState();
  unmodel->SetBillLibrary(false);
  unmodel->SetNormLibrary(false);
  FBillRegionPath.clear();
  FNormRegionPath.clear();
  auto regions = orva::TORVASysModelManager::Instance()
                     .GetSysModel(kRegionsIndexFile)
                     ->FindTable("DB", "Regions");
  const std::string dataFolder =
      base::IncludeTrailingPathDelimiter(orva::ORVAAppInfo::Current()->GetCommonDataPath());
  for (int kind : {1, 2}) {
    const bool bill = kind == 1;
    const std::int32_t dbID = FirstRowID(*FModel, "ProjInfo", bill ? "BQDBID" : "NormDBID");
    const std::int32_t ruleID =
        FirstRowID(*FModel, "ProjInfo", bill ? "BillCalcRule" : "NormCalcRule");
    // Without the index table the paths stay empty, but the library flags below are still set,
    // because they depend only on the project's own ids.
    if (regions) {
      if (auto row = MXTCommonUtils::FindCalcRuleRecord(*regions, dbID, ruleID, kind))
        (bill ? FBillRegionPath : FNormRegionPath) =
            base::Format("%s%s", {dataFolder, row->GetAsString("Path")});
    }
    // FirstRowID gives -1 for a missing or null id, so this project has no library of the kind and
    // the flag stays false as reset above.
    if (dbID == -1) continue;
    if (bill) {
      unmodel->SetBillLibrary(true);
      unmodel->SetBillOption(dbID != 321);
    } else {
      unmodel->SetNormLibrary(true);
      unmodel->SetNormOption(dbID != 208 && dbID != 297 && dbID != 388);
    }
  }
}

// Takes the first region element in table order and the first floor that is flagged as first floor
// and belongs to that region. If either is not found, null is handed to the state, which clears a
// selection from before.
void TMXT2008Project::SelectFirstRegionAndFloor() {
  auto state = GetProjectState()->GetModelState();
  auto elements = FModel->FindTable(kBusiness, "Element");
  auto floors = FModel->FindTable(kBusiness, "Floor");
  std::shared_ptr<zeb::IZEBRecord> region;
  if (elements) {
    for (int i = 0; i < elements->Count() && !region; ++i)
      if (elements->Item(i)->GetAsInteger("ElementTypeID") == ett::Region)
        region = elements->Item(i);
  }
  std::shared_ptr<zeb::IZEBRecord> floor;
  if (region && floors && floors->HasField("FirstFloorFlag") && floors->HasField("RegionID")) {
    const std::int32_t key = region->ID();
    for (int i = 0; i < floors->Count() && !floor; ++i) {
      auto row = floors->Item(i);
      // The null test comes first because a floor without a region must not be matched by whatever
      // integer a null field would yield.
      if (row->GetAsBoolean("FirstFloorFlag") && !row->IsNull("RegionID") &&
          row->GetAsInteger("RegionID") == key)
        floor = row;
    }
  }
  state->SetCurRegion(region);
  state->SetCurFloor(floor);
  state->SetCurItemNumber(-1);
}

// ---- TMXT2008Project4VPQ ----

TMXT2008Project4VPQ::TMXT2008Project4VPQ() = default;

// The quantities are closed here, before the base class closes the project, because their reader
// holds a plain pointer to the file manager.
TMXT2008Project4VPQ::~TMXT2008Project4VPQ() {
  try {
    if (FQtyManager) FQtyManager->Close();
  } catch (...) {
  }
  FQtyManager.reset();
  FInterfaceModel.reset();
  FRecordList.reset();
}

// Takes over a file manager and model that the caller already has. The check flag and the publish
// setting must be in place before OpenProject, which consults both. Each kind of failure ends in
// EMXTProjectOpenException: a thrown one carries the element load report, a refusal carries the
// open error and the report on duplicate ids.
std::unique_ptr<TMXT2008Project4VPQ> TMXT2008Project4VPQ::Create(
    const std::string& fileName, std::unique_ptr<orva::TORVAProjectFileMgr> fileMgr,
    std::shared_ptr<zeb::IZEBModel> model, bool checkOnOpen, orva::IORVAProgressBarIntf* progress,
    bool publishSettings) {
  auto project = std::make_unique<TMXT2008Project4VPQ>();
  project->FFileMgr = std::move(fileMgr);
  project->FModel = std::move(model);
  project->FCheckOnOpen = checkOnOpen;
  project->SetPublishSettings(publishSettings);
  bool opened = false;
  try {
    opened = project->OpenProject(fileName, false, progress, true, nullptr, "", true);
  } catch (const std::exception& e) {
    throw EMXTProjectOpenException(base::Format(kMsgOpenProjectFailed, {fileName}), e.what(),
                                   project->GetEDOLoadReport());
  }
  if (!opened)
    throw EMXTProjectOpenException(base::Format(kMsgOpenProjectFailed, {fileName}),
                                   project->GetOpenError(), project->GetDuplicateIDReport());
  return project;
}

void TMXT2008Project4VPQ::ModelLoaded(zeb::IZEBModel& model) {
  // Read before the open check, which may upgrade the model.
  FSoftwareVersion = MXT2008Project::ReadVersionInfo(model).SoftwareVersion;
}

// With the check switched off, neither the rule checks nor the upgrade run, and the model is used
// as it was handed over. Otherwise the full check runs, whatever the argument says.
bool TMXT2008Project4VPQ::CheckOnOpen(bool /*askUpgrade*/) {
  return FCheckOnOpen ? TMXT2008Project::CheckOnOpen(true) : true;
}

void TMXT2008Project4VPQ::Upgrade(zeb::IZEBModel& model) {
  const auto& upgrade = MXT2008Project::Hooks().UpgradeForComparison;
  // Without the hook an old project cannot be brought up to date, so it is refused by an
  // exception, which CheckOnOpen turns into a message. The pending command is dropped on both ways
  // out, so a failed upgrade leaves none behind either.
  try {
    if (!upgrade) throw base::Exception(base::Format(kMsgUpgradeUnavailable, {GetFileName()}));
    upgrade(model, *this);
  } catch (...) {
    model.TakePendingCommand();
    throw;
  }
  model.TakePendingCommand();
}

// Opened on the first call. The manager becomes a member only once Open has succeeded, so after a
// failure the next call starts afresh instead of returning a manager that is not open.
TMXTEDOQtyManager& TMXT2008Project4VPQ::GetQtyManager() {
  if (!FQtyManager) {
    auto manager = TMXTEDOQtyManagerFactory::CreateForBuild(FSoftwareVersion);
    // Its files lie in a working copy: the refusals name the file the user gave, and the
    // copy is not ours to add files to.
    manager->SetOwnerText(FQtyStoreOwner.empty() ? base::Format("工程[%s]", {GetFileName()})
                                                 : FQtyStoreOwner);
    // Parts the file manager holds in memory are read there; the others from their files.
    const orva::TORVAProjectFileMgr* files = GetFileMgr();
    // The reader looks parts up by bare file name and returns null where there is no file manager.
    // It keeps the plain pointer taken above, so the file manager has to live as long as the
    // quantity manager.
    manager->Open(GetQtyFileName(), false, [files](const std::string& path) {
      return files ? files->MemberImage(base::ExtractFileName(path)) : nullptr;
    });
    FQtyManager = std::move(manager);
  }
  return *FQtyManager;
}

// The text is kept for a manager that has yet to be opened and passed on to one that already is,
// so the call may come before or after GetQtyManager.
void TMXT2008Project4VPQ::SetQtyStoreOwner(const std::string& text) {
  if (text == FQtyStoreOwner) return;
  FQtyStoreOwner = text;
  if (FQtyManager) FQtyManager->SetOwnerText(text);
}

// Null when there is no file manager or the project has no such file; the file is then looked for
// again on the next call. The model is kept only after it has loaded and become Ready, so a failed
// load is not remembered as a result.
std::shared_ptr<zeb::IZEBModel> TMXT2008Project4VPQ::GetInterfaceModel() {
  if (!FInterfaceModel && GetFileMgr()) {
    if (auto path = GetFileMgr()->FindMemberFile(kPricingInterfaceFile)) {
      auto engine = zeb::ZEBEngineUtils::GetEngine("");
      auto model = engine->CreateModel(true);
      engine->GetLoader()->Load(*path, *model);
      model->SetState(zeb::TZEBState::Ready);
      FInterfaceModel = std::move(model);
    }
  }
  return FInterfaceModel;
}

// The list starts empty and is shared: whatever one caller adds is seen by the next.
std::shared_ptr<zeb::IZEBRecordList> TMXT2008Project4VPQ::GetRecordList() {
  if (!FRecordList) FRecordList = zeb::CreateRecordList();
  return FRecordList;
}

bool TMXT2008Project4VPQ::HasCalcResults() const {
  return GetFileMgr() && MXT2008Project::HasCalcResults(*GetFileMgr());
}

}  // namespace mxt
