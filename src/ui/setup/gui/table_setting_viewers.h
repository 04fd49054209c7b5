#pragma once

// The side-by-side viewers of the two table settings: "墙厚模数" (the wall-thickness modulus)
// and "构件平齐时模板归属级别顺序" (the form-board priority). Each panel shows one side's table
// and marks the rows the other side does not have alike (light yellow) and, for priorities,
// the rows that leave the standard order (red text). Execute only computes the verdicts;
// ExecuteModal also shows the form. The tables are read, never written.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/setup/table_setting_compare.h"

class QGroupBox;
class QPushButton;

namespace zeb {
class IZEBTable;
}

namespace grids {
class TZEBGrid;
class TZEBGridSetting;
class TZEBMultiViewLinker;
}  // namespace grids

namespace setup {

using TTablePtr = std::shared_ptr<zeb::IZEBTable>;

// What both panels share: the grid over one side's table.
class TVPQTableSettingPanel : public QWidget {
 public:
  explicit TVPQTableSettingPanel(QWidget* parent);
  ~TVPQTableSettingPanel() override;
  grids::TZEBGrid* Grid() const { return FGrid; }
  // Whether a body cell is light yellow / red as the grid paints it.
  bool CellYellow(int col, int row) const;
  bool CellRed(int col, int row) const;

 protected:
  // Reads the settings file and binds the grid to the table, or clears it when there is none.
  void BindTable(const TTablePtr& table, const std::string& settingsFile);
  void Reset();
  virtual bool Yellow(int col, int row) const = 0;
  virtual bool Red(int /*col*/, int /*row*/) const { return false; }

 private:
  grids::TZEBGrid* FGrid;
  std::unique_ptr<grids::TZEBGridSetting> FSetting;
  std::unique_ptr<grids::TZEBMultiViewLinker> FLinker;
};

class TVPQWallThicknessModulusFram : public TVPQTableSettingPanel {
 public:
  explicit TVPQWallThicknessModulusFram(QWidget* parent = nullptr);
  // Same: every own row is found in Other (False when a table is missing or loading fails).
  void Load(const TTablePtr& own, const TTablePtr& other, const std::string& settingsFile,
            bool& same);
  const std::vector<TWallThicknessRow>& OwnRows() const { return FOwnRows; }

 private:
  bool Yellow(int col, int row) const override;
  bool FBothPresent = false;
  std::vector<TWallThicknessRow> FOwnRows, FOtherRows;
};

class TVPQFormBoardPriorityFrame : public TVPQTableSettingPanel {
 public:
  explicit TVPQFormBoardPriorityFrame(QWidget* parent = nullptr);
  void Load(const TTablePtr& own, const TTablePtr& other, const TTablePtr& reference,
            const std::string& settingsFile, bool& sameAsOther, bool& sameAsReference);
  const std::vector<TFormboardPriorityRow>& OwnRows() const { return FOwnRows; }

 private:
  bool Yellow(int col, int row) const override;
  bool Red(int col, int row) const override;
  bool FBothPresent = false, FReferencePresent = false;
  std::vector<TFormboardPriorityRow> FOwnRows, FOtherRows, FReferenceRows;
};

// The form of either viewer: two group boxes side by side and "关闭".
class TVPQTableSettingForm : public QDialog {
 public:
  TVPQTableSettingForm(const char* caption, TVPQTableSettingPanel* panelA,
                       TVPQTableSettingPanel* panelB, bool sizeable);
  TVPQTableSettingPanel* Panel(bool sideA) const { return sideA ? FPanelA : FPanelB; }
  QPushButton* BtnClose() const { return FClose; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TVPQTableSettingPanel* FPanelA;
  TVPQTableSettingPanel* FPanelB;
  QWidget* FLeft = nullptr;
  QPushButton* FClose = nullptr;
  bool FSizeable;
};

// Shows each form once it is built (tests look at it and close it); nil shows it modally.
using TViewerHook = std::function<int(TVPQTableSettingForm& form)>;
void SetViewerHook(TViewerHook hook);

namespace VPQWallThicknessModulusFrm {
// same holds only when each side finds every row of the other.
void Execute(const TTablePtr& tableA, const TTablePtr& tableB, const std::string& settingsFile,
             bool& same);
int ExecuteModal(const TTablePtr& tableA, const TTablePtr& tableB, const std::string& settingsFile,
                 bool& same);
}  // namespace VPQWallThicknessModulusFrm

namespace VPQFormBoardPriorityFrm {
// sameAB holds only when both sides' priorities agree row by row in both directions;
// sameRefA/B: each side's priorities equal its reference (True without a reference).
void Execute(const TTablePtr& tableA, const TTablePtr& tableB, const TTablePtr& referenceA,
             const TTablePtr& referenceB, const std::string& settingsFile, bool& sameAB,
             bool& sameRefA, bool& sameRefB);
int ExecuteModal(const TTablePtr& tableA, const TTablePtr& tableB, const TTablePtr& referenceA,
                 const TTablePtr& referenceB, const std::string& settingsFile, bool& sameAB,
                 bool& sameRefA, bool& sameRefB);
}  // namespace VPQFormBoardPriorityFrm

}  // namespace setup
