/*
 * Holds a drawing as layers of line and text objects and keeps a spatial index of them for region
 * queries. FIndexed maps an object's id to its pointer and the box tree holds the ids by box, so a
 * query goes from box to ids to objects and then, if wanted, through a layer filter. An object
 * gets in through RegisterEdo, which needs its layer to be one of this drawing, and leaves through
 * RemoveEdo or by being taken over in a merge. The floor id and elevation are read on request,
 * with fallback values when their source is absent.
 */
#include "cad/cad_container.h"

#include <algorithm>
#include <utility>

#include "cad/cadi_file.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/box_tree_service.h"
#include "model/core/edo_container.h"
#include "model/core/project_model_state.h"
#include "model/core/zeb_data_source.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"

namespace mxt {

TMXTCADEdoContainer::TMXTCADEdoContainer(TMXTEDOContainer* owner, bool noIndex,
                                         std::shared_ptr<IMXTProjectModelState> floorProvider,
                                         TMXTZEBDataSource* dataSource)
    : FNoIndex(noIndex),
      FOwnerContainer(owner),
      FDataSource(dataSource),
      FFloorProvider(std::move(floorProvider)) {
  // A drawing can be made without a data source: the box tree then gets no model, the options get
  // no table, and the floor elevation reads as 0.
  FBoxTree = std::make_unique<TMXTEDOBoxTreeService>(dataSource ? dataSource->Model : nullptr);
  if (dataSource) FFloorTable = MXTZEBDataSource::GetFloorTable(*dataSource);
  FLayers = std::make_unique<TMXTCADLayers>(this);
  std::shared_ptr<zeb::IZEBTable> options;
  if (dataSource && dataSource->Model)
    options = dataSource->Model->FindTable("Business", kCADOptionsTable);
  FOptions = std::make_unique<TMXTCADOptions>(options);
  if (owner) {
    FSelection = owner->GetSelSetService();
    FAxisService = owner->GetAxisService();
  }
  CreateHideEdos();
  FPictures = std::make_unique<TMXTCADImageEdosContainer>(this);
}

TMXTCADEdoContainer::~TMXTCADEdoContainer() {
  // Nobody is told of a drawing that goes: its listeners may be gone before it.
  FLayers->SetOnChange(nullptr);
  FLayers->OnLayerShownChanged = nullptr;
  FItemCallback = nullptr;
  // An exception leaving a destructor would end the program, so a failed Clear is dropped and the
  // release goes on.
  try {
    Clear();
  } catch (...) {
  }
  // Whatever can still hold drawing objects goes before the index, because UnindexObject reads
  // FIndexed and FBoxTree while an object is leaving.
  FPictures.reset();
  FHideEdos.reset();
  FLayers.reset();
  FOptions.reset();
  FIndexed.clear();
  FBoxTree.reset();
}

// ---- life cycle ----

void TMXTCADEdoContainer::Clear() {
  // The hide edos are off while the layers empty, and both ways out, normal and failed, turn them
  // on again. FCullingReset is set before that, so the request is in place once they are enabled.
  SetHideEdosEnabled(false);
  try {
    FLayers->Clear();
    ClearHideEdos();
  } catch (...) {
    FCullingReset = true;
    SetHideEdosEnabled(true);
    throw;
  }
  FCullingReset = true;
  SetHideEdosEnabled(true);
}

void TMXTCADEdoContainer::BeginUpdate() {
  ++FUpdateCount;
  FBoxTree->BeginUpdate();
}

void TMXTCADEdoContainer::EndUpdate() {
  // An end without a begin is ignored, so the box tree gets no unmatched EndUpdate from here.
  // Calls may nest: two begins and one end leave the count at 1.
  if (FUpdateCount == 0) return;
  --FUpdateCount;
  FBoxTree->EndUpdate();
}

// ---- the index ----

void TMXTCADEdoContainer::IndexObject(TMXTCADElementDrawObj* edo) {
  if (FNoIndex || !edo) return;
  const TMXTBox3d box = edo->GetIndexBox(kCADIndexZ);
  // An object without geometry has no place to be found at.
  if (box.IsUnset()) return;
  FIndexed[edo->GetEDOID()] = edo;
  FBoxTree->Insert(box, edo->GetEDOID());
}

void TMXTCADEdoContainer::UnindexObject(TMXTCADElementDrawObj* edo) {
  if (FNoIndex || !edo) return;
  const auto it = FIndexed.find(edo->GetEDOID());
  // The id alone is not enough: if another object holds it by now, that object's entries in the
  // map and the box tree must stay.
  if (it == FIndexed.end() || it->second != edo) return;
  FIndexed.erase(it);
  FBoxTree->Remove(edo->GetEDOID());
}

// Empties only the id map, not the box tree. Ids the tree still returns are then passed over by
// QueryIndex, as they no longer lead to an object.
void TMXTCADEdoContainer::ForgetAllIndexed() {
  FIndexed.clear();
}

TMXTCADElementDrawObj* TMXTCADEdoContainer::ObjectOfIndexID(std::int32_t id) const {
  const auto it = FIndexed.find(id);
  return it == FIndexed.end() ? nullptr : it->second;
}

std::vector<TMXTCADElementDrawObj*> TMXTCADEdoContainer::QueryIndex(const TMXTBox3d& box) const {
  std::vector<TMXTCADElementDrawObj*> result;
  // A drawing without an index finds nothing here, whatever it holds, and the region queries share
  // that because they start from this call.
  if (FNoIndex) return result;
  const auto ids = FBoxTree->Query(box, true);
  if (!ids) return result;
  result.reserve(ids->Count());
  for (int i = 0; i < ids->Count(); ++i) {
    if (TMXTCADElementDrawObj* edo = ObjectOfIndexID(static_cast<std::int32_t>(ids->Get(i))))
      result.push_back(edo);
  }
  return result;
}

// ---- objects ----

void TMXTCADEdoContainer::RegisterEdo(TMXTElementDrawObj* edo) {
  auto* cad = dynamic_cast<TMXTCADElementDrawObj*>(edo);
  // Anything that is no CAD object, and an object already in this drawing, is ignored without an
  // error, so registering twice does not list it twice.
  if (!cad || cad->GetOwner() == this) return;
  TMXTCADLayer* layer = cad->GetCADLayer();
  // An object without a layer of this drawing would belong to nobody.
  if (!layer || layer->GetOwner() != FLayers.get())
    throw EMXTCADObjectError("CAD object refers to a layer the drawing does not have");
  // Owned first: the box the layer indexes takes its z from this drawing's floor.
  cad->SetOwner(this);
  // A box kept from before may carry another z, so it is marked stale before the layer indexes the
  // object.
  cad->SetBoxDirty(true);
  layer->AddEdo(cad);
}

bool TMXTCADEdoContainer::DetachEdo(TMXTCADElementDrawObj* edo) {
  if (!edo || !edo->GetCADLayer()) return false;
  edo->GetCADLayer()->RemoveEdo(edo);
  return true;
}

void TMXTCADEdoContainer::RemoveEdo(TMXTCADElementDrawObj* edo) {
  if (!edo) return;
  // The object is not deleted here. Its owner must be cleared, since RegisterEdo would take an
  // object that still names this drawing for already present and skip it.
  if (DetachEdo(edo)) edo->SetOwner(nullptr);
  ForgetCulled(edo);
}

TMXTCADLayer* TMXTCADEdoContainer::FindOrCreateLayer(const std::string& name,
                                                     std::uint8_t layerType) {
  return FLayers->FindOrCreateLayer(name, layerType);
}

TMXTCADLayer* TMXTCADEdoContainer::LayerForNewObject(const std::string& layerName) {
  // An existing layer is reused by its name whatever its type; only a new one becomes an Imported
  // layer.
  if (TMXTCADLayer* layer = FLayers->FindLayer(layerName)) return layer;
  return FLayers->AddLayer(
      std::make_unique<TMXTCADLayer>(FLayers.get(), cadlt::Imported, 1, layerName));
}

TMXTCADLineEDO* TMXTCADEdoContainer::CreateLine(const std::string& layerName,
                                                std::uint8_t lineStyle,
                                                std::unique_ptr<TMXTLineShape> shape,
                                                std::int32_t colour, double lineWidth) {
  // The line knows its layer but is not registered; that takes RegisterEdo, as AddLine does. The
  // layer itself is added at once if the name is new.
  TMXTCADLayer* layer = LayerForNewObject(layerName);
  auto* line = new TMXTCADLineEDO(colour, std::move(shape), layer);
  line->SetLineWidth(lineWidth);
  line->SetLineStyle(lineStyle);
  return line;
}

TMXTCADLineEDO* TMXTCADEdoContainer::AddLine(const std::string& layerName, std::uint8_t lineStyle,
                                             std::unique_ptr<TMXTLineShape> shape,
                                             std::int32_t colour, double lineWidth) {
  TMXTCADLineEDO* line = CreateLine(layerName, lineStyle, std::move(shape), colour, lineWidth);
  RegisterEdo(line);
  return line;
}

TMXTCADTextEDO* TMXTCADEdoContainer::CreateText(const std::string& layerName,
                                                const std::string& text,
                                                std::unique_ptr<TMXTPointShape> shape,
                                                std::int32_t colour, std::uint8_t vertAlign,
                                                std::uint8_t horzAlign, double height) {
  TMXTCADLayer* layer = LayerForNewObject(layerName);
  auto* object = new TMXTCADTextEDO(colour, std::move(shape), layer);
  object->SetText(text);
  object->SetHeight(height);
  object->SetHorzAlign(horzAlign);
  object->SetVertAlign(vertAlign);
  return object;
}

TMXTCADTextEDO* TMXTCADEdoContainer::AddText(const std::string& layerName, const std::string& text,
                                             std::unique_ptr<TMXTPointShape> shape,
                                             std::int32_t colour, std::uint8_t vertAlign,
                                             std::uint8_t horzAlign, double height) {
  TMXTCADTextEDO* object =
      CreateText(layerName, text, std::move(shape), colour, vertAlign, horzAlign, height);
  RegisterEdo(object);
  return object;
}

TMXTCADElementDrawObj* TMXTCADEdoContainer::FindEdoByID(std::int32_t id) const {
  // Only negative ids are searched for: 7 is refused at once, while -7 is looked up layer by layer
  // until the first hit.
  if (id >= 0) return nullptr;
  for (int i = 0; i < FLayers->GetCount(); ++i) {
    if (TMXTCADElementDrawObj* edo = FLayers->GetItem(i)->FindEdoByID(id)) return edo;
  }
  return nullptr;
}

// Hands out the layer's own list, not a copy, so changes made through it skip the owner and index
// upkeep of RegisterEdo. Nil means that no layer has the name.
std::vector<TMXTCADElementDrawObj*>* TMXTCADEdoContainer::GetLayerEdos(
    const std::string& layerName) const {
  TMXTCADLayer* layer = FLayers->FindLayer(layerName);
  return layer ? &layer->GetEdoList() : nullptr;
}

int TMXTCADEdoContainer::GetEdoCount() const {
  int count = 0;
  for (int i = 0; i < FLayers->GetCount(); ++i) count += FLayers->GetItem(i)->GetCount();
  return count;
}

TMXTBox3d TMXTCADEdoContainer::GetBox3d() {
  TMXTBox3d result;
  for (int i = 0; i < FLayers->GetCount(); ++i) {
    for (TMXTCADElementDrawObj* edo : FLayers->GetItem(i)->GetEdoList()) {
      const TMXTBox3d box = edo->GetBox();
      if (box.IsUnset()) continue;
      // The first set box is taken whole, so the unset start value never enters the min and max.
      // Boxes spanning x 0 to 5 and 3 to 9 then give 0 to 9.
      if (result.IsUnset()) {
        result = box;
        continue;
      }
      result.MinX = std::min(result.MinX, box.MinX);
      result.MinY = std::min(result.MinY, box.MinY);
      result.MinZ = std::min(result.MinZ, box.MinZ);
      result.MaxX = std::max(result.MaxX, box.MaxX);
      result.MaxY = std::max(result.MaxY, box.MaxY);
      result.MaxZ = std::max(result.MaxZ, box.MaxZ);
    }
  }
  // Without any geometry callers still get a box with a size, from 0 to 1 on each axis.
  if (result.IsUnset()) return {0, 0, 0, 1, 1, 1};
  return result;
}

void TMXTCADEdoContainer::MoveBy(const geom::THVNVector2d& vector) {
  for (int i = 0; i < FLayers->GetCount(); ++i) {
    // A copy: a move re-indexes, it never changes the list, but callbacks may look at it.
    const std::vector<TMXTCADElementDrawObj*> objects = FLayers->GetItem(i)->GetEdoList();
    for (TMXTCADElementDrawObj* edo : objects) {
      edo->Move(vector);
      CallItemCallback();
    }
  }
}

void TMXTCADEdoContainer::MergeFrom(TMXTCADEdoContainer& other) {
  if (&other == this) return;
  FLayers->SuspendEvents();
  other.FLayers->SuspendEvents();
  try {
    // The objects leave the other drawing's index and aggregates with it.
    other.ClearHideEdos();
    std::vector<std::unique_ptr<TMXTCADLayer>> layers = other.FLayers->ExtractLayers();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
      TMXTCADLayer& source = **layer;
      std::vector<TMXTCADElementDrawObj*>& objects = source.GetEdoList();
      // An empty layer brings nothing over, not even its name.
      TMXTCADLayer* target = objects.empty() ? nullptr
                                             : FLayers->FindOrCreateLayer(source.GetLayerName(),
                                                                          source.GetLayerType());
      while (!objects.empty()) {
        TMXTCADElementDrawObj* edo = objects.back();
        // Taken off the source list before it is registered here, so the source layer no longer
        // holds it when layers.clear() destroys that layer.
        objects.pop_back();
        // The list was popped directly and not through RemoveEdo, so the entry in the other
        // drawing's index has to be taken out separately.
        other.UnindexObject(edo);
        edo->SetOwner(nullptr);
        // The new layer must be set before RegisterEdo, which throws for an object whose layer
        // belongs to another drawing.
        edo->SetCADLayer(target);
        edo->SetOriginLayer(target);
        RegisterEdo(edo);
        CallItemCallback();
      }
    }
    layers.clear();
  } catch (...) {
    other.FLayers->ResumeEvents();
    FLayers->ResumeEvents();
    throw;
  }
  other.FLayers->ResumeEvents();
  FLayers->ResumeEvents();
}

