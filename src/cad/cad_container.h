#pragma once

// The CAD drawing of a takeoff project: its layers with their lines and texts, the pictures
// placed under it, the CAD identification options, a box-tree index of its objects of its
// own, the names of the layers that are shown, and the culling state that draws objects too
// small on screen through three cheap aggregates. The project makes one when it opens and
// hands it to its element container, which forwards every CAD object it is given here. The
// drawing belongs to the floor the project's floor provider reports as current.
//
// A drawing made with noIndex keeps no box tree entries (an import builds its objects in
// such a temporary drawing and merges them into the floor's drawing afterwards).
//
// Ownership: the drawing owns its layers (which own the lines and texts), the picture list
// (whose pictures free themselves), the aggregates and the options; it holds the services
// by reference. GUI thread only.
//
// Region queries use the z band [-1000002, -999996], which contains the band the layers
// index with; they answer what the box tree holds for the rectangle, without a second test
// against the objects' own boxes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "cad/cad_draw_objects.h"
#include "cad/cad_layers.h"
#include "cad/cad_options.h"
#include "model/core/box3d.h"
#include "model/core/cad_container_intf.h"

namespace zeb {
class IZEBModel;
class IZEBTable;
}  // namespace zeb

namespace view::scene {
class IMXTEdoEditorService;
}

namespace mxt {

class IMXTProjectModelState;
class TMXTAxisGridService;
class TMXTEDOBoxTreeService;
class TMXTEDOContainer;
class TMXTEDOSelSetService;
class TMXTZEBDataSource;
class TMXTCADHideEdosContainer;

// The z band of the drawing's region queries.
inline constexpr double kCADQueryMinZ = -1000002.0;
inline constexpr double kCADQueryMaxZ = -999996.0;
// The culling thresholds (pixels) a drawing starts with.
inline constexpr double kCADTextThreshold = 12.0;
inline constexpr double kCADLineThreshold = 8.0;
inline constexpr double kCADArcThreshold = 4.0;

class TMXTCADEdoContainer : public TMXTUpdateAbleObject, public IMXTCADEdoContainer {
 public:
  using TItemCallback = std::function<void()>;

  // owner: the project's element container (may be nil for a drawing of its own, as the
  // tests and imports make); floorProvider answers the current floor's record.
  TMXTCADEdoContainer(TMXTEDOContainer* owner, bool noIndex,
                      std::shared_ptr<IMXTProjectModelState> floorProvider,
                      TMXTZEBDataSource* dataSource);
  ~TMXTCADEdoContainer() override;
  TMXTCADEdoContainer(const TMXTCADEdoContainer&) = delete;
  TMXTCADEdoContainer& operator=(const TMXTCADEdoContainer&) = delete;

  // ---- life cycle ----
  // Frees every layer and object and empties the aggregates; pictures stay.
  void Clear();
  // Brackets bulk work: the box tree answers repeated queries of one box from its cache.
  void BeginUpdate();
  void EndUpdate();
  int GetUpdateCount() const { return FUpdateCount; }
  bool GetNoIndex() const { return FNoIndex; }

