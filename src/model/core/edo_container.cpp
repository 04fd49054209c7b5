#include "model/core/edo_container.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <utility>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/view.h"
#include "geom/curve.h"
#include "geom/position.h"
#include "model/core/axis_grid_service.h"
#include "model/core/box_tree_service.h"
#include "model/core/cad_container_intf.h"
#include "model/core/cast_memo.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_prop_values.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/element_types.h"
#include "model/core/elevation_checks.h"
#include "model/core/elevation_service.h"
#include "model/core/model_db_utils.h"
#include "model/core/multi_select_data.h"
#include "model/core/outline_memo.h"
#include "model/core/project_model_state.h"
#include "model/core/prop_values_intf.h"
#include "model/core/selection_set.h"
#include "model/core/shape_kinds.h"
#include "model/core/zeb_data_source.h"

namespace mxt {

namespace {

constexpr int kPostCastStrip = 63;
constexpr int kMaxTypeID = 124;

// A plain element over any shape, for element types whose own class is not registered:
// the element keeps its rows, shape, box and elevations.
class TGenericEDO : public TMXTElementDrawObj {
 public:
  ~TGenericEDO() override = default;
  std::int32_t GetFloorID() const override {
    auto row = GetEDORecord();
    return row && !row->IsNull("FloorID") ? row->GetAsInteger("FloorID") : -1;
  }
  std::int32_t GetEDOID() const override {
    auto row = GetEDORecord();
    return row ? row->ID() : -1;
  }
  std::string GetTypeCode() const override {
    auto element = GetElementRecord();
    auto type = element ? element->Ref("~ElementTypeID") : nullptr;
    return type ? type->GetAsString("Code") : std::string();
  }
  std::int32_t GetElementTypeID() const override { return FTypeID; }
  void SetElementTypeID(std::int32_t typeID) override { FTypeID = typeID; }

 private:
  std::int32_t FTypeID = -1;
};

std::vector<TMXTEDOContainer*>& Containers() {
  static std::vector<TMXTEDOContainer*> containers;
  return containers;
}

// Containers are made and dropped on the threads that open models and looked up from any.
std::shared_mutex& ContainersLock() {
  static std::shared_mutex lock;
  return lock;
}

// Changes, under the lock, whenever a container is made or dropped. Every evaluation of an
// element's elevations looks its container up: a thread keeps the container it found last
// and takes it again, without the lock, while no container came or went since; the two
// sides of a comparison opening side by side would otherwise take the same lock for every
// element, hundreds of thousands of times.
std::atomic<std::uint64_t> gContainersGeneration{0};

struct TFoundContainer {
  std::uint64_t Generation = 0;
  const zeb::IZEBModel* Model = nullptr;
  TMXTEDOContainer* Container = nullptr;
};
thread_local TFoundContainer tFoundContainer;

const TMXTElementTypeSet kDisplayStateTypes{4,  5,  6,  7,  8,  9,  12, 13, 15, 17, 18,
                                            19, 20, 21, 24, 40, 43, 47, 55, 87, 95};

}  // namespace

namespace {
MXTEDOContainer::TParamSubElementBuilder& ParamSubElementBuilder() {
  static MXTEDOContainer::TParamSubElementBuilder builder;
  return builder;
}
}  // namespace

namespace {
std::vector<std::pair<std::int32_t, MXTEDOContainer::TLoadPreparation>>& LoadPreparations() {
  static std::vector<std::pair<std::int32_t, MXTEDOContainer::TLoadPreparation>> preparations;
  return preparations;
}
}  // namespace

namespace {
// The elements of an iterator's rows, read once for the several walks a load makes over
// every row (each read of a row makes a record handle and looks its element up). Read
// again whenever the count of rows changed, as a step of a walk may add rows: a walk then
// sees at each position what reading the rows as it goes would show. (An iterator over an
// array of rows counts 0 throughout; its rows do not change.)
class TRowElements {
 public:
  explicit TRowElements(TMXTEDOIterator& it) : FIt(it) { Read(); }
  // The element of row i (nil for a row without one); false past the last row.
  bool At(std::size_t i, TMXTElementDrawObj*& edo) {
    if (FIt.Count() != FCounted) Read();
    if (i >= FElements.size()) return false;
    edo = FElements[i];
    return true;
  }
  void Read() {
    FElements.clear();
    for (FIt.First(); !FIt.Eof(); FIt.Next()) FElements.push_back(FIt.Current());
    FCounted = FIt.Count();
  }

 private:
  TMXTEDOIterator& FIt;
  std::vector<TMXTElementDrawObj*> FElements;
  int FCounted = 0;
};
}  // namespace

namespace {
MXTEDOContainer::TComplexUnitMaker& ComplexUnitMaker() {
  static MXTEDOContainer::TComplexUnitMaker maker;
  return maker;
}
}  // namespace

namespace MXTEDOContainer {
void SetComplexUnitMaker(TComplexUnitMaker maker) {
  ComplexUnitMaker() = std::move(maker);
}

void SetParamSubElementBuilder(TParamSubElementBuilder builder) {
  ParamSubElementBuilder() = std::move(builder);
}

void SetLoadPreparation(std::int32_t typeID, TLoadPreparation preparation) {
  auto& list = LoadPreparations();
  auto it =
      std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == typeID; });
  if (it != list.end()) list.erase(it);
  if (preparation) list.emplace_back(typeID, std::move(preparation));
}