bool TMXTCADEdoContainer::HasLayers() const {
  return FLayers->GetCount() > 0;
}

bool TMXTCADEdoContainer::SaveDrawingFile(const std::string& fileName) {
  return TMXTCADIOperator::SaveToFile(fileName, false, *this);
}

bool TMXTCADEdoContainer::LoadDrawingFile(const std::string& fileName) {
  return TMXTCADIOperator::LoadFromFile(fileName, *this, 1.0);
}

void TMXTCADEdoContainer::SetAllTags(std::int32_t tag) {
  for (int i = 0; i < FLayers->GetCount(); ++i) {
    for (TMXTCADElementDrawObj* edo : FLayers->GetItem(i)->GetEdoList()) edo->SetTag(tag);
  }
}

// ---- region queries ----

std::vector<TMXTCADElementDrawObj*> TMXTCADEdoContainer::FindEdosInRect(
    const geom::THVNBox2d& rect, TMXTCADLayerTypes layerTypes, bool allTypes) {
  const TMXTBox3d box{rect.X1, rect.Y1, kCADQueryMinZ, rect.X2, rect.Y2, kCADQueryMaxZ};
  std::vector<TMXTCADElementDrawObj*> found = QueryIndex(box);
  if (allTypes) return found;
  // The filter drops an object without a layer, though allTypes would have kept it. A mask of 0
  // leaves nothing.
  std::erase_if(found, [layerTypes](TMXTCADElementDrawObj* edo) {
    const TMXTCADLayer* layer = edo->GetCADLayer();
    return !layer || (layerTypes & CADLayerTypeBit(layer->GetLayerType())) == 0;
  });
  return found;
}

