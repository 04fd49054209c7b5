/*
 * Feeds hand-made entity records to the CAD converter and checks the lines and texts that arrive
 * in a fresh drawing. A record goes through HandleEntity together with a converter, which holds
 * the target drawing, a text height factor and a scale, and the results are read back by walking
 * the drawing's layers. A table of cases covers the geometry and the records that yield nothing,
 * and further tests cover text placement, progress and the typing of layers. BeginImport sets the
 * maximum for the progress steps, and a step is counted even for a record that makes no object.
 */
#include "cad/cad_converter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cad/cad_container.h"
#include "cad/cad_fixture.h"
#include "cad/cad_layers.h"
#include "geom/curve.h"

namespace mxt::test {
namespace {

using geom::THVNArcType;
using geom::THVNVector2d;

// Fills in only type, layer and colour; points, radius and flags keep the record's defaults. Cases
// lean on this: the circle leaves its centre at the origin, and the zero-length line sets no point
// at all.
TCADEntityRecord ConvRecord(std::uint16_t type, const std::string& layer = "L") {
  TCADEntityRecord r;
  r.EntityType = type;
  r.Layer = layer;
  r.Colour = 0x0000FF;
  return r;
}

// Every line of the drawing, layers in order.
std::vector<TMXTCADLineEDO*> ConvLines(TMXTCADEdoContainer& drawing) {
  std::vector<TMXTCADLineEDO*> lines;
  // The records of the case table share layer L, so an index into the result follows the order of
  // objects within that one layer.
  for (const std::string& name : drawing.GetLayerNames())
    if (auto* edos = drawing.GetLayerEdos(name))
      for (auto* edo : *edos)
        if (auto* line = dynamic_cast<TMXTCADLineEDO*>(edo)) lines.push_back(line);
  return lines;
}

std::vector<TMXTCADTextEDO*> ConvTexts(TMXTCADEdoContainer& drawing) {
  std::vector<TMXTCADTextEDO*> texts;
  for (const std::string& name : drawing.GetLayerNames())
    if (auto* edos = drawing.GetLayerEdos(name))
      for (auto* edo : *edos)
        if (auto* text = dynamic_cast<TMXTCADTextEDO*>(edo)) texts.push_back(text);
  return texts;
}

void ConvExpectPoint(const THVNVector2d& p, double x, double y) {
  EXPECT_NEAR(p.X, x, 1e-6);
  EXPECT_NEAR(p.Y, y, 1e-6);
}

// Answers null for a straight segment, so the cases also use it to prove that a line is not an
// arc.
const geom::THVNArc2d* ConvArcOf(const TMXTCADLineEDO* line) {
  return dynamic_cast<const geom::THVNArc2d*>(line->GetLine());
}

class CADConverterTest : public TCADDrawingTest {};

// One record and what it must become. Check may be null where the number of objects says enough;
// it runs only when that number is right, so it can index the lines without testing the size
// first.
struct TConvCase {
  const char* Name;
  std::function<TCADEntityRecord()> Make;
  double Scale;
  int Objects;  // lines and texts the entity makes
  std::function<void(TMXTCADEdoContainer&)> Check;
};

TEST_F(CADConverterTest, EntityRecordsBecomeTheirLinesAndTexts) {
  const std::vector<TConvCase> cases = {
      {"arc a quarter turn counter-clockwise",
       [] {
         auto r = ConvRecord(cadent::Arc);
         // Points hold centre, start and end. From (10, 0) counter-clockwise to (0, 10) is 90
         // degrees, less than half a turn, so the kind is the plain CCW.
         r.Points[0] = {0, 0};
         r.Points[1] = {10, 0};
         r.Points[2] = {0, 10};
         r.Radius = 10;
         return r;
       },
       1, 1,
       [](TMXTCADEdoContainer& d) {
         const auto* arc = ConvArcOf(ConvLines(d)[0]);
         ASSERT_NE(arc, nullptr);
         EXPECT_EQ(arc->Kind(), THVNArcType::CCW);
         ConvExpectPoint(arc->StartPt(), 10, 0);
       }},
      {"arc three quarters counter-clockwise",
       [] {
         auto r = ConvRecord(cadent::Arc);
         // The same two ends swapped: counter-clockwise from (0, 10) to (10, 0) is 270 degrees,
         // more than half a turn, which needs the major kind.
         r.Points[0] = {0, 0};
         r.Points[1] = {0, 10};
         r.Points[2] = {10, 0};
         r.Radius = 10;
         return r;
       },
       1, 1,
       [](TMXTCADEdoContainer& d) {
         const auto* arc = ConvArcOf(ConvLines(d)[0]);
         ASSERT_NE(arc, nullptr);
         EXPECT_EQ(arc->Kind(), THVNArcType::CCWMajor);
       }},
      {"circle at scale 2 becomes two half arcs",
       [] {
         auto r = ConvRecord(cadent::Circle);
         r.Radius = 5;
         return r;
       },
       2, 2,
       [](TMXTCADEdoContainer& d) {
         const auto lines = ConvLines(d);
         // Radius 5 at scale 2 gives 10. The first half runs clockwise from (-10, 0) to (10, 0)
         // and the second runs back, so the end of one is the start of the other and the circle
         // closes.
         for (int i = 0; i < 2; ++i) {
           const auto* arc = ConvArcOf(lines[i]);
           ASSERT_NE(arc, nullptr);
           EXPECT_NEAR(arc->Radius(), 10, 1e-9);
           EXPECT_EQ(arc->Kind(), THVNArcType::CW);
           ConvExpectPoint(arc->StartPt(), i == 0 ? -10 : 10, 0);
           ConvExpectPoint(arc->EndPt(), i == 0 ? 10 : -10, 0);
         }
       }},
      {"closed polyline of four straight vertices",
       [] {
         auto r = ConvRecord(cadent::Polyline);
         // Closed adds the edge from the last vertex back to the first: 4 lines here against 3 for
         // the same vertices left open.
         r.Vertices = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
         r.Closed = true;
         return r;
       },
       1, 4, nullptr},
      {"open polyline of four straight vertices",
       [] {
         auto r = ConvRecord(cadent::Polyline2);
         r.Vertices = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
         return r;
       },
       1, 3, nullptr},
      {"bulge 1 over a chord of 2",
       [] {
         auto r = ConvRecord(cadent::Polyline3);
         // A vertex holds x, y, bulge and the arc flag. The bulge is the tangent of a quarter of
         // the arc's angle, so 1 means a half circle and the radius is half the chord, 2 / 2 = 1.
         // A positive bulge turns counter-clockwise.
         r.Vertices = {{0, 0, 1, true}, {2, 0}};
         return r;
       },
       1, 1,
       [](TMXTCADEdoContainer& d) {
         const auto* arc = ConvArcOf(ConvLines(d)[0]);
         ASSERT_NE(arc, nullptr);
         EXPECT_NEAR(arc->Radius(), 1, 1e-9);
         EXPECT_EQ(arc->Kind(), THVNArcType::CCW);
       }},
      {"an arc vertex without bulge is straight",
       [] {
         auto r = ConvRecord(cadent::Polyline);
         // The arc flag is set, but a bulge of 0 means an angle of 0 and has no finite radius, so
         // the segment has to become a plain line.
         r.Vertices = {{0, 0, 0, true}, {2, 0}};
         return r;
       },
       1, 1, [](TMXTCADEdoContainer& d) { EXPECT_EQ(ConvArcOf(ConvLines(d)[0]), nullptr); }},
      {"ten collinear sampled points thin to one segment",
       [] {
         auto r = ConvRecord(cadent::Curve);
         // The points lie on y = 2x from (0, 0) to (9, 18), so the eight between the ends add
         // nothing and are dropped.
         for (int i = 0; i < 10; ++i) r.PointList.push_back({i * 1.0, i * 2.0});
         return r;
       },
       1, 1,
       [](TMXTCADEdoContainer& d) {
         const auto* line = ConvLines(d)[0]->GetLine();
         ConvExpectPoint(line->StartPt(), 0, 0);
         ConvExpectPoint(line->EndPt(), 9, 18);
       }},
      {"a sampled corner keeps its corner point",
       [] {
         auto r = ConvRecord(cadent::Curve2);
         // (5, 0) and (10, 5) lie on straight runs and go; (10, 0) is the corner and stays, which
         // leaves two segments.
         r.PointList = {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}};
         return r;
       },
       1, 2, nullptr},
      {"solid corners run 1-2-4-3",
       [] {
         auto r = ConvRecord(cadent::Solid);
         // Taken in array order the outline would run from (10, 0) to (0, 10), straight across the
         // square; swapping the last two corners follows its sides.
         r.Points[0] = {0, 0};
         r.Points[1] = {10, 0};
         r.Points[2] = {0, 10};
         r.Points[3] = {10, 10};
         return r;
       },
       1, 4,
       [](TMXTCADEdoContainer& d) {
         // No edge crosses the square.
         for (auto* line : ConvLines(d)) {
           const auto* c = line->GetLine();
           EXPECT_TRUE(c->StartPt().X == c->EndPt().X || c->StartPt().Y == c->EndPt().Y);
         }
       }},
      {"point pairs with an odd last point",
       [] {
         auto r = ConvRecord(cadent::PointPairs);
         // The pairs are (0, 0)-(1, 0) and (2, 0)-(3, 0); the point (4, 0) has no partner and is
         // left out.
         r.PointList = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
         return r;
       },
       1, 2, nullptr},
      {"closed point lists",
       [] {
         auto r = ConvRecord(cadent::PointLists);
         // The triangle gives 3 edges and the two-point list 1, so a list of two points is not
         // closed back over itself.
         r.PointLists = {{{0, 0}, {1, 0}, {1, 1}}, {{5, 5}, {6, 5}}};
         r.Closed = true;
         return r;
       },
       1, 4, nullptr},
      {"text height 0.005 makes nothing",
       [] {
         auto r = ConvRecord(cadent::Text);
         r.Text = "KZ1";
         // For texts the Radius field carries the height.
         r.Radius = 0.005;
         return r;
       },
       1, 0, nullptr},
      {"blank text makes nothing",
       [] {
         auto r = ConvRecord(cadent::MText);
         r.Text = "   ";
         r.Radius = 3;
         return r;
       },
       1, 0, nullptr},
      {"hatch makes nothing",
       [] {
         auto r = ConvRecord(cadent::Hatch);
         r.HatchLoops = {{{0, 0}, {1, 0}, {1, 1}}};
         return r;
       },
       1, 0, nullptr},
      {"empty layer makes nothing",
       [] {
         auto r = ConvRecord(cadent::Line, "");
         // The segment itself is good, so only the empty layer name can be the reason that nothing
         // is made.
         r.Points[1] = {10, 0};
         return r;
       },
       1, 0, nullptr},
      {"zero-length line makes nothing", [] { return ConvRecord(cadent::Line); }, 1, 0, nullptr},
      {"unknown type makes nothing",
       [] {
         auto r = ConvRecord(99);
         r.Points[1] = {10, 0};
         return r;
       },
       1, 0, nullptr},
  };
  for (const TConvCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case gets its own drawing and converter, so the object count and the step counter start
    // from nothing.
    auto drawing = NewDrawing(true);
    TMXTCADConverter converter(drawing.get(), 1, c.Scale);
    converter.BeginImport(1);
    MXTCADConverterImpl::HandleEntity(c.Make(), converter);
    EXPECT_EQ(drawing->GetEdoCount(), c.Objects);
    // Every entity is a step, handled or not.
    EXPECT_EQ(converter.GetCounter(), 1);
    if (c.Check && drawing->GetEdoCount() == c.Objects) c.Check(*drawing);
  }
}

TEST_F(CADConverterTest, TextsTakeScaleFactorAngleAndJustification) {
  struct TJust {
    std::uint8_t H, V, Horz, Vert;
  };
  // Vertical codes 0 and 1 both mean bottom, 2 middle and 3 top. Horizontal code 4 sets the middle
  // by itself although its vertical code is 0, and codes 3 and 5 fall back to left.
  const std::vector<TJust> table = {
      {0, 0, cadha::Left, cadva::Bottom},   {1, 0, cadha::Centre, cadva::Bottom},
      {2, 3, cadha::Right, cadva::Top},     {3, 0, cadha::Left, cadva::Bottom},
      {4, 0, cadha::Centre, cadva::Middle}, {5, 2, cadha::Left, cadva::Middle},
      {7, 1, cadha::Right, cadva::Bottom},
  };
  for (const TJust& j : table) {
    SCOPED_TRACE(testing::Message() << int(j.H) << "/" << int(j.V));
    auto drawing = NewDrawing(true);
    TMXTCADConverter converter(drawing.get(), 0.85, 2);
    auto r = ConvRecord(cadent::Attrib);
    r.Text = "KZ1";
    r.Radius = 3;
    r.TextAngle = 90;
    r.Points[0] = {5, 6};
    r.HorzJust = j.H;
    r.VertJust = j.V;
    MXTCADConverterImpl::HandleEntity(r, converter);
    const auto texts = ConvTexts(*drawing);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->GetHorzAlign(), j.Horz);
    EXPECT_EQ(texts[0]->GetVertAlign(), j.Vert);
    // The height takes both factors, 3 * 2 * 0.85 = 5.1, while the position takes the scale alone,
    // so (5, 6) goes to (10, 12). The record's 90 degrees are stored as radians.
    EXPECT_NEAR(texts[0]->GetHeight(), 3 * 2 * 0.85, 1e-9);
    EXPECT_NEAR(texts[0]->GetAngle(), M_PI / 2, 1e-9);
    ConvExpectPoint(texts[0]->GetPosition(), 10, 12);
  }
}

