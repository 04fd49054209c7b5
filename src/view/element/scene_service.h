#pragma once

// The scene of one model view: a scene with a root cube and a fixed set of containers under
// it, and the service that files every object shown in the view into the container its kind
// calls for (element objects per floor, axis grids, auxiliary axes, drawing pictures first,
// anything else last). The service also carries the view-wide frame-mode and direction flags
// of the element objects.
//
// Ownership: the scene owns the containers it makes (also those a clear retires). Objects
// handed to AddSceneObject stay their owners' (an element owns its 3D object, a tool its
// lines): the scene only holds them, and an element object that its element frees leaves the
// scene by itself.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "model/core/scene_context.h"
#include "view/scene/edo_editor_service.h"
#include "view/scene/scene_object.h"
#include "view/scene/space_partition.h"

namespace view {

class TMXTElementDrawObj3D;
class TMXTEDOGroup;

// A grouping cube whose box is its first child's (in its own frame), or its own cube while it
// has no child.
class TMXTDummyCube : public scene::TGLDummyCube {
 public:
  TMXTDummyCube();
};

// The container of the auxiliary axes of a view (axis_grid_objects.h).
class TMXTGLSAssitAxises;

// The element objects of the shown floors, in an octree. Element objects that may share a
// display list with alike ones are kept apart from those that draw themselves.
class TMXTOneFloorEDO3DObjectes : public scene::TMXTSpacePartitionSceneObjContainer {
 public:
  TMXTOneFloorEDO3DObjectes();
  ~TMXTOneFloorEDO3DObjectes() override;

  void SetEditorService(scene::IMXTEdoEditorService* service) { FEditorService = service; }
  scene::IMXTEdoEditorService* EditorService() const { return FEditorService; }

  const std::vector<TMXTElementDrawObj3D*>& GroupedObjects() const { return FGrouped; }
  const std::vector<TMXTElementDrawObj3D*>& UngroupedObjects() const { return FUngrouped; }
  bool GroupsDirty() const { return FGroupsDirty; }
  int GroupCount() const { return static_cast<int>(FGroups.size()); }
  TMXTEDOGroup& Group(int i) const { return *FGroups.at(i); }

  void DoRender(scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;

 protected:
  void ChildAdded(scene::TGLBaseSceneObject* child) override;
  void ChildRemoved(scene::TGLBaseSceneObject* child) override;

 private:
  void RenderLabels(scene::TGLRenderContext& ctx);
  // Alike objects drawn from one list per group; the rest draw themselves.
  void RenderGrouped(scene::TGLRenderContext& ctx);
  // Picking: each object in view draws what it captured under its own pick name.
  void PickGrouped(scene::TGLRenderContext& ctx);
  void FileGrouped();

  scene::IMXTEdoEditorService* FEditorService = nullptr;
  std::uint8_t FLastCameraStyle = 0;
  std::uint8_t FLastTopView = 1;
  bool FGroupsDirty = false;
  std::vector<TMXTElementDrawObj3D*> FGrouped;
  std::vector<TMXTElementDrawObj3D*> FUngrouped;
  std::vector<std::unique_ptr<TMXTEDOGroup>> FGroups;
};

// Triangles given as shared vertex, normal and colour lists and index lists: the first list
// draws as triangles, every further one as a triangle strip. Compiled into a display list.
class TMXTAllEDO3DObjectes : public scene::TGLDummyCube {
 public:
  std::vector<std::array<float, 3>> Vertices;
  std::vector<std::array<float, 3>> Normals;
  std::vector<std::array<float, 4>> Colors;
  std::vector<std::vector<std::uint32_t>> Indices;
  void BuildList(scene::TGLRenderContext& ctx) override;
};

class TMXTSceneService;

class IMXTSceneService {
 public:
  virtual ~IMXTSceneService() = default;
  virtual scene::TGLScene& GetScene() = 0;
  virtual scene::TGLBaseSceneObject& GetSceneRoot() = 0;
  virtual bool GetFrameMode() const = 0;
  // Applied to every element object of the scene when it changes.
  virtual void SetFrameMode(bool value) = 0;
  virtual bool GetShowDirection() const = 0;
  virtual void SetShowDirection(bool value) = 0;
  // Files the object (nil is ignored); the caller keeps owning it.
  virtual void AddSceneObject(scene::TGLBaseSceneObject* object) = 0;
  // 0 when the object is not in the reserve container (nothing changes), else 1.
  virtual int MoveToFloorContainer(TMXTElementDrawObj3D* object) = 0;
  // An element's object is freed by its element; any other object only leaves the scene.
  virtual void RemoveSceneObject(scene::TGLBaseSceneObject* object) = 0;
  // Empties the scene and makes the containers anew; keepCAD keeps the drawings' objects.
  virtual void ClearScene(bool keepCAD) = 0;
  // Empties the scene but for axis grids, single axes and regions.
  virtual void ClearExceptAxesAndRegions() = 0;
  virtual void RefreshFrameMode() = 0;
  // Hides every object of a stored element (not drawing pictures, not transient elements).
  virtual void HideModelObjects() = 0;
  virtual TMXTSceneService& GetObject() = 0;
  // Every element object solid (true) or in frame mode (false); the stored flag stays.
  virtual void SetAllSolid(bool value) = 0;
  virtual void SetEditorService(scene::IMXTEdoEditorService* service) = 0;
  virtual scene::IMXTEdoEditorService* GetEditorService() const = 0;
};

class TMXTSceneService : public IMXTSceneService, public mxt::IMXTSceneContext {
 public:
  static constexpr const char* kRootName = "MXT_Model_SceneObjs";

