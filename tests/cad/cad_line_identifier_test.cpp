// The line identifier base on side A of the generated sample: type id lists, the cleaning of
// the border layers, a whole run from border lines to joined walls, the snapping of wall lines
// onto the floor's axes and the fitting of wall ends into its columns. The walls are real
// walls of the sample's wall type, made through the model's element classes; the drawings
// sit far from the sample's own elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/str_utils.h"
#include "cad/cad_draw_objects.h"
#include "cad/cad_line_fixture.h"
#include "geom/position.h"
#include "model/elements/assit_axis.h"
#include "model/elements/axis_grid_element.h"

namespace mxt::test {
namespace {

using geom::THVNLine2d;
using geom::THVNPositionFunc2d;
using geom::THVNVector2d;

TEST_F(TLineIdentifierTest, TypeIdListsSkipEmptyPiecesAndRefuseOtherText) {
  auto identifier = Identifier();
  struct TCase {
    const char* Text;
    std::set<std::int32_t> Ids;
  };
  const TCase cases[] = {{"12,,15", {12, 15}}, {" 7 , 8 ", {7, 8}}, {"", {}}, {",", {}}};
  for (const auto& c : cases) {
    identifier->ParseTypeIds(c.Text);
    EXPECT_EQ(identifier->GetTypeIds(), c.Ids) << c.Text;
  }
  EXPECT_THROW(identifier->ParseTypeIds("12,x"), base::EConvertError);
}

TEST_F(TLineIdentifierTest, PreparingTheBorderLayersMergesDuplicatesOverlapsAndTouchingPieces) {
  const double y = kFarY;
  BorderLine(kFarX, y, kFarX + 2000, y);  // exactly duplicated
  BorderLine(kFarX, y, kFarX + 2000, y);
  BorderLine(kFarX, y + 1000, kFarX + 2000, y + 1000);  // overlapping by half
  BorderLine(kFarX + 3000, y + 1000, kFarX + 1000, y + 1000);
  BorderLine(kFarX, y + 2000, kFarX + 1000, y + 2000);  // touching
  BorderLine(kFarX + 1000, y + 2000, kFarX + 2500, y + 2000);
  BorderLine(kFarX + 5000, y, kFarX + 5000, y);         // no length
  BorderLine(kFarX + 6000, y, kFarX + 6000, y + 3000);  // alone, kept
  auto identifier = Identifier();
  identifier->PrepareLines();

  std::vector<std::string> lines;
  for (const auto& line : BorderLines()) lines.push_back(Describe(line, kFarX, kFarY));
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"0,0-2000,0", "0,1000-3000,1000", "0,2000-2500,2000",
                                             "6000,0-6000,3000"}));
}

TEST_F(TLineIdentifierTest, ARunPairsBorderLinesIntoWallsAndClosesTheirCorner) {
  // Two 200 walls drawn as border pairs whose centre lines stop 100 short of the corner
  // (kFar), and a short stray line that starts no group.
  const double x = kFarX, y = kFarY;
  BorderLine(x - 3000, y - 100, x - 100, y - 100);
  BorderLine(x - 3000, y + 100, x - 100, y + 100);
  BorderLine(x - 100, y + 100, x - 100, y + 3000);
  BorderLine(x + 100, y + 100, x + 100, y + 3000);
  BorderLine(x + 2000, y + 2000, x + 2150, y + 2000);
  const std::size_t wallsBefore = Walls().size();
  auto identifier = Identifier();
  identifier->WallType = WallType;
  identifier->Identify(false, "", 0);

  ASSERT_EQ(identifier->Created.size(), 2u);
  ASSERT_EQ(Walls().size(), wallsBefore + 2);
  const auto* horizontal = Line(*identifier->Created[0]);
  const auto* vertical = Line(*identifier->Created[1]);
  ASSERT_TRUE(horizontal && vertical);
  EXPECT_TRUE(horizontal->StartPt().IsEqualTo({x - 3000, y}, 1e-6));
  EXPECT_TRUE(horizontal->EndPt().IsEqualTo({x, y}, 1e-6));
  EXPECT_TRUE(vertical->StartPt().IsEqualTo({x, y}, 1e-6));
  EXPECT_TRUE(vertical->EndPt().IsEqualTo({x, y + 3000}, 1e-6));
  int paired = 0, free = 0;
  for (auto* line : BorderLines()) (line->GetTag() == cadmark::Used ? paired : free) += 1;
  EXPECT_EQ(paired, 4);
  EXPECT_EQ(free, 1);
  EXPECT_TRUE(identifier->GetIdentified().empty());
}

