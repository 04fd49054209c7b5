/*
 * Checks how spacing texts such as "100*3,50" become grid spacings and how a polygon drawing turns
 * them into lines. The first test validates a pair of texts with TPolyAxisData and then asks for
 * the numbers. The second sets texts on one TMXTPolygonDraw in sequence, so each step starts from
 * the grid box the previous one left.
 */
#include "polygon/poly_axis.h"

#include <gtest/gtest.h>

#include "polygon/polygon_draw.h"

namespace vde {
namespace {

const char kCountMessage[] = "非法的重复数，请输入整数，最多允许[80*80]条网格";
const char kSpacingMessage[] = "非法的间距，请输入实数，总尺寸不能大于[10000*10000]";

TEST(PolyAxis, SpacingTexts) {
  struct TCase {
    const char* Horz;
    const char* Vert;
    const char* Message;  // "" when valid
    std::vector<double> HorzSpacings;
  };
  // A term is a spacing with an optional repeat: 100*3,50 gives 100, 100, 100, 50. Full-width
  // commas and × work too, and one trailing comma is allowed, but not an empty term in the middle.
  // 80 repeats pass and 81 fail; a total of 20000 passes and 20000.5 fails. 0.12345 is rounded to
  // 0.1235, and a repeat of 0 is valid but yields no spacing.
  const TCase cases[] = {
      {"100*3,50", "100", "", {100, 100, 100, 50}},
      {"100*2，50", "100", "", {100, 100, 50}},
      {"100×2,50,", "100", "", {100, 100, 50}},
      {"100,,50", "100", kSpacingMessage, {}},
      {"*3,50", "100", kSpacingMessage, {}},
      {"100*", "100", kCountMessage, {}},
      {"100*81", "100", kCountMessage, {}},
      {"100*2.5", "100", kCountMessage, {}},
      {"-100", "100", kSpacingMessage, {}},
      {"1 00", "100", kSpacingMessage, {}},
      {"100*80", "100", "", std::vector<double>(80, 100)},
      {"20000", "20000", "", {20000}},
      {"20000.5", "100", "水平间距必须小于20000", {}},
      {"100", "20000.5", "垂直间距必须小于20000", {}},
      {"0.12345", "100", "", {0.1235}},
      {"100*0", "100", "", {}},
      {"", "100", "水平方向间距未定义", {}},
      {"100", "", "垂直方向间距未定义", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Horz) + " / " + c.Vert);
    TPolyAxisData axis(c.Horz, c.Vert);
    // Starts filled so that valid texts prove Validate empties the message.
    std::string message = "stale";
    const bool ok = axis.Validate(message);
    EXPECT_EQ(message, c.Message);
    EXPECT_EQ(ok, std::string(c.Message).empty());
    std::vector<double> h, v;
    if (ok) {
      ASSERT_TRUE(axis.GetSpacings(h, v));
      ASSERT_EQ(h.size(), c.HorzSpacings.size());
      for (std::size_t i = 0; i < h.size(); ++i) EXPECT_DOUBLE_EQ(h[i], c.HorzSpacings[i]);
    } else {
      // GetSpacings must refuse the bad texts itself, not only Validate.
      EXPECT_FALSE(axis.GetSpacings(h, v));
    }
  }
}

std::vector<double> VerticalXs(const TMXTPolygonDraw& draw) {
  std::vector<double> xs;
  for (const auto& line : draw.GridLines())
    if (line.StartPt().X == line.EndPt().X) xs.push_back(line.StartPt().X);
  return xs;
}

TEST(PolyAxis, EngineGridLinesAndBox) {
  TMXTPolygonDraw draw(false, {0, 0, 800, 600});
  draw.SetAxis("100*3,50", "200*0");
  // Lines stand at the running sums of the spacings, starting at 0, so four spacings give five
  // vertical lines.
  EXPECT_EQ(VerticalXs(draw), (std::vector<double>{0, 100, 200, 300, 350}));
  // No vertical spacing: a single horizontal line at 0.
  EXPECT_EQ(draw.GridLines().size(), 6u);
  EXPECT_EQ(draw.GridBox().X2, 350);
  EXPECT_EQ(draw.GridBox().Y2, 0);

  // An invalid text is kept, but makes no lines and leaves the box.
  draw.SetAxis("100,,", "100");
  EXPECT_EQ(draw.HorzSpace(), "100,,");
  EXPECT_TRUE(draw.GridLines().empty());
  // 350 is still the width from the first SetAxis call.
  EXPECT_EQ(draw.GridBox().X2, 350);

  draw.SetDefaultAxis();
  EXPECT_EQ(draw.GridLines().size(), 22u);
  EXPECT_EQ(draw.GridBox().X2, 1000);
  EXPECT_EQ(draw.GridBox().Y2, 1000);
}

}  // namespace
}  // namespace vde
