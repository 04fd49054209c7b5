// Size marks and regions with rows in a takeoff model.

#include "model/elements/plan_mark_elements.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/stream.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/common_utils.h"
#include "model/core/edo_container.h"
#include "model/elements/edo_transform.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/face_shape.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_factory.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

// Little-endian bytes of plain values, as the fixture spells the stored tail out.
template <class T>
std::string Bytes(T value) {
  std::string out(sizeof value, '\0');
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

std::string LineBytes(double x1, double y1, double x2, double y2) {
  return Bytes(x1) + Bytes(y1) + Bytes(x2) + Bytes(y2);
}

class PlanMarks : public TElementsInModel<TRowPropValues> {
 protected:
  PlanMarks() : TElementsInModel({78, 99}) {}

  void SetUp() override {
    TElementsInModel::SetUp();
    MXTShape::RegisterShapeFactories();
  }

  // The stored shape record of a mark along x from 0 to 2000.
  static std::string ShapeBytes() {
    TMXTLineShape shape;
    shape.SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(2000, 0)));
    base::TMemoryStream stream;
    shape.SaveToStream(stream);
    return stream.ToString();
  }

  // A stored size mark on floor 2 (3.6 m) whose GeoData holds the bytes.
  TMXTSizeMarkEDO& StoredMark(const std::string& geoData) {
    const int id = NextId++;
    auto rows = AddElement(*Model, id, 99, 2, "SM" + std::to_string(id));
    base::TMemoryStream blob(geoData);
    rows.EDO->SetValue("GeoData", MXTCommonUtils::StreamToBlob(blob));
    auto values = std::make_shared<TRowPropValues>();
    values->EDO = rows.EDO;
    values->ElementRecord = rows.Element;
    base::TMemoryStream stream(geoData);
    auto shape = TMXTShapeFactroy::ReadShape(stream, values);
    auto edo = std::make_unique<TMXTSizeMarkEDO>();
    edo->Create(nullptr, std::move(shape), values);
    auto& result = *edo;
    Items.push_back(std::move(edo));
    return result;
  }

  static std::string Saved(const TMXTElementDrawObj& edo) {
    base::TMemoryStream stream;
    edo.SaveShapeToStream(stream);
    return stream.ToString();
  }
};

TEST_F(PlanMarks, SizeMarkTailRoundTripsByteForByte) {
  struct TCase {
    const char* Name;
    std::string Tail;
    const char* Text;  // as read, UTF-8
    double Line1X, Line2Y;
    int Flag;
  };
  const std::vector<TCase> cases = {
      {"empty text", Bytes<std::int32_t>(0) + LineBytes(0, 0, 0, 0) + LineBytes(0, 0, 0, 0) + '\0',
       "", 0, 0, 0},
      // "尺寸2000" in GBK: B3 DF B4 E7 then the digits.
      {"GBK text, lines and flag",
       Bytes<std::int32_t>(8) +
           "\xB3\xDF\xB4\xE7"
           "2000" +
           LineBytes(0, -500, 2000, -500) + LineBytes(0, -600, 0, 700) + '\x01',
       "尺寸2000", 0, -600, 1},
  };
  for (const auto& c : cases) {
    const std::string stored = ShapeBytes() + c.Tail;
    auto& mark = StoredMark(stored);
    EXPECT_EQ(mark.GetText(), c.Text) << c.Name;
    EXPECT_EQ(mark.GetDimLine1().StartPt().X, c.Line1X) << c.Name;
    EXPECT_EQ(mark.GetDimLine2().StartPt().Y, c.Line2Y) << c.Name;
    EXPECT_EQ(mark.GetMarkFlag(), c.Flag) << c.Name;
    EXPECT_TRUE(Saved(mark) == stored) << c.Name;
    // On floor 2 at 3.6 m: a 2 mm band 1 mm high.
    const TMXTBox3d box = mark.GetBox();
    EXPECT_DOUBLE_EQ(box.MinZ, 3600) << c.Name;
    EXPECT_DOUBLE_EQ(box.MaxZ, 3601) << c.Name;
    EXPECT_DOUBLE_EQ(box.MaxY - box.MinY, 2) << c.Name;
  }
  // A negative length reads as an empty text and nothing more is taken for it.
  auto& negative = StoredMark(ShapeBytes() + Bytes<std::int32_t>(-5) + LineBytes(1, 2, 3, 4) +
                              LineBytes(5, 6, 7, 8) + '\x02');
  EXPECT_EQ(negative.GetText(), "");
  EXPECT_EQ(negative.GetDimLine2().EndPt().Y, 8);
  EXPECT_EQ(negative.GetMarkFlag(), 2);
}

