/*
 * Checks the helpers that name, create and look up element rows in a model's tables. Much of it is
 * about free numbers: names are compared only among elements of the same type on the same floor,
 * and the smallest number not in use is taken. Creating an element ties these rules together,
 * since it names the row, places it on a floor and links the geometry and property rows to it. The
 * remaining tests cover floor elevations, section field names and the mapping of type codes,
 * including what comes back for null or unknown input.
 */
#include "model/core/model_db_utils.h"

#include <gtest/gtest.h>

#include "base/str_utils.h"
#include "engine/view.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

using namespace MXTModelDBUtils;

class ModelDBUtilsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = TakeoffModel();
    Elements = Model->FindTable("Business", "Element");
  }
  // floor -1: no floor.
  std::shared_ptr<zeb::IZEBRecord> Add(int type, int floor, const std::string& name) {
    auto row = AddRow(*Elements, {{"ElementTypeID", type}, {"Description", name}});
    // With a negative floor the field stays null rather than holding -1, which is how elements
    // without a floor are stored.
    if (floor >= 0) row->SetAsInteger("FloorID", floor);
    return row;
  }
  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBTable> Elements;
};

TEST_F(ModelDBUtilsTest, NextElementNameTakesTheSmallestFreeNumber) {
  auto self = Add(25, 1, "KZ1");
  auto view = Elements->View("");
  // Only the element itself bears the name: it stays.
  EXPECT_EQ(NextElementName("KZ1", 25, 1, self->ID(), *view), "KZ1");

  // A second element now bears the name, so a number is needed. Among the rows of type 25 on floor
  // 1, the numbers 1 and 3 are taken, which leaves 2.
  Add(25, 1, "KZ1");
  Add(25, 1, "KZ1-1");
  Add(25, 1, "KZ1-3");
  Add(25, 2, "KZ1-2");   // another floor
  Add(0, 1, "KZ1-2");    // another type
  Add(25, 1, "KZ1-x");   // no number
  Add(25, 1, "KZ10-2");  // "a0-2" after the replacement: no match
  Add(25, 1, "KZ1-99999999999999999999");  // too long for an integer: no number
  EXPECT_EQ(NextElementName("KZ1", 25, 1, self->ID(), *view), "KZ1-2");
  // A name with quotes and filter words is only ever compared, never spliced.
  Add(25, 1, "O'Brien') or (1=1");
  EXPECT_EQ(NextElementName("O'Brien') or (1=1", 25, 1, -5, *view), "O'Brien') or (1=1-1");
  // Elements without a floor.
  Add(25, -1, "KZ9");
  // Floor -1 matches the row whose floor is null, so the name is taken there; on floor 1 the same
  // name is still free.
  EXPECT_EQ(NextElementName("KZ9", 25, -1, -5, *view), "KZ9-1");
  EXPECT_EQ(NextElementName("KZ9", 25, 1, -5, *view), "KZ9");
}

TEST_F(ModelDBUtilsTest, SetTablesFlagBracketsABulkChange) {
  auto floors = Model->FindTable("Business", "Floor");
  // Null entries are skipped. The tables stay in the Load state until the matching call with
  // false.
  SetTablesFlag({Elements, floors, nullptr}, true);
  EXPECT_EQ(Elements->State(), zeb::TZEBState::Load);
  EXPECT_EQ(floors->State(), zeb::TZEBState::Load);
  SetTablesFlag({Elements, floors}, false);
  EXPECT_EQ(Elements->State(), zeb::TZEBState::Ready);
  EXPECT_EQ(floors->State(), zeb::TZEBState::Ready);
}

