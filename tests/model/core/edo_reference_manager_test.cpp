/*
 * Checks the lookups built from the dictionary tables: what kind of reference an element type has,
 * which types deduct or follow one another, which tables record attachments and which materials a
 * list names. Most tests fill a small system database by hand in SetUp and question a manager
 * built on one of its tables. One manager is shared through static functions of MXTElementDrawObj,
 * so it outlives a test unless TearDown frees it. The shipped dictionaries are checked too when
 * their file is present.
 */
#include "model/core/edo_reference_manager.h"

#include <gtest/gtest.h>

#include "base/file_utils.h"
#include "takeoff_fixture.h"

namespace mxt::test {
namespace {

// The dictionaries of a system model database.
class DictionaryTest : public ::testing::Test {
 protected:
  // The schemas come first, then the model is set to Ready, and rows are added only after that. A
  // new dictionary table belongs with the schemas, above the state change.
  void SetUp() override {
    Model = Engine()->CreateModel(false);
    auto db = Model->CreateDatabase("DB");
    auto types = db->CreateTable("ElementTypeDict")->Schema();
    Key(*types, "ID");
    Data(*types, "ElementTypeID", kInt);
    Data(*types, "Code", kShort);
    auto refs = db->CreateTable("ElementReferenceDict")->Schema();
    Key(*refs, "ID");
    Data(*refs, "ElementTypeID", kInt);
    Data(*refs, "ElementTypePID", kInt);
    Data(*refs, "RefType", kInt);
    auto subtract = db->CreateTable("ElementSubtractDict")->Schema();
    Key(*subtract, "ID");
    Data(*subtract, "ElementTypeID1", kInt);
    Data(*subtract, "ElementTypeID2", kInt);
    Data(*subtract, "Relation", kInt);
    auto attached = db->CreateTable("AttachedElementTypeDict")->Schema();
    Key(*attached, "ID");
    Data(*attached, "ElementTypeID", kInt);
    Data(*attached, "AttachedElementTypeID", kInt);
    Model->SetState(zeb::TZEBState::Ready);
    // Table() looks names up through this member, so it must be set before the first AddRow below.
    Db = db;

    // Type 130 gets a row here and another in the reference dictionary, so its empty answers come
    // from its number and not from a missing entry. Type 200 has no row and covers that other
    // case.
    for (auto [id, code] : std::vector<std::pair<int, const char*>>{{0, "Wall"},
                                                                    {4, "Door"},
                                                                    {5, "Window"},
                                                                    {12, "Lintel"},
                                                                    {15, "Beam"},
                                                                    {19, "Slab"},
                                                                    {25, "Column"},
                                                                    {51, "StripFD"},
                                                                    {55, "Bedding"},
                                                                    {81, "StripFDUnit"},
                                                                    {130, "OutOfRange"}})
      AddRow(*Table("ElementTypeDict"), {{"ElementTypeID", id}, {"Code", code}});
    // Each row is type, parent type, RefType, and the order counts. Type 81 has RefType 3 before
    // RefType 1 for the same parent 51, so its kind is 3.
    for (auto [t, p, k] : std::vector<std::array<int, 3>>{{4, 0, 1},
                                                          {4, 15, 1},
                                                          {5, 0, 1},
                                                          {12, 4, 1},
                                                          {81, 51, 3},
                                                          {81, 51, 1},
                                                          {55, 19, 4},
                                                          {130, 0, 1}})
      AddRow(*Table("ElementReferenceDict"),
             {{"ElementTypeID", t}, {"ElementTypePID", p}, {"RefType", k}});
    // Each row is first type, second type, Relation. Relation 0 puts the second type into the
    // first one's deduct set and the first into the second one's deducted-by set. Relations 1 and
    // 2 add the second type to the first one's Rel12, and 2 also makes the first a source for the
    // second. Relation 3 is read from the second type's side.
    for (auto [a, b, r] : std::vector<std::array<int, 3>>{{0, 4, 0},
                                                          {0, 5, 0},
                                                          {15, 25, 0},
                                                          {15, 19, 1},
                                                          {15, 0, 2},
                                                          {25, 19, 3},
                                                          {12, 19, 2},
                                                          {300, 19, 3}})
      AddRow(*Table("ElementSubtractDict"),
             {{"ElementTypeID1", a}, {"ElementTypeID2", b}, {"Relation", r}});
  }
  // The manager is static state. Left in place, it would carry one test's dictionaries into the
  // next, and the tests that expect no manager at the start would fail.
  void TearDown() override { MXTElementDrawObj::FreeReferenceManagers(); }
  std::shared_ptr<zeb::IZEBTable> Table(const char* name) { return Db->TableByName(name); }

