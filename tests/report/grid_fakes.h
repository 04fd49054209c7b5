#pragma once

// Headless grids and a recording dialog service for the workbook export tests.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/dialogs.h"
#include "ui/grids/grid_control.h"

namespace report {

// A grid owner with texts, attributes and tree levels set per cell.
class TFakeSource : public grids::IGridCellSource {
 public:
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override {
    const auto it = Texts.find({col, row});
    return it == Texts.end() ? std::string() : it->second;
  }
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes,
                          grids::TCellAttrInfo& info) override {
    if (const auto it = Attributes.find({col, row}); it != Attributes.end()) info = it->second;
  }
  std::int32_t QueryRowLevel(std::int32_t row) override {
    return row < static_cast<std::int32_t>(Levels.size()) ? Levels[row] : 0;
  }
  std::map<std::pair<std::int32_t, std::int32_t>, std::string> Texts;
  std::map<std::pair<std::int32_t, std::int32_t>, grids::TCellAttrInfo> Attributes;
  std::vector<std::int32_t> Levels;
};

// A headless grid whose row heights can be 0.
class TFakeGrid : public grids::TGridControlCore {
 public:
  TFakeGrid(std::int32_t cols, std::int32_t rows) : TGridControlCore(&Cells) {
    SetColCount(cols);
    SetRowCount(rows);
  }
  std::int32_t RowHeight(std::int32_t row) const override {
    const auto it = Heights.find(row);
    return it != Heights.end() ? it->second : TGridControlCore::RowHeight(row);
  }
  TFakeSource Cells;
  std::map<std::int32_t, std::int32_t> Heights;
};

class TRecordingDialogs : public base::IDialogService {
 public:
  void ShowPrompt(const std::string& text) override { Shown.push_back(text); }
  void ShowError(const std::string& text) override { Shown.push_back(text); }
  int ConfirmDlg(const std::string& text, int, int) override {
    Shown.push_back(text);
    return Answer;
  }
  std::vector<std::string> Shown;
  int Answer = base::kMrYes;
};

}  // namespace report