std::vector<TMXTElementDrawObj*> TMXTCADEdoContainer::FindVisibleEdosInRect(double x1, double y1,
                                                                            double x2, double y2) {
  // The corners may come in any order: (10, 8) and (2, 3) become X 2 to 10 and Y 3 to 8.
  geom::THVNBox2d rect;
  rect.X1 = std::min(x1, x2);
  rect.Y1 = std::min(y1, y2);
  rect.X2 = std::max(x1, x2);
  rect.Y2 = std::max(y1, y2);
  std::vector<TMXTElementDrawObj*> visible;
  for (TMXTCADElementDrawObj* edo : FindEdosInRect(rect, 0, true)) {
    const TMXTCADLayer* layer = edo->GetCADLayer();
    if (layer && layer->IsVisible()) visible.push_back(edo);
  }
  return visible;
}

// ---- layer display ----

std::vector<std::string> TMXTCADEdoContainer::GetLayerNames() const {
  std::vector<std::string> names;
  names.reserve(FLayers->GetCount());
  for (int i = 0; i < FLayers->GetCount(); ++i)
    names.push_back(FLayers->GetItem(i)->GetLayerName());
  return names;
}

// ---- accessors ----

std::shared_ptr<zeb::IZEBTable> TMXTCADEdoContainer::GetElementDrawObjTable() const {
  return FDataSource ? MXTZEBDataSource::GetEDOTable(*FDataSource) : nullptr;
}