const TMXTEDOClass& GenericEDOClass() {
  static const TMXTEDOClass generic = MXTElementDrawObj::EDOClassOf<TGenericEDO>("TGenericEDO");
  return generic;
}

const zeb::IZEBModel* ModelOf(const TMXTElementDrawObj& edo) {
  // Asked on every evaluation of an element's elevations: the EDO row is read without taking
  // a reference to it.
  std::shared_ptr<zeb::IZEBTable> table;
  if (const zeb::IZEBRecord* row = edo.EDORow()) {
    table = row->Table();
  } else if (auto element = edo.GetElementRecord()) {
    table = element->Table();
  }
  return table ? table->Model().get() : nullptr;
}
}  // namespace MXTEDOContainer

// Listens to the rows of the elements: deletions of rows whose elements did not delete them
// are noted while the row can still be read, and the container syncs when the bracket of
// changes ends (undo and redo apply their changes as one bracket).
class TMXTEDOContainer::TRowSync : public zeb::IZEBViewObserver {
 public:
  TRowSync(TMXTEDOContainer& container, const std::shared_ptr<zeb::IZEBTable>& table)
      : FContainer(container), FTableName(table->Name()), FDatabase(table->Database()) {
    FView = table->View("");
    if (FView) FView->RegisterObserver(this);
    if (FDatabase)
      FHandler = FDatabase->Subscribe(
          [this](zeb::TZEBDatabaseEvent event, zeb::IZEBRecord& record, const std::string& table) {
            if (base::SameText(table, FTableName)) {
              OnRowEvent(event, record);
            } else if (event == zeb::TZEBDatabaseEvent::FieldChanged) {
              // A property row of an element (Element, <Code>_GEO, <Code>_MXT).
              if (base::SameText(table, "Element"))
                ChangedElements.insert(record.ID());
              else if (record.HasField("ElementID") && !record.IsNull("ElementID"))
                ChangedElements.insert(record.GetAsInteger("ElementID"));
            }
          });
  }
  ~TRowSync() override {
    if (FView) FView->UnregisterObserver(this);
    if (FDatabase) FDatabase->Unsubscribe(FHandler);
  }
  TRowSync(const TRowSync&) = delete;
  TRowSync& operator=(const TRowSync&) = delete;

  void EndUpdate() override {
    if (!FSyncing) FContainer.SyncWithRows();
  }

  struct TDropped {
    TMXTElementDrawObj* EDO;
    std::shared_ptr<zeb::IZEBRecord> Row;
  };
  std::vector<TDropped> Dropped;
  std::vector<std::int32_t> Inserted;
  // Sets: a bulk edit touches the same rows many times between two bracket ends.
  std::set<std::int32_t> Changed;          // rows of elements whose fields changed
  std::set<std::int32_t> ChangedElements;  // ElementIDs whose property rows changed
  bool FSyncing = false;
  const std::shared_ptr<zeb::IZEBView>& View() const { return FView; }

 private:
  void OnRowEvent(zeb::TZEBDatabaseEvent event, zeb::IZEBRecord& record) {
    if (event == zeb::TZEBDatabaseEvent::RecordInserted) {
      Inserted.push_back(record.ID());
      return;
    }
    if (event == zeb::TZEBDatabaseEvent::FieldChanged) {
      if (MXTElementDrawObj::EDOOfRecord(record)) Changed.insert(record.ID());
      return;
    }
    if (event != zeb::TZEBDatabaseEvent::RecordDeleted) return;
    TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(record);
    // Elements of no model yet, and of another container, are not this container's.
    if (!edo || edo->GetOwner() != &FContainer || edo->IsNewEDO()) return;
    if (edo->IsDeleted()) {
      // It deleted its own row: the command that deleted it may still use it, so it is
      // freed once the command is over. Its row is gone with this event: nothing else
      // leads to it.
      auto& deleted = FContainer.FDeletedEDOs;
      if (std::find(deleted.begin(), deleted.end(), edo) == deleted.end()) deleted.push_back(edo);
      return;
    }
    for (const auto& dropped : Dropped)
      if (dropped.EDO == edo) return;
    if (Dropped.empty()) FContainer.FElevService->BeginBatch();
    Dropped.push_back({edo, edo->GetEDORecord()});
    // The services let go of it while its row can still be read.
    try {
      FContainer.NotifyObservers({edo, TMXTEDOChangeKind::Removed, nullptr});
    } catch (const std::exception&) {
      FContainer.FBoxTree->Remove(record.ID());
    }
  }

  TMXTEDOContainer& FContainer;
  std::string FTableName;
  std::shared_ptr<zeb::IZEBDatabase> FDatabase;
  std::shared_ptr<zeb::IZEBView> FView;
  zeb::TZEBHandlerId FHandler = 0;
};

