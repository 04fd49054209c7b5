#include "model/elements/beam_elements.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/variant.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/curve.h"
#include "geom/solid_boolean.h"
#include "geom/solid_polyhedron.h"
#include "model/core/takeoff_fixture.h"
#include "model/elements/column_elements.h"
#include "model/elements/element_test_helpers.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/point_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

const geom::THVNMultiPolygon2d& BeamSection(double width, double height) {
  static std::map<std::pair<double, double>, geom::THVNMultiPolygon2d> sections;
  auto& s = sections[{width, height}];
  if (s.GetCount() == 0)
    s.Add(geom::THVNPolygon2d::FromBox({-width / 2, -height / 2, width / 2, height / 2}));
  return s;
}

struct TBeamSpec {
  double Length = 6000;
  int Width = 250, Height = 500;
  std::optional<int> EndHeight = std::nullopt;  // "EndPtGradChangeHeight": the height by default
  std::optional<double> AxisOffset = std::nullopt;  // null by default
  const char* StartTop = "3";
  const char* EndTop = "3";
};

template <class T>
std::unique_ptr<T> MakeBeam(const TBeamSpec& s) {
  auto values = std::make_shared<TTextValues>();
  values->Texts = {{"StartPtTopElev", s.StartTop}, {"EndPtTopElev", s.EndTop}};
  values->Integers = {{"SectionWidth", s.Width},
                      {"SectionHeight", s.Height},
                      {"EndPtGradChangeHeight", s.EndHeight.value_or(s.Height)},
                      {"SectionTypeID", 0}};
  values->Floats = {{"SectionHeight", s.Height}};
  if (s.AxisOffset) values->Floats["AxisOffset"] = *s.AxisOffset;
  auto shape = std::make_unique<TMXTLineShape>(&BeamSection(s.Width, s.Height));
  shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(s.Length, 0)));
  auto beam = std::make_unique<T>();
  beam->Create(nullptr, std::move(shape), values);
  return beam;
}

TEST(BeamElements, BottomsHangTheSectionSquareToTheAxis) {
  struct TCase {
    const char* Name;
    TBeamSpec Spec;
    double StartBottom, EndBottom;
  };
  const double rising = 3000 - 600 * std::sqrt(3000.0 * 3000 + 1000 * 1000) / 3000;
  const std::vector<TCase> cases = {
      {"level", {.Height = 600}, 2400, 2400},
      // h = 600 sqrt(3000² + 1000²) / 3000 ≈ 632.46 at both ends.
      {"rising 1000 over 3000",
       {.Length = 3000, .Height = 600, .EndTop = "4"},
       rising,
       rising + 1000},
      {"axis of 1 unscaled", {.Length = 1, .Height = 600, .EndTop = "4"}, 2400, 3400},
      // Tapered: the end hangs its own height, unscaled.
      {"tapered", {.Height = 600, .EndHeight = 800}, 2400, 2200},
  };
  for (const auto& c : cases) {
    auto beam = MakeBeam<TMXTBeamEDO>(c.Spec);
    EXPECT_NEAR(beam->GetStartBottomElev(), c.StartBottom, 1e-9) << c.Name;
    EXPECT_NEAR(beam->GetEndBottomElev(), c.EndBottom, 1e-9) << c.Name;
  }
  EXPECT_NEAR(3000 - rising, 632.456, 1e-3);
  EXPECT_NEAR(TMXTCustomBeamEDO::SlopedDepth(600, 3000, 1000), 632.456, 1e-3);

  // The foundation beam remembers h', ≈ 618.47 for 1000 over 4000; a level one keeps 0.
  auto fd =
      MakeBeam<TMXTFDBeamEDO>({.Length = 4000, .Height = 600, .StartTop = "0", .EndTop = "1"});
  EXPECT_NEAR(fd->GetVerticalHeight(), 618.466, 1e-3);
  EXPECT_NEAR(fd->GetEndBottomElev(), 1000 - fd->GetVerticalHeight(), 1e-9);
  auto level = MakeBeam<TMXTFDBeamEDO>({.Height = 600, .StartTop = "0", .EndTop = "0"});
  EXPECT_EQ(level->GetVerticalHeight(), 0);
  EXPECT_DOUBLE_EQ(level->GetStartBottomElev(), -600);
  // A variable foundation beam moves its end top: bottoms at -600, end top at 200.
  auto variable = MakeBeam<TMXTFDBeamEDO>(
      {.Length = 6000, .Height = 600, .EndHeight = 800, .StartTop = "0", .EndTop = "0"});
  EXPECT_DOUBLE_EQ(variable->GetStartBottomElev(), -600);
  EXPECT_DOUBLE_EQ(variable->GetEndBottomElev(), -600);
  EXPECT_DOUBLE_EQ(variable->GetEndTopElev(), 200);
  auto body = variable->Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume(), 6000.0 * 250 * (600 + 800) / 2, 1);
  EXPECT_NEAR(body->Box().MaxZ, 200, 1e-6);
}

