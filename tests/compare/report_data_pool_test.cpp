/*
 * Puts hand-made compare rows into a compare pool, joins collected takeoff quantities to them
 * through the report pool, and checks the resulting report rows. Collected quantities are either
 * written by hand as records with per-floor entries, or read from a scratch takeoff store by
 * CollectBillWorkQty, which needs a floor manager whose report floors are already selected. The
 * build step comes first; numbering, merging of element quantities and refreshing then work on the
 * rows it made. The model, the compare store and the compare pool are shared between the fixture
 * and the report pool, so a second report pool made over them can show what was saved.
 */
#include "compare/report_data_pool.h"

#include <gtest/gtest.h>

#include <map>

#include "compare/compare_data_pool.h"
#include "compare/compare_qty_store.h"
#include "compare/shipped_models.h"
#include "engine/record.h"
#include "engine/table.h"
#include "framework/framework_test_util.h"
#include "projects/qty_store.h"

namespace vpq {
namespace {

class ReportDataPool : public ::testing::Test {
 protected:
  void SetUp() override {
    Model = test::LoadShippedModel("VPQ/ProjData.ZEB");
    Store.Open(Box / "CompareResult.Qty");
    Pool = std::make_unique<TVPQCompareDataPool>(Model, &Store, nullptr, 3);
  }
  // Closes the result file while the sandbox that holds it still exists.
  void TearDown() override { Store.Close(); }

  // The caller keeps using the returned pointer after the row is in the pool's array, so
  // quantities set later are still seen by the next build. Key and MergedKey are the same here,
  // and MergedKey is what the collected records are matched on.
  TVPQBillCompareWorkQtyRecord* AddBill(const char* key, const char* unit, std::int32_t item) {
    auto* row = new TVPQBillCompareWorkQtyRecord;
    row->Key = row->MergedKey = key;
    row->Code = "0101";
    row->Unit = unit;
    row->DBItemID = item;
    Pool->Array(TVPQPoolArray::Bill).Add(row);
    return row;
  }
  static TMXTBQWorkQtyCollectedRecord Collected(const char* key, bool measure, const char* unit) {
    TMXTBQWorkQtyCollectedRecord record;
    record.Key = key;
    record.IsMeasureItem = measure;
    record.UnitText = unit;
    return record;
  }
  // Puts the number and the key into one text, so a single comparison checks both the order of the
  // rows and their ReportNo.
  std::vector<std::string> BillOrder(TVPQReportDataPool& reports) {
    std::vector<std::string> keys;
    for (const auto& row : reports.GetBillReportRows())
      keys.push_back(std::to_string(row.ReportNo) + ":" + row.MergedKey);
    return keys;
  }

