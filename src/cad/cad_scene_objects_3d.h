#pragma once

// The scene objects that show a CAD drawing in the model views: one per CAD line, text and
// picture, and one per culling aggregate (the small objects of a big drawing drawn in bulk).
// They draw through the view's canvas, so what they draw can be recorded and checked
// without a display.
//
// Each object is placed at its CAD object's reference point and draws its geometry relative
// to it. The CAD object owns its scene object; the scene only holds it. Colours are Windows
// colour values (0x00BBGGRR); blue (0xFF0000) marks selection.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "geom/solid_point.h"
#include "model/core/box3d.h"
#include "model/core/element_draw_obj.h"
#include "view/scene/custom_scene_obj.h"
#include "view/scene/scene_object.h"

namespace mxt {

class TMXTCADElementDrawObj;
class TMXTCADImageEDO;
class TMXTCADHideEdosElementDrawObj;
class TMXTCADHideEdos3D;

inline constexpr std::int32_t kCADSelectionColor = 0xFF0000;
// The dash pattern of a selected line, and its repeat factor.
inline constexpr std::uint16_t kCADSelectedLinePattern = 0x3333;
// A picture lies this far (millimetres) under its floor's drawing.
inline constexpr double kCADPictureDepth = 30;

// The dash pattern of a line style (drawn with repeat factor 2); 0xFFFF for style 0 (solid).
std::uint16_t CADLineStylePattern(std::uint8_t lineStyle);

// Common base: an immaterial object that answers the CAD object it shows (the object picking
// answers) and that the scene service files among the drawing's own objects.
class TMXTCADEDOBase3DObject : public view::scene::TGLImmaterialSceneObject,
                               public IMXTSceneObject,
                               public view::scene::IMXTPartitionedObject {
 public:
  // ---- IMXTSceneObject ----
  bool IsDetachedCopy() const override { return false; }
  void Rebuild() override { StructureChanged(); }
  bool IsPostRender() const override { return false; }
  void Repaint() override { StructureChanged(); }
  bool HasFrameMode() const override { return false; }
  bool GetFrameMode() const override { return false; }
  void SetFrameMode(bool /*value*/) override {}
  bool GetVisible() const override { return TGLBaseSceneObject::GetVisible(); }
  void SetVisible(bool value) override { TGLBaseSceneObject::SetVisible(value); }
  void StructureChanged() override { TGLBaseSceneObject::StructureChanged(); }

  // ---- IMXTPartitionedObject (the tag object; CAD objects are kept in no octree) ----
  view::scene::TGLBaseSceneObject& PartitionedSceneObject() override { return *this; }
  void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const override;
  TMXTElementDrawObj* PartitionEDO() const override { return FTagEDO; }

  view::scene::TGLPlacementKind PlacementKind() const override {
    return view::scene::TGLPlacementKind::CADDrawing;
  }
  view::scene::TAABB LocalCullBox() const override;

 protected:
  // The box of what the object draws in its own frame; empty when unknown.
  virtual view::scene::TAABB DrawnBox() const { return {}; }

  TMXTElementDrawObj* FTagEDO = nullptr;
};

// The scene object of one CAD line, text or picture.
class TMXTCADElementDrawObj3D : public TMXTCADEDOBase3DObject {
 public:
  TMXTCADElementDrawObj3D() = default;

  // The box of the CAD object relative to the reference point; false without an object.
  virtual bool GetRelativeBox(TMXTBox3d& box) const;
  // What the object draws in its own frame (the reference point at its origin).
  virtual void DrawGeometry(view::scene::TGLRenderContext& /*ctx*/) {}
  // Binds the CAD object and takes its reference point.
  virtual void SetEdo(TMXTCADElementDrawObj* edo);
  TMXTCADElementDrawObj* GetEdo() const { return FEdo; }

  // The CAD object's colour; white without one.
  std::int32_t GetColor() const;
  bool GetSelected() const { return FSelected; }
  // A shown object redraws; a culled one has the aggregate that draws it redraw instead.
  void SetSelected(bool value);

  // Whether the object follows its CAD object's reference point on a structure change.
  bool FollowEdo = true;
  // Whether the CAD object's layer is shown (set by the drawing, read by the culling).
  bool LayerShown = true;
  // The aggregate that draws the CAD object while it is culled (its scene object redraws on
  // a selection change); nil when none. The aggregate itself is kept rather than its scene
  // object, which a scene clear may free while the link stands.
  TMXTCADHideEdosElementDrawObj* Aggregate = nullptr;

  const geom::THVNPoint3d& GetRefPoint() const { return FRefPoint; }
  void StructureChanged() override;
  void BuildList(view::scene::TGLRenderContext& ctx) override { DrawGeometry(ctx); }

 protected:
  view::scene::TAABB DrawnBox() const override;
  void TakeRefPoint();
  void MoveToRefPoint();

  TMXTCADElementDrawObj* FEdo = nullptr;
  geom::THVNPoint3d FRefPoint;
  bool FSelected = false;
};

class TMXTCADLineEdo3D : public TMXTCADElementDrawObj3D {
 public:
  void SetEdo(TMXTCADElementDrawObj* edo) override;
  void DrawGeometry(view::scene::TGLRenderContext& ctx) override;
  void DoRender(view::scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;
};

class TMXTCADTextEdo3D : public TMXTCADElementDrawObj3D {
 public:
  void SetEdo(TMXTCADElementDrawObj* edo) override;
  void DoRender(view::scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;
};

// A raster picture under the drawing: a textured quad whose picture the scene's decoder
// reads from the picture's file. A file that cannot be read leaves it without an image, and
// then nothing is drawn.
class TMXTCADImageEDO3D : public TMXTCADElementDrawObj3D {
 public:
  TMXTCADImageEDO3D();
  ~TMXTCADImageEDO3D() override;
  // Loads the picture's file and gives the picture its pixel size.
  void SetEdo(TMXTCADElementDrawObj* edo) override;
  bool GetRelativeBox(TMXTBox3d& box) const override;
  void BuildList(view::scene::TGLRenderContext& ctx) override;
  void DoRender(view::scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;
  view::scene::TGLPlacementKind PlacementKind() const override {
    return view::scene::TGLPlacementKind::CADPicture;
  }
  bool HasImage() const;
  TMXTCADImageEDO* GetPicture() const { return FPicture; }

 protected:
  // The picture's box reaching down to the quad under the floor.
  view::scene::TAABB DrawnBox() const override;

 private:
  std::unique_ptr<view::scene::TGLLibMaterial> FTexture;
  TMXTCADImageEDO* FPicture = nullptr;
};

// Draws the members of one culling aggregate: culled lines as plain segments (kind 0), culled
// texts as one stroke each (kind 1), the smallest objects as points (kind 2).
class TMXTCADHideEdos3D : public TMXTCADEDOBase3DObject {
 public:
  explicit TMXTCADHideEdos3D(TMXTCADHideEdosElementDrawObj* aggregate);
  TMXTCADHideEdosElementDrawObj* GetAggregate() const { return FAggregate; }
  bool IsFrozen() const { return FFrozen; }
  // While frozen the object neither rebuilds nor moves.
  void Freeze() { FFrozen = true; }
  // Takes structure changes again and rebuilds at the floor's elevation.
  void Thaw();
  void StructureChanged() override;
  void BuildList(view::scene::TGLRenderContext& ctx) override;

 private:
  TMXTCADHideEdosElementDrawObj* FAggregate = nullptr;
  bool FFrozen = false;
};

}  // namespace mxt
