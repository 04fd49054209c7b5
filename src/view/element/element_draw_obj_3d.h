#pragma once

// The scene object that shows one element draw object (EDO) in a 3D view. It decides how the
// element looks: colour and opacity from its display style and the model's display state,
// the selection highlight, frame (outline) mode, the material texture of wall-face
// finishes, the direction flag of line elements and its label. Geometry and drawing belong
// to the subclasses of the polyhedron family; this class draws nothing itself.
//
// The EDO owns its object (IMXTSceneObject); the object keeps its EDO unowned and is bound
// to it once (SetEDO). Colours here are (red, green, blue) bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "geom/solid_point.h"
#include "geom/vector2d.h"
#include "model/core/element_draw_obj.h"
#include "view/element/edo_group_key.h"
#include "view/scene/custom_scene_obj.h"

namespace mxt {
class IMXTProjectModelState;
}
namespace zeb {
class IZEBModel;
}

namespace view {

using TRGB = std::array<std::uint8_t, 3>;

inline constexpr TRGB kSelectedColour{0, 128, 255};
inline constexpr TRGB kSelectedFinishColour{181, 218, 255};
inline constexpr TRGB kSlopedColour{128, 0, 128};
inline constexpr TRGB kParamStairColour{255, 128, 64};
inline constexpr TRGB kWhiteColour{255, 255, 255};
// An element that validation marked as failing.
inline constexpr TRGB kInvalidColour{255, 0, 0};

// What a label shows and where: anchor in model millimetres, angle in radians.
struct TMXTElementLabel {
  bool Valid = false;
  std::string Text;
  geom::THVNPoint3d Anchor;
  double Angle = 0;
  bool Centered = true;
  bool Offset = false;
  geom::THVNVector2d OffsetDirection;
};

class TMXTElementDrawObj3D : public scene::TPostRenderObject, public mxt::IMXTSceneObject {
 public:
  TMXTElementDrawObj3D();
  ~TMXTElementDrawObj3D() override;

  // ---- binding ----
  // Binds the EDO once; a second call is ignored.
  void SetEDO(mxt::TMXTElementDrawObj* edo);
  mxt::TMXTElementDrawObj* GetEDO() const { return FEDO; }
  // The EDO's type, or its parent's for a unit of a complex element.
  std::int32_t GetElementType() const { return FElementType; }
  bool IsSecondary() const { return FSecondary; }
  // The model state the object reads (current element type, slope switches, top view): the
  // view's when one is set, else that of the EDO's container.
  void SetModelState(std::shared_ptr<mxt::IMXTProjectModelState> state) {
    FModelState = std::move(state);
  }
  const mxt::IMXTProjectModelState* ModelState() const;

  // ---- look ----
  bool GetFrameMode() const override { return FFrameMode; }
  void SetFrameMode(bool value) override;
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool value);
  bool GetShowDirection() const { return FShowDirection; }
  void SetShowDirection(bool value);
  // Percent opacity (100 opaque).
  int GetTransparency() const;
  void GetDrawColour(int& transparency, TRGB& colour) const;
  // A colour a view paints the element in while it needs to (selection still wins); it
  // belongs to this object only, never to the element's stored display style.
  void SetPaintColour(std::optional<TRGB> colour);
  const std::optional<TRGB>& PaintColour() const { return FPaintColour; }
  bool SlopeDisplayApplies() const;
  bool HasSlopedTop(bool useParent) const;
  // The ambient colour the material took at its last refresh.
  const TRGB& AmbientColour() const { return FAmbient; }
  // The element needs drawing again in its group.
  void MarkChanged();
  bool NeedsRegroup() const { return FRegroup; }
  void ClearRegroup() { FRegroup = false; }
  void RefreshFromEDO() override;
  // Placement changed: regroup and file the leaf's box anew.
  void PlacementChanged();

