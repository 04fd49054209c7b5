#include "compare/field_compare.h"

#include <gtest/gtest.h>

#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/edo_prop_values.h"
#include "model/core/takeoff_fixture.h"

namespace vpq {
namespace {

using zeb::TZEBDataType;

TEST(FieldCompare, SameRawValueByDataType) {
  using mxt::MXTCommonUtils::TextToBlob;
  auto model = mxt::test::Engine()->CreateModel(false);
  auto& schema = *model->CreateDatabase("Business")->CreateTable("T")->Schema();
  mxt::test::Key(schema, "ID");
  mxt::test::Data(schema, "Flag", TZEBDataType::dtBoolean);
  mxt::test::Data(schema, "Count", TZEBDataType::dtInteger);
  mxt::test::Data(schema, "Small", TZEBDataType::dtSmallInt);
  mxt::test::Data(schema, "Width", TZEBDataType::dtFloat);
  mxt::test::Data(schema, "Height", TZEBDataType::dtDouble);
  mxt::test::Data(schema, "Name", TZEBDataType::dtShortString);
  mxt::test::Data(schema, "Note", TZEBDataType::dtString);
  mxt::test::Data(schema, "SectionInfo", TZEBDataType::dtBlob);
  mxt::test::Data(schema, "Shape", TZEBDataType::dtBlob);
  mxt::test::Data(schema, "Big", TZEBDataType::dtInt64);
  mxt::test::Data(schema, "Odd", static_cast<TZEBDataType>(40));
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("Business", "T");

  struct Case {
    const char* field;
    base::Variant a, b;
    bool same;
  };
  const Case cases[] = {
      {"Flag", true, true, true},
      {"Flag", true, false, false},
      {"Count", 7, 7, true},
      {"Count", 7, 8, false},
      {"Small", -3, -3, true},
      {"Width", 0.1 + 0.2, 0.3, true},  // rounding noise is within the default tolerance
      {"Width", 300.0, 300.001, false},
      {"Height", 1.5, 1.5, true},
      {"Name", std::string("C30"), std::string("c30"), true},
      {"Name", std::string("C30"), std::string("C35"), false},
      {"Note", std::string("ab"), std::string("AB"), true},
      {"SectionInfo", TextToBlob("B*H=300*600", 2), TextToBlob("b*h=300*600", 2), true},
      {"SectionInfo", TextToBlob("300*600", 2), TextToBlob("300*500", 2), false},
      {"Shape", TextToBlob("ARC", 1), TextToBlob("arc", 1), true},
      {"Shape", TextToBlob("ARC", 1), TextToBlob("LINE", 1), false},
      {"Big", std::int64_t{1}, std::int64_t{1}, true},  // kind 13: always equal
      {"Big", std::int64_t{1}, std::int64_t{2}, true},
  };
  for (const auto& c : cases) {
    auto a = table->NewRecord();
    auto b = table->NewRecord();
    a->SetValue(c.field, c.a);
    b->SetValue(c.field, c.b);
    EXPECT_EQ(SameRawValue(*a->Field(c.field), *b->Field(c.field)), c.same)
        << c.field << " " << a->Field(c.field)->GetAsString() << " / "
        << b->Field(c.field)->GetAsString();
  }
  // A kind above the engine's own (stores nothing) counts as equal too.
  auto a = table->NewRecord();
  auto b = table->NewRecord();
  EXPECT_TRUE(SameRawValue(*a->Field("Odd"), *b->Field("Odd")));
}

TEST(FieldCompare, TypeDescriptionFromTheTypeDictionary) {
  using namespace mxt::test;
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  AddTypeTable(*db);
  AddFloorTable(*db);
  AddElementTable(*db);
  auto edo = AddEDOTable(*db);
  Data(*edo, "Type", kInt);
  Data(*edo, "Type1", kInt);
  auto dict = db->CreateTable("TypeDict")->Schema();
  Key(*dict, "ID");
  Data(*dict, "ElementTypeID", kInt);
  Data(*dict, "TypeIndex", kInt);
  Data(*dict, "Index", kInt);
  Data(*dict, "Description", kShort);
  model->SetState(zeb::TZEBState::Ready);
  AddRow(*model->FindTable("Business", "ElementTypeDict"), {{"ID", 40}, {"Code", "WTF"}});
  AddRow(*model->FindTable("Business", "Floor"), {{"ID", 1}});
  auto types = model->FindTable("Business", "TypeDict");
  AddRow(*types, {{"ID", 1}, {"ElementTypeID", 40}, {"TypeIndex", 0}, {"Index", 2},
                  {"Description", "Sandy soil"}});
  AddRow(*types, {{"ID", 2}, {"ElementTypeID", 40}, {"TypeIndex", 1}, {"Index", 3},
                  {"Description", "Rock"}});
  // Another element type's entry with the same index is not taken.
  AddRow(*types, {{"ID", 3}, {"ElementTypeID", 41}, {"TypeIndex", 0}, {"Index", 4},
                  {"Description", "Clay"}});
  auto element =
      AddRow(*model->FindTable("Business", "Element"),
             {{"ID", 1}, {"ElementTypeID", 40}, {"FloorID", 1}, {"Description", "WTF-1"}});

  struct Case {
    base::Variant type, type1;
    const char* text;
  };
  const Case cases[] = {
      {2, base::Variant(), "Sandy soil"},
      {2, 3, "Rock"},          // Type1's description replaces Type's
      {2, 7, "Sandy soil"},    // no Type1 entry: Type's stands
      {9, 3, "Rock"},
      {4, base::Variant(), ""},
  };
  int id = 1;
  for (const auto& c : cases) {
    auto row = AddRow(*model->FindTable("Business", "ElementDrawObj"),
                      {{"ID", id++}, {"ElementID", 1}, {"FloorID", 1}});
    row->SetValue("Type", c.type);
    row->SetValue("Type1", c.type1);
    mxt::TMXTZEBEDOPropValues values(row, element);
    EXPECT_EQ(TypeDescription(values), c.text) << c.type.AsString() << " " << c.type1.AsString();
  }
}

}  // namespace
}  // namespace vpq
