/*
 * Pairs the floors of two models, a and b, by floor code, and keeps the pairs as rows of the
 * FloorRelation table in a third, comparison model. Each test loads the sample models, adjusts
 * their floors through the engine's tables, builds a TVPQCompareFloorContainer over all three and
 * calls Refresh to get the pairs. Results are compared as captions of the form "codeA+codeB", in
 * container order. Stored rows name floors by id, in comma-separated strings.
 */
#include "compare/floor_pairs.h"

#include <gtest/gtest.h>

#include "engine/model.h"
#include "engine/record.h"
#include "engine/schema.h"
#include "engine/table.h"
#include "projects/container_fixture.h"

namespace vpq {
namespace {

using zeb::TZEBDataType;

// A comparison model with an empty FloorRelation, as a new comparison has.
std::shared_ptr<zeb::IZEBModel> FloorRelationModel(
    const std::vector<std::array<const char*, 3>>& rows = {}) {
  auto model = mxt::test::Engine()->CreateModel(false);
  auto& schema = *model->CreateDatabase("Business")->CreateTable("FloorRelation")->Schema();
  mxt::test::Key(schema, "ID");
  for (const char* name : {"Description", "FloorIDsA", "FloorIDsB"})
    mxt::test::Data(schema, name, TZEBDataType::dtString);
  model->SetState(zeb::TZEBState::Ready);
  auto table = model->FindTable("Business", "FloorRelation");
  for (const auto& [d, a, b] : rows) {
    auto row = table->NewRecord();
    row->SetAsString("Description", d);
    row->SetAsString("FloorIDsA", a);
    row->SetAsString("FloorIDsB", b);
    table->Append(row);
  }
  // Takes the command left pending by the appended rows, so that the test does not start with the
  // set-up as an open change.
  model->TakePendingCommand();
  return model;
}

// Adds a one-storey floor; a negative startNo puts it below ground. The id is set by hand because
// stored rows refer to it, as in "2,9", so it must not be one the sample already uses.
void AddFloor(zeb::IZEBModel& model, int id, const char* code, const char* description,
              int startNo) {
  auto table = model.FindTable("Business", "Floor");
  auto row = table->NewRecord();
  row->SetID(id);
  row->SetAsString("Code", code);
  row->SetAsString("Description", description);
  row->SetAsInteger("RegionID", 0);
  row->SetAsInteger("StdFloorCount", 1);
  row->SetAsInteger("StartFloorNo", startNo);
  table->Append(row);
  model.TakePendingCommand();
}

// Also checks that every item's index equals its position, so each comparison of captions tests
// the numbering as well.
std::vector<std::string> Captions(const TVPQCompareFloorContainer& floors) {
  std::vector<std::string> out;
  for (int i = 0; i < floors.Count(); ++i) {
    EXPECT_EQ(floors.GetItem(i)->GetIndex(), i);
    out.push_back(floors.GetItem(i)->GetCaption());
  }
  return out;
}

TEST(FloorPairs, SampleSidesMatchByCodeAndSurviveSaveAndRefresh) {
  auto a = mxt::test::LoadSampleModel("A");
  auto b = mxt::test::LoadSampleModel("B");
  auto relation = FloorRelationModel();
  int marked = 0;
  TVPQCompareFloorContainer floors(relation, a, b, [&](bool flag) {
    EXPECT_FALSE(flag);
    ++marked;
  });
  floors.Refresh();
  EXPECT_EQ(marked, 1);
  ASSERT_TRUE(floors.StandardFloorsMatch());
  EXPECT_EQ(Captions(floors), (std::vector<std::string>{"1+1", "2+2"}));
  EXPECT_TRUE(floors.OneToOne());
  EXPECT_TRUE(floors.AllFloorsPaired());
  EXPECT_TRUE(floors.FloorsUnchanged());
  // The flag picks the side to search: true for a, false for b.
  EXPECT_EQ(floors.FindByFloorName("2", true), floors.GetItem(1));
  EXPECT_EQ(floors.FindByFloorID(1, false), floors.GetItem(0));
  EXPECT_EQ(floors.FindByCaption("2+2")->DescriptionsA(), "第2层");
  EXPECT_EQ(floors.GetItem(2), nullptr);
  EXPECT_EQ(floors.GetItem(-1), nullptr);

  floors.Save();
  // A second container over the same relation has only the saved rows to start from, so equal
  // captions show that Save and loading agree.
  TVPQCompareFloorContainer again(relation, a, b);
  again.Refresh();
  EXPECT_EQ(Captions(again), Captions(floors));
  EXPECT_TRUE(again.DroppedRows().empty());
  again.DeleteAll();
  // DeleteAll does not leave the list empty: the same two pairs are expected without another
  // Refresh.
  EXPECT_EQ(Captions(again), Captions(floors));
}

TEST(FloorPairs, UnpairedFloorsOfBAndFloorsWithoutStartNumber) {
  auto a = mxt::test::LoadSampleModel("A");
  auto b = mxt::test::LoadSampleModel("B");
  AddFloor(*b, 7, "B1", "地下一层", -1);
  a->FindTable("Business", "Floor")->ByID(2)->SetAsInteger("StartFloorNo", 0);
  a->TakePendingCommand();
  TVPQCompareFloorContainer floors(FloorRelationModel(), a, b);
  floors.Refresh();
  // The pair whose floor in a has start number 0 comes first, then -1, then 1. A floor found only
  // in b has nothing before the plus sign.
  EXPECT_EQ(Captions(floors), (std::vector<std::string>{"2+2", "+B1", "1+1"}));
  const auto unpaired = floors.FindByFloorName("B1", false);
  ASSERT_NE(unpaired, nullptr);
  EXPECT_EQ(unpaired->GetDescription(), "地下一层[送审]");
  EXPECT_EQ(unpaired->NamesA(), "");
  EXPECT_EQ(unpaired->DescriptionsA(), "-");
  EXPECT_EQ(floors.FindByFloorName("B1", true), nullptr);
  // A surplus floor in b does not count against this; "+B1" is still in the list here.
  EXPECT_TRUE(floors.AllFloorsPaired());
}

TEST(FloorPairs, UnsplitStandardFloorOfBLeavesNoPairs) {
  auto a = mxt::test::LoadSampleModel("A");
  auto b = mxt::test::LoadSampleModel("B");
  AddFloor(*a, 9, "3", "第3层", 3);  // A split the standard floor 2..3, B did not
  auto relation = FloorRelationModel({{{"首层", "1", "1"}}, {{"二层", "2,9", "2"}}});
  TVPQCompareFloorContainer floors(relation, a, b);
  EXPECT_FALSE(floors.StandardFloorsMatch());
  // The two stored rows do not help: while the standard floors differ, Refresh gives no pairs at
  // all.
  floors.Refresh();
  EXPECT_EQ(floors.Count(), 0);
  // Saving without pairs keeps the stored rows: they are all that is left of the matching.
  floors.Save();
  EXPECT_EQ(relation->FindTable("Business", "FloorRelation")->Count(), 2);
}

TEST(FloorPairs, StaleFloorDropsOnlyItsRow) {
  auto a = mxt::test::LoadSampleModel("A");
  auto b = mxt::test::LoadSampleModel("B");
  auto relation = FloorRelationModel(
      {{{"首层", "1", "1"}}, {{"二层", "2", "2"}}, {{"旧层", "99", ""}}, {{"合并", "1,2", "x"}}});
  TVPQCompareFloorContainer floors(relation, a, b);
  // The rows are read by the constructor, so the dropped ones are known before Refresh, listed by
  // description. One names the absent floor 99, the other has "x" where an id belongs; a single
  // bad id costs the whole row, although 1 and 2 exist.
  EXPECT_EQ(floors.DroppedRows(), (std::vector<std::string>{"旧层", "合并"}));
  floors.Refresh();
  EXPECT_EQ(Captions(floors), (std::vector<std::string>{"1+1", "2+2"}));
  // Dropped rows also leave the table, four becoming two, without a call to Save.
  EXPECT_EQ(relation->FindTable("Business", "FloorRelation")->Count(), 2);
}

}  // namespace
}  // namespace vpq
