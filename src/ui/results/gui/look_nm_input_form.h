#pragma once

// "查看表格输入": the table-input work items of both takeoff projects, the audited ones in the
// upper grid and the submitted ones in the lower, each with a remark the user can type or
// edit in the memo editor. The window stays on top, is not modal, and reloads after every
// undo or redo of the comparison.

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/setup/nm_input.h"

class QAction;
class QGroupBox;
class QMenu;
class QToolButton;

namespace grids {
class TMirokViewGrid;
}
namespace orva {
class IORVABaseProject;
}

namespace vpq {

class TORVAPQSyncScroll;

class TVPQLookNMInputForm : public QWidget {
 public:
  TVPQLookNMInputForm(QWidget* owner, std::shared_ptr<orva::IORVABaseProject> project);
  ~TVPQLookNMInputForm() override;

  void LoadAll();
  // "恢复默认界面": both grids, split in the middle.
  void DefaultLayout();
  void SetSync(bool on);
  bool Synchronised() const { return FSync != nullptr; }

  grids::TMirokViewGrid* Grid(bool sideA) const { return FSides[sideA ? 0 : 1].Grid; }
  const std::vector<setup::TNMInputRecord>& Records(bool sideA) const {
    return FSides[sideA ? 0 : 1].Records;
  }
  QAction* Action(const char* name) const;
  // The memo editor behind a remark's button (the test's stand-in for the dialog).
  using TEditMemo = std::function<bool(std::string& text)>;
  void SetEditMemo(TEditMemo edit) { FEditMemo = std::move(edit); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TCells;
  struct TSide {
    QGroupBox* Box = nullptr;
    grids::TMirokViewGrid* Grid = nullptr;
    std::unique_ptr<TCells> Cells;
    std::vector<setup::TNMInputRecord> Records;
    std::uint8_t Mode = 0;
  };
  void UndoEnded(void*);
  void SaveRemark(bool sideA, const std::string& text, int row);
  void EditRemark(bool sideA, int row);
  void SpinUp();
  void SpinDown();

  std::shared_ptr<orva::IORVABaseProject> FProject;
  std::array<TSide, 2> FSides;
  std::unique_ptr<TORVAPQSyncScroll> FSync;
  QWidget* FSpin = nullptr;
  QMenu* FMenu = nullptr;
  bool FShowUpper = true, FShowLower = true;
  bool FChangedByDialog = false;
  TEditMemo FEditMemo;
};

}  // namespace vpq
