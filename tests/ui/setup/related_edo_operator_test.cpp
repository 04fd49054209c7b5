/*
 * Runs the operator that works out which element types and floors relate to the picked elements,
 * with a scripted chooser in place of the dialog. A run takes the type and floor code from the
 * selection, then uses a choice kept in the comparison model or, without one, the defaults of the
 * system model plus the caller's extra types. If the chooser is asked for, its answer replaces
 * these and may be kept for later runs. Tests make a second operator on the same comparison model
 * to show that a kept choice comes from its tables and not from the first operator's memory.
 */
#include "ui/setup/related_edo_operator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "edit/model_view_fakes.h"
#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "setup_fixture.h"
#include "ui/setup/floor_type_chooser.h"

namespace setup {
namespace {

using mxt::test::AddRow;
using mxt::test::Data;
using mxt::test::Engine;
using mxt::test::Key;
using mxt::test::kInt;
using mxt::test::kShort;

// A picked element on a floor row of a takeoff model.
class TFloorEDO : public mxt::test::TPickEDO {
 public:
  TFloorEDO(int type, std::shared_ptr<zeb::IZEBRecord> floor)
      : TPickEDO(type), FFloor(std::move(floor)) {}
  // Supplies the floor row from which the operator gets the floor code. Codes, not row ids, are
  // compared across projects: id 2 in A and id 12 in B both give "2".
  std::shared_ptr<zeb::IZEBRecord> GetFloorRecord() const override { return FFloor; }

 private:
  std::shared_ptr<zeb::IZEBRecord> FFloor;
};

// The comparison's VPQ tables of kept choices, empty.
std::shared_ptr<zeb::IZEBModel> CompareModel(bool withTables = true) {
  auto model = Engine()->CreateModel(false);
  auto db = model->CreateDatabase("VPQ");
  // Without the tables the database still exists, so the operator meets missing tables rather than
  // a missing database.
  if (withTables) {
    auto& types = *db->CreateTable("RelatedElementType")->Schema();
    Key(types, "ID");
    Data(types, "ElementTypeID1", kInt);
    Data(types, "ElementTypeID2", kInt);
    auto& floors = *db->CreateTable("RelatedFloor")->Schema();
    Key(floors, "ID");
    Data(floors, "ElementTypeID", kInt);
    Data(floors, "FloorCode", zeb::TZEBDataType::dtString);
    Data(floors, "FloorCodes", zeb::TZEBDataType::dtString);
  }
  model->SetState(zeb::TZEBState::Ready);
  return model;
}

// A column (25) relates to slabs (19) and beams (15) by default; a wall (0) to doors (4).
std::shared_ptr<zeb::IZEBModel> SystemModel() {
  auto model = Engine()->CreateModel(false);
  auto& schema = *model->CreateDatabase("DB")->CreateTable("ElementSubtractDict")->Schema();
  Key(schema, "ID");
  Data(schema, "ElementTypeID1", kInt);
  Data(schema, "ElementTypeID2", kInt);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("DB", "ElementSubtractDict");
  // The pairs are listed unsorted (19 before 15), while the tests expect the members in ascending
  // order.
  for (auto [a, b] : {std::pair{25, 19}, {25, 15}, {0, 4}})
    AddRow(*table, {{"ElementTypeID1", a}, {"ElementTypeID2", b}});
  // Drops the command left by filling the table, so that the model starts with nothing pending.
  model->TakePendingCommand();
  return model;
}

// Script and record of the fake chooser. Result, Types, Floors and Keep are set by a test before a
// run; Runs, Offered, Reverted and Caption are filled by the run for checking.
struct TChooserAnswer {
  int Result = kChooserOK;
  std::vector<std::string> Types;
  std::vector<std::string> Floors;
  bool Keep = true;
  int Runs = 0;
  mxt::TMXTElementTypeSet Offered;
  mxt::TMXTElementTypeSet Reverted;
  std::string Caption;
};

class RelatedEDOOperator : public ::testing::Test {
 protected:
  void SetUp() override {
    // A and B share the codes "2" and "3" under different ids, and B has no floor "1". A mix-up of
    // ids and codes would thus show in the results.
    FloorsA = test::FloorModel({{3, "3", "第3层", 3}, {2, "2", "第2层", 2}, {1, "1", "首层", 1}});
    FloorsB = test::FloorModel({{13, "3", "第3层", 3}, {12, "2", "第2层", 2}});
    // The chooser is installed globally and captures this fixture, so it must be removed in
    // TearDown before the fixture is destroyed.
    SetFloorAndEntTypeChooser([this](const TVPQChooserRun& run) {
      ++Answer.Runs;
      Answer.Offered = run.Types;
      Answer.Caption = run.Caption;
      // Called before the result is looked at, so the default types are recorded for a cancelled
      // run as well.
      if (run.OnRevert) run.OnRevert(Answer.Reverted);
      // A cancel returns before anything is written to the run's outputs, as a closed dialog
      // would.
      if (Answer.Result != kChooserOK) return Answer.Result;
      // Types are appended to the operator's list, whereas floors and the keep flag replace what
      // was there.
      for (const auto& t : Answer.Types) run.TypeCodes->push_back(t);
      *run.FloorCodes = Answer.Floors;
      *run.KeepOption = Answer.Keep;
      return kChooserOK;
    });
  }
  void TearDown() override { SetFloorAndEntTypeChooser(nullptr); }

