#pragma once

// "尺寸设置": the size ranges of one classification term in a grid, with rows added and
// deleted; OK keeps the edits in the table, Cancel puts back the rows as they were.

#include <memory>
#include <string>

#include <QDialog>

#include "report/classified_range_settings.h"

class QPushButton;
class QWidget;

namespace grids {
class TZEBGrid;
class TZEBGridSetting;
class TZEBMultiViewLinker;
}  // namespace grids

namespace lur {

class TSetClassifiedDataRangeFrom : public QDialog {
  Q_OBJECT

 public:
  // settingFile: the grid layout; the grid exists only when it does.
  TSetClassifiedDataRangeFrom(std::shared_ptr<zeb::IZEBTable> rangeTable,
                              const std::string& unitText, const std::string& termCaption,
                              std::int32_t settingID, QWidget* owner = nullptr,
                              const std::string& settingFile = DefaultSettingFile());
  ~TSetClassifiedDataRangeFrom() override;

  static std::string DefaultSettingFile();

  void btnAddClick();
  void btnDeleteClick();
  void btnCancelClick();

  TClassifiedRangeSettings& Settings() { return FSettings; }
  grids::TZEBGrid* Grid() const { return FGrid; }
  // The text the title cells of kind 1 and 2 show.
  const std::string& TermCaption() const { return FTermCaption; }
  const std::string& UnitText() const { return FUnitText; }
  QPushButton* AddButton() const { return btnAdd; }
  QPushButton* DeleteButton() const { return btnDelete; }
  QPushButton* OkButton() const { return btnOK; }
  QPushButton* CancelButton() const { return btnCancel; }

 private:
  void BuildGrid(const std::string& settingFile);

  TClassifiedSettingsEditScope FEditScope;
  TClassifiedRangeSettings FSettings;
  std::string FUnitText, FTermCaption;
  QWidget* plRangeSet;
  grids::TZEBGrid* FGrid = nullptr;
  std::unique_ptr<grids::TZEBGridSetting> FSetting;
  std::unique_ptr<grids::TZEBMultiViewLinker> FLinker;
  QPushButton* btnAdd;
  QPushButton* btnDelete;
  QPushButton* btnOK;
  QPushButton* btnCancel;
};

}  // namespace lur