TMXTEDOContainer::TMXTEDOContainer(TMXTZEBDataSource& dataSource, bool isMain, void* project,
                                   const std::string& fileName,
                                   std::shared_ptr<IMXTProjectModelState> modelState,
                                   std::shared_ptr<IMXTDisplayStyleService> displayStyles)
    : FDataSource(dataSource), FModelState(modelState), FProject(project), FIsMain(isMain) {
  FBoxTree = std::make_shared<TMXTEDOBoxTreeService>(dataSource.Model);
  FTempBoxTree = std::make_shared<TMXTEDOBoxTreeService>(dataSource.Model);
  FElevService = std::make_shared<TMXTEDOElevService>(FBoxTree, dataSource.Model, modelState);
  FDisplayStyles =
      displayStyles ? std::move(displayStyles) : std::make_shared<TMXTNullDisplayStyleService>();
  FSelSet = std::make_shared<TMXTEDOSelSetService>(FDisplayStyles, modelState);
  FSelSet->SetSelMode(3);
  FAxisService = std::make_shared<TMXTAxisGridService>(modelState);
  FDAO = std::make_unique<TMXTZEBDAO>(dataSource);
  FDAO->SetFallbackClass(&MXTEDOContainer::GenericEDOClass());
  // Lintels of older models derive their axis offset while an upgrade asks the DAO to.
  FDAO->SetLoadCallback([this](TMXTElementDrawObj* host, IPropValues& values, TMXTShape* shape) {
    DeriveLintelAxisOffset(host, values, shape);
  });
  AddObserver(FSelSet);
  AddObserver(FAxisService);
  AddObserver(FElevService);
  {
    std::unique_lock lock(ContainersLock());
    Containers().push_back(this);
    gContainersGeneration.fetch_add(1, std::memory_order_release);
  }
  if (dataSource.SysInfoModel) {
    if (auto refs = dataSource.SysInfoModel->FindTable("ElementReferenceDict"))
      MXTElementDrawObj::InitReferenceManager(refs);
    if (auto attached = dataSource.SysInfoModel->FindTable("AttachedElementTypeDict"))
      MXTElementDrawObj::InitAttachedEDOManager(attached);
    if (auto materials = dataSource.SysInfoModel->FindTable("PostCastStripSubtractMaterialDict"))
      MXTElementDrawObj::InitPostCastStripHelper(materials);
  }
  LoadEDO(fileName);
  if (auto edoTable = MXTZEBDataSource::GetEDOTable(dataSource)) {
    FPostCastStrips =
        edoTable->View("~ElementID.ElementTypeID = " + std::to_string(kPostCastStrip));
    FRowSync = std::make_unique<TRowSync>(*this, edoTable);
  }
}

TMXTEDOContainer::~TMXTEDOContainer() {
  {
    std::unique_lock lock(ContainersLock());
    auto& containers = Containers();
    containers.erase(std::remove(containers.begin(), containers.end(), this), containers.end());
    gContainersGeneration.fetch_add(1, std::memory_order_release);
  }
  FRowSync.reset();
  // A deleted element that a failed command brought back to life has no row either: every
  // kept one goes now.
  for (TMXTElementDrawObj* edo : std::exchange(FDeletedEDOs, {})) delete edo;
  FreeAllEDOs();
  FObservers.clear();
  FPostCastStrips.reset();
}

void TMXTEDOContainer::FreeAllEDOs() {
  auto table = MXTZEBDataSource::GetEDOTable(FDataSource);
  if (!table) return;
  // Top-level elements first (an element class that owns its sub-elements frees them);
  // then whatever no owner took with it.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < table->Count(); ++i) {
      TMXTElementDrawObj* edo = MXTElementDrawObj::EDOOfRecord(*table->Item(i));
      if (!edo) continue;
      const std::uint8_t kind = edo->GetRefKind();
      if (pass == 1 || kind == erk::TopLevel || kind == erk::UnitOwner || kind == erk::Composite ||
          edo->GetElementTypeID() == 11)
        delete edo;
    }
  }
}

void TMXTEDOContainer::FreeDeletedEDOs() {
  // One that a failed command undeleted is kept: whatever restored it may still point at it.
  std::vector<TMXTElementDrawObj*> freed;
  std::erase_if(FDeletedEDOs, [&freed](TMXTElementDrawObj* edo) {
    if (!edo->IsDeleted()) return false;
    freed.push_back(edo);
    return true;
  });
  for (TMXTElementDrawObj* edo : freed) delete edo;
}

TMXTEDOContainer* TMXTEDOContainer::Of(const zeb::IZEBModel* model) {
  if (!model) return nullptr;
  TFoundContainer& found = tFoundContainer;
  // The generation unchanged, the container found last is still in the list, and it comes
  // first for its model: containers are only appended and removed.
  if (found.Model == model && found.Container &&
      found.Generation == gContainersGeneration.load(std::memory_order_acquire) &&
      found.Container->FDataSource.Model.get() == model)
    return found.Container;
  std::shared_lock lock(ContainersLock());
  for (TMXTEDOContainer* container : Containers())
    if (container->FDataSource.Model.get() == model) {
      found = {gContainersGeneration.load(std::memory_order_relaxed), model, container};
      return container;
    }
  return nullptr;
}

void TMXTEDOContainer::ReportCheckError(TMXTElementDrawObj& edo, const std::string& message) {
  if (FLoadingRows) return;
  for (int i = 0; i < FCheckErrors.Count(); ++i) {
    TEDOInfo info;
    if (FCheckErrors.GetMessage(i) == message && FCheckErrors.GetInfo(i, info) &&
        info.EDOID == edo.GetEDOID())
      return;
  }
  MXTEDOCommon::AddEDOError(&FCheckErrors, message, &edo);
}

bool TMXTEDOContainer::ReportDamagedPropData(TMXTElementDrawObj& edo) {
  auto* values = dynamic_cast<TMXTZEBEDOPropValues*>(edo.GetPropValues().get());
  if (!values || !values->HasDamagedPropData()) return false;
  ReportCheckError(edo, kMsgDamagedPropData);
  return true;
}

