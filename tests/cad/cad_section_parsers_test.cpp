// Sections read from drawn borders: shapes recognised against the shipped section library,
// placed back onto the border they came from, free polygons, piles, and matching a stored
// section onto a border.

#include "cad/cad_section_parsers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/dialogs.h"
#include "base/str_utils.h"
#include "cad/cad_container.h"
#include "cad/cad_fixture.h"
#include "engine/engine.h"
#include "engine/model.h"
#include "framework/framework_test_util.h"
#include "framework/sys_model_manager.h"
#include "framework/system_model_source.h"
#include "geom/transform2d.h"

namespace mxt::test {
namespace {

using geom::THVNPolygon2d;
using geom::THVNVector2d;

// A border from local corner points, turned by angle about the origin, moved by offset and
// started at vertex start; clockwise when asked.
THVNPolygon2d SectionBorder(const std::vector<THVNVector2d>& local, double angle = 0,
                            THVNVector2d offset = {}, int start = 0, bool clockwise = false) {
  THVNPolygon2d p;
  for (auto v : local) {
    // The turn comes first and the shift second, so offset moves the finished shape and does not
    // change the centre of the turn. The loop works on a copy because Rotate changes its argument
    // in place.
    geom::THVNRotateFunc2d::Rotate(v, {0, 0}, angle);
    p.AddLinePoint(v + offset);
  }
  // The start index is applied before the reversal, so it counts in the order of the local list
  // even for a clockwise border.
  if (start) p.SetStartIndex(start);
  if (clockwise) p.Reverse();
  return p;
}

// Vertices of a "x,y[,r,k];..." text.
std::vector<THVNVector2d> SectionTestPoints(const std::string& text) {
  // Keeps the first two comma fields of each vertex and drops the arc fields behind them, so
  // "800,0,400,1" yields (800, 0). Empty text gives an empty list and a closing semicolon adds
  // nothing, but a vertex lacking a number in either place makes std::stod throw.
  std::vector<THVNVector2d> points;
  std::stringstream vertices(text);
  std::string vertex;
  while (std::getline(vertices, vertex, ';')) {
    std::stringstream values(vertex);
    std::string x, y;
    std::getline(values, x, ',');
    std::getline(values, y, ',');
    points.push_back({std::stod(x), std::stod(y)});
  }
  return points;
}

// A library section's text cut at its plus signs: the evaluated polygon, the library ID, the
// parameter values and the insertion point, in that order.
struct TSectionText {
  std::string Polygon;
  int ID = 0;
  std::string Params;
  THVNVector2d InsertPoint;
};

// Cuts by position and so fits library sections only: a free polygon's text, such as
// "...+100*13+100*6+617.00,283.50", has a size in the ID place, which std::stoi would read as 100.
// An empty text, as plain rectangles have, makes std::stoi throw, so assert the shape kind before
// calling this.
TSectionText SplitSectionText(const std::string& text) {
  TSectionText t;
  std::stringstream parts(text);
  std::string id, point;
  std::getline(parts, t.Polygon, '+');
  std::getline(parts, id, '+');
  std::getline(parts, t.Params, '+');
  std::getline(parts, point, '+');
  t.ID = std::stoi(id);
  const auto p = SectionTestPoints(point);
  if (!p.empty()) t.InsertPoint = p.front();
  return t;
}

// Every vertex of the evaluated section, placed by angle and insertion point, lands on a
// vertex of the border (within a millimetre: library sizes are rounded to whole millimetres).
void ExpectPlacedOnBorder(const std::string& sectionInfo, double angle, THVNVector2d insert,
                          const THVNPolygon2d& border, const std::string& what) {
  const auto text = SplitSectionText(sectionInfo);
  const auto section = SectionTestPoints(text.Polygon);
  // ASSERT_EQ leaves this helper only; the calling test carries on after a count mismatch.
  ASSERT_EQ(static_cast<int>(section.size()), border.Count()) << what << ": " << sectionInfo;
  for (auto v : section) {
    // Turns the vertex about the section's own insertion point, then carries that point to insert.
    // With insertion point (100, 50), a half turn and insert (5000, 3000), vertex (300, 50) goes
    // to (-100, 50) and from there to (4800, 3000).
    geom::THVNRotateFunc2d::Rotate(v, text.InsertPoint, angle);
    v = v - text.InsertPoint + insert;
    // Looks for the nearest border vertex, so the two polygons need not agree in start vertex or
    // running direction.
    double best = 1e300;
    for (const auto& b : border.Vertices()) best = std::min(best, b.Pt.DistanceTo(v));
    EXPECT_LT(best, 1.0) << what << ": section vertex " << v.X << "," << v.Y;
  }
}

// An L whose second leg leans by phi degrees: legs of thickness d (lying) and a (leaning),
// inner edge lengths b and c.
std::vector<THVNVector2d> BentL(double phi, double a, double b, double c, double d) {
  const double sn = std::sin(phi * geom::kPi / 180), cs = std::cos(phi * geom::kPi / 180);
  // The leaning leg's outer side runs through the origin and its inner side lies on x * sn - y *
  // cs = a; x3 is where that line meets y = d. For 45 degrees and a = d = 200 it is (200 + 141.42)
  // / 0.7071 = 482.84, and for 90 degrees it is simply a. Since sn divides, phi must lie strictly
  // between 0 and 180.
  const double x3 = (a + d * cs) / sn;
  const THVNVector2d p3{x3, d}, p4 = p3 + THVNVector2d{c * cs, c * sn};
  // The last point steps a square across the leg from p4 and so lands on the outer side, which the
  // closing edge follows back to the origin.
  return {{0, 0}, {b + x3, 0}, {b + x3, d}, p3, p4, p4 + THVNVector2d{-a * sn, a * cs}};
}

// Walks seven edges from the origin, each turned 45 degrees further than the one before. The
// eighth is the closing edge, so the first point is not repeated.
std::vector<THVNVector2d> Octagon(double side) {
  std::vector<THVNVector2d> points{{0, 0}};
  for (int k = 0; k < 7; ++k) {
    THVNVector2d d{side, 0};
    geom::THVNRotateFunc2d::Rotate(d, {0, 0}, k * geom::kPi / 4);
    points.push_back(points.back() + d);
  }
  return points;
}

// A T whose stem leans by phi degrees against the flange's underside, listed from the
// sharp re-entrant corner where the stem's left side meets the flange.
std::vector<THVNVector2d> LeaningT(double phi) {
  const double sn = std::sin(phi * geom::kPi / 180), cs = std::cos(phi * geom::kPi / 180);
  const double a = 200, b = 200, c = 200, d = 500, e = 200;
  // The stem's left side has length d, and its right side the shorter length r, because the stem's
  // end is cut square across its thickness b. For 60 degrees r = 500 - 200 * 0.5 / 0.8660 =
  // 384.53, which puts q1 at (192.26, -333.01) and q0 at (19.06, -433.01).
  const double r = d - b * cs / sn;
  const THVNVector2d q1{r * cs, -r * sn};
  const THVNVector2d q0 = q1 - THVNVector2d{b * sn, b * cs};
  // Measured along the flange's underside the stem takes b / sn, 230.94 at 60 degrees, rather than
  // b, so the whole flange is a + 230.94 + c wide.
  return {{-b / sn, 0}, q0, q1, {0, 0}, {c, 0}, {c, e}, {-b / sn - a, e}, {-b / sn - a, 0}};
}

// Gives each test a model with one floor and the CAD option heights, and a drawing built on it,
// from which the parsers can take those heights. Dialogs records what the parsers report, so an
// empty Texts() means they ran without a message.
class CADSectionParsers : public ::testing::Test {
 protected:
  void SetUp() override {
    base::SetDialogService(Dialogs);
    // Releasing before installing drops an instance that an earlier test in the same process may
    // have left behind.
    orva::TORVASysModelManager::ReleaseInstance();
    orva::TORVASysModelManager::InstallSysModels();
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("Business");
    auto floor = db->CreateTable("Floor")->Schema();
    Key(*floor, "FloorID");
    Data(*floor, "StructuralElevation", kFloat);
    auto options = db->CreateTable("CADOptions")->Schema();
    Key(*options, "ID");
    Data(*options, "CADPileCapHeight", kInt);
    Data(*options, "CADIsolatedFDHeight", kInt);
    Data(*options, "CADPileHeight", kInt);
    Model->SetState(zeb::TZEBState::Ready);
    auto floors = Model->FindTable("Business", "Floor");
    AddRow(*floors, {{"ID", 1}, {"StructuralElevation", 0.0}});
    // The three heights differ, so a test can tell which option was used: 1200 turns up as h of a
    // pile cap and 15000 as H of a pile.
    AddRow(*Model->FindTable("Business", "CADOptions"), {{"ID", 1},
                                                         {"CADPileCapHeight", 1200},
                                                         {"CADIsolatedFDHeight", 600},
                                                         {"CADPileHeight", 15000}});
    Source.Model = Model;
    Floors = std::make_shared<TCADFloorProvider>();
    Floors->Floor = floors->ByID(1);
    // The drawing receives Source by address, so Source must outlive it and has its model set
    // beforehand.
    Drawing = std::make_unique<TMXTCADEdoContainer>(nullptr, false, Floors, &Source);
  }
  void TearDown() override {
    // Reset by hand because gtest destroys the fixture's members only after TearDown returns,
    // which would keep the drawing alive past the release of the system models.
    Drawing.reset();
    orva::TORVASysModelManager::ReleaseInstance();
    base::SetDialogService(nullptr);
  }