TEST_F(PlanMarks, ADamagedTailIsRefusedAndTheRowIsLeftAsItIs) {
  const std::string full = ShapeBytes() + Bytes<std::int32_t>(4) + "abcd" + LineBytes(1, 2, 3, 4) +
                           LineBytes(5, 6, 7, 8) + '\x01';
  const std::size_t tail = ShapeBytes().size();
  struct TCase {
    const char* Name;
    std::string Bytes;
  };
  for (const auto& c : std::vector<TCase>{
           {"text longer than what is left", ShapeBytes() + Bytes<std::int32_t>(1 << 30) + "abcd"},
           {"second line cut short", full.substr(0, tail + 8 + 32 + 16)},
           {"flag missing", full.substr(0, full.size() - 1)},
           {"no tail at all", ShapeBytes()},
       }) {
    auto& mark = StoredMark(c.Bytes);
    EXPECT_EQ(mark.GetText(), "") << c.Name;
    EXPECT_EQ(mark.GetDimLine2().EndPt().Y, 0) << c.Name;
    EXPECT_EQ(mark.GetMarkFlag(), 0) << c.Name;
    auto row = mark.GetEDORecord();
    base::TMemoryStream stream;
    MXTCommonUtils::BlobToStream(row->GetValue("GeoData"), stream);
    EXPECT_TRUE(stream.ToString() == c.Bytes) << c.Name;
  }
  // The tail reader on its own raises for the cut data and leaves the info alone.
  TMXTSizeMarkDimInfo info;
  info.SetText("kept");
  base::TMemoryStream cut(Bytes<std::int32_t>(3) + "ab");
  EXPECT_THROW(info.LoadFromStream(cut), base::EReadError);
  EXPECT_EQ(info.GetText(), "kept");
}

TEST_F(PlanMarks, MovingAMarkMovesItsDimensionLines) {
  auto& mark = StoredMark(ShapeBytes() + Bytes<std::int32_t>(0) + LineBytes(0, -500, 2000, -500) +
                          LineBytes(0, -600, 0, 700) + '\0');
  MXTEDOTransform::Move(mark, {100, 50}, false);
  EXPECT_EQ(mark.GetLine()->StartPt().X, 100);
  EXPECT_EQ(mark.GetDimLine1().StartPt().X, 100);
  EXPECT_EQ(mark.GetDimLine1().StartPt().Y, -450);
  EXPECT_EQ(mark.GetDimLine2().EndPt().Y, 750);
  // Rotating turns the shape only.
  MXTEDOTransform::Rotate(mark, {0, 0}, 1.0);
  EXPECT_EQ(mark.GetDimLine1().StartPt().Y, -450);
}

TEST_F(PlanMarks, RegionsLieOneMillimetreThickAboveTheFloorBottom) {
  auto face = [](geom::THVNBox2d box) {
    auto shape = std::make_unique<TMXTFaceShape>();
    auto outline = std::make_unique<geom::THVNMultiPolygon2d>();
    outline->Add(geom::THVNPolygon2d::FromBox(box));
    shape->SetOutline(std::move(outline));
    return shape;
  };
  std::shared_ptr<TRowPropValues> values;
  auto& region = Make<TMXTRegionEDO>(78, {}, face({0, 0, 6000, 3000}), nullptr, false, 2, values);
  // The box stays at z 0..1 whatever the floor; the plate lies under the evaluated floor
  // bottom + 100 (the sample-model test evaluates it through a model's wiring).
  EXPECT_DOUBLE_EQ(region.GetBox().MinZ, 0);
  EXPECT_DOUBLE_EQ(region.GetBox().MaxZ, 1);
  EXPECT_DOUBLE_EQ(region.GetThickness(), 1);
  EXPECT_EQ(region.GetAssignedFloorID(), 2);
  const double bottom = region.GetBottomElev();
  auto body = region.Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume(), 6000.0 * 3000 * 1, 1e-3);
  EXPECT_NEAR(body->Box().MaxZ, bottom, 1e-6);
  // A degenerate outline has no body at all.
  auto& flat = Make<TMXTRegionEDO>(78, {}, face({0, 0, 6000, 0}), nullptr, false, 2, values);
  EXPECT_EQ(flat.Build3DBody(false, 0), nullptr);
  // Without a container there is no floor shown.
  EXPECT_EQ(region.GetFloorID(), 0);
}

}  // namespace
}  // namespace mxt::test