void TMXTEDOContainer::SyncWithRows() {
  if (!FRowSync || FRowSync->FSyncing) return;
  auto dropped = std::move(FRowSync->Dropped);
  auto inserted = std::move(FRowSync->Inserted);
  auto changed = std::move(FRowSync->Changed);
  auto changedElements = std::move(FRowSync->ChangedElements);
  FRowSync->Dropped.clear();
  FRowSync->Inserted.clear();
  FRowSync->Changed.clear();
  FRowSync->ChangedElements.clear();
  // A change that the model did not capture was applied to it (undo, redo): the values and
  // shapes of live elements are read again from their rows. An element's own edit is
  // captured and already known to the element.
  const bool replayed = FDataSource.Model && FDataSource.Model->IsUndoable() &&
                        !FDataSource.Model->HasPendingChanges();
  struct TSyncing {
    TRowSync& Sync;
    ~TSyncing() { Sync.FSyncing = false; }
  } syncing{*FRowSync};
  FRowSync->FSyncing = true;

  // Dropped elements leave their parents and composites (without writing to the rows that
  // are gone); they are freed once nothing links to them.
  auto isDropped = [&](const TMXTElementDrawObj* edo) {
    return std::any_of(dropped.begin(), dropped.end(),
                       [edo](const auto& d) { return d.EDO == edo; });
  };
  for (const auto& d : dropped) {
    if (TMXTElementDrawObj* parent = d.EDO->GetParentEDO(); parent && !isDropped(parent))
      parent->RemoveSubEDORecord(d.Row);
    if (auto* members = dynamic_cast<IMXTCompositeMembers*>(d.EDO->GetCompositeParent());
        members && !isDropped(d.EDO->GetCompositeParent()))
      members->UnregisterMember(d.EDO);
  }

  // Rows without elements get them, parents first.
  std::vector<TMXTElementDrawObj*> built;
  auto table = MXTZEBDataSource::GetEDOTable(FDataSource);
  bool missing = false;
  for (std::int32_t id : inserted) {
    auto row = table ? table->ByID(id) : nullptr;
    missing = missing || (row && !MXTElementDrawObj::EDOOfRecord(*row));
  }
  if (missing && FRowSync->View()) {
    TMXTLoadReport report;
    auto context = FDAO->LoadContext();
    context.DeriveLintelOffsets = false;
    TMXTZEBLoadDAO::LoadEDOs(*FRowSync->View(), context, report);
    for (std::int32_t id : inserted) {
      auto row = table->ByID(id);
      TMXTElementDrawObj* edo = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
      if (edo && !edo->GetOwner() && std::find(built.begin(), built.end(), edo) == built.end())
        built.push_back(edo);
    }
  }
  for (TMXTElementDrawObj* edo : built) {
    edo->SetOwner(this);
    FDisplayStyles->RefreshDisplayStyle(edo);
    ReportDamagedPropData(*edo);
  }
  for (TMXTElementDrawObj* edo : built) {
    try {
      PrepareEDO(*edo, true);
      NotifyObservers({edo, TMXTEDOChangeKind::Added, nullptr});
    } catch (const std::exception& e) {
      ReportCheckError(*edo, e.what());
    }
  }
  // Elements whose link fields changed follow their rows (the links written back are the
  // ones the rows hold, so nothing is written).
  auto linked = [&](const std::shared_ptr<zeb::IZEBRecord>& row, const char* field) {
    if (row->IsNull(field)) return static_cast<TMXTElementDrawObj*>(nullptr);
    auto target = table->ByID(row->GetAsInteger(field));
    return target ? MXTElementDrawObj::EDOOfRecord(*target) : nullptr;
  };
  for (std::int32_t id : changed) {
    auto row = table ? table->ByID(id) : nullptr;
    TMXTElementDrawObj* edo = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
    if (!edo || edo->GetOwner() != this || isDropped(edo)) continue;
    if (TMXTElementDrawObj* parent = linked(row, "EDOPID"); parent != edo->GetParentEDO())
      edo->SetParentEDO(parent);
    if (edo->GetRefKind() != erk::Composite)
      if (TMXTElementDrawObj* composite = linked(row, "CompositeEDOPID");
          composite != edo->GetCompositeParent())
        edo->SetCompositeParent(composite);
  }
  if (replayed && (!changed.empty() || !changedElements.empty())) {
    const std::function<bool(const TMXTElementDrawObj*)> skip = isDropped;
    Reattach(changed, changedElements, &skip, built);
  }
  // Elements built again from their rows get what loading gives them, once the elements they
  // lean on are back in place: a room brought back by undo finds its bounding walls again.
  for (const auto& [type, prepare] : LoadPreparations())
    for (TMXTElementDrawObj* edo : built)
      if (edo->GetElementTypeID() == type && !edo->IsDeleted()) {
        try {
          prepare(*edo);
        } catch (const std::exception& e) {
          ReportCheckError(*edo, e.what());
        }
      }
  for (const auto& d : dropped) delete d.EDO;
  if (!dropped.empty()) FElevService->EndBatch();
}