  // ---- objects ----
  void RegisterEdo(TMXTElementDrawObj* edo) override;
  // Takes the object off its layer; false for nil or an object without layer.
  bool DetachEdo(TMXTCADElementDrawObj* edo);
  // What an object's destructor calls: detaches it and takes it out of the aggregates.
  void RemoveEdo(TMXTCADElementDrawObj* edo);
  TMXTCADLayer* FindOrCreateLayer(const std::string& name, std::uint8_t layerType);
  // A new line (text) on the layer of that name (made with type 0 when missing), not yet
  // registered.
  TMXTCADLineEDO* CreateLine(const std::string& layerName, std::uint8_t lineStyle,
                             std::unique_ptr<TMXTLineShape> shape, std::int32_t colour,
                             double lineWidth);
  TMXTCADLineEDO* AddLine(const std::string& layerName, std::uint8_t lineStyle,
                          std::unique_ptr<TMXTLineShape> shape, std::int32_t colour,
                          double lineWidth);
  TMXTCADTextEDO* CreateText(const std::string& layerName, const std::string& text,
                             std::unique_ptr<TMXTPointShape> shape, std::int32_t colour,
                             std::uint8_t vertAlign, std::uint8_t horzAlign, double height);
  TMXTCADTextEDO* AddText(const std::string& layerName, const std::string& text,
                          std::unique_ptr<TMXTPointShape> shape, std::int32_t colour,
                          std::uint8_t vertAlign, std::uint8_t horzAlign, double height);
  // Nil for ids 0 and above; else the first object with that id, layers in list order.
  TMXTCADElementDrawObj* FindEdoByID(std::int32_t id) const;
  // The layer's own object list, nil without such a layer.
  std::vector<TMXTCADElementDrawObj*>* GetLayerEdos(const std::string& layerName) const;
  int GetEdoCount() const override;
  // The union of the boxes of all lines and texts; (0,0,0)-(1,1,1) without any.
  TMXTBox3d GetBox3d();
  void MoveBy(const geom::THVNVector2d& vector);
  // Moves every line and text of other onto this drawing's layers of the same names
  // (made when missing); other is left without layers.
  void MergeFrom(TMXTCADEdoContainer& other);
  void SetAllTags(std::int32_t tag);

  // ---- region queries (new lists the caller keeps) ----
  // With allTypes false only objects whose layer type is in layerTypes.
  std::vector<TMXTCADElementDrawObj*> FindEdosInRect(const geom::THVNBox2d& rect,
                                                     TMXTCADLayerTypes layerTypes, bool allTypes);
  // Every object in the rectangle drawn only through a culling aggregate.
  std::vector<TMXTCADElementDrawObj*> FindCulledEdosInRect(const geom::THVNBox2d& rect);
  std::vector<TMXTElementDrawObj*> FindVisibleEdosInRect(double x1, double y1, double x2,
                                                         double y2) override;

  // ---- the drawing file (".CADI") ----
  bool HasLayers() const override;
  bool SaveDrawingFile(const std::string& fileName) override;
  bool LoadDrawingFile(const std::string& fileName) override;

  // ---- layer display ----
  const std::vector<std::string>& GetVisibleLayerNames() const override {
    return FVisibleLayerNames;
  }
  void SetVisibleLayerNames(const std::vector<std::string>& names) { FVisibleLayerNames = names; }
  std::vector<std::string> GetLayerNames() const;
  // Shows exactly the named layers in view.
  void ApplyVisibleLayers(view::scene::IMXTEdoEditorService* view,
                          const std::vector<std::string>& names) override;
  void SetLayerSceneVisible(view::scene::IMXTEdoEditorService* view, const std::string& layerName,
                            bool show);
  void HideAllSceneObjects(bool layerShown, bool setLayerShown);
  void FreeLayerSceneObjects(const std::string& layerName);
  void ReleaseLayerSceneObjects(const std::vector<std::string>& names) override;
  // mode: 1 resets the thresholds, 2 lowers them (magnified), 3 raises them (reduced).
  void UpdateViewCulling(view::scene::IMXTEdoEditorService* view, std::uint8_t mode);

  // ---- accessors ----
  TMXTEDOBoxTreeService* GetBoxTreeService() const { return FBoxTree.get(); }
  TMXTCADHideEdosContainer* GetHideEdosContainer() const { return FHideEdos.get(); }
  TMXTCADImageEdosContainer* GetImageEdos() const { return FPictures.get(); }
  TMXTCADOptions* GetOptions() const { return FOptions.get(); }
  TMXTCADLayers* GetLayers() const { return FLayers.get(); }
  std::shared_ptr<zeb::IZEBTable> GetElementDrawObjTable() const;
  std::shared_ptr<zeb::IZEBTable> GetElementTable() const;
  std::shared_ptr<zeb::IZEBModel> GetSysModel() const;
  TMXTEDOContainer* GetEDOContainer() const { return FOwnerContainer; }
  TMXTZEBDataSource* GetDataSource() const { return FDataSource; }
  const std::shared_ptr<TMXTEDOSelSetService>& GetSelectionService() const { return FSelection; }
  const std::shared_ptr<TMXTAxisGridService>& GetAxisService() const { return FAxisService; }
  std::uint8_t GetKnownLayerType() const { return FKnownLayerType; }
  void SetKnownLayerType(std::uint8_t layerType) { FKnownLayerType = layerType; }
  const TItemCallback& GetItemCallback() const { return FItemCallback; }
  void SetItemCallback(TItemCallback callback) { FItemCallback = std::move(callback); }
  // FloorID of the current floor's record, -1 without one.
  std::int32_t GetFloorID() const;
  // StructuralElevation (metres) of the current floor in millimetres; 0 without its record.
  double GetFloorElevation() const;

