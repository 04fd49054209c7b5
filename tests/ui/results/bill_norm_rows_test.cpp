/*
 * Checks the texts and column roles of the comparison grids for bills and norms. A row object
 * pairs a pointer to a quantity record with a grid level. The level decides which fields are read,
 * and the getters build their text on request, so a later change to the record shows up in the
 * same row object. Where a getter takes a side, true means the audited one. Most records come from
 * the sample trees of the fixture, and the column test needs none.
 */
#include "ui/results/bill_norm_rows.h"

#include <gtest/gtest.h>

#include "compare/amplitude.h"
#include "compare/work_row_kinds.h"
#include "ui/results/work_tree_fixture.h"

namespace vpq {
namespace {

// The ratio is (audited - submitted) / submitted in percent: -3 against 2 gives -5 / 2, or -250.
// There are two special cases: quantities both near zero, such as 0.00005 and -0.00009, give 0,
// and a submitted quantity of zero, which cannot be divided by, gives 100 for an audited 2. At
// 0.0002 against 0.0001 the plain ratio applies again.
TEST(WorkAmplitude, ZeroRulesAndPlainRatio) {
  struct Case {
    double audited, submitted, amplitude;
  } cases[] = {{0, 0, 0},  {0.00005, -0.00009, 0}, {2, 0, 100}, {0, 2, -100},
               {3, 2, 50}, {-3, 2, -250},          {1, 4, -75}, {0.0002, 0.0001, 100}};
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(QtyDiffAmplitude(c.audited, c.submitted), c.amplitude)
        << c.audited << " / " << c.submitted;
}

// The amplitude is worked out from the unrounded quantities: 3.00004 against 3 shows a difference
// of 0, since 0.00004 rounds away, but 0.00004 / 3 is 0.00133 percent and shows as 0.0013%.
TEST(WorkRowTexts, QuantitiesAreRoundedToFourDecimalsInShortestForm) {
  struct Case {
    double audited, submitted;
    const char *qty, *diff, *amp;
  } cases[] = {
      {12.345678, 12.345678, "12.3457", "0", "0%"},
      {3.00004, 3, "3", "0", "0.0013%"},
      {0, 0, "0", "0", "0%"},
      {2, 0, "2", "2", "100%"},
      {0, 2, "0", "-2", "-100%"},
      {2.5, 2, "2.5", "0.5", "25%"},
      {1, 3, "1", "-2", "-66.6667%"},
  };
  for (const auto& c : cases) {
    TVPQEntCompareBQWorkQtyRecord ent;
    ent.AuditQty = c.audited;
    ent.SubmittedQty = c.submitted;
    ent.ConfirmedQty = c.audited;
    const TVPQBillQtyRowData row(&ent, TVPQGridLevel::glElement);
    EXPECT_EQ(row.GetQtyText(true), c.qty);
    EXPECT_EQ(row.GetAuditedText(), c.qty);
    EXPECT_EQ(row.GetConfirmedText(), c.qty);
    EXPECT_EQ(row.GetDifferenceText(), c.diff);
    EXPECT_EQ(row.GetAmplitudeText(), c.amp) << c.audited << " / " << c.submitted;
  }
}

TEST(WorkRowTexts, EachLevelShowsItsOwnFields) {
  test::TBillTree tree;
  tree.BuildSample();
  auto& i1 = tree.Items[0];
  i1.IsMeasureItem = true;
  i1.Remark = "r";
  i1.MarkColor = 2;
  tree.Ents[0].ReasonText = "做法";
  tree.Floors[0].Remark = "floor remark";

  const TVPQBillQtyRowData item(&i1, TVPQGridLevel::glBill, &i1);
  EXPECT_EQ(item.GetSideText(true), "010101001  挖土方\r\n三类土");
  EXPECT_EQ(item.GetSideText(false), "");
  EXPECT_EQ(item.GetFeatureText(), "三类土");
  EXPECT_EQ(item.GetUnit(), "m3");
  EXPECT_TRUE(item.GetMeasureFlag());
  EXPECT_EQ(item.GetMarkColor(), 2);
  EXPECT_EQ(item.GetRemarkText(), "r");
  EXPECT_EQ(item.GetRowKey(), "I1");

  const TVPQBillQtyRowData drawing(&i1.ModelA, TVPQGridLevel::glModel, &i1);
  const TVPQBillQtyRowData table(&i1.ModelB, TVPQGridLevel::glModel, &i1);
  EXPECT_EQ(drawing.GetSideText(true), "绘图输入");
  EXPECT_EQ(table.GetSideText(true), "表格输入");
  EXPECT_EQ(table.GetSideText(false), "");
  EXPECT_EQ(drawing.GetUnit(), "m3");
  // The item is flagged as a measure item, but the flag is not passed down to the rows under it.
  EXPECT_FALSE(drawing.GetMeasureFlag());
  EXPECT_EQ(drawing.GetRowKey(), "I1;0");

  const TVPQBillQtyRowData floor(&tree.Floors[0], TVPQGridLevel::glFloor, &i1);
  EXPECT_EQ(floor.GetSideText(true), "首层");
  EXPECT_EQ(floor.GetSideText(false), "第1层");
  EXPECT_EQ(floor.GetReasonText(), "") << "a floor has no reason even when its elements do";
  EXPECT_EQ(floor.GetRemarkText(), "floor remark");
  EXPECT_EQ(floor.GetFeatureText(), "");

  const TVPQBillQtyRowData ent(&tree.Ents[0], TVPQGridLevel::glElement, &i1);
  EXPECT_EQ(ent.GetReasonText(), "做法");
  const TVPQBillQtyRowData edo(&tree.EDOs[0], TVPQGridLevel::glEDO, &i1);
  EXPECT_EQ(edo.GetSideText(true), "Q1");
  EXPECT_EQ(edo.GetSideText(false), "Q1'");
}

// A bill's name cell: a features text starts with its own line break (as a bill's features
// are written out); the cell holds no empty line and ends with no break.
TEST(WorkRowTexts, BillNameHasNoEmptyLine) {
  test::TBillTree tree;
  tree.BuildSample();
  auto& i1 = tree.Items[0];
  // Name and features are joined by a line break, so features that begin with one would leave an
  // empty line. A text that is only a break adds nothing, and a break at the end is cut off.
  const struct {
    const char* Features;
    const char* Name;
  } cases[] = {{"\r\n  1、土类: 三类土\r\n  2、深度: 2m",
                "010101001  挖土方\r\n  1、土类: 三类土\r\n  2、深度: 2m"},
               {"\r\n  1、土类: 三类土\r\n", "010101001  挖土方\r\n  1、土类: 三类土"},
               {"", "010101001  挖土方"},
               {"\r\n", "010101001  挖土方"}};
  for (const auto& c : cases) {
    i1.Features = c.Features;
    EXPECT_EQ(TVPQBillQtyRowData(&i1, TVPQGridLevel::glBill, &i1).GetSideText(true), c.Name);
  }
}

// Element names come from the drawn-element rows.
TEST(WorkRowTexts, FieldsReadFromTheDrawnElements) {
  using K = detail::TWorkKind<true>;
  test::TBillTree tree;
  tree.BuildSample();
  auto& d1 = tree.EDOs[0];
  auto& d2 = tree.EDOs[1];
  K::Names(d1, true) = "KL1+KL2";
  K::Names(d2, true) = "KL2";
  K::Names(d2, false) = "KL9";
  // The element joins the names of its drawn elements with commas and drops repeats. Whole names
  // are compared, so KL2 stays beside KL1+KL2 until both rows read KL1+KL2. An empty name keeps
  // its place, which gives the leading comma in ,KL9.
  const TVPQBillQtyRowData ent(&tree.Ents[0], TVPQGridLevel::glElement);
  EXPECT_EQ(ent.GetSideText(true), "KL1+KL2,KL2");
  EXPECT_EQ(ent.GetSideText(false), ",KL9");
  K::Names(d2, true) = "KL1+KL2";
  EXPECT_EQ(ent.GetSideText(true), "KL1+KL2");
  EXPECT_EQ(TVPQBillQtyRowData(&tree.Ents[1], TVPQGridLevel::glElement).GetSideText(true), "");
}

// An item shows its own trade (as its prefix) and reason; the rows below lend it nothing, and
// only the item row shows a trade. Every level shows its own attachment list.
TEST(WorkRowTexts, ItemsShowTheirOwnTradeAndReasonEveryRowItsAttachments) {
  using K = detail::TWorkKind<true>;
  test::TBillTree tree;
  tree.BuildSample();
  auto& i1 = tree.Items[0];
  auto& d2 = tree.EDOs[1];
  // Trade, mismatch and reason are set on a drawn element below the item, to show that none of
  // them rises to the item row.
  K::TradeName(d2) = "土建工程";
  K::WorkMismatch(d2) = true;
  d2.ReasonText = "做法";
  const TVPQBillQtyRowData item(&i1, TVPQGridLevel::glBill);
  EXPECT_EQ(item.GetTradeText(), "");
  EXPECT_EQ(item.GetReasonText(), "");
  EXPECT_EQ(TVPQBillQtyRowData(&d2, TVPQGridLevel::glEDO).GetTradeText(), "");
  // Some trades shorten to one character, while 给排水 stays whole. The same row object is read each
  // time, so it must fetch TradeCode anew.
  const struct {
    const char* Trade;
    const char* Prefix;
  } trades[] = {{"土建工程", "土"}, {"园林绿化", "园"}, {"给排水", "给排水"}, {"", ""}};
  for (const auto& c : trades) {
    i1.TradeCode = c.Trade;
    EXPECT_EQ(item.GetTradeText(), c.Prefix) << c.Trade;
  }
  i1.ReasonText = "做法不匹配";
  EXPECT_EQ(item.GetReasonText(), "做法不匹配");

  test::TNormTree norms;
  norms.BuildSample();
  norms.Items[0].TradeCode = "园林绿化";
  norms.Items[0].ReasonText = "做法不匹配";
  const TVPQNormQtyRowData norm(&norms.Items[0], TVPQGridLevel::glNorm);
  EXPECT_EQ(norm.GetTradeText(), "园");
  EXPECT_EQ(norm.GetReasonText(), "做法不匹配");

  i1.Attachment = "1";
  i1.ModelA.Attachment = "2";
  tree.Floors[0].Attachment = "3";
  tree.Ents[0].Attachment = "4";
  tree.EDOs[0].Attachment = "5,6";
  // The last row pairs a bill record with the norm level, which a bill row does not know, so its
  // text stays empty although the record has an attachment.
  const TVPQBillQtyRowData rows[] = {{&i1, TVPQGridLevel::glBill},
                                     {&i1.ModelA, TVPQGridLevel::glModel},
                                     {&tree.Floors[0], TVPQGridLevel::glFloor},
                                     {&tree.Ents[0], TVPQGridLevel::glElement},
                                     {&tree.EDOs[0], TVPQGridLevel::glEDO},
                                     {&i1, TVPQGridLevel::glNorm}};
  const char* attached[] = {"1", "2", "3", "4", "5,6", ""};
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(rows[i].GetAttachText(), attached[i]) << i;
  norms.EDOs[0].Attachment = "7";
  EXPECT_EQ(TVPQNormQtyRowData(&norms.EDOs[0], TVPQGridLevel::glEDO).GetAttachText(), "7");
}

TEST(WorkRowTexts, NormItemAndUnknownLevels) {
  TVPQNormCompareWorkQtyRecord norm;
  norm.Code = "A1-1";
  norm.Description = "人工挖土";
  norm.IsMeasureItem = true;
  norm.Unit = "m3";
  norm.AuditQty = 5;
  const TVPQNormQtyRowData row(&norm, TVPQGridLevel::glNorm, &norm);
  EXPECT_EQ(row.GetSideText(true), "A1-1  人工挖土");
  EXPECT_EQ(row.GetSideText(false), "");
  EXPECT_TRUE(row.GetMeasureFlag());
  EXPECT_EQ(row.GetQtyText(true), "5");

  // A level the table does not know reads nothing from the record.
  for (auto level : {TVPQGridLevel::glNone, TVPQGridLevel::glBill, TVPQGridLevel::glEntType,
                     TVPQGridLevel::glQty}) {
    // The texts are joined so that one comparison covers them all; the record holds a unit and a
    // quantity that would show up if they were read.
    const TVPQNormQtyRowData odd(&norm, level);
    EXPECT_EQ(odd.GetSideText(true) + odd.GetUnit() + odd.GetQtyText(true) +
                  odd.GetDifferenceText() + odd.GetAmplitudeText() + odd.GetConfirmedText() +
                  odd.GetRemarkText() + odd.GetRowKey(),
              "");
    // IsMeasureItem is true in the record, so false here proves that the level blocks the read.
    EXPECT_FALSE(odd.GetMeasureFlag());
    EXPECT_EQ(odd.GetMarkColor(), 0);
  }
}

TEST(WorkGridColInfos, BillColumnsAreOneRightOfTheNormColumns) {
  const TVPQBillQtyGridColInfos bill;
  const TVPQNormQtyGridColInfos norm;
  EXPECT_EQ(bill.GetColCount(), 15);
  EXPECT_EQ(norm.GetColCount(), 14);
  for (const IVPQResultGridColInfos* infos : {static_cast<const IVPQResultGridColInfos*>(&bill),
                                              static_cast<const IVPQResultGridColInfos*>(&norm)}) {
    EXPECT_EQ(infos->GetQtyColCount(), 4);
    EXPECT_EQ(infos->GetFixedRowCount(), 2);
  }
  std::string billQty, normQty;
  // Runs to 15, past the last column of either grid, as columns beyond the end must not count as
  // quantity columns.
  for (int col = 0; col < 16; ++col) {
    // One letter per column: q for a quantity, d for the difference, a for the amplitude, a dot
    // for the rest. The bill's four fill columns 5 to 8, the norm's 4 to 7.
    billQty += bill.IsQtyCol(col) ? (bill.IsDiffCol(col)  ? 'd'
                                     : bill.IsAmpCol(col) ? 'a'
                                                          : 'q')
                                  : '.';
    normQty += norm.IsQtyCol(col) ? (norm.IsDiffCol(col)  ? 'd'
                                     : norm.IsAmpCol(col) ? 'a'
                                                          : 'q')
                                  : '.';
  }
  EXPECT_EQ(billQty, ".....qqda.......");
  EXPECT_EQ(normQty, "....qqda........");
}

}  // namespace
}  // namespace vpq
