// Element types of identified objects: field comparisons, the "-N" naming rule, the look-up
// that reuses a type of the floor or creates one, and section completion.

#include "cad/cad_element_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/cad_container.h"
#include "cad/cad_element_types_fixture.h"
#include "cad/cad_fixture.h"
#include "engine/record.h"
#include "engine/record_list.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/common_utils.h"
#include "model/core/model_change.h"
#include "model/core/model_db_utils.h"
#include "model/core/multi_select_data.h"
#include "model/core/takeoff_fixture.h"
#include "model/param/element_section_builder.h"

namespace mxt::test {
namespace {

using namespace MXTIdentifyCADCommon;

TEST_F(TElementTypesTest, FieldValuesCompareByTheFieldsDataType) {
  TMXTModelChange change(Model, "test");
  auto rows = AddType(25, "KZ1",
                      {{"Flag", true},
                       {"Height", 100.0005},
                       {"SectionWidth", 300},
                       {"Material", "C30"},
                       {"SectionInfo", MXTCommonUtils::TextToBlob("0,0;1,1", 2)}});
  auto geo = rows[1];
  struct TCase {
    const char* Field;
    const char* Text;
    bool Equal;
  } cases[] = {
      {"Flag", "False", false},         {"Flag", "True", true},       {"Flag", "1", true},
      {"Height", "100", true},          {"Height", "100.002", false}, {"SectionWidth", "300", true},
      {"SectionWidth", "301", false},   {"Material", "c30", true},    {"Material", "C3", false},
      {"SectionInfo", "0,0;1,1", true}, {"SectionInfo", "0,0", false}};
  for (const auto& c : cases)
    EXPECT_EQ(FieldValueEquals(c.Text, *geo->Field(c.Field)), c.Equal) << c.Field << " " << c.Text;

  // A false Boolean does not equal "False" either: only a true field can be equal.
  geo->SetAsBoolean("Flag", false);
  EXPECT_FALSE(FieldValueEquals("False", *geo->Field("Flag")));
  // A text that is no number reads as 0.
  geo->SetAsInteger("SectionWidth", 0);
  EXPECT_TRUE(FieldValueEquals("abc", *geo->Field("SectionWidth")));
}

TEST_F(TElementTypesTest, RecordsMatchEveryListedFieldInAnyRecord) {
  TMXTModelChange change(Model, "test");
  auto rows = AddType(15, "KL1", {{"SectionWidth", 300}, {"SectionHeight", 500}, {"Type1", 2}});
  EXPECT_TRUE(RecordsMatchFields(rows, {}));
  EXPECT_TRUE(RecordsMatchFields(rows, {{"sectionwidth", "Description"}, {"300", "kl1"}}))
      << "names without regard to case, found in the Element and the geometry row";
  EXPECT_TRUE(RecordsMatchFields(rows, BeamFieldList(17, 300, 500, 9)));
  EXPECT_FALSE(RecordsMatchFields(rows, BeamFieldList(15, 300, 500, 2)))
      << "EndPtGradChangeHeight is not 500";
  rows[1]->SetAsInteger("EndPtGradChangeHeight", 500);
  EXPECT_TRUE(RecordsMatchFields(rows, BeamFieldList(15, 300, 500, 2)));
  EXPECT_FALSE(RecordsMatchFields(rows, BeamFieldList(15, 300, 500, 1)));
  EXPECT_FALSE(RecordsMatchFields(rows, {{"NoSuchField"}, {"0"}}));

  // The text check of label lines: a missing field or an empty text passes.
  rows[1]->SetValue("Height", 600.4);
  EXPECT_TRUE(FieldTextEquals("Height", "600", *rows[1]));
  EXPECT_FALSE(FieldTextEquals("Height", "700", *rows[1]));
  EXPECT_TRUE(FieldTextEquals("Height", "", *rows[1]));
  EXPECT_TRUE(FieldTextEquals("Elevation", "700", *rows[1]));
}

TEST_F(TElementTypesTest, UniqueNamesTakeTheSmallestFreeNumber) {
  struct TCase {
    std::vector<std::string> Names;
    const char* Prefix;
    const char* Expected;
  } cases[] = {
      {{}, "KZ1", "KZ1-1"},
      {{"KZ1-1", "KZ1-2", "KZ1-x", "KZ1-03"}, "KZ1", "KZ1-3"},
      {{"KZ1-1", "KZ1-3", "KZ1-0", "KZ1-2A"}, "KZ1", "KZ1-2"},
      {{"KZ1", "KZ1-1", "KZ1-2", "KZ1-3"}, "KZ1", "KZ1-4"},
      {{"O'K-1"}, "O'K", "O'K-2"},
  };
  for (const auto& c : cases) {
    Model = ElementTypesModel();
    TMXTModelChange change(Model, "test");
    for (const auto& name : c.Names) AddType(25, name, {});
    EXPECT_EQ(MakeUniqueName(c.Prefix, 25, 1, *Elements()), c.Expected) << c.Expected;
  }
  // Units, other floors and other element types do not take a number.
  Model = ElementTypesModel();
  TMXTModelChange change(Model, "test");
  auto owner = AddType(25, "KZ2", {});
  AddType(25, "KZ2-1", {}, 1, owner[0]->ID());
  AddType(25, "KZ2-2", {}, 2);
  AddType(26, "KZ2-3", {});
  EXPECT_EQ(MakeUniqueName("KZ2", 25, 1, *Elements()), "KZ2-1");
}

TEST_F(TElementTypesTest, NamedLookUpsReuseOrCreate) {
  TMXTModelChange change(Model, "test");
  AddType(25, "KZ1", {{"SectionWidth", 400}, {"SectionHeight", 400}});
  AddType(25, "KZ'2", {{"SectionWidth", 500}, {"SectionHeight", 500}});
  AddType(25, "KZ3", {{"SectionWidth", 600}, {"SectionHeight", 600}});
  AddType(25, "KZ3-1", {{"SectionWidth", 700}, {"SectionHeight", 700}});
  AddType(25, "KZ9", {}, 2);

  struct TCase {
    const char* Name;
    int Width;
    bool MatchFields;
    bool Result;
    bool Reused;
    const char* Got;  // Description of the records handed back
    int NewRows;
  } cases[] = {
      {"kz1", 400, true, true, true, "KZ1", 0},     // letter case
      {"KZ'2", 500, true, true, true, "KZ'2", 0},   // a quote in the name
      {"KZ3", 700, true, true, false, "KZ3-1", 0},  // a numbered column of that size
      {"KZ3", 800, true, true, false, "KZ3-2", 1},  // none fits: a new unique name
      {"KZ1", 900, false, false, false, "KZ1", 0},  // the caller decides
      {"KZ9", 400, true, true, false, "KZ9", 1},    // the floor's own types only
  };
  for (const auto& c : cases) {
    TFindTypeRequest request;
    request.FloorID = 1;
    request.ElementTypeID = 25;
    request.Name = c.Name;
    request.MatchFields = c.MatchFields;
    request.Fields = {{"SectionWidth", "SectionHeight"},
                      {std::to_string(c.Width), std::to_string(c.Width)}};
    const int before = TypeCount();
    TElementRecords records;
    bool reused = true;
    EXPECT_EQ(FindOrCreateElementType(*Model, request, records, reused), c.Result) << c.Name;
    EXPECT_EQ(reused, c.Reused) << c.Name;
    ASSERT_TRUE(records[0]) << c.Name;
    EXPECT_EQ(records[0]->GetAsString("Description"), c.Got) << c.Name;
    EXPECT_EQ(records[0]->GetAsInteger("FloorID"), 1) << c.Name;
    EXPECT_EQ(TypeCount() - before, c.NewRows) << c.Name;
  }
}

TEST_F(TElementTypesTest, UnnamedColumnsReuseTheFirstTypeOfTheirSize) {
  TMXTModelChange change(Model, "test");
  AddType(25, "A", {{"SectionWidth", 400}, {"SectionHeight", 400}});
  AddType(25, "B", {{"SectionWidth", 500}, {"SectionHeight", 500}});
  AddType(25, "C", {{"SectionWidth", 500}, {"SectionHeight", 500}});

  TFindTypeRequest request;
  request.FloorID = 1;
  request.ElementTypeID = 25;
  request.SearchUnnamedColumns = true;
  request.Fields = {{"SectionWidth", "SectionHeight"}, {"500", "500"}};
  TElementRecords records;
  bool reused = false;
  ASSERT_TRUE(FindOrCreateElementType(*Model, request, records, reused));
  EXPECT_TRUE(reused);
  EXPECT_EQ(records[0]->GetAsString("Description"), "B");

  request.Fields.Values = {"600", "600"};
  const int before = TypeCount();
  ASSERT_TRUE(FindOrCreateElementType(*Model, request, records, reused));
  EXPECT_FALSE(reused);
  EXPECT_EQ(TypeCount(), before + 1);
  EXPECT_EQ(records[0]->GetAsString("Description"), "KZ") << "the type's default name";
}

TEST_F(TElementTypesTest, StoredSectionsAreComparedWithThePolygonWhenAsked) {
  TMXTModelChange change(Model, "test");
  AddType(25, "KZ1", {{"SectionTypeID", 0}, {"SectionWidth", 400}, {"SectionHeight", 600}});
  // The drawn border lies turned by a quarter: 600 wide, 400 high.
  const auto turned = geom::THVNPolygon2d::FromBox(geom::Box2d(1000, 1000, 1600, 1400));
  const auto other = geom::THVNPolygon2d::FromBox(geom::Box2d(1000, 1000, 1500, 1500));
  TFindTypeRequest request;
  request.FloorID = 1;
  request.ElementTypeID = 25;
  request.Name = "KZ1";
  request.ComparePolygon = true;
  TElementRecords records;
  bool reused = false;
  request.Polygon = &turned;
  ASSERT_TRUE(FindOrCreateElementType(*Model, request, records, reused));
  EXPECT_TRUE(reused);
  request.Polygon = &other;
  ASSERT_TRUE(FindOrCreateElementType(*Model, request, records, reused));
  EXPECT_FALSE(reused);
  EXPECT_EQ(records[0]->GetAsString("Description"), "KZ1-1");
}

TEST_F(TElementTypesTest, TypeCodeNamesAreMadeUnique) {
  TMXTModelChange change(Model, "test");
  AddType(25, "KZ-1", {});
  TFindTypeRequest request;
  request.FloorID = 1;
  request.ElementTypeID = 25;
  request.Name = "ignored";
  request.NameFromTypeCode = true;
  TElementRecords records;
  bool reused = true;
  ASSERT_TRUE(FindOrCreateElementType(*Model, request, records, reused));
  EXPECT_FALSE(reused);
  EXPECT_EQ(records[0]->GetAsString("Description"), "KZ-2");
}

TEST_F(TElementTypesTest, SectionSchemaCompletesANewTypesSection) {
  TMXTModelChange change(Model, "test");
  auto rows =
      AddType(25, "KZ1", {{"SectionTypeID", 0}, {"SectionWidth", 400}, {"SectionHeight", 600}});
  ASSERT_EQ(MXTElementSectionBuilder::SectionOf(*rows[0]), nullptr);
  ApplySectionSchema(*Model, rows[0]);
  const auto* section = MXTElementSectionBuilder::SectionOf(*rows[0]);
  ASSERT_NE(section, nullptr);
  EXPECT_NEAR(section->GetPolygon()->GetItems(0).Area(), 240000, 1e-6);
  // A section already there is kept.
  rows[1]->SetAsInteger("SectionWidth", 500);
  ApplySectionSchema(*Model, rows[0]);
  EXPECT_EQ(MXTElementSectionBuilder::SectionOf(*rows[0]), section);
  EXPECT_NEAR(section->GetPolygon()->GetItems(0).Area(), 240000, 1e-6);
}

TEST_F(TElementTypesTest, WallTypesMatchTypeMaterialAndThickness) {
  TMXTModelChange change(Model, "test");
  struct TCase {
    int ElementType;
    const char* Name;
    int Thickness;
    bool ForceNew;
    bool Result;
    const char* Got;
    int NewRows;
  } cases[] = {
      {0, "Q1", 240, false, true, "Q1", 1},    // created
      {0, "q1", 240, false, true, "Q1", 0},    // the same wall, letter case ignored
      {0, "Q1", 200, false, false, "Q1", 0},   // same name, other thickness: the caller's call
      {0, "Q1", 200, true, true, "Q1-1", 1},   // asked for a new one
      {1, "BW1", 300, false, true, "BW1", 3},  // with its two halves
      {1, "BW1", 300, false, true, "BW1", 0}, {1, "BW1", 300, true, true, "BW1-1", 3},
  };
  for (const auto& c : cases) {
    TWallTypeRequest request;
    request.ElementTypeID = c.ElementType;
    request.WallType = 2;
    request.Thickness = c.Thickness;
    request.Material = "砖";
    request.Name = c.Name;
    request.ForceNew = c.ForceNew;
    request.FloorID = 1;
    const int before = TypeCount();
    TElementRecords records;
    EXPECT_EQ(FindOrCreateWallType(*Model, request, records), c.Result) << c.Name;
    ASSERT_TRUE(records[0]) << c.Name;
    EXPECT_EQ(records[0]->GetAsString("Description"), c.Got) << c.Name;
    EXPECT_EQ(TypeCount() - before, c.NewRows) << c.Name;
  }
  auto units = Elements()->Select("(ElementTypeID=86) and (UnitFlag=True)");
  ASSERT_EQ(units->Count(), 4);
  std::vector<std::string> names;
  for (int i = 0; i < units->Count(); ++i) {
    names.push_back(units->Item(i)->GetAsString("Description"));
    EXPECT_EQ(MXTModelDBUtils::GetElementPropRecords(units->Item(i))[1]->GetAsInteger("Thickness"),
              150);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"BW1-1", "BW1-1-1", "BW1-1-2", "BW1-2"}));