void TMXTEDOContainer::Reattach(const std::set<std::int32_t>& edoIDs,
                                const std::set<std::int32_t>& elementIDs,
                                const std::function<bool(const TMXTElementDrawObj*)>* skip,
                                const std::vector<TMXTElementDrawObj*>& fresh) {
  auto table = MXTZEBDataSource::GetEDOTable(FDataSource);
  if (!table) return;
  std::vector<TMXTElementDrawObj*> stale;
  auto take = [&](const std::shared_ptr<zeb::IZEBRecord>& row) {
    TMXTElementDrawObj* edo = row ? MXTElementDrawObj::EDOOfRecord(*row) : nullptr;
    if (!edo || edo->GetOwner() != this || (skip && (*skip)(edo)) ||
        std::find(fresh.begin(), fresh.end(), edo) != fresh.end() ||
        std::find(stale.begin(), stale.end(), edo) != stale.end())
      return;
    stale.push_back(edo);
  };
  for (std::int32_t id : edoIDs) take(table->ByID(id));
  if (!elementIDs.empty())
    for (int i = 0; i < table->Count(); ++i) {
      auto row = table->Item(i);
      if (!row->IsNull("ElementID") && elementIDs.count(row->GetAsInteger("ElementID"))) take(row);
    }
  FElevService->BeginBatch();
  for (TMXTElementDrawObj* edo : stale) {
    try {
      const auto& read = MXTZEBLoadDAO::GetShapeHooks().Read;
      auto row = edo->GetEDORecord();
      if (read && row && row->HasField("GeoData")) {
        base::TMemoryStream stream;
        MXTCommonUtils::BlobToStream(row->GetValue("GeoData"), stream);
        stream.SetPosition(0);
        if (auto shape = read(stream, edo->GetPropValues())) edo->SetShape(std::move(shape));
      }
      edo->SetBoxDirty(true);
      edo->Changed(edo, eck::Kind(eck::FullRefresh));
      NotifyObservers({edo, TMXTEDOChangeKind::Changed, nullptr});
    } catch (const std::exception& e) {
      ReportCheckError(*edo, e.what());
    }
  }
  FElevService->EndBatch();
}

void TMXTEDOContainer::ReportFailure(TMXTElementDrawObj& edo, const char* message) {
  FLoadReport.Failures.push_back({edo.GetEDOID(), message});
}

void TMXTEDOContainer::LoadEDO(const std::string& fileName) {
  // Building and refreshing the elements asks for complex elements' unions again and again: on
  // this thread they are merged once for the load.
  const TMXTOutlineMemo::TScope outlines;
  // Building and refreshing write no row of the elevation dictionary and no floor row.
  struct TRowsKept {
    TMXTEDOElevService& Service;
    explicit TRowsKept(TMXTEDOElevService& service) : Service(service) {
      Service.KeepRowsFound(true);
    }
    ~TRowsKept() { Service.KeepRowsFound(false); }
  };
  std::optional<TRowsKept> rowsKept;
  if (FElevService) rowsKept.emplace(*FElevService);
  // About one shape a row: each element's shape notes its outline.
  TMXTOutlineMemo* memo = TMXTOutlineMemo::Current();
  if (auto edoTable = MXTZEBDataSource::GetEDOTable(FDataSource); edoTable && memo)
    memo->ReserveShapes(static_cast<std::size_t>(std::max(0, edoTable->Count())));
  FLoadingRows = true;
  try {
    FDAO->LoadAll(fileName);
  } catch (...) {
    FLoadingRows = false;
    throw;
  }
  FLoadingRows = false;
  auto it = CreateIteratorAll();
  TRowElements rows(*it);
  TMXTElementDrawObj* edo = nullptr;
  int damaged = 0;
  for (std::size_t i = 0; rows.At(i, edo); ++i)
    if (edo) {
      edo->SetOwner(this);
      damaged += ReportDamagedPropData(*edo);
    }
  if (damaged > 0) base::ShowPrompt(kMsgDamagedPropDataSummary, {damaged});
  FLoadReport = {"加载图元阶段: 错误图元列表", "LoadEDO", "", {}};
  FDisplayStyles->BeginMatchCache();
  for (std::size_t i = 0; rows.At(i, edo); ++i)
    if (edo) FDisplayStyles->RefreshDisplayStyle(edo);
  FDisplayStyles->EndMatchCache();
  // The boxes go in as the elements refresh, but are linked into the tree only when a query
  // asks (an elevation searching its neighbours) and at the end, built whole: inserting them
  // one at a time costs more, and filled that way the tree answers queries several times
  // slower than one built whole (every body's deductions query it).
  FBoxTree->BeginBulkInsert(static_cast<std::size_t>(std::max(0, it->Count())));
  try {
    RefreshByCalcOrder(*it, true, false);
  } catch (...) {
    FBoxTree->EndBulkInsert();
    throw;
  }
  FBoxTree->Rebalance();
  FBoxTree->EndBulkInsert();
  rows.Read();
  for (const auto& [type, prepare] : LoadPreparations())
    for (std::size_t i = 0; rows.At(i, edo); ++i)
      if (edo && edo->GetElementTypeID() == type) {
        try {
          prepare(*edo);
        } catch (const std::exception& e) {
          FLoadReport.Failures.push_back({edo->GetEDOID(), e.what()});
        }
      }
  // Finishes, auxiliary axes and eaves get their own preparation once their classes exist.
}

void TMXTEDOContainer::PrepareEDO(TMXTElementDrawObj& edo, bool fillBoxTree) {
  edo.SetBoxDirty(true);
  edo.Changed(&edo, eck::Kind(eck::FullRefresh));
  if (edo.GetElementTypeID() == ett::Lintel) MXTElementDrawObj::ReloadProps(edo);
  if (!fillBoxTree) return;
  TMXTBox3d box;
  if (!FBoxTree->Find(edo.GetEDOID(), box)) {
    FBoxTree->Insert(edo.GetBox(), edo.GetEDOID());
    edo.SetOwner(this);
  }
}

