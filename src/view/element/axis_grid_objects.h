#pragma once

// The scene objects of axis grids and auxiliary axes. Lines, leaders and dimension lines go
// into the object's display list; dimension texts and the axis names in circles are drawn
// every frame over the scene in window pixels, because where they go depends on the view: a
// name whose axis end lies outside the view is pulled back along the axis to 13 pixels inside
// the border.
//
// An object keeps its element and the view's editor service unowned. The scene service hands
// each object the editor service of its view when it files it and takes it back (nil) when
// the view goes.
//
// Geometry of a grid: the element's axis curves are in grid coordinates. Unless the object
// draws in absolute coordinates, the object's frame is the grid frame moved by minus the
// grid's insertion point and mirrored as the element mirrors; the object itself stands at the
// point shape's insertion point, turned by its angle, so that the lines land where the
// element's own model conversion puts them. Texts and labels are placed in model coordinates
// and projected through the editor service.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "geom/curve.h"
#include "model/core/element_draw_obj.h"
#include "model/elements/axis_grid_element.h"
#include "view/element/scene_service.h"
#include "view/scene/custom_scene_obj.h"
#include "view/scene/edo_editor_service.h"

namespace mxt {
class TMXTAssitAxisEDO;
}  // namespace mxt

namespace view {

inline constexpr double kAxisLabelRadius = 13;  // pixels
inline constexpr int kAxisTextSize = 13;
inline constexpr std::uint32_t kAxisSelectedColor = 0xFF0000;
inline constexpr std::uint32_t kAxisGridDefaultColor = 255;
inline constexpr std::uint32_t kAssitAxisDefaultColor = 128;
inline constexpr std::uint32_t kAxisNewColor = 0xFFFFFF;
// A label that was not drawn keeps this place.
inline constexpr double kAxisNoLabel = -std::numeric_limits<double>::infinity();

// A window point (pixels, y downwards).
struct TAxisScreenPoint {
  double X = kAxisNoLabel, Y = kAxisNoLabel;
  bool Placed() const { return X != kAxisNoLabel; }
};

struct TAxisLineInfo {
  bool Selected = false;
  mxt::TMXTAxisEDO* Axis = nullptr;
  bool ClockWise = false;
  double OwnDimLength = 0;
  double PairedDimLength = 0;
  mxt::TMXTAxis* Paired = nullptr;
};

struct TAxisDimensionInfo {
  mxt::TMXTAxis* Axis = nullptr;
  std::unique_ptr<geom::THVNCustomLine2d> Curve;  // in the object's frame
  geom::THVNVector2d TextPosition;                // model coordinates
  double TextAngle = 0;                           // radians
  std::string Text;
};

// The leader of one labelled axis end and where its name goes on the window.
struct TAxisLabelRequest {
  geom::THVNVector2d End;        // the axis end, model coordinates
  geom::THVNVector2d Direction;  // unit, outward, model coordinates
  double LeaderLength = 0;
  double Elevation = 0;
  // The axis curve's plan box (model coordinates): no label while its image misses the view.
  geom::THVNBox2d CurveBox;
  // For an arc axis: the axis (model coordinates) and which end is labelled. A label whose
  // axis end lies outside the view then goes where the projected arc enters the view, so
  // that it stays on the axis.
  const geom::THVNCustomLine2d* Arc = nullptr;
  bool AtStart = true;
};

namespace AxisDrawing {
// length x 16 / (the smaller viewport side - 16); a viewport side of 16 pixels or less keeps
// the length as it is (no division by zero or a negative scale).
double PixelScale(double length, int viewportWidth, int viewportHeight);
// The label's centre: 13 pixels beyond the projected leader end along the projected leader,
// pulled back along that line onto the viewport shrunk by 13 pixels when it lies outside;
// for an arc axis whose end lies outside that shrunk viewport, the first point where the
// projected arc, followed from that end, reaches it. Not placed when the curve's box misses
// the view or no such point exists.
TAxisScreenPoint PlaceLabel(const scene::IMXTEdoEditorService& service, int width, int height,
                            const TAxisLabelRequest& request);
// A line from the point along the direction for the length, at height z.
void DrawLeader(view::gl::TGLCanvas& canvas, const geom::THVNVector2d& from,
                const geom::THVNVector2d& direction, double length, double z);
// A 45-degree tick through the point across a curve of the given direction: from point +
// half x the turned unit vector to point - half x it.
void DrawTick(view::gl::TGLCanvas& canvas, const geom::THVNVector2d& point,
              const geom::THVNVector2d& direction, double half, double z);
void DrawCurve(view::gl::TGLCanvas& canvas, const geom::THVNCustomLine2d& curve, double z);
// The element's display-style SolidColor; fallback without a style.
std::uint32_t StyleColor(const mxt::TMXTElementDrawObj* edo, std::uint32_t fallback);
// Seen from above and not in frame mode, axes draw over the model: no depth test.
bool DepthTestOff(const scene::TGLRenderContext& ctx);
// In walk mode the camera is a perspective eye inside the model, where points behind it
// project to meaningless window places: dimension texts are left out.
bool TextsOff(const scene::TGLRenderContext& ctx);
// The width of an auxiliary axis's extent band: 2 mm, or the viewport's smaller side (at
// least 2) for an axis labelled at an end but without a name.
double AuxBandWidth(int labelEnds, bool named, int viewportWidth, int viewportHeight);
}  // namespace AxisDrawing

// A scene object that draws through its view and is an element's scene object.
class TMXTAxisSceneObjectBase : public scene::TGLLineBase,
                                public scene::IMXTPartitionedObject,
                                public scene::IMXTEditorServiceClient,
                                public mxt::IMXTSceneObject {
 public:
  ~TMXTAxisSceneObjectBase() override;
  scene::IMXTEdoEditorService* GetScene() const { return FService; }

  // ---- IMXTPartitionedObject ----
  TGLBaseSceneObject& PartitionedSceneObject() override { return *this; }

  // ---- IMXTSceneObject ----
  bool IsDetachedCopy() const override { return false; }
  void Rebuild() override { StructureChanged(); }
  void StructureChanged() override;
  bool IsPostRender() const override { return false; }
  void Repaint() override { StructureChanged(); }
  bool HasFrameMode() const override { return false; }
  bool GetFrameMode() const override { return false; }
  void SetFrameMode(bool) override {}
  bool GetVisible() const override { return TGLBaseSceneObject::GetVisible(); }
  void SetVisible(bool value) override { TGLBaseSceneObject::SetVisible(value); }

 protected:
  // The changes made while one lives reach the host of the object's scene once, at its end.
  class TUpdateBracket {
   public:
    explicit TUpdateBracket(const scene::TGLBaseSceneObject& object) : FScene(object.Scene()) {
      if (FScene) FScene->BeginUpdate();
    }
    ~TUpdateBracket() {
      if (FScene) FScene->EndUpdate();
    }
    TUpdateBracket(const TUpdateBracket&) = delete;
    TUpdateBracket& operator=(const TUpdateBracket&) = delete;

   private:
    scene::TGLScene* FScene;
  };
  // The viewport of the service (0 x 0 without one).
  void Viewport(int& width, int& height) const;
  scene::IMXTEdoEditorService* FService = nullptr;
};

class TMXTGLSAxisGrid : public TMXTAxisSceneObjectBase, public mxt::IMXTAxisLabelAllowance {
 public:
  TMXTGLSAxisGrid();
  ~TMXTGLSAxisGrid() override;

