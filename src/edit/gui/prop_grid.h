#pragma once

// TMXTPropGrid shows the properties of one IMXTProp as a grid of three columns (the running
// number, "属性名称" and "属性值") and lets the user edit the values in place: typed text, a
// drop-down of choices, a colour or font dialog, or a button that runs the object's action.
// Every value is checked by the object before it is stored; after a store the grid reports
// each property whose value changed. The grid is not a widget itself: it makes a view grid
// that fills the panel it is given and answers that grid's questions. Its host owns it and
// frees it before or after the panel.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "edit/prop_grid_intf.h"
#include "ui/grids/cell_source.h"

class QFont;
class QWidget;

namespace grids {
class TMirokViewGrid;
}

namespace mxt {

using TPropInfoArray = std::vector<TPropInfo>;

class TMXTPropGrid : public QObject, public IMXTPropGrid, public grids::IGridCellSource {
 public:
  explicit TMXTPropGrid(QWidget* panel);
  ~TMXTPropGrid() override;
  TMXTPropGrid(const TMXTPropGrid&) = delete;
  TMXTPropGrid& operator=(const TMXTPropGrid&) = delete;

  // IMXTPropGrid
  void Refresh() override;
  std::shared_ptr<IMXTProp> GetParaPoly() const override { return FProp; }
  void SetParaPoly(std::shared_ptr<IMXTProp> prop) override;

  // The current row's editor text passes the object's check (a refusal is shown).
  bool ValidateCurrent();
  bool IsEditing() const;
  // Closes an open editor without storing its text.
  void CancelEdit();
  bool IsTree() const { return FIsTree; }
  bool HasProps() const;
  bool AutoSizeValueColumn() const { return FAutoSizeValueColumn; }
  void SetAutoSizeValueColumn(bool value);
  // A read-only grid opens no editor.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }

  grids::TMirokViewGrid& Grid() const { return *FGrid; }
  // The running number a row shows (0 for a hidden row).
  std::int32_t RowTag(std::int32_t row) const;

  // "name,size,colour,style": the style bits are 1 bold, 2 italic, 4 underline, 8 strike-out;
  // the colour is the value's 0x00BBGGRR number in decimal.
  static std::string FontToText(const QFont& font, std::uint32_t color);
  // The input as the value the object gets: trimmed, a choice's caption as its code, and
  // the code -1 as an empty value.
  std::string ConvertInput(std::int32_t row, const std::string& text);

  std::function<void()> OnBeginEdit;
  std::function<void()> OnChange;
  std::function<void(std::uint16_t id, const std::string& newValue)> OnPropChanged;
  std::function<void(std::int32_t row)> OnRowChanged;
  std::function<void()> OnRefresh;

  // The grid's questions and reports.
  std::string QueryCellValue(std::int32_t col, std::int32_t row) override;
  void QueryCellAttribute(std::int32_t col, std::int32_t row, grids::TCellAttributes asked,
                          grids::TCellAttrInfo& info) override;
  grids::TEditStyle QueryEditStyle(std::int32_t col, std::int32_t row) override;
  bool IsReadOnlyCell(std::int32_t col, std::int32_t row) override;
  std::string GetEditText(std::int32_t col, std::int32_t row) override;
  std::int32_t QueryRowLevel(std::int32_t row) override;
  bool LoadRowExpanded(std::int32_t row) override;
  void GetDropDownList(std::int32_t col, std::int32_t row, std::vector<std::string>& items,
                       std::int32_t& dropDownRows) override;
  bool QueryEditHide(std::int32_t col, std::int32_t row, std::string& editText) override;
  void CurrentMoved(const grids::TGridCoord& oldCell, const grids::TGridCoord& newCell,
                    grids::TMoveReason reason) override;
  void RowExpandedChanged(std::int32_t row, bool expanded) override;
  void EditButtonClick(std::int32_t col, std::int32_t row) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The property a grid row shows; false for fixed rows and rows without one.
  bool RowInfo(std::int32_t row, TPropInfo& info) const;
  TPropInfoArray TakeSnapshot() const;
  void ReportChanges(const TPropInfoArray& before, const TPropInfoArray& after);
  void ApplyRowVisibility();
  void SizeValueColumn();
  // Parses a choice property's lines into FChoices (caption, code).
  void LoadChoices(const TPropInfo& info);
  std::string ChoiceText(const TPropInfo& info);
  bool ValidateText(std::int32_t row, const std::string& text);
  void StoreValue(std::int32_t row, const std::string& text);
  void ExecuteRow(std::int32_t row);

  QPointer<grids::TMirokViewGrid> FGrid;
  std::vector<std::pair<std::string, std::int32_t>> FChoices;
  std::shared_ptr<IMXTProp> FProp;
  std::vector<std::int32_t> FRowTags;
  bool FAutoSizeValueColumn = true;
  bool FUpdating = false;
  bool FIsTree = false;
  bool FReadOnly = false;
};

}  // namespace mxt