void TMXTEDOContainer::RefreshByCalcOrder(TMXTEDOIterator& it, bool fillBoxTree,
                                          bool /*markAuxAxes*/) {
  RemoveObserver(FElevService.get());
  try {
    std::vector<TMXTElementTypeSet> groups = FElevService->GetCalcOrderTypeSets(-1);
    if (groups.empty()) groups.emplace_back();
    // Types outside every group go with the first one, so each type is visited once.
    for (int type = 0; type <= kMaxTypeID; ++type) {
      bool listed = false;
      for (const auto& group : groups) listed = listed || group.Contains(type);
      if (!listed) groups.front().Include(type);
    }
    std::vector<TMXTElementDrawObj*> strips;
    auto prepare = [&](TMXTElementDrawObj& edo) {
      try {
        PrepareEDO(edo, fillBoxTree);
      } catch (const std::exception& e) {
        FLoadReport.Failures.push_back({edo.GetEDOID(), e.what()});
      }
    };
    TRowElements rows(it);
    auto visit = [&](TMXTElementDrawObj& edo) {
      if (edo.GetElementTypeID() == kPostCastStrip) {
        strips.push_back(&edo);
      } else {
        prepare(edo);
      }
    };
    // Each group's rows in row order, listed in one pass over the rows instead of one pass a
    // group. Listed while the rows stand: should preparing an element change the rows, the
    // walk goes on as a scan of the rows read anew, from the row after it in its group on.
    std::vector<std::vector<std::size_t>> listed(groups.size());
    TMXTElementDrawObj* edo = nullptr;
    for (std::size_t i = 0; rows.At(i, edo); ++i)
      if (edo)
        for (std::size_t g = 0; g < groups.size(); ++g)
          if (groups[g].Contains(edo->GetElementTypeID())) listed[g].push_back(i);
    const int counted = it.Count();
    std::size_t g = 0, from = 0;
    for (bool changed = false; g < groups.size() && !changed; ++g)
      for (const std::size_t i : listed[g]) {
        rows.At(i, edo);
        visit(*edo);
        if (it.Count() != counted) {
          changed = true;
          from = i + 1;
          break;
        }
      }
    if (g > 0 && from > 0) --g;  // the group the rows changed in goes on
    for (; g < groups.size(); ++g, from = 0)
      for (std::size_t i = from; rows.At(i, edo); ++i)
        if (edo && groups[g].Contains(edo->GetElementTypeID())) visit(*edo);
    for (TMXTElementDrawObj* strip : strips) prepare(*strip);
  } catch (...) {
    AddObserver(FElevService);
    throw;
  }
  AddObserver(FElevService);
}

TMXTElementDrawObj* TMXTEDOContainer::CreateEDO(std::int32_t elementID, std::int32_t floorID,
                                                std::unique_ptr<TMXTShape> shape,
                                                TMXTElementDrawObj* parent) {
  std::shared_ptr<IPropValues> propValues = FDAO->CreateEDORecord(elementID, floorID);
  auto elementRow = propValues->GetElementRecord();
  if (!elementRow) throw base::Exception("element " + std::to_string(elementID) + " not found");
  const TMXTEDOClass* edoClass = MXTElementDrawObj::GetEDOClass(*elementRow);
  if (!edoClass) edoClass = &MXTEDOContainer::GenericEDOClass();
  std::unique_ptr<TMXTElementDrawObj> edo = edoClass->Create(parent, std::move(shape), propValues);
  edo->SetOwner(this);
  FDisplayStyles->RefreshDisplayStyle(edo.get());
  if (edo->GetRefKind() == erk::UnitOwner) {
    CreateComplexUnits(*edo);
  } else if (edo->IsParamElement()) {
    if (const auto& build = ParamSubElementBuilder()) build(*edo);
  } else if (edo->GetRefKind() == erk::Composite) {
    LoadCompositeMembers(*edo);
  }
  edo->SetState4(true);
  edo->SaveGeoData();
  return edo.release();
}

void TMXTEDOContainer::CreateComplexUnits(TMXTElementDrawObj& edo) {
  auto units = MXTModelDBUtils::GetUnitElements(edo.GetElementRecord());
  const auto& maker = ComplexUnitMaker();
  for (int i = 0; units && i < units->Count(); ++i) {
    auto unit = units->Item(i);
    if (maker) {
      maker(*this, unit, edo);
      continue;
    }
    std::unique_ptr<TMXTShape> shape = edo.GetShape() ? edo.GetShape()->Clone() : nullptr;
    // A unit placed by the complex element carries its section on its row.
    if (shape && MXTZEBLoadDAO::GetShapeHooks().ApplySection)
      if (const TMXTMultiPolygon2dEx* section =
              TMXTMultiPolygon2dEx::IsSectionObject(unit->UserObject()))
        MXTZEBLoadDAO::GetShapeHooks().ApplySection(*shape, *section);
    CreateEDO(unit->ID(), edo.GetFloorID(), std::move(shape), &edo);
  }
}

