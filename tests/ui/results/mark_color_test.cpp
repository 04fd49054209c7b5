/*
 * Checks the mark colours of result rows: first the lookups from a colour code to its name and
 * paint colour, then the marking itself. The marking tests select ranges of grid rows, let the
 * marker write a code and compare the places that have to agree: the BillMark table, the MarkColor
 * of the row objects and the undo list. Expected marks are written as key and code, such as F2=2.
 */
#include "ui/results/mark_color.h"

#include <gtest/gtest.h>

#include "base/format.h"
#include "ui/grids/grid_control.h"
#include "ui/results/results_fixture.h"

namespace vpq {
namespace {

using Strings = std::vector<std::string>;

TEST(MarkColorName, NamesTheFourCodesOnly) {
  EXPECT_EQ(VPQMarkColor::GetColorName(0), "无色");
  EXPECT_EQ(VPQMarkColor::GetColorName(1), "黄色");
  EXPECT_EQ(VPQMarkColor::GetColorName(2), "绿色");
  EXPECT_EQ(VPQMarkColor::GetColorName(3), "蓝色");
  EXPECT_FALSE(VPQMarkColor::GetColorName(4));
  EXPECT_FALSE(VPQMarkColor::GetColorName(-1));
  EXPECT_EQ(VPQMarkColor::PaintColor(1), grids::Rgb(255, 255, 128));
  EXPECT_EQ(VPQMarkColor::PaintColor(2), grids::Rgb(0, 204, 0));
  // Code 0 has a name but no paint colour.
  EXPECT_FALSE(VPQMarkColor::PaintColor(0));
}

class BillMarks : public test::ResultModel {
 protected:
  // Each pair is a first and a last grid row, both included, so the same row given twice selects
  // that one row.
  void Select(std::initializer_list<std::pair<std::int32_t, std::int32_t>> ranges) {
    Grid.Selections().Clear();
    for (auto [top, bottom] : ranges) Grid.Selections().AddRange({1, top, 3, bottom});
  }
  Strings Marks() const { return test::Rows(*Model, "BillMark", "QtyColorKey", "QtyColor"); }
  static std::string Caption(const char* format, const char* color) {
    return base::Format(format, {"对比结果", "标记", "原色", color});
  }

  TVPQBillMarkColor Marker{Store, Grid};
};

TEST_F(BillMarks, OneActionIsOneCommandAndOverlappingRangesWriteOneRow) {
  // Rows 0 and 1 are titles; the ranges share the drawing-input row.
  Select({{0, GridRow(D)}, {GridRow(I), GridRow(F1)}});
  Marker.SetMarkColor(kMarkYellow, Shown);
  EXPECT_EQ(Marks(), (Strings{"I=1", "I;0=1", "F1=1"}));
  EXPECT_EQ(I->MarkColor, 1);
  EXPECT_EQ(F1->MarkColor, 1);
  EXPECT_EQ(F2->MarkColor, 0);
  EXPECT_EQ(UndoCaptions(), (Strings{Caption(kUndoModifyFormat, "黄色")}));
  EXPECT_GE(Grid.RepaintCount(), 1);
  EXPECT_EQ(Modified, 1);

  // A single undo takes back all three marks, as they were written as one command.
  Log->Undo();
  EXPECT_TRUE(Marks().empty());
  Strings redo;
  Log->GetRedoList(1, redo);
  EXPECT_EQ(redo, (Strings{Caption(kRedoModifyFormat, "黄色")}));
}

TEST_F(BillMarks, UnmarkingAnUnmarkedRowLogsNothing) {
  Select({{GridRow(F2), GridRow(F2)}});
  Marker.SetMarkColor(kMarkNone, Shown);
  EXPECT_TRUE(Marks().empty());
  EXPECT_TRUE(UndoCaptions().empty());

  Marker.SetMarkColor(kMarkGreen, Shown);
  Marker.SetMarkColor(kMarkGreen, Shown);
  // Marking green twice leaves one row for F2, not two.
  EXPECT_EQ(Marks(), (Strings{"F2=2"}));
  Marker.SetMarkColor(kMarkNone, Shown);
  EXPECT_TRUE(Marks().empty());
  EXPECT_EQ(UndoCaptions().front(), Caption(kUndoModifyFormat, "无色"));
}

TEST_F(BillMarks, LoadingMarksColoursKnownRowsAndKeepsTheOthers) {
  Select({{GridRow(E1), GridRow(E2)}});
  Marker.SetMarkColor(kMarkBlue, Shown);
  Store.WriteMarkRow("BillMark", "no longer shown", kMarkYellow);
  Store.LogPendingQuietly();

  TVPQResultRows fresh;
  BuildRows(fresh);
  // The key "no longer shown" matches none of the rows passed in, so loading skips it and its mark
  // stays in the table.
  Marker.LoadMarks(RowsByMarkKey(fresh.Items()));
  EXPECT_EQ(E1->MarkColor, kMarkBlue);
  EXPECT_EQ(E2->MarkColor, kMarkBlue);
  EXPECT_EQ(F1->MarkColor, kMarkNone);
  EXPECT_EQ(Marks(), (Strings{"E1=3", "E2=3", "no longer shown=1"}));
}

}  // namespace
}  // namespace vpq
