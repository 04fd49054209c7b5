#include "cad/cad_axis_labels.h"

#include <gtest/gtest.h>

#include <string>

#include "cad/cad_draw_objects.h"
#include "cad/cad_identifier_fixture.h"
#include "geom/plane_common.h"

namespace mxt::test {
namespace {

class CadAxisLabels : public TCadIdentifierTest {
 protected:
  void SetUp() override {
    TCadIdentifierTest::SetUp();
    Fresh();
  }
  // An empty drawing with its axis and label layers.
  void Fresh() {
    Drawing = NewDrawing(false);
    Labels = Layer("LB", cadlt::AxisLabel);
    Layer("AX", cadlt::Axis);
  }
  // A bubble drawn as two half circles, the way the import brings circles in, with its text.
  TMXTCADTextEDO* Bubble(double cx, double cy, const std::string& text, double r = 400) {
    Arc("LB", cx, cy, r, 0, geom::kPi);
    Arc("LB", cx, cy, r, geom::kPi, geom::kPi);
    return Text("LB", text, cx - 100, cy - 150, 300);
  }
  std::string Name(TMXTCADTextEDO* text) { return text ? text->GetText() : "-"; }
  std::pair<std::string, std::string> Find(const geom::THVNCustomLine2d& axis) {
    TMXTCadAxisLabelFinder finder(Drawing.get(), Labels);
    TMXTCADTextEDO* s = nullptr;
    TMXTCADTextEDO* e = nullptr;
    finder.FindAxisLabels(axis, s, e);
    return {Name(s), Name(e)};
  }
  TMXTCADLayer* Labels = nullptr;
  const geom::THVNLine2d Axis{{0, 0}, {0, 10000}};
};

TEST_F(CadAxisLabels, BubblesRightAtTheEndsNameBothEndsAndAreTakenOnce) {
  Bubble(0, -400, "1");
  TMXTCADTextEDO* top = Bubble(0, 10400, "2");
  EXPECT_EQ(Find(Axis), std::make_pair(std::string("1"), std::string("2")));
  EXPECT_EQ(top->GetTag(), kCadAxisLabelTag);
  // Texts already taken by another axis are not taken again.
  EXPECT_EQ(Find(Axis), std::make_pair(std::string("-"), std::string("-")));
}

TEST_F(CadAxisLabels, OnlySmallNearlyWholeCirclesTheAxisEndsAtAreBubbles) {
  struct TCase {
    const char* Name;
    double Radius;
    double Sweep;       // 0: two half circles
    double AxisStartY;  // below the circle's centre: the axis runs through it
    bool Taken;
  };
  const TCase cases[] = {
      {"whole circle", 400, 0, 0, true},
      {"radius 2500", 2500, 0, 0, false},
      {"quarter arc", 400, geom::kPi / 2, 0, false},
      {"three-quarter arc", 400, 1.5 * geom::kPi, 0, true},
      {"axis runs through it", 400, 1.9 * geom::kPi, -1000, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    const double cy = -c.Radius;
    if (c.Sweep == 0) {
      Bubble(0, cy, "1", c.Radius);
    } else {
      Arc("LB", 0, cy, c.Radius, 0, c.Sweep);
      Text("LB", "1", -100, cy - 150, 300);
    }
    const geom::THVNLine2d axis({0, c.AxisStartY}, {0, 10000});
    const auto found = Find(axis);
    EXPECT_EQ(found.first == "1" || found.second == "1", c.Taken);
  }
}

TEST_F(CadAxisLabels, LeadLinesJoinWithinTheirReachOnly) {
  struct TCase {
    double Gap;  // from the axis end to the lead line's start
    bool Joined;
  };
  for (const TCase& c : {TCase{800, true}, TCase{2000, true}, TCase{5000, false}}) {
    SCOPED_TRACE(c.Gap);
    Fresh();
    const double from = 10000 + c.Gap;
    Line("LB", 0, from, 0, from + 1500);
    Bubble(0, from + 1900, "A");
    TMXTCadAxisLabelFinder finder(Drawing.get(), Labels);
    bool found = false;
    auto longer = finder.ExtendAlongLeadLines(Axis, found);
    EXPECT_EQ(found, c.Joined);
    if (c.Joined) {
      EXPECT_NEAR(longer->EndPt().Y, from + 1500, 1e-6);
    }
    EXPECT_EQ(Find(Axis).second, c.Joined ? "A" : "-");
  }
}

TEST_F(CadAxisLabels, ArcAxesFindBubblesBesideTheirEnds) {
  // A quarter arc of radius 10000 about the origin from (10000, 0) to (0, 10000); the
  // bubbles sit on the arc's radial lines just outside it.
  const auto arc = geom::THVNArc2d::FromAngles({0, 0}, 10000, 0, geom::kPi / 2);
  Bubble(10400, 0, "A");
  Bubble(0, 10400, "B");
  EXPECT_EQ(Find(arc), std::make_pair(std::string("A"), std::string("B")));
}

}  // namespace
}  // namespace mxt::test