TEST_F(TLineIdentifierTest, ARangeRunReadsOnlyTheSelectedLines) {
  // A selected border pair with a selected duplicate of one of its lines, and an unselected
  // pair beside it.
  const double x = kFarX, y = kFarY;
  auto* a1 = BorderLine(x, y, x + 3000, y);
  auto* a2 = BorderLine(x, y + 200, x + 3000, y + 200);
  auto* duplicate = BorderLine(x, y, x + 3000, y);
  auto* b1 = BorderLine(x, y + 2000, x + 3000, y + 2000);
  auto* b2 = BorderLine(x, y + 2200, x + 3000, y + 2200);
  auto selection = Drawing->GetSelectionService();
  ASSERT_NE(selection, nullptr);
  for (auto* line : {a1, a2, duplicate}) selection->Add(line, false);
  auto identifier = Identifier();
  identifier->WallType = WallType;
  ASSERT_TRUE(identifier->RangeIdentify({x - 100, y - 100}, {x + 3100, y + 300}, "", 0));

  ASSERT_EQ(identifier->Created.size(), 1u);
  EXPECT_TRUE(Line(*identifier->Created[0])->StartPt().IsEqualTo({x, y + 100}, 1e-6));
  EXPECT_EQ(BorderLines().size(), 4u);
  EXPECT_EQ(selection->GetCount(), 2);
  for (auto* line : {b1, b2}) EXPECT_EQ(line->GetTag(), cadmark::Used);
}

TEST_F(TLineIdentifierTest, WithoutAMaximumWidthARunChangesNothing) {
  BorderLine(kFarX, kFarY, kFarX + 3000, kFarY);
  BorderLine(kFarX, kFarY + 200, kFarX + 3000, kFarY + 200);
  BorderLine(kFarX, kFarY, kFarX + 3000, kFarY);  // a duplicate stays: nothing is cleaned
  const std::string before = zeb::test::Digest(*Model);
  auto identifier = Identifier();
  identifier->Identify(false, "", 0);
  EXPECT_TRUE(identifier->Created.empty());
  EXPECT_EQ(BorderLines().size(), 3u);
  EXPECT_EQ(zeb::test::Digest(*Model), before);
}

