/*
 * Checks the builder that gives each element row of a model its section polygon and writes values
 * worked out from it, such as width, height, perimeter and area, into the row's detail tables. A
 * test fills a model with rows first, calls BuildAllSections on a data source, then reads the
 * sections back through SectionOf and the stored values from the detail rows. Failed elements come
 * back in the report, in an order that must not depend on helper threads. Sections live until
 * FreeSections is called for their own model, so a test that opens a second model has to free that
 * one itself.
 */
#include "model/param/element_section_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numbers>
#include <thread>

#include "base/stream.h"
#include "engine/record_list.h"
#include "geom/polygon.h"
#include "model/core/common_utils.h"
#include "model/core/load_helpers.h"
#include "model/core/multi_select_data.h"
#include "model/core/outline_memo.h"
#include "model/param/element_param_builder.h"
#include "model/param/section_fixture.h"

namespace mxt::test {
namespace {

using MXTElementSectionBuilder::BuildAllSections;
using MXTElementSectionBuilder::FreeSections;
using MXTElementSectionBuilder::SectionOf;

constexpr double kPi = std::numbers::pi;

// The fixture owns one model and frees its sections in TearDown, while the model is still there.
// Freeing again after a test has already closed the model finds nothing left to do, so tests may
// call FreeSections(Source) themselves.
class SectionBuild : public ::testing::Test {
 protected:
  void SetUp() override { Source.Model = Model; }
  void TearDown() override { FreeSections(Source); }

  // Reads the pointer that the element row carries, so it is null when the build attached no
  // section. The caller does not own the result, which ends with FreeSections.
  const TMXTMultiPolygon2dEx* Section(const TElementRows& rows) const {
    return SectionOf(*rows.Element);
  }

