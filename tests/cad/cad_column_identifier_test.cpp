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
#include "model/core/common_utils.h"
#include "model/core/model_db_utils.h"
#include "model/core/model_exception.h"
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
  std::shared_ptr<zeb::IZEBRecord> stored;
  for (auto& type : ColumnTypes())
    if (!stored && GeoInt(type, "SectionTypeID") == 0 && GeoInt(type, "SectionWidth") == 500 &&
        GeoInt(type, "SectionHeight") == 500)
      stored = type;
  ASSERT_NE(stored, nullptr);
  // A square labelled with the stored type's name, and far from every label an unlabelled
  // square, which takes the floor's first type of its size.
  Draw->Rect(kColX, kColY, 500, 500);
  Draw->Label(stored->GetAsString("Description"), kColX + 100, kColY + 240);
  Draw->Rect(kColX + 30000, kColY, 500, 500);
  const std::string before = Digest(*Model);
  const std::size_t typesBefore = ColumnTypes().size();
  const std::size_t columnsBefore = Columns().size();

  Run("TMXTAutoIdentifyColumnAction");
  EXPECT_EQ(Prompts(), std::vector<std::string>{"识别完毕，共识别到柱 2 个"});
  EXPECT_EQ(ColumnTypes().size(), typesBefore);
  const auto columns = Columns();
  ASSERT_EQ(columns.size(), columnsBefore + 2);
  for (double x : {kColX, kColX + 30000}) {
    bool covered = false;
    for (auto* column : columns) {
      const auto outline = column->GetOutline2d();
      if (!outline) continue;
      const geom::THVNBox2d got = outline->Box();
      covered |= std::abs(got.X1 - x) < 0.01 && std::abs(got.Y1 - kColY) < 0.01 &&
                 std::abs(got.X2 - x - 500) < 0.01 && std::abs(got.Y2 - kColY - 500) < 0.01 &&
                 column->GetElementRecord()->ID() == stored->ID();
    }
    EXPECT_TRUE(covered) << x;
  }
  const auto captions = UndoCaptions();
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_NE(captions.front().find("自动识别柱"), std::string::npos);

  // A second run finds the places taken and adds nothing.
  const std::string afterFirst = Digest(*Model);
  Run("TMXTAutoIdentifyColumnAction");
  EXPECT_EQ(Columns().size(), columnsBefore + 2);
  EXPECT_EQ(ColumnTypes().size(), typesBefore);
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), afterFirst);
  Log()->Undo();
  EXPECT_EQ(Digest(*Model), before);
}

TEST_F(TColumnIdentifyTest, ABorderNoTypeFitsGetsANewTypeWithItsSection) {
  // A new name, and a stored name whose type is of another size.
  const std::string storedName = ColumnTypes().front()->GetAsString("Description");
  Draw->Rect(kColX, kColY, 400, 600);
  Draw->Label("KZ77", kColX + 100, kColY + 300);
  Draw->Rect(kColX + 30000, kColY, 430, 470);
  Draw->Label(storedName, kColX + 30100, kColY + 300);
  Run("TMXTAutoIdentifyColumnAction");
  struct TCase {
    std::string Name;
    int Width, Height;
  };
  for (const TCase& c : {TCase{"KZ77", 600, 400}, TCase{storedName + "-1", 470, 430}}) {
    auto type = TypeNamed(c.Name);
    ASSERT_NE(type, nullptr) << c.Name;
    EXPECT_EQ(GeoInt(type, "SectionTypeID"), 0) << c.Name;
    EXPECT_EQ(GeoInt(type, "SectionWidth"), c.Width) << c.Name;
    EXPECT_EQ(GeoInt(type, "SectionHeight"), c.Height) << c.Name;
  }
}

