#include "model/core/edo_dao.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unordered_map>

#include "base/stream.h"
#include "base/task_pool.h"
#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/table.h"
#include "engine/view.h"
#include "model/core/common_utils.h"
#include "model/core/edo_class_registry.h"
#include "model/core/edo_prop_values.h"
#include "model/core/edo_reference_manager.h"
#include "model/core/load_helpers.h"
#include "model/core/model_exception.h"
#include "model/core/zeb_data_source.h"
#include "platform/heap_policy.h"

namespace mxt {

namespace {

TMXTShapeHooks& Hooks() {
  static TMXTShapeHooks hooks;
  return hooks;
}

using TRow = std::shared_ptr<zeb::IZEBRecord>;

// What a row's build looks up besides the row's own bytes: the element row, its rows in the
// type's tables and its element class. Found on other threads ahead of the builds.
struct TRowAhead {
  std::int32_t RowID = 0;
  bool Ready = false;  // false: the build looks them up itself
  TRow Element;
  TMXTEDOTypeTables::TElementRows Rows;
  const TMXTEDOClass* Class = nullptr;  // the registered one, nil for none
};

TMXTElementDrawObj* Build(const TRow& row, TMXTElementDrawObj* parent,
                          const TMXTZEBLoadDAO::TContext& context, TRowAhead* ahead);

// Looks the element rows of a view's rows up a chunk of rows at a time on helpers of the
// task pool while the load builds the rows in order. The lookups only read the element
// tables and their indexes, which a load adds no row to and drops none from, and the class
// registry, which stays as it is; the type tables are shared meanwhile. A chunk the load reaches
// before any helper took it is looked up by the load itself.
class TRowsAhead {
 public:
  static constexpr std::size_t kChunkRows = 512;
  // Fewer rows are looked up faster in turn than helpers start.
  static constexpr int kMinRows = 4 * static_cast<int>(kChunkRows);

  TRowsAhead(const zeb::IZEBView& view, TMXTEDOTypeTables& types, int helpers)
      : FView(view),
        FTypes(types),
        FCount(static_cast<std::size_t>(view.Count())),
        FRows(FCount),
        FStates(
            std::make_unique<std::atomic<std::uint8_t>[]>((FCount + kChunkRows - 1) / kChunkRows)) {
    const std::size_t chunks = (FCount + kChunkRows - 1) / kChunkRows;
    for (std::size_t c = 0; c < chunks; ++c) FStates[c].store(kWaiting, std::memory_order_relaxed);
    FTypes.SetShared(true);
    FBatch.emplace(chunks, static_cast<std::size_t>(helpers), [this](std::size_t c) {
      if (!Claim(c)) return;
      // The handles found stay with the elements: the helper's heap grows in one step, as
      // other workers' do, once a load.
      thread_local std::uint64_t reservedFor = 0;
      if (reservedFor != FLoad) {
        reservedFor = FLoad;
        base::ReserveThreadHeap();
      }
      Read(c);
    });
  }
  ~TRowsAhead() {
    // Chunks no helper took are dropped; those being read are waited for.
    FBatch.reset();
    FTypes.SetShared(false);
  }
  TRowsAhead(const TRowsAhead&) = delete;
  TRowsAhead& operator=(const TRowsAhead&) = delete;

  // What was found for the row at `index` of the view, nil when nothing was (the row at that
  // index is then not the one the view held when the load began, or its lookup failed).
  TRowAhead* At(int index, const zeb::IZEBRecord& row) {
    const auto i = static_cast<std::size_t>(index);
    if (index < 0 || i >= FCount) return nullptr;
    std::atomic<std::uint8_t>& state = FStates[i / kChunkRows];
    if (Claim(i / kChunkRows)) {
      Read(i / kChunkRows);
    } else {
      for (std::uint8_t now = state.load(std::memory_order_acquire); now != kRead;
           now = state.load(std::memory_order_acquire))
        state.wait(now, std::memory_order_acquire);
    }
    TRowAhead& ahead = FRows[i];
    return ahead.Ready && ahead.RowID == row.ID() ? &ahead : nullptr;
  }

 private:
  static constexpr std::uint8_t kWaiting = 0, kReading = 1, kRead = 2;