  std::shared_ptr<zeb::IZEBModel> Model = SectionModel();
  TMXTZEBDataSource Source;
};

// Holds the values expected in the detail row after a build. A negative Perimeter or Area means
// that the field must still be null.
struct TExpected {
  const char* Case;
  int ElementID;
  std::int64_t Width, Height, Perimeter, Area;
};

TEST_F(SectionBuild, StoredSectionValuesFollowTheSections) {
  // The end height differs from the height, so the area uses the mean (600 + 800) / 2 = 700: 500 x
  // 700 = 350000, with a perimeter of 2 x (500 + 700) = 2400. The stored height stays 600.
  AddSectionElement(*Model, 1, 15, "KL1",
                    {{"SectionTypeID", 0},
                     {"SectionWidth", 500},
                     {"SectionHeight", 600},
                     {"EndPtGradChangeHeight", 800}});
  // For a circle SectionWidth is the radius, and the build writes the same figure over the height,
  // so 999 becomes 300. The perimeter 1884.96 is rounded to 1885 and the area 282743.3 to 282743.
  AddSectionElement(*Model, 2, 25, "KZ1",
                    {{"SectionTypeID", 1}, {"SectionWidth", 300}, {"SectionHeight", 999}});
  // A rectangle just short of 46341 x 46341 whose area rounds to 2147483647.
  const double h = 2147483647.0 / 46341;
  // The height h is about 46340.9, so it is stored as 46341 and the perimeter 185363.8 as 185364.
  // The area is the largest value that a signed 32-bit integer holds.
  const std::string text = geom::THVNPolygon2d::FromBox({0, 0, 46341, h}).SaveToString();
  AddSectionElement(*Model, 3, 25, "KZ2", {{"SectionTypeID", 2}, {"SectionInfo", text}});
  // 65536 x 32768 is 2147483648, one more than the largest signed 32-bit integer. This row and the
  // one before it pin both sides of the limit.
  AddSectionElement(*Model, 4, 15, "KL2",
                    {{"SectionTypeID", 0}, {"SectionWidth", 65536}, {"SectionHeight", 32768}});
  // Not a grade change: the end height equals the height.
  AddSectionElement(*Model, 5, 15, "KL3",
                    {{"SectionTypeID", 0},
                     {"SectionWidth", 300},
                     {"SectionHeight", 700},
                     {"EndPtGradChangeHeight", 700}});
  AddSectionElement(
      *Model, 6, 25, "KZ3",
      {{"SectionTypeID", 2}, {"SectionInfo", ""}, {"SectionWidth", 400}, {"SectionHeight", 600}});

  const std::vector<TExpected> expected = {
      {"beam with grade change: mean height 700", 1, 500, 600, 2400, 350000},
      {"circle of radius 300", 2, 300, 300, 1885, 282743},
      {"polygon of area 2147483647", 3, 46341, 46341, 185364, 2147483647},
      // Refused: the element keeps its stored values, none half-updated.
      {"area 2147483648 refused", 4, 65536, 32768, -1, -1},
      {"beam without grade change", 5, 300, 700, 2000, 210000},
      {"polygon text empty: rectangle", 6, 400, 600, 2000, 240000},
  };
  // Runs after each of the two builds. An ASSERT in here leaves only the lambda, so the test
  // itself goes on to its next step.
  auto check = [&](const char* pass) {
    for (const auto& e : expected) {
      SCOPED_TRACE(std::string(pass) + ": " + e.Case);
      auto element = Model->FindTable("Business", "Element")->ByID(e.ElementID);
      ASSERT_NE(SectionOf(*element), nullptr);
      // Elements 1, 4 and 5 were added with type 15 and keep their values in Beam_GEO. The others
      // have type 25 and use Column_GEO.
      auto geo =
          element
              ->Detail(e.ElementID == 1 || e.ElementID == 4 || e.ElementID == 5 ? "Beam_GEO"
                                                                                : "Column_GEO")
              ->Item(0);
      EXPECT_EQ(geo->GetAsInt64("SectionWidth"), e.Width);
      EXPECT_EQ(geo->GetAsInt64("SectionHeight"), e.Height);
      for (auto [field, value] : {std::pair{"Perimeter", e.Perimeter}, {"Area", e.Area}}) {
        // Null, not 0, is what a refused element shows. A 0 here would mean that the build had
        // written part of its results.
        if (value < 0) {
          EXPECT_TRUE(geo->IsNull(field)) << field;
        } else {
          EXPECT_EQ(geo->GetAsInt64(field), value) << field;
        }
      }
    }
  };

  auto report = BuildAllSections(Source);
  // The report lists failures only, so five good rows leave no entry. The ASSERT guards the access
  // to report[0] below.
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].ElementID, 4);
  EXPECT_EQ(report[0].Message, kMsgSectionAreaTooLarge);
  check("first build");

  // Closing frees every section object; opening again builds the same values.
  FreeSections(Source);
  auto elements = Model->FindTable("Business", "Element");
  // The section pointer sits in the row's UserObject. It has to be cleared along with the object,
  // or the row would go on pointing at freed memory.
  for (int i = 0; i < elements->Count(); ++i) EXPECT_EQ(elements->Item(i)->UserObject(), nullptr);
  report = BuildAllSections(Source);
  EXPECT_EQ(report.size(), 1u);
  check("second build");
}

