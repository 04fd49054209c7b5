// Report rows collected from the generated sample's quantity stores over the comparison's
// report floors.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <thread>

#include "compare/match_keys.h"
#include "compare/report_data_pool.h"
#include "compare/sample_comparison.h"
#include "compare/vpq_project.h"
#include "engine/record.h"
#include "engine/table.h"
#include "projects/lump_sum.h"
#include "projects/qty_store.h"
#include "projects/takeoff_project.h"

namespace vpq {
namespace {

class ReportCollect : public test::TSampleComparison {
 protected:
  void SetUp() override {
    TSampleComparison::SetUp();
    Project = Open(Kvt("S.KVT", Side("A.MXT9", "A", {}, true, FlooredSums(7)),
                       Side("B.MXT9", "B", {}, true, FlooredSums(11))));
  }

  // Floor ids of one side that the report floors named by captions cover.
  std::set<std::int32_t> FloorsOf(bool sideA, const std::vector<std::string>& captions) {
    std::set<std::int32_t> floors;
    auto& pairs = *Project->GetFloorContainer();
    for (int i = 0; i < pairs.Count(); ++i) {
      auto pair = pairs.GetItem(i);
      if (std::find(captions.begin(), captions.end(), pair->GetCaption()) == captions.end())
        continue;
      for (const auto& id : sideA ? pair->FloorIdsA() : pair->FloorIdsB())
        floors.insert(base::StrToInt(id));
    }
    return floors;
  }
  // What the work-item sums of a side's store hold on the given floors: bill sums that count,
  // every norm sum; lump-sum items left out (a report row counts them 1, whatever they add).
  template <class TSums>
  double StoreTotal(bool sideA, const std::set<std::int32_t>& floors) {
    TSums sums;
    auto& store = sideA ? Project->GetQtyManagerA() : Project->GetQtyManagerB();
    double total = 0;
    if constexpr (std::is_same_v<TSums, mxt::TMXTEntBQWorkSumQtyRecordDynArray>) {
      store.GatherEntBQWorkSum(sums);
      for (const auto& sum : sums)
        if (sum.Counted && floors.count(sum.Int7) && !IsLumpSumItem(sum.Flag2, sum.Text2))
          total += sum.Quantity;
    } else {
      store.GatherEntNormWorkSum(sums);
      for (const auto& sum : sums)
        if (floors.count(sum.Int8) && !IsLumpSumItem(sum.Flag2, sum.Text2)) total += sum.Quantity;
    }
    return total;
  }
  // The collected quantities of the rows that are no lump sums; a lump-sum row holds 1 or 0.
  template <class TRows>
  static std::pair<double, double> RowTotals(const TRows& rows) {
    double a = 0, b = 0;
    for (const auto& row : rows) {
      if (IsLumpSumItem(row.IsMeasureItem, row.UnitText)) {
        EXPECT_TRUE(row.CollectedQtyA == 0 || row.CollectedQtyA == 1) << row.MergedKey;
        EXPECT_TRUE(row.CollectedQtyB == 0 || row.CollectedQtyB == 1) << row.MergedKey;
        continue;
      }
      a += row.CollectedQtyA;
      b += row.CollectedQtyB;
    }
    return {a, b};
  }
  double CountedBills(bool sideA, const std::set<std::int32_t>& floors) {
    return StoreTotal<mxt::TMXTEntBQWorkSumQtyRecordDynArray>(sideA, floors);
  }
  double Norms(bool sideA, const std::set<std::int32_t>& floors) {
    return StoreTotal<mxt::TMXTEntNormWorkSumQtyRecordDynArray>(sideA, floors);
  }

