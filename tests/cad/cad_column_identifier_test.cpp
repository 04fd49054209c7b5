// Column identification on a floor's drawing: label codes, which borders count, range runs,
// the automatic run from the CAD menu (types, placement, one undo step) and mirrored types.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_column_fixture.h"
#include "geom/polygon.h"
#include "geom/position.h"
#include "model/geometry/point_shape.h"

namespace mxt::test {
namespace {

using zeb::test::Digest;

constexpr double kColX = 100000;
constexpr double kColY = 100000;

// Stops every border before a type is made and records what reached each step: the boxes
// handed to PrepareBorder and those that passed the border checks.
template <class TBase>
class TRecordingColumns : public TBase {
 public:
  using TBase::TBase;
  std::vector<geom::THVNBox2d> Prepared;
  std::vector<geom::THVNBox2d> Built;
  std::unique_ptr<geom::THVNPolygon2d> PrepareBorder(const geom::THVNPolygon2d& polygon) override {
    Prepared.push_back(polygon.Box());
    return polygon.Clone();
  }
  TRecordPtr BuildElementType(const geom::THVNPolygon2d& polygon, const std::string&,
                              TMXTColumnInfo&) override {
    Built.push_back(polygon.Box());
    return nullptr;
  }
};

std::vector<double> ColumnWidths(const std::vector<geom::THVNBox2d>& boxes) {
  std::vector<double> widths;
  for (const auto& box : boxes) widths.push_back(std::round(box.Width()));
  return widths;
}

TEST_F(TColumnIdentifyTest, LabelCodesGiveTheLongestMatchingCodeKind) {
  // The sample's options: KZ, KZZ, AZ, DZ, GZ.
  struct TCase {
    const char* Label;
    bool IsLabel;
    int Kind;
  };
  const TCase cases[] =
      {
          {"KZZ2", true, 1}, {"kz3", true, 0}, {"Z1", true, 0}, {"AZ4", true, 2},
          {"dz1", true, 3},  {"GZ7", true, 4}, {"", false, 0},  {"KL1", false, 0},
          {"XKZ1", true, 0},  // a code inside the text makes a label, not a kind
      };
  auto identifier = Identifier();
  for (const auto& c : cases) {
    EXPECT_EQ(identifier->IsColumnLabel(c.Label), c.IsLabel) << c.Label;
    EXPECT_EQ(identifier->GetCodeKind(c.Label), c.Kind) << c.Label;
  }
}

TEST_F(TColumnIdentifyTest, BordersAreClosedOutlinesOfEnoughAreaAndLongEdgesOnlyInDetails) {
  // Squares of side 44 (area 1936) and 45 (2025); rectangles 400 high with a long edge of
  // 10000 and of 10001.
  Draw->Rect(kColX, kColY, 44, 44);
  Draw->Rect(kColX + 1000, kColY, 45, 45);
  Draw->Rect(kColX, kColY + 2000, 10000, 400);
  Draw->Rect(kColX, kColY + 4000, 10001, 400);
  auto columns = Identifier<TRecordingColumns<TMXTCADColumnIdentifier>>();
  ASSERT_TRUE(columns->AutoIdentify(std::string(), 0));
  EXPECT_EQ(ColumnWidths(columns->Prepared), (std::vector<double>{44, 45, 10000}));
  EXPECT_EQ(ColumnWidths(columns->Built), (std::vector<double>{45, 10000}));

  auto details = Identifier<TRecordingColumns<TMXTCADColumnDetailIdentifier>>();
  ASSERT_TRUE(details->AutoIdentify(std::string(), 0));
  EXPECT_EQ(ColumnWidths(details->Prepared), (std::vector<double>{44, 45, 10000, 10001}));
  EXPECT_EQ(ColumnWidths(details->Built), (std::vector<double>{45, 10000, 10001}));
}

TEST_F(TColumnIdentifyTest, RangeRunTakesOnlySelectedBorderLinesAndPromptsNothing) {
  const auto chosen = Draw->Rect(kColX, kColY, 500, 500);
  Draw->Rect(kColX + 2000, kColY, 600, 600);
  auto selection = Drawing->GetSelectionService();
  ASSERT_NE(selection, nullptr);
  for (auto* line : chosen) selection->Add(line, false);
  auto identifier = Identifier<TRecordingColumns<TMXTCADColumnIdentifier>>();
  ASSERT_TRUE(identifier->RangeIdentify({kColX - 100, kColY - 100}, {kColX + 3000, kColY + 700},
                                        std::string(), 0));
  EXPECT_EQ(ColumnWidths(identifier->Built), std::vector<double>{500});
  EXPECT_TRUE(Prompts().empty());

  // The whole floor's run takes both and says what it found.
  auto whole = Identifier<TRecordingColumns<TMXTCADColumnIdentifier>>();
  ASSERT_TRUE(whole->AutoIdentify(std::string(), 0));
  EXPECT_EQ(ColumnWidths(whole->Built), (std::vector<double>{500, 600}));
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgNoColumnFound});
}

TEST_F(TColumnIdentifyTest, WithoutBorderLinesTheRunOnlyPrompts) {
  const std::string before = Digest(*Model);
  Run("TMXTAutoIdentifyColumnAction");
  EXPECT_EQ(Prompts(), std::vector<std::string>{kMsgColumnAutoPrompt});
  EXPECT_EQ(Digest(*Model), before);
}