TEST_F(CADConverterTest, ProgressWrapsAtTheEntityCountAndLayersKeepTheirKnownType) {
  auto drawing = NewDrawing(true);
  std::vector<int> positions;
  int shownMax = 0;
  TMXTCADProgressSink sink;
  sink.Show = [&](int max, const std::string&) { shownMax = max; };
  sink.SetPosition = [&](int pos, const std::string& hint) {
    positions.push_back(pos);
    EXPECT_EQ(hint, kCADProgressHint);
  };
  TMXTCADConverter converter(drawing.get(), 1, 1, sink);
  converter.BeginImport(10);
  EXPECT_EQ(shownMax, 10);
  // More steps than announced entities are allowed: the position starts over instead of running
  // past the maximum of 10.
  for (int i = 0; i < 25; ++i) converter.Step();
  EXPECT_EQ(positions.back(), 6);
  // An import of no entities still announces a maximum of 1 rather than an empty range.
  converter.BeginImport(0);
  EXPECT_EQ(shownMax, 1);

  // Only this name has both the prefix and the full name of a known layer. The second has just 柱
  // after its prefix and the third has no prefix, so both stay at type 0.
  converter.AddLayer("mxt-kl|柱边线", true, 0);
  converter.AddLayer("MXT-KL|柱", true, 0);
  converter.AddLayer("柱边线", true, 0);
  EXPECT_EQ(drawing->FindOrCreateLayer("mxt-kl|柱边线", 0)->GetLayerType(), cadlt::ColumnBorder);
  // The type passed here counts only when the layer is created. Asking with 9 therefore proves
  // that AddLayer had made the layer: a missing one would come back with type 9 instead of 0.
  EXPECT_EQ(drawing->FindOrCreateLayer("MXT-KL|柱", 9)->GetLayerType(), 0);
  EXPECT_EQ(drawing->FindOrCreateLayer("柱边线", 9)->GetLayerType(), 0);
}

}  // namespace
}  // namespace mxt::test
