// The shipped parametric section library (bin/data/ParamPoly.ZEB as the build compiles it):
// every polygon evaluates at its defaults, the outlines are the intended shapes, and the
// strip foundations' return values agree with their outlines.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "platform/engine_loader.h"
#include "polygon/para_poly.h"

namespace vde {
namespace {

struct TShippedPoint {
  double X = 0, Y = 0;
};

std::shared_ptr<zeb::IZEBModel> ShippedLibrary() {
  static std::shared_ptr<zeb::IZEBModel> model = [] {
    auto engine = zeb::ZEBEngineUtils::GetEngine("");
    std::shared_ptr<zeb::IZEBModel> m = engine->CreateModel(false);
    engine->GetLoader()->Load(mxt::MXTCommonUtils::GetExePath() + "data/ParamPoly.ZEB", *m);
    m->SetState(zeb::TZEBState::Ready);
    return m;
  }();
  return model;
}

// The vertices of an evaluated section text, repeated neighbours dropped (a brick footing
// with fewer steps than its text holds repeats its last step).
std::vector<TShippedPoint> ShippedOutline(const std::string& text) {
  std::vector<TShippedPoint> points;
  std::stringstream vertices(text);
  std::string vertex;
  while (std::getline(vertices, vertex, ';')) {
    std::stringstream values(vertex);
    std::string x, y;
    std::getline(values, x, ',');
    std::getline(values, y, ',');
    const TShippedPoint p{std::stod(x), std::stod(y)};
    if (!points.empty() && std::fabs(points.back().X - p.X) < 1e-9 &&
        std::fabs(points.back().Y - p.Y) < 1e-9)
      continue;
    points.push_back(p);
  }
  return points;
}

std::string ShippedText(const std::vector<TShippedPoint>& points) {
  std::string text;
  for (const auto& p : points) {
    text += base::FloatToStr(p.X) + "," + base::FloatToStr(p.Y) + ";";
  }
  return text;
}

class ShippedParaPolys : public ::testing::Test {
 protected:
  void SetUp() override { base::SetDialogService(Dialogs); }
  void TearDown() override { base::SetDialogService(nullptr); }

  std::string Section(TMXTParaPoly& poly) {
    std::string text;
    EXPECT_TRUE(poly.GetSectionPolyText(text)) << poly.ParamPolyID();
    return text;
  }
  void Set(TMXTParaPoly& poly, const std::string& code, const std::string& value) {
    for (std::size_t i = 0; i < poly.Params().size(); ++i) {
      if (poly.Params()[i].ParamCode == code) {
        ASSERT_TRUE(poly.SetParamValue(static_cast<std::int32_t>(i), value)) << code;
        return;
      }
    }
    FAIL() << "no parameter " << code << " in " << poly.ParamPolyID();
  }

  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
};

TEST_F(ShippedParaPolys, EveryPolygonHasParametersThatPassAndASection) {
  auto table = ShippedLibrary()->FindTable("ParamPoly");
  ASSERT_TRUE(table);
  ASSERT_GE(table->Count(), 32);
  TMXTParaPoly poly(ShippedLibrary());
  for (int i = 0; i < table->Count(); ++i) {
    const std::int32_t id = table->Item(i)->GetAsInteger("ParamPolyID");
    poly.SetParamPoly("", id);
    EXPECT_FALSE(poly.Params().empty()) << id;
    EXPECT_TRUE(poly.ValidateAll()) << id;
    EXPECT_GE(ShippedOutline(Section(poly)).size(), 2u) << id;
    std::string point;
    EXPECT_TRUE(poly.GetInsertPointText(point)) << id;
  }
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{});
}

// One polygon of each class (several of the strip foundations) at its defaults, the vertices
// worked out by hand.
TEST_F(ShippedParaPolys, OutlinesAtTheDefaults) {
  const struct {
    std::int32_t Id;
    const char* Outline;
  } cases[] = {
      // Class 1: an L of 600 x 600 with legs 200 thick.
      {1, "0,0;600,0;600,200;200,200;200,600;0,600;"},
      // Class 2: a trapezoid 500 wide on top, 1000 at the bottom, 400 high, on the axis.
      {6, "500,0;250,400;-250,400;-500,0;"},
      // Brick footing of a 240 wall, three steps 126, 63, 126 high, 62.5 deep, 1000 high.
      {10,
       "307.5,0;307.5,126;245,126;245,189;182.5,189;182.5,315;120,315;120,1000;"
       "-120,1000;-120,315;-182.5,315;-182.5,189;-245,189;-245,126;-307.5,126;-307.5,0;"},
      // Wall on one side: the steps on the positive side only.
      {14, "427.5,0;427.5,126;365,126;365,252;302.5,252;302.5,378;240,378;240,1000;0,1000;0,0;"},
      // Two 240 walls 600 apart: inner faces at +-180, the footing's top between them at 378.
      {16,
       "607.5,0;607.5,126;545,126;545,252;482.5,252;482.5,378;420,378;420,1000;180,1000;"
       "180,378;-180,378;-180,1000;-420,1000;-420,378;-482.5,378;-482.5,252;-545,252;"
       "-545,126;-607.5,126;-607.5,0;"},
      // Two walls 240 on a slab 1280 x 200 under a taper 200 high, ledges 100, gap 300.
      {171,
       "640,0;640,200;490,400;390,400;390,1000;150,1000;150,400;-150,400;-150,1000;"
       "-390,1000;-390,400;-490,400;-640,200;-640,0;"},
      // Classes 3, 4, 5, 8, 9, 11, 12 and 13.
      {231, "0,0;2400,0;2400,400;1800,400;1800,700;600,700;600,400;0,400;"},
      {211, "0,0;800,0;"},
      {221, "0,0;2000,0;2000,1500;0,1500;"},
      {281, "0,0;1200,0;1200,900;0,900;"},
      {291, "0,0;1500,0;1500,1500;0,1500;"},
      {301, "0,0;3000,0;3000,1500;0,150;"},
      {263, "0,0;1200,0;1200,300;0,300;"},
      {273, "0,0;1200,0;1200,300;0,300;"},
  };
  TMXTParaPoly poly(ShippedLibrary());
  for (const auto& c : cases) {
    poly.SetParamPoly("", c.Id);
    EXPECT_EQ(ShippedText(ShippedOutline(Section(poly))), c.Outline) << "polygon " << c.Id;
  }
}

double ShippedArea(const std::vector<TShippedPoint>& points) {
  double twice = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const auto& a = points[i];
    const auto& b = points[(i + 1) % points.size()];
    twice += a.X * b.Y - b.X * a.Y;
  }
  return std::fabs(twice) / 2;
}