  // An insulating wall whose half no longer has half the thickness is no match.
  MXTModelDBUtils::GetElementPropRecords(units->Item(0))[1]->SetAsInteger("Thickness", 100);
  TWallTypeRequest again;
  again.ElementTypeID = 1;
  again.WallType = 2;
  again.Thickness = 300;
  again.Material = "砖";
  again.Name = "BW1";
  again.FloorID = 1;
  TElementRecords records;
  EXPECT_FALSE(FindOrCreateWallType(*Model, again, records));
}

TEST(ElementTypeCodeLists, CellTextsGiveTheIDsOfTheirCodes) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("T");
  auto codes = db->CreateTable("Codes")->Schema();
  Key(*codes, "ID");
  Data(*codes, "Code", kShort);
  Data(*codes, "RegionID", kInt);
  auto regions = db->CreateTable("Regions")->Schema();
  Key(*regions, "ID");
  Data(*regions, "Description", kShort);
  model->SetState(zeb::TZEBState::Ready);
  auto codeTable = model->FindTable("T", "Codes");
  auto regionTable = model->FindTable("T", "Regions");
  AddRow(*codeTable, {{"ID", 1}, {"Code", "1"}, {"RegionID", 10}});
  AddRow(*codeTable, {{"ID", 2}, {"Code", "2"}, {"RegionID", 10}});
  AddRow(*codeTable, {{"ID", 3}, {"Code", "1"}, {"RegionID", 20}});
  AddRow(*codeTable, {{"ID", 5}, {"Code", "5"}});
  AddRow(*regionTable, {{"ID", 10}, {"Description", "A"}});
  AddRow(*regionTable, {{"ID", 20}, {"Description", "B"}});

  struct TCase {
    const char* Text;
    std::vector<std::int32_t> Ids;
  } cases[] = {
      {"A[1,2];B[1]", {1, 2, 3}},
      {"B[1]", {3}},
      {"5,1", {5, 1}},     // no prefix: by code alone, the first row of the code
      {"C[1];A[2]", {2}},  // an unknown prefix finds nothing
      {"A[1];2", {1}},     // a group without bracket gives nothing
      {"A[2", {}},         // neither grouped nor closed: one plain list
      {"", {99}},          // an empty cell leaves the list alone
  };
  for (const auto& c : cases) {
    std::vector<std::int32_t> ids{99};
    ParseCodeGroups(c.Text, *codeTable, regionTable.get(), ids);
    EXPECT_EQ(ids, c.Ids) << c.Text;
  }
  std::string prefix, list;
  ParseCodeGroup("A[1,2", prefix, list);
  EXPECT_EQ(prefix, "A");
  EXPECT_EQ(list, "1,2");
  ParseCodeGroup("1,2", prefix, list);
  EXPECT_EQ(prefix + list, "");
}

TEST_F(TElementTypesTest, FoundationFloorIsTheOneNumberedZero) {
  auto floors = std::make_shared<TCADFloorProvider>();
  floors->Floor = Model->FindTable("Business", "Floor")->ByID(2);
  TMXTCADEdoContainer drawing(nullptr, true, floors, &Source);
  EXPECT_TRUE(IsFoundationFloor(1, drawing));
  EXPECT_FALSE(IsFoundationFloor(2, drawing));
  EXPECT_FALSE(IsFoundationFloor(7, drawing));
  EXPECT_EQ(ElementTypeFilter(53), "ElementTypeID in [53]");
}

}  // namespace
}  // namespace mxt::test
