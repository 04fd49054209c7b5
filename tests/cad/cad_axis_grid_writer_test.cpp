/*
 * Checks what TMXTCadAxisGridWriter makes of drawn bay and depth lines. A test fills
 * TMXTBayCADAxes and TMXTDepthCADAxes with lines it owns, ties labels to them through LabelLookup
 * and hands both sets to the writer. WriteGridText is checked by parsing its text back into keys
 * and values, CreateGrid by reading names, curves and label sides off the element. The sets get
 * raw pointers, so the lines have to outlive them. Lines that a set must refuse are tried as well.
 */
#include "cad/cad_axis_grid_writer.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/registry.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_identifier_fixture.h"
#include "cad/cad_identify_fixture.h"
#include "geom/plane_common.h"
#include "model/elements/axis_grid_element.h"

namespace mxt::test {
namespace {

using geom::THVNCustomLine2d;

// Sets of lines the test owns, with the labels a test gives them.
struct TWriterSets {
  std::vector<std::unique_ptr<THVNCustomLine2d>> Lines;
  std::map<const THVNCustomLine2d*, std::pair<TMXTCADTextEDO*, TMXTCADTextEDO*>> LabelsOf;
  TMXTBayCADAxes Bays;
  TMXTDepthCADAxes Depths;

  // Takes ownership in a unique_ptr, so the returned pointer stays valid when Lines grows.
  const THVNCustomLine2d* Keep(std::unique_ptr<THVNCustomLine2d> line, TMXTCADTextEDO* start,
                               TMXTCADTextEDO* end) {
    Lines.push_back(std::move(line));
    LabelsOf[Lines.back().get()] = {start, end};
    return Lines.back().get();
  }
  // start goes with (x1, y1) and end with (x2, y2), so the order of the points is the drawing
  // direction.
  void Bay(double x1, double y1, double x2, double y2, TMXTCADTextEDO* start = nullptr,
           TMXTCADTextEDO* end = nullptr) {
    std::string message;
    EXPECT_TRUE(Bays.Add(Keep(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{x1, y1},
                                                                 geom::THVNVector2d{x2, y2}),
                              start, end),
                         message));
  }
  void Depth(double x1, double y1, double x2, double y2, TMXTCADTextEDO* start = nullptr,
             TMXTCADTextEDO* end = nullptr) {
    std::string message;
    EXPECT_TRUE(Depths.Add(Keep(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d{x1, y1},
                                                                   geom::THVNVector2d{x2, y2}),
                                start, end),
                           message));
  }
  // Until this is called the sets know nothing of LabelsOf. The lambda captures this, so the
  // struct must not move while its sets are in use; the map is read at lookup time.
  void UseLabels() {
    auto lookup = [this](const THVNCustomLine2d* line, TMXTCADTextEDO*& s, TMXTCADTextEDO*& e) {
      auto it = LabelsOf.find(line);
      s = it == LabelsOf.end() ? nullptr : it->second.first;
      e = it == LabelsOf.end() ? nullptr : it->second.second;
      return s || e;
    };
    Bays.LabelLookup = lookup;
    Depths.LabelLookup = lookup;
  }
};

// Copies the AxisData section into a map. A key the writer left out makes at() throw, which sets
// it apart from a key written with an empty value.
std::map<std::string, std::string> WriterIniValues(const std::string& text) {
  base::TIniFile ini("");
  ini.LoadFromString(text);
  std::map<std::string, std::string> values;
  for (const std::string& key : ini.ReadSection("AxisData"))
    values[key] = ini.ReadString("AxisData", key, "");
  return values;
}

class CadAxisGridWriter : public TCadIdentifierTest {
 protected:
  // Each text stands at the origin, so its position doesn't tell which axis it names; LabelsOf
  // does that.
  TMXTCADTextEDO* Label(const std::string& text) { return Text("LB", text, 0, 0); }
  std::map<std::string, std::string> Write(TWriterSets& sets) {
    TMXTCadAxisGridWriter writer(Drawing.get(), Layer("LB", cadlt::AxisLabel));
    std::string text;
    std::unique_ptr<THVNCustomLine2d> b, d;
    EXPECT_TRUE(writer.WriteGridText(sets.Bays, sets.Depths, text, b, d));
    return WriterIniValues(text);
  }
};

TEST_F(CadAxisGridWriter, StraightGridListsNamesSpacingsAndLevels) {
  TWriterSets sets;
  sets.Bay(0, 0, 0, 20000, Label("1"));
  // Two lines 50 apart are one axis, named by the first of them with a label.
  sets.Bay(6000, 0, 6000, 20000);
  sets.Bay(6050, 0, 6050, 20000, Label("2"));
  sets.Bay(10500, 20000, 10500, 0, nullptr, Label("3"));
  sets.Depth(-1000, 0, 12000, 0, Label("A"));
  // Twelve characters, of which the expected text keeps the first ten.
  sets.Depth(-1000, 4500, 12000, 4500, Label("BCDEFGHIJKLM"));
  sets.UseLabels();
  const auto ini = Write(sets);
  EXPECT_EQ(ini.at("Type"), "0");
  EXPECT_EQ(ini.at("Name"), "轴网");
  // Each name is followed by 1 and the distance to the next axis, the last name by 2. The pair at
  // 6000 and 6050 is measured from its first line: 10500 - 6000 = 4500, not 4450.
  EXPECT_EQ(ini.at("XKJ"), "1,1,6000,2,1,4500,3,2");
  EXPECT_EQ(ini.at("ZJS"), "A,1,4500,BCDEFGHIJK,2");
  EXPECT_EQ(ini.at("SKJ"), "");
  EXPECT_EQ(ini.at("YJS"), "");
  EXPECT_EQ(ini.count("StartRadius"), 0u);
}