  // ---- virtual operations of the family ----
  // Grouped floor rendering: the key of alike objects, the vertices captured once, the
  // captured drawing (for picking) and the slope annotations drawn per member.
  virtual void BuildGroupKey();
  virtual void CaptureGeometry(scene::TGLRenderContext& ctx);
  virtual void DrawCaptured(scene::TGLRenderContext& ctx);
  virtual void DrawMemberAnnotations(scene::TGLRenderContext& /*ctx*/) {}
  // Draws one part of what is captured (0: lines, or triangles when filled; 1: stippled
  // faces or brick moulds; 2: direction arrows) with the canvas; nothing here.
  virtual void DrawCapturePart(scene::TGLRenderContext& /*ctx*/, int /*part*/) {}
  // Around the parts of one capture: the geometry is built before and freed after.
  virtual void PrepareCapture(scene::TGLRenderContext& /*ctx*/) {}
  virtual void FinishCapture() {}
  // Top-view overlays of a floor: the brick moulds in the current colour, and the plan
  // outline (nothing when the object has none).
  virtual void DrawBrickMoulds(scene::TGLRenderContext& /*ctx*/) {}
  virtual void DrawPlanOutline(scene::TGLRenderContext& /*ctx*/) {}
  TMXTGroupState& Grouping() { return FGrouping; }
  const TMXTGroupState& Grouping() const { return FGrouping; }
  // Minimum and maximum corner; false (and the empty box) here.
  virtual bool GetBox3D(geom::THVNPoint3d& low, geom::THVNPoint3d& high) const;
  virtual bool IsLabelAllowed() const;
  virtual bool IsEDOObject() const { return true; }
  virtual bool IsNotRegion() const { return FElementType != 78; }
  virtual bool IsVoidElement() const;
  scene::TGLPlacementKind PlacementKind() const override {
    return scene::TGLPlacementKind::Element;
  }

  // The element's box, for culling and the space-partition leaf.
  void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const override;

  // ---- label ----
  // Fills the label from the EDO; called after every build of the geometry.
  void PrepareLabel();
  // The label may be drawn: its type's name flag is on, it is no composite member and has
  // no parametric parent.
  bool IsLabelShown() const;
  // Writes the label at its window point when valid and zoomScale > 3.
  void DrawLabel(scene::TGLRenderContext& ctx, int zoomScale);
  const TMXTElementLabel& Label() const { return FLabel; }
  // The text the label writes now ("[id]" after the name with ShowEDONameWithID).
  std::string LabelText() const;
  // The label's anchor as drawn: moved along its offset by 16700 / sceneScale, raised by
  // 10000 in top view.
  geom::THVNPoint3d LabelPoint(double sceneScale, bool topView) const;

  // ---- IMXTSceneObject ----
  bool IsDetachedCopy() const override { return false; }
  void Rebuild() override { StructureChanged(); }
  void StructureChanged() override {
    FGrouping.Stale = true;
    FRegroup = true;
    TGLBaseSceneObject::StructureChanged();
  }
  bool IsPostRender() const override { return true; }
  void Repaint() override { RefreshFromEDO(); }
  bool HasFrameMode() const override { return true; }
  bool GetVisible() const override { return TGLBaseSceneObject::GetVisible(); }
  void SetVisible(bool value) override { TGLBaseSceneObject::SetVisible(value); }

 protected:
  // The model's current element type; -1 without a model state.
  std::int32_t CurrentElementType() const;
  void ApplyTexture();

  bool FRegroup = false;
  bool FCapturedInTopView = true;
  bool FFrameMode = false;
  bool FSelected = false;
  bool FShowDirection = false;
  mxt::TMXTElementDrawObj* FEDO = nullptr;
  bool FSecondary = false;
  TMXTElementLabel FLabel;
  bool FParamStair = false;
  bool FNoParamParent = true;
  std::int32_t FElementType = -1;
  TRGB FAmbient = kWhiteColour;
  std::optional<TRGB> FPaintColour;
  std::shared_ptr<mxt::IMXTProjectModelState> FModelState;
  TMXTGroupState FGrouping;
};

// The material library of a model's 3D views (the wall finishes' textures); one per model,
// made on first need and kept while an object draws with it. Nil for a nil model.
std::shared_ptr<scene::TGLMaterialLibrary> ModelMaterialLibrary(const zeb::IZEBModel* model);

// 0 to 16: how far edges and plan faces of a type are lifted above those of others.
// state: the model state to read (nil: the EDO container's).
int GetDrawRank(const mxt::TMXTElementDrawObj& edo,
                const mxt::IMXTProjectModelState* state = nullptr);
// Units (reference kind 3) among a composite's sub-EDOs, and the n-th of them (nil when none).
int UnitSubEDOCount(const mxt::TMXTElementDrawObj& edo);
mxt::TMXTElementDrawObj* UnitSubEDO(const mxt::TMXTElementDrawObj& edo, int index);
// The reading angle of a text: never upside down.
double NormalizeTextAngle(double angle);

// The element 3D object of the EDO's type (polyhedron_obj_3d.h), bound and refreshed.
std::unique_ptr<TMXTElementDrawObj3D> CreatePolyhedronObj3D(mxt::TMXTElementDrawObj& edo);

// Makes the element model ask CreatePolyhedronObj3D for every element's scene object but
// axis grids, auxiliary axes and size marks, which get their own (axis_grid_objects.h), and
// shows a selected element highlighted in its object.
void InstallElementSceneObjects();

}  // namespace view
