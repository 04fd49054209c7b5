/*
 * Keeps the layers of one drawing, the objects on each, and their names, selection, visibility and
 * stored records. TMXTCADLayers owns the layers and finds them through a name index; each layer
 * owns its objects and reaches the box index through its owner's container. Which layers are shown
 * is a list of names in that container, apart from the layer's own Visible byte. Bulk work
 * suspends change events, and FClearing keeps RemoveEdo from unindexing objects one by one. Both
 * loaders fill a map from stored handles to layers, since every layer gets a new handle when it is
 * made.
 */
#include "cad/cad_layers.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <utility>

#include "base/encoding.h"
#include "base/format.h"
#include "base/str_utils.h"
#include "base/stream.h"
#include "base/xml.h"
#include "cad/cad_box_grid.h"
#include "cad/cad_container.h"
#include "geom/plane_common.h"
#include "geom/position.h"
#include "model/core/box_tree_service.h"
#include "model/core/selection_set.h"

namespace mxt {

namespace {

// Drawn lines are some metres long: a cell holds a few of them.
constexpr double kLayerJoinGridCell = 2000;
// Added to the touch tolerance when the grid picks the candidates: it may offer more than
// the touch test takes, never less.
constexpr double kLayerJoinGridMargin = 1;

// One counter serves all drawings, so layers of different drawings do not share a handle. The
// atomic add keeps this true when layers are made on several threads.
std::int32_t NextLayerHandle() {
  static std::atomic<std::int32_t> next{1};
  return next.fetch_add(1);
}

// A static inside the function is built at the first call, so the handler can be set during
// start-up whatever the order of static initialisation.
TMXTCADLayers::TRefreshDisplay& LayerRefreshDisplay() {
  static TMXTCADLayers::TRefreshDisplay refresh;
  return refresh;
}

}  // namespace

// The type is the index into the table, which needs one entry for each value from 0 to
// cadlt::Last: type 3 gives "柱边线". Type 0 and types past the end give an empty name.
std::string CADKnownLayerName(std::uint8_t layerType) {
  static const char* const kNames[] = {
      "",           "轴线",       "轴线标识",   "柱边线", "柱标识", "混凝土墙边线", "砌块墙边线",
      "连梁线",     "连梁标识",   "门窗洞标识", "梁边线", "梁标识", "独立基础边线", "独立基础标识",
      "桩承台边线", "桩承台标识", "桩边线",     "桩标识", "门窗线"};
  return layerType <= cadlt::Last ? kNames[layerType] : "";
}

// ---- a layer ----

TMXTCADLayer::TMXTCADLayer(TMXTCADLayers* owner, std::uint8_t layerType, std::uint8_t visible,
                           const std::string& name)
    : FOwner(owner),
      FHandle(NextLayerHandle()),
      FLayerName(name),
      FVisible(visible),
      FLayerType(layerType) {}

TMXTCADLayer::~TMXTCADLayer() {
  // Each object's destructor takes itself off this list through its drawing.
  while (!FObjects.empty()) {
    TMXTCADElementDrawObj* edo = FObjects.back();
    // The size tells whether the object's destructor took it off the list. If not, it is popped
    // here; otherwise the loop would delete the same pointer again.
    const std::size_t before = FObjects.size();
    delete edo;
    if (FObjects.size() == before) FObjects.pop_back();  // it was not attached
  }
}

IMXTEDOBoxTreeService* TMXTCADLayer::BoxTree() const {
  return FOwner ? FOwner->GetBoxTree() : nullptr;
}

// True as well without an owner or a container. A false result therefore guarantees both, and the
// callers use FOwner->GetContainer() without testing it.
bool TMXTCADLayer::IsIndexSuspended() const {
  return !FOwner || !FOwner->GetContainer() || FOwner->GetContainer()->GetNoIndex();
}

void TMXTCADLayer::FireChange() {
  if (FOnChange) FOnChange(true);
}

// The object gets its layer before it is listed and indexed, and the change event fires before the
// indexing. The layer deletes the object in its destructor from now on.
void TMXTCADLayer::AddEdo(TMXTCADElementDrawObj* edo) {
  if (!edo) return;
  edo->SetCADLayer(this);
  FObjects.push_back(edo);
  FireChange();
  if (!IsIndexSuspended()) FOwner->GetContainer()->IndexObject(edo);
}

// Takes the object off without deleting it, so ownership passes to the caller. While the owner is
// clearing, the index is left alone.
void TMXTCADLayer::RemoveEdo(TMXTCADElementDrawObj* edo) {
  if (!edo) return;
  if (!(FOwner && FOwner->IsClearing()) && !IsIndexSuspended())
    FOwner->GetContainer()->UnindexObject(edo);
  edo->SetCADLayer(nullptr);
  FObjects.erase(std::remove(FObjects.begin(), FObjects.end(), edo), FObjects.end());
  FireChange();
}

// Files the object again under its present box; call it after the geometry has changed. Detached
// objects are skipped.
void TMXTCADLayer::UpdateEdoIndex(TMXTCADElementDrawObj* edo) {
  if (!edo || IsIndexSuspended() || edo->IsDetached()) return;
  TMXTCADEdoContainer* container = FOwner->GetContainer();
  container->UnindexObject(edo);
  container->IndexObject(edo);
}

TMXTCADElementDrawObj* TMXTCADLayer::FindEdoByID(std::int32_t id) const {
  for (TMXTCADElementDrawObj* edo : FObjects) {
    if (edo->GetEDOID() == id) return edo;
  }
  return nullptr;
}

// Asks the container's list of shown names and ignores FVisible, which only holds the layer's own
// Visible byte. Without a container the layer counts as hidden.
bool TMXTCADLayer::IsVisible() const {
  if (!FOwner || !FOwner->GetContainer()) return false;
  for (const std::string& name : FOwner->GetContainer()->GetVisibleLayerNames()) {
    if (base::SameText(name, FLayerName)) return true;
  }
  return false;
}

void TMXTCADLayer::JoinTouchingLines(bool onlyUntagged, const TMXTCADJoinNotify& notify,
                                     void* identifier) {
  // Yields null for anything that is not a line and, with onlyUntagged, for lines whose tag is not
  // 0.
  auto takesPart = [onlyUntagged](TMXTCADElementDrawObj* edo) -> TMXTCADLineEDO* {
    auto* line = dynamic_cast<TMXTCADLineEDO*>(edo);
    if (!line || (onlyUntagged && line->GetTag() != 0)) return nullptr;
    return line;
  };
  // Each line takes the first later line of the layer that touches it, again and again; a
  // grid of the boxes offers only the later lines near it, in the layer's order. A line
  // taken leaves the layer; a line that took another is filed again with its longer box.
  std::vector<TMXTCADElementDrawObj*> order(FObjects.begin(), FObjects.end());
  TCadBoxGrid grid;
  {
    std::vector<geom::THVNBox2d> boxes;
    boxes.reserve(order.size());
    for (TMXTCADElementDrawObj* edo : order) boxes.push_back(edo->GetBox2d());
    grid.Build(boxes, kLayerJoinGridCell);
  }
  std::vector<int> near;
  for (std::size_t i = 0; i < order.size(); ++i) {
    TMXTCADLineEDO* a = order[i] ? takesPart(order[i]) : nullptr;
    if (!a) continue;
    bool joined = true;
    while (joined) {
      joined = false;
      grid.Query(a->GetBox2d(), geom::kTolerance + kLayerJoinGridMargin, near);
      for (const int k : near) {
        // Skips the line itself and earlier ones, which have had their turn, as well as joined
        // lines, whose numbers the grid may still offer.
        if (k <= static_cast<int>(i) || !order[static_cast<std::size_t>(k)]) continue;
        TMXTCADLineEDO* b = takesPart(order[static_cast<std::size_t>(k)]);
        if (!b) continue;
        if (geom::THVNPositionFunc2d::BoxBoxPosition(
                a->GetBox2d(), b->GetBox2d(), geom::kTolerance) == geom::TPolyPosition::Apart)
          continue;
        if (a->TryJoin(b, notify, identifier)) {
          order[static_cast<std::size_t>(k)] = nullptr;  // deleted by the join
          // The box is marked dirty before the index and the grid read it, so both file the line
          // under its joined extent.
          a->SetBoxDirty(true);
          UpdateEdoIndex(a);
          grid.Add(static_cast<int>(i), a->GetBox2d());
          joined = true;
          // The candidates in near were found for the shorter box, so the search starts over with
          // a new query.
          break;
        }
      }
    }
  }
}

// ---- the layer list ----

TMXTCADLayers::TMXTCADLayers(TMXTCADEdoContainer* container) : FContainer(container) {
  FBoxTree = container ? container->GetBoxTreeService() : nullptr;
}

// Events are suspended first, so deleting the layers raises none. The layers go while this list
// still exists, because their objects detach through it.
TMXTCADLayers::~TMXTCADLayers() {
  FNameIndex.clear();
  SuspendEvents();
  // Makes RemoveEdo skip the container's index while the objects are deleted.
  FClearing = true;
  while (!FLayers.empty()) FLayers.pop_back();
  FClearing = false;
  FParkedOnChange = nullptr;  // nobody is told of a drawing that goes
}

// Names that differ only in case share one key, so they find the same layer.
std::string TMXTCADLayers::NameKey(const std::string& name) {
  return base::UpperCase(name);
}

TMXTCADLayer* TMXTCADLayers::FindLayer(const std::string& name) const {
  const auto it = FNameIndex.find(NameKey(name));
  return it == FNameIndex.end() ? nullptr : it->second;
}

// Returns the first match in list order; several layers can have the same type.
TMXTCADLayer* TMXTCADLayers::FindLayerByType(std::uint8_t layerType) const {
  for (const auto& layer : FLayers) {
    if (layer->GetLayerType() == layerType) return layer.get();
  }
  return nullptr;
}

// An existing layer keeps its own type: layerType is used only when a new layer is made.
TMXTCADLayer* TMXTCADLayers::FindOrCreateLayer(const std::string& name, std::uint8_t layerType) {
  if (TMXTCADLayer* layer = FindLayer(name)) return layer;
  return AddLayer(std::make_unique<TMXTCADLayer>(this, layerType, 1, name));
}

// Takes ownership and makes this list the owner, which also suits layers released by another
// list's ExtractLayers. While events are suspended FOnChange is empty, and the layer receives its
// handler in ResumeEvents.
TMXTCADLayer* TMXTCADLayers::AddLayer(std::unique_ptr<TMXTCADLayer> layer) {
  TMXTCADLayer* added = layer.get();
  added->FOwner = this;
  FLayers.push_back(std::move(layer));
  // With a duplicate name the index keeps the layer added first, so FindLayer does not return the
  // later one.
  FNameIndex.try_emplace(NameKey(added->GetLayerName()), added);
  if (FOnChange) FOnChange(true);
  added->SetOnChange(FOnChange);
  return added;
}

// During a suspension the handler is only parked; ResumeEvents puts it in place.
void TMXTCADLayers::SetOnChange(TMXTCADLayersChangeEvent event) {
  if (FSuspendCount > 0) {
    FParkedOnChange = std::move(event);
    return;
  }
  FOnChange = std::move(event);
  for (const auto& layer : FLayers) layer->SetOnChange(FOnChange);
}

// Calls nest, and only the outermost one parks the handler. A second call that moved it again
// would overwrite the parked handler with an empty one.
void TMXTCADLayers::SuspendEvents() {
  if (FSuspendCount++ > 0) return;
  FParkedOnChange = std::move(FOnChange);
  // A moved-from std::function has an unspecified content, so it is emptied explicitly.
  FOnChange = nullptr;
  for (const auto& layer : FLayers) layer->SetOnChange(nullptr);
}

// After two suspensions the first call only lowers the count to 1; the second restores the
// handlers and sends one change event for the whole batch. A call without a suspension does
// nothing.
void TMXTCADLayers::ResumeEvents() {
  if (FSuspendCount == 0 || --FSuspendCount > 0) return;
  FOnChange = std::move(FParkedOnChange);
  FParkedOnChange = nullptr;
  for (const auto& layer : FLayers) layer->SetOnChange(FOnChange);
  if (FOnChange) FOnChange(true);
}

// Empties the list but keeps it usable. ResumeEvents runs before FClearing is reset, so the
// handler it notifies still sees IsClearing() as true.
void TMXTCADLayers::Clear() {
  FClearing = true;
  FNameIndex.clear();
  SuspendEvents();
  try {
    // Empties the index in one step instead of looking up each object. With NoIndex set, the index
    // is left as it is.
    if (FContainer && !FContainer->GetNoIndex()) {
      if (FBoxTree) FBoxTree->Clear();
      FContainer->ForgetAllIndexed();
    }
    for (auto it = FLayers.rbegin(); it != FLayers.rend(); ++it) {
      // Objects without an owner do not detach themselves through the drawing.
      std::vector<TMXTCADElementDrawObj*> objects;
      // The swap leaves the layer's list empty, so the loop walks a vector that no destructor
      // changes, and the layer's destructor finds nothing left to delete.
      objects.swap((*it)->FObjects);
      for (TMXTCADElementDrawObj* edo : objects) {
        edo->SetOwner(nullptr);
        delete edo;
      }
    }
    FLayers.clear();
  } catch (...) {
    ResumeEvents();
    FClearing = false;
    throw;
  }
  ResumeEvents();
  FClearing = false;
}

// Hands the layers to the caller. Their FOwner still points to this list until another list's
// AddLayer replaces it, so this list has to outlive that step.
std::vector<std::unique_ptr<TMXTCADLayer>> TMXTCADLayers::ExtractLayers() {
  FNameIndex.clear();
  std::vector<std::unique_ptr<TMXTCADLayer>> layers;
  layers.swap(FLayers);
  return layers;
}

// The result tells whether a redraw is worthwhile, not whether the layer is shown: an empty layer
// is added to the names and announced, yet returns false. So does one that was shown already.
bool TMXTCADLayers::ShowLayer(view::scene::IMXTEdoEditorService* view, TMXT2008Project* context,
                              bool refresh, TMXTCADLayer* layer) {
  if (!layer || !FContainer) return false;
  std::vector<std::string> names = FContainer->GetVisibleLayerNames();
  if (std::find(names.begin(), names.end(), layer->GetLayerName()) != names.end()) return false;
  names.push_back(layer->GetLayerName());
  FContainer->SetVisibleLayerNames(names);
  if (refresh) RefreshDisplay(view, context);
  if (OnLayerShownChanged) OnLayerShownChanged(layer);
  return layer->GetCount() > 0;
}

// The mirror of ShowLayer, with the same meaning of the result. The order of the names is not
// kept: hiding A in A, B, C leaves C, B.
bool TMXTCADLayers::HideLayer(view::scene::IMXTEdoEditorService* view, TMXT2008Project* context,
                              bool refresh, TMXTCADLayer* layer) {
  if (!layer || !FContainer) return false;
  std::vector<std::string> names = FContainer->GetVisibleLayerNames();
  const auto it = std::find(names.begin(), names.end(), layer->GetLayerName());
  if (it == names.end()) return false;
  // The last name takes the hidden one's place.
  *it = names.back();
  names.pop_back();
  FContainer->SetVisibleLayerNames(names);
  if (refresh) RefreshDisplay(view, context);
  if (OnLayerShownChanged) OnLayerShownChanged(layer);
  return layer->GetCount() > 0;
}

bool TMXTCADLayers::ShowLayersOfType(view::scene::IMXTEdoEditorService* view,
                                     TMXT2008Project* context, bool refresh,
                                     std::uint8_t layerType) {
  bool result = false;
  // Each layer is switched without its own redraw, and the call stands left of the || so that it
  // runs for every match. One redraw follows if a layer with objects changed.
  for (std::size_t i = 0; i < FLayers.size(); ++i) {
    if (FLayers[i]->GetLayerType() == layerType)
      result = ShowLayer(view, context, false, FLayers[i].get()) || result;
  }
  if (refresh && result) RefreshDisplay(view, context);
  return result;
}

bool TMXTCADLayers::HideLayersOfType(view::scene::IMXTEdoEditorService* view,
                                     TMXT2008Project* context, bool refresh,
                                     std::uint8_t layerType) {
  bool result = false;
  for (std::size_t i = 0; i < FLayers.size(); ++i) {
    if (FLayers[i]->GetLayerType() == layerType)
      result = HideLayer(view, context, false, FLayers[i].get()) || result;
  }
  if (refresh && result) RefreshDisplay(view, context);
  return result;
}

void TMXTCADLayers::RefreshDisplay(view::scene::IMXTEdoEditorService* view,
                                   TMXT2008Project* context) {
  // Does nothing without a project or a registered handler. The view is passed on as it is, even
  // when null.
  if (context && LayerRefreshDisplay()) LayerRefreshDisplay()(view, *context);
}

void TMXTCADLayers::SetRefreshDisplay(TRefreshDisplay refresh) {
  LayerRefreshDisplay() = std::move(refresh);
}

void TMXTCADLayers::SelectSameColor(TMXTCADElementDrawObj* edo, IMXTEDOSelSetService& selection) {
  if (!edo) return;
  if (FContainer) FContainer->BeginUpdate();
  try {
    // The clicked object's state is the model for the others: if it is selected, the rest are
    // added; if not, they are removed. Taken once before the loop, so the changes made below
    // cannot alter it.
    const bool selected = selection.Contains(edo);
    for (const auto& layer : FLayers) {
      for (TMXTCADElementDrawObj* other : layer->FObjects) {
        // Objects without a scene object are passed over, so only those present in the scene
        // follow the colour.
        if (other->GetColor() != edo->GetColor() || !other->GetSceneObjectIfAny()) continue;
        if (selection.Contains(other) == selected) continue;
        if (selected) {
          selection.Add(other, false);
        } else {
          selection.Remove(other);
        }
      }
    }
  } catch (...) {
    // EndUpdate must match BeginUpdate on this path too, or the container would stay in its
    // update.
    if (FContainer) FContainer->EndUpdate();
    throw;
  }
  if (FContainer) FContainer->EndUpdate();
}

// Works like SelectSameColor, but takes the whole layer whatever the colour and does not ask for a
// scene object.
void TMXTCADLayers::SelectSameLayer(TMXTCADElementDrawObj* edo, IMXTEDOSelSetService& selection) {
  if (!edo || !edo->GetCADLayer()) return;
  if (FContainer) FContainer->BeginUpdate();
  try {
    const bool selected = selection.Contains(edo);
    for (TMXTCADElementDrawObj* other : edo->GetCADLayer()->FObjects) {
      if (selection.Contains(other) == selected) continue;
      if (selected) {
        selection.Add(other, false);
      } else {
        selection.Remove(other);
      }
    }
  } catch (...) {
    if (FContainer) FContainer->EndUpdate();
    throw;
  }
  if (FContainer) FContainer->EndUpdate();
}

void TMXTCADLayers::ScaleAll(double factor) {
  for (const auto& layer : FLayers) {
    for (auto it = layer->FObjects.rbegin(); it != layer->FObjects.rend(); ++it)
      (*it)->Scale(factor);
  }
}

// ---- the layer records of a drawing file ----

namespace {

// Handle, length byte, Visible byte and type: the least a stored layer record takes.
constexpr std::int64_t kLayerRecordMinBytes = 4 + 1 + 1 + 4;

// Takes the wide value so that the range is tested before narrowing: 256 cut to a byte would pass
// as type 0. The name serves only the error text.
std::uint8_t CheckedLayerType(std::int64_t layerType, const std::string& name) {
  if (layerType < 0 || layerType > cadlt::Last)
    throw EMXTCADObjectError(base::Format("CAD图层[%s]的类型%d无效（应为0到18）",
                                          {name, static_cast<std::int64_t>(layerType)}));
  return static_cast<std::uint8_t>(layerType);
}

}  // namespace

void TMXTCADLayers::SaveToStream(base::TStream& stream) const {
  // Every name is checked before the first byte goes out.
  std::vector<std::string> names;
  names.reserve(FLayers.size());
  for (const auto& layer : FLayers) {
    names.push_back(base::Utf8ToGbk(layer->GetLayerName()));
    // The limit comes from the one-byte length and counts GBK bytes, not characters: 127 Chinese
    // characters take 254 bytes and fit, 128 take 256 and do not.
    if (names.back().size() > 255)
      throw EMXTCADObjectError(
          base::Format("CAD图层名称[%s]超过255字节，不能保存", {layer->GetLayerName()}));
  }
  base::TBinaryWriter writer(stream);
  writer.WriteInt32(static_cast<std::int32_t>(FLayers.size()));
  for (std::size_t i = 0; i < FLayers.size(); ++i) {
    const TMXTCADLayer& layer = *FLayers[i];
    writer.WriteInt32(layer.GetHandle());
    writer.WriteShortString(names[i]);
    // Writes the layer's own byte, whereas SaveToXML writes the result of IsVisible().
    writer.WriteUInt8(layer.GetVisible());
    writer.WriteInt32(layer.GetLayerType());
  }
}

// Record fields must be read in the order SaveToStream writes them. A name already in the list
// reuses that layer, so two stored handles can lead to one layer.
void TMXTCADLayers::LoadFromStream(base::TStream& stream, TMXTCADLayerMap& layers) {
  layers.clear();
  base::TBinaryReader reader(stream);
  const std::int32_t count = reader.ReadInt32();
  const std::int64_t left = stream.Remaining();
  // Stops a damaged count before the loop starts: with 40 bytes left at most 4 records of 10 bytes
  // fit, so a count of 5 is refused. A negative remainder skips the length test.
  if (count < 0 || (left >= 0 && count > left / kLayerRecordMinBytes))
    throw EMXTCADObjectError(base::Format("CAD图层数%d与文件长度不符", {count}));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t handle = reader.ReadInt32();
    const std::string name = base::GbkToUtf8(reader.ReadShortString());
    reader.ReadUInt8();  // the stored Visible byte is not applied
    const std::uint8_t layerType = CheckedLayerType(reader.ReadInt32(), name);
    layers[handle] = FindOrCreateLayer(name, layerType);
  }
}