  std::shared_ptr<TVPQProject> Project;
};

TEST_F(ReportCollect, WorkRowTotalsPerSideEqualTheStoresQuantitiesOnTheChosenReportFloors) {
  auto& reports = *Project->GetReportDataPool();
  const auto all = PairCaptions(*Project);
  ASSERT_EQ(all.size(), 2u);
  // Every report floor, then one only (a new manager per run starts with none chosen).
  for (const auto& captions : {all, std::vector<std::string>{all[1]}}) {
    SCOPED_TRACE(captions.size());
    // Forget the floor codes of the last run.
    Project->GetModel()
        ->FindTable("Business", "ProjSetting")
        ->Item(0)
        ->SetAsString("LastCalcFloorCodes", "");
    reports.Load();
    reports.Collect(0, captions, nullptr);
    auto [a, b] = RowTotals(reports.GetBillReportRows());
    const double expectedA = CountedBills(true, FloorsOf(true, captions));
    EXPECT_GT(expectedA, 0);
    EXPECT_NEAR(a, expectedA, 1e-9 * expectedA);
    const double expectedB = CountedBills(false, FloorsOf(false, captions));
    EXPECT_GT(expectedB, 0);
    EXPECT_NEAR(b, expectedB, 1e-9 * expectedB);

    reports.Collect(1, captions, nullptr);
    std::tie(a, b) = RowTotals(reports.GetNormReportRows());
    EXPECT_NEAR(a, Norms(true, FloorsOf(true, captions)), 1e-6);
    EXPECT_NEAR(b, Norms(false, FloorsOf(false, captions)), 1e-6);
  }
}

TEST_F(ReportCollect, ElementTypeRowsCarryTheElementQuantitiesOfBothSides) {
  auto& reports = *Project->GetReportDataPool();
  reports.Collect(2, PairCaptions(*Project), nullptr);
  auto storeTotal = [&](bool sideA) {
    mxt::TMXTEntReportQtyRecordDynArray quantities;
    (sideA ? Project->GetQtyManagerA() : Project->GetQtyManagerB()).GatherEntReport(quantities);
    double total = 0;
    for (const auto& q : quantities) total += q.Kind == 0 ? q.Quantity : 0;
    return total;
  };
  double a = 0, b = 0;
  int both = 0;
  std::set<std::string> names, types;
  for (const auto& row : reports.GetEntReportRows()) {
    if (!row.IsBill) continue;
    a += row.CollectedQtyA;
    b += row.CollectedQtyB;
    both += row.CollectedQtyA > 0 && row.CollectedQtyB > 0;
    names.insert(row.QtyName + "/" + row.Unit);
    types.insert(row.ElementTypeName);
    EXPECT_EQ(row.RowKey,
              "-1;" +
                  TVPQKeyGenerator::PairKey(EntTypeKey(row.ElementTypeName, true), row.QtyCode) +
                  ";" + row.QtyCode);
  }
  // Every element of the sample stands on a matched floor: nothing is lost or doubled.
  EXPECT_NEAR(a, storeTotal(true), 1e-9);
  EXPECT_NEAR(b, storeTotal(false), 1e-9);
  EXPECT_GT(both, 0);
  // Names and units from the quantity dictionary, element types by their names.
  for (const auto& name : names)
    EXPECT_TRUE(name == "数量/樘" || name == "数量/根" || name == "长度/m" || name == "面积/m2" ||
                name == "体积/m3" || name == "砼体积/m3" || name == "块料面积/m2" ||
                name == "模板面积/m2" || name == "洞口面积/m2" || name == "建筑面积/m2" ||
                name == "水平投影面积/m2" ||
                // the foundations and earthwork below the ground storey
                name == "数量/个" || name == "底面积/m2" || name == "底面面积/m2" ||
                name == "土方体积/m3" || name == "回填体积/m3" ||
                // the stairs' railing
                name == "栏杆扶手长度/m")
        << name;
  std::string typeList;
  for (const auto& type : types) typeList += type + " ";
  EXPECT_TRUE(types.count("墙")) << typeList;
  EXPECT_EQ(reports.EntTypeGroups().size(), types.size());
}

// What a run reads from the stores ahead of its tables makes the same rows as a collection
// that reads them itself, in every work mode; reading ahead changes nothing before the rows
// are made, and quantities read for other floors or another work mode are not taken.
TEST_F(ReportCollect, RowsFromQuantitiesReadAheadAreTheRowsReadAtOnce) {
  auto& reports = *Project->GetReportDataPool();
  const auto all = PairCaptions(*Project);
  ASSERT_EQ(all.size(), 2u);
  struct TRows {
    TVPQBillCompareReportQtyRecordDynArray Bills;
    TVPQNormCompareReportQtyRecordDynArray Norms;
    TVPQEntCompareReportQtyRecordDynArray Ents;
    std::vector<std::string> Floors;
  };
  auto expectSame = [](const TRows& got, const TRows& want) {
    EXPECT_EQ(got.Bills, want.Bills);
    EXPECT_EQ(got.Norms, want.Norms);
    EXPECT_EQ(got.Ents, want.Ents);
    EXPECT_EQ(got.Floors, want.Floors);
  };
  auto rows = [&] {
    return TRows{reports.GetBillReportRows(), reports.GetNormReportRows(),
                 reports.GetEntReportRows(), reports.GetLastCalcFloorCodes()};
  };
  auto forget = [&] {
    Project->GetModel()
        ->FindTable("Business", "ProjSetting")
        ->Item(0)
        ->SetAsString("LastCalcFloorCodes", "");
    reports.Load();
  };
  const struct {
    std::uint8_t Mode, ReadMode;
    std::vector<std::string> Floors, ReadFloors;
  } cases[] = {
      {0, 0, all, all},          {1, 1, all, all}, {2, 2, all, all},
      {2, 2, {all[1]}, {all[1]}},
      {2, 2, {all[1]}, all},     // read for other floors: read again
      {2, 0, all, all},          // read for another work mode: read again
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Mode) << "/" << int(c.ReadMode) << " "
                                    << c.Floors.size() << "/" << c.ReadFloors.size());
    forget();
    reports.Collect(c.Mode, c.Floors, nullptr);
    const TRows atOnce = rows();
    EXPECT_FALSE(atOnce.Bills.empty() && atOnce.Norms.empty());
    // The sample's elements measure bill quantities only.
    EXPECT_EQ(atOnce.Ents.empty(), c.Mode == 1);