void TMXTEDOContainer::LoadCompositeMembers(TMXTElementDrawObj& composite) {
  auto element = composite.GetElementRecord();
  auto model = element && element->Table() ? element->Table()->Model() : nullptr;
  auto details = model ? model->FindTable("Business", "CompositeElementDetail") : nullptr;
  auto edoTable = MXTZEBDataSource::GetEDOTable(FDataSource);
  if (!details || !edoTable) return;
  const std::int32_t compositeID = element->ID();
  auto rows = details->Select([compositeID](zeb::IZEBRecord& row) {
    return !row.IsNull("CompositeElementID") &&
           row.GetAsInteger("CompositeElementID") == compositeID;
  });
  std::vector<std::shared_ptr<zeb::IZEBRecord>> memberRows;
  for (int i = 0; i < rows->Count(); ++i) {
    auto detail = rows->Item(i);
    auto row = edoTable->NewRecord();
    row->SetValue("FloorID", composite.GetFloorID());
    row->SetValue("ElementID", detail->GetValue("ElementID"));
    if (!detail->IsNull("DisplayStyleID") && row->HasField("DisplayStyleID"))
      row->SetValue("DisplayStyleID", detail->GetValue("DisplayStyleID"));
    row->SetValue("GeoData", detail->GetValue("GeoData"));
    if (row->HasField("PropData")) row->SetValue("PropData", detail->GetValue("PropData"));
    row->SetValue("EDOID", detail->ID());
    if (!detail->IsNull("PID")) row->SetValue("EDOPID", detail->GetValue("PID"));
    memberRows.push_back(row);
  }
  if (memberRows.empty()) return;
  TMXTZEBLoadDAO::LoadRows(memberRows, FDAO->LoadContext());
  // Complex members' units follow the complex element's own unit handling.
  for (const auto& row : memberRows) {
    TMXTElementDrawObj* member = MXTElementDrawObj::EDOOfRecord(*row);
    if (!member) continue;
    member->SetOwner(this);
    if (!member->GetParentEDO() && member->GetRefKind() != erk::Attached)
      member->SetParentEDO(&composite);
    member->SetCompositeParent(&composite);
  }
}

void TMXTEDOContainer::DeriveLintelAxisOffset(TMXTElementDrawObj* host, IPropValues& values,
                                              TMXTShape* shape) {
  auto lintel = MXTShapeKinds::AsLineShape(shape);
  auto hostLine = host ? MXTShapeKinds::AsLineShape(host->GetShape()) : nullptr;
  if (!lintel || !host) return;
  std::unique_ptr<geom::THVNCustomLine2d> line;
  const int hostType = host->GetElementTypeID();
  if (hostType == 8 || hostType == 9) {
    // A ribbon's lintel measures from the face of the wall the ribbon runs along.
    auto row = host->GetEDORecord();
    auto table = row ? row->Table() : nullptr;
    if (table && hostLine && hostLine->GetLine())
      for (TMXTElementDrawObj* wall : TMXTBoxServiceOp::FindEDOsInBox(
               *FBoxTree, table.get(), true, TMXTElementTypeSet{0, 1}, host->GetBox())) {
        auto wallLine = MXTShapeKinds::AsLineShape(wall->GetShape());
        auto left = wallLine ? wallLine->GetLeftEdgeLine() : nullptr;
        if (wall->HasSceneObject() && left &&
            geom::THVNPositionFunc2d::IsParallel(*left, *hostLine->GetLine(),
                                                 geom::kParallelTolerance)) {
          line = std::move(left);
          break;
        }
      }
    if (!line && hostLine) line = hostLine->GetCenterLine();
  } else if (TMXTElementDrawObj* parent = host->GetParentEDO()) {
    if (auto parentLine = MXTShapeKinds::AsLineShape(parent->GetShape()))
      line = parentLine->GetLeftEdgeLine();
  }
  auto centre = lintel->GetCenterLine();
  if (!line || !centre) return;
  values.SetValue("CenterAxisOffset",
                  base::Variant(geom::THVNPositionFunc2d::DistanceTo(centre->StartPt(), *line)));
}

TMXTElementDrawObj* TMXTEDOContainer::AddNewEDO(std::int32_t elementID, std::int32_t floorID,
                                                std::unique_ptr<TMXTShape> shape,
                                                TMXTElementDrawObj* parent) {
  TMXTElementDrawObj* edo = CreateEDO(elementID, floorID, std::move(shape), parent);
  AddEDO(*edo);
  return edo;
}

void TMXTEDOContainer::AddEDO(TMXTElementDrawObj& edo) {
  // CAD draw objects have no rows: they belong to the CAD drawing.
  if (edo.GetRefKind() == erk::CADObject) {
    if (FCADContainer) FCADContainer->RegisterEdo(&edo);
    return;
  }
  if (edo.GetState4()) ApplyDisplayState(edo);
  if (edo.IsNewEDO()) {
    FDAO->SaveNewEDO(edo);
    AttachEDOTree(edo);
  } else if (edo.IsLoading()) {
    AttachEDOTree(edo);
  }
}

void TMXTEDOContainer::AttachEDOTree(TMXTElementDrawObj& edo) {
  if (!edo.GetDisplayStyle()) FDisplayStyles->RefreshDisplayStyle(&edo);
  if (!edo.GetOwner()) edo.SetOwner(this);
  for (int i = 0; i < edo.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo.GetSubEDO(i);
    if (!sub) continue;
    AttachEDOTree(*sub);
    const int type = sub->GetElementTypeID();
    if ((type == 5 || type == 8 || type == 9 || type == 30) && sub->HasSceneObject())
      sub->RebuildSceneObject(sub);
  }
  edo.SetBoxDirty(true);
  const TMXTEDOChangeInfo info{&edo, TMXTEDOChangeKind::Added, nullptr};
  Changed(this, &info);
}