  TVPQShowRelatedEDOOperator MakeOperator(std::shared_ptr<zeb::IZEBModel> compare) {
    TVPQShowRelatedEDOOperator::TSources sources;
    sources.CompareModel = std::move(compare);
    sources.SystemModel = System;
    // Reads the member at each call, so a test can flip OneToOne after the operator has been made.
    sources.IsOneToOne = [this] { return OneToOne; };
    sources.SetModified = [this] { ++Modified; };
    return TVPQShowRelatedEDOOperator(nullptr, sources);
  }
  // The caller must hold the returned pointer for as long as it is in a selection, because the
  // selection's Items take the raw pointer.
  std::unique_ptr<TFloorEDO> Pick(int type, zeb::IZEBModel& floors, int floorID) {
    return std::make_unique<TFloorEDO>(type, floors.FindTable("Business", "Floor")->ByID(floorID));
  }
  static std::vector<int> Types(const TVPQShowRelatedEDOOperator& op) {
    return op.RelatedTypes().Members();
  }

  std::shared_ptr<zeb::IZEBModel> FloorsA, FloorsB;
  std::shared_ptr<zeb::IZEBModel> System = SystemModel();
  mxt::test::TFakeSelSet SelA, SelB;
  bool OneToOne = true;
  int Modified = 0;
  TChooserAnswer Answer;
};

TEST_F(RelatedEDOOperator, AColumnWithoutAKeptRelationShowsItsDefaultTypesPlusTheExtra) {
  auto compare = CompareModel();
  auto op = MakeOperator(compare);
  auto column = Pick(25, *FloorsA, 2);
  SelA.Items = {column.get()};
  // The final false skips the chooser, which Runs == 0 confirms. The result joins the defaults 15
  // and 19 with the extras 33 and 34.
  ASSERT_TRUE(op.Execute(&SelA, &SelB, {33, 34}, false));
  EXPECT_EQ(op.CurrentTypeID(), 25);
  EXPECT_EQ(op.CurrentFloorCode(), "2");
  EXPECT_EQ(Types(op), (std::vector<int>{15, 19, 33, 34}));
  EXPECT_EQ(op.FloorCodes(), std::vector<std::string>{"2"});
  EXPECT_EQ(Answer.Runs, 0);
}

TEST_F(RelatedEDOOperator, FloorCodesComeFromBothSelectionsOnlyWhenFloorsPairOneToOne) {
  auto compare = CompareModel();
  auto a1 = Pick(0, *FloorsA, 1), a2 = Pick(0, *FloorsA, 2), a2b = Pick(4, *FloorsA, 2);
  auto b2 = Pick(0, *FloorsB, 12), b3 = Pick(0, *FloorsB, 13);
  // Floor "2" is picked twice in A and once in B. Five picks over both sides must give three
  // distinct codes: "1", "2" and "3".
  SelA.Items = {a1.get(), a2.get(), a2b.get()};
  SelB.Items = {b2.get(), b3.get()};
  auto op = MakeOperator(compare);
  ASSERT_TRUE(op.Execute(&SelA, &SelB, {}, false));
  EXPECT_EQ(op.FloorCodes(), (std::vector<std::string>{"1", "2", "3"}));

  OneToOne = false;
  ASSERT_TRUE(op.Execute(&SelA, &SelB, {}, false));
  EXPECT_TRUE(op.FloorCodes().empty());
}

TEST_F(RelatedEDOOperator, AKeptChoiceWinsOverTheDefaultsAndLeavesNoUndoStep) {
  auto compare = CompareModel();
  auto op = MakeOperator(compare);
  auto column = Pick(25, *FloorsA, 2);
  SelA.Items = {column.get()};
  // Codes arrive as text. "300" does not fit the type set and is dropped without failing the run,
  // so 4 and 5 remain.
  Answer.Types = {"4", "5", "300"};
  Answer.Floors = {"2", "3"};
  ASSERT_TRUE(op.Execute(&SelA, &SelB, {33}, true));
  EXPECT_EQ(Answer.Caption, "设置关联图元");
  EXPECT_EQ(Answer.Offered.Members(), (std::vector<int>{15, 19, 33}));
  // The reset offers the defaults of the selected type alone.
  EXPECT_EQ(Answer.Reverted.Members(), (std::vector<int>{15, 19}));
  EXPECT_TRUE(op.KeepOption);
  EXPECT_EQ(Types(op), (std::vector<int>{4, 5}));
  // The kept choice is already stored at this point, yet no command is pending that an undo could
  // take back.
  EXPECT_EQ(compare->TakePendingCommand(), nullptr);
  // A single keeping run reports the change twice.
  EXPECT_EQ(Modified, 2);

  // The next run for a column on that floor reads the kept types and floors, not the defaults.
  TVPQShowRelatedEDOOperator next = MakeOperator(compare);
  ASSERT_TRUE(next.Execute(&SelA, &SelB, {}, false));
  EXPECT_EQ(Types(next), (std::vector<int>{4, 5}));
  EXPECT_EQ(next.FloorCodes(), (std::vector<std::string>{"2", "3"}));

  // Keeping an empty choice brings the defaults back.
  Answer.Types = {};
  ASSERT_TRUE(next.Execute(&SelA, &SelB, {}, true));
  TVPQShowRelatedEDOOperator third = MakeOperator(compare);
  ASSERT_TRUE(third.Execute(&SelA, &SelB, {}, false));
  EXPECT_EQ(Types(third), (std::vector<int>{15, 19}));
  // Two keeping runs for the same type and floor leave one row: the second run reuses the row of
  // the first.
  EXPECT_EQ(compare->FindTable("VPQ", "RelatedFloor")->Count(), 1);
}

TEST_F(RelatedEDOOperator, NothingIsKeptWithoutTheTickOrWithoutASelection) {
  auto compare = CompareModel();
  auto op = MakeOperator(compare);
  Answer.Types = {"4"};
  // Without the tick the answer still applies to the current run, but the table stays empty.
  Answer.Keep = false;
  auto wall = Pick(0, *FloorsA, 1);
  SelA.Items = {wall.get()};
  ASSERT_TRUE(op.Execute(&SelA, &SelB, {}, true));
  EXPECT_EQ(Types(op), std::vector<int>{4});
  EXPECT_EQ(compare->FindTable("VPQ", "RelatedElementType")->Count(), 0);

  // No selection: no type, so nothing read or stored; only the extra types remain.
  SelA.Items.clear();
  Answer.Keep = true;
  Answer.Result = kChooserOK;
  Answer.Types = {"36"};
  auto none = MakeOperator(compare);
  ASSERT_TRUE(none.Execute(&SelA, &SelB, {33}, false));
  EXPECT_EQ(none.CurrentTypeID(), -1);
  EXPECT_EQ(Types(none), std::vector<int>{33});
  EXPECT_TRUE(none.FloorCodes().empty());
  // Even with the tick set nothing is stored, because a type of -1 gives the choice no row to
  // belong to.
  ASSERT_TRUE(none.Execute(&SelA, &SelB, {33}, true));
  EXPECT_EQ(compare->FindTable("VPQ", "RelatedElementType")->Count(), 0);
  EXPECT_EQ(Modified, 0);
}

TEST_F(RelatedEDOOperator, CancelOrMissingTablesChangeNothingStored) {
  auto bare = CompareModel(false);
  auto op = MakeOperator(bare);
  auto column = Pick(25, *FloorsA, 2);
  SelA.Items = {column.get()};
  // The keep tick is on by default, so this run does try to store. Missing tables must neither
  // fail it nor mark the project as modified.
  ASSERT_TRUE(op.Execute(&SelA, &SelB, {}, true));
  EXPECT_EQ(Types(op), std::vector<int>{});  // the chooser's answer: no types ticked

  Answer.Result = kChooserCancel;
  EXPECT_FALSE(op.Execute(&SelA, &SelB, {}, true));
  // After a cancel the defaults are in place, not the empty answer of the run before: each run
  // works out its types before it asks.
  EXPECT_EQ(Types(op), (std::vector<int>{15, 19}));
  EXPECT_EQ(Modified, 0);
}

TEST_F(RelatedEDOOperator, ResetToDefaultKeepsAKeptChoice) {
  auto op = MakeOperator(CompareModel());
  op.IncludeType(7);
  // 256 is ignored in the same way as "300" above, so only 7 is in the set.
  op.IncludeType(256);
  op.SetFloorCodes({"1"});
  // KeepOption guards the set against the reset; once it is false, the same call clears types and
  // floors.
  op.KeepOption = true;
  op.ResetToDefault();
  EXPECT_EQ(Types(op), std::vector<int>{7});
  op.KeepOption = false;
  op.ResetToDefault();
  EXPECT_TRUE(op.RelatedTypes().IsEmpty());
  EXPECT_TRUE(op.FloorCodes().empty());
}

TEST(RelatedFloorText, SplitsAsAStringListsDelimitedText) {
  // Line breaks, commas and blanks all separate. Separators in a row or at the ends yield no empty
  // items, quotes hold a blank inside an item, and a doubled quote within quotes stands for one.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"1\r\n2\r\n3\r\n", {"1", "2", "3"}},
      {"1,2 3", {"1", "2", "3"}},
      {",1,,2,", {"1", "2"}},
      {"\"B 1\",2", {"B 1", "2"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"", {}},
  };
  for (const auto& [text, items] : cases) EXPECT_EQ(SplitDelimitedText(text), items) << text;
}

}  // namespace
}  // namespace setup