  bool Claim(std::size_t chunk) {
    std::uint8_t expected = kWaiting;
    return FStates[chunk].compare_exchange_strong(expected, kReading, std::memory_order_acq_rel);
  }
  void Read(std::size_t chunk) {
    const std::size_t end = std::min(FCount, (chunk + 1) * kChunkRows);
    for (std::size_t i = chunk * kChunkRows; i < end; ++i) {
      TRowAhead& ahead = FRows[i];
      try {
        const TRow row = FView.Item(static_cast<int>(i));
        if (row->IsDetached()) continue;
        ahead.RowID = row->ID();
        ahead.Element = row->Ref("~ElementID");
        if (ahead.Element) {
          ahead.Rows = FTypes.RowsOf(*ahead.Element);
          ahead.Class = MXTElementDrawObj::GetEDOClass(*ahead.Element);
        }
        ahead.Ready = true;
      } catch (...) {
        // The build looks the row up itself and meets the failure there, in the row's turn.
        ahead = TRowAhead();
      }
    }
    FStates[chunk].store(kRead, std::memory_order_release);
    FStates[chunk].notify_all();
  }

  static inline std::atomic<std::uint64_t> gLoads{0};
  const std::uint64_t FLoad = ++gLoads;
  const zeb::IZEBView& FView;
  TMXTEDOTypeTables& FTypes;
  const std::size_t FCount;
  std::vector<TRowAhead> FRows;
  std::unique_ptr<std::atomic<std::uint8_t>[]> FStates;  // per chunk
  std::optional<base::TTaskBatch> FBatch;
};

TMXTElementDrawObj* Attached(const zeb::IZEBRecord& row) {
  return static_cast<TMXTElementDrawObj*>(row.UserObject());
}

bool IsComposite(TMXTElementDrawObj& edo) {
  auto* members = dynamic_cast<IMXTCompositeMembers*>(&edo);
  return members && members->IsComposite();
}

// Finds rows of a batch by EDOID: the index first, then a scan for rows the index lacks.
class TRowFinder {
 public:
  explicit TRowFinder(const std::vector<TRow>& rows) : FRows(rows) {
    FIndex.reserve(257);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (!rows[i]->IsNull("EDOID")) FIndex.emplace(rows[i]->GetAsInteger("EDOID"), i);
  }
  TRow Find(std::int32_t edoID) const {
    if (auto it = FIndex.find(edoID); it != FIndex.end()) return FRows[it->second];
    for (const auto& row : FRows)
      if (!row->IsNull("EDOID") && row->GetAsInteger("EDOID") == edoID) return row;
    return nullptr;
  }

 private:
  const std::vector<TRow>& FRows;
  std::unordered_map<std::int32_t, std::size_t> FIndex;
};

// One load pass: rows are looked up either in their table or in a batch. Rows on the
// current parent chain are remembered so that a cycle of EDOPID links fails instead of
// recursing without end.
class TLoader {
 public:
  TLoader(const TMXTZEBLoadDAO::TContext& context, const TRowFinder* batch)
      : FContext(context), FBatch(batch) {}

  // ahead: what was looked up ahead for this row, nil when nothing was.
  TMXTElementDrawObj* LoadRow(const TRow& row, TRowAhead* ahead = nullptr) {
    if (row->IsNull("EDOPID")) {
      if (Attached(*row)) return nullptr;
      return Build(row, nullptr, FContext, ahead);
    }
    const std::int32_t parentID = row->GetAsInteger("EDOPID");
    TRow parentRow = FindRow(*row, parentID);
    if (!parentRow)
      MXTException::RaiseMXTError("parent element " + std::to_string(parentID) + " not found", -1);
    TMXTElementDrawObj* parent = Attached(*parentRow);
    if (!parent) {
      for (const std::int32_t pending : FChain)
        if (pending == parentID)
          MXTException::RaiseMXTError(
              "parent links form a cycle at element " + std::to_string(parentID), -1);
      FChain.push_back(row->IsNull("EDOID") ? row->ID() : row->GetAsInteger("EDOID"));
      try {
        parent = LoadRow(parentRow);
      } catch (...) {
        FChain.pop_back();
        throw;
      }
      FChain.pop_back();
    }
    if (TMXTElementDrawObj* existing = Attached(*row)) return existing;
    TMXTElementDrawObj* edo = Build(row, parent, FContext, ahead);
    if (!row->IsNull("CompositeEDOPID"))
      if (TMXTElementDrawObj* composite = FindComposite(*row)) edo->SetCompositeParent(composite);
    return edo;
  }

