// Insulating layers along a wall face: which side of their line they lie on, their heights
// from the host or the floor, the elevation check, a virtual host wall at fault; and the
// balcony as a composite.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/insulating_layer_elements.h"
#include "model/elements/wall_elements.h"
#include "model/elements_in_model_fixture.h"
#include "model/geometry/line_shape.h"

namespace mxt::test {
namespace {

std::unique_ptr<TMXTLineShape> LineShape(geom::THVNVector2d a, geom::THVNVector2d b) {
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNLine2d>(a, b));
  return shape;
}

// A 240 wall on the line from (0, 0) to (4000, 0), its top rising from start to end.
std::unique_ptr<TMXTCustomModelEdo> Host(double startTop, double endTop, double bottom = 0) {
  // Width 240 with AxisOffset 120 puts the wall's faces at y = 120 and y = -120, the lines most
  // layers below are drawn on.
  auto values = std::make_shared<TRowPropValues>();
  values->Floats = {
      {"Width", 240},           {"AxisOffset", 120},           {"StartPtTopElev", startTop},
      {"EndPtTopElev", endTop}, {"StartPtBottomElev", bottom}, {"EndPtBottomElev", bottom}};
  auto host = std::make_unique<TMXTCustomModelEdo>();
  host->SetElementTypeID(0);
  host->Create(nullptr, LineShape({0, 0}, {4000, 0}), values);
  return host;
}

// Only the thickness is given; the layer works out its width, axis offset and elevations itself.
// The host is a plain pointer that the caller keeps alive, and null makes a layer without one.
std::unique_ptr<TMXTInsulatingLayerEDO> InsulLayer(TMXTElementDrawObj* host, geom::THVNVector2d a,
                                                   geom::THVNVector2d b, int thickness = 50) {
  auto values = std::make_shared<TRowPropValues>();
  values->Integers = {{"Thickness", thickness}};
  auto layer = std::make_unique<TMXTInsulatingLayerEDO>();
  layer->SetElementTypeID(TMXTInsulatingLayerEDO::kTypeID);
  layer->Create(host, LineShape(a, b), values);
  return layer;
}

TEST(InsulatingLayer, LiesOnTheOuterSideOfTheWallFace) {
  auto host = Host(3000, 3600);
  struct TCase {
    const char* Name;
    geom::THVNVector2d A, B;
    double AxisOffset;
    double MinY, MaxY;  // of the body: always outside the wall's faces at ±120
  };
  // AxisOffset is the part of the width lying left of the layer's own direction. On the left face
  // drawn towards +x the outside is on the left, so all 50 goes there and the body spans 120 to
  // 170. Drawn backwards, the outside is on the right and the offset is 0. A line on neither face
  // is split, 25 each way.
  for (const auto& c : std::vector<TCase>{
           {"left face, same way", {0, 120}, {4000, 120}, 50, 120, 170},
           {"left face, reversed", {4000, 120}, {0, 120}, 0, 120, 170},
           {"right face, same way", {0, -120}, {4000, -120}, 0, -170, -120},
           {"right face, reversed", {4000, -120}, {0, -120}, 50, -170, -120},
           {"on the line", {0, 0}, {4000, 0}, 25, -25, 25},
       }) {
    SCOPED_TRACE(c.Name);
    auto layer = InsulLayer(host.get(), c.A, c.B);
    const auto& values = *layer->GetPropValues();
    EXPECT_DOUBLE_EQ(values.GetFloat("AxisOffset"), c.AxisOffset);
    EXPECT_DOUBLE_EQ(values.GetFloat("Width"), 50);
    auto body = layer->Build3DBody(true, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->Box().MinY, c.MinY, 1e-6);
    EXPECT_NEAR(body->Box().MaxY, c.MaxY, 1e-6);
    // The wall's top at each end of the layer's own line.
    const bool reversed = c.A.X > c.B.X;
    EXPECT_DOUBLE_EQ(values.GetFloat("StartPtTopElev"), reversed ? 3600 : 3000);
    EXPECT_DOUBLE_EQ(values.GetFloat("EndPtTopElev"), reversed ? 3000 : 3600);
    EXPECT_DOUBLE_EQ(values.GetFloat("StartPtBottomElev"), 0);
    // 4000 long, 50 thick, 3000 to 3600 high.
    EXPECT_NEAR(body->GetVolume() / 1e9, 4000 * 50 * 3300 / 1e9, 1e-6);
    TMXTCheckEDOErrList errors;
    EXPECT_TRUE(layer->CheckOwnParent(&errors));
  }
}

TEST(InsulatingLayer, WithoutAHostItSpansTheFloor) {
  auto layer = InsulLayer(nullptr, {0, 0}, {4000, 0});
  const auto& values = *layer->GetPropValues();
  EXPECT_DOUBLE_EQ(values.GetFloat("StartPtBottomElev"), 0);
  EXPECT_DOUBLE_EQ(values.GetFloat("StartPtTopElev"), 3000);
  EXPECT_DOUBLE_EQ(values.GetFloat("EndPtBottomElev"), 0);
  EXPECT_DOUBLE_EQ(values.GetFloat("EndPtTopElev"), 3000);
  // Without a wall there is no outer side to choose, so the 50 is centred on the line.
  EXPECT_DOUBLE_EQ(values.GetFloat("AxisOffset"), 25);
  EXPECT_NEAR(layer->Build3DBody(true, 0)->GetVolume() / 1e9, 4000 * 50 * 3000 / 1e9, 1e-6);
}

TEST(InsulatingLayer, ElevationsWithoutHeightFailTheCheck) {
  struct TCase {
    const char* Name;
    double StartTop, EndTop, Bottom;
    bool Passes;
  };
  // Height at one end is enough, but no top may lie below its bottom: tops of 3000 and 0 over a
  // bottom of 0 pass, while -10 at the end fails in spite of the 3000 at the start.
  for (const auto& c : std::vector<TCase>{{"no height at either end", 0, 0, 0, false},
                                          {"a top below its bottom", 3000, -10, 0, false},
                                          {"height at one end", 3000, 0, 0, true}}) {
    SCOPED_TRACE(c.Name);
    auto host = Host(c.StartTop, c.EndTop, c.Bottom);
    auto layer = InsulLayer(host.get(), {0, 120}, {4000, 120});
    TMXTCheckEDOErrList errors;
    EXPECT_EQ(layer->CheckOwnParent(&errors), c.Passes);
    EXPECT_EQ(errors.Count(), c.Passes ? 0 : 1);
    if (!c.Passes) {
      // Searches inside the message, so other text around the expected words does not matter.
      EXPECT_EQ(errors.GetMessage(0).find(kMsgInsulatingLayerElev) != std::string::npos, true);
    }
  }
  // A layer that fails the check can still be asked for its body: with no height it returns an
  // empty solid, not null.
  auto flat = Host(0, 0);
  auto layer = InsulLayer(flat.get(), {0, 120}, {4000, 120});
  auto body = layer->Build3DBody(true, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->IsEmpty());
}

// Property values whose geometry row says what kind of wall it is.
class TWallValues : public TRowPropValues {
 public:
  std::shared_ptr<zeb::IZEBRecord> Geo;
  // Hands back the row the test has put in Geo, so the test decides the wall's kind by its Type
  // field.
  std::shared_ptr<zeb::IZEBRecord> GetGeoRecord() const override { return Geo; }
};

TEST(InsulatingLayer, OnAVirtualWallTheWallIsAtFault) {
  auto model = Engine()->CreateModel(false);
  auto geo = model->CreateDatabase("Business")->CreateTable("Wall_GEO")->Schema();
  Key(*geo, "ID");
  Data(*geo, "Type", kInt);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("Business", "Wall_GEO");
  // Type 255 makes the wall virtual; 0 is the counterpart, where the same layer must report no
  // fault.
  for (int type : {255, 0}) {
    SCOPED_TRACE(type);
    auto values = std::make_shared<TWallValues>();
    values->Geo = AddRow(*table, {{"Type", type}});
    values->ElementRecord = values->Geo;
    values->Floats = {{"Width", 240},         {"AxisOffset", 120},      {"StartPtTopElev", 3000},
                      {"EndPtTopElev", 3000}, {"StartPtBottomElev", 0}, {"EndPtBottomElev", 0}};
    auto wall = std::make_unique<TMXTWallEDO>();
    wall->SetElementTypeID(0);
    wall->Create(nullptr, LineShape({0, 0}, {4000, 0}), values);
    // The expectations below rest on the wall's kind, so the test stops here if the row was not
    // read as intended.
    ASSERT_EQ(wall->IsVirtualWall(), type == 255);
    auto layer = InsulLayer(wall.get(), {0, 120}, {4000, 120});
    // Starts null and is set by the check to the element at fault, which is the wall although the
    // layer is the one being asked.
    TMXTElementDrawObj* other = nullptr;
    const auto faults = layer->CheckOwnValidity(other);
    if (type == 255) {
      EXPECT_EQ(faults.Bytes(), OneEDOFault(TMXTInsulatingLayerEDO::kErrOnVirtualWall).Bytes());
      EXPECT_EQ(other, wall.get());
    } else {
      EXPECT_TRUE(faults.IsEmpty());
    }
  }
}

}  // namespace
}  // namespace mxt::test
