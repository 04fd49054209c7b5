/*
 * Checks that each reset returns confirmed rows to their audited quantity without their mark and
 * remark, and that it stays within its own tables. Rows start in a state that differs from the
 * reset one in every field checked, go into the pool, and are read again through kept pointers or
 * the result tree. A neighbouring table is filled alongside to show that it is left alone.
 */
#include "compare/record_reset.h"

#include <gtest/gtest.h>

#include "compare/compare_data_pool.h"
#include "compare/shipped_models.h"
#include "framework/framework_test_util.h"

namespace vpq {
namespace {

// A row confirmed at 12.5 against its audited 10, marked 3 with a remark.
template <class TRow>
TRow Confirmed() {
  // The two quantities differ on purpose: 12.5 afterwards means untouched, 10 means reset to the
  // audit, and 0 would mean merely cleared.
  TRow row;
  row.IsConfirmed = true;
  row.ConfirmedQty = 12.5;
  row.AuditQty = 10;
  row.MarkColor = 3;
  row.Remark = "已核";
  return row;
}

// The 10 is the AuditQty given by Confirmed, so this holds only for rows built there.
template <class TRow>
bool IsReset(const TRow& row) {
  return !row.IsConfirmed && row.ConfirmedQty == 10 && row.MarkColor == 0 && row.Remark.empty();
}

// The array stores the pointer itself, so the returned row shows what a reset did. TRow must match
// the record kind of the chosen array, as a pointer array raises on another kind.
template <class TRow>
TRow* Add(TVPQCompareDataPool& pool, TVPQPoolArray which) {
  auto* row = new TRow(Confirmed<TRow>());
  pool.Array(which).Add(row);
  return row;
}

class RecordReset : public ::testing::Test {
 protected:
  void SetUp() override {
    Pool = std::make_unique<TVPQCompareDataPool>(test::LoadShippedModel("VPQ/ProjData.ZEB"),
                                                 nullptr, nullptr, 3);
  }
  // Declared before Pool, so the sandbox is set up first and outlives the pool.
  orva::test::TSandbox Box;
  std::unique_ptr<TVPQCompareDataPool> Pool;
};

TEST_F(RecordReset, BillResetsEveryRowButTheNMDrawnElementRows) {
  auto* bill = Add<TVPQBillCompareWorkQtyRecord>(*Pool, TVPQPoolArray::Bill);
  // The bill row carries two nested rows with marks of their own, which have to be reset along
  // with it.
  bill->ModelA = Confirmed<TVPQModelCompareBQWorkQtyRecord>();
  bill->ModelB = Confirmed<TVPQModelCompareBQWorkQtyRecord>();
  auto* floor = Add<TVPQFloorCompareBQWorkQtyRecord>(*Pool, TVPQPoolArray::FloorBill);
  auto* ent = Add<TVPQEntCompareBQWorkQtyRecord>(*Pool, TVPQPoolArray::EntBill);
  auto* edo = Add<TVPQEDOCompareBQWorkQtyRecord>(*Pool, TVPQPoolArray::EDOBill);
  auto* nmFloor = Add<TVPQFloorCompareBQWorkQtyRecord>(*Pool, TVPQPoolArray::NMFloorBill);
  auto* nmEnt = Add<TVPQEntCompareBQWorkQtyRecord>(*Pool, TVPQPoolArray::NMEntBill);
  auto* nmEdo = Add<TVPQEDOCompareBQWorkQtyRecord>(*Pool, TVPQPoolArray::NMEDOBill);
  auto* norm = Add<TVPQEDOCompareWorkQtyRecord>(*Pool, TVPQPoolArray::EDONorm);
  TVPQInitRecord::ResetBillRecords(*Pool);
  EXPECT_TRUE(IsReset(*bill));
  EXPECT_TRUE(IsReset(bill->ModelA));
  EXPECT_TRUE(IsReset(bill->ModelB));
  for (bool reset :
       {IsReset(*floor), IsReset(*ent), IsReset(*edo), IsReset(*nmFloor), IsReset(*nmEnt)})
    EXPECT_TRUE(reset);
  EXPECT_TRUE(nmEdo->IsConfirmed);
  EXPECT_EQ(nmEdo->ConfirmedQty, 12.5);
  EXPECT_TRUE(norm->IsConfirmed);  // another table

  // Must follow the check above, which relies on the norm row still being confirmed.
  TVPQInitRecord::ResetNormRecords(*Pool);
  EXPECT_TRUE(IsReset(*norm));
}

TEST_F(RecordReset, ElementTablesAndSummaries) {
  // Keeps the lowest level alive: these objects get an owner but are not added to it as children,
  // so the tree does not hold them.
  std::vector<std::unique_ptr<results::TVPQEDOCompareReportQtys>> edos;
  // Builds the same four-level tree twice; edos[0] belongs to the bill side and edos[1] to the
  // other.
  for (bool isBill : {true, false}) {
    auto type = std::make_unique<results::TVPQEntTypeCompareReportQtys>();
    type->Records.Add(Confirmed<TVPQEntTypeCompareQtyRecord>());
    auto* floor = type->AddChild(std::make_unique<results::TVPQFloorCompareReportQtys>());
    floor->Records.Add(Confirmed<TVPQFloorCompareQtyRecord>());
    auto* ent = floor->AddChild(std::make_unique<results::TVPQElementCompareReportQtys>());
    ent->Records.Add(Confirmed<TVPQElementCompareQtyRecord>());
    auto& edo = *edos.emplace_back(std::make_unique<results::TVPQEDOCompareReportQtys>(
        std::vector<TVPQEDOCompareQtyRecord>{Confirmed<TVPQEDOCompareQtyRecord>()}));
    edo.SetOwner(ent);
    // Moving the root hands over ownership only; the objects stay where they are, so the pointers
    // to floor and ent remain valid.
    Pool->EntProvider(isBill).AddGroup(std::move(type));
  }
  TVPQInitRecord::ResetEntTypeRecords(*Pool, true);
  const auto& bill = *Pool->EntProvider(true).Groups()[0].second;
  EXPECT_TRUE(IsReset(bill.Records[0]->Rec));
  EXPECT_TRUE(IsReset(bill.Children[0]->Records[0]->Rec));
  EXPECT_TRUE(IsReset(bill.Children[0]->Children[0]->Records[0]->Rec));
  EXPECT_TRUE(IsReset(edos[0]->Records[0]->Rec));
  // The second tree is still confirmed, so the flag passed to the reset confines it to one side.
  EXPECT_TRUE(Pool->EntProvider(false).Groups()[0].second->Records[0]->Rec.IsConfirmed);
  EXPECT_TRUE(edos[1]->Records[0]->Rec.IsConfirmed);

  auto& sums = Pool->SumProvider(true).Groups();
  auto& sum = *sums.emplace_back(std::make_unique<results::TVPQEntTypeCompareReportQtys>());
  results::TVPQEntTypeRecord confirmed;
  confirmed.Rec = Confirmed<TVPQEntTypeCompareQtyRecord>();
  // Two equal records show that the reset goes past the first one.
  for (int i = 0; i < 2; ++i) sum.Records.Add(confirmed);
  TVPQInitRecord::ResetSummaryMarks(*Pool, true);
  for (const auto& item : sum.Records) {
    EXPECT_EQ(item->Rec.MarkColor, 0);
    EXPECT_TRUE(item->Rec.Remark.empty());
    // Summaries lose only mark and remark: the confirmation and its 12.5 stay, unlike in the
    // element tables above.
    EXPECT_TRUE(item->Rec.IsConfirmed);
    EXPECT_EQ(item->Rec.ConfirmedQty, 12.5);
  }
}

// With no rows or groups the resets must neither fail nor create any.
TEST_F(RecordReset, AnEmptyPoolStaysEmpty) {
  TVPQInitRecord::ResetBillRecords(*Pool);
  TVPQInitRecord::ResetNormRecords(*Pool);
  TVPQInitRecord::ResetEntTypeRecords(*Pool, false);
  TVPQInitRecord::ResetSummaryMarks(*Pool, false);
  EXPECT_EQ(Pool->Array(TVPQPoolArray::Bill).GetCount(), 0);
  EXPECT_TRUE(Pool->EntProvider(false).Groups().empty());
}

}  // namespace
}  // namespace vpq