 private:
  TRow FindRow(const zeb::IZEBRecord& row, std::int32_t edoID) const {
    if (FBatch) return FBatch->Find(edoID);
    auto table = row.Table();
    return table ? table->ByID(edoID) : nullptr;
  }
  TMXTElementDrawObj* FindComposite(const zeb::IZEBRecord& row) {
    TRow compositeRow = FindRow(row, row.GetAsInteger("CompositeEDOPID"));
    if (!compositeRow) return nullptr;
    if (TMXTElementDrawObj* edo = Attached(*compositeRow)) return edo;
    TMXTZEBLoadDAO::TContext plain;
    plain.FallbackClass = FContext.FallbackClass;
    plain.PropSchema = FContext.PropSchema;
    plain.TypeTables = FContext.TypeTables;
    return TMXTZEBLoadDAO::CreateEDO(compositeRow, nullptr, plain);
  }

  const TMXTZEBLoadDAO::TContext& FContext;
  const TRowFinder* FBatch;
  std::vector<std::int32_t> FChain;  // EDOIDs of the rows waiting for their parent
};

void VisitTree(TMXTElementDrawObj& edo, const std::function<void(TMXTElementDrawObj&)>& visit) {
  visit(edo);
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i)) VisitTree(*sub, visit);
}

void SaveCompositeLinks(TMXTElementDrawObj& edo, TMXTElementDrawObj& composite) {
  if (edo.GetRefKind() != erk::Composite && edo.GetCompositeParent() == &composite)
    if (auto row = edo.GetEDORecord()) row->SetValue("CompositeEDOPID", composite.GetEDOID());
  for (int i = 0; i < edo.SubEDOCount(); ++i)
    if (TMXTElementDrawObj* sub = edo.GetSubEDO(i)) SaveCompositeLinks(*sub, composite);
}

}  // namespace

namespace MXTZEBLoadDAO {
void SetShapeHooks(TMXTShapeHooks hooks) {
  Hooks() = std::move(hooks);
}
const TMXTShapeHooks& GetShapeHooks() {
  return Hooks();
}
}  // namespace MXTZEBLoadDAO

// ---- TMXTZEBLoadDAO ----

void TMXTZEBLoadDAO::LoadEDOs(const zeb::IZEBView& view, const TContext& context,
                              TMXTLoadReport& report) {
  if (view.Count() == 0) return;
  TMXTEDOTypeTables types(context.PropSchema);
  TContext withTypes = context;
  if (!withTypes.TypeTables) withTypes.TypeTables = &types;
  TLoader loader(withTypes, nullptr);
  std::optional<TRowsAhead> ahead;
  if (context.Helpers > 0 && !context.TypeTables && view.Count() >= TRowsAhead::kMinRows)
    ahead.emplace(view, types, context.Helpers);
  for (int i = 0; i < view.Count(); ++i) {
    TRow row = view.Item(i);
    try {
      loader.LoadRow(row, ahead ? ahead->At(i, *row) : nullptr);
    } catch (const std::exception& e) {
      report.Failures.push_back({row->ID(), e.what()});
    }
  }
}

void TMXTZEBLoadDAO::LoadRows(const std::vector<TRow>& rows, const TContext& context) {
  TRowFinder finder(rows);
  TMXTEDOTypeTables types(context.PropSchema);
  TContext withTypes = context;
  if (!withTypes.TypeTables) withTypes.TypeTables = &types;
  TLoader loader(withTypes, &finder);
  for (const auto& row : rows) loader.LoadRow(row);
}

TMXTElementDrawObj* TMXTZEBLoadDAO::CreateEDO(const TRow& row, TMXTElementDrawObj* parent,
                                              const TContext& context) {
  return Build(row, parent, context, nullptr);
}

