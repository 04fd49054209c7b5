// Post-cast strips in a takeoff model: their elevations by the floors of their region, and
// bodies made of the cast-in-place structure they cross.

#include "model/elements/post_cast_strip.h"

#include <gtest/gtest.h>

#include "engine/model.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/elements/beam_elements.h"
#include "model/elements/slab_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// Materials are read through GetString.
class TStripMaterialValues : public TRowPropValues {
 public:
  std::string GetString(std::string_view name) const override { return GetStoredString(name); }
};

class PostCastStrips : public TElementsInModel<TStripMaterialValues> {
 protected:
  PostCastStrips() : TElementsInModel({15, 19, 63}) {}

  void SetUp() override {
    TElementsInModel::SetUp();
    // A region of three floors, first row on top: 6.0, 3.0 and 0.0 m, each 3.0 m high.
    auto floors = Model->FindTable("Business", "Floor");
    for (auto [id, elevation] : std::vector<std::pair<int, double>>{{10, 6.0}, {11, 3.0}, {12, 0}})
      AddRow(*floors, {{"ID", id},
                       {"RegionID", 5},
                       {"StructuralElevation", elevation},
                       {"Height", 3.0},
                       {"StdFloorCount", 1}});
  }

  template <class T>
  T& Add(int type, TElementProps props, std::unique_ptr<TMXTShape> shape, int floor = 11) {
    std::shared_ptr<TStripMaterialValues> values;
    return Make<T>(type, std::move(props), std::move(shape), nullptr, false, floor, values);
  }

  std::unique_ptr<TMXTLineShape> Line(THVNVector2d a, THVNVector2d b,
                                      const geom::THVNMultiPolygon2d* section = nullptr) {
    auto shape = std::make_unique<TMXTLineShape>(section);
    shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
    return shape;
  }

  TMXTPostCastStripEDO& Strip(THVNVector2d a, THVNVector2d b, int floor = 11) {
    return Add<TMXTPostCastStripEDO>(63, {{}, {{"Width", 800}}, {}}, Line(a, b), floor);
  }

  // A 6000 x 6000 slab from x0, 120 thick, its top at 6.0 m.
  TMXTSlabEDO& Slab(const char* material, double x0) {
    auto shape = std::make_unique<TMXTFaceShape>();
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox({x0, 0, x0 + 6000, 6000}));
    shape->SetOutline(std::move(outline));
    return Add<TMXTSlabEDO>(19,
                            {{{"TopElev", "6"}, {"Material", material}},
                             {{"Thickness", 120}},
                             {{"TopElev", 6000}, {"Thickness", 120}}},
                            std::move(shape));
  }

  // A 250 x 500 beam along x at y = 3000 from x0, its top at the slab's top.
  TMXTBeamEDO& Beam(const char* material, double x0) {
    return Add<TMXTBeamEDO>(
        15,
        {{{"StartPtTopElev", "6"}, {"EndPtTopElev", "6"}, {"Material", material}},
         {{"SectionWidth", 250},
          {"SectionHeight", 500},
          {"EndPtGradChangeHeight", 500},
          {"SectionTypeID", 0}},
         {{"SectionHeight", 500}}},
        Line({x0, 3000}, {x0 + 6000, 3000}, Keep(RectOutline(-125, -250, 125, 250))));
  }

  void Index() {
    for (auto& item : Items) item->SetBoxDirty(true);
    for (auto& item : Items) BoxTree.Insert(item->GetBox(), item->GetEDOID());
  }
};

TEST_F(PostCastStrips, ReachSixMetresFurtherAtTheEndsOfTheirRegion) {
  struct TCase {
    const char* Name;
    int Floor;
    double Bottom, Top;
  };
  for (const auto& c : std::vector<TCase>{{"middle floor", 11, 3000, 6000},
                                          {"first floor of the region", 10, 6000, 15000},
                                          {"last floor of the region", 12, -6000, 3000},
                                          {"a region of one floor", 3, 0, 4000}}) {
    auto& strip = Strip({0, 0}, {0, 6000}, c.Floor);
    const TMXTBox3d box = strip.GetBox();
    EXPECT_DOUBLE_EQ(box.MinZ, c.Bottom) << c.Name;
    EXPECT_DOUBLE_EQ(box.MaxZ, c.Top) << c.Name;
    // Drawing and labels keep to the floor's own height.
    const double floorBottom = c.Floor == 10 ? 6000 : c.Floor == 11 ? 3000 : 0;
    EXPECT_DOUBLE_EQ(strip.GetFloorBox().MinZ, floorBottom) << c.Name;
    EXPECT_DOUBLE_EQ(strip.GetFloorBox().MaxZ, floorBottom + (c.Floor == 3 ? 4000 : 3000))
        << c.Name;
    EXPECT_DOUBLE_EQ(strip.GetAxisOffset(), 400) << c.Name;
    EXPECT_DOUBLE_EQ(box.MaxX - box.MinX, 800) << c.Name;
  }
}