TEST_F(CadAxisGridWriter, LeaningDepthAxesMakeAnObliqueGrid) {
  TWriterSets sets;
  sets.Bay(0, 0, 0, 20000, Label("1"));
  sets.Bay(6000, 0, 6000, 20000, Label("2"));
  // Depth axes at 60 degrees to the bays, 3000 apart across them.
  const double c = std::cos(geom::kPi / 6), s = std::sin(geom::kPi / 6);
  sets.Depth(0, 0, 10000 * c, 10000 * s, Label("A"));
  // The line leans 30 degrees from the horizontal, so a shift of 3000 / c straight up is 3000 / c
  // * cos 30 = 3000 across it.
  sets.Depth(0, 3000 / c, 10000 * c, 10000 * s + 3000 / c, Label("B"));
  sets.UseLabels();
  const auto ini = Write(sets);
  EXPECT_EQ(ini.at("Type"), "2");
  EXPECT_EQ(ini.at("IncludedAngle"), "60");
  // Both distances are divided by cos 30: 6000 / 0.866 = 6928.2 and 3000 / 0.866 = 3464.1, written
  // as whole numbers.
  EXPECT_EQ(ini.at("XKJ"), "1,1,6928,2,2");  // 6000 across, along the depth axes
  EXPECT_EQ(ini.at("ZJS"), "A,1,3464,B,2");  // 3000 across, along the bays
}

TEST_F(CadAxisGridWriter, ArcGridStartsAtTheCentreOrAtTheSmallestRing) {
  for (const double inner : {0.0, 3000.0}) {
    SCOPED_TRACE(inner);
    std::vector<std::unique_ptr<THVNCustomLine2d>> lines;
    TMXTBayCADAxes bays;
    TMXTDepthCADAxes depths;
    // Has to be set before the first Add, since it decides that arcs are what the set takes.
    depths.ArcMode = true;
    std::string message;
    for (double r : {8000.0, 5000.0, 12000.0}) {
      lines.push_back(std::make_unique<geom::THVNArc2d>(
          geom::THVNArc2d::FromAngles({100, 200}, r, 0, geom::kPi / 2)));
      ASSERT_TRUE(depths.Add(lines.back().get(), message));
    }
    for (double angle : {geom::kPi / 2, 0.0, geom::kPi / 4}) {
      const geom::THVNVector2d d(std::cos(angle), std::sin(angle));
      lines.push_back(std::make_unique<geom::THVNLine2d>(geom::THVNVector2d(100, 200) + d * inner,
                                                         geom::THVNVector2d(100, 200) + d * 15000));
      ASSERT_TRUE(bays.Add(lines.back().get(), message));
    }
    TMXTCadAxisGridWriter writer(Drawing.get(), Layer("LB", cadlt::AxisLabel));
    std::string text;
    std::unique_ptr<THVNCustomLine2d> b, d;
    ASSERT_TRUE(writer.WriteGridText(bays, depths, text, b, d));
    const auto ini = WriterIniValues(text);
    EXPECT_EQ(ini.at("Type"), "1");
    // These sets have no LabelLookup, so the names are empty and just their commas remain.
    EXPECT_EQ(ini.at("XKJ"), ",1,45,,1,45,,2");
    // Rays that reach the centre make the smallest ring a step of its own: 5000, then 8000 - 5000
    // = 3000 and 12000 - 8000 = 4000. Rays from 3000 outward leave the last two steps, counted
    // from ring 5000.
    if (inner == 0) {
      EXPECT_EQ(ini.at("StartRadius"), "0");
      EXPECT_EQ(ini.at("ZJS"), ",1,5000,,1,3000,,1,4000,,2");
    } else {
      EXPECT_EQ(ini.at("StartRadius"), "5000");
      EXPECT_EQ(ini.at("ZJS"), ",1,3000,,1,4000,,2");
    }
  }
}