  // Declared first, so it is built before the other members and destroyed after them.
  orva::test::TSandbox Box;
  std::shared_ptr<base::TAnsweringDialogService> Dialogs =
      std::make_shared<base::TAnsweringDialogService>();
  std::shared_ptr<zeb::IZEBModel> Model;
  TMXTZEBDataSource Source;
  std::shared_ptr<TCADFloorProvider> Floors;
  std::unique_ptr<TMXTCADEdoContainer> Drawing;
};

// Plain rectangles need no library section: they are kind 0, described by two side lengths, with
// an empty section text. Each border is parsed in both running directions because the sizes must
// not depend on them.
TEST_F(CADSectionParsers, RectanglesKeepTheirSizesWhicheverWayTheyRun) {
  for (bool clockwise : {false, true}) {
    const auto square =
        SectionBorder({{0, 0}, {5000, 0}, {5000, 5000}, {0, 5000}}, 0, {100, 200}, 0, clockwise);
    TMXTComplexElemInfo cap;
    TMXTPileCapInfoParser::ParseSection(square, Drawing.get(), cap);
    EXPECT_EQ(cap.ShapeKind, 0);
    EXPECT_DOUBLE_EQ(cap.Width, 5000);
    EXPECT_DOUBLE_EQ(cap.Height, 5000);
    EXPECT_EQ(cap.SectionInfo, "");
    EXPECT_EQ(cap.IsParametric, 0);

    // Longer side first, whichever edge it is and however the border turns.
    const auto slab =
        SectionBorder({{0, 0}, {300, 0}, {300, 800}, {0, 800}}, 0.4, {7, 9}, 1, clockwise);
    TMXTComplexElemInfo footing;
    TMXTIsolatedFDInfoParser::ParseSection(slab, Drawing.get(), footing);
    EXPECT_EQ(footing.ShapeKind, 0);
    // The turn by 0.4 leaves rounding errors in the side lengths, hence a tolerance here, while
    // the unturned square above is compared with EXPECT_DOUBLE_EQ.
    EXPECT_NEAR(footing.Width, 800, 1e-6);
    EXPECT_NEAR(footing.Height, 300, 1e-6);
    TMXTColumnInfo column;
    // Columns are parsed with a code kind in place of the drawing. With 0 a rectangle stays plain;
    // with 2 it becomes library section 107.
    TMXTColumnInfoParser::ParseSection(slab, 0, column);
    EXPECT_EQ(column.ShapeKind, 0);
    EXPECT_NEAR(column.Width, 800, 1e-6);
    EXPECT_EQ(column.SectionInfo, "");
  }
  EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(CADSectionParsers, FreePolygonsAreMovedToTheOriginWithTheirBoxInTheText) {
  // A trapezoid with a bounding box of 1234 x 567.
  const auto border = SectionBorder({{1000, 2000}, {2234, 2000}, {1934, 2567}, {1300, 2567}});
  TMXTComplexElemInfo cap;
  TMXTPileCapInfoParser::ParseSection(border, Drawing.get(), cap);
  EXPECT_EQ(cap.ShapeKind, 1);
  // The text ends in two size fields and the centre of the box. Each size is the number of whole
  // hundreds plus one: 1234 gives 12 + 1 = 13 and 567 gives 5 + 1 = 6. The centre is (1234 / 2,
  // 567 / 2).
  EXPECT_TRUE(cap.SectionInfo.ends_with("+100*13+100*6+617.00,283.50")) << cap.SectionInfo;
  geom::THVNPolygon2d moved;
  moved.LoadFromString(cap.SectionInfo.substr(0, cap.SectionInfo.find('+')));
  EXPECT_DOUBLE_EQ(moved.Box().X1, 0);
  EXPECT_DOUBLE_EQ(moved.Box().Y1, 0);
  // The base point is the box centre in the moved polygon's coordinates; in the border's own
  // coordinates it would be (1617, 2283.5).
  EXPECT_DOUBLE_EQ(cap.BasePoint.X, 617);
  EXPECT_DOUBLE_EQ(cap.BasePoint.Y, 283.5);
  EXPECT_DOUBLE_EQ(cap.Width, 1234);
  EXPECT_DOUBLE_EQ(cap.Height, 567);

  // A leaning T listed from its sharp re-entrant corner fits no column shape; listed from
  // the stem it is the leaning T of the library.
  TMXTColumnInfo column;
  TMXTColumnInfoParser::ParseSection(SectionBorder(LeaningT(60)), 0, column);
  // A free polygon is kind 16 for a column but kind 1 for a pile cap or pile, as kind 1 of a
  // column is the circle.
  EXPECT_EQ(column.ShapeKind, 16);
  TMXTColumnInfo leaning;
  // Start index 1 makes q0, a corner of the stem's free end, the first vertex; the shape itself is
  // the same as above.
  const auto fromStem = SectionBorder(LeaningT(60), 0, {}, 1);
  TMXTColumnInfoParser::ParseSection(fromStem, 0, leaning);
  ASSERT_EQ(leaning.ShapeKind, 7);
  const auto text = SplitSectionText(leaning.SectionInfo);
  EXPECT_EQ(text.ID, 133);
  EXPECT_EQ(text.Params, "a(mm)=200;b(mm)=200;c(mm)=200;d(mm)=500;e(mm)=200;jd(度)=60.00");
  geom::THVNPolygon2d evaluated;
  for (const auto& v : SectionTestPoints(text.Polygon)) evaluated.AddLinePoint(v);
  // Area and perimeter do not depend on placement, and they also depend on the order of the
  // vertices, which the nearest-vertex check below ignores.
  EXPECT_NEAR(evaluated.Area(), fromStem.Area(), 1.0);
  EXPECT_NEAR(evaluated.Perimeter(), fromStem.Perimeter(), 1.0);
  ExpectPlacedOnBorder(leaning.SectionInfo, leaning.Angle, leaning.InsertPoint, fromStem,
                       "leaning T");
  // Comparing with an empty list, rather than testing empty(), prints the messages themselves when
  // the check fails.
  EXPECT_EQ(Dialogs->Texts(), std::vector<std::string>{});
}

TEST_F(CADSectionParsers, PileCapShapesBecomeLibrarySectionsWithTheOptionHeight) {
  // A regular hexagon of side 600 turned by 30 degrees, starting at its third corner.
  std::vector<THVNVector2d> hexagon;
  // In a regular hexagon the corner radius equals the side, so corners 600 from the origin give
  // sides of 600.
  for (int k = 0; k < 6; ++k) {
    THVNVector2d v{600, 0};
    geom::THVNRotateFunc2d::Rotate(v, {0, 0}, k * geom::kPi / 3);
    hexagon.push_back(v);
  }
  const auto border = SectionBorder(hexagon, geom::kPi / 6, {5000, 3000}, 2);
  TMXTComplexElemInfo cap;
  TMXTPileCapInfoParser::ParseSection(border, Drawing.get(), cap);
  ASSERT_EQ(cap.ShapeKind, 5);
  EXPECT_EQ(cap.IsParametric, 1);
  const auto text = SplitSectionText(cap.SectionInfo);
  EXPECT_EQ(text.ID, 54);
  // The factor matters: 600 x 1.7326 = 1039.56 rounds to 1040, whereas the exact square root of 3
  // would give 1039.23 and so 1039. The h comes from CADPileCapHeight.
  EXPECT_EQ(text.Params, "a(mm)=1040;h(mm)=1200");  // round(600 x 1.7326)
  ExpectPlacedOnBorder(cap.SectionInfo, cap.Angle, cap.InsertPoint, border, "hexagon");
  // gtest evaluates the streamed message only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(Dialogs->Texts().empty()) << Dialogs->Texts().front();
}

TEST_F(CADSectionParsers, RecognisedShapesArePlacedBackOntoTheirBorder) {
  const double r = 0.5;  // half a radian, so no edge of the border is axis-parallel
  std::vector<THVNVector2d> pentagon{{0, 0}};
  // Four edges at steps of 72 degrees give five corners; the fifth edge closes the polygon.
  for (int k = 0; k < 4; ++k) {
    THVNVector2d d{650, 0};
    geom::THVNRotateFunc2d::Rotate(d, {0, 0}, k * 2 * geom::kPi / 5);
    pentagon.push_back(pentagon.back() + d);
  }
  // The sine of 60 degrees, which turns side lengths into heights: from (600, 0) to (800, 400 * q)
  // is 200 across and 346.41 up, a side of 400.
  const double q = 0.8660254;
  // Alternating sides 600 and 400 at 120 degrees.
  const std::vector<THVNVector2d> alternate{{0, 0},          {600, 0},        {800, 400 * q},
                                            {500, 1000 * q}, {100, 1000 * q}, {-200, 400 * q}};
  // Cap picks the parser, and CodeKind is passed on for columns only. Kind numbers are separate
  // for the two: 4 is the pentagon of a cap but the 120-degree L of a column. One kind can also
  // cover several library shapes, as 12 does for hexagon 38 and octagon 37, so the ID is checked
  // as well.
  struct TCase {
    const char* Name;
    bool Cap;
    std::uint8_t CodeKind;
    int Kind;
    int ID;
    std::vector<THVNVector2d> Local;
  };
  // The mirrored Z negates each X of the Z column and so is listed clockwise, yet it must give the
  // same kind 10 and section 93. The two bent Ls differ in kind and ID according to whether the
  // angle is 45 or 120 degrees.
  const TCase cases[] = {
      {"pentagon cap", true, 0, 4, 53, pentagon},
      {"alternating hexagon cap", true, 0, 3, 51, alternate},
      {"cap with two right corners",
       true,
       0,
       6,
       140,
       {{0, 0}, {1800, 0}, {1800, 800}, {1200, 1300}, {600, 1300}, {0, 800}}},
      {"L column",
       false,
       0,
       2,
       25,
       {{0, 0}, {700, 0}, {700, 250}, {300, 250}, {300, 900}, {0, 900}}},
      {"T column",
       false,
       0,
       5,
       26,
       {{200, 0}, {500, 0}, {500, 400}, {800, 400}, {800, 600}, {0, 600}, {0, 400}, {200, 400}}},
      {"uneven T column",
       false,
       0,
       6,
       98,
       {{200, 0}, {500, 0}, {500, 450}, {800, 450}, {800, 700}, {0, 700}, {0, 400}, {200, 400}}},
      {"cross column",
       false,
       0,
       8,
       92,
       {{300, 0},
        {500, 0},
        {500, 250},
        {900, 250},
        {900, 450},
        {500, 450},
        {500, 800},
        {300, 800},
        {300, 450},
        {0, 450},
        {0, 250},
        {300, 250}}},
      {"H column",
       false,
       0,
       14,
       27,
       {{0, 0},
        {150, 0},
        {150, 200},
        {650, 200},
        {650, 0},
        {850, 0},
        {850, 600},
        {650, 600},
        {650, 400},
        {150, 400},
        {150, 600},
        {0, 600}}},
      {"Z column",
       false,
       0,
       10,
       93,
       {{0, 0}, {500, 0}, {500, 150}, {900, 150}, {900, 700}, {300, 700}, {300, 300}, {0, 300}}},
      {"regular hexagon column",
       false,
       0,
       12,
       38,
       {{0, 0}, {400, 0}, {600, 400 * q * 2 / 2}, {400, 800 * q}, {0, 800 * q}, {-200, 400 * q}}},
      {"rectangle of a code-kind-2 column",
       false,
       2,
       15,
       107,
       {{0, 0}, {400, 0}, {400, 900}, {0, 900}}},
      {"L column bent by 45 degrees", false, 0, 3, 126, BentL(45, 200, 400, 400, 200)},
      {"L column bent by 120 degrees", false, 0, 4, 135, BentL(120, 200, 500, 500, 200)},
      {"regular octagon column", false, 0, 12, 37, Octagon(300)},
      {"mirrored Z column",
       false,
       0,
       10,
       93,
       {{0, 0},
        {-500, 0},
        {-500, 150},
        {-900, 150},
        {-900, 700},
        {-300, 700},
        {-300, 300},
        {0, 300}}},
      // Two blocks meeting edge to edge: the other Z of the library.
      {"Z column of two blocks",
       false,
       0,
       11,
       95,
       {{0, 0}, {500, 0}, {500, 150}, {900, 150}, {900, 700}, {500, 700}, {500, 300}, {0, 300}}},
  };
  for (const auto& c : cases) {
    // The same shape is parsed from two start vertices, because a drawn border may begin at any
    // corner. Start 3 is valid for all cases, as the smallest has four vertices.
    for (int start : {0, 3}) {
      const auto border = SectionBorder(c.Local, r, {10000, -5000}, start);
      std::string info;
      double angle = 0;
      THVNVector2d insert;
      // No shape kind is expected to be -1, so a kind that was not copied from a result fails the
      // assertion below.
      int kind = -1;
      if (c.Cap) {
        TMXTComplexElemInfo cap;
        TMXTPileCapInfoParser::ParseSection(border, Drawing.get(), cap);
        kind = cap.ShapeKind, info = cap.SectionInfo, angle = cap.Angle, insert = cap.InsertPoint;
      } else {
        TMXTColumnInfo column;
        TMXTColumnInfoParser::ParseSection(border, c.CodeKind, column);
        kind = column.ShapeKind, info = column.SectionInfo, angle = column.Angle;
        insert = column.InsertPoint;
        EXPECT_EQ(column.IsParametric, 1) << c.Name;
      }
      // Stops at the first shape that is not recognised, since the text of a plain rectangle would
      // make SplitSectionText throw.
      ASSERT_EQ(kind, c.Kind) << c.Name << " " << info;
      EXPECT_EQ(SplitSectionText(info).ID, c.ID) << c.Name;
      ExpectPlacedOnBorder(info, angle, insert, border, c.Name);
    }
  }
  EXPECT_TRUE(Dialogs->Texts().empty());
}

// With code kind 2 the rectangle becomes a section whose sides are given in halves: 900 as b1 = b2
// = 450 and 400 as h1 = h2 = 200, the longer side supplying the b values.
TEST_F(CADSectionParsers, CodeKindTwoSplitsTheRectangleInHalves) {
  const auto border = SectionBorder({{0, 0}, {400, 0}, {400, 900}, {0, 900}});
  TMXTColumnInfo column;
  TMXTColumnInfoParser::ParseSection(border, 2, column);
  ASSERT_EQ(column.ShapeKind, 15);
  EXPECT_EQ(column.CodeKind, 2);
  EXPECT_EQ(SplitSectionText(column.SectionInfo).Params,
            "b1(mm)=450;b2(mm)=450;h1(mm)=200;h2(mm)=200");
  // The longer side is the rotation edge.
  EXPECT_NEAR(column.Angle, geom::kHalfPi, 1e-9);
}

TEST_F(CADSectionParsers, CirclesAreRoundColumnsAndRoundPiles) {
  const auto circle = THVNPolygon2d::FromCircle({3000, 4000}, 400);
  TMXTColumnInfo column;
  TMXTColumnInfoParser::ParseSection(circle, 0, column);
  EXPECT_EQ(column.ShapeKind, 1);
  // A round column stores its radius as Width, while the pile made below from the same circle
  // stores its diameter, 800.
  EXPECT_DOUBLE_EQ(column.Width, 400);
  EXPECT_EQ(column.SectionInfo, "");

  TMXTPileInfo pile;
  TMXTPileInfoParser::ParseSection(circle, Drawing.get(), "", pile);
  ASSERT_EQ(pile.ShapeKind, 2);
  EXPECT_EQ(pile.IsParametric, 0);
  EXPECT_EQ(pile.ParamE, 0);
  EXPECT_DOUBLE_EQ(pile.Width, 800);
  const auto text = SplitSectionText(pile.SectionInfo);
  EXPECT_EQ(text.ID, 145);
  EXPECT_EQ(text.Params, "D=800;H=15000;E=0;");  // the height from the CAD options
  EXPECT_DOUBLE_EQ(pile.BasePoint.X, 400);
  EXPECT_DOUBLE_EQ(pile.RetValues[0], 15000);  // length
  // Volume as cross-section times length. Pi must be cut to these eight decimals: with full
  // precision the product would be about 8.6 larger, well outside the tolerance of 1.
  EXPECT_NEAR(pile.RetValues[1], 3.14159265 * 800 * 800 / 4 * 15000, 1);

  TMXTPileInfo labelled;
  // A label replaces the height from the options, and the blanks around its number are ignored.
  TMXTPileInfoParser::ParseSection(circle, Drawing.get(), " 9000 ", labelled);
  EXPECT_EQ(SplitSectionText(labelled.SectionInfo).Params, "D=800;H=9000;E=0;");
  TMXTPileInfo bad;
  // A label that is not a plain number throws instead of falling back to the height from the
  // options.
  EXPECT_THROW(TMXTPileInfoParser::ParseSection(circle, Drawing.get(), "9 m", bad),
               base::EConvertError);

  // A square pile is a rectangle.
  TMXTPileInfo square;
  TMXTPileInfoParser::ParseSection(SectionBorder({{0, 0}, {400, 0}, {400, 400}, {0, 400}}),
                                   Drawing.get(), "", square);
  EXPECT_EQ(square.ShapeKind, 0);
  EXPECT_TRUE(Dialogs->Texts().empty());
}

TEST_F(CADSectionParsers, ARoundPileLibraryWithoutShellThicknessLeavesTheFreePolygon) {
  orva::TSystemModelSource source;
  // This library holds section 145 with D and H but no E, while the shipped one yields
  // "D=800;H=15000;E=0;" for a round pile.
  source.AddText(
      "database DB\n"
      "table ParamPoly\nfield ParamPolyID Key\nfield PolyName String\n"
      "field SectionPoly String\nfield InsPointX String\nfield InsPointY String\n"
      "columns ParamPolyID PolyName SectionPoly InsPointX InsPointY\n"
      "values 145 \"桩\" \"0,0,D/2,1;D,0,D/2,1\" \"D/2\" \"0\"\n"
      "table ParamPolyParam\nfield ID Key\nfield ParamPolyID Integer\nfield ParamId Integer\n"
      "field ParamCode String\nfield DefVal String\nfield ParamName String\nfield Unit String\n"
      "field InputMode Integer\nfield PickList String\nfield DataType Integer\n"
      "field ValidateExpr String\nfield InvalidMsg String\nfield VDID Integer\n"
      "columns ID ParamPolyID ParamId ParamCode DefVal ParamName Unit InputMode PickList "
      "DataType ValidateExpr InvalidMsg VDID\n"
      "values 1 145 1 \"D\" \"600\" \"桩径\" \"mm\" 2 \"\" 7 \"D>0\" \"\" 0\n"
      "values 2 145 2 \"H\" \"9000\" \"桩长\" \"mm\" 2 \"\" 7 \"H>0\" \"\" 0\n"
      "table ParamPolyRetVal\nfield ID Key\nfield ParamPolyID Integer\nfield RetValID Integer\n"
      "field RetValCode String\nfield RetValFunc String\nfield QtyID Integer\n"
      "columns ID ParamPolyID RetValID RetValCode RetValFunc QtyID\n",
      "parampoly.txt");
  // The constructor takes the library to search, so the test can hand in its own model; the static
  // ParseSection calls elsewhere name none.
  TMXTPileInfoParser parser(Drawing.get(), source.Build(*zeb::ZEBEngineUtils::GetEngine("")));
  TMXTPileInfo pile;
  parser.ParsePile(THVNPolygon2d::FromCircle({0, 0}, 300), "", pile);
  EXPECT_EQ(pile.ShapeKind, 1);
  // A circle of radius 300 has a box of 600 x 600, and 6 whole hundreds plus one give 7 in both
  // directions.
  EXPECT_TRUE(pile.SectionInfo.ends_with("+100*7+100*7+300.00,300.00")) << pile.SectionInfo;
}

TEST_F(CADSectionParsers, ALibraryShapeWithOtherParametersLeavesTheFreePolygon) {
  // Hexagon 54 with one parameter only: its values cannot be assigned by position.
  orva::TSystemModelSource source;
  // The parameter table has a row for a but none for h, whereas the shipped hexagon 54 takes both,
  // as in "a(mm)=1040;h(mm)=1200".
  source.AddText(
      "database DB\n"
      "table ParamPoly\nfield ParamPolyID Key\nfield PolyName String\n"
      "field SectionPoly String\nfield InsPointX String\nfield InsPointY String\n"
      "columns ParamPolyID PolyName SectionPoly InsPointX InsPointY\n"
      "values 54 \"六边形\" \"0,0;a,0;1.5*a,a;a,2*a;0,2*a;-0.5*a,a\" \"0\" \"0\"\n"
      "table ParamPolyParam\nfield ID Key\nfield ParamPolyID Integer\nfield ParamId Integer\n"
      "field ParamCode String\nfield DefVal String\nfield ParamName String\nfield Unit String\n"
      "field InputMode Integer\nfield PickList String\nfield DataType Integer\n"
      "field ValidateExpr String\nfield InvalidMsg String\nfield VDID Integer\n"
      "columns ID ParamPolyID ParamId ParamCode DefVal ParamName Unit InputMode PickList "
      "DataType ValidateExpr InvalidMsg VDID\n"
      "values 1 54 1 \"a\" \"600\" \"a\" \"mm\" 2 \"\" 7 \"a>0\" \"\" 0\n"
      "table ParamPolyRetVal\nfield ID Key\nfield ParamPolyID Integer\nfield RetValID Integer\n"
      "field RetValCode String\nfield RetValFunc String\nfield QtyID Integer\n"
      "columns ID ParamPolyID RetValID RetValCode RetValFunc QtyID\n",
      "parampoly.txt");
  TMXTPileCapInfoParser parser(Drawing.get(), source.Build(*zeb::ZEBEngineUtils::GetEngine("")));
  std::vector<THVNVector2d> hexagon;
  for (int k = 0; k < 6; ++k) {
    THVNVector2d v{600, 0};
    geom::THVNRotateFunc2d::Rotate(v, {0, 0}, k * geom::kPi / 3);
    hexagon.push_back(v);
  }
  TMXTComplexElemInfo cap;
  parser.Parse(SectionBorder(hexagon), cap);
  // The hexagon is still recognised, but without usable parameters it is kept as a free polygon
  // and is not parametric.
  EXPECT_EQ(cap.ShapeKind, 1);
  EXPECT_EQ(cap.IsParametric, 0);
  // Exactly one message is expected, and it must name the section by its ID in brackets.
  ASSERT_EQ(Dialogs->Texts().size(), 1u);
  EXPECT_NE(Dialogs->Texts().front().find("[54]"), std::string::npos);
}

TEST_F(CADSectionParsers, StoredSectionsMatchTurnedAndMirroredBorders) {
  const std::vector<THVNVector2d> l{{0, 0}, {700, 0}, {700, 250}, {300, 250}, {300, 900}, {0, 900}};
  const auto section = SectionBorder(l);
  // The centre of the L's 700 x 900 box, used as the point whose place on the matched border is
  // reported through insert.
  const THVNVector2d base{350, 450};
  THVNVector2d insert;
  double angle = 0;
  // Starts as true so that the first match has to write false for the check to pass.
  bool mirrored = true;

  const auto turned = SectionBorder(l, geom::kHalfPi, {5000, 1000}, 2);
  ASSERT_TRUE(
      TMXTElementSectionInfoParser::MatchPolygons(section, turned, base, insert, angle, mirrored));
  EXPECT_FALSE(mirrored);
  // The remainder removes whole turns, so an angle of -270 degrees counts as 90.
  EXPECT_NEAR(std::remainder(angle - geom::kHalfPi, 2 * geom::kPi), 0, 1e-9);
  // Sends the base point through the same turn and shift, in the same order, as SectionBorder
  // applied to the corners.
  THVNVector2d expected = base;
  geom::THVNRotateFunc2d::Rotate(expected, {0, 0}, geom::kHalfPi);
  expected = expected + THVNVector2d{5000, 1000};
  EXPECT_NEAR(insert.X, expected.X, 1e-6);
  EXPECT_NEAR(insert.Y, expected.Y, 1e-6);

  // The mirror image (flipped about x = 0) matches only mirrored.
  std::vector<THVNVector2d> flipped;
  for (const auto& v : l) flipped.push_back({-v.X, v.Y});
  // Flipping reverses the running direction and the clockwise flag reverses it back, so the border
  // runs the same way as the section. The unequal legs, not the direction, must therefore reveal
  // the mirroring.
  const auto mirror = SectionBorder(flipped, 0, {2000, 0}, 0, true);
  ASSERT_TRUE(
      TMXTElementSectionInfoParser::MatchPolygons(section, mirror, base, insert, angle, mirrored));
  EXPECT_TRUE(mirrored);
  // The flip takes the base point to x = -350 and the shift brings it to 1650; its y stays 450.
  EXPECT_NEAR(insert.X, 2000 - 350, 1e-6);
  EXPECT_NEAR(insert.Y, 450, 1e-6);

  // One vertex more (a corner cut) fails.
  auto cut = l;
  // Replaces the corner (700, 250) by (700, 240) and (690, 250). The old corner has moved to index
  // 3 after the insertion, where the next line overwrites it, leaving seven vertices against the
  // section's six.
  cut.insert(cut.begin() + 2, {700, 240});
  cut[3] = {690, 250};
  EXPECT_FALSE(TMXTElementSectionInfoParser::MatchPolygons(section, SectionBorder(cut), base,
                                                           insert, angle, mirrored));
}

TEST_F(CADSectionParsers, CirclesGrowOrStayUnchanged) {
  auto circle = THVNPolygon2d::FromCircle({100, 100}, 400);
  ASSERT_TRUE(TMXTElementSectionInfoParser::GrowCircle(circle, 50));
  THVNVector2d centre;
  double radius = 0;
  ASSERT_TRUE(circle.IsCircle(&centre, &radius));
  EXPECT_NEAR(radius, 450, 1e-6);
  EXPECT_NEAR(centre.X, 100, 1e-6);

  const auto before = circle;
  // The radius is now 450, so -450 would shrink it to exactly zero. That is refused, and the
  // circle must come back untouched.
  EXPECT_FALSE(TMXTElementSectionInfoParser::GrowCircle(circle, -450));
  EXPECT_EQ(circle, before);
  auto square = SectionBorder({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  // A polygon that is not a circle is refused as well.
  EXPECT_FALSE(TMXTElementSectionInfoParser::GrowCircle(square, 1));
}

}  // namespace
}  // namespace mxt::test