TEST_F(TColumnIdentifyTest, ATypeWhoseStoredSectionIsTheMirrorImageGivesAMirroredColumn) {
  // The sample's column table keeps no section text; a takeoff file's has one.
  Model->SetState(zeb::TZEBState::Design);
  Model->FindTable("Business", "Column_GEO")
      ->Schema()
      ->Fields()
      .Add(zeb::TZEBFieldKind::fkNormalData, "SectionInfo", zeb::TZEBDataType::dtBlob);
  Model->SetState(zeb::TZEBState::Ready);
  // A stored free-polygon section with no mirror symmetry, base point at its origin.
  const std::vector<geom::THVNVector2d> shape = {
      {0, 0}, {600, 0}, {600, 300}, {250, 500}, {0, 200}};
  geom::THVNPolygon2d section;
  for (const auto& v : shape) section.AddLinePoint(v);
  TElementRecords records;
  ASSERT_TRUE(MXTModelDBUtils::AddElement(Floor(), 25, *Model, false, false, -1, records));
  records[0]->SetValue("Description", base::Variant("KZP"));
  records[1]->SetValue("SectionTypeID", base::Variant(2));
  records[1]->SetValue("SectionInfo", MXTCommonUtils::TextToBlob(section.SaveToString(), 2));
  records[1]->SetValue("TopElev", base::Variant("层顶标高"));
  records[1]->SetValue("BottomElev", base::Variant("层底标高"));
  const std::size_t types = ColumnTypes().size();

  // Drawn mirrored about a vertical line, as it is and turned a quarter.
  const double quarter = std::acos(-1.0) / 2;
  for (double turn : {0.0, quarter}) {
    SCOPED_TRACE(turn);
    const geom::THVNVector2d at{kColX + (turn > 0 ? 20000 : 0), kColY};
    std::vector<geom::THVNVector2d> drawn;
    for (auto it = shape.rbegin(); it != shape.rend(); ++it)
      drawn.push_back(at + geom::THVNVector2d(-it->X, it->Y).Rotate(turn));
    Draw->Border(drawn);
    const geom::THVNVector2d labelAt = at + geom::THVNVector2d(-300, 200).Rotate(turn);
    Draw->Label("KZP", labelAt.X, labelAt.Y);
    const std::size_t columns = Columns().size();
    Run("TMXTAutoIdentifyColumnAction");
    EXPECT_EQ(ColumnTypes().size(), types) << "the stored type is reused";
    ASSERT_EQ(Columns().size(), columns + 1);
    TMXTElementDrawObj* column = nullptr;
    for (auto* c : Columns())
      if (c->GetElementRecord()->ID() == records[0]->ID() && c->GetBox().MinX > at.X - 1000 &&
          c->GetBox().MaxX < at.X + 1000)
        column = c;
    ASSERT_NE(column, nullptr);
    auto* point = dynamic_cast<TMXTPointShape*>(column->GetShape());
    ASSERT_NE(point, nullptr);
    EXPECT_TRUE(point->IsMirrored());
    const auto outline = column->GetOutline2d();
    ASSERT_NE(outline, nullptr);
    // Every drawn corner is a corner of the column.
    const geom::THVNPolygon2d& placed = outline->GetItems(0);
    ASSERT_EQ(placed.Count(), 5);
    for (const auto& corner : drawn) {
      bool found = false;
      for (int i = 0; i < placed.Count(); ++i) found |= placed.Vertex(i).Pt.IsEqualTo(corner, 0.01);
      EXPECT_TRUE(found) << corner.X << "," << corner.Y;
    }
  }
}

TEST_F(TColumnIdentifyTest, PointIdentificationTakesThePickedBorderAndPassesErrorsOn) {
  std::shared_ptr<zeb::IZEBRecord> stored;
  for (auto& type : ColumnTypes())
    if (!stored && GeoInt(type, "SectionTypeID") == 0 && GeoInt(type, "SectionWidth") == 500 &&
        GeoInt(type, "SectionHeight") == 500)
      stored = type;
  ASSERT_NE(stored, nullptr);
  Draw->Rect(kColX, kColY, 10, 10);  // the border layer must not be empty
  const std::string name = stored->GetAsString("Description");
  const std::string square =
      geom::THVNPolygon2d::FromBox(geom::Box2d(kColX, kColY, kColX + 500, kColY + 500))
          .SaveToString();
  const std::size_t columns = Columns().size();
  auto identifier = Identifier();
  identifier->PointIdentify(square, std::string());
  identifier->PointIdentify(std::string(), name);
  EXPECT_EQ(Columns().size(), columns) << "nothing without a border or a label";
  identifier->PointIdentify(square, name);
  EXPECT_EQ(Columns().size(), columns + 1);
  EXPECT_TRUE(Prompts().empty());
  // A size no column field can hold is refused to the caller.
  const std::string huge = geom::THVNPolygon2d::FromBox(geom::Box2d(0, 0, 3e9, 3e9)).SaveToString();
  try {
    identifier->PointIdentify(huge, "KZ9");
    ADD_FAILURE() << "no error";
  } catch (const EMXTException& e) {
    EXPECT_STREQ(e.what(), kMsgColumnSizeInvalid);
  }
  EXPECT_EQ(TypeNamed("KZ9"), nullptr);
}

}  // namespace
}  // namespace mxt::test
