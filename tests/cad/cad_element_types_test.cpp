// Element types of identified objects: field comparisons, the "-N" naming rule, the look-up
// that reuses a type of the floor or creates one, and section completion.

#include "cad/cad_element_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cad/cad_container.h"
#include "cad/cad_element_types_fixture.h"
#include "cad/cad_fixture.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/common_utils.h"
#include "model/core/model_change.h"
#include "model/core/multi_select_data.h"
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