  std::shared_ptr<zeb::IZEBModel> Model;
  std::shared_ptr<zeb::IZEBDatabase> Db;
};

TEST_F(DictionaryTest, ReferenceKindsAndRelationSets) {
  TMXTEDOReferenceManager refs(Table("ElementReferenceDict"));
  struct TCase {
    int Type;
    int Kind;
    // Type 15 shows how rows spread over these sets: {15, 25, 0} gives Deduct {25}, while {15, 19,
    // 1} and {15, 0, 2} together give Rel12 {19, 0}. The last row is seen again from the other
    // end, as Rel2Source {15} of type 0.
    TMXTElementTypeSet Parents, Deduct, DeductedBy, Rel12, Rel3, Rel2Source;
  };
  for (const TCase& c : std::vector<TCase>{
           // Own rows: the first row's RefType; never a relation-2 source set.
           {4, 1, {0, 15}, {}, {0}, {}, {}, {}},
           {81, 3, {51}, {}, {}, {}, {}, {}},
           {12, 1, {4}, {}, {}, {19}, {}, {}},
           // Parent of a RefType-3 row: the owner of units.
           {51, 2, {}, {}, {}, {}, {}, {}},
           // Parent only of other rows: kind 0 with its relation-2 sources.
           {0, 0, {}, {4, 5}, {}, {}, {}, {15}},
           {15, 0, {}, {25}, {}, {19, 0}, {}, {}},
           // Relation 3 names the first type of the row; 300 cannot join a set.
           {19, 0, {}, {}, {}, {}, {25}, {12}},
           {55, 4, {}, {}, {}, {}, {}, {}},
           // Outside the dictionary or the type range: nothing.
           {130, 0, {}, {}, {}, {}, {}, {}},
           {200, 0, {}, {}, {}, {}, {}, {}},
       }) {
    SCOPED_TRACE(c.Type);
    EXPECT_EQ(refs.GetRefKind(c.Type), c.Kind);
    EXPECT_EQ(refs.GetParentTypes(c.Type), c.Parents);
    EXPECT_EQ(refs.GetDeductTypes(c.Type), c.Deduct);
    EXPECT_EQ(refs.GetDeductedByTypes(c.Type), c.DeductedBy);
    EXPECT_EQ(refs.GetRelation12Types(c.Type), c.Rel12);
    EXPECT_EQ(refs.GetRelation3Types(c.Type), c.Rel3);
    EXPECT_EQ(refs.GetRelation2SourceTypes(c.Type), c.Rel2Source);
  }
}

// The kind an element gets as it is made follows the manager set, freed and set again.
TEST_F(DictionaryTest, RefKindOfTypeFollowsTheManagerSet) {
  EXPECT_EQ(MXTElementDrawObj::RefKindOfType(81), 0);
  MXTElementDrawObj::InitReferenceManager(Table("ElementReferenceDict"));
  EXPECT_EQ(MXTElementDrawObj::RefKindOfType(81), 3);
  EXPECT_EQ(MXTElementDrawObj::RefKindOfType(51), 2);
  // Only a freed manager is built anew. With the old one still in place, InitReferenceManager
  // would merely change its tables and type 25 would stay at kind 0.
  MXTElementDrawObj::FreeReferenceManagers();
  EXPECT_EQ(MXTElementDrawObj::RefKindOfType(81), 0);
  AddRow(*Table("ElementReferenceDict"),
         {{"ElementTypeID", 25}, {"ElementTypePID", 19}, {"RefType", 1}});
  MXTElementDrawObj::InitReferenceManager(Table("ElementReferenceDict"));
  EXPECT_EQ(MXTElementDrawObj::RefKindOfType(25), 1);
}

// The first InitReferenceManager call builds the manager and its sets; a later call keeps the same
// object and changes only the tables it points to. Rows added in between therefore do not show in
// its answers.
TEST_F(DictionaryTest, InitCreatesOnceAndLaterCallsOnlyRepoint) {
  EXPECT_EQ(MXTElementDrawObj::GetReferenceManager(), nullptr);
  MXTElementDrawObj::InitReferenceManager(Table("ElementReferenceDict"));
  auto refs = MXTElementDrawObj::GetReferenceManager();
  ASSERT_NE(refs, nullptr);
  EXPECT_EQ(refs->SubtractTable(), Table("ElementSubtractDict"));

  AddRow(*Table("ElementReferenceDict"),
         {{"ElementTypeID", 25}, {"ElementTypePID", 19}, {"RefType", 1}});
  // A null table clears both table pointers, yet the sets survive: type 4 still has kind 1
  // afterwards.
  MXTElementDrawObj::InitReferenceManager(nullptr);
  EXPECT_EQ(MXTElementDrawObj::GetReferenceManager(), refs);
  EXPECT_EQ(refs->RefTable(), nullptr);
  EXPECT_EQ(refs->SubtractTable(), nullptr);
  EXPECT_EQ(refs->GetRefKind(25), 0);  // built once
  EXPECT_EQ(refs->GetRefKind(4), 1);
}

// A table name is made of a prefix, the Code of the attached type and "_Attached". In these cases
// only type 55 takes a prefix, and the host decides which: Line for 0, Face for 19, Point for 55.
// The filter lists the attached types wanted; 255 lets all of them through and an empty set none.
TEST_F(DictionaryTest, AttachmentTablesAreNamedByPrefixAndCode) {
  for (auto [host, attached] :
       std::vector<std::pair<int, int>>{{0, 55}, {0, 12}, {19, 55}, {55, 55}, {25, 55}, {25, 4}})
    AddRow(*Table("AttachedElementTypeDict"),
           {{"ElementTypeID", host}, {"AttachedElementTypeID", attached}});
  TMXTAttachedEDOManager attached(Table("AttachedElementTypeDict"));
  // The list starts with one entry because names must be appended to it. Had the call cleared the
  // list, erasing the first entry would drop a real name and the comparison would fail.
  auto names = [&](int host, const TMXTElementTypeSet& filter) {
    std::vector<std::string> result{"kept"};
    attached.GetAttachedTableNames(host, filter, result);
    result.erase(result.begin());
    return result;
  };
  using TNames = std::vector<std::string>;
  // Names come in the order of the dictionary rows: the row for 55 was added before the one for
  // 12.
  EXPECT_EQ(names(0, {255}), (TNames{"LineBedding_Attached", "Lintel_Attached"}));
  EXPECT_EQ(names(19, {255}), (TNames{"FaceBedding_Attached"}));
  EXPECT_EQ(names(55, {255}), (TNames{"PointBedding_Attached"}));
  EXPECT_EQ(names(25, {4}), (TNames{"Door_Attached"}));
  EXPECT_EQ(names(0, {}), TNames{});
  EXPECT_EQ(names(5, {255}), TNames{});

  struct TPrefix {
    const char* Name;
    int Length;
  };
  // The length is one more than the number of letters in the prefix, so it is also the 1-based
  // position where the Code starts: Point has five letters and gives 6. A name without a prefix
  // gives 1. Letter case does not matter.
  for (auto [name, length] : std::vector<TPrefix>{{"PointBedding_Attached", 6},
                                                  {"lineBedding_Attached", 5},
                                                  {"FACEBedding_Attached", 5},
                                                  {"Wall_Attached", 1}})
    EXPECT_EQ(TMXTAttachedEDOManager::PrefixLength(name), length) << name;
}

// Two models work together here: the system model says which types may be attached to which, and
// the takeoff model holds the elements and the link rows. The manager is built on the first and
// asked about rows of the second.
TEST_F(DictionaryTest, AttachmentRowsLeadToTheAttachedElement) {
  AddRow(*Table("AttachedElementTypeDict"), {{"ElementTypeID", 25}, {"AttachedElementTypeID", 55}});
  // The takeoff side: a column with a bedding recorded in PointBedding_Attached.
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("Business");
  auto element = db->CreateTable("Element")->Schema();
  Key(*element, "ElementID");
  Data(*element, "ElementTypeID", kInt);
  auto rows = db->CreateTable("PointBedding_Attached")->Schema();
  Key(*rows, "ID");
  Ref(*rows, "ElementID", "Element");
  Ref(*rows, "BeddingID", "Element");
  model->SetState(zeb::TZEBState::Ready);
  auto column = AddRow(*db->TableByName("Element"), {{"ID", 1}, {"ElementTypeID", 25}});
  auto bedding = AddRow(*db->TableByName("Element"), {{"ID", 2}, {"ElementTypeID", 55}});
  // This column has the same type as the first but no link row, so HasAttached cannot answer from
  // the type alone.
  auto other = AddRow(*db->TableByName("Element"), {{"ID", 3}, {"ElementTypeID", 25}});
  auto link =
      AddRow(*db->TableByName("PointBedding_Attached"), {{"ElementID", 1}, {"BeddingID", 2}});

  TMXTAttachedEDOManager attached(Table("AttachedElementTypeDict"));
  auto found = attached.GetAttachedRecord(*link);
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->IsSame(*bedding));
  EXPECT_TRUE(attached.HasAttached(*column));
  EXPECT_FALSE(attached.HasAttached(*other));
}

TEST(ShippedDictionaryTest, GivesTheKindsTheElementModelRelies) {
  const std::string fileName = base::GetExePath() + "data/SysInfo.ZEB";
  // GTEST_SKIP leaves the test at once, so nothing below runs without the file. The expected
  // values describe the shipped data and have to change together with it.
  if (!base::FileExists(fileName)) GTEST_SKIP() << "no shipped models beside the tests";
  auto model = Engine()->CreateModel(false);
  Engine()->GetLoader()->Load(fileName, *model);
  model->SetState(zeb::TZEBState::Ready);
  TMXTEDOReferenceManager refs(model->FindTable("DB", "ElementReferenceDict"));
  for (auto [type, kind] : std::vector<std::pair<int, int>>{{0, erk::TopLevel},
                                                            {4, erk::Attached},
                                                            {12, erk::Attached},
                                                            {68, erk::Attached},
                                                            {51, erk::UnitOwner},
                                                            {81, erk::Unit},
                                                            {1, erk::UnitOwner},
                                                            {86, erk::Unit}})
    EXPECT_EQ(refs.GetRefKind(type), kind) << type;
  EXPECT_EQ(refs.GetParentTypes(12), (TMXTElementTypeSet{4, 5, 6, 7, 8, 9}));
  TMXTAttachedEDOManager attached(model->FindTable("DB", "AttachedElementTypeDict"));
  std::vector<std::string> names;
  attached.GetAttachedTableNames(52, {255}, names);
  EXPECT_EQ(names, std::vector<std::string>{"PointBedding_Attached"});
  // Walls take out their openings, slabs and beams their columns; finishes follow their walls.
  EXPECT_EQ(refs.GetDeductTypes(0), (TMXTElementTypeSet{0, 4, 5, 6, 7, 8, 9, 13}));
  EXPECT_EQ(refs.GetDeductTypes(19), (TMXTElementTypeSet{24, 25}));
  EXPECT_EQ(refs.GetDeductTypes(15), (TMXTElementTypeSet{25}));
  EXPECT_EQ(refs.GetDeductedByTypes(4), (TMXTElementTypeSet{0, 1}));
  EXPECT_EQ(refs.GetRelation12Types(36), (TMXTElementTypeSet{0, 1}));
  EXPECT_EQ(refs.GetRelation2SourceTypes(0), (TMXTElementTypeSet{33, 36, 37, 38, 68}));
  TMXTPostCastStripSubtractMaterialHelper strips(
      model->FindTable("DB", "PostCastStripSubtractMaterialDict"));
  EXPECT_TRUE(strips.IsSubtractMaterial("现浇混凝土"));
  EXPECT_FALSE(strips.IsSubtractMaterial("预制混凝土"));
}

TEST(PostCastStripHelperTest, ListsExactNames) {
  auto model = Engine()->CreateModel(false);
  auto table = model->CreateDatabase("DB")->CreateTable("PostCastStripSubtractMaterialDict");
  Key(*table->Schema(), "ID");
  Data(*table->Schema(), "MaterialName", kShort);
  model->SetState(zeb::TZEBState::Ready);

  TMXTPostCastStripSubtractMaterialHelper helper(table);
  EXPECT_FALSE(helper.HasMaterials());
  AddRow(*table, {{"MaterialName", "现浇混凝土"}});
  AddRow(*table, {{"MaterialName", "现浇混凝土"}});
  // The rows were added after the helper was built, so the table is read again here. Having the
  // same name in two rows changes nothing in the answers.
  helper.Reload(table);
  EXPECT_TRUE(helper.HasMaterials());
  EXPECT_TRUE(helper.IsSubtractMaterial("现浇混凝土"));
  // A single trailing space makes a different name: nothing is trimmed before the comparison.
  EXPECT_FALSE(helper.IsSubtractMaterial("现浇混凝土 "));
  helper.Reload(nullptr);
  EXPECT_FALSE(helper.HasMaterials());
}

}  // namespace
}  // namespace mxt::test
