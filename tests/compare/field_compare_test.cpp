/*
 * Checks when two field values count as the same, from plain stored values up to values seen
 * through their elements. SameRawValue looks at the storage type alone. TypeDescription turns type
 * codes into text through a dictionary table. SameFieldValue chooses its rule by the field's value
 * class and name, the element type and the strict flag, and may take its numbers from the two
 * elements instead of the records. Each test builds a small model first and then runs a table of
 * cases against it.
 */
#include "compare/field_compare.h"

#include <gtest/gtest.h>

#include "compare/compare_edo_fixture.h"
#include "engine/model.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "model/core/common_utils.h"
#include "model/core/edo_prop_values.h"
#include "model/core/takeoff_fixture.h"
#include "model/geometry/point_shape.h"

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
  // The cast gives the field a data type that the cases below do not cover; it is used on its own
  // at the end of the test.
  mxt::test::Data(schema, "Odd", static_cast<TZEBDataType>(40));
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("Business", "T");

  struct Case {
    const char* field;
    base::Variant a, b;
    bool same;
  };
  // Text is compared without regard to case, also when it is packed in a blob: "C30" equals "c30",
  // and "ARC" equals "arc". Numbers allow only a small tolerance, so 300 and 300.001 differ.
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
    // The records are filled but not appended to the table, so they need no key values.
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

// An entry is found by element type, TypeIndex and Index together. TypeIndex 0 serves the Type
// field and 1 serves Type1, while Index is the code stored in the field. Type 2 with Type1 3 on an
// element of type 40 thus finds "Sandy soil" first and then "Rock", which wins.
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
  // In the fourth case Type 9 has no entry, yet Type1 still gives "Rock". In the last one, code 4
  // exists only for element type 41, so the result is empty.
  const Case cases[] = {
      {2, base::Variant(), "Sandy soil"},
      {2, 3, "Rock"},          // Type1's description replaces Type's
      {2, 7, "Sandy soil"},    // no Type1 entry: Type's stands
      {9, 3, "Rock"},
      {4, base::Variant(), ""},
  };
  int id = 1;
  for (const auto& c : cases) {
    // The counter gives every case a row with a key of its own in the same table.
    auto row = AddRow(*model->FindTable("Business", "ElementDrawObj"),
                      {{"ID", id++}, {"ElementID", 1}, {"FloorID", 1}});
    row->SetValue("Type", c.type);
    row->SetValue("Type1", c.type1);
    // Both records are needed: the type codes are in the draw object's row, the element type that
    // selects the dictionary entries is in the element's.
    mxt::TMXTZEBEDOPropValues values(row, element);
    EXPECT_EQ(TypeDescription(values), c.text) << c.type.AsString() << " " << c.type1.AsString();
  }
}

// A field of value class valueClass.
void Classed(zeb::IZEBTableSchema& schema, const std::string& name, TZEBDataType type,
             std::uint8_t valueClass) {
  auto field = mxt::test::Data(schema, name, type);
  // Props are changed in a local copy, so the new class takes effect only through SetProps.
  auto props = field->Props();
  props.ValueClass = valueClass;
  field->SetProps(props);
}

