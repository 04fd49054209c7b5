/*
 * Gathers elements of a drawing into three aggregates, for lines, text strokes and points, each
 * with one scene object of its own, and adjusts the size thresholds for culling. The container
 * picks the aggregate by the size it is given; the aggregate lists its members and sets a back
 * link in their scene objects. Adding and removing members does not announce the change, so
 * Refresh has to follow before the scene objects learn of it.
 */
#include "cad/cad_view_culling.h"

#include <algorithm>

#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_scene_objects_3d.h"
#include "model/core/edo_reference_manager.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {

namespace {

constexpr double kCullStep = 0.4;

TMXTCADHideEdos3D* AggregateSceneObject(const TMXTElementDrawObj& aggregate) {
  return dynamic_cast<TMXTCADHideEdos3D*>(aggregate.GetSceneObjectIfAny());
}

}  // namespace

// The three thresholds move by the same step, which keeps their distances: down in mode 2, up in
// mode 3. Mode 1 goes back to the defaults and other modes keep the values, but the two limits
// below apply in each case.
TMXTCADCullThresholds AdjustCADCullThresholds(const TMXTCADCullThresholds& thresholds,
                                              std::int64_t count, std::uint8_t mode) {
  TMXTCADCullThresholds t = thresholds;
  double step = 0;
  switch (mode) {
    case 1:
      t = TMXTCADCullThresholds{};
      break;
    case 2:
      step = -kCullStep;
      break;
    case 3:
      step = kCullStep;
      break;
    default:
      break;
  }
  // Higher counts move in bigger steps: 5000 gives k = 1, 15000 and 20000 give 2, 40000 gives 3.
  // At 15000 in mode 2 the step is -0.8; an Arc of 2.5 would fall to 1.7, so the fixed lower set
  // is returned instead.
  const std::int64_t k = count < 20000 ? count / 10000 + 1 : count / 20000 + 1;
  step *= static_cast<double>(k);
  if (t.Arc + step < 2) return {10, 6, 2};
  if (t.Text + step > 20) return {20, 16, 12};
  t.Text += step;
  t.Line += step;
  t.Arc += step;
  return t;
}

// ---- TMXTCADHideEdosElementDrawObj ----

TMXTCADHideEdosElementDrawObj::TMXTCADHideEdosElementDrawObj(std::uint8_t kind,
                                                             TMXTCADHideEdosContainer* owner)
    : FOwnerContainer(owner), FKind(kind) {
  SetRefKind(erk::CADObject);
  FMembers.reserve(64);
}

TMXTCADHideEdosElementDrawObj::~TMXTCADHideEdosElementDrawObj() {
  // The scene object was made with a pointer to this aggregate, so it goes before the members do.
  FreeSceneObjects();
}

void TMXTCADHideEdosElementDrawObj::Changed(TMXTUpdateAbleObject* /*sender*/,
                                            const void* /*info*/) {
  if (IMXTSceneObject* object = GetSceneObjectIfAny()) object->StructureChanged();
}

std::int32_t TMXTCADHideEdosElementDrawObj::GetFloorID() const {
  const TMXTCADEdoContainer* drawing = FOwnerContainer ? FOwnerContainer->GetContainer() : nullptr;
  return drawing ? drawing->GetFloorID() : -1;
}

std::int32_t TMXTCADHideEdosElementDrawObj::GetEDOID() const {
  return kCADHideEdosEdoID;
}

std::int32_t TMXTCADHideEdosElementDrawObj::ReadElementTypeID() const {
  return cadet::HideEdos;
}

std::unique_ptr<IMXTSceneObject> TMXTCADHideEdosElementDrawObj::CreateSceneObject() {
  return std::make_unique<TMXTCADHideEdos3D>(this);
}

void TMXTCADHideEdosElementDrawObj::AddMember(TMXTCADElementDrawObj* edo) {
  if (!edo) return;
  // An element is listed only once, but the link below is set again even for one already listed,
  // as its scene object may be newer than the first call.
  if (FIndex.try_emplace(edo, FMembers.size()).second) FMembers.push_back(edo);
  if (auto* object = dynamic_cast<TMXTCADElementDrawObj3D*>(edo->GetSceneObjectIfAny()))
    object->Aggregate = this;
}