  TMXTSceneService();
  ~TMXTSceneService() override;
  TMXTSceneService(const TMXTSceneService&) = delete;
  TMXTSceneService& operator=(const TMXTSceneService&) = delete;

  // ---- IMXTSceneService ----
  scene::TGLScene& GetScene() override { return *FScene; }
  scene::TGLBaseSceneObject& GetSceneRoot() override { return *FRoot; }
  bool GetFrameMode() const override { return FFrameMode; }
  void SetFrameMode(bool value) override;
  bool GetShowDirection() const override { return FShowDirection; }
  void SetShowDirection(bool value) override;
  void AddSceneObject(scene::TGLBaseSceneObject* object) override;
  int MoveToFloorContainer(TMXTElementDrawObj3D* object) override;
  void RemoveSceneObject(scene::TGLBaseSceneObject* object) override;
  void ClearScene(bool keepCAD) override;
  void ClearExceptAxesAndRegions() override;
  void RefreshFrameMode() override;
  void HideModelObjects() override;
  TMXTSceneService& GetObject() override { return *this; }
  void SetAllSolid(bool value) override;
  void SetEditorService(scene::IMXTEdoEditorService* service) override;
  scene::IMXTEdoEditorService* GetEditorService() const override { return FEditorService; }

  // ---- IMXTSceneContext: how element operations show elements in this view ----
  mxt::IMXTSceneObject* SceneObjectOf(mxt::TMXTElementDrawObj& edo) override;
  void AddToRoot(mxt::IMXTSceneObject& object) override;
  void SetPlanPosition(mxt::IMXTSceneObject& object, double x, double y) override;

  // ---- the containers ----
  TMXTOneFloorEDO3DObjectes& ElementContainer() const { return *FElements; }
  TMXTOneFloorEDO3DObjectes& ReserveContainer() const { return *FReserve; }
  scene::TMXTSpacePartitionSceneObjContainer& AxisGridContainer() const { return *FAxisGrids; }
  TMXTDummyCube& AxisCube() const { return *FAxisCube; }
  TMXTAllEDO3DObjectes& AllEDOContainer() const { return *FAllEDO; }
  TMXTGLSAssitAxises& AssistAxesContainer() const { return *FAssistAxes; }

 private:
  enum class TContainerOrder { Construction, AfterClear };
  void MakeContainers(TContainerOrder order);
  bool IsContainer(const scene::TGLBaseSceneObject* object) const;
  // Takes the containers out of the root and keeps them with the scene.
  void RetireContainers();
  void ApplyToElementObjects(const std::function<void(TMXTElementDrawObj3D&)>& apply);
  // Removes what the clear drops from the subtree (last child first); kept objects are
  // gathered.
  void ClearBranch(scene::TGLBaseSceneObject& parent,
                   const std::function<bool(const scene::TGLBaseSceneObject&)>& keep,
                   std::vector<scene::TGLBaseSceneObject*>& kept);

  std::unique_ptr<scene::TGLScene> FScene;
  TMXTDummyCube* FRoot = nullptr;
  TMXTDummyCube* FAxisCube = nullptr;
  TMXTOneFloorEDO3DObjectes* FElements = nullptr;
  TMXTOneFloorEDO3DObjectes* FReserve = nullptr;
  scene::TMXTSpacePartitionSceneObjContainer* FAxisGrids = nullptr;
  TMXTAllEDO3DObjectes* FAllEDO = nullptr;
  bool FFrameMode = false;
  bool FShowDirection = false;
  TMXTGLSAssitAxises* FAssistAxes = nullptr;
  scene::IMXTEdoEditorService* FEditorService = nullptr;
  std::vector<std::unique_ptr<scene::TGLBaseSceneObject>> FRetired;
};

// The element an object shows (its tag); nil when it shows none.
mxt::TMXTElementDrawObj* TagEDOOf(const scene::TGLBaseSceneObject& object);

}  // namespace view
