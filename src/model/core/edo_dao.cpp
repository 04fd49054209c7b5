#include "model/core/edo_dao.h"

#include <unordered_map>

#include "base/stream.h"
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
#include "model/core/model_exception.h"
#include "model/core/zeb_data_source.h"

namespace mxt {

namespace {

TMXTShapeHooks& Hooks() {
  static TMXTShapeHooks hooks;
  return hooks;
}

using TRow = std::shared_ptr<zeb::IZEBRecord>;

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

  TMXTElementDrawObj* LoadRow(const TRow& row) {
    if (row->IsNull("EDOPID")) {
      if (Attached(*row)) return nullptr;
      return TMXTZEBLoadDAO::CreateEDO(row, nullptr, FContext);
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
    TMXTElementDrawObj* edo = TMXTZEBLoadDAO::CreateEDO(row, parent, FContext);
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
  for (int i = 0; i < view.Count(); ++i) {
    TRow row = view.Item(i);
    try {
      loader.LoadRow(row);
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
  TRow elementRow;
  if (row->IsDetached()) {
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
  auto propValues =
      context.TypeTables && context.TypeTables->PropSchema() == context.PropSchema
          ? std::make_shared<TMXTZEBEDOPropValues>(row, elementRow, *context.TypeTables)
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

  const TMXTEDOClass* edoClass = MXTElementDrawObj::GetEDOClass(*elementRow);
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
  TMXTZEBLoadDAO::LoadEDOs(*view, LoadContext(), FLoadReport);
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