bool TMXTCADHideEdosElementDrawObj::RemoveMember(TMXTCADElementDrawObj* edo) {
  const auto it = FIndex.find(edo);
  if (it == FIndex.end()) return false;
  const std::size_t at = it->second;
  FIndex.erase(it);
  // The last member fills the gap, so nothing shifts but the order changes: A, B, C, D without B
  // becomes A, D, C. When the last member itself is removed this must be skipped, or the index
  // entry just erased would come back.
  if (at + 1 != FMembers.size()) {
    FMembers[at] = FMembers.back();
    FIndex[FMembers[at]] = at;
  }
  FMembers.pop_back();
  UnlinkMember(*edo);
  return true;
}

// A link that already points to another aggregate is left alone.
void TMXTCADHideEdosElementDrawObj::UnlinkMember(TMXTCADElementDrawObj& edo) {
  if (auto* object = dynamic_cast<TMXTCADElementDrawObj3D*>(edo.GetSceneObjectIfAny()))
    if (object->Aggregate == this) object->Aggregate = nullptr;
}

void TMXTCADHideEdosElementDrawObj::ClearMembers() {
  // Members are not touched: a clear of the drawing frees them before it empties the
  // aggregates. A scene object that keeps its link only has this aggregate redraw on its next
  // selection change, which shows the same.
  FMembers.clear();
  FIndex.clear();
}

double TMXTCADHideEdosElementDrawObj::GetFloorElevation() const {
  return FOwnerContainer ? FOwnerContainer->GetFloorElevation() : 0;
}

// ---- TMXTCADHideEdosContainer ----

TMXTCADHideEdosContainer::TMXTCADHideEdosContainer(TMXTCADEdoContainer* container)
    : FContainer(container) {
  // Add uses the kind as an index into FItems, so this order has to follow the cadhk values.
  for (const std::uint8_t kind : {cadhk::Lines, cadhk::TextStrokes, cadhk::Points})
    FItems.push_back(std::make_unique<TMXTCADHideEdosElementDrawObj>(kind, this));
}

TMXTCADHideEdosContainer::~TMXTCADHideEdosContainer() = default;

// The other aggregates are not searched for edo: when its kind changes it has to be removed first,
// since Remove stops at the first aggregate that holds it. For null or a size below the minimum
// the result is -1 and nothing is added.
int TMXTCADHideEdosContainer::Add(TMXTCADElementDrawObj* edo, double screenSize) {
  if (!edo) return -1;
  const bool line = dynamic_cast<TMXTCADLineEDO*>(edo) != nullptr;
  if (screenSize < (line ? kCADCullLineMinSize : kCADCullTextMinSize)) return -1;
  const std::uint8_t kind =
      screenSize < kCADCullPointSize ? cadhk::Points : (line ? cadhk::Lines : cadhk::TextStrokes);
  FItems[kind]->AddMember(edo);
  return kind;
}

bool TMXTCADHideEdosContainer::Remove(TMXTCADElementDrawObj* edo) {
  for (const auto& item : FItems)
    if (item->RemoveMember(edo)) return true;
  return false;
}

void TMXTCADHideEdosContainer::ClearAll() {
  for (const auto& item : FItems) item->ClearMembers();
}

void TMXTCADHideEdosContainer::Refresh() {
  if (!FEnabled) return;
  for (const auto& item : FItems) item->Changed(item.get(), nullptr);
}

void TMXTCADHideEdosContainer::ShowAll(view::scene::IMXTEdoEditorService* view, bool show) {
  for (const auto& item : FItems) {
    // Has to be asked before GetSceneObject, which makes the object on first use. Only a new
    // object is added to the view, so repeated calls do not add it twice.
    const bool created = item->GetSceneObjectIfAny() == nullptr;
    IMXTSceneObject* object = item->GetSceneObject();
    if (!object) continue;
    object->SetVisible(show);
    if (created && view) view->AddToScene(dynamic_cast<view::scene::TGLBaseSceneObject*>(object));
  }
}

void TMXTCADHideEdosContainer::SetSceneVisible(bool show) {
  for (const auto& item : FItems) item->SetSceneVisible(show);
}

// Reaches only scene objects that exist already; an aggregate without one is skipped, here and in
// ThawAggregates.
void TMXTCADHideEdosContainer::FreezeAggregates() {
  for (const auto& item : FItems)
    if (TMXTCADHideEdos3D* object = AggregateSceneObject(*item)) object->Freeze();
}

void TMXTCADHideEdosContainer::ThawAggregates() {
  for (const auto& item : FItems)
    if (TMXTCADHideEdos3D* object = AggregateSceneObject(*item)) object->Thaw();
}

double TMXTCADHideEdosContainer::GetFloorElevation() const {
  return FContainer ? FContainer->GetFloorElevation() : 0;
}

}  // namespace mxt