TEST_F(CadAxisGridWriter, SetsRefuseLinesThatCannotJoinThem) {
  std::string message;
  const geom::THVNLine2d a({0, 0}, {0, 5000}), b({6000, 0}, {6000, 5000}),
      shortLine({9000, 0}, {9000, 99});
  const geom::THVNLine2d slanted({0, 0}, {5000, 5000});
  const auto arc = geom::THVNArc2d::FromAngles({0, 0}, 5000, 0, 1);
  TMXTBayCADAxes bays;
  EXPECT_FALSE(bays.Add(&shortLine, message));
  // A line of 99 is turned down without a message, unlike the refusals below.
  EXPECT_EQ(message, "");
  EXPECT_FALSE(bays.Add(&arc, message));
  EXPECT_EQ(message, "弧形不允许被选为开间轴线，重新选择");
  ASSERT_TRUE(bays.Add(&a, message));
  ASSERT_TRUE(bays.Add(&b, message));
  EXPECT_FALSE(bays.Add(&slanted, message));
  EXPECT_EQ(message, "当前选择轴线与已选择轴线不平行，重新选择");
  TMXTDepthCADAxes depths;
  depths.ReferenceBay = &a;
  EXPECT_FALSE(depths.Add(&b, message));
  EXPECT_EQ(message, "当前选择的进深轴线不能与开间轴线平行，重新选择");
  depths.ArcMode = true;
  // The set is still empty, as b was refused; this line is ruled out for being straight.
  EXPECT_FALSE(depths.Add(&slanted, message));
  EXPECT_EQ(message, "当前选择的进深轴线不能组成弧形轴网，重新选择");
}

// The element the writer adds to the floor of the sample project's drawing.
class CadAxisGridElement : public TCADIdentifyTest {
 protected:
  TMXTCADTextEDO* Label(const std::string& text) {
    return Drawing->AddText("LB", text, CADTextPlace(0, 0), 0xFF00, cadva::Bottom, cadha::Left, 3);
  }
};

TEST_F(CadAxisGridElement, GridStandsOnTheDrawnAxesWithTheirPiecesAndLabelSides) {
  Drawing->FindOrCreateLayer("LB", cadlt::AxisLabel);
  TWriterSets sets;
  const double x0 = 50000, y0 = 30000;
  sets.Bay(x0, y0, x0, y0 + 20000, Label("1"), Label("1"));
  // Axis 2 is drawn in two pieces with a gap between them.
  sets.Bay(x0 + 6000, y0 + 12000, x0 + 6000, y0 + 20000);
  // The labelled piece is added second and lies below the other, so the axis must find its name
  // and its start whatever the order.
  sets.Bay(x0 + 6000, y0, x0 + 6000, y0 + 8000, Label("2"));
  sets.Bay(x0 + 10500, y0, x0 + 10500, y0 + 20000, Label("3"));
  sets.Depth(x0, y0, x0 + 10500, y0, Label("A"));
  // Runs right to left with its label at the drawn end, at x0. The grid's curve is expected left
  // to right, as in the table below.
  sets.Depth(x0 + 10500, y0 + 20000, x0, y0 + 20000, nullptr, Label("B"));
  sets.UseLabels();
  TMXTCadAxisGridWriter writer(Drawing, Drawing->GetLayers()->FindLayerByType(cadlt::AxisLabel));
  TMXTAxisGridEDO* grid = writer.CreateGrid(sets.Bays, sets.Depths);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetTag(), kCadNewElementTag);
  EXPECT_EQ(grid->GetFloorID(), Drawing->GetFloorID());
  EXPECT_EQ(grid->GetGridKind(), 0);
  std::map<std::string, TMXTAxisEDO*> axes;
  for (int i = 0; i < grid->GetAxisCount(); ++i)
    axes[grid->GetAxisItem(i)->GetAxisName()] = grid->GetAxisItem(i);
  // The map is keyed by name, so two axes of the same name would collapse and fail this count.
  ASSERT_EQ(axes.size(), 5u);
  // Each axis lies on its drawn line.
  const std::map<std::string, std::pair<geom::THVNVector2d, geom::THVNVector2d>> drawn = {
      {"1", {{x0, y0}, {x0, y0 + 20000}}},
      {"2", {{x0 + 6000, y0}, {x0 + 6000, y0 + 20000}}},
      {"3", {{x0 + 10500, y0}, {x0 + 10500, y0 + 20000}}},
      {"A", {{x0, y0}, {x0 + 10500, y0}}},
      {"B", {{x0, y0 + 20000}, {x0 + 10500, y0 + 20000}}}};
  for (const auto& [name, ends] : drawn) {
    SCOPED_TRACE(name);
    const THVNCustomLine2d* curve = axes.at(name)->GetFullCurve();
    EXPECT_TRUE(curve->StartPt().IsEqualTo(ends.first, 1e-6)) << curve->StartPt().UnParseString();
    EXPECT_TRUE(curve->EndPt().IsEqualTo(ends.second, 1e-6)) << curve->EndPt().UnParseString();
  }
  // Two ends for each of the two pieces make four points; an axis drawn in one stroke has none.
  EXPECT_EQ(axes.at("2")->GetSegmentPoints().size(), 4u);
  EXPECT_TRUE(axes.at("1")->GetSegmentPoints().empty());
  // Labels at both ends, at the start, and (for B, drawn the other way) at the end only.
  EXPECT_EQ(axes.at("1")->GetDimSides(), 3);
  EXPECT_EQ(axes.at("2")->GetDimSides(), 1);
  EXPECT_EQ(axes.at("A")->GetDimSides(), 1);
}

}  // namespace
}  // namespace mxt::test