TEST_F(TLineIdentifierTest, AWallOffAnAxisMovesOntoItAndKeepsItsBodyByAxisOffset) {
  auto identifier = Identifier();
  const std::vector<TCustomAxisEDO*> axes = identifier->CollectAxisLines();
  const TCustomAxisEDO* gridAxis = nullptr;
  const TCustomAxisEDO* auxAxis = nullptr;
  for (TCustomAxisEDO* axis : axes) {
    const auto* curve = axis->GetFullCurve();
    if (curve == nullptr || curve->IsArc() || curve->Length() < 5000) continue;
    if (!gridAxis && dynamic_cast<TMXTAxisEDO*>(axis)) gridAxis = axis;
    if (!auxAxis && dynamic_cast<TMXTAssitAxisEDO*>(axis)) auxAxis = axis;
  }
  ASSERT_NE(gridAxis, nullptr);
  ASSERT_NE(auxAxis, nullptr);
  struct TCase {
    const TCustomAxisEDO* Axis;
    double Side;  // the wall lies this far to the left of the axis
  };
  for (const TCase& c : {TCase{gridAxis, 60}, TCase{gridAxis, -60}, TCase{auxAxis, 60}}) {
    SCOPED_TRACE(c.Side);
    const auto& axis = *c.Axis->GetFullCurve();
    const THVNVector2d along = (axis.EndPt() - axis.StartPt()).Normal();
    const THVNVector2d left = along.RotateHalfPi();
    const THVNVector2d from = axis.MiddlePt() - along * 1000 + left * c.Side;
    TMXTElementDrawObj* wall = AddWall(THVNLine2d(from, from + along * 2000));
    ASSERT_NE(wall, nullptr);
    const double width = Width(*wall);
    ASSERT_GT(width, 120);
    const geom::THVNBox2d body = wall->GetOutline2d()->Box();
    identifier->SnapAxisOffset(*wall, axes);
    const geom::THVNBox2d after = wall->GetOutline2d()->Box();
    EXPECT_NEAR(after.X1, body.X1, 1e-6);
    EXPECT_NEAR(after.Y1, body.Y1, 1e-6);
    EXPECT_NEAR(after.X2, body.X2, 1e-6);
    EXPECT_NEAR(after.Y2, body.Y2, 1e-6);
    EXPECT_NEAR(THVNPositionFunc2d::DistanceTo(Line(*wall)->StartPt(), axis, true), 0, 1e-6);
    EXPECT_NEAR(THVNPositionFunc2d::DistanceTo(Line(*wall)->EndPt(), axis, true), 0, 1e-6);
    EXPECT_DOUBLE_EQ(AxisOffset(*wall), std::round(width / 2 + c.Side));
    wall->Delete(0);
  }
}

TEST_F(TLineIdentifierTest, AWallEndingShortOfAColumnReachesItWithinTheSupportExtension) {
  auto identifier = Identifier();
  identifier->LoadColumnShapes();
  ASSERT_FALSE(identifier->GetColumnShapes().empty());
  const TColumnShapeInfo& column = *identifier->GetColumnShapes().front();
  const THVNVector2d p = column.InsertPoint;
  const double face = column.Outline->Box().X2;
  struct TCase {
    double Extend;
    bool Reaches;
  };
  for (const TCase& c : {TCase{10, true}, TCase{5, false}}) {
    SCOPED_TRACE(c.Extend);
    identifier->SupportExtend = c.Extend;
    // The wall runs from 8 right of the column's face to the right.
    TMXTElementDrawObj* wall = AddWall(THVNLine2d({face + 1508, p.Y}, {face + 8, p.Y}));
    ASSERT_NE(wall, nullptr);
    identifier->FitToColumns(*wall);
    const THVNVector2d end = Line(*wall)->EndPt();
    EXPECT_TRUE(end.IsEqualTo(c.Reaches ? p : THVNVector2d{face + 8, p.Y}, 1e-6))
        << end.X << "," << end.Y;
    EXPECT_TRUE(Line(*wall)->StartPt().IsEqualTo({face + 1508, p.Y}, 1e-6));
    wall->Delete(0);
  }
}

TEST_F(TLineIdentifierTest, SplitAndValidateDeletesPiecesBelowTheMinimumLength) {
  auto identifier = Identifier();
  TMXTElementDrawObj* wall = AddWall(THVNLine2d({kFarX, kFarY}, {kFarX + 40, kFarY}));
  ASSERT_NE(wall, nullptr);
  TMXTElementDrawObj* kept = wall;
  identifier->SplitAndValidate(kept, 30);
  EXPECT_EQ(kept, wall);
  identifier->SplitAndValidate(kept, 50);
  EXPECT_EQ(kept, nullptr);
  EXPECT_TRUE(wall->IsDeleted());
}

}  // namespace
}  // namespace mxt::test