void TMXTEDOContainer::ApplyDisplayState(TMXTElementDrawObj& edo) {
  edo.SetState4(false);
  const std::int32_t type = edo.GetElementTypeID();
  if (kDisplayStateTypes.Contains(type) && FModelState)
    edo.SetLayer(FModelState->GetSubLayer(type));
  TMXTElementDrawObj* parent = edo.GetParentEDO();
  if (edo.GetRefKind() == erk::Attached && kDisplayStateTypes.Contains(type) && parent &&
      kDisplayStateTypes.Contains(parent->GetElementTypeID()) &&
      !(parent->GetParentEDO() && parent->GetParentEDO()->IsParamElement()))
    edo.SetLayer(parent->GetLayer());
  if (edo.GetRefKind() == erk::UnitOwner)
    for (int i = 0; i < edo.SubEDOCount(); ++i)
      if (TMXTElementDrawObj* sub = edo.GetSubEDO(i); sub && sub->GetRefKind() == erk::Unit)
        sub->SetLayer(edo.GetLayer());
}

void TMXTEDOContainer::Changed(TMXTUpdateAbleObject* sender, const void* data) {
  if (sender == this) {
    if (data) NotifyObservers(*static_cast<const TMXTEDOChangeInfo*>(data));
    return;
  }
  // Every element's every change passes here.
  auto* edo = MXTCastMemo::CastTo<TMXTElementDrawObj>(sender);
  if (!edo || edo->IsNewEDO()) return;
  const int kind = data ? *static_cast<const std::uint8_t*>(data) : -1;
  const bool suspend = kind == 1 || kind == 2;
  if (suspend) FElevService->Suspend();
  try {
    NotifyObservers({edo, TMXTEDOChangeKind::Changed, data});
  } catch (...) {
    if (suspend) FElevService->Resume();
    throw;
  }
  if (suspend) FElevService->Resume();
}

void TMXTEDOContainer::NotifyObservers(const TMXTEDOChangeInfo& info) {
  UpdateBoxTree(info);
  // An observer may change the list (the elevation service steps off during loading).
  auto observers = FObservers;
  for (auto& observer : observers) observer->EDOChanged(info);
}

void TMXTEDOContainer::UpdateBoxTree(const TMXTEDOChangeInfo& info) {
  if (!info.EDO) return;
  TMXTElementDrawObj& edo = *info.EDO;
  if (info.Kind == TMXTEDOChangeKind::Removed) {
    if (!edo.IsNewEDO()) FBoxTree->Remove(edo.GetEDOID());
    return;
  }
  const TMXTBox3d box = edo.GetBox();
  const std::int32_t id = edo.GetEDOID();
  TMXTBox3d known;
  if (!FBoxTree->Find(id, known)) {
    FBoxTree->Insert(box, id);
  } else if (!(known == box)) {
    if (!edo.GetStateBit2()) edo.SetPrevBox(known);
    FBoxTree->RemoveWithBox(known, id);
    FBoxTree->Insert(box, id);
  }
}

void TMXTEDOContainer::RetakeNeighbourBoxes() {
  const TMXTElementTypeSet ribbons{ett::RibbonWin, ett::RibbonOpening};
  RetakeBoxes(&ribbons);
  const TMXTElementTypeSet swingWindows{ett::SwingWin};
  RetakeBoxes(&swingWindows);
}

void TMXTEDOContainer::RetakeBoxes(const TMXTElementTypeSet* types) {
  auto it = types ? CreateIteratorByTypes(*types, false) : CreateIteratorAll();
  FBoxTree->BeginUpdate();
  try {
    for (it->First(); !it->Eof(); it->Next()) {
      TMXTElementDrawObj* edo = it->Current();
      if (!edo || edo->IsDeleted()) continue;
      edo->SetBoxDirty(true);
      TMXTBox3d box;
      try {
        box = edo->GetBox();
      } catch (const std::exception&) {
        // An element whose box does not build was reported when it loaded: its entry stays.
        continue;
      }
      TMXTBox3d known;
      if (!FBoxTree->Find(edo->GetEDOID(), known) || known == box) continue;
      FBoxTree->RemoveWithBox(known, edo->GetEDOID());
      FBoxTree->Insert(box, edo->GetEDOID());
    }
  } catch (...) {
    FBoxTree->EndUpdate();
    throw;
  }
  FBoxTree->EndUpdate();
}

void TMXTEDOContainer::AddObserver(std::shared_ptr<IMXTEDOContainerObserver> observer) {
  if (!observer) return;
  for (const auto& o : FObservers)
    if (o == observer) return;
  FObservers.push_back(std::move(observer));
}

void TMXTEDOContainer::RemoveObserver(const IMXTEDOContainerObserver* observer) {
  std::erase_if(FObservers, [observer](const auto& o) { return o.get() == observer; });
}

void TMXTEDOContainer::BeginBatchUpdate() {
  ++FBatchCount;
  FBoxTree->BeginUpdate();
  FElevService->BeginBatch();
  FSelSet->BeginUpdate();
}

void TMXTEDOContainer::EndBatchUpdate() {
  FSelSet->EndUpdate();
  FElevService->EndBatch();
  FBoxTree->EndUpdate();
  --FBatchCount;
}

}  // namespace mxt