void TMXTCADLayers::SaveToXML(base::TXmlNode& root) const {
  base::TXmlNode element = root.AddChild("Layers");
  for (const auto& layer : FLayers) {
    base::TXmlNode child = element.AddChild("Layer");
    child.SetAttributeInt("LayerID", layer->GetHandle());
    child.SetAttribute("LayerName", layer->GetLayerName());
    child.SetAttributeBool("Visible", layer->IsVisible());
    child.SetAttributeInt("LayerType", layer->GetLayerType());
  }
}

// A missing attribute reads as 0 or false, and a repeated LayerID keeps the last layer. Visible
// only sets the layer's byte; the container's shown names are not changed here.
void TMXTCADLayers::LoadFromXML(const base::TXmlNode& layersElement, TMXTCADLayerMap& layers) {
  layers.clear();
  for (const base::TXmlNode& child : layersElement.ChildNodes()) {
    const std::string name = child.Attribute("LayerName");
    const std::uint8_t layerType = CheckedLayerType(child.AttributeInt("LayerType", 0), name);
    TMXTCADLayer* layer = FindOrCreateLayer(name, layerType);
    layer->SetVisible(child.AttributeBool("Visible", false) ? 1 : 0);
    const std::int64_t handle = child.AttributeInt("LayerID", 0);
    layers[static_cast<std::int32_t>(handle)] = layer;
  }
}

// Keeps the first count layers and deletes the rest from the end: with 5 layers and a count of 3,
// the fifth goes, then the fourth. A negative count acts as 0 and removes them all.
void TMXTCADLayers::DeleteLayersFrom(int count) {
  while (static_cast<int>(FLayers.size()) > std::max(count, 0)) {
    TMXTCADLayer* layer = FLayers.back().get();
    // Each object detaches itself through its drawing as it goes.
    while (layer->GetCount() > 0) layer->GetEdo(layer->GetCount() - 1)->Delete();
    const auto it = FNameIndex.find(NameKey(layer->GetLayerName()));
    // The key may belong to an earlier layer of the same name, and that entry has to stay.
    if (it != FNameIndex.end() && it->second == layer) FNameIndex.erase(it);
    FLayers.pop_back();
  }
}

}  // namespace mxt