// A deleted row takes its pointer to the section with it (an identification's undo deletes
// the types it made): the close still frees that section, and only the sections of its own
// model, not those of another project open beside it.
TEST_F(SectionBuild, TheCloseFreesSectionsOfDeletedRowsAndOnlyItsOwn) {
  const auto kept = AddSectionElement(*Model, 1, 25, "KZ1",
                                      {{"SectionTypeID", 0}, {"SectionWidth", 400}, {"SectionHeight", 400}});
  const auto gone = AddSectionElement(*Model, 2, 25, "KZ2",
                                      {{"SectionTypeID", 1}, {"SectionWidth", 300}});
  // This second model uses the same element id and name as the first. An implementation that kept
  // sections by element id alone would mix the two up.
  auto otherModel = SectionModel();
  TMXTZEBDataSource other;
  other.Model = otherModel;
  const auto beside = AddSectionElement(*otherModel, 1, 25, "KZ1",
                                        {{"SectionTypeID", 0}, {"SectionWidth", 500}, {"SectionHeight", 500}});
  BuildAllSections(Source);
  BuildAllSections(other);
  // The pointers are fetched before the row is deleted, because afterwards the test can follow the
  // section only by its address.
  const TMXTMultiPolygon2dEx* keptSection = Section(kept);
  const TMXTMultiPolygon2dEx* goneSection = Section(gone);
  const TMXTMultiPolygon2dEx* besideSection = Section(beside);
  ASSERT_TRUE(keptSection && goneSection && besideSection);

  gone.Geo->Delete();
  gone.EDO->Delete();
  gone.Element->Delete();
  ASSERT_TRUE(gone.Element->IsDeleted());
  // IsSectionObject answers whether a live section stands at the address and returns null if none
  // does. That is why the test can go on asking about these pointers after the objects have ended.
  EXPECT_NE(TMXTMultiPolygon2dEx::IsSectionObject(goneSection), nullptr) << "kept until the close";

  FreeSections(Source);
  EXPECT_EQ(TMXTMultiPolygon2dEx::IsSectionObject(keptSection), nullptr);
  EXPECT_EQ(TMXTMultiPolygon2dEx::IsSectionObject(goneSection), nullptr);
  // The other model's row must still carry the very same object, not one built anew.
  EXPECT_EQ(Section(beside), besideSection);
  EXPECT_NE(TMXTMultiPolygon2dEx::IsSectionObject(besideSection), nullptr);
  FreeSections(other);
  EXPECT_EQ(TMXTMultiPolygon2dEx::IsSectionObject(besideSection), nullptr);
}

// A thread that found a section object live does not take it for live once it has ended,
// whichever thread ended it.
TEST(SectionObjects, AnEndedObjectIsNoLongerLiveForAThreadThatSawItLive) {
  // The object is made directly, without a model, so its lifetime is set by this unique_ptr alone.
  auto section = std::make_unique<TMXTMultiPolygon2dEx>(
      std::make_unique<geom::THVNMultiPolygon2d>(), geom::THVNVector2d{});
  const TMXTMultiPolygon2dEx* at = section.get();
  const TMXTMultiPolygon2dEx* before = nullptr;
  // Both results start with the value that would fail the checks at the end, null for the first
  // and the address for the second. A lookup that never ran could not pass unnoticed.
  const TMXTMultiPolygon2dEx* after = at;
  std::promise<void> seen, ended;
  // The two promises fix the order: the first lookup, the end of the object, then the second
  // lookup. The future is moved into the lambda, so the thread owns the end it waits on.
  std::thread asker([&, endedFirst = ended.get_future()] {
    before = TMXTMultiPolygon2dEx::IsSectionObject(at);
    seen.set_value();
    endedFirst.wait();
    after = TMXTMultiPolygon2dEx::IsSectionObject(at);
  });
  seen.get_future().wait();
  EXPECT_EQ(TMXTMultiPolygon2dEx::IsSectionObject(at), at);
  // The object must end before the promise is set. The other way round, the thread could ask while
  // the section is still live and get a valid answer.
  section.reset();
  ended.set_value();
  // After the join the main thread can read what the other thread stored in before and after
  // without a race.
  asker.join();
  EXPECT_EQ(before, at);
  EXPECT_EQ(after, nullptr);
  EXPECT_EQ(TMXTMultiPolygon2dEx::IsSectionObject(at), nullptr);
}