std::shared_ptr<zeb::IZEBTable> TMXTCADEdoContainer::GetElementTable() const {
  return FDataSource ? MXTZEBDataSource::GetElementTable(*FDataSource) : nullptr;
}

std::shared_ptr<zeb::IZEBModel> TMXTCADEdoContainer::GetSysModel() const {
  return FDataSource ? FDataSource->SysInfoModel : nullptr;
}

// Asks the provider on every call, so the answer follows the current floor; -1 stands for no floor
// or a record without the field.
std::int32_t TMXTCADEdoContainer::GetFloorID() const {
  const auto floor = FFloorProvider ? FFloorProvider->GetCurFloorRecord() : nullptr;
  if (!floor || !floor->HasField("FloorID")) return -1;
  return floor->GetAsInteger("FloorID");
}

double TMXTCADEdoContainer::GetFloorElevation() const {
  if (!FFloorTable) return 0;
  const std::int32_t floorID = GetFloorID();
  const auto floor = floorID < 0 ? nullptr : FFloorTable->ByID(floorID);
  if (!floor || !floor->HasField("StructuralElevation")) return 0;
  // The stored value is scaled by 1000, so 3.6 becomes 3600. The 0 of the exits above therefore
  // looks the same as a floor at level 0.
  return floor->GetAsFloat("StructuralElevation") * 1000;
}

void TMXTCADEdoContainer::SetThresholds(double text, double line, double arc) {
  FTextThreshold = text;
  FLineThreshold = line;
  FArcThreshold = arc;
}

}  // namespace mxt
