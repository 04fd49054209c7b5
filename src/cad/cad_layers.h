#pragma once

// The layers of a CAD drawing. Every line and text sits on exactly one layer. Layers of type
// 0 come from an imported drawing (one per source layer); types 1 to 18 are the known layers
// the identification works with. A layer owns its objects; the layer list owns the layers,
// finds them by name (names compare without regard to letter case, as the visible names do
// in IsVisible) and by type, keeps the objects in the drawing's box tree and shows or hides
// layers by editing the drawing's list of visible layer names.
//
// Indexing: each object is indexed with its plan box lifted to the z band [-1000000,
// -999998]; it is suspended while the layer has no list, the list has no drawing, or the
// drawing keeps no index (an import's temporary drawing).
//
// OnChange(true) fires after a layer was added, after an object was added to or removed from
// a layer, and once after a clear; while suspended, the event is parked and fired once on
// resuming.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/cad_draw_objects.h"

namespace base {
class TStream;
class TXmlNode;
}  // namespace base

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class IMXTEDOBoxTreeService;
class IMXTEDOSelSetService;
class TMXT2008Project;
class TMXTCADEdoContainer;
class TMXTCADLayers;

// Layer types; 0 is a layer of an imported drawing.
namespace cadlt {
inline constexpr std::uint8_t Imported = 0;
inline constexpr std::uint8_t Axis = 1;
inline constexpr std::uint8_t AxisLabel = 2;
inline constexpr std::uint8_t ColumnBorder = 3;
inline constexpr std::uint8_t ColumnLabel = 4;
inline constexpr std::uint8_t ConcreteWallBorder = 5;
inline constexpr std::uint8_t MasonryWallBorder = 6;
inline constexpr std::uint8_t LinkBeamLine = 7;
inline constexpr std::uint8_t LinkBeamLabel = 8;
inline constexpr std::uint8_t OpeningLabel = 9;
inline constexpr std::uint8_t BeamBorder = 10;
inline constexpr std::uint8_t BeamLabel = 11;
inline constexpr std::uint8_t IsolatedFDBorder = 12;
inline constexpr std::uint8_t IsolatedFDLabel = 13;
inline constexpr std::uint8_t PileCapBorder = 14;
inline constexpr std::uint8_t PileCapLabel = 15;
inline constexpr std::uint8_t PileBorder = 16;
inline constexpr std::uint8_t PileLabel = 17;
inline constexpr std::uint8_t DoorWindowLine = 18;
inline constexpr std::uint8_t Last = 18;
}  // namespace cadlt

// The display name of a known layer type ("" for type 0 and unknown types).
std::string CADKnownLayerName(std::uint8_t layerType);

// A set of layer types: bit t stands for type t; types above 31 are never members.
using TMXTCADLayerTypes = std::uint32_t;
constexpr TMXTCADLayerTypes CADLayerTypeBit(std::uint8_t layerType) {
  return layerType < 32 ? (TMXTCADLayerTypes{1} << layerType) : 0;
}

using TMXTCADLayersChangeEvent = std::function<void(bool changed)>;

class TMXTCADLayer {
 public:
  TMXTCADLayer(TMXTCADLayers* owner, std::uint8_t layerType, std::uint8_t visible,
               const std::string& name);
  // Frees its objects, last first.
  ~TMXTCADLayer();
  TMXTCADLayer(const TMXTCADLayer&) = delete;
  TMXTCADLayer& operator=(const TMXTCADLayer&) = delete;

  TMXTCADLayers* GetOwner() const { return FOwner; }
  // The value naming this layer in stored forms; unique to the layer while the program runs.
  std::int32_t GetHandle() const { return FHandle; }
  const std::string& GetLayerName() const { return FLayerName; }
  std::uint8_t GetVisible() const { return FVisible; }
  void SetVisible(std::uint8_t value) { FVisible = value; }
  std::uint8_t GetLayerType() const { return FLayerType; }

  int GetCount() const { return static_cast<int>(FObjects.size()); }
  TMXTCADElementDrawObj* GetEdo(int index) const { return FObjects.at(index); }
  // The layer's own list (it owns the objects in it).
  std::vector<TMXTCADElementDrawObj*>& GetEdoList() { return FObjects; }

  // Makes this the object's layer, appends it and indexes it.
  void AddEdo(TMXTCADElementDrawObj* edo);
  // Takes the object off the list and out of the index without freeing it.
  void RemoveEdo(TMXTCADElementDrawObj* edo);
  // Moves the object's entry in the box tree to its current box.
  void UpdateEdoIndex(TMXTCADElementDrawObj* edo);
  bool IsIndexSuspended() const;
  TMXTCADElementDrawObj* FindEdoByID(std::int32_t id) const;
  // Whether the drawing's visible layer names hold this layer's name (any letter case).
  bool IsVisible() const;
  // Joins collinear touching lines into single lines, repeating until none joins; with
  // onlyUntagged, lines with a tag other than 0 take no part.
  void JoinTouchingLines(bool onlyUntagged, const TMXTCADJoinNotify& notify, void* identifier);

  // Set by the layer list.
  void SetOnChange(TMXTCADLayersChangeEvent event) { FOnChange = std::move(event); }
  // Empties the list without freeing (the objects went elsewhere or were freed already).
  void ReleaseObjects() { FObjects.clear(); }

 private:
  friend class TMXTCADLayers;
  IMXTEDOBoxTreeService* BoxTree() const;
  void FireChange();