TEST(FieldCompare, SameFieldValueByValueClass) {
  using namespace mxt::test;
  auto model = TakeoffModel();
  // The model goes back to Design so that tables can be added, and to Ready again before rows are
  // put in.
  model->SetState(zeb::TZEBState::Design);
  auto db = model->DatabaseByName("Business");
  auto& t = *db->CreateTable("T")->Schema();
  Key(t, "ID");
  // Has no value class of its own here; it is only the companion field that tells which kind of
  // section a SectionWidth belongs to.
  Data(t, "SectionTypeID", kInt);
  Classed(t, "SectionWidth", kInt, 2);
  Classed(t, "Code", kShort, 1);
  Classed(t, "Width", kFloat, 2);
  Classed(t, "Depth", kFloat, 2);
  Classed(t, "SlopeFactor", kFloat, 2);
  Classed(t, "WorkingFaceWidth", kFloat, 2);
  Classed(t, "TopElev", kShort, 3);
  Classed(t, "Type", kInt, 2);
  Classed(t, "Kind", kShort, 6);
  Classed(t, "Note", kShort, 0);
  // Grade shows the description of its row in GradeDict.
  auto grade = mxt::test::Data(t, "Grade", kInt);
  // Grade stores an ID but is compared by what the lookup shows: 1 and 2 lead to "C30" and "c30"
  // and are alike, while 3 leads to "C35" and differs.
  auto props = grade->Props();
  props.ValueClass = 6;
  props.LookupKind = 1;
  props.LookupTable = "GradeDict";
  props.LookupResultField = "ID";
  props.LookupDisplayField = "Description";
  grade->SetProps(props);
  auto& dict = *db->CreateTable("GradeDict")->Schema();
  Key(dict, "ID");
  Data(dict, "Description", kShort);
  model->SetState(zeb::TZEBState::Ready);
  auto grades = model->FindTable("Business", "GradeDict");
  AddRow(*grades, {{"ID", 1}, {"Description", "C30"}});
  AddRow(*grades, {{"ID", 2}, {"Description", "c30"}});
  AddRow(*grades, {{"ID", 3}, {"Description", "C35"}});
  auto element = AddElement(*model, 1, 55, 1, "DC-1").Element;  // ground -0.45 m

  // Point elements 1500 and 1350 below the ground (their bottoms at -1950 and -1800).
  auto point = [&](double bottom, double top) {
    // The shape and the draw object share this one set of values, so both see the same elevations
    // and the same element record.
    auto values = std::make_shared<TMapPropValues>();
    values->Floats = {{"BottomElev", bottom}, {"TopElev", top}};
    values->ElementRecord = element;
    auto shape = std::make_unique<mxt::TMXTPointShape>();
    // Has to happen before the shape is moved into Create, after which the local pointer is empty.
    shape->SetPropValues(values);
    auto edo = std::make_unique<TTestEDO>();
    edo->Create(nullptr, std::move(shape), values);
    return edo;
  };
  // deep and deepToo are separate objects with equal numbers, for cases where both elements are
  // given and should agree. These pointers own the objects, and the cases hold only raw pointers,
  // so they must outlive the case table.
  auto deep = point(-1950, 3000), deepToo = point(-1950, 3000), shallow = point(-1800, 2900);
  const std::vector<test::TEdgeSlope> half(4, {true, 0.5f, 300});
  auto pitA = test::PitEDO(half), pitB = test::PitEDO(half);
  // Differs from the other two pits on the second edge, with factor 0.3 and width 200, and on the
  // fourth, which has no slope.
  auto mixed = test::PitEDO({{true, 0.5f, 300}, {true, 0.3f, 200}, {true, 0.5f, 300}, {false, 0, 0}});

  struct Case {
    const char* field;
    base::Variant a, b;
    int type;
    mxt::TMXTElementDrawObj *edoA, *edoB;
    bool strict;
    bool same;
    // Cases that do not mention sections get kind 1 on both sides, so the section rule does not
    // affect them.
    int sectionA = 1, sectionB = 1;
  };
  auto* dA = deep.get();
  // Equal widths of 300 differ between section kinds 1 and 2 but agree between 2 and 3, so those
  // two count as one kind. For Depth with type 40, stored values 1 and 2 are ignored because both
  // bottoms lie at -1950; against the shallow element the depths are 1500 and 1350 and differ
  // although both records store 1. With strict set, the stored 1 and 2 decide again. In the same
  // way the pits with stored factors 0.1 and 0.9 agree because their edges do.
  const Case cases[] = {
      // Section sizes only between sections of one kind.
      {"SectionWidth", 300, 300, 25, nullptr, nullptr, true, false, 1, 2},
      {"SectionWidth", 300, 300, 25, nullptr, nullptr, true, true, 2, 3},
      {"SectionWidth", 300, 400, 25, nullptr, nullptr, true, false},
      {"Code", "C30", "c30", 25, nullptr, nullptr, false, true},
      {"Code", "C30", "C35", 25, nullptr, nullptr, false, false},
      // Not strict, without both elements: not compared; with them: by value.
      {"Width", 300.0, 400.0, 25, dA, nullptr, false, true},
      {"Width", 300.0, 400.0, 25, dA, deepToo.get(), false, false},
      {"Width", 300.0, 400.0, 25, nullptr, nullptr, true, false},
      // Depth below the ground of an excavation, whatever the stored values.
      {"Depth", 1.0, 2.0, 40, dA, deepToo.get(), false, true},
      {"Depth", 1.0, 1.0, 42, dA, shallow.get(), false, false},
      {"Depth", 1.0, 2.0, 40, dA, deepToo.get(), true, false},
      {"Depth", 1.0, 2.0, 25, dA, deepToo.get(), false, false},  // no excavation
      // Slope factors and working-face widths as the edges carry them.
      {"SlopeFactor", 0.1, 0.9, 45, pitA.get(), pitB.get(), false, true},
      {"SlopeFactor", 0.5, 0.5, 42, pitA.get(), mixed.get(), false, false},
      {"WorkingFaceWidth", 300.0, 300.0, 42, pitA.get(), mixed.get(), false, false},
      {"WorkingFaceWidth", 1.0, 2.0, 43, pitA.get(), pitB.get(), false, true},
      // Elevations as the elements' numbers, not as the texts stored.
      {"TopElev", "层顶标高", "3", 25, dA, deepToo.get(), false, true},
      {"TopElev", "3", "3", 25, dA, shallow.get(), false, false},
      // Type codes by their descriptions (none here, so alike).
      {"Type", 2, 3, 25, dA, deepToo.get(), false, true},
      {"Type", 2, 3, 25, dA, deepToo.get(), true, false},
      // Shown texts: a lookup's description, or the text itself.
      {"Grade", 1, 2, 25, nullptr, nullptr, false, true},
      {"Grade", 1, 3, 25, nullptr, nullptr, false, false},
      {"Kind", "Ab", "aB", 25, nullptr, nullptr, false, true},
      {"Kind", "Ab", "Ac", 25, nullptr, nullptr, false, false},
      {"Note", "a", "b", 25, nullptr, nullptr, true, true},  // class 0: never compared
  };
  auto table = model->FindTable("Business", "T");
  int k = 0;
  for (const auto& c : cases) {
    auto a = table->NewRecord();
    auto b = table->NewRecord();
    // Written for every case, whichever field is compared, since SectionWidth is judged together
    // with the section kind found in the same record.
    a->SetAsInteger("SectionTypeID", c.sectionA);
    b->SetAsInteger("SectionTypeID", c.sectionB);
    a->SetValue(c.field, c.a);
    b->SetValue(c.field, c.b);
    // The element pointers may be null, and the cases cover none, one and both of them.
    EXPECT_EQ(SameFieldValue(*a->Field(c.field), *b->Field(c.field), c.type, {1000, 1000}, c.edoA,
                             c.edoB, c.strict),
              c.same)
        << k++ << " " << c.field;
  }
}

}  // namespace
}  // namespace vpq