  bool AbsoluteCoordinates = false;
  double Elevation = 0;

  void AssignAxisGrid(mxt::TMXTCustomAxisGrid* grid, mxt::TMXTAxisGridEDO* element);
  void SetScene(scene::IMXTEdoEditorService* service) override;
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool value);
  void SetAxisSelected(const mxt::TMXTAxisEDO* axis, bool value);
  double PixelScale(double length) const;
  // No room without a view.
  double LabelAllowance(double length) const override { return FService ? PixelScale(length) : 0; }

  mxt::TMXTAxisGridEDO* Element() const { return FElement; }
  const std::vector<TAxisLineInfo>& AxisInfos() const { return FAxisInfos; }
  const std::vector<std::unique_ptr<TAxisDimensionInfo>>& DimensionInfos() const {
    return FDimInfos;
  }
  // Two per axis info (start, end), as the last frame placed them.
  const std::vector<TAxisScreenPoint>& LabelPlaces() const { return FLabelPlaces; }
  const std::array<double, 3>& ExtentLow() const { return FExtentLow; }
  const std::array<double, 3>& ExtentHigh() const { return FExtentHigh; }
  // The element's box for a stored element; for a new one the box of its point shape's first
  // outline polygon, from the floor's structural elevation to 100 above; else +-1 about the
  // object's position.
  void GetSceneBox(std::array<double, 3>& low, std::array<double, 3>& high) const;