  TMXTCADLayers* FOwner;
  std::int32_t FHandle;
  std::string FLayerName;
  std::uint8_t FVisible;
  std::uint8_t FLayerType;
  std::vector<TMXTCADElementDrawObj*> FObjects;  // owned
  TMXTCADLayersChangeEvent FOnChange;
};

class TMXTCADLayers {
 public:
  explicit TMXTCADLayers(TMXTCADEdoContainer* container);
  ~TMXTCADLayers();
  TMXTCADLayers(const TMXTCADLayers&) = delete;
  TMXTCADLayers& operator=(const TMXTCADLayers&) = delete;

  TMXTCADEdoContainer* GetContainer() const { return FContainer; }
  int GetCount() const { return static_cast<int>(FLayers.size()); }
  TMXTCADLayer* GetItem(int index) const { return FLayers.at(index).get(); }

  TMXTCADLayer* FindLayer(const std::string& name) const;
  TMXTCADLayer* FindLayerByType(std::uint8_t layerType) const;
  // The layer of that name (its type unchanged), else a new one of that type.
  TMXTCADLayer* FindOrCreateLayer(const std::string& name, std::uint8_t layerType);
  // Takes ownership, indexes the name and hands the layer the change event.
  TMXTCADLayer* AddLayer(std::unique_ptr<TMXTCADLayer> layer);
  // Frees every layer and object; fires OnChange once.
  void Clear();
  bool IsClearing() const { return FClearing; }
  void SuspendEvents();
  void ResumeEvents();
  // Empties the list without freeing the layers (a merge moved them elsewhere); the name
  // index goes too.
  std::vector<std::unique_ptr<TMXTCADLayer>> ExtractLayers();

  // Adds (removes) the layer's name to (from) the drawing's visible layer names, comparing
  // with letter case; false when nothing changed, else whether the layer holds objects.
  // refresh redisplays the project's floor in view through the refresh hook.
  bool ShowLayer(view::scene::IMXTEdoEditorService* view, TMXT2008Project* context, bool refresh,
                 TMXTCADLayer* layer);
  bool HideLayer(view::scene::IMXTEdoEditorService* view, TMXT2008Project* context, bool refresh,
                 TMXTCADLayer* layer);
  bool ShowLayersOfType(view::scene::IMXTEdoEditorService* view, TMXT2008Project* context,
                        bool refresh, std::uint8_t layerType);
  bool HideLayersOfType(view::scene::IMXTEdoEditorService* view, TMXT2008Project* context,
                        bool refresh, std::uint8_t layerType);
  // Redisplays the floor of the takeoff project in view; nothing without a project or while
  // no redisplay is installed.
  void RefreshDisplay(view::scene::IMXTEdoEditorService* view, TMXT2008Project* context);
  // Who redisplays a project's floor; the editing layer installs it at start-up.
  using TRefreshDisplay =
      std::function<void(view::scene::IMXTEdoEditorService* view, TMXT2008Project& project)>;
  static void SetRefreshDisplay(TRefreshDisplay refresh);

  // Selects (switching) every object of the same colour that has a scene object, or of the
  // same layer, whose selection state differs from edo's.
  void SelectSameColor(TMXTCADElementDrawObj* edo, IMXTEDOSelSetService& selection);
  void SelectSameLayer(TMXTCADElementDrawObj* edo, IMXTEDOSelSetService& selection);
  void ScaleAll(double factor);

  // ---- the layer records of a drawing file ----
  // Binary: the layer count (int32), then per layer its handle (int32), its name in GBK as a
  // length byte and that many bytes, its Visible byte and its type (int32). A name longer than
  // 255 GBK bytes raises EMXTCADObjectError naming the layer; nothing is written then.
  void SaveToStream(base::TStream& stream) const;
  // Reads the records, taking or making each layer by name and type (an existing layer keeps
  // its type and Visible byte) and mapping its stored handle to it. The count is bounded by the
  // bytes left; a type outside 0..18 raises EMXTCADObjectError.
  void LoadFromStream(base::TStream& stream, TMXTCADLayerMap& layers);
  // XML: a child "Layers" of root with one "Layer" per layer ("LayerID", "LayerName",
  // "Visible" as whether the layer is shown, "LayerType").
  void SaveToXML(base::TXmlNode& root) const;
  // Reads the "Layer" children of layersElement; each layer's Visible byte is set from
  // "Visible".
  void LoadFromXML(const base::TXmlNode& layersElement, TMXTCADLayerMap& layers);
  // Frees the layers from index count on, with their objects.
  void DeleteLayersFrom(int count);

  const TMXTCADLayersChangeEvent& GetOnChange() const { return FOnChange; }
  void SetOnChange(TMXTCADLayersChangeEvent event);
  std::function<void(TMXTCADLayer*)> OnLayerShownChanged;
  IMXTEDOBoxTreeService* GetBoxTree() const { return FBoxTree; }

 private:
  static std::string NameKey(const std::string& name);

  TMXTCADEdoContainer* FContainer;
  std::vector<std::unique_ptr<TMXTCADLayer>> FLayers;
  std::unordered_map<std::string, TMXTCADLayer*> FNameIndex;
  TMXTCADLayersChangeEvent FOnChange;
  TMXTCADLayersChangeEvent FParkedOnChange;
  int FSuspendCount = 0;
  IMXTEDOBoxTreeService* FBoxTree = nullptr;
  bool FClearing = false;
};

}  // namespace mxt
