// The builders: which type of the floor a drawn border belongs to and where its stored
// section lands, new pile-cap types with their unit, the beam codes and beam types, and a
// complex type's properties carried to its units.

#include "cad/cad_element_builders.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cad/cad_container.h"
#include "cad/cad_element_types.h"
#include "cad/cad_element_types_fixture.h"
#include "cad/cad_section_parsers.h"
#include "engine/record.h"
#include "engine/table.h"
#include "geom/polygon.h"
#include "model/core/axis_intersections.h"
#include "model/core/model_change.h"
#include "model/core/model_db_utils.h"
#include "model/elements/unit_records.h"

namespace mxt::test {
namespace {

using namespace MXTIdentifyCADCommon;

// A variant is the name, a hyphen and a number without a leading zero, with case respected: KZ1-2
// and KZ1-10 count for KZ1, but KZ1-0, KZ1-02 and kz1-2 do not, nor does KZ1 itself.
TEST(ElementBuilderRules, NumberedVariantsAndAxisSnapping) {
  struct TVariant {
    const char* Name;
    const char* Description;
    bool Variant;
  } variants[] = {{"KZ1", "KZ1-2", true},   {"KZ1", "KZ1-10", true}, {"KZ1", "KZ1-0", false},
                  {"KZ1", "KZ1-02", false}, {"KZ1", "KZ1A", false},  {"KZ1", "KZ1", false},
                  {"KZ1", "KZ1-", false},   {"KZ1", "kz1-2", false}};
  for (const auto& v : variants)
    EXPECT_EQ(IsNumberedVariant(v.Name, v.Description), v.Variant) << v.Description;

  TMXTAxisInts axes;
  for (auto p :
       {geom::THVNVector2d{100, 100}, geom::THVNVector2d{102, 99}, geom::THVNVector2d{104, 100}}) {
    auto item = std::make_unique<TMXTAxisInt>();
    item->Point = p;
    axes.Add(std::move(item));
  }
  // The tolerance is applied to X and Y separately and includes its limit: (97, 97) is about 4.24
  // from (100, 100) but only 3 on each axis, so it snaps. The nearest point gets no preference:
  // (101, 100) goes to (104, 100), the farthest of the three, because it comes last.
  struct TSnap {
    geom::THVNVector2d Point;
    bool Found;
    geom::THVNVector2d Result;
  } snaps[] = {
      {{101, 100}, true, {104, 100}},  // three within 3: the last in the list wins
      {{98, 100}, true, {100, 100}},   // 102 and 104 lie 4 and 6 away
      {{97, 97}, true, {100, 100}},    // the square's corner counts
      {{96.9, 100}, false, {0, 0}},
  };
  for (const auto& s : snaps) {
    // The result starts at the origin in every case, so the miss also shows that a failed search
    // leaves it untouched.
    geom::THVNVector2d result{0, 0};
    EXPECT_EQ(SnapToAxisIntersection(s.Point, &axes, result, 3), s.Found) << s.Point.X;
    EXPECT_DOUBLE_EQ(result.X, s.Result.X) << s.Point.X;
    EXPECT_DOUBLE_EQ(result.Y, s.Result.Y) << s.Point.X;
  }
  geom::THVNVector2d result;
  // A missing list of intersections counts as no match.
  EXPECT_FALSE(SnapToAxisIntersection({100, 100}, nullptr, result, 3));
}

class ElementBuilders : public TElementTypesTest {
 protected:
  // A pile-cap type of one rectangular unit, side x side, of the given height.
  TElementRecords Cap(const std::string& name, int side, int height = 800) {
    // The unit row gets the type's name with -1 added and is tied to it by the type's id.
    // Cap("CT1") thus creates a unit called CT1-1, which must not be confused with the type of
    // that name made by Cap("CT1-1"); the element type, 83 against 53, tells them apart.
    auto type = AddType(53, name, {{"Height", height}});
    AddType(
        83, name + "-1",
        {{"SectionTypeID", 0}, {"SectionWidth", side}, {"SectionHeight", side}, {"Height", height}},
        1, type[0]->ID());
    return type;
  }
  static geom::THVNPolygon2d Square(double x, double y, double side) {
    return geom::THVNPolygon2d::FromBox(geom::Box2d(x, y, x + side, y + side));
  }
};

TEST_F(ElementBuilders, BordersFindTheirTypeByNameThenByNumberedVariant) {
  TMXTModelChange change(Model, "test");
  Cap("CT1", 600);
  Cap("CT1-1", 800);
  Cap("CT1A", 1000);
  Cap("CT1-2", 1000, 900);
  Cap("CT1-3", 1000);
  auto& drawing = NewDrawing();
  // A square of side 1000, so only the caps of that width can match: CT1A, CT1-2 and CT1-3. The
  // order in which the caps were added matters, because the first fit wins.
  const auto border = Square(5000, 5000, 1000);
  const TMXTCADPileCapBuilder capBuilder;

  struct TCase {
    const char* Name;
    const char* Label;
    bool UseOptionHeight;
    const char* Found;  // "" none
  } cases[] = {
      {"CT1", "", true, "CT1-2"},  // CT1 itself is 600 wide; CT1A is no variant
      {"", "", true, "CT1A"},      // unnamed: the first type that fits, in table order
      {"CT1", "CT1\r\n-1.5\r\n800", false, "CT1-3"},  // the label's height decides
      {"CT1-3", "", true, "CT1-3"},
      {"CT9", "", true, ""},    // a name no type has
      {"CT1-1", "", true, ""},  // variants of CT1-1 only
  };
  // The exact name is tried first, then its numbered variants. With UseOptionHeight set, caps 900
  // and 800 high both match this border, so CT1 yields CT1-2, the first variant of the right
  // width. With the flag off, the 800 in the label rules out CT1-2, which is 900 high, and leaves
  // CT1-3. CT1-1 is only 800 wide and finds nothing, since its sibling CT1-2 is not a variant of
  // it.
  for (const auto& c : cases) {
    TMXTComplexElemInfo info;
    info.ShapeKind = 0;
    TRecordPtr unit;
    auto type = TMXTCADComplexElemBuilder::Build(capBuilder, *Model, border, c.UseOptionHeight,
                                                 c.Label, drawing, unit, info, 53, 1, c.Name);
    EXPECT_EQ(type ? type->GetAsString("Description") : "", c.Found) << c.Name;
    if (!type) continue;
    ASSERT_TRUE(unit);
    // The unit handed back must be the one belonging to the type that was found, not just any unit
    // of the same size.
    EXPECT_EQ(unit->GetAsInteger("ElementPID"), type->ID());
    EXPECT_EQ(info.IsParametric, 1);
    // The insertion point is the centre of the border: 5000 + 1000 / 2 = 5500.
    EXPECT_NEAR(info.InsertPoint.X, 5500, 1e-6);
    EXPECT_NEAR(info.InsertPoint.Y, 5500, 1e-6);
  }

  // A free-polygon border never takes a rectangle's type.
  TMXTComplexElemInfo info;
  // Same border and name as the first case; only the shape kind differs, so that alone must cause
  // the refusal.
  info.ShapeKind = 1;
  TRecordPtr unit;
  EXPECT_FALSE(TMXTCADComplexElemBuilder::Build(capBuilder, *Model, border, true, "", drawing, unit,
                                                info, 53, 1, "CT1"));
  EXPECT_EQ(info.IsParametric, 0);
}

TEST_F(ElementBuilders, NewComplexTypesGetOneUnitAndItsPropertiesFollow) {
  TMXTModelChange change(Model, "test");
  Cap("CT1", 600);
  // The rows are used by position: 0 holds the name, parent and flags, 1 the sizes, 2 the
  // material. CreateType fills the unit before the type, an order that is easy to swap because
  // both have the same C++ type.
  TElementRecords unit, type;
  ASSERT_TRUE(TMXTCADComplexElemBuilder::CreateType(*Model, 1, unit, type, "ct1", 83, 53));
  // The name counts as taken although the existing type is spelled CT1, so the comparison ignores
  // case, while the new name keeps the spelling that was asked for.
  EXPECT_EQ(type[0]->GetAsString("Description"), "ct1-1") << "the name is taken: made unique";
  EXPECT_EQ(unit[0]->GetAsString("Description"), "ct1-1-1");
  EXPECT_TRUE(unit[0]->GetAsBoolean("UnitFlag"));
  EXPECT_EQ(unit[0]->GetAsInteger("ElementPID"), type[0]->ID());
  EXPECT_EQ(unit[0]->GetAsInteger("ElementTypeID"), 83);

  // The type's height and material reach its only unit; the unit's section stays its own,
  // and the unit's name postfix follows its new height.
  unit[0]->SetAsString("AddinInfo", "Height");
  // The section width is set on the unit alone so that the check below can tell a value left in
  // place from one copied down. The unit's height starts at 600, so the 950 found later can only
  // have come from the type.
  unit[1]->SetAsInteger("SectionWidth", 700);
  unit[1]->SetAsInteger("Height", 600);
  type[1]->SetAsInteger("Height", 950);
  type[2]->SetAsString("Material", "C35");
  // The return value is the number of units updated.
  EXPECT_EQ(TMXTComplexElementPropModify::PropagateToUnits(type[0]), 1);
  EXPECT_EQ(unit[1]->GetAsInteger("Height"), 950);
  EXPECT_EQ(unit[2]->GetAsString("Material"), "C35");
  EXPECT_EQ(unit[1]->GetAsInteger("SectionWidth"), 700);
  EXPECT_EQ(unit[0]->GetAsString("Postfix"), "950");

  // With two units the height is the units' sum, not each one's: only the material goes.
  TElementRecords second;
  ASSERT_TRUE(MXTModelDBUtils::AddElement(1, 83, *Model, false, true, type[0]->ID(), second));
  second[1]->SetAsInteger("Height", 300);
  // 1250 is 950 + 300, the sum of the two units. Copying it down would make each unit 1250 high
  // and the whole 2500.
  type[1]->SetAsInteger("Height", 1250);
  type[2]->SetAsString("Material", "C40");
  EXPECT_EQ(TMXTComplexElementPropModify::PropagateToUnits(type[0]), 2);
  EXPECT_EQ(unit[1]->GetAsInteger("Height"), 950);
  EXPECT_EQ(second[1]->GetAsInteger("Height"), 300);
  EXPECT_EQ(second[2]->GetAsString("Material"), "C40");
}

TEST_F(ElementBuilders, PileTypesAreNamedUniquelyOnlyWhenTheNameIsTaken) {
  TMXTModelChange change(Model, "test");
  AddType(25, "Z1", {});
  TElementRecords records;
  // z1 clashes with the existing Z1 regardless of case and gets a number; Z2 below is free and is
  // kept as it is.
  ASSERT_TRUE(TMXTCADPileElemBuilder::CreateType(*Model, 1, records, "z1", 25));
  EXPECT_EQ(records[0]->GetAsString("Description"), "z1-1");
  ASSERT_TRUE(TMXTCADPileElemBuilder::CreateType(*Model, 1, records, "Z2", 25));
  EXPECT_EQ(records[0]->GetAsString("Description"), "Z2");
  // An empty name falls back to the default, which is free here and so gets no number.
  ASSERT_TRUE(TMXTCADPileElemBuilder::CreateType(*Model, 1, records, "", 25));
  EXPECT_EQ(records[0]->GetAsString("Description"), "KZ") << "the type's default name";
}

TEST_F(ElementBuilders, BeamNamesMapToTheirKindThroughTheCodeLists) {
  // Each case gives the code lists, the floor and a beam name, then the element type and index
  // expected from them.
  struct TCase {
    std::map<std::string, std::string> Options;
    int Floor;
    const char* Name;
    int Type;
    int Index;
  } cases[] = {
      {{{"CADKLCode", "KL"}, {"CADLLCode", "KLL"}}, 2, "KLL3", 17, -1},  // the longer code
      {{{"CADKLCode", "KL"}, {"CADLLCode", "KLL"}}, 2, "kl3(2)", 15, 0},
      {{{"CADKLCode", " KL , ,L"}, {"CADLCode", "L"}}, 2, "L1", 15, 0},  // equal: the lower value
      {{{"CADKZLCode", "KZL"}, {"CADJZLCode", "JZL"}}, 2, "JZL1", 15, 3},
      {{{"CADKLCode", "KL"}, {"CADFZLCode", "KL"}}, 1, "KL2", 47, 0},  // foundation floor
      {{{"CADKLCode", "KL"}, {"CADFZLCode", "KL"}}, 2, "KL2", 15, 0},
      {{{"CADFCLCode", "CL"}}, 2, "CL1", 47, 1},
      {{{"CADKLCode", "KL"}}, 2, "X1", 15, 0},  // no code: a frame beam
      {{{"CADKLCode", "KL"}}, 2, "", 15, 0},
  };
  // The longest code that starts the name wins, regardless of case: KLL3 matches both KL and KLL
  // and becomes 17. Codes are split at commas and trimmed, and blank entries are skipped, since an
  // empty code would match every name. When a frame and a foundation code are equal, the floor
  // decides: KL2 is 47 on floor 1 and 15 on floor 2. CL1 is 47 even on floor 2, because no other
  // code claims it.
  for (const auto& c : cases) {
    // A fresh model for each case keeps one case's options from reaching the next; the source must
    // be pointed at it as well, or it would go on using the former one.
    Model = ElementTypesModel();
    Source.Model = Model;
    auto& drawing = NewDrawing(c.Options, c.Floor);
    int type = -1, index = -1;
    TMXTBeamBuilder::BeamTypeFromName(c.Name, type, drawing, index);
    EXPECT_EQ(type, c.Type) << c.Name;
    EXPECT_EQ(index, c.Index) << c.Name;
  }
}

TEST_F(ElementBuilders, BeamTypesAreFoundOrCreatedWithTheirSize) {
  TMXTModelChange change(Model, "test");
  auto& drawing = NewDrawing({{"CADKLCode", "KL"}, {"CADFZLCode", "JL"}}, 2);
  // The cases build on each other: the second finds the row made by the first, and the third needs
  // the name KL1 to be taken already.
  struct TCase {
    const char* Name;
    int Width;
    int Height;
    int Type;
    int NewRows;
    const char* Postfix;
  } cases[] = {
      {"KL1", 300, 500, 15, 1, "300*500"},  // the schema's section defaults
      {"KL1", 300, 500, 15, 0, "300*500"},  // found again
      {"KL1", 300, 400, 15, 1, ""},         // another size: KL1-1
      {"JL2", 250, 600, 47, 1, ""},
  };
  for (const auto& c : cases) {
    const int before = TypeCount();
    // Height is passed before width, the reverse of the order in the case table. The type is given
    // as -1, so it comes from the name: the KL code gives 15 and the JL code 47.
    auto type = TMXTBeamBuilder::FindOrCreateBeamType(2, -1, *Model, drawing, c.Height, c.Width,
                                                      c.Name, -1);
    ASSERT_TRUE(type) << c.Name;
    // The row count tells a found type from a created one: it stays the same for the repeated 300
    // x 500 beam and grows by one for the size 300 x 400.
    EXPECT_EQ(TypeCount() - before, c.NewRows) << c.Name;
    EXPECT_EQ(type->GetAsInteger("ElementTypeID"), c.Type) << c.Name;
    EXPECT_EQ(type->GetAsString("Postfix"), c.Postfix) << c.Name;
    EXPECT_EQ(type->GetAsString("AddinInfo"), "SectionWidth;SectionHeight");
    // The sizes sit in a separate geometry record. The end height there must equal the section
    // height, so a new beam starts without a change of height along its length.
    auto geo = MXTModelDBUtils::GetElementGeoRecord(type);
    EXPECT_EQ(geo->GetAsInteger("SectionWidth"), c.Width) << c.Name;
    EXPECT_EQ(geo->GetAsInteger("SectionHeight"), c.Height) << c.Name;
    EXPECT_EQ(geo->GetAsInteger("EndPtGradChangeHeight"), c.Height) << c.Name;
  }
  // The 300 x 400 beam could not share the name KL1 with the 300 x 500 one, so it was given the
  // next numbered name.
  EXPECT_TRUE(Elements()->Locate("Description", base::Variant(std::string("KL1-1"))));
}

TEST_F(ElementBuilders, EveryCreationPathAsksForDefaultWorkQuantities) {
  // In work mode 0 the default work-quantity machine runs for each new row; this model has
  // no WorkQty table, so reaching the machine shows as its error.
  Model->FindTable("Business", "ProjInfo")->Item(0)->SetAsInteger("WorkMode", 0);
  auto& drawing = NewDrawing();
  TElementRecords a, b;
  bool reused = false;
  TFindTypeRequest request;
  request.FloorID = 1;
  request.ElementTypeID = 25;
  request.Name = "KZ1";
  TWallTypeRequest wall;
  wall.FloorID = 1;
  wall.Name = "Q1";
  // The lambdas refer to the requests and record sets above, so those must outlive the loop. As
  // each failed change is undone, no path finds a row left by an earlier one, and their order does
  // not matter.
  const std::vector<std::pair<const char*, std::function<void()>>> paths = {
      {"type", [&] { FindOrCreateElementType(*Model, request, a, reused); }},
      {"complex", [&] { TMXTCADComplexElemBuilder::CreateType(*Model, 1, a, b, "CT1", 83, 53); }},
      {"pile", [&] { TMXTCADPileElemBuilder::CreateType(*Model, 1, a, "Z1", 25); }},
      {"wall", [&] { FindOrCreateWallType(*Model, wall, a); }},
      {"beam",
       [&] { TMXTBeamBuilder::FindOrCreateBeamType(1, 15, *Model, drawing, 500, 300, "L1", 0); }},
  };
  for (const auto& [name, path] : paths) {
    const int before = TypeCount();
    try {
      // The change is declared inside the try block so that the exception destroys it, and its
      // rows are undone, before the handler runs. Declared outside, it would still be open when
      // the rows are counted below.
      TMXTModelChange change(Model, "test");
      path();
      // This is reached only when a path returns normally. It records the failure without
      // throwing, so the remaining paths are still run.
      ADD_FAILURE() << name << ": the machine was not reached";
    } catch (const std::exception& e) {
      // The message is searched for the table's name, so that an unrelated error does not pass for
      // the expected one.
      EXPECT_NE(std::string(e.what()).find("WorkQty"), std::string::npos) << name << e.what();
    }
    EXPECT_EQ(TypeCount(), before) << name << ": the failed change is undone";
  }
}

}  // namespace
}  // namespace mxt::test