TEST(BeamElements, BodiesHaveTheirHandComputedVolumes) {
  // A 250 x 500 beam between two 500 x 500 columns at 6000 centres. A column deducted from
  // another element stands 1 mm proud of its sides, so each takes 251 of the beam's length:
  // (6000 - 2 * 251) x 250 x 500 once the columns are taken out.
  auto beam = MakeBeam<TMXTBeamEDO>({});
  auto body = beam->Build3DBody(false, 0);
  ASSERT_NE(body, nullptr);
  EXPECT_NEAR(body->GetVolume(), 6000.0 * 250 * 500, 1);
  EXPECT_NEAR(body->Box().MinZ, 2500, 1e-6);
  EXPECT_NEAR(body->Box().MinY, -125, 1e-6);
  for (double x : {0.0, 6000.0}) {
    static geom::THVNMultiPolygon2d square;
    if (square.GetCount() == 0) square.Add(geom::THVNPolygon2d::FromBox({-250, -250, 250, 250}));
    auto values = std::make_shared<TTextValues>();
    values->Texts = {{"TopElev", "3"}, {"BottomElev", "0"}};
    auto shape = std::make_unique<TMXTPointShape>(&square, THVNVector2d(0, 0));
    shape->SetInsertPoint3d({x, 0, 0});
    TMXTColumnEDO column;
    column.Create(nullptr, std::move(shape), values);
    ASSERT_TRUE(geom::THVNNewPolyBooleanOperator::BooleanOperate(
        *body, *column.Build3DBody(true, 0), geom::TBoolOp::Subtract, 1));
  }
  EXPECT_NEAR(body->GetVolume() / 1e9, (6000.0 - 2 * 251) * 250 * 500 / 1e9, 1e-9);

  // A sloping beam: its vertical depth is the scaled one, its top the evaluated one.
  auto sloped = MakeBeam<TMXTBeamEDO>({.Length = 3000, .Height = 600, .EndTop = "4"});
  auto slopedBody = sloped->Build3DBody(false, 0);
  EXPECT_NEAR(slopedBody->GetVolume(),
              3000.0 * 250 * TMXTCustomBeamEDO::SlopedDepth(600, 3000, 1000), 1);
  EXPECT_NEAR(slopedBody->Box().MaxZ, 4000, 1e-6);
  // A tapered beam: the straight prism from 600 deep to 800 deep.
  auto tapered = MakeBeam<TMXTBeamEDO>({.Height = 600, .EndHeight = 800});
  EXPECT_NEAR(tapered->Build3DBody(false, 0)->GetVolume(), 6000.0 * 250 * 700, 1);
  // The tie beam and the link beam share the beam base's body.
  EXPECT_NEAR(MakeBeam<TMXTTieBeamEDO>({})->Build3DBody(false, 0)->GetVolume(), 6000.0 * 250 * 500,
              1);
  // An axis offset of 0 puts the whole section right of the axis.
  auto offset = MakeBeam<TMXTBeamEDO>({.AxisOffset = 0});
  EXPECT_NEAR(offset->Build3DBody(false, 0)->Box().MinY, -250, 1e-6);
}

// A table whose fields the edit checks look at.
std::shared_ptr<zeb::IZEBRecord> BeamEditRow() {
  static std::shared_ptr<zeb::IZEBModel> model;
  if (!model) {
    model = Engine()->CreateModel(false);
    auto table = model->CreateDatabase("Business")->CreateTable("Props")->Schema();
    Key(*table, "ID");
    Data(*table, "SectionWidth", kShort);
    Data(*table, "AxisOffset", kShort);
    model->SetState(zeb::TZEBState::Ready);
    AddRow(*model->FindTable("Business", "Props"), {{"ID", 1}});
  }
  return model->FindTable("Business", "Props")->Item(0);
}

TEST(BeamElements, AxisOffsetsAndSectionWidthsAreChecked) {
  auto row = BeamEditRow();
  // Null offset: half the width, 255 giving 127.5.
  EXPECT_DOUBLE_EQ(MakeBeam<TMXTBeamEDO>({.Width = 255})->GetAxisOffset(), 127.5);
  struct TCase {
    std::optional<double> AxisOffset;
    const char* Field;
    const char* Text;
    const char* Message;  // nil: accepted
  };
  for (const auto& c : std::vector<TCase>{
           {100, "SectionWidth", "90", kMsgBeamWidthBelowOffset},
           {100, "SectionWidth", "100", nullptr},
           {std::nullopt, "SectionWidth", "10", nullptr},  // no offset set: any width
           {100, "AxisOffset", "251", kMsgBeamOffsetAboveWidth},
           {100, "AxisOffset", "250", nullptr},
           {100, "AxisOffset", "", kMsgBeamOffsetAboveWidth},
           {100, "AxisOffset", "12.5", kMsgBeamOffsetAboveWidth},
       }) {
    auto beam = MakeBeam<TMXTBeamEDO>({.AxisOffset = c.AxisOffset});
    std::string message;
    EXPECT_EQ(
        beam->CheckPropValue(*row->Field(c.Field), base::Variant(std::string(c.Text)), message),
        c.Message == nullptr)
        << c.Field << "=" << c.Text;
    EXPECT_EQ(message, c.Message ? c.Message : "") << c.Field << "=" << c.Text;
  }
}

}  // namespace
}  // namespace mxt::test
