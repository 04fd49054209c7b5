#include "model/elements/wall_elements.h"

#include <gtest/gtest.h>

#include "base/variant.h"
#include "geom/curve.h"
#include "geom/solid_polyhedron.h"
#include "model/core/check_error_list.h"
#include "model/core/edo_validation.h"
#include "model/core/takeoff_fixture.h"
#include "model/geometry/line_shape.h"
#include "model/geometry/shape_test_support.h"

namespace mxt::test {
namespace {

using geom::THVNVector2d;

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

struct TWallSpec {
  double Length = 6000;
  int Thickness = 240;
  std::optional<double> AxisOffset;
  const char* StartBottom = "0";
  const char* StartTop = "3";
  const char* EndBottom = "0";
  const char* EndTop = "3";
};

template <class F>
TWallSpec With(F change) {
  TWallSpec spec;
  change(spec);
  return spec;
}

template <class T>
std::unique_ptr<T> MakeWall(const TWallSpec& s) {
  auto values = std::make_shared<TTextValues>();
  values->Texts = {{"StartPtBottomElev", s.StartBottom},
                   {"StartPtTopElev", s.StartTop},
                   {"EndPtBottomElev", s.EndBottom},
                   {"EndPtTopElev", s.EndTop}};
  values->Integers = {{"Thickness", s.Thickness}};
  if (s.AxisOffset) values->Floats["AxisOffset"] = *s.AxisOffset;
  auto shape = std::make_unique<TMXTLineShape>();
  shape->SetLine(std::make_unique<geom::THVNLine2d>(THVNVector2d(0, 0), THVNVector2d(s.Length, 0)));
  auto wall = std::make_unique<T>();
  wall->Create(nullptr, std::move(shape), values);
  return wall;
}

double Volume(TMXTCustomModelEdo& edo) {
  auto body = edo.Build3DBody(true, 0);
  return body ? body->GetVolume() : -1;
}

TEST(WallElements, BodiesHaveTheirHandComputedVolumes) {
  struct TCase {
    const char* Name;
    TWallSpec Spec;
    double Width, AxisOffset, Volume, MinZ, MaxZ;
  };
  const std::vector<TCase> cases = {
      {"plain", {}, 240, 120, 6000.0 * 240 * 3000, 0, 3000},
      {"no thickness", With([&](TWallSpec& s) { s.Thickness = 0; }), 100, 50, 6000.0 * 100 * 3000,
       0, 3000},
      {"thickness 1", With([&](TWallSpec& s) {
         s.Thickness = 1;
         s.AxisOffset = 0;
       }),
       1, 0, 6000.0 * 10 * 3000, 0, 3000},
      {"offset wall", With([&](TWallSpec& s) { s.AxisOffset = 0; }), 240, 0, 6000.0 * 240 * 3000, 0,
       3000},
      // A flat start is 4 high around its elevation; the end keeps its 3000.
      {"flat start", With([&](TWallSpec& s) {
         s.StartBottom = "0";
         s.StartTop = "0";
         s.EndBottom = "0";
         s.EndTop = "3";
       }),
       240, 120, 6000.0 * 240 * (4 + 3000) / 2, -2, 3000},
      // An end upside down is turned over.
      {"inverted end", With([&](TWallSpec& s) {
         s.EndBottom = "3";
         s.EndTop = "0";
       }),
       240, 120, 6000.0 * 240 * 3000, 0, 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto wall = MakeWall<TMXTWallEDO>(c.Spec);
    EXPECT_DOUBLE_EQ(wall->GetWidth(), c.Width);
    EXPECT_DOUBLE_EQ(wall->GetAxisOffset(), c.AxisOffset);
    auto body = wall->Build3DBody(true, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_NEAR(body->GetVolume(), c.Volume, 1e-6 * c.Volume);
    EXPECT_NEAR(body->Box().MinZ, c.MinZ, 1e-6);
    EXPECT_NEAR(body->Box().MaxZ, c.MaxZ, 1e-6);
  }
  EXPECT_NEAR(Volume(*MakeWall<TMXTWallEDO>({})) / 1e9, 4.32, 1e-9);
  // The band lies from -AxisOffset to Thickness - AxisOffset across the axis.
  auto offset = MakeWall<TMXTWallEDO>(With([&](TWallSpec& s) { s.AxisOffset = 40; }));
  auto body = offset->Build3DBody(true, 0);
  EXPECT_NEAR(body->Box().MinY, -200, 1e-6);
  EXPECT_NEAR(body->Box().MaxY, 40, 1e-6);
  // No length, no body.
  EXPECT_EQ(Volume(*MakeWall<TMXTWallEDO>(With([&](TWallSpec& s) { s.Length = 0; }))), 0);
}

TEST(WallElements, TopsBelowBottomsAndFlatWallsAreRefused) {
  struct TCase {
    TWallSpec Spec;
    bool Wall, Insulating;
  };
  for (auto c : std::vector<TCase>{{{}, true, true},
                                   {With([&](TWallSpec& s) {
                                      s.StartBottom = "1";
                                      s.StartTop = "1";
                                    }),
                                    true, true},  // one flat end passes
                                   {With([&](TWallSpec& s) {
                                      s.StartBottom = "1";
                                      s.StartTop = "1";
                                      s.EndBottom = "1";
                                      s.EndTop = "1";
                                    }),
                                    false, true},
                                   {With([&](TWallSpec& s) {
                                      s.EndBottom = "3";
                                      s.EndTop = "2";
                                    }),
                                    false, false}}) {
    auto wall = MakeWall<TMXTWallEDO>(c.Spec);
    TMXTCheckEDOErrList errors;
    EXPECT_EQ(wall->CheckOwnParent(&errors), c.Wall) << c.Spec.EndTop;
    if (!c.Wall) {
      EXPECT_EQ(errors.GetMessages(), (std::vector<std::string>{"顶标高非法，不能小于底标高"}));
    }
    auto insulating = MakeWall<TMXTInsulatingWallEDO>(c.Spec);
    EXPECT_EQ(insulating->CheckOwnParent(nullptr), c.Insulating) << c.Spec.EndTop;
  }
  TMXTElementDrawObj* other = nullptr;
  auto flat = MakeWall<TMXTWallEDO>(With([&](TWallSpec& s) {
    s.StartBottom = "1";
    s.StartTop = "1";
    s.EndBottom = "1";
    s.EndTop = "1";
  }));
  EXPECT_TRUE(flat->CheckOwnValidity(other).Contains(kErrBodyHeight));
  EXPECT_TRUE(MakeWall<TMXTWallEDO>({})->CheckOwnValidity(other).IsEmpty());
}

// A table with the fields the edit checks look at.
std::shared_ptr<zeb::IZEBRecord> EditRow() {
  static std::shared_ptr<zeb::IZEBModel> model;
  if (!model) {
    model = Engine()->CreateModel(false);
    auto table = model->CreateDatabase("Business")->CreateTable("Props")->Schema();
    Key(*table, "ID");
    Data(*table, "Thickness", kShort);
    Data(*table, "AxisOffset", kShort);
    Data(*table, "EndPtTopElev", kShort);
    model->SetState(zeb::TZEBState::Ready);
    AddRow(*model->FindTable("Business", "Props"), {{"ID", 1}});
  }
  return model->FindTable("Business", "Props")->Item(0);
}

TEST(WallElements, EditsOfThicknessOffsetAndElevationsAreChecked) {
  auto row = EditRow();
  struct TCase {
    std::optional<double> AxisOffset;
    const char* Field;
    const char* Text;
    const char* Message;  // nil: accepted
  };
  const std::vector<TCase> cases = {
      {100, "Thickness", "90", kMsgWallThicknessBelowOffset},
      {100, "Thickness", "100", nullptr},
      {100, "Thickness", "abc", kMsgWallThicknessBelowOffset},
      {std::nullopt, "Thickness", "90", nullptr},  // no offset set: nothing to compare
      {100, "AxisOffset", "12.5", kMsgWallOffsetAboveThickness},
      {100, "AxisOffset", "241", kMsgWallOffsetAboveThickness},
      {100, "AxisOffset", "240", nullptr},
      {100, "EndPtTopElev", "-1", "顶标高非法，不能小于底标高"},
      {100, "EndPtTopElev", "2.5", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + "=" + c.Text);
    for (bool insulating : {false, true}) {
      std::unique_ptr<TMXTCustomModelEdo> wall;
      if (insulating) {
        wall = MakeWall<TMXTInsulatingWallEDO>(
            With([&](TWallSpec& s) { s.AxisOffset = c.AxisOffset; }));
      } else {
        wall = MakeWall<TMXTWallEDO>(With([&](TWallSpec& s) { s.AxisOffset = c.AxisOffset; }));
      }
      std::string message;
      const bool ok =
          wall->CheckPropValue(*row->Field(c.Field), base::Variant(std::string(c.Text)), message);
      EXPECT_EQ(ok, c.Message == nullptr);
      if (c.Message) {
        EXPECT_EQ(message, c.Message);
      }
    }
  }
}

TEST(WallElements, InsulatingLayersLieSideBySideFromTheLeftEdge) {
  EXPECT_EQ(MXTWallElements::LayerAxisOffsets(100, {30, 50, 20}),
            (std::vector<double>{100, 70, 20}));
  auto wall = MakeWall<TMXTInsulatingWallEDO>(With([&](TWallSpec& s) {
    s.Thickness = 100;
    s.AxisOffset = 100;
  }));
  EXPECT_TRUE(wall->IsBodyValid());
  EXPECT_NEAR(Volume(*wall), 6000.0 * 100 * 3000, 1);
  auto flat = MakeWall<TMXTInsulatingWallEDO>(With([&](TWallSpec& s) {
    s.StartBottom = "1";
    s.StartTop = "1";
    s.EndBottom = "1";
    s.EndTop = "1";
  }));
  EXPECT_FALSE(flat->IsBodyValid());
  EXPECT_EQ(Volume(*flat), 0);
}

}  // namespace
}  // namespace mxt::test