  // Declared first and therefore destroyed last, after the store whose file lies in it. For the
  // same reason Pool, which is given a pointer to Store, comes after it.
  orva::test::TSandbox Box;
  std::shared_ptr<zeb::IZEBModel> Model;
  TVPQCompareQtyManager Store;
  std::unique_ptr<TVPQCompareDataPool> Pool;
};

TEST_F(ReportDataPool, UnitMultipliersAndUnitTexts) {
  const std::tuple<const char*, const char*, const char*, double> cases[] = {
      {"1;2;x;y;100m3", "m3", "100m3", 100},
      {"1;2;x;y;m3", "m3", "m3", 1},
      {"10m2;a;1000m2", "m2", "1000m2", 1000},  // the last occurrence
      {"abc", "m3", "m3", 1},
  };
  // The unit text is the unit with the digits before it in the key, and the multiplier is that
  // number: 1000m2 gives 1000, not the 10 of the earlier 10m2. A key without the unit, or with no
  // digits before it, gives the plain unit and 1.
  for (const auto& [key, unit, text, multiplier] : cases) {
    EXPECT_EQ(UnitTextOf(key, unit), text) << key;
    EXPECT_EQ(UnitMultiplier(UnitTextOf(key, unit)), multiplier) << key;
  }
}

TEST_F(ReportDataPool, BillRowsTakeTheCollectedQuantitiesOfBothSides) {
  auto* bill = AddBill("k;1;0101;d;100m3", "m3", 5);
  bill->AuditQty = 300;
  bill->SubmittedQty = 250;
  bill->ConfirmedQty = 300;
  bill->SeqTextB = "007";
  auto* lump = AddBill("lump", "项", 3);
  lump->IsMeasureItem = true;
  lump->Code = "0109";
  AddBill("area", "m2", 2)->IsMeasureItem = true;
  TVPQReportDataPool reports(Model, Store, *Pool);

  // An entry of Qtys is record index, report floor, quantity. Add appends a record together with
  // its first entry, so entries pushed by hand must use the index in order of the Add calls: in a,
  // lump is 0 and the two area records are 1 and 2.
  TBillQtyCollected a, b;
  a.Add(Collected("lump", true, kLumpSumUnit), 0, 5);
  a.Qtys.push_back({0, 1, 8});  // the same record on another floor: still 1
  a.Add(Collected("area", true, "m2"), 0, 2.5);
  a.Add(Collected("area", true, "m2"), 1, 1.5);
  a.Qtys.push_back({2, 2, 0.25});  // the record of the second area quantity again
  b.Add(Collected("k;1;0101;d;100m3", false, "m3"), 0, 40);
  b.Add(Collected("only in B", false, "m3"), 0, 6);
  b.Qtys.push_back({1, 1, 0.5});
  reports.BuildBillRows(a, b);

  auto& rows = reports.GetBillReportRows();
  ASSERT_EQ(rows.size(), 4u);
  // Returns a copy, so a row fetched before the second build stays valid after it. The lookup
  // itself goes through the reference and sees the rebuilt rows.
  auto row = [&](const std::string& key) {
    for (const auto& r : rows)
      if (r.MergedKey == key) return r;
    ADD_FAILURE() << key;
    return TVPQBillCompareReportQtyRecord{};
  };
  const auto hundred = row("k;1;0101;d;100m3");
  EXPECT_EQ(hundred.UnitText, "100m3");
  // The compare quantities are in m3 and are divided by the multiplier of 100m3: 300 becomes 3 and
  // 250 becomes 2.5. The collected 40 below is taken as it is.
  EXPECT_EQ(hundred.AuditQty, 3);
  EXPECT_EQ(hundred.SubmittedQty, 2.5);
  EXPECT_EQ(hundred.CollectedQtyB, 40);
  EXPECT_EQ(hundred.SeqNo, 7);
  EXPECT_EQ(hundred.FullCode, "0101007");
  // 5 and 8 were collected, but a lump sum counts as 1. Being a measure item is not enough for
  // that: area is one too, yet with m2 as its unit it adds up 2.5 + 1.5 + 0.25 = 4.25 over two
  // records with the same key.
  EXPECT_EQ(row("lump").CollectedQtyA, 1);
  EXPECT_EQ(row("area").CollectedQtyA, 4.25);
  // No compare row has this key, so the collected record makes a row of its own, with 6 + 0.5 on
  // its side and 0 on the other.
  EXPECT_EQ(row("only in B").CollectedQtyB, 6.5);
  EXPECT_EQ(row("only in B").CollectedQtyA, 0);
  // Items before measure items; among measure items by code, among the others by item id.
  // A full twelve-character code without sequence texts gives its own sequence part.
  auto* full = AddBill("full", "m3", 9);
  full->Code = "010101001003";
  // Building again from the same quantities replaces the rows instead of adding to them: the order
  // below lists five rows, not nine. The measure items stay last although their item ids 2 and 3
  // are lower than 5 and 9.
  reports.BuildBillRows(a, b);
  EXPECT_EQ(row("full").SeqNo, 3);
  EXPECT_EQ(BillOrder(reports), (std::vector<std::string>{"0:only in B", "1:k;1;0101;d;100m3",
                                                          "2:full", "3:area", "4:lump"}));
}

TEST_F(ReportDataPool, ElementTypeQuantitiesAreNumberedByName) {
  auto group = std::make_unique<results::TVPQEntTypeCompareReportQtys>();
  std::vector<TVPQEntTypeCompareQtyRecord*> rows;
  for (const char* name : {"体积", "钢筋", "模板面积", "钢筋", "超高模板面积", "砌块"}) {
    TVPQEntTypeCompareQtyRecord type;
    type.Key = "墙";
    type.QtyKey = type.QtyKey2 = std::string("Q") + name;
    type.QtyName = name;
    type.ConfirmedQty = 2;
    // Keeps the address of the stored record, not of the local one. The test relies on these
    // addresses surviving both the later Add calls and the move of the group into the provider.
    rows.push_back(&group->Records.Add(type)->Rec);
  }
  rows[3]->Key = "柱";  // another element type, same quantity name
  Pool->EntProvider(true).AddGroup(std::move(group));
  TVPQReportDataPool reports(Model, Store, *Pool);
  reports.BuildEntRows(true);
  // Needs the rows built just before. The two 钢筋 rows share 9 although their element types differ,
  // and 砌块 takes the next number, 10.
  reports.NumberQtyOrders();
  std::vector<std::int32_t> orders;
  for (const auto& row : reports.GetEntReportRows()) orders.push_back(row.QtyOrder);
  EXPECT_EQ(orders, (std::vector<std::int32_t>{0, 9, 1, 9, 3, 10}));

  // Approved quantities of the element-type rows reach their report rows.
  rows[1]->ConfirmedQty = 7.5;
  // Copies the quantities into the existing rows without building them again; the report row at
  // the same position as the changed record takes 7.5.
  reports.RefreshBillAndNorm();
  EXPECT_EQ(reports.GetEntReportRows()[1].ConfirmedQty, 7.5);
  EXPECT_EQ(reports.GetEntReportRows()[0].ConfirmedQty, 2);
}

TEST_F(ReportDataPool, CollectRebuildsItsKindsAndStoresTheRowsAndFloorCodes) {
  auto* bill = AddBill("b1", "m3", 1);
  bill->ConfirmedQty = 4;
  auto* norm = new TVPQNormCompareWorkQtyRecord;
  norm->Key = norm->MergedKey = "n1";
  Pool->Array(TVPQPoolArray::Norm).Add(norm);
  // Set before the report pool is made, because its constructor already reads the codes; the first
  // check below needs no Load.
  Model->FindTable("Business", "ProjSetting")->Item(0)->SetAsString("LastCalcFloorCodes", "gone");
  {
    TVPQReportDataPool reports(Model, Store, *Pool);
    EXPECT_EQ(reports.GetLastCalcFloorCodes(), (std::vector<std::string>{"gone"}));
    reports.Collect(1, {"1层"}, nullptr);  // norm mode: norm rows only
    EXPECT_EQ(reports.GetNormReportRows().size(), 1u);
    EXPECT_TRUE(reports.GetBillReportRows().empty());
    // Both kinds: bill rows are rebuilt, norm rows kept.
    Pool->Array(TVPQPoolArray::Norm).Clear();
    // The norm array was emptied just before, so a rebuild of the norm rows would leave none. The
    // one row found afterwards is the one from the first run.
    reports.Collect(2, {"2,3层", "1层"}, nullptr);
    EXPECT_EQ(reports.GetBillReportRows().size(), 1u);
    EXPECT_EQ(reports.GetNormReportRows().size(), 1u);
    // A code the comparison no longer knows is dropped; new ones are appended once.
    EXPECT_EQ(reports.GetLastCalcFloorCodes(), (std::vector<std::string>{"2,3层", "1层"}));
  }
  // The codes are saved as comma-separated text, so a code that itself contains a comma is quoted;
  // otherwise it would be read back as two floors.
  EXPECT_EQ(Model->FindTable("Business", "ProjSetting")->Item(0)->GetAsString("LastCalcFloorCodes"),
            "\"2,3层\",1层");
  Store.Close();
  Store.Open(Box / "CompareResult.Qty");
  // The norm array is still empty, so the norm row found here can only come from what the earlier
  // report pool saved.
  TVPQReportDataPool reloaded(Model, Store, *Pool);
  ASSERT_EQ(reloaded.GetBillReportRows().size(), 1u);
  EXPECT_EQ(reloaded.GetBillReportRows()[0].ConfirmedQty, 4);
  EXPECT_EQ(reloaded.GetNormReportRows().size(), 1u);
  EXPECT_EQ(reloaded.GetLastCalcFloorCodes(), (std::vector<std::string>{"2,3层", "1层"}));

  // A rebuild refreshes the approved quantities from the bill rows.
  bill->ConfirmedQty = 9;
  reloaded.RebuildBillReport();
  EXPECT_EQ(reloaded.GetBillReportRows()[0].ConfirmedQty, 9);
}

TEST_F(ReportDataPool, CollectedQuantitiesGoToEveryChosenReportFloorOfTheirFloor) {
  // Floor 3 of A is in two pairs, floor 2 in a pair not chosen, floor 9 in none.
  auto pair = [](const char* caption, std::vector<std::int32_t> idsA,
                 std::vector<std::int32_t> idsB) {
    return TORVAPQRVFloorRelationInfoManager::TPair{caption,         caption, std::move(idsA),
                                                    std::move(idsB), {"1"},   {"1"}};
  };
  TORVAPQRVFloorRelationInfoManager::TInput input;
  input.Pairs = {pair("p1", {1}, {11}), pair("p2", {2}, {12}), pair("p3", {3}, {}),
                 pair("p4", {3, 4}, {})};
  TORVAPQRVFloorRelationInfoManager floors(input);
  floors.SelectFloors({"p1", "p3", "p4"});

  mxt::TMXTEDOQtyManager takeoff;
  takeoff.Open(Box / "ProjData.Qty");
  mxt::TMXTEDOQtyStoreWriter writer(takeoff);
  // Powers of two, so a total shows which floors went into it.
  const std::pair<std::int32_t, double> sums[] = {{1, 1}, {2, 2}, {3, 4}, {9, 8}, {11, 16}};
  for (const auto& [floor, quantity] : sums) {
    mxt::TMXTEntBQWorkSumQtyRecord sum;
    sum.WorkQtyItemId = floor;  // one item per floor, no longer in the project
    sum.Quantity = quantity;
    sum.Counted = true;
    sum.Int7 = floor;
    writer.AddEntBQWorkSum(floor, sum);
  }
  auto index = [&](const char* caption) { return floors.FindVFloor(caption)->Index; };
  // Floor 3 gives its full 4 to both p3 and p4; it is not split between them. Floors 2 and 9 give
  // nothing, and floor 11 is skipped for side 2 because only side B of p1 lists it.
  const std::pair<std::int32_t, std::vector<std::pair<std::int32_t, double>>> cases[] = {
      {2, {{index("p1"), 1}, {index("p3"), 4}, {index("p4"), 4}}},
      {3, {{index("p1"), 16}}},  // the submitted side's floor 11
  };
  for (const auto& [side, expected] : cases) {
    TBillQtyCollected collected;
    CollectBillWorkQty(takeoff, Model, 0, side, floors, collected);
    std::vector<std::pair<std::int32_t, double>> got;
    for (const auto& qty : collected.Qtys) got.emplace_back(qty.FloorID, qty.Quantity);
    EXPECT_EQ(got, expected) << side;
  }
  takeoff.Close();
}

// The floors are read as the backups know them. A's backup still has 3~6 where A now has
// 3~5: its quantities go 3/4 to the pair 3~5 and 1/4 to the floor 6 only the backup has. A
// floor the backup lacks (B's 2, made after the comparison) goes to its pair as it is now.
TEST_F(ReportDataPool, CollectedQuantitiesFollowTheBackupsFloorsOverPairsAndBackupOnlyFloors) {
  using TManager = TORVAPQRVFloorRelationInfoManager;
  TManager::TInput input;
  input.Pairs = {{"1+1", "首层", {1}, {11}, {"1"}, {"1"}},
                 {"2+2", "第2层", {2}, {12}, {"2"}, {"2"}},
                 {"3~5+3~5", "标准层", {3}, {13}, {"3~5"}, {"3~5"}}};
  input.FloorA = {{3, "3~5"}, {2, "2"}, {1, "1"}, {90, "0"}};
  input.FloorB = {{13, "3~5"}, {12, "2"}, {11, "1"}, {91, "0"}};
  input.BackupFloorA = {{4, "3~6"}, {2, "2"}, {1, "1"}, {90, "0"}};
  input.BackupFloorB = {{13, "3~5"}, {11, "1"}, {91, "0"}};
  TManager floors(input);
  floors.SelectFloors({"1+1", "2+2", "3~5+3~5"});
  // This report floor is in no pair and was not selected by name, yet it must exist to take the
  // storey that only A's backup has.
  ASSERT_NE(floors.FindVFloor("6"), nullptr);

  mxt::TMXTEDOQtyManager takeoff;
  takeoff.Open(Box / "ProjData.Qty");
  mxt::TMXTEDOQtyStoreWriter writer(takeoff);
  const std::pair<std::int32_t, double> sums[] = {{1, 1},   {2, 2},   {4, 8},
                                                  {11, 16}, {12, 32}, {13, 64}};
  for (const auto& [floor, quantity] : sums) {
    mxt::TMXTEntBQWorkSumQtyRecord sum;
    sum.WorkQtyItemId = floor;
    sum.Quantity = quantity;
    sum.Counted = true;
    sum.Int7 = floor;
    writer.AddEntBQWorkSum(floor, sum);
  }
  using TByFloor = std::map<std::string, double>;
  // Backup floor 4 is 3~6, four storeys with 8 in total, so 2 each: three storeys give 6 to the
  // pair 3~5 and the last gives 2 to floor 6. B's floor 12 is missing from its backup and still
  // brings its 32 to 2+2.
  const std::pair<std::int32_t, TByFloor> cases[] = {
      {2, {{"1+1", 1}, {"2+2", 2}, {"3~5+3~5", 6}, {"6", 2}}},
      {3, {{"1+1", 16}, {"2+2", 32}, {"3~5+3~5", 64}}},
  };
  for (const auto& [side, expected] : cases) {
    TBillQtyCollected collected;
    CollectBillWorkQty(takeoff, Model, 0, side, floors, collected);
    TByFloor got;
    // Adds up by caption, so the check depends neither on the order of the entries nor on how many
    // of them a floor receives.
    for (const auto& qty : collected.Qtys)
      for (const auto& floor : floors.VFloors())
        if (floor->Index == qty.FloorID) got[floor->Caption] += qty.Quantity;
    EXPECT_EQ(got, expected) << side;
  }
  takeoff.Close();
}

TEST_F(ReportDataPool, CollectedElementQuantitiesJoinTheirElementTypeRowOrMakeOne) {
  auto group = std::make_unique<results::TVPQEntTypeCompareReportQtys>();
  TVPQEntTypeCompareQtyRecord wall;
  wall.Key = EntTypeKey("墙", true);
  wall.ElementTypeName = "墙";
  wall.QtyKey = wall.QtyName = "TJ";
  wall.AuditQty = 10;
  group->Records.Add(wall);
  Pool->EntProvider(true).AddGroup(std::move(group));
  // The quantity name differs from the one in the wall's compare row while the quantity key TJ is
  // the same, so the join has to go by element type and key, not by name.
  auto collected = [](const char* type) {
    TVPQEntTypeOriginalReportQtyRecord record;
    record.ElementTypeName = type;
    record.QtyKey = "TJ";
    record.QtyName = "体积";
    record.QtyUnit = "m3";
    return record;
  };
  TEntQtyCollected a, b;
  a.Add(collected("墙"), 0, 2);
  a.Add(collected("柱"), 0, 5);
  b.Add(collected("墙"), 0, 3);
  b.Add(collected("柱"), 0, 1);
  b.Qtys.push_back({1, 1, 0.5});  // B's column record on another floor
  TVPQReportDataPool reports(Model, Store, *Pool);
  reports.BuildEntRows(true);
  // Must follow BuildEntRows, since it looks for rows to join. The wall keeps its 10 and gains 2
  // and 3. The column has no row, so one is made and shared by both sides: 5 from A and 1 + 0.5
  // from B, with the name and unit of the collected record.
  reports.MergeEntCollected(true, a, b);
  const auto& rows = reports.GetEntReportRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(std::tie(rows[0].AuditQty, rows[0].CollectedQtyA, rows[0].CollectedQtyB),
            std::make_tuple(10.0, 2.0, 3.0));
  EXPECT_EQ(rows[1].ElementTypeName, "柱");
  EXPECT_EQ(rows[1].QtyName + rows[1].Unit, "体积m3");
  EXPECT_EQ(std::tie(rows[1].AuditQty, rows[1].CollectedQtyA, rows[1].CollectedQtyB),
            std::make_tuple(0.0, 5.0, 1.5));
  // The row made by the merge must also be entered in the groups by element type. This stops the
  // test before at() would throw on a missing group.
  ASSERT_EQ(reports.EntTypeGroups().count("柱"), 1u);
  EXPECT_EQ(reports.EntTypeGroups().at("柱").size(), 1u);
}

}  // namespace
}  // namespace vpq