TEST_F(ModelDBUtilsTest, MakeUniqueNameTriesTheNameThenNumbersFromOne) {
  struct TCase {
    const char* Name;
    std::vector<const char*> Taken;
    const char* Result;
  };
  for (const TCase& c : std::vector<TCase>{
           {"KL", {"KL"}, "KL-1"},
           {"KL", {"KL", "KL-1"}, "KL-2"},
           {"KL-2", {"KL-2"}, "KL-1"},
           {"KL-2", {"KL-2", "KL-1"}, "KL-3"},
           {"KL-5", {}, "KL-5"},  // free as it is
           {"KL", {}, "KL-1"},    // a name without number always gets one
       }) {
    SCOPED_TRACE(c.Name);
    // Each case starts from an empty table, since names left by the one before would take up
    // numbers.
    Elements->DeleteAll();
    for (const char* taken : c.Taken) Add(15, 1, taken);
    Add(15, 2, "KL-1");  // other floor
    Add(0, 1, "KL-1");   // other type
    auto record = Elements->NewRecord();
    // The type is read from the record, while the floor is passed as an argument. The two KL-1
    // rows above differ in one or the other and so do not block the number.
    record->SetAsInteger("ElementTypeID", 15);
    record->SetAsString("Description", c.Name);
    auto view = Elements->View("");
    // A number already in the name is replaced, not extended: KL-2 with 1 and 2 taken becomes
    // KL-3, not KL-2-1.
    MakeUniqueName(1, *record, "Description", view.get(), "-");
    EXPECT_EQ(record->GetAsString("Description"), c.Result);
  }
}

TEST(NumberedNameTest, SmallestFreeNumber) {
  struct TCase {
    std::vector<std::int32_t> Sorted;
    std::int32_t Result;
  };
  // The input must be in ascending order. A gap before the first number counts, so {2, 3} gives 1,
  // and repeated numbers are passed over, so {1, 1, 2} gives 3.
  for (const TCase& c : std::vector<TCase>{
           {{}, 1}, {{2, 3}, 1}, {{1, 2, 4}, 3}, {{1, 2, 3}, 4}, {{1}, 2}, {{1, 1, 2}, 3}})
    EXPECT_EQ(SmallestFreeNumber(c.Sorted), c.Result);
}

TEST_F(ModelDBUtilsTest, NextNumberedNameReadsSeparatorAndNumber) {
  for (const char* name : {"A-1", "A-2", "A-04", "A-5x", "A-", "AB-3", "A-4"}) Add(0, 1, name);
  // Only the separator and the number are returned, without the base name. Number 3 is free
  // because AB-3 has another base; counting it would push the result to 5.
  EXPECT_EQ(NextNumberedNameOfView(*Elements->View(""), "A", "-"), "-3");
  EXPECT_EQ(NextNumberedNameOfView(*Elements->View(""), "A", "_"), "_1");
}

TEST_F(ModelDBUtilsTest, CreateElementRecordsNamesPlacesAndLinksTheRows) {
  auto view = Elements->View("");
  TElementRecords records;
  // The output holds the element row first, then its geometry row, then the row of the table
  // specific to its type.
  ASSERT_TRUE(CreateElementRecords(1, 0, view.get(), true, false, -1, records));
  EXPECT_EQ(records[0]->GetAsString("Description"), "Q-1");
  EXPECT_EQ(records[0]->GetAsInteger("FloorID"), 1);
  ASSERT_NE(records[1], nullptr);
  EXPECT_EQ(records[1]->GetAsInteger("ElementID"), records[0]->ID());
  EXPECT_EQ(records[2]->Table()->Name(), "Wall_MXT");
  ASSERT_TRUE(CreateElementRecords(1, 0, view.get(), true, false, -1, records));
  // The row created by the first call is found through the same view and takes number 1.
  EXPECT_EQ(records[0]->GetAsString("Description"), "Q-2");

  // An axis grid is named by its description and has no floor.
  ASSERT_TRUE(CreateElementRecords(1, 74, view.get(), false, false, -1, records));
  EXPECT_EQ(records[0]->GetAsString("Description"), "轴网");
  EXPECT_TRUE(records[0]->IsNull("FloorID"));

  // Units of one parent: a new unit goes before the earliest, its _GEO row points at it.
  ASSERT_TRUE(CreateElementRecords(1, 51, view.get(), false, false, -1, records));
  // Kept in its own variable because the next call overwrites the records.
  auto strip = records[0];
  strip->SetAsString("Description", "TJ1");
  ASSERT_TRUE(CreateElementRecords(1, 81, view.get(), false, true, strip->ID(), records));
  auto firstUnit = records[0];
  auto firstGeo = records[1];
  // A unit takes its base name from its parent element, here TJ1, not from its type.
  EXPECT_EQ(firstUnit->GetAsString("Description"), "TJ1-1");
  EXPECT_TRUE(firstGeo->IsNull("UnitPID"));
  ASSERT_TRUE(CreateElementRecords(1, 81, view.get(), false, true, strip->ID(), records));
  EXPECT_EQ(records[0]->Index(), firstUnit->Index() - 1);
  EXPECT_EQ(records[1]->GetAsInteger("UnitPID"), firstGeo->ID());
  EXPECT_EQ(GetUnitElements(strip)->Count(), 2);

  // An invalid or unknown type is refused, and so is parent -2, although -1 is accepted as no
  // parent. A null view fails as well.
  for (auto [type, parent] : std::vector<std::pair<int, int>>{{-1, -1}, {99, -1}, {0, -2}})
    EXPECT_FALSE(CreateElementRecords(1, type, view.get(), false, false, parent, records));
  EXPECT_FALSE(CreateElementRecords(1, 0, nullptr, false, false, -1, records));
}

