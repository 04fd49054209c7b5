/*
 * Checks the classes that present comparison results as report cells, addressed by row and column
 * numbers that start at 0. A fake pool supplies the source rows, and the tests edit those rows to
 * see how cell texts and row visibility follow.
 */
#include <gtest/gtest.h>

#include "comparison_fixture.h"
#include "report/vpq_report_data.h"

namespace lur::test {
namespace {

TEST(ComparisonReportData, ElementColumnsReadTheRow) {
  TFakePool pool;
  auto model = ComparisonModel();
  TVPQReportViewStateService state(model, 0, std::make_shared<TFakeRules>());
  auto room = EntRow(true, kRoomElementTypeID, "房间", "地:DMJ", "面积", 10, 9);
  auto other = EntRow(true, 1, "柱", "地:DMJ", "面积", 10, 9);
  pool.Ent = {room, other};
  TEntCompareReportQtyData data(pool, model, &state);
  ASSERT_EQ(data.Fields().size(), 20u);
  EXPECT_EQ(data.Fields()[5]->DisplayName, "构建类型ID");
  // Both rows hold the same texts. Only the room type puts the part before the colon in front of
  // the name.
  EXPECT_EQ(data.GetCellValue(0, 6), base::Variant("地: 面积"));
  EXPECT_EQ(data.GetCellValue(1, 6), base::Variant("面积"));
  // Column 20 is one past the last of the 20 fields and gives an empty text.
  EXPECT_EQ(data.GetCellValue(0, 20), base::Variant(""));

  struct {
    double Audited;
    bool Modified;
  } cases[] = {{10.000, false}, {10.001, false}, {9.999, false}, {10.002, true}, {9.998, true}};
  for (auto c : cases) {
    // The pool is changed after data was built, so the cell has to be worked out from the current
    // row. Against 10, a difference of 0.001 either way does not count as modified, but 0.002
    // does.
    pool.Ent[0].ConfirmedQty = c.Audited;
    EXPECT_EQ(data.GetCellValue(0, 19), base::Variant(c.Modified)) << c.Audited;
  }
}

TEST(ComparisonReportData, WorkRowsFoldedIntoAMergedRowAreHidden) {
  TFakePool pool;
  pool.Bill[1].Flag2 = true;
  TBillWorkCompareReportQtyData bill(pool, nullptr, nullptr);
  EXPECT_TRUE(bill.IsRowVisible(0));
  EXPECT_FALSE(bill.IsRowVisible(1));
  // A hidden row still answers its cells.
  EXPECT_EQ(bill.GetCellValue(1, 2), base::Variant("矩形梁"));
  EXPECT_EQ(bill.GetCellValue(0, 2), base::Variant("矩形柱\r\n  C30"));

  pool.Norm.push_back(pool.Norm[0]);
  // The flag is set after the copy was made, so the two rows differ only in Flag2.
  pool.Norm[0].Flag2 = true;
  TNormWorkCompareReportQtyData norm(pool, nullptr, nullptr);
  EXPECT_EQ(norm.Fields()[2]->DisplayName, "定额名称");
  EXPECT_FALSE(norm.IsRowVisible(0));
  EXPECT_TRUE(norm.IsRowVisible(1));
  EXPECT_EQ(norm.GetCellValue(1, 4), base::Variant("10m3"));
}

}  // namespace
}  // namespace lur::test
