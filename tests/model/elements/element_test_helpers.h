#pragma once

// Helpers the element tests share: property values that answer stored texts, elements on a
// floor, simple outlines and shapes, volumes. One copy here, so that files compiled together in
// one batch keep no look-alike helpers of their own that a call could pick by mistake.

#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>

#include "engine/record.h"
#include "geom/polygon.h"
#include "geom/solid_polyhedron.h"
#include "model/core/element_draw_obj.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {

inline constexpr double kM3 = 1e9;  // mm³ in a m³
inline constexpr double kPi = std::numbers::pi;

using TTexts = std::map<std::string, std::string, std::less<>>;
using TInts = std::map<std::string, std::int32_t, std::less<>>;
using TFloats = std::map<std::string, double, std::less<>>;

// Map values that also answer stored texts (elevation expressions and the like).
class TTextValues : public TMapPropValues {
 public:
  std::string GetStoredString(std::string_view name) const override {
    auto it = Texts.find(name);
    return it == Texts.end() ? std::string() : it->second;
  }
  bool HasField(std::string_view name) const override {
    return Texts.count(name) || TMapPropValues::HasField(name);
  }
  std::map<std::string, std::string, std::less<>> Texts;
};

// An element of class T that stands on the given floor row.
template <class T>
class TOnFloor : public T {
 public:
  std::shared_ptr<zeb::IZEBRecord> GetFloorRecord() const override { return Floor; }
  std::shared_ptr<zeb::IZEBRecord> Floor;
};

// A scene object that counts structure changes and keeps its visibility.
class TCountingSceneObject : public IMXTSceneObject {
 public:
  bool IsDetachedCopy() const override { return false; }
  void Rebuild() override {}
  void StructureChanged() override { ++Rebuilt; }
  bool IsPostRender() const override { return false; }
  void Repaint() override {}
  bool HasFrameMode() const override { return false; }
  bool GetFrameMode() const override { return false; }
  void SetFrameMode(bool) override {}
  bool GetVisible() const override { return Visible; }
  void SetVisible(bool value) override { Visible = value; }
  bool Visible = true;
  int Rebuilt = 0;
};

// The axis-aligned outline between two corners.
inline std::unique_ptr<geom::THVNMultiPolygon2d> BoxOutline(double x1, double y1, double x2,
                                                            double y2) {
  auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
  outline->Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
  return outline;
}

// A face shape over that outline.
inline std::unique_ptr<TMXTFaceShape> BoxShape(double x1, double y1, double x2, double y2) {
  auto shape = std::make_unique<TMXTFaceShape>();
  shape->SetOutline(BoxOutline(x1, y1, x2, y2));
  return shape;
}

// A 500 x 500 section centred on the insert point.
inline const geom::THVNMultiPolygon2d& Square500() {
  static const geom::THVNMultiPolygon2d section = [] {
    geom::THVNMultiPolygon2d s;
    s.Add(geom::THVNPolygon2d::FromBox({-250, -250, 250, 250}));
    return s;
  }();
  return section;
}

// A body's volume in mm³, -1 without a body.
inline double VolumeOf(const std::unique_ptr<geom::THVNPolyhedron3d>& body) {
  return body ? body->GetVolume() : -1;
}

// A body's volume in m³, -1 without a body.
inline double VolumeM3(const std::unique_ptr<geom::THVNPolyhedron3d>& body) {
  return body ? body->GetVolume() / kM3 : -1;
}

}  // namespace mxt::test