TEST_F(PostCastStrips, BodyIsTheCastInPlaceStructureItCrosses) {
  struct TCase {
    const char* Name;
    const char* Material;
    bool WithSlab;   // a slab is always cast in place
    double Volume;   // mm³
    int Floor = 11;  // the strip's; the slab and beam lie on floor 11
  };
  const std::vector<TCase> cases = {
      // The slab's band and the beam's, their overlap counted once.
      {"cast in place", "现浇混凝土", true,
       800.0 * 6000 * 120 + 800.0 * 250 * 500 - 800.0 * 250 * 120},
      // A precast beam only: the plain band over the floor's 3.0 m.
      {"precast", "预制混凝土", false, 800.0 * 6000 * 3000},
      // The storey above meets the slab and beam only at its bottom plane: they are not its
      // to take (the strip of their own storey takes them), and its band is plain.
      {"the storey above", "现浇混凝土", true, 800.0 * 6000 * 3000, 10}};
  // Each case far from the others.
  std::vector<TMXTPostCastStripEDO*> strips;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const double x0 = 20000.0 * i;
    if (cases[i].WithSlab) Slab(cases[i].Material, x0);
    Beam(cases[i].Material, x0);
    strips.push_back(&Strip({x0 + 3000, 0}, {x0 + 3000, 6000}, cases[i].Floor));
  }
  Index();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto body = strips[i]->Build3DBody(false, 0);
    ASSERT_NE(body, nullptr) << cases[i].Name;
    EXPECT_NEAR(body->GetVolume(), cases[i].Volume, 1e3) << cases[i].Name;
  }
  EXPECT_NEAR((800.0 * 6000 * 120 + 800.0 * 250 * 500 - 800.0 * 250 * 120) / 1e9, 0.652, 1e-12);
}

// Counts what it is told.
class TStripSceneObject : public IMXTSceneObject {
 public:
  explicit TStripSceneObject(int& rebuilt) : FRebuilt(rebuilt) {}
  bool IsDetachedCopy() const override { return false; }
  void Rebuild() override { ++FRebuilt; }
  void StructureChanged() override { ++FRebuilt; }
  bool IsPostRender() const override { return false; }
  void Repaint() override {}
  bool HasFrameMode() const override { return false; }
  bool GetFrameMode() const override { return false; }
  void SetFrameMode(bool) override {}
  bool GetVisible() const override { return true; }
  void SetVisible(bool) override {}

 private:
  int& FRebuilt;
};

TEST_F(PostCastStrips, ACrossedElementThatChangesRebuildsTheStripsOverIt) {
  auto& beam = Beam("现浇混凝土", 0);
  auto& over = Strip({3000, 0}, {3000, 6000});
  auto& away = Strip({30000, 0}, {30000, 6000});
  Index();
  int overRebuilt = 0, awayRebuilt = 0;
  over.SetSceneObject(std::make_unique<TStripSceneObject>(overRebuilt));
  away.SetSceneObject(std::make_unique<TStripSceneObject>(awayRebuilt));
  ASSERT_NE(over.BuildCalcBody(false, false, 0), nullptr);
  ASSERT_TRUE(over.HasCachedCalcBody());
  const TMXTBox3d box = beam.GetBox();
  beam.RefreshCrossingPostCastStrips(box, box);
  EXPECT_EQ(overRebuilt, 1);
  EXPECT_EQ(awayRebuilt, 0);
  EXPECT_FALSE(over.HasCachedCalcBody());
}

TEST_F(PostCastStrips, RelateOnlyToElementsOfTheirFloor) {
  auto& a = Strip({0, 0}, {0, 6000}, 11);
  auto& b = Strip({0, 0}, {0, 6000}, 12);
  auto& c = Strip({0, 0}, {0, 6000}, 11);
  Index();
  EXPECT_FALSE(a.GetOwnRelation(b));
  EXPECT_TRUE(a.GetOwnRelation(c));
}

}  // namespace
}  // namespace mxt::test
