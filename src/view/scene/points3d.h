#pragma once

// Temporary geometry that tools draw over the model view: picked points, rubber-band lines
// and arcs, outlines and filled areas. All draw with the depth test off, so they stay visible
// over the model; inverted marks take the inverse of the colour under them.
//
// Lists that own their curves or polygons free them on removal, on Clear and when the object
// goes; others leave them to the caller. Every change of content redraws on the next frame.

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "geom/solid_point.h"
#include "view/scene/scene_object.h"

namespace geom {
class THVNCustomLine2d;
class THVNPolygon2d;
class THVNMultiPolygon2d;
class THVNCircle2d;
struct THVNVector2d;
}  // namespace geom

namespace mxt {
class IMXTProjectModelState;
}

namespace view::scene {

class TMXTLineBase3D : public TGLLineBase {
 public:
  TMXTLineBase3D();
  // The height (mm) at which polygons draw.
  double ZLevel = 0;
  // A Windows colour (red in the low byte), opaque.
  void SetLineColorWin(std::uint32_t color);
  std::uint32_t LineColorWin() const;
};

class TMXTPoints3D : public TMXTLineBase3D {
 public:
  TMXTPoints3D();

  std::uint8_t PointStyle = 0;  // 0 cross, 1 filled square; other styles draw nothing
  bool Inverted = true;
  std::int32_t PointSize = 5;  // pixels

  int AddPoint2D(const geom::THVNVector2d& point);
  int AddPoint3D(const geom::THVNPoint3d& point);
  void Clear();
  int GetCount() const { return static_cast<int>(FPoints.size()); }
  geom::THVNVector2d GetPoint2D(int index) const;

  // Half of a mark of s pixels in world units under the current view (the distance between
  // the world points of window points (0, 0) and (s / sqrt 2, s / sqrt 2)).
  static double GetWorldSize(const TGLRenderContext& ctx, double s);
  void BuildList(TGLRenderContext& ctx) override;

 private:
  std::vector<geom::THVNPoint3d> FPoints;
};

class TMXTines3D : public TMXTLineBase3D {
 public:
  static constexpr double kUnsetElevation = -2147483647.0;

  // With ownsObjects the object frees the curves it holds.
  TMXTines3D(std::shared_ptr<mxt::IMXTProjectModelState> modelState, bool ownsObjects);
  ~TMXTines3D() override;

  bool Inverted = true;
  double Elevation = kUnsetElevation;  // mm
  bool Dashed = false;

  virtual void Clear();
  virtual int GetCount() const { return static_cast<int>(FCurves.size()); }
  // Appends the curve and answers its index; a curve already held is removed instead (freed
  // when owned) and -1 answered.
  virtual int AddLine(geom::THVNCustomLine2d* curve);
  // The index the curve had; -1 when it was not held.
  virtual int RemoveLine(geom::THVNCustomLine2d* curve);
  // Nil when the index is out of range.
  geom::THVNCustomLine2d* GetLine(int index) const;

  // The height by which the drawing is lifted: in top view the Elevation (10 mm above the
  // current floor's top when unset), otherwise the current floor's structural elevation.
  double LiftHeight() const;
  void DoRender(TGLRenderContext& ctx, bool renderSelf, bool renderChildren) override;
  void BuildList(TGLRenderContext& ctx) override;

 private:
  void FreeCurve(geom::THVNCustomLine2d* curve);
  std::shared_ptr<mxt::IMXTProjectModelState> FModelState;
  bool FOwns;
  std::vector<geom::THVNCustomLine2d*> FCurves;
};

class TMXTPloygon3D : public TMXTLineBase3D {
 public:
  using TItem = std::variant<geom::THVNPolygon2d*, geom::THVNMultiPolygon2d*, geom::THVNCircle2d*>;

  explicit TMXTPloygon3D(bool ownsObjects);
  ~TMXTPloygon3D() override;

  bool Filled = false;

  void AddPolygon(geom::THVNPolygon2d* polygon);
  void AddPolygon(geom::THVNCircle2d* circle);
  void AddMultiPolygon(geom::THVNMultiPolygon2d* multiPolygon);
  void Clear();
  int GetCount() const { return static_cast<int>(FItems.size()); }

  void BuildList(TGLRenderContext& ctx) override;
  // One polygon's edges, or a circle, at ZLevel.
  void DrawOutline(TGLRenderContext& ctx, const TItem& item) const;

 private:
  void FreeItem(const TItem& item);
  bool FOwns;
  std::vector<TItem> FItems;
};

}  // namespace view::scene
