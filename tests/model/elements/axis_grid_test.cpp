// Axis grids on their own: automatic labels, next numbers, spacing and side texts, layout of
// the three kinds with their dimension offsets, and grids read from ini files.

#include "model/elements/axis_grid.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "geom/plane_common.h"
#include "model/elements/axis_grid_texts.h"

namespace mxt {
namespace {

namespace fs = std::filesystem;
using geom::kPi;

// Names come back in list order, so one comparison checks the count, the order and the labels
// together.
std::vector<std::string> GridNames(const TMXTAxisList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.GetItem(i).GetName());
  return names;
}

// Reads the display spacing, which for the radial axes of an arc grid is in degrees although
// GetSpacing gives radians. The results can therefore be compared with the numbers typed in.
std::vector<double> Spacings(const TMXTAxisList& list) {
  std::vector<double> spacings;
  for (int i = 0; i < list.Count(); ++i) spacings.push_back(list.GetItem(i).GetDisplaySpacing());
  return spacings;
}

// Builds the expected message from the same format constant, so a change of its wording does not
// break these tests. What they pin down is which text the message quotes.
std::string FormatMessage(const std::string& text) {
  return base::Format(kMsgSpacingFormat, {text});
}

// Labels by index use the whole alphabet, I, O and Z included, unlike the step from one label to
// the next, which leaves letters out.
TEST(AxisGrid, AutomaticLabelsCountInBase26WithoutSkipping) {
  struct TCase {
    int Style, Index;
    const char* Label;
  };
  // In style 2 the letter A is the digit zero, so 26 = 1*26 + 0 gives "BA", not the "AA" of
  // spreadsheet columns, and 676 = 1*26*26 gives "BAA". Style 1 is the index plus one.
  for (auto c : std::vector<TCase>{{1, 0, "1"},
                                   {1, 11, "12"},
                                   {2, 0, "A"},
                                   {2, 8, "I"},
                                   {2, 14, "O"},
                                   {2, 25, "Z"},
                                   {2, 26, "BA"},
                                   {2, 27, "BB"},
                                   {2, 676, "BAA"}})
    EXPECT_EQ(TMXTAxisNumBuilder::AxisLabel(c.Style, c.Index), c.Label) << c.Index;
}

TEST(AxisGrid, NextNumbers) {
  struct TCase {
    const char *Text, *Next;
  };
  // A wrapped letter carries to its left: "AY" gives "BA" and "1-Y" gives "2-A", while "YY" wraps
  // to "AA" without growing a third letter. In "1/A" the number before the slash steps, a closing
  // prime stays in place, and "-1" comes back unchanged. One letter after digits steps itself, but
  // after two letters the number steps: "007ab" gives "008ab".
  for (auto c : std::vector<TCase>{{"H", "J"},         {"N", "P"},
                                   {"Y", "AA"},        {"AY", "BA"},
                                   {"YY", "AA"},       {"h", "j"},
                                   {"12", "13"},       {"09", "10"},
                                   {"01", "02"},       {"1/A", "2/A"},
                                   {"A-9", "A-10"},    {"1-Y", "2-A"},
                                   {"A1", "A2"},       {"1Y", "2A"},
                                   {"3'", "4'"},       {"1-A'", "1-B'"},
                                   {"-1", "-1"},       {"2147483646", "2147483647"},
                                   {"007b", "007c"},  // rule 4: digits, then a letter
                                   {"007ab", "008ab"}, {"99xy", "100xy"},
                                   {"abc", ""},        {"", ""}})
    EXPECT_EQ(TMXTAxisNumBuilder::NextAxisNumber(c.Text), c.Next) << c.Text;
  // Downwards mirrors the letter step over the same alphabet.
  EXPECT_EQ(TMXTAxisNumBuilder::NextAxisNumber("J", true), "H");
  // O is left out on the way down as well.
  EXPECT_EQ(TMXTAxisNumBuilder::NextAxisNumber("P", true), "N");
  EXPECT_EQ(TMXTAxisNumBuilder::NextAxisNumber("13", true), "12");
}

// An item is a spacing with an optional repeat count, and each repeat adds one axis. Blanks around
// it and a negative spacing are accepted; a zero count, a bare decimal point and a count of 100001
// are refused.
TEST(AxisGrid, SpacingItems) {
  struct TCase {
    const char* Text;
    std::vector<double> Spacings;  // empty: refused
  };
  for (const auto& c : std::vector<TCase>{{"3000", {3000}},
                                          {" 3000*3 ", {3000, 3000, 3000}},
                                          {"1500.5*2", {1500.5, 1500.5}},
                                          {"-2400", {-2400}},
                                          {"", {}},
                                          {"3000*0", {}},
                                          {"1500.*2", {}},
                                          {"3000x2", {}},
                                          {"3000*100001", {}}}) {
    TMXTOrthoAxisGrid grid;
    // Without the automatic first axis the list holds just what the parsed item adds, so the
    // counts below are exact.
    grid.SetAutoFirstAxis(false);
    TMXTAxisList& list = *grid.GetAxisList(axs::BottomBay);
    // The empty text also has no expected spacings, but it is valid input that adds no axis, so it
    // must not be taken for a refusal.
    const bool refused = c.Spacings.empty() && std::string(c.Text) != "";
    if (refused) {
      try {
        TMXTAxisNumBuilder::ParseSpacingItem(list, c.Text, false, 0);
        ADD_FAILURE() << c.Text << " accepted";
      } catch (const EMXTAxisGridError& e) {
        EXPECT_EQ(e.what(), FormatMessage(c.Text));
      }
      // A refusal leaves the list untouched: no axis of the item is added before the item has been
      // checked.
      EXPECT_EQ(list.Count(), 0) << c.Text;
      continue;
    }
    TMXTAxisNumBuilder::ParseSpacingItem(list, c.Text, false, 0);
    EXPECT_EQ(Spacings(list), c.Spacings) << c.Text;
  }
}

// A side text is a first name followed by groups of spacing and name; with levels, each name is
// followed by its level. When a repeat makes several axes, the group's name goes to the first of
// them and the others count on from it.
TEST(AxisGrid, SideTextsNameTheirExtraAxes) {
  struct TCase {
    const char* Text;
    bool Levels;
    std::vector<std::string> Names;  // empty: refused
    std::vector<double> Spacings;
    std::vector<int> LevelsOut;
  };
  // In "A,3000*3,E" the three repeated axes become E, F and G. "H,3000*2,H" shows that a repeated
  // name is kept and that counting on skips I, giving H, H, J. With levels, "1500*2,C,1" gives
  // both of its axes level 1. A level of 256 is refused, as is one that is not a number.
  for (const auto& c : std::vector<TCase>{
           {"A,3000*3,E", false, {"A", "E", "F", "G"}, {0, 3000, 3000, 3000}, {1, 1, 1, 1}},
           {"1,3600*2,2", false, {"1", "2", "3"}, {0, 3600, 3600}, {1, 1, 1}},
           {"H,3000*2,H", false, {"H", "H", "J"}, {0, 3000, 3000}, {1, 1, 1}},
           {"A,1,3000,B,2,1500*2,C,1",
            true,
            {"A", "B", "C", "D"},
            {0, 3000, 1500, 1500},
            {1, 2, 1, 1}},
           {"A,3000", false, {}, {}, {}},
           {"A,*2,B", false, {}, {}, {}},
           {"A,3000x2,B", false, {}, {}, {}},
           {"A,1,3000,B,x", true, {}, {}, {}},
           {"A,1,3000,B,256", true, {}, {}, {}}}) {
    TMXTOrthoAxisGrid grid;
    grid.SetAutoFirstAxis(false);
    TMXTAxisList& list = *grid.GetAxisList(axs::LeftDepth);
    // No expected names marks a text that must be refused.
    if (c.Names.empty()) {
      try {
        TMXTAxisNumBuilder::ParseSideText(list, agk::Ortho, c.Text, c.Levels);
        ADD_FAILURE() << c.Text << " accepted";
      } catch (const EMXTAxisGridError& e) {
        EXPECT_EQ(e.what(), FormatMessage(c.Text));  // the whole text, not the item
      }
      continue;
    }
    TMXTAxisNumBuilder::ParseSideText(list, agk::Ortho, c.Text, c.Levels);
    EXPECT_EQ(GridNames(list), c.Names) << c.Text;
    EXPECT_EQ(Spacings(list), c.Spacings) << c.Text;
    std::vector<int> levels;
    for (int i = 0; i < list.Count(); ++i) levels.push_back(list.GetItem(i).GetLevel());
    // The first axis takes the list's highest level when laid out: compared from the second.
    EXPECT_EQ(std::vector<int>(levels.begin() + 1, levels.end()),
              std::vector<int>(c.LevelsOut.begin() + 1, c.LevelsOut.end()))
        << c.Text;
  }
  // A wrong item count is refused before any axis is added.
  TMXTOrthoAxisGrid grid;
  // This grid keeps its default setting for the automatic first axis, and still the list must stay
  // empty.
  EXPECT_THROW(TMXTAxisNumBuilder::ParseSideText(*grid.GetAxisList(0), agk::Ortho, "A,3000", false),
               EMXTAxisGridError);
  EXPECT_EQ(grid.GetAxisList(0)->Count(), 0);
}

// Bottom bays 0, 3000, 3000 and top bays 0, 6000, numbered together.
TEST(AxisGrid, PairedNumberingMarksSharedPositions) {
  // Spacings add up along a side, so the bottom axes lie at 0, 3000 and 6000 and the top ones at 0
  // and 6000. The names are left empty for Renumber to fill, and the top axis at 6000 gets "3"
  // because it shares the line of the third bottom axis.
  TMXTOrthoAxisGrid grid;
  grid.SetAutoFirstAxis(false);
  for (double s : {0.0, 3000.0, 3000.0}) grid.AddAxisToSide(0, axs::BottomBay, "", 1, s);
  for (double s : {0.0, 6000.0}) grid.AddAxisToSide(0, axs::TopBay, "", 1, s);
  for (double s : {0.0, 4000.0}) grid.AddAxisToSide(0, axs::LeftDepth, "", 1, s);
  grid.Renumber();
  EXPECT_EQ(GridNames(*grid.GetAxisList(axs::BottomBay)),
            (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(GridNames(*grid.GetAxisList(axs::TopBay)), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(GridNames(*grid.GetAxisList(axs::LeftDepth)), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(grid.GetAxisList(axs::TopBay)->GetItem(1).GetSharesOppositePosition());
  // The flag stays off for the first axis although it does have a counterpart below, so the flag
  // cannot stand in for FindOppositeAxis.
  EXPECT_FALSE(grid.GetAxisList(axs::TopBay)->GetItem(0).GetSharesOppositePosition());
  // The top axis at 6000 lies on the bottom's third; the one at 0 on its first.
  EXPECT_EQ(grid.FindOppositeAxis(grid.GetAxisList(axs::TopBay)->GetItem(1)),
            &grid.GetAxisList(axs::BottomBay)->GetItem(2));
  // No top axis lies at 3000, and the search reports that with null.
  EXPECT_EQ(grid.FindOppositeAxis(grid.GetAxisList(axs::BottomBay)->GetItem(1)), nullptr);
  // Three distinct bay lines and two depth lines.
  EXPECT_EQ(grid.GetAxisCount(), 5);
}

TEST(AxisGrid, OrthogonalLayoutAndLabelLevels) {
  TMXTOrthoAxisGrid grid;
  grid.SetAutoFirstAxis(false);
  grid.BeginUpdate();
  for (double s : {0.0, 3000.0, 3000.0}) grid.AddAxisToSide(0, axs::BottomBay, "", 1, s);
  grid.AddAxisToSide(0, axs::LeftDepth, "A", 1, 0);
  grid.AddAxisToSide(0, axs::LeftDepth, "B", 2, 4000);
  grid.EndUpdate();
  // Level 1 ends at 3000, which is also where level 2 begins; level 2 adds 1500 and ends at 4500.
  EXPECT_EQ(grid.GetDimOffset(1), 3000);
  EXPECT_EQ(grid.GetDimOffset(2), 4500);
  EXPECT_EQ(grid.GetLevelOffset(2), 3000);
  EXPECT_EQ(grid.GetDimOffset(3), 0);  // beyond the levels in use
  const TMXTAxis& second = grid.GetAxisList(axs::BottomBay)->GetItem(1);
  // A bay axis spans the full depth of the grid, here from 0 to the depth axis at 4000.
  EXPECT_EQ(second.GetLineIfAny()->StartPt(), geom::THVNVector2d(3000, 0));
  EXPECT_EQ(second.GetLineIfAny()->EndPt(), geom::THVNVector2d(3000, 4000));
  // Level-1 labels 3000 beyond the edge; the first depth axis takes its list's level 2.
  EXPECT_EQ(second.GetDimLine().GetCurve().EndPt(), geom::THVNVector2d(3000, -3000));
  const TMXTAxis& a = grid.GetAxisList(axs::LeftDepth)->GetItem(0);
  // The axis was added with level 1 but reports 2, the level of B, so its leader reaches out to
  // -4500 rather than -3000.
  EXPECT_EQ(a.GetLevel(), 2);
  EXPECT_EQ(a.GetDimLine().GetCurve().EndPt(), geom::THVNVector2d(-4500, 0));
  const geom::THVNBox2d box = grid.GetExtents();
  EXPECT_EQ(box.X2, 6000);
  EXPECT_EQ(box.Y2, 4000);

  // A turned grid turns its axes about the insertion point.
  grid.SetInsertPoint({1000, 0});
  // The insertion point is the pivot and does not shift the axes. The first bay axis runs from (0,
  // 0) to (0, 4000); seen from (1000, 0) its start is (-1000, 0), which a turn of 90 degrees takes
  // to (0, -1000), that is (1000, -1000) in the plane. Its end goes to (-3000, -1000) in the same
  // way.
  grid.SetAngle(90);
  const auto* turned = grid.GetAxisList(axs::BottomBay)->GetItem(0).GetLineIfAny();
  EXPECT_NEAR(turned->StartPt().X, 1000, 1e-9);
  EXPECT_NEAR(turned->StartPt().Y, -1000, 1e-9);
  EXPECT_NEAR(turned->EndPt().X, -3000, 1e-9);
}

// Two depth axes do not bring dimension lines while each bay side has a single axis. A second axis
// on one bay side is enough, even though the opposite side still has one.
TEST(AxisGrid, LeadersOfSingleAxesAndGridsWithoutDimensions) {
  TMXTOrthoAxisGrid grid;
  grid.SetAutoFirstAxis(false);
  grid.AddAxisToSide(0, axs::TopBay, "1", 1, 0);
  grid.AddAxisToSide(0, axs::BottomBay, "1", 1, 0);
  for (double s : {0.0, 3000.0}) grid.AddAxisToSide(0, axs::LeftDepth, "", 1, s);
  // One bay axis: no dimension lines, so every offset is 0.
  EXPECT_FALSE(grid.HasDimensionLines());
  EXPECT_EQ(grid.GetDimOffset(1), 0);
  EXPECT_EQ(grid.GetAxisList(axs::TopBay)->GetMaxDimLineLength(), 0);
  grid.AddAxisToSide(0, axs::TopBay, "2", 1, 6000);
  ASSERT_TRUE(grid.HasDimensionLines());
  // A single bottom axis has no leader; the top list draws from its first axis on.
  EXPECT_EQ(grid.GetAxisList(axs::BottomBay)->GetMaxDimLineLength(), 0);
  // The leader length is the level-1 offset of 3000, which was 0 before the second top axis came
  // in.
  EXPECT_EQ(grid.GetAxisList(axs::TopBay)->GetItem(0).GetDimLine().GetCurve().Length(), 3000);
}

TEST(AxisGrid, ArcGridLaysRadialAxesByAngle) {
  TMXTArcAxisGrid grid;
  grid.SetAutoFirstAxis(false);
  grid.SetStartRadius(5000);
  // On an arc grid bay spacings are angles in degrees, while depth spacings are lengths added to
  // the start radius.
  for (double s : {0.0, 90.0, 90.0}) grid.AddAxisToSide(0, axs::BottomBay, "", 1, s);
  for (double s : {0.0, 3000.0}) grid.AddAxisToSide(0, axs::LeftDepth, "", 1, s);
  grid.Renumber();
  EXPECT_EQ(GridNames(*grid.GetAxisList(axs::BottomBay)),
            (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(GridNames(*grid.GetAxisList(axs::LeftDepth)), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(Spacings(*grid.GetAxisList(axs::BottomBay)), (std::vector<double>{0, 90, 90}));
  // The same grid is switched from one direction to the other, so this also checks that existing
  // axes are laid out again.
  for (bool cw : {false, true}) {
    grid.SetClockWise(cw);
    const double sign = cw ? -1 : 1;
    for (int i = 0; i < 3; ++i) {
      const auto* radial = grid.GetAxisList(axs::BottomBay)->GetItem(i).GetLineIfAny();
      // The axes lie at 0, 90 and 180 degrees, mirrored when clockwise. For i = 2 both directions
      // point to (-1, 0), so the axis at i = 1 is the one that tells them apart.
      const double theta = sign * i * kPi / 2;
      const geom::THVNVector2d direction = (radial->EndPt() - radial->StartPt()).Normal();
      EXPECT_NEAR(direction.X, std::cos(theta), 1e-9) << i;
      EXPECT_NEAR(direction.Y, std::sin(theta), 1e-9) << i;
      // The centre is the origin, so the length of an end point is its radius: from the start
      // radius 5000 to the outermost circle at 5000 + 3000 = 8000.
      EXPECT_NEAR(radial->StartPt().Length(), 5000, 1e-9);
      EXPECT_NEAR(radial->EndPt().Length(), 8000, 1e-9);
    }
    const auto* circle = grid.GetAxisList(axs::LeftDepth)->GetItem(1).GetLineIfAny();
    // Must stop the test on failure, because the cast below is valid for an arc alone.
    ASSERT_TRUE(circle->IsArc());
    const auto* arc = static_cast<const geom::THVNArc2d*>(circle);
    EXPECT_NEAR(arc->Radius(), 8000, 1e-9);
    // The sweep covers the bays, 90 + 90 degrees, and is positive in both directions; the turning
    // sense is held separately by Clockwise.
    EXPECT_NEAR(arc->SweepAngle(), kPi, 1e-9);
    EXPECT_EQ(arc->Clockwise(), cw);
  }
  EXPECT_EQ(grid.GetAxisCount(), 5);
  // An arc grid has no top side, and asking for it throws instead of returning null.
  try {
    grid.GetAxisList(axs::TopBay);
    ADD_FAILURE();
  } catch (const EMXTAxisGridError& e) {
    EXPECT_STREQ(e.what(), kMsgArcGridSide);
  }
}

TEST(AxisGrid, DiagonalGridTurnsItsBaysByTheIncludedAngle) {
  TMXTDiagonalAxisGrid grid;
  grid.SetAutoFirstAxis(false);
  grid.SetIncludedAngle(60);
  // Both axes get the same name on purpose: a renumbering would change the second one, which the
  // last check would notice.
  for (double s : {0.0, 3000.0}) grid.AddAxisToSide(0, axs::BottomBay, "1", 1, s);
  for (double s : {0.0, 2000.0}) grid.AddAxisToSide(0, axs::LeftDepth, "A", 1, s);
  const auto* bay = grid.GetAxisList(axs::BottomBay)->GetItem(1).GetLineIfAny();
  EXPECT_NEAR(bay->StartPt().X, 3000, 1e-9);
  EXPECT_NEAR((bay->EndPt() - bay->StartPt()).Angle(), kPi / 3, 1e-9);
  const auto* depth = grid.GetAxisList(axs::LeftDepth)->GetItem(1).GetLineIfAny();
  // Depth is measured along the slanted bay axes, not straight up: 2000 at 60 degrees gives X =
  // 2000 * cos 60 = 1000 and Y = 2000 * sin 60, about 1732.
  EXPECT_NEAR(depth->StartPt().X, 1000, 1e-9);
  EXPECT_NEAR(depth->StartPt().Y, 2000 * std::sin(kPi / 3), 1e-9);
  // The leader continues the axis backwards from its start.
  const auto& leader = grid.GetAxisList(axs::BottomBay)->GetItem(1).GetDimLine().GetCurve();
  EXPECT_NEAR(leader.Length(), 3000, 1e-9);
  EXPECT_NEAR((leader.StartPt() - leader.EndPt()).Angle(), kPi / 3, 1e-9);
  grid.Renumber();  // diagonal grids keep their names
  EXPECT_EQ(GridNames(*grid.GetAxisList(axs::BottomBay)), (std::vector<std::string>{"1", "1"}));
}

class AxisIniFile : public ::testing::Test {
 protected:
  // Removing a file that is already gone is no error, so a test may delete it itself.
  ~AxisIniFile() override { fs::remove(File); }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // grid is read. Each call replaces the earlier content, and binary mode keeps the line ends as
  // written.
  void Write(const std::string& text) { std::ofstream(File, std::ios::binary) << text; }
  // The process id keeps test processes that run at the same time from sharing a file.
  fs::path File = fs::temp_directory_path() / ("axis_" + std::to_string(::getpid()) + ".ini");
};

// The three texts cover the three kinds: Type 0 is orthogonal, 1 an arc grid and 2 a diagonal one.
// XKJ fills the bottom bays, SKJ the top, ZJS the left depth and YJS the right, where an empty
// value leaves the side without axes.
TEST_F(AxisIniFile, ReadsEveryValueOfAGrid) {
  Write(
      "[AxisData]\nType=0\nName=主轴网\nIPX=100\nIPY=200\nCrossAngle=30\n"
      "XKJ=1,3000*2,2\nSKJ=1,6000,3\nZJS=A,4500,B\nYJS=\n");
  auto grid = TMXTAxisFactroy::CreateGridFromIniFile(File.string(), false);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->GetName(), "主轴网");
  EXPECT_EQ(grid->GetInsertPoint(), geom::THVNVector2d(100, 200));
  EXPECT_EQ(grid->GetAngle(), 30);
  EXPECT_FALSE(grid->GetAutoFirstAxis());
  EXPECT_EQ(GridNames(*grid->GetAxisList(axs::BottomBay)),
            (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(GridNames(*grid->GetAxisList(axs::TopBay)), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(Spacings(*grid->GetAxisList(axs::LeftDepth)), (std::vector<double>{0, 4500}));
  EXPECT_EQ(grid->GetAxisList(axs::RightDepth)->Count(), 0);

  Write("[AxisData]\nType=1\nStartRadius=2000\nClockWise=1\nXKJ=1,45*2,2\nZJS=A,1500,B\n");
  auto arc = TMXTAxisFactroy::CreateGridFromIniFile(File.string(), false);
  ASSERT_NE(arc, nullptr);
  EXPECT_EQ(arc->GetStartRadius(), 2000);
  EXPECT_TRUE(arc->GetClockWise());
  // The spacing is the step from the axis before, in radians: 45 degrees is a quarter of pi,
  // although this axis lies at 90 degrees in all.
  EXPECT_NEAR(arc->GetAxisList(axs::BottomBay)->GetItem(2).GetSpacing(), kPi / 4, 1e-12);

  Write("[AxisData]\nType=2\nXKJ=1,1000,2\n");
  // The file gives no angle, so the diagonal grid falls back to 90 degrees.
  EXPECT_EQ(TMXTAxisFactroy::CreateGridFromIniFile(File.string(), false)->GetIncludedAngle(), 90);
}

// Faults inside a side text are reported with the general file message too, not with the spacing
// message that the parser gives when called directly.
TEST_F(AxisIniFile, AnyFaultGivesNoGridAndTheMessage) {
  for (const char* text :
       {"[AxisData]\nXKJ=1,3000,2\n",            // no kind
        "[AxisData]\nType=3\nXKJ=1,3000,2\n",    // unknown kind
        "[AxisData]\nType=0\nXKJ=1,3000x2,2\n",  // bad spacing
        "[AxisData]\nType=0\nZJS=A,3000\n",      // wrong item count
        "[AxisData]\nType=0\nXKJ=1,3000*99999999,2\n", "\xff\xfe\x00garbage[[\n"}) {
    Write(text);
    try {
      TMXTAxisFactroy::CreateGridFromIniFile(File.string(), true);
      ADD_FAILURE() << text;
    } catch (const EMXTAxisGridError& e) {
      EXPECT_STREQ(e.what(), kMsgBadAxisFile) << text;
    }
  }
  fs::remove(File);
  // A missing file throws as well, rather than giving a null grid.
  EXPECT_THROW(TMXTAxisFactroy::CreateGridFromIniFile(File.string(), false), EMXTAxisGridError);
}

}  // namespace
}  // namespace mxt