// Two projects opening side by side build their sections at the same time: each model gets
// the sections of its own rows, as when they open one after the other.
TEST_F(SectionBuild, TwoModelsBuildTheirSectionsAtOnce) {
  // Both models use the ids 1 to 300, so any state shared between the two builds and keyed by id
  // would clash. All rows are added before the thread starts, which leaves only the builds running
  // side by side.
  constexpr int kCount = 300;
  auto otherModel = SectionModel();
  TMXTZEBDataSource other;
  other.Model = otherModel;
  std::vector<TElementRows> mine, theirs;
  for (int i = 1; i <= kCount; ++i) {
    mine.push_back(AddSectionElement(
        *Model, i, 25, "KZ" + std::to_string(i),
        {{"SectionTypeID", 0}, {"SectionWidth", 100 + i}, {"SectionHeight", 200}}));
    theirs.push_back(AddSectionElement(*otherModel, i, 25, "KZ" + std::to_string(i),
                                       {{"SectionTypeID", 1}, {"SectionWidth", 1000 + i}}));
  }
  TMXTSectionBuildReport reports[2];
  // Each thread writes its own element of the array, so the reports need no lock.
  std::thread beside([&] { reports[1] = BuildAllSections(other); });
  reports[0] = BuildAllSections(Source);
  beside.join();
  EXPECT_TRUE(reports[0].empty());
  EXPECT_TRUE(reports[1].empty());
  for (int i = 1; i <= kCount; ++i) {
    SCOPED_TRACE(i);
    const TMXTMultiPolygon2dEx* rectangle = Section(mine[i - 1]);
    const TMXTMultiPolygon2dEx* circle = Section(theirs[i - 1]);
    ASSERT_TRUE(rectangle && rectangle->GetPolygon() && circle && circle->GetPolygon());
    // The rectangles are 101 to 400 wide and the circles 2002 to 2600, twice their radius. The
    // ranges do not meet, so a section that landed in the wrong model fails here.
    EXPECT_NEAR(rectangle->GetPolygon()->Box().Width(), 100 + i, 1e-6);
    EXPECT_NEAR(circle->GetPolygon()->Box().Width(), 2 * (1000 + i), 1e-6);
  }
  FreeSections(other);
}

TEST_F(SectionBuild, SpiralsAreRingsForWholeTurnsAndSectorsOtherwise) {
  // R is the inner radius and B the width of the ring, so the outer radius is R + B, 1700 in the
  // first case. Two turns of 720 degrees give a ring of two polygons, outer and inner. A quarter
  // turn gives one polygon, and the clockwise one lies below the x axis. At 270 degrees the box is
  // already that of the full circle.
  struct TCase {
    double R, B, Angle;
    int Clockwise;
    int Polygons;
    double Area;
    geom::THVNBox2d Box;
  } cases[] = {
      {500, 1200, 720, 0, 2, kPi * (1700.0 * 1700 - 500.0 * 500), {-1700, -1700, 1700, 1700}},
      {0, 1000, 90, 0, 1, kPi * 1000 * 1000 / 4, {0, 0, 1000, 1000}},
      {500, 1200, 90, 0, 1, kPi * (1700.0 * 1700 - 500.0 * 500) / 4, {0, 0, 1700, 1700}},
      {0, 1000, 90, 1, 1, kPi * 1000 * 1000 / 4, {0, -1000, 1000, 0}},
      {0, 1000, 270, 0, 1, kPi * 1000 * 1000 * 3 / 4, {-1000, -1000, 1000, 1000}},
  };
  int id = 10;
  for (const auto& c : cases) {
    ++id;
    AddSectionElement(*Model, id, 21, "XB" + std::to_string(id),
                      {{"InternalRadius", c.R},
                       {"Width", c.B},
                       {"SpiralAngle", c.Angle},
                       {"ClockWise", c.Clockwise}});
  }
  EXPECT_TRUE(BuildAllSections(Source).empty());
  // The counter starts again at 10 so that the second loop meets the same ids, 11 to 15, in the
  // same order as the cases.
  id = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Angle);
    auto element = Model->FindTable("Business", "Element")->ByID(++id);
    const auto* section = SectionOf(*element);
    ASSERT_NE(section, nullptr);
    const auto& polygon = *section->GetPolygon();
    EXPECT_EQ(polygon.GetCount(), c.Polygons);
    EXPECT_NEAR(polygon.Area(), c.Area, 1e-6 * c.Area);
    const auto box = polygon.Box();
    EXPECT_NEAR(box.X1, c.Box.X1, 1e-6);
    EXPECT_NEAR(box.Y1, c.Box.Y1, 1e-6);
    EXPECT_NEAR(box.X2, c.Box.X2, 1e-6);
    EXPECT_NEAR(box.Y2, c.Box.Y2, 1e-6);
  }
}