// Width, height and area are formulas of their own: they must describe the outline, for
// every strip section and for brick footings of one to eight steps.
TEST_F(ShippedParaPolys, StripReturnValuesDescribeTheOutline) {
  auto table = ShippedLibrary()->FindTable("ParamPoly");
  TMXTParaPoly poly(ShippedLibrary());
  int strips = 0;
  for (int i = 0; i < table->Count(); ++i) {
    if (table->Item(i)->GetAsInteger("ParamPolyClass") != 2) continue;
    ++strips;
    const std::int32_t id = table->Item(i)->GetAsInteger("ParamPolyID");
    poly.SetParamPoly("", id);
    bool brick = false;
    for (const auto& p : poly.Params()) brick |= p.ParamCode == "N";
    for (const char* steps : {"", "1", "2", "5", "8"}) {
      if (*steps && !brick) break;
      poly.LoadPoly(id);  // the defaults again
      if (*steps) {
        Set(poly, "N", steps);
        Set(poly, "H", "2000");
      }
      const auto outline = ShippedOutline(Section(poly));
      double x1 = 1e300, x2 = -1e300, y1 = 1e300, y2 = -1e300;
      for (const auto& p : outline) {
        x1 = std::min(x1, p.X);
        x2 = std::max(x2, p.X);
        y1 = std::min(y1, p.Y);
        y2 = std::max(y2, p.Y);
      }
      double width = 0, height = 0, area = 0;
      ASSERT_TRUE(poly.GetStripFoundationRetVals(width, height, area)) << id;
      EXPECT_NEAR(width, x2 - x1, 1e-6) << id << " N=" << steps;
      EXPECT_NEAR(height, y2 - y1, 1e-6) << id << " N=" << steps;
      EXPECT_NEAR(area, ShippedArea(outline), 1e-3) << id << " N=" << steps;
    }
  }
  EXPECT_EQ(strips, 16);
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{});

  // The wall of 240 x 1000 with three alternating steps: 240000 + 2 x 62.5 x (126 + 189 + 315).
  poly.SetParamPoly("", 10);
  double width = 0, height = 0, area = 0;
  ASSERT_TRUE(poly.GetStripFoundationRetVals(width, height, area));
  EXPECT_DOUBLE_EQ(width, 615);
  EXPECT_DOUBLE_EQ(height, 1000);
  EXPECT_DOUBLE_EQ(area, 318750);
}

TEST_F(ShippedParaPolys, BrickFootingsRefuseStepsTheirTextCannotHoldAndWallsTooLow) {
  TMXTParaPoly poly(ShippedLibrary());
  poly.SetParamPoly("", 9);
  std::string message;
  EXPECT_FALSE(poly.CheckParamValue(2, "9", message));
  EXPECT_EQ(message, "大放脚层数必须在1到8之间");
  EXPECT_FALSE(poly.CheckParamValue(2, "0", message));
  // Three steps of 126 reach 378: the wall must rise above them.
  EXPECT_FALSE(poly.CheckParamValue(1, "378", message));
  EXPECT_EQ(message, "高度必须大于大放脚的高度");
  EXPECT_TRUE(poly.CheckParamValue(1, "379", message));
}

}  // namespace
}  // namespace vde