    forget();
    const TRows before = rows();
    auto ahead = reports.GatherSides(c.ReadMode, c.ReadFloors);
    const TRows untouched = rows();
    expectSame(untouched, before);
    reports.Collect(c.Mode, c.Floors, nullptr, &ahead);
    const TRows fromAhead = rows();
    expectSame(fromAhead, atOnce);

    // Started ahead, then read to the end on a thread of its own or by the collection.
    for (const bool aside : {true, false}) {
      SCOPED_TRACE(aside);
      forget();
      auto started = reports.StartGatherSides(c.ReadMode, c.ReadFloors);
      if (aside) std::thread([&] { TVPQReportDataPool::FinishGatherSides(started); }).join();
      reports.Collect(c.Mode, c.Floors, nullptr, &started);
      const TRows fromStarted = rows();
      expectSame(fromStarted, atOnce);
    }
  }
}

// Sums of a work item the side's tables no longer hold make rows from the texts they carry,
// marked as not synchronized: one row per text, whichever side and element they come from,
// each with its side's sums of that text.
TEST_F(ReportCollect, SumsOfAWorkItemTheSideLostMakeOneRowPerText) {
  constexpr std::int32_t kLostItem = 2000000000;  // far from the tables' ids
  auto lostSums = [](mxt::TMXTEDOQtyManager& store, zeb::IZEBModel& model) {
    mxt::TMXTEDOQtyStoreWriter writer(store);
    auto elements = model.FindTable("Business", "Element");
    ASSERT_GE(elements->Count(), 3);
    for (int i = 0; i < 3; ++i) {
      auto element = elements->Item(i);
      mxt::TMXTEntBQWorkSumQtyRecord sum;
      sum.WorkQtyItemId = kLostItem;
      sum.Code = "LOST01";
      sum.Text1 = i < 2 ? "lost one" : "lost two";
      sum.Text2 = "m3";
      sum.Int4 = i;
      sum.Quantity = 1.5 + i;
      sum.Counted = true;
      sum.Int7 = element->GetAsInteger("FloorID");
      writer.AddEntBQWorkSum(element->ID(), sum);
    }
  };
  Project = Open(Kvt("Lost.KVT", Side("LostA.MXT9", "A", {}, true, lostSums),
                     Side("LostB.MXT9", "B", {}, true, lostSums)));
  auto& reports = *Project->GetReportDataPool();
  reports.Collect(0, PairCaptions(*Project), nullptr);
  const struct {
    const char* Text;
    double Quantity;
  } texts[] = {{"lost one", 1.5 + 2.5}, {"lost two", 3.5}};
  for (const auto& text : texts) {
    SCOPED_TRACE(text.Text);
    int found = 0;
    for (const auto& row : reports.GetBillReportRows()) {
      if (row.Description != std::string(text.Text) + kNotSynchronized) continue;
      ++found;
      EXPECT_EQ(row.DBID, -1);
      EXPECT_EQ(row.UnitText, "m3");
      EXPECT_DOUBLE_EQ(row.CollectedQtyA, text.Quantity);
      EXPECT_DOUBLE_EQ(row.CollectedQtyB, text.Quantity);
    }
    EXPECT_EQ(found, 1);
  }
}

// A backup without its floor table leaves the report floors unknown: reading ahead keeps that
// refusal for the collection, which raises it and leaves the rows and the floor codes of the
// last run as they were, instead of rows read over no floors.
TEST_F(ReportCollect, ARefusalMetReadingAheadIsRaisedWhenTheRowsAreMade) {
  auto& reports = *Project->GetReportDataPool();
  const auto all = PairCaptions(*Project);
  reports.Collect(2, all, nullptr);
  const auto bills = reports.GetBillReportRows();
  const auto floors = reports.GetLastCalcFloorCodes();
  ASSERT_FALSE(bills.empty());
  std::filesystem::copy_file(Side("NoFloor.MXT9", "A", DropTable("Business", "Floor")),
                             Project->GetWorkDir() + kBackupA,
                             std::filesystem::copy_options::overwrite_existing);
  Project->FreeBackups();
  auto ahead = reports.GatherSides(2, all);
  try {
    reports.Collect(2, all, nullptr, &ahead);
    ADD_FAILURE() << "collected over a backup without floors";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("Business.Floor"), std::string::npos)
        << error.what();
  }
  EXPECT_EQ(reports.GetBillReportRows(), bills);
  EXPECT_EQ(reports.GetLastCalcFloorCodes(), floors);
}

}  // namespace
}  // namespace vpq