TEST_F(TColumnIdentifyTest, AutomaticRunPlacesColumnsOnTheirBordersAsOneUndoStep) {
  // A labelled square, and far from every label a rectangle without one.
  Draw->Rect(kColX, kColY, 500, 500);
  Draw->Label("KZ1", kColX + 200, kColY + 240);
  Draw->Rect(kColX + 30000, kColY, 400, 600);
  const std::string before = Digest(*Model);
  const std::size_t typesBefore = ColumnTypes().size();
  const std::size_t columnsBefore = Columns().size();

  Run("TMXTAutoIdentifyColumnAction");
  EXPECT_EQ(Prompts(), std::vector<std::string>{"识别完毕，共识别到柱 2 个"});
  auto kz1 = TypeNamed("KZ1");
  ASSERT_NE(kz1, nullptr);
  EXPECT_EQ(GeoInt(kz1, "SectionTypeID"), 0);
  EXPECT_EQ(GeoInt(kz1, "SectionWidth"), 500);
  EXPECT_EQ(GeoInt(kz1, "SectionHeight"), 500);
  EXPECT_EQ(ColumnTypes().size(), typesBefore + 2);
  const auto columns = Columns();
  ASSERT_EQ(columns.size(), columnsBefore + 2);
  // Each new column covers its border.
  std::vector<geom::THVNBox2d> expected = {
      geom::Box2d(kColX, kColY, kColX + 500, kColY + 500),
      geom::Box2d(kColX + 30000, kColY, kColX + 30400, kColY + 600)};
  for (const auto& box : expected) {
    bool covered = false;
    for (auto* column : columns) {
      const auto outline = column->GetOutline2d();
      const geom::THVNBox2d got = outline ? outline->Box() : geom::THVNBox2d{};
      covered |= std::abs(got.X1 - box.X1) < 0.01 && std::abs(got.Y1 - box.Y1) < 0.01 &&
                 std::abs(got.X2 - box.X2) < 0.01 && std::abs(got.Y2 - box.Y2) < 0.01;
    }
    EXPECT_TRUE(covered) << box.X1 << "," << box.Y1;
  }
  const auto captions = UndoCaptions();
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_NE(captions.front().find("自动识别柱"), std::string::npos);

  // A second run finds the places taken and adds nothing.
  const std::string afterFirst = Digest(*Model);
  Run("TMXTAutoIdentifyColumnAction");
  EXPECT_EQ(Columns().size(), columnsBefore + 2);
  EXPECT_EQ(ColumnTypes().size(), typesBefore + 2);
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), afterFirst);
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), before);
}

TEST_F(TColumnIdentifyTest, ATypeWhoseStoredSectionIsTheMirrorImageGivesAMirroredColumn) {
  // A chiral L: its mirror image is no turn of it.
  auto l = [](double x, double y, double sign) {
    std::vector<geom::THVNVector2d> p = {{0, 0},     {600, 0},   {600, 200},
                                         {200, 200}, {200, 400}, {0, 400}};
    for (auto& v : p) v = {x + sign * v.X, y + v.Y};
    if (sign < 0) std::reverse(p.begin(), p.end());
    return p;
  };
  Draw->Border(l(kColX, kColY, 1));
  Draw->Label("KZL", kColX + 50, kColY + 300);
  Run("TMXTAutoIdentifyColumnAction");
  ASSERT_NE(TypeNamed("KZL"), nullptr);
  const std::size_t types = ColumnTypes().size();

  Draw->Border(l(kColX + 20000, kColY, -1));
  Draw->Label("KZL", kColX + 20000 - 100, kColY + 300);
  Run("TMXTAutoIdentifyColumnAction");
  EXPECT_EQ(ColumnTypes().size(), types) << "the stored type is reused";
  TMXTElementDrawObj* mirrored = nullptr;
  for (auto* column : Columns())
    if (column->GetBox().MinX > kColX + 10000) mirrored = column;
  ASSERT_NE(mirrored, nullptr);
  auto* point = dynamic_cast<TMXTPointShape*>(mirrored->GetShape());
  ASSERT_NE(point, nullptr);
  EXPECT_TRUE(point->IsMirrored());
  const auto outline = mirrored->GetOutline2d();
  ASSERT_NE(outline, nullptr);
  EXPECT_NEAR(outline->Area(), 600 * 200 + 200 * 200, 0.01);
  const geom::THVNBox2d box = outline->Box();
  EXPECT_NEAR(box.X1, kColX + 20000 - 600, 0.01);
  EXPECT_NEAR(box.X2, kColX + 20000, 0.01);
  EXPECT_NEAR(box.Y2, kColY + 400, 0.01);
  // The corner of the L lies where it was drawn: the short leg rises at the right.
  EXPECT_EQ(geom::THVNPositionFunc2d::PointPosition({kColX + 20000 - 100, kColY + 300},
                                                    outline->GetItems(0)),
            geom::TPointPosition::Inside);
  EXPECT_EQ(geom::THVNPositionFunc2d::PointPosition({kColX + 20000 - 500, kColY + 300},
                                                    outline->GetItems(0)),
            geom::TPointPosition::Outside);
}

}  // namespace
}  // namespace mxt::test