TEST_F(SectionBuild, DoorWindowOutlineAndOpeningArea) {
  auto rows = AddSectionElement(*Model, 1, 6, "MLC1",
                                {{"OpeningHeight", 2100},
                                 {"OpeningWidth", 2400},
                                 {"WinWidth", 1500},
                                 {"WinAboveFloorHeight", 900}});
  EXPECT_TRUE(BuildAllSections(Source).empty());
  const auto* section = Section(rows);
  ASSERT_NE(section, nullptr);
  const auto& outline = section->GetPolygon()->GetItems(0);
  // The outline has y = 0 at the window's sill, 900 above the floor, so the top is 2100 - 900 =
  // 1200 and the door reaches down to -900. The door is 2400 - 1500 = 900 wide and takes the left
  // side, from -1200 to -300.
  const std::vector<geom::THVNVector2d> expected = {{1200, 0},     {1200, 1200}, {-1200, 1200},
                                                    {-1200, -900}, {-300, -900}, {-300, 0}};
  ASSERT_EQ(outline.Count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(outline.Point(i), expected[static_cast<std::size_t>(i)]);
  // The section's point is the middle of the outline's box: x between -1200 and 1200 gives 0, and
  // y between -900 and 1200 gives 150.
  EXPECT_EQ(section->GetPoint(), geom::THVNVector2d(0, 150));
  // The door part 900 x 2100 and the window part 1500 x 1200.
  EXPECT_EQ(rows.Geo->GetAsInteger("OpeningArea"), 900 * 2100 + 1500 * 1200);
}

TEST_F(SectionBuild, ColumnCapsAndBasesUniteTheirLayers) {
  auto base = AddSectionElement(*Model, 1, 28, "ZJ1",
                                {{"ColumnBaseType", 2},
                                 {"SectionWidth1", 600},
                                 {"SectionHeight1", 600},
                                 {"SectionWidth2", 400},
                                 {"SectionHeight2", 400}});
  auto cap = AddSectionElement(*Model, 2, 27, "ZM1",
                               {{"ColumnCapType", 8},
                                {"SectionWidth3", 500},
                                {"SectionWidth2", 1200},
                                {"SectionHeight2", 200}});
  auto none = AddSectionElement(*Model, 3, 27, "ZM2", {{"ColumnCapType", 10}});
  EXPECT_TRUE(BuildAllSections(Source).empty());
  ASSERT_NE(Section(base), nullptr);
  // The 400 x 400 layer lies wholly inside the 600 x 600 one, so the union is the larger square
  // with its four corners and no inner edges.
  EXPECT_NEAR(Section(base)->GetPolygon()->Area(), 600.0 * 600, 1e-6);
  EXPECT_EQ(Section(base)->GetPolygon()->GetItems(0).Count(), 4);
  // A circle of radius 500 and a 1200 x 200 bar: the bar reaches past the circle.
  ASSERT_NE(Section(cap), nullptr);
  const auto box = Section(cap)->GetPolygon()->Box();
  // The bar gives the width, 1200 / 2 = 600, and the circle gives the height, 500, since the bar
  // is only 200 high.
  EXPECT_NEAR(box.X2, 600, 1e-6);
  EXPECT_NEAR(box.Y2, 500, 1e-6);
  EXPECT_GT(Section(cap)->GetPolygon()->Area(), kPi * 500 * 500);
  EXPECT_EQ(Section(none), nullptr) << "a cap type beyond the table has no layers";
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

TEST_F(SectionBuild, StoredValuesOfNullWidthsOffsetsPiersAndPiles) {
  auto nullWidth =
      AddSectionElement(*Model, 1, 15, "KL1", {{"SectionTypeID", 0}, {"SectionHeight", 600}});
  // The offset equals the width of 250, which is the last value that the build leaves alone.
  auto offset = AddSectionElement(
      *Model, 2, 15, "KL2",
      {{"SectionTypeID", 0}, {"SectionWidth", 250}, {"SectionHeight", 500}, {"AxisOffset", 250.0}});
  // Len is taken from the polygon's lower edge, which is 370 long here. The diamond below stands
  // on the single point (0, -100) and therefore gets 0.
  auto pier = AddSectionElement(
      *Model, 3, 3, "DZ1",
      {{"SectionTypeID", 2},
       {"SectionInfo", geom::THVNPolygon2d::FromBox({0, 0, 370, 240}).SaveToString()}});
  geom::THVNPolygon2d diamond;
  for (geom::THVNVector2d p : {geom::THVNVector2d(0, -100), {100, 0}, {0, 100}, {-100, 0}})
    diamond.AddLinePoint(p);
  auto pointedPier = AddSectionElement(
      *Model, 4, 3, "DZ2", {{"SectionTypeID", 2}, {"SectionInfo", diamond.SaveToString()}});
  auto pile = AddSectionElement(*Model, 5, 54, "ZH1",
                                {{"SectionTypeID", 1}, {"SectionWidth", 200}, {"Height", 10000.0}});
  // The volumes go into this second detail row. It is added before the build, because the build
  // fills it along with the section.
  auto pileMxt = AddRow(*Model->FindTable("Business", "Pile_MXT"), {{"ElementID", 5}});

  EXPECT_TRUE(BuildAllSections(Source).empty());
  EXPECT_TRUE(nullWidth.Geo->IsNull("SectionWidth")) << "a computed width of 0 leaves it null";
  EXPECT_EQ(nullWidth.Geo->GetAsInteger("SectionHeight"), 600);
  // The missing width counts as 0, so the perimeter is 2 x (0 + 600) = 1200. The field itself is
  // left null rather than filled with that 0.
  EXPECT_EQ(nullWidth.Geo->GetAsInteger("Perimeter"), 1200);
  EXPECT_EQ(offset.Geo->GetAsFloat("AxisOffset"), 250) << "an offset within the width stays";
  EXPECT_EQ(pier.Geo->GetAsInteger("Len"), 370);
  EXPECT_EQ(pointedPier.Geo->GetAsInteger("Len"), 0) << "its lower edge touches one point";
  // Radius 200 and height 10000 are in millimetres, and the factor 1e-9 turns the product into
  // about 1.2566 cubic metres.
  const double volume = kPi * 200 * 200 * 10000 * 1e-9;
  EXPECT_NEAR(pileMxt->GetAsFloat("Volume"), volume, 1e-9);
  EXPECT_NEAR(pileMxt->GetAsFloat("EarthVolume"), volume, 1e-9);
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

// An InsertPt blob: the point, the outline in the geometry stream form, one more double.
base::Variant InsertPtBlob(geom::THVNVector2d at, const geom::THVNMultiPolygon2d& outline) {
  // The reader takes the parts by position, so the order of writing is the format: three doubles,
  // the outline, then the closing double. The writer and the outline share one stream.
  base::TMemoryStream stream;
  base::TBinaryWriter writer(stream);
  for (double v : {at.X, at.Y, 0.0}) writer.WriteDouble(v);
  outline.SaveToStream(stream);
  writer.WriteDouble(0);
  return MXTCommonUtils::StreamToBlob(stream);
}

TEST_F(SectionBuild, PlainSwingWindowsTakeTheirOutlineRelativeToTheirPoint) {
  geom::THVNMultiPolygon2d outline;
  outline.Add(geom::THVNPolygon2d::FromBox({1000, 2000, 2800, 2600}));
  auto plain =
      AddSectionElement(*Model, 1, 10, "PC-1", {{"InsertPt", InsertPtBlob({1000, 2000}, outline)}});
  // A window with sub-element rows is parametric: no InsertPt outline for it.
  auto param =
      AddSectionElement(*Model, 2, 10, "PC-2", {{"InsertPt", InsertPtBlob({1000, 2000}, outline)}});
  // Both windows hold equal blobs. Apart from id and name, this row is all that sets PC-2 apart
  // from PC-1, so it accounts for the null section expected below.
  AddSectionElement(*Model, 3, 19, "飘窗_PC-2_顶板", {}, 2);

  EXPECT_TRUE(BuildAllSections(Source).empty());
  ASSERT_NE(Section(plain), nullptr);
  const auto box = Section(plain)->GetPolygon()->Box();
  // The outline is moved by minus the insertion point: 1000 - 1000 = 0 and 2800 - 1000 = 1800 in
  // x, 2000 - 2000 = 0 and 2600 - 2000 = 600 in y.
  EXPECT_EQ(box.X1, 0);
  EXPECT_EQ(box.Y1, 0);
  EXPECT_EQ(box.X2, 1800);
  EXPECT_EQ(box.Y2, 600);
  EXPECT_EQ(Section(plain)->GetPoint(), geom::THVNVector2d(0, 0));
  EXPECT_EQ(Section(param), nullptr);
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

TEST_F(SectionBuild, SectionType5IsAPolygonForLintelsAndARectangleElsewhereWithoutValues) {
  // A right triangle with legs of 600 and 300, so its area is 600 x 300 / 2 = 90000. The beam's
  // area of 300 x 500 = 150000 shows that type 5 was read as a rectangle there.
  const std::string triangle = "(0,0,0,None),(600,0,0,None),(0,300,0,None)";
  auto lintel =
      AddSectionElement(*Model, 1, 12, "GL1", {{"SectionTypeID", 5}, {"SectionInfo", triangle}});
  auto beam = AddSectionElement(
      *Model, 2, 15, "KL1", {{"SectionTypeID", 5}, {"SectionWidth", 300}, {"SectionHeight", 500}});
  EXPECT_TRUE(BuildAllSections(Source).empty());
  ASSERT_NE(Section(lintel), nullptr);
  EXPECT_NEAR(Section(lintel)->GetPolygon()->Area(), 90000, 1e-6);
  ASSERT_NE(Section(beam), nullptr);
  EXPECT_NEAR(Section(beam)->GetPolygon()->Area(), 150000, 1e-6);
  // Both rows get a section, yet this section type writes no stored values, so Area stays null.
  EXPECT_TRUE(lintel.Geo->IsNull("Area"));
  EXPECT_TRUE(beam.Geo->IsNull("Area"));
}

}  // namespace
}  // namespace mxt::test

namespace mxt::test {
namespace {

// A large model opened for reading has its sections worked out on the load's helpers: every
// row gets the section it gets on the loading thread alone, and the failures are reported in
// the same order.
TEST_F(SectionBuild, HelpersBuildALargeReadOnlyModelAsOneThreadDoes) {
  constexpr int kCount = 9000;
  geom::THVNMultiPolygon2d outline;
  outline.Add(geom::THVNPolygon2d::FromBox({100, 200, 900, 500}));
  const base::Variant blob = InsertPtBlob({100, 200}, outline);
  // Cut short: the outline's stream ends early, so the row fails.
  const std::string whole = blob.AsBytes();
  const base::Variant broken = base::Variant::FromBytes(whole.substr(0, whole.size() / 2));
  const std::string triangle = "(0,0,0,None),(600,0,0,None),(0,300,0,None)";
  // Every value is worked out from the id alone, so the two models filled by this lambda hold
  // equal rows. That makes the later comparison by id meaningful.
  auto fill = [&](zeb::IZEBModel& model) {
    for (int id = 1; id <= kCount; ++id) {
      const std::string name = "E" + std::to_string(id);
      switch (id % 7) {
        case 0:
          AddSectionElement(model, id, 15, name,
                            {{"SectionTypeID", 0}, {"SectionWidth", id}, {"SectionHeight", 400}});
          break;
        case 1:
          AddSectionElement(model, id, 25, name,
                            {{"SectionTypeID", id % 2}, {"SectionWidth", 100 + id % 300}});
          break;
        case 2:
          AddSectionElement(model, id, 25, name, {{"SectionTypeID", 2}, {"SectionInfo", triangle}});
          break;
        case 3:
          // The cut blob goes to ids that leave 3 when divided by 7 and are multiples of 5, that
          // is 10, 45, 80 and so on, 257 rows. Spread like this, the failures fall all over the
          // model and test the order of the report.
          AddSectionElement(model, id, 10, name, {{"InsertPt", id % 5 == 0 ? broken : blob}});
          break;
        case 4:
          // Few caps: their layers' union is slow to work out.
          if (id % 49 != 4) {
            AddSectionElement(model, id, 15, name, {{"SectionTypeID", 1}, {"SectionWidth", id}});
            break;
          }
          // The cap type runs from 0 to 10, so rows without layers are among them and get no
          // section in either model.
          AddSectionElement(model, id, 27, name,
                            {{"ColumnCapType", id % 11},
                             {"SectionWidth3", 500},
                             {"SectionWidth2", 300 + id % 50},
                             {"SectionHeight2", 200}});
          break;
        case 5:
          AddSectionElement(model, id, 6, name,
                            {{"OpeningHeight", 2100},
                             {"OpeningWidth", 900 + id % 100},
                             {"WinWidth", 300},
                             {"WinAboveFloorHeight", 900}});
          break;
        default:
          // The angles run from 36 at id 6 to 729 at id 699, so spirals below and above one full
          // turn are both compared.
          AddSectionElement(model, id, 21, name,
                            {{"InternalRadius", 500.0},
                             {"Width", 1200.0},
                             {"SpiralAngle", 30.0 + id % 700},
                             {"ClockWise", id % 2}});
          break;
      }
    }
    // The model is locked only after the last row has been added. The helpers are meant for models
    // opened for reading.
    model.SetReadOnly(true);
  };
  auto aloneModel = SectionModel();
  TMXTZEBDataSource alone;
  alone.Model = aloneModel;
  fill(*aloneModel);
  fill(*Model);

  // This build runs outside the helpers' scope, so it gives the reference result of one thread.
  const TMXTSectionBuildReport expected = BuildAllSections(alone);
  TMXTSectionBuildReport report;
  {
    // The helpers serve only builds inside this block, and the scope ends them before the results
    // are compared.
    const TMXTLoadHelpersScope helpers(3);
    report = BuildAllSections(Source);
  }
  ASSERT_FALSE(expected.empty()) << "the cut InsertPt rows fail";
  ASSERT_EQ(report.size(), expected.size());
  for (std::size_t i = 0; i < report.size(); ++i) {
    EXPECT_EQ(report[i].ElementID, expected[i].ElementID);
    EXPECT_EQ(report[i].Message, expected[i].Message);
  }
  auto elements = Model->FindTable("Business", "Element");
  auto aloneElements = aloneModel->FindTable("Business", "Element");
  int built = 0;
  for (int id = 1; id <= kCount; ++id) {
    SCOPED_TRACE(id);
    const TMXTMultiPolygon2dEx* section = SectionOf(*elements->ByID(id));
    const TMXTMultiPolygon2dEx* want = SectionOf(*aloneElements->ByID(id));
    ASSERT_EQ(section != nullptr, want != nullptr);
    if (!want) continue;
    ++built;
    // The polygons are compared bit by bit, without a tolerance, because helpers must run the same
    // arithmetic and not merely come close.
    EXPECT_TRUE(TMXTOutlineMemo::SameBits(*section->GetPolygon(), *want->GetPolygon()));
    EXPECT_EQ(section->GetPoint(), want->GetPoint());
    EXPECT_EQ(section->GetName(), want->GetName());
  }
  // Guards against a comparison of nothing: rows without a section are skipped above, so more than
  // 6750 of the 9000 must really have been compared.
  EXPECT_GT(built, kCount * 3 / 4);
  FreeSections(alone);
}

}  // namespace
}  // namespace mxt::test