namespace {

TMXTElementDrawObj* Build(const TRow& row, TMXTElementDrawObj* parent,
                          const TMXTZEBLoadDAO::TContext& context, TRowAhead* ahead) {
  TRow elementRow;
  if (ahead) {
    elementRow = std::move(ahead->Element);
  } else if (row->IsDetached()) {
    auto model = row->Table() ? row->Table()->Model() : nullptr;
    auto elements = model ? model->FindTable("Business", "Element") : nullptr;
    if (elements && !row->IsNull("ElementID"))
      elementRow = elements->ByID(row->GetAsInteger("ElementID"));
  } else {
    elementRow = row->Ref("~ElementID");
  }
  if (!elementRow)
    MXTException::RaiseMXTError(
        "element row of element " + std::to_string(row->ID()) + " not found", -1);
  const bool typed = context.TypeTables && context.TypeTables->PropSchema() == context.PropSchema;
  auto propValues =
      typed && ahead ? std::make_shared<TMXTZEBEDOPropValues>(row, elementRow, *context.TypeTables,
                                                              std::move(ahead->Rows))
      : typed        ? std::make_shared<TMXTZEBEDOPropValues>(row, elementRow, *context.TypeTables)
                     : std::make_shared<TMXTZEBEDOPropValues>(row, elementRow, context.PropSchema);

  std::unique_ptr<TMXTShape> shape;
  if (Hooks().Read) {
    // The shape is read from the bytes the row's value holds, not from copies of them.
    const base::Variant geoData = row->GetValue("GeoData");
    base::TMemoryStream stream = geoData.IsNullOrEmpty()
                                     ? base::TMemoryStream()
                                     : base::TMemoryStream::View(geoData.AsBytes());
    shape = Hooks().Read(stream, propValues);
  }
  if (elementRow->GetAsInteger("ElementTypeID") == ett::Lintel && context.Callback &&
      context.DeriveLintelOffsets)
    context.Callback(parent, *propValues, shape.get());

  const TMXTEDOClass* edoClass = ahead ? ahead->Class : MXTElementDrawObj::GetEDOClass(*elementRow);
  if (!edoClass) edoClass = context.FallbackClass;
  if (!edoClass)
    MXTException::RaiseMXTError(
        "no element class for type " + std::to_string(elementRow->GetAsInteger("ElementTypeID")),
        -1);
  std::unique_ptr<TMXTElementDrawObj> edo;
  try {
    edo = edoClass->Create(parent, std::move(shape), propValues);
  } catch (...) {
    // Construction attaches the element to its row before it can fail.
    row->SetUserObject(nullptr);
    throw;
  }
  if (!edo->GetShape()) {
    // A shapeless element would fail every later box and elevation step: it is not kept.
    row->SetUserObject(nullptr);
    edo.reset();
    MXTException::RaiseMXTError("shape is nil", -1);
  }

  if (parent && edo->GetShape() && parent->GetShape() && edo->GetRefKind() == erk::Unit &&
      !edo->GetShape()->GetSection() && Hooks().InheritSection)
    Hooks().InheritSection(*edo->GetShape(), *parent->GetShape());

  TMXTElementDrawObj* raw = edo.release();
  row->SetUserObject(raw);
  return raw;
}

}  // namespace

// ---- TMXTZEBDAO ----

TMXTZEBDAO::TMXTZEBDAO(TMXTZEBDataSource& dataSource)
    : FDataSource(dataSource), FDeriveLintelOffsets(dataSource.DeriveLintelOffsets) {}

std::shared_ptr<zeb::IZEBTable> TMXTZEBDAO::EDOTable() const {
  auto table = MXTZEBDataSource::GetEDOTable(FDataSource);
  if (!table) MXTException::RaiseMXTError("table ElementDrawObj not found", -1);
  return table;
}

std::shared_ptr<IPropValues> TMXTZEBDAO::CreateEDORecord(std::int32_t elementID,
                                                         std::int32_t floorID) {
  auto elements = MXTZEBDataSource::GetElementTable(FDataSource);
  TRow elementRow = elements ? elements->ByID(elementID) : nullptr;
  TRow row = EDOTable()->NewRecord();
  auto propValues = std::make_shared<TMXTZEBEDOPropValues>(row, elementRow, FDataSource.PropSchema);
  propValues->GetEDORecord()->SetValue("ElementID", elementID);
  propValues->GetEDORecord()->SetValue("FloorID", floorID);
  return propValues;
}

void TMXTZEBDAO::DeleteEDORecord(TMXTElementDrawObj& edo) {
  TRow row = edo.GetEDORecord();
  if (!row || row->IsDeleted()) return;
  if (row->UserObject() == static_cast<void*>(&edo)) row->SetUserObject(nullptr);
  if (!row->IsDetached())
    if (auto table = row->Table()) table->Delete(*row);
}

TMXTZEBLoadDAO::TContext TMXTZEBDAO::LoadContext() const {
  return {FLoadCallback, FDeriveLintelOffsets, FFallbackClass, FDataSource.PropSchema};
}

void TMXTZEBDAO::LoadAll(const std::string& fileName) {
  FLoadReport = {"创建图元阶段：错误图元列表", "LoadEdo", fileName, {}};
  auto view = EDOTable()->View("");
  if (!view) return;
  auto context = LoadContext();
  // More than two would mostly wait for the builds, which take several times longer a row.
  context.Helpers = std::min(2, MXTLoadHelpers());
  TMXTZEBLoadDAO::LoadEDOs(*view, context, FLoadReport);
}

