#pragma once

// Elements with hand-made solids on a floor of the takeoff test model, their 3D objects, and
// a render of one object into a recording.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/record.h"
#include "engine/table.h"
#include "geom/solid_constructors.h"
#include "geom/solid_polyhedron.h"
#include "model/core/project_model_state.h"
#include "model/core/shape_kinds.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/custom_model_element.h"
#include "view/element/polyhedron_obj_3d.h"
#include "view/gl/gl_canvas.h"

namespace view::test {

// A state whose current type, slope and edge-value switches a test sets.
class TPolyViewState : public mxt::IMXTProjectModelState {
 public:
  std::int32_t GetCurElementTypeID() const override { return Current; }
  std::shared_ptr<zeb::IZEBRecord> GetCurFloorRecord() const override { return nullptr; }
  mxt::TMXTOffsetSetting GetOffsetSetting() const override { return {}; }
  std::uint8_t GetSubLayer(std::int32_t) const override { return 0; }
  bool GetSlopeDisplay(int family) const override { return Slopes.at(family); }
  bool GetEdgeValueDisplay(int which) const override { return EdgeValues.at(which); }
  std::int32_t Current = 0;
  std::array<bool, 5> Slopes{};
  std::array<bool, 2> EdgeValues{};
};

// A plan rectangle from (0, 0) to (width, depth); a face shape when asked.
class TPlanShape : public mxt::test::TTestShape {
 public:
  TPlanShape(double width, double top) : TTestShape(width, top) {}
};
class TFacePlanShape : public TPlanShape, public mxt::IMXTFaceShape {
 public:
  using TPlanShape::TPlanShape;
  int GetElevKind() const override { return 0; }
  bool IsFlatTop() const override { return true; }
};

// A plan rectangle anywhere.
class TRectShape : public TPlanShape {
 public:
  TRectShape(double x1, double y1, double x2, double y2) : TPlanShape(x2 - x1, 0) {
    FRect.Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
  }
  const geom::THVNMultiPolygon2d* GetOutline() override { return &FRect; }

 private:
  geom::THVNMultiPolygon2d FRect;
};

// An element whose body is the solid a test gives it; plain builds answer PlainSolid when set.
class TSolidEDO : public mxt::TMXTCustomModelEdo {
 public:
  std::unique_ptr<geom::THVNPolyhedron3d> Build3DBody(bool plain, double) override {
    ++Builds;
    Plains.push_back(plain);
    const geom::THVNPolyhedron3d& solid = plain && PlainSolid ? *PlainSolid : Solid;
    if (solid.IsEmpty()) return nullptr;
    return std::make_unique<geom::THVNPolyhedron3d>(solid);
  }
  mxt::TMXTElementDrawObj* GetParentEDO() const override { return Parent; }
  geom::THVNPolyhedron3d Solid;
  std::optional<geom::THVNPolyhedron3d> PlainSolid;
  mxt::TMXTElementDrawObj* Parent = nullptr;
  int Builds = 0;
  std::vector<bool> Plains;
};

// A box solid.
inline geom::THVNPolyhedron3d BoxSolid(double x1, double y1, double z1, double x2, double y2,
                                       double z2) {
  geom::THVNMultiPolygon2d plan;
  plan.Add(geom::THVNPolygon2d::FromBox({x1, y1, x2, y2}));
  return geom::MakePrism(plan, z1, z2 - z1);
}

class TPolyhedronFixture : public ::testing::Test {
 protected:
  static constexpr int kStdFloor = 4;  // three standard floors of 3 m

  void SetUp() override {
    mxt::test::AddRow(*Project->FindTable("Business", "Floor"), {{"ID", kStdFloor},
                                                                 {"RegionID", 1},
                                                                 {"StructuralElevation", 0.0},
                                                                 {"Height", 3.0},
                                                                 {"StdFloorCount", 3}});
  }

  // An element of the type on the floor with the solid as its body.
  TSolidEDO& Element(int type, const geom::THVNPolyhedron3d& solid, bool faceShape = false,
                     int floor = 1, std::unique_ptr<mxt::TMXTShape> ownShape = nullptr) {
    const int id = static_cast<int>(Elements.size()) + 1;
    auto types = Project->FindTable("Business", "ElementTypeDict");
    if (!types->ByID(type))
      mxt::test::AddRow(*types, {{"ID", type}, {"Code", "T" + std::to_string(type)}});
    auto rows = mxt::test::AddElement(*Project, id, type, floor, "E" + std::to_string(id));
    auto edo = std::make_unique<TSolidEDO>();
    std::unique_ptr<mxt::TMXTShape> shape;
    if (ownShape) {
      shape = std::move(ownShape);
    } else if (faceShape) {
      shape = std::make_unique<TFacePlanShape>(1000, 200);
    } else {
      shape = std::make_unique<TPlanShape>(1000, 200);
    }
    edo->Create(nullptr, std::move(shape), mxt::test::PropValuesOf(rows));
    edo->SetElementTypeID(type);
    edo->Solid = solid;
    geom::THVNPolyhedron3d box = solid;
    box.BuildBox();
    const auto& b = box.Box();
    edo->AssignBox({b.MinX, b.MinY, b.MinZ, b.MaxX, b.MaxY, b.MaxZ});
    // Found by its row, as the container's elements are.
    rows.EDO->SetUserObject(edo.get());
    Elements.push_back(std::move(edo));
    return *Elements.back();
  }

  std::unique_ptr<TMXTEDOPolyhedronObj3D> Object(mxt::TMXTElementDrawObj& edo) {
    auto made = CreatePolyhedronObj3D(edo);
    auto* poly = dynamic_cast<TMXTEDOPolyhedronObj3D*>(made.get());
    EXPECT_NE(poly, nullptr);
    made.release();
    std::unique_ptr<TMXTEDOPolyhedronObj3D> object(poly);
    object->SetModelState(State);
    object->RefreshFromEDO();
    object->StructureChanged();
    return object;
  }

  // One frame of the object, recorded.
  gl::TGLRecording Record(TMXTEDOPolyhedronObj3D& object, bool topView = false) {
    Flags.TopView = topView;
    Canvas.BeginRecord();
    scene::TGLRenderContext ctx;
    ctx.Canvas = &Canvas;
    ctx.CustomData = &Flags;
    object.Render(ctx);
    return Canvas.EndRecord();
  }

  // The distinct heights of the recorded vertices of one primitive kind.
  static std::set<long> Heights(const gl::TGLRecording& rec, gl::TGLPrimitive kind) {
    std::set<long> out;
    for (const auto& p : rec.Primitives) {
      if (p.Kind != kind) continue;
      for (int i = 0; i < p.Count; ++i) out.insert(std::lround(rec.Vertex(p.First + i)[2]));
    }
    return out;
  }
  static int VertexCount(const gl::TGLRecording& rec, gl::TGLPrimitive kind) {
    return rec.VertexCount[static_cast<int>(kind)];
  }

  std::shared_ptr<zeb::IZEBModel> Project = mxt::test::TakeoffModel();
  std::vector<std::unique_ptr<TSolidEDO>> Elements;
  std::shared_ptr<TPolyViewState> State = std::make_shared<TPolyViewState>();
  TMXTViewRenderFlags Flags;
  gl::TGLCanvas Canvas;
};

}  // namespace view::test