  // ---- scene ----
  void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const override {
    GetSceneBox(low, high);
  }
  mxt::TMXTElementDrawObj* PartitionEDO() const override;
  scene::TAABB LocalCullBox() const override;
  scene::TGLPlacementKind PlacementKind() const override {
    return scene::TGLPlacementKind::AxisGrid;
  }
  void BuildList(scene::TGLRenderContext& ctx) override;
  void DoRender(scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;

 private:
  void BuildAxisInfos();
  void ComputeExtent();
  void ApplyLineColor();
  void DrawAxes(scene::TGLRenderContext& ctx);
  void DrawDimensionTexts(scene::TGLRenderContext& ctx);
  void DrawAxisLabels(scene::TGLRenderContext& ctx);
  // The curve in the object's frame, and in model coordinates.
  std::unique_ptr<geom::THVNCustomLine2d> ToObject(const geom::THVNCustomLine2d& grid) const;
  std::unique_ptr<geom::THVNCustomLine2d> ToModel(const geom::THVNCustomLine2d& grid) const;
  // Outward direction at an axis end (grid frame), a zero one replaced as the grid says.
  geom::THVNVector2d EndDirection(const TAxisLineInfo& info, const geom::THVNCustomLine2d& line,
                                  bool atStart) const;
  double LeaderLength(const TAxisLineInfo& info, const geom::THVNCustomLine2d& line,
                      bool atStart) const;
  void UpdateLeaf();

  mxt::TMXTCustomAxisGrid* FGrid = nullptr;
  mxt::TMXTAxisGridEDO* FElement = nullptr;
  bool FSelected = false;
  std::array<double, 3> FExtentLow{0, 0, 0}, FExtentHigh{0, 0, 0.5};
  std::vector<TAxisLineInfo> FAxisInfos;
  std::vector<std::unique_ptr<TAxisDimensionInfo>> FDimInfos;
  std::vector<TAxisScreenPoint> FLabelPlaces;
};

struct TAssitAxisDrawDynInfo {
  std::unique_ptr<geom::THVNCustomLine2d> Curve;
  std::string Text;
  geom::THVNVector2d TextPosition;
  double TextAngle = 0;
};

class TMXTGLSAssitAxis : public TMXTAxisSceneObjectBase {
 public:
  TMXTGLSAssitAxis();
  ~TMXTGLSAssitAxis() override;

  void AssignAxis(mxt::TMXTAssitAxisEDO* element);
  void SetScene(scene::IMXTEdoEditorService* service) override;
  bool GetSelected() const { return FSelected; }
  void SetSelected(bool value);
  void UpdateColor();
  std::uint32_t ColorWin() const { return FColor; }
  // What it draws changed: the extent follows before the next frame culls it.
  void StructureChanged() override;

  mxt::TMXTAssitAxisEDO* Element() const { return FElement; }
  const std::vector<TAssitAxisDrawDynInfo>& DrawInfos() const { return FDrawInfos; }
  const TAxisScreenPoint& StartLabel() const { return FLabels[0]; }
  const TAxisScreenPoint& EndLabel() const { return FLabels[1]; }
  const std::array<double, 3>& ExtentLow() const { return FExtentLow; }
  const std::array<double, 3>& ExtentHigh() const { return FExtentHigh; }
  // Rebuilds the dimensions from the element (dropping its stale references).
  void BuildDimensions();
  // Window overlay of this axis: its texts, then (texturing off) its label circles.
  void DrawTexts(scene::TGLRenderContext& ctx);
  void DrawLabelCircles(scene::TGLRenderContext& ctx);

  // ---- scene ----
  void GetLocalBox(std::array<double, 3>& low, std::array<double, 3>& high) const override {
    low = FExtentLow;
    high = FExtentHigh;
  }
  mxt::TMXTElementDrawObj* PartitionEDO() const override;
  scene::TAABB LocalCullBox() const override;
  scene::TGLPlacementKind PlacementKind() const override {
    return scene::TGLPlacementKind::AssistAxis;
  }
  void BuildList(scene::TGLRenderContext& ctx) override;

 private:
  void ComputeExtent();
  void AddParallelDimension(const geom::THVNCustomLine2d& axis,
                            const geom::THVNCustomLine2d& reference, int code);
  void AddPointAngleDimension(const geom::THVNCustomLine2d& axis, const geom::THVNVector2d& p,
                              double angleDegrees);
  void AddAxisAngleDimension(const geom::THVNCustomLine2d& axis,
                             const geom::THVNCustomLine2d& reference, const geom::THVNVector2d& p,
                             double angleDegrees);
  void AddRotationDimension(const geom::THVNCustomLine2d& axis,
                            const geom::THVNCustomLine2d& reference, double radius,
                            double angleDegrees, int code);
  void Add(std::unique_ptr<geom::THVNCustomLine2d> curve, std::string text);
  void DrawDimensions(view::gl::TGLCanvas& canvas, double z);

  mxt::TMXTAssitAxisEDO* FElement = nullptr;
  bool FSelected = false;
  std::uint32_t FColor = kAssitAxisDefaultColor;
  std::array<double, 3> FExtentLow{0, 0, 0}, FExtentHigh{0, 0, 1};
  std::vector<TAssitAxisDrawDynInfo> FDrawInfos;
  std::unique_ptr<geom::THVNCustomLine2d> FAxisCurve;
  std::array<TAxisScreenPoint, 2> FLabels;
};

// The container of a view's auxiliary axes: it renders them, then the window overlay of all
// of them at once.
class TMXTGLSAssitAxises : public TMXTDummyCube {
 public:
  void DoRender(scene::TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;
};

// Registers the scene objects of axis grids (74), auxiliary axes (75) and size marks (99).
void InstallAxisSceneObjects();
// Shows a selection change in the axis objects: a single axis (250) in its grid's object, a
// grid, an auxiliary axis or a size mark in its own. False for any other element.
bool MarkAxisObjectSelected(mxt::TMXTElementDrawObj& edo, bool on);

}  // namespace view
