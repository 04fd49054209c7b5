/*
 * Feeds a grid widget with generated, repeatable data and keeps a record of what passes between
 * them. Configure shapes the grid and attaches the source; from then on the grid pulls texts,
 * attributes, edit styles and tree levels, which are worked out from the column and row numbers.
 * Edits and fills go into one map that is consulted before the generated text, so a later query
 * sees them. Callbacks leave their traces in the log, the counter and the lists for a test to
 * read, and a few public members set beforehand decide which edit, fill or column width is
 * refused.
 */
#pragma once

// A result table as the comparison shows one, answered cell by cell: three merged title rows,
// a filter row with drop-downs and buttons, four frozen columns, a tree of floors, element
// types and elements, a total row, and one column per editor kind. It records what the grid
// asked and reported.

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/grids/gui/view_grid.h"

namespace grids::test {

// QApplication keeps references to argc and argv for its whole life, so they are static. The
// object is created on the first call and never deleted; later calls return the same one, since a
// process may hold just one application.
inline QApplication& App() {
  static int argc = 1;
  static char name[] = "test_ui_grids_gui";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// The order carries meaning: columns 0 to 3 are the frozen ones tested as col < 4, kAttach and
// kConfirm end the first two title bands, and the width and caption arrays are filled by position.
// A column inserted here has to be added at the same place in both arrays.
enum TDemoCol {
  kNo,
  kName,
  kKind,
  kUnit,
  kQtyA,
  kNoteA,
  kAttach,
  kUnitB,
  kConfirm,
  kDiff,
  kRate,
  kReason,
  kRemark,
  kFormula,
  kColCount
};
constexpr int kTitleRows = 3;
constexpr int kFixedRows = 4;  // titles and the filter row

class TDemoSource : public IGridCellSource {
 public:
  explicit TDemoSource(int bodyRows) : FBodyRows(bodyRows) {}

  int BodyRows() const { return FBodyRows; }
  // With 10 body rows this gives 4 + 10 + 1 = 15 rows: the body is in rows 4 to 13 and the total
  // in row 14.
  int RowCount() const { return kFixedRows + FBodyRows + 1; }
  int TotalRow() const { return RowCount() - 1; }
  static int Level(int bodyIndex) {
    // Seven body rows make one floor: 0 is the floor, 1 and 4 are element types, and 2, 3, 5 and 6
    // are elements below them.
    const int k = bodyIndex % 7;
    return k == 0 ? 0 : (k == 1 || k == 4) ? 1 : 2;
  }

  // Sets up a grid for this source.
  void Configure(TMirokViewGrid& grid) {
    // The parameter hides the member of the same name, which stays null here. A test that needs
    // EditButtonClick to write into the editor, or CurrentMoved to note selections, sets the
    // member itself.
    grid.BeginUpdate();
    grid.SetColCount(kColCount);
    grid.SetRowCount(RowCount());
    grid.SetFixedRows(kFixedRows);
    grid.SetFixedEditRows(1);
    grid.SetFixedCols(4);
    grid.SetFixedEditCols(3);
    grid.SetTotalRows(1);
    grid.SetTreeLineCol(kName);
    const int widths[kColCount] = {40, 170, 90, 44, 90, 100, 70, 90, 50, 80, 70, 90, 90, 140};
    for (int c = 0; c < kColCount; ++c) grid.SetColWidth(c, widths[c]);
    grid.SetSource(this);
    grid.SetShowTree(true);
    QPixmap clip(14, 14);
    clip.fill(Qt::transparent);
    QPainter painter(&clip);
    painter.setPen(QPen(QColor(40, 90, 160), 2));
    painter.drawRoundedRect(3, 1, 7, 11, 3, 3);
    // Painting ends before the pixmap is copied into the image list; otherwise the painter would
    // stay active on it until the function returns. This picture is index 0, the one
    // QueryCellAttribute names.
    painter.end();
    grid.SetImages({clip});
    grid.EndUpdate();
  }

  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    // Only this path marks a cell as asked. The source's own look-ups go through Value, so the set
    // shows just the cells requested through this call.
    asked.insert({col, row});
    return Value(col, row);
  }

  // The value without counting it as asked.
  std::string Value(std::int32_t col, std::int32_t row) const {
    // Stored text wins over everything below, titles and total row included. Presence in the map
    // decides, so a cell edited to an empty text stays empty instead of falling back to the
    // generated one.
    const auto edited = values.find({col, row});
    if (edited != values.end()) return edited->second;
    if (row < kTitleRows) return Title(col, row);
    if (row == kTitleRows) return FilterText(col);
    // The totals are fixed texts, not sums, so they don't follow edits or the number of body rows.
    if (row == TotalRow()) {
      if (col == kName) return "合计";
      if (col == kQtyA) return "1234.56";
      if (col == kDiff) return "-12.30";
      return "";
    }
    const int i = row - kFixedRows;
    const int level = Level(i);
    switch (col) {
      case kNo:
        return std::to_string(i + 1);
      // For i = 9 the remainder by 7 is 2, an element under the first type: "KZ-", then 9 % 5 + 1
      // = 5 and 9 % 3 + 1 = 1, giving "KZ-5（A/1）". For i = 7 a new floor starts, number 7 / 7 + 1
      // = 2.
      case kName:
        return level == 0   ? "第" + std::to_string(i / 7 + 1) + "层"
               : level == 1 ? (i % 7 == 1 ? "框架柱" : "现浇板")
                            : (i % 7 < 4 ? "KZ-" : "LB-") + std::to_string(i % 5 + 1) + "（A/" +
                                  std::to_string(i % 3 + 1) + "）";
      case kKind:
        return level == 0 ? "楼层汇总" : level == 1 ? "构件类型" : "图元";
      case kUnit:
        return level == 2 ? "m³" : "";
      case kQtyA:
        return std::to_string(10 + i % 13) + ".25";
      case kNoteA:
        return level == 2 ? "按图计算" : "";
      case kAttach:
        return level == 2 && i % 3 == 0 ? "附件" : "";
      case kUnitB:
        return "m³";
      case kConfirm:
        return i % 2 == 0 ? "T" : "F";
      case kDiff:
        return i % 4 == 0 ? "0.00" : "-" + std::to_string(i % 9) + ".10";
      case kRate:
        return std::to_string(i % 9) + "%";
      case kReason:
        return i % 4 == 0 ? "" : "计算规则不同";
      case kRemark:
        return "";
      case kFormula:
        return "长×宽×高=0.5×0.5×3.6";
      default:
        return "";
    }
  }

  void QueryCellAttribute(std::int32_t col, std::int32_t row, TCellAttributes,
                          TCellAttrInfo& info) override {
    if (row < kTitleRows) {
      // Cells sharing an id form one merged caption, and Title returns the same text for each of
      // them. In row 1 columns 4 to 6 get id 2, 7 and 8 get 3, and 9 to 13 get 4; row 2 keeps
      // separate captions from column 4 on.
      if (col < 4) {
        info.MergeId = 100 + col;  // each frozen caption spans the three title rows
      } else if (row == 0) {
        info.MergeId = 1;
      } else if (row == 1) {
        info.MergeId = col <= kAttach ? 2 : col <= kConfirm ? 3 : 4;
      }
      return;
    }
    if (row == kTitleRows) {
      info.BackColor = kClBtnFace;
      info.Layout = col < 4 ? 1 : 0;
      return;
    }
    if (row == TotalRow()) {
      info.FontStyle = kFsBold;
      if (col == kQtyA || col == kDiff) info.CellKind = kCellNumber;
      return;
    }
    const int i = row - kFixedRows;
    const int level = Level(i);
    // The row number in the id keeps floors apart: rows 4 and 11 get 1004 and 1011, clear of the
    // title ids.
    if (level == 0 && (col == kKind || col == kUnit)) info.MergeId = 1000 + row;
    if (level == 0) info.FontStyle = kFsBold;
    if (col == kQtyA || col == kDiff || col == kRate) info.CellKind = kCellNumber;
    if (col == kConfirm) info.CellKind = kCellCheckBox;
    // The colour follows the current text, so editing a difference to "0.00" also takes its blue
    // away. The attachment picture below depends on its text in the same way.
    if (col == kDiff && Value(col, row) != "0.00") info.FontColor = Rgb(0, 0, 255);
    if (col == kAttach && Value(col, row) == "附件") {
      info.ImageIndex = 0;
      info.ImageKind = 1;
    }
    if (i % 11 == 5) info.BackColor = Rgb(255, 255, 128);  // a marked row
  }

  TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override {
    if (row == kTitleRows) {
      switch (col) {
        case kQtyA:
        case kUnitB:
        case kReason:
          return TEditStyle::esPickList;
        case kNoteA:
          return TEditStyle::esEllipsis;
        case kAttach:
          return TEditStyle::esButton;
        default:
          return col < 4 ? TEditStyle::esNone : TEditStyle::esSimple;
      }
    }
    switch (col) {
      case kNoteA:
        return TEditStyle::esEllipsis;
      case kAttach:
        return TEditStyle::esButton;
      case kUnitB:
      case kReason:
        return TEditStyle::esPickList;
      case kConfirm:
        return TEditStyle::esCheckBox;
      case kNo:
        return TEditStyle::esNone;
      default:
        return TEditStyle::esSimple;
    }
  }

  std::int32_t QueryRowLevel(std::int32_t row) override { return Level(row - kFixedRows); }

  void GetDropDownList(std::int32_t, std::int32_t, std::vector<std::string>& items,
                       std::int32_t& rows) override {
    items = {"m³", "m²", "t"};
    rows = 3;
  }

  bool QueryEditHide(std::int32_t col, std::int32_t row, std::string& text) override {
    log.push_back("hide " + std::to_string(col) + "," + std::to_string(row) + "=" + text);
    // The attempt is logged before the veto, so a refused text appears in the log but never
    // reaches the map.
    if (text == vetoText) return false;
    values[{col, row}] = text;
    return true;
  }
  void EditButtonClick(std::int32_t col, std::int32_t row) override {
    log.push_back("button " + std::to_string(col) + "," + std::to_string(row));
    if (grid != nullptr) grid->SetEditorText(buttonText);
  }
  void DropDownListSelected(std::int32_t col, std::int32_t, const std::string& item) override {
    log.push_back("picked " + std::to_string(col) + "=" + item);
  }
  bool QueryFillChanged(const TGridRect& source, const TGridRect& target) override {
    fillAsks.emplace_back(source, target);
    return allowFill;
  }
  void FillRangeChanged(const TGridRect& source, const TGridRect& target) override {
    for (int r = target.Top; r <= target.Bottom; ++r) {
      for (int c = target.Left; c <= target.Right; ++c) {
        // Just the top row of the source range is read, through Value, so a cell edited earlier
        // passes on its edited text. Filling rows 5 and 6 from row 4 puts the quantity "10.25"
        // into both.
        values[{c, r}] = Value(c, source.Top);
      }
    }
    log.push_back("filled");
  }
  void RowExpandedChanged(std::int32_t row, bool expanded) override {
    log.push_back((expanded ? "expand " : "collapse ") + std::to_string(row));
  }
  bool QueryColWidthChanged(std::int32_t col, std::int32_t) override { return col != refusedCol; }
  void SelectionChanged() override { ++selectionChanges; }
  void CurrentMoved(const TGridCoord&, const TGridCoord& to, TMoveReason) override {
    TMove move{to, {}};
    // The selection is copied during the callback, because a test looking later would see the
    // final state instead of what the owner could read at that moment. Without a grid the list
    // stays empty.
    for (std::int32_t i = 0; grid != nullptr && i < grid->Selections().Count(); ++i) {
      move.selection.push_back(grid->Selections().Item(i).Rect);
    }
    moves.push_back(move);
  }
  bool KeyDown(std::uint16_t& key, TShiftState) override {
    log.push_back("key " + std::to_string(key));
    return key == 46;  // Delete clears cells here
  }
  bool MouseDown(TMouseButton, TShiftState, std::int32_t, std::int32_t, std::int32_t col,
                 std::int32_t row) override {
    log.push_back("down " + std::to_string(col) + "," + std::to_string(row));
    return false;
  }

  // A reported move and the selection the owner could read then.
  struct TMove {
    TGridCoord to;
    std::vector<TGridRect> selection;
    friend bool operator==(const TMove&, const TMove&) = default;
  };

  std::set<std::pair<int, int>> asked;
  std::map<std::pair<int, int>, std::string> values;
  std::vector<std::string> log;
  std::vector<std::pair<TGridRect, TGridRect>> fillAsks;
  std::string vetoText = "bad";
  std::string buttonText = "选中";
  bool allowFill = true;
  // No column has number -1, so by default all width changes are accepted.
  int refusedCol = -1;
  int selectionChanges = 0;
  std::vector<TMove> moves;
  TMirokViewGrid* grid = nullptr;

 private:
  static std::string Title(int col, int row) {
    // One caption per column, in enum order. A missing entry would leave a null pointer, from
    // which std::string can't be built.
    static const char* const leaves[kColCount] = {"序号", "名称", "类型",     "单位",  "清单量",
                                                  "说明", "附件", "送审单位", "确认",  "量差",
                                                  "幅度", "原因", "备注",     "计算式"};
    if (col < 4 || row == 2) return leaves[col];
    if (row == 0) return "工程量对比";
    return col <= kAttach ? "审核方" : col <= kConfirm ? "送审方" : "差异分析";
  }
  static std::string FilterText(int col) {
    switch (col) {
      case kQtyA:
        return "过滤";
      case kNoteA:
      case kReason:
        return "不过滤";
      case kAttach:
        return "设置";
      default:
        return "";
    }
  }
  int FBodyRows;
};

}  // namespace grids::test
