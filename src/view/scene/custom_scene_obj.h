#pragma once

// The program's own scene object bases: objects that take part in space partitioning, the
// base of the element 3D objects, objects drawn at a fixed window position, and the
// three-axis arrow glyph of the view's corner.

#include <array>
#include <cstdint>

#include "view/scene/scene_object.h"

namespace mxt {
class TMXTElementDrawObj;
}

namespace view::scene {

class TGLSpacePartitionLeaf;

// An object an octree leaf can stand for: it answers its local box (low corner, high corner)
// and its element, and holds the leaf that its container owns.
class IMXTPartitionedObject {
 public:
  virtual ~IMXTPartitionedObject() = default;
  virtual TGLBaseSceneObject& PartitionedSceneObject() = 0;
  virtual void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const = 0;
  // The element it draws; nil when none.
  virtual mxt::TMXTElementDrawObj* PartitionEDO() const = 0;
  // Blended ones are drawn far to near after the others; only advanced scene objects sort.
  virtual bool SortsWhenBlended() const { return false; }

  // Nil while the object is in no space-partition container.
  TGLSpacePartitionLeaf* Leaf = nullptr;
};

class TMXTAdvancedSceneObj : public TGLCustomSceneObject, public IMXTPartitionedObject {
 public:
  // A borrowed object leaves its container while it is still a partitioned object, so the
  // container frees its leaf.
  ~TMXTAdvancedSceneObj() override { DetachBorrowed(); }
  // Low (1, 1, 1) and high (-1, -1, -1): an empty box until a subclass knows its own.
  void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const override;
  bool Blended() const override { return TGLCustomSceneObject::Blended(); }

  TGLBaseSceneObject& PartitionedSceneObject() override { return *this; }
  mxt::TMXTElementDrawObj* PartitionEDO() const override { return EDOLink; }
  bool SortsWhenBlended() const override { return true; }

  // The element the object draws (set by the element 3D objects).
  mxt::TMXTElementDrawObj* EDOLink = nullptr;
};

class TPostRenderObject : public TMXTAdvancedSceneObj {
 public:
  virtual void DoPostRender() {}
  // The element changed: take what is drawn from it again.
  virtual void RefreshFromEDO() {}

  std::int32_t PostRenderData = 0;  // for subclasses
};

// Drawn at a window position (pixels from the left and the top), in window pixels, over the
// scene; with SycWorldCoordinate the children turn with the view.
class TScreenPosObj : public TGLImmaterialSceneObject {
 public:
  int ScreenX() const { return FScreenX; }
  int ScreenY() const { return FScreenY; }
  bool SycWorldCoordinate() const { return FSyc; }
  void SetScreenX(int value);
  void SetScreenY(int value);
  void SetSycWorldCoordinate(bool value);

  void Render(TGLRenderContext& ctx) override;
  void DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;
  // Turns the model-view matrix by the view's rotation.
  virtual void AlignToView(TGLRenderContext& ctx);

 protected:
  int FScreenX = 0;
  int FScreenY = 0;
  int FReserved = 0;
  bool FSyc = false;
};

class TScrrenDummyCube : public TScreenPosObj {
 public:
  TScrrenDummyCube();
  double CubeSize() const { return FCubeSize; }
  void SetCubeSize(double value);
  const std::array<float, 4>& EdgeColor() const { return FEdgeColor; }
  void SetEdgeColor(const std::array<float, 4>& value);
  bool VisibleAtRunTime() const { return FVisibleAtRunTime; }
  void SetVisibleAtRunTime(bool value);

  void BuildList(TGLRenderContext& ctx) override;

 private:
  double FCubeSize = 1;
  std::array<float, 4> FEdgeColor{1, 1, 1, 1};
  bool FVisibleAtRunTime = false;
};

// Red X, green Y and light blue Z arrows of ArrowLength with their letters.
class TCoordinateArrowLine : public TGLLineBase {
 public:
  TCoordinateArrowLine();
  double ArrowLength() const { return FArrowLength; }
  void SetArrowLength(double value);
  void BuildList(TGLRenderContext& ctx) override;

 private:
  double FArrowLength = 50;
};

}  // namespace view::scene