void TMXTZEBDAO::SaveNewEDO(TMXTElementDrawObj& edo) {
  SaveRelations(edo);
  SaveShape(edo);
  SaveDisplayStyle(edo);
}

void TMXTZEBDAO::SaveRelations(TMXTElementDrawObj& edo) {
  TRow row = edo.GetEDORecord();
  if (!row) return;
  auto table = EDOTable();
  const std::int32_t id = table->NextID();
  row->SetValue("EDOID", id);
  row->SetID(id);
  row->SetNull("CompositeEDOPID");
  table->Append(row);
  for (int i = 0; i < edo.SubEDOCount(); ++i) {
    TMXTElementDrawObj* sub = edo.GetSubEDO(i);
    if (!sub) continue;
    if (sub->GetParentEDO() == &edo) {
      if (sub->IsParamElement()) {
        for (int j = 0; j < sub->SubEDOCount(); ++j) {
          TMXTElementDrawObj* hole = sub->GetSubEDO(j);
          if (hole && hole->GetElementTypeID() == ett::SlabHole) {
            if (TRow holeRow = hole->GetEDORecord()) holeRow->SetValue("EDOPID", edo.GetEDOID());
            break;
          }
        }
      } else if (TRow subRow = sub->GetEDORecord()) {
        subRow->SetValue("EDOPID", edo.GetEDOID());
      }
    }
    if (sub->IsNewEDO()) SaveRelations(*sub);
  }
  if (IsComposite(edo)) SaveCompositeLinks(edo, edo);
}

void TMXTZEBDAO::SaveShape(TMXTElementDrawObj& edo) {
  VisitTree(edo, [](TMXTElementDrawObj& e) { e.SaveGeoData(); });
}

void TMXTZEBDAO::SaveDisplayStyle(TMXTElementDrawObj& edo) {
  VisitTree(edo, [](TMXTElementDrawObj& e) {
    TRow row = e.GetEDORecord();
    const auto& style = e.GetDisplayStyle();
    if (!row || !style) return;
    if (style->GetDisplayStyleID() == -1) {
      row->SetNull("DisplayStyleID");
    } else {
      row->SetValue("DisplayStyleID", style->GetDisplayStyleID());
    }
  });
}

TMXTElementDrawObj* TMXTZEBDAO::FindEDOByID(std::int32_t edoID) const {
  auto table = MXTZEBDataSource::GetEDOTable(FDataSource);
  TRow row = table ? table->ByID(edoID) : nullptr;
  return row ? Attached(*row) : nullptr;
}

std::unique_ptr<TMXTEDOIterator> TMXTZEBDAO::Filtered(const std::string& filter, bool select) {
  auto table = EDOTable();
  auto view = select ? table->StaticView(filter) : table->View(filter);
  if (!view) MXTException::RaiseMXTError("invalid element filter: " + filter, -1);
  return TMXTEDOIterator::CreateOnView(view);
}

std::unique_ptr<TMXTEDOIterator> TMXTZEBDAO::CreateIteratorAll() {
  return TMXTEDOIterator::CreateOnView(EDOTable()->View(""));
}

std::unique_ptr<TMXTEDOIterator> TMXTZEBDAO::CreateIteratorByFloor(std::int32_t floorID) {
  return Filtered("FloorID=" + std::to_string(floorID), true);
}

std::unique_ptr<TMXTEDOIterator> TMXTZEBDAO::CreateIteratorByTypes(const TMXTElementTypeSet& types,
                                                                   bool select) {
  return Filtered("~ElementID.ElementTypeID in [" + MXTCommonUtils::TypeSetToText(types) + "]",
                  select);
}

std::unique_ptr<TMXTEDOIterator> TMXTZEBDAO::CreateIteratorByFloorAndTypes(
    std::int32_t floorID, const TMXTElementTypeSet& types, bool select) {
  return Filtered("(FloorID=" + std::to_string(floorID) + ") and (~ElementID.ElementTypeID in [" +
                      MXTCommonUtils::TypeSetToText(types) + "])",
                  select);
}

std::unique_ptr<TMXTEDOIterator> TMXTZEBDAO::CreateIteratorByFilter(const std::string& filter) {
  return Filtered(filter, true);
}

}  // namespace mxt