TEST_F(ModelDBUtilsTest, FloorsAndGround) {
  auto floors = Model->FindTable("Business", "Floor");
  double bottom = 0, top = 0;
  EXPECT_TRUE(GetFloorBottomTop(floors->ByID(2).get(), bottom, top));
  // The floor is stored in metres and returned in millimetres: 3.6 gives 3600, and the height of
  // 3.0 puts the top at 6600.
  EXPECT_DOUBLE_EQ(bottom, 3600);
  EXPECT_DOUBLE_EQ(top, 6600);
  // Even on failure both outputs are overwritten, with the defaults 0 and 3000, so earlier values
  // do not survive the call.
  EXPECT_FALSE(GetFloorBottomTop(nullptr, bottom, top));
  EXPECT_EQ(bottom, 0);
  EXPECT_EQ(top, 3000);

  auto wall = Add(0, 2, "Q1");
  double a = 0, b = 0, height = 0, ground = 0;
  EXPECT_TRUE(GetFloorElevationsOf(wall.get(), a, b, height));
  // Unlike GetFloorBottomTop, these values stay in metres.
  EXPECT_DOUBLE_EQ(a, 3.6);
  EXPECT_DOUBLE_EQ(height, 3.0);
  EXPECT_FALSE(GetFloorElevations(wall.get(), 9, a, b, height));
  EXPECT_TRUE(GetGroundElevation(wall.get(), ground));
  EXPECT_DOUBLE_EQ(ground, -0.45);
}

TEST_F(ModelDBUtilsTest, PropertyRecordsAndSectionFields) {
  auto rows = AddElement(*Model, 7, 0, 1, "Q7");
  auto records = GetElementPropRecords(rows.Element);
  EXPECT_TRUE(records[1]->IsSame(*rows.Geo));
  EXPECT_TRUE(records[2]->IsSame(*rows.Mxt));
  EXPECT_TRUE(GetGeoRecordOfElement(rows.Element)->IsSame(*rows.Geo));
  // A null element still gives an array that can be indexed, with null entries.
  EXPECT_EQ(GetElementPropRecords(nullptr)[1], nullptr);

  auto types = Model->FindTable("Business", "ElementTypeDict");
  types->ByID(25)->SetAsString("SectionWidthFieldName", "B");
  // The name set in the type's dictionary row wins. Type -1 has no row and falls back to the
  // default, as does the height field of type 33.
  EXPECT_EQ(GetSectionFieldNames(25, types.get()).first, "B");
  EXPECT_EQ(GetSectionFieldNames(-1, types.get()).first, "SectionWidth");
  EXPECT_EQ(GetSectionFieldNames(33, types.get()).second, "SectionHeight");
}

TEST(MapKindCodeTest, FieldTypesToExpressionTypes) {
  // The top bit of the code is ignored: 0x82 maps like 2 and 0x8A like 10.
  const std::vector<std::pair<int, int>> cases = {{0, 12}, {1, 13},    {2, 10},   {6, 10},
                                                  {7, 11}, {8, 11},    {9, 14},   {10, 12},
                                                  {11, 0}, {0x82, 10}, {0x8A, 12}};
  for (auto [type, expected] : cases)
    EXPECT_EQ(MapKindCode(static_cast<std::uint8_t>(type)), expected) << type;
}

}  // namespace
}  // namespace mxt::test
