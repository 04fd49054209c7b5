#pragma once

// A drawing of its own (no project, no index-free import) with helpers that put lines, arcs
// and texts on its layers, and a view whose visible region and scale a test sets: it is the
// program's scene viewer with its region and projection replaced, so the objects the drawing
// shows go into a real scene through the viewer's own scene service.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "cad/cad_container.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_scene_objects_3d.h"
#include "cad/cad_view_culling.h"
#include "geom/curve.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "view/element/scene_viewer.h"

namespace mxt::test {

// Shows the plan region [Low, High]; while it has a render buffer, its projection multiplies
// plan coordinates by PixelsPerUnit (a top view); without one, points stay as they are.
class TCADTestView : public view::element::TMXTSceneViewer {
 public:
  geom::THVNPoint3d Low{0, 0, 0};
  geom::THVNPoint3d High{1000, 1000, 0};
  double PixelsPerUnit = 1;
  bool HasBuffer = true;
  int Brackets = 0;

  void ShowRegion(double x1, double y1, double x2, double y2) {
    Low = {x1, y1, 0};
    High = {x2, y2, 0};
  }
  bool GetViewBox(geom::THVNPoint3d& low, geom::THVNPoint3d& high) const override {
    low = Low;
    high = High;
    return true;
  }
  void SaveMatrices() override {
    FKept = HasBuffer;
    ++Brackets;
  }
  void ReleaseSavedMatrices() override {
    FKept = false;
    --Brackets;
  }
  void ProjectWithSavedMatrices(std::array<float, 4>* points, int count) const override {
    if (!FKept) return;
    for (int i = 0; i < count; ++i) {
      points[i][0] = static_cast<float>(points[i][0] * PixelsPerUnit);
      points[i][1] = static_cast<float>(points[i][1] * PixelsPerUnit);
    }
  }

 private:
  bool FKept = false;
};

class TCADDrawingFixture {
 public:
  TCADDrawingFixture() : Drawing(nullptr, false, nullptr, nullptr) {}

  TMXTCADLineEDO* Line(const std::string& layer, double x1, double y1, double x2, double y2,
                       std::int32_t colour = 0x00FF00, std::uint8_t style = 0, double width = 0) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(
        std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{x1, y1}, geom::THVNVector2d{x2, y2}));
    return Drawing.AddLine(layer, style, std::move(shape), colour, width);
  }
  // A counter-clockwise half circle of radius r from (x - r, y) to (x + r, y) through
  // (x, y - r).
  TMXTCADLineEDO* HalfCircle(const std::string& layer, double x, double y, double r,
                             std::int32_t colour = 0x00FF00) {
    auto shape = std::make_unique<TMXTLineShape>();
    shape->SetLine(std::make_unique<geom::THVNArc2d>(
        geom::THVNVector2d{x - r, y}, r, geom::THVNArcType::CCW, geom::THVNVector2d{x + r, y}));
    return Drawing.AddLine(layer, 0, std::move(shape), colour, 0);
  }
  TMXTCADTextEDO* Text(const std::string& layer, const std::string& text, double x, double y,
                       double height, std::uint8_t horzAlign = cadha::Left, double angle = 0,
                       std::int32_t colour = 0x0000FF) {
    auto shape = std::make_unique<TMXTPointShape>();
    shape->SetInsertPoint3d({x, y, 0});
    shape->SetAngle(angle);
    return Drawing.AddText(layer, text, std::move(shape), colour, cadva::Bottom, horzAlign, height);
  }

  static TMXTCADElementDrawObj3D* ObjectOf(TMXTCADElementDrawObj* edo) {
    return dynamic_cast<TMXTCADElementDrawObj3D*>(edo->GetSceneObjectIfAny());
  }
  TMXTCADHideEdosElementDrawObj& Aggregate(std::uint8_t kind) {
    return *Drawing.GetHideEdosContainer()->GetItem(kind);
  }
  // The kind of aggregate that draws the object, -1 for none.
  int AggregateKindOf(TMXTCADElementDrawObj* edo) {
    for (std::uint8_t kind = 0; kind < 3; ++kind)
      if (Aggregate(kind).HasMember(edo)) return kind;
    return -1;
  }

  TMXTCADEdoContainer Drawing;
};

}  // namespace mxt::test