  // ---- culling state ----
  const TMXTBox3d& GetLastViewBox() const { return FLastViewBox; }
  double GetTextThreshold() const { return FTextThreshold; }
  double GetLineThreshold() const { return FLineThreshold; }
  double GetArcThreshold() const { return FArcThreshold; }
  void SetThresholds(double text, double line, double arc);
  bool GetCullingReset() const { return FCullingReset; }
  void SetCullingReset(bool value) { FCullingReset = value; }
  // The object registered under a (negative) id in the box tree; nil when none.
  TMXTCADElementDrawObj* ObjectOfIndexID(std::int32_t id) const;
  // The objects the box tree holds for a box, in its order (raw answer).
  std::vector<TMXTCADElementDrawObj*> QueryIndex(const TMXTBox3d& box) const;

 private:
  friend class TMXTCADLayer;
  friend class TMXTCADLayers;
  // The layers keep the id map in step with the box tree.
  void IndexObject(TMXTCADElementDrawObj* edo);
  void UnindexObject(TMXTCADElementDrawObj* edo);
  void ForgetAllIndexed();
  TMXTCADLayer* LayerForNewObject(const std::string& layerName);
  void CallItemCallback() {
    if (FItemCallback) FItemCallback();
  }

  // ---- defined with the display members ----
  struct THideEdosDeleter {
    void operator()(TMXTCADHideEdosContainer* hideEdos) const;
  };
  void CreateHideEdos();
  // Stops (restarts) the aggregates refreshing while the drawing is cleared.
  void SetHideEdosEnabled(bool enabled);
  // Empties the three aggregates.
  void ClearHideEdos();
  // Takes a freed object out of the aggregates (and refreshes them when it was drawn by one).
  void ForgetCulled(TMXTCADElementDrawObj* edo);

  int FUpdateCount = 0;
  bool FNoIndex;
  TMXTEDOContainer* FOwnerContainer;
  TMXTZEBDataSource* FDataSource;
  std::unique_ptr<TMXTEDOBoxTreeService> FBoxTree;
  std::shared_ptr<TMXTEDOSelSetService> FSelection;
  std::shared_ptr<TMXTAxisGridService> FAxisService;
  std::shared_ptr<zeb::IZEBTable> FFloorTable;
  std::unique_ptr<TMXTCADLayers> FLayers;
  std::unique_ptr<TMXTCADOptions> FOptions;
  std::uint8_t FKnownLayerType = 1;
  TMXTBox3d FLastViewBox{0, 0, 0, 0, 0, 0};
  double FTextThreshold = kCADTextThreshold;
  double FLineThreshold = kCADLineThreshold;
  double FArcThreshold = kCADArcThreshold;
  std::unique_ptr<TMXTCADHideEdosContainer, THideEdosDeleter> FHideEdos;
  std::unique_ptr<TMXTCADImageEdosContainer> FPictures;
  TItemCallback FItemCallback;
  bool FCullingReset = false;
  std::vector<std::string> FVisibleLayerNames;
  std::shared_ptr<IMXTProjectModelState> FFloorProvider;
  // Indexed objects by id: the box tree answers ids.
  std::unordered_map<std::int32_t, TMXTCADElementDrawObj*> FIndexed;
};

}  // namespace mxt
